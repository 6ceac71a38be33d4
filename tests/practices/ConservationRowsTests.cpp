/*
 * Checks the rows that ConservationCheck::check builds when its tables hold ids nobody asked for
 * and lack some that were asked for. One input describes five tasks, one call turns it into rows,
 * and the loop compares each row with a literal expectation in the order of taskIDs. Where
 * rendered time falls short of the plan, a later week, a pooled day or a capacity deferral has to
 * explain the gap, so the unaccounted seconds stay at zero.
 */
#include "practices/ConservationCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;

namespace {

ScheduledBlockRef renderedBlock(const char* taskID, double seconds)
{
    return ScheduledBlock::make(QString::fromLatin1(taskID), test::dateIn("Europe/Berlin", 2025, 3, 10, 9), SchedulingState::suggested,
                                seconds, 0.0);
}

}  // namespace

// Every table holds ids the check does not ask for, on both sides of the ones it does, and lacks some
// it asks for: each row reads its own entries and no neighbour's.
TEST(ConservationRows, EachTaskReadsItsOwnEntriesAmongOthers)
{
    ConservationCheck::Input in;
    in.taskIDs = {"a", "b", "c", "d", "e"};
    in.blocks = {renderedBlock("a", 3600), renderedBlock("c", 1800), renderedBlock("e", 600), renderedBlock("x", 900)};
    in.titles = {{"a", "Alpha"}, {"c", "Gamma"}, {"zz", "Other"}};
    in.declaredSeconds = {{"a", 3600}, {"aa", 100}, {"b", 3600}, {"c", 7200}, {"d", 3600}, {"e", 1800}};
    // Only c has a corrected plan, 5400 of its declared 7200 seconds, and its source earns the row
    // a correction note. The other tasks plan what they declare.
    in.plannedByTask = {{"bb", {60, std::nullopt}}, {"c", {5400, DurationCorrectionSource::recurring()}}};
    // For c, 5400 planned less 1800 rendered leaves 3600 seconds, which this entry covers in full,
    // hence PACED with 1h.
    in.laterWeekSeconds = {{"b0", 900}, {"c", 3600}};
    in.pacingNoDayIDs = {"b", "d", "dd"};
    in.pooledSittingDays = {{"b", "Tue"}, {"c", "Wed"}, {"d", "Thu"}};
    in.noSlotIDs = {"b0"};
    in.capacityDeferredIDs = {"e", "f"};

    const ConservationCheck::Result result = ConservationCheck::check(in);

    const auto pooled = [](const char* day) {
        return QStringLiteral("WAITS: this window's share of it was pooled into one real sitting on \"") + QString::fromLatin1(day) +
            QStringLiteral("\"; it is due far enough out that a later week admits it");
    };
    struct Expected {
        const char* id;
        const char* title;
        double declared;
        double planned;
        double rendered;
        std::optional<QString> flag;
        bool note;
    };
    // Tasks without a title show their id. For e, 1800 less 600 leaves 1200 seconds, hence 20m. A
    // pooled day is given for c as well, but c is not in pacingNoDayIDs and its flag stays PACED.
    const Expected expected[] = {
        {"a", "Alpha", 3600, 3600, 3600, std::nullopt, false},
        {"b", "b", 3600, 3600, 0, pooled("Tue"), false},
        {"c", "Gamma", 7200, 5400, 1800,
         QStringLiteral("PACED: 1h of this is planned for a later week; this work runs past the end of this window"), true},
        {"d", "d", 3600, 3600, 0, pooled("Thu"), false},
        {"e", "e", 1800, 1800, 600,
         QStringLiteral("SHORT by 20m: deferred for capacity: CU budget, work-ahead cap, or novelty ceiling"), false},
    };
    ASSERT_EQ(result.rows.size(), std::size(expected));
    for (std::size_t k = 0; k < std::size(expected); ++k) {
        const ConservationCheck::Row& row = result.rows[k];
        const Expected& want = expected[k];
        SCOPED_TRACE(want.id);
        EXPECT_EQ(row.id, QString::fromLatin1(want.id));
        EXPECT_EQ(row.title, QString::fromLatin1(want.title));
        EXPECT_DOUBLE_EQ(row.declared, want.declared);
        EXPECT_DOUBLE_EQ(row.planned, want.planned);
        EXPECT_DOUBLE_EQ(row.rendered, want.rendered);
        EXPECT_EQ(row.flag.has_value(), want.flag.has_value());
        EXPECT_EQ(row.flag.value(), want.flag.value_or(QString()));
        EXPECT_EQ(row.correctionNote.has_value(), want.note);
        EXPECT_EQ(row.unaccountedSeconds, 0.0);
    }
    EXPECT_EQ(result.totalUnaccountedSeconds, 0.0);
}
