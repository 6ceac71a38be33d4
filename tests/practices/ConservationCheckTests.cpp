/*
 * Checks the accounting that compares the time a task should get with the time its blocks give it.
 * The table test fills an Input, runs ConservationCheck::check and compares the resulting row's
 * flag text, unaccounted seconds and overrun with expected values. The other tests cover the notes
 * on learned durations, the rounding and wording of times, and the helpers that pick work blocks,
 * collect task IDs and order rows. They share conservedBlock, which builds a block of a given
 * length for a task.
 */
#include "practices/ConservationCheck.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirn;

namespace {

// Blocks made here start at the same instant and so overlap. The expected sums depend on their
// lengths alone, not on where they lie.
ScheduledBlockRef conservedBlock(const QString& taskID, double seconds)
{
    return ScheduledBlock::make(taskID, test::dateIn("Europe/Berlin", 2025, 3, 10, 9), SchedulingState::suggested, seconds, 0.0);
}

const QString kTask = QStringLiteral("T");

}  // namespace

TEST(ConservationCheck, RowsFlagAndAccountForEveryMissingMinute)
{
    using Input = ConservationCheck::Input;
    // An empty planned leaves the declared time as the target, an empty tweak leaves the input
    // without a reason for a gap, and an empty flag means that the row must carry none.
    struct Case {
        const char* name;
        double declared;
        std::optional<ConservationCheck::Planned> planned;
        double rendered;
        std::function<void(Input&)> tweak;
        std::optional<QString> flag;
        double unaccounted;
        double overrun;
    };
    // The table pairs this with 7200 s declared and 1800 s rendered, so 5400 s explains the gap
    // exactly and nothing stays unaccounted.
    const auto paced = [](Input& in) { in.laterWeekSeconds[kTask] = 5400; };
    const auto held = [](Input& in) { in.heldBackSeconds[kTask] = 5400; };
    // Unlike the two reasons above, this carries no amount. The row still reads SHORT by 1h 30m,
    // but its unaccounted seconds drop to 0.
    const auto noSlot = [](Input& in) { in.noSlotIDs.insert(kTask); };
    const auto waits = [](Input& in) { in.pacingNoDayIDs.insert(kTask); };
    // Both entries are set: the first makes the row a WAITS row, and the second switches its
    // wording to name the day of the shared sitting.
    const auto pooled = [](Input& in) {
        in.pacingNoDayIDs.insert(kTask);
        in.pooledSittingDays[kTask] = QStringLiteral("Thu");
    };
    // The gap is target minus rendered: 7200 - 1800 leaves 5400 s, unaccounted unless a reason
    // covers it. Time over the target counts too: 5400 against 3600 gives 1800 as both unaccounted
    // and overrun. A gap of 60 s raises no flag and counts as 0. In "learned longer" the planned
    // 4500 replaces the declared 3600 as the target, so 3600 rendered is 900 s short.
    const Case cases[] = {
        {"exact", 3600, ConservationCheck::Planned{3600, std::nullopt}, 3600, {}, std::nullopt, 0, 0},
        {"paced", 7200, std::nullopt, 1800, paced,
         QStringLiteral("PACED: 1h 30m of this is planned for a later week; this work runs past the end of this window"), 0, 0},
        {"carried", 7200, std::nullopt, 1800, held,
         QStringLiteral("CARRIED: the planner is holding 1h 30m of this back past the end of this window"), 0, 0},
        {"short", 7200, std::nullopt, 1800, {}, QStringLiteral("SHORT by 1h 30m: the engine surfaced no reason for this"), 5400, 0},
        {"no slot", 7200, std::nullopt, 1800, noSlot, QStringLiteral("SHORT by 1h 30m: no slot anywhere would take the remainder"), 0, 0},
        {"over", 3600, std::nullopt, 5400, {}, QStringLiteral("OVER by 30m rendered against what this work has"), 1800, 1800},
        {"short by a minute", 3600, std::nullopt, 3540, {}, std::nullopt, 0, 0},
        {"waits", 3600, std::nullopt, 0, waits,
         QStringLiteral("WAITS: this window's pacing gave it no day on purpose; it is due far enough out that a later week admits it"), 0, 0},
        {"pooled", 3600, std::nullopt, 0, pooled,
         QStringLiteral("WAITS: this window's share of it was pooled into one real sitting on \"Thu\"; it is due far enough out that a "
                        "later week admits it"),
         0, 0},
        {"learned longer", 3600, ConservationCheck::Planned{4500, DurationCorrectionSource::recurring()}, 3600, {},
         QStringLiteral("SHORT by 15m: the engine surfaced no reason for this"), 900, 0},
        {"not finite", NAN, std::nullopt, 0, {}, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input input;
        input.taskIDs = {kTask};
        input.declaredSeconds[kTask] = c.declared;
        if (c.planned)
            input.plannedByTask[kTask] = *c.planned;
        // With nothing rendered, the block list stays empty. Otherwise a 600 s block of another
        // task is added, which must neither count towards this one nor get a row; if it counted,
        // the "exact" case would be 600 s over.
        if (c.rendered > 0)
            input.blocks = {conservedBlock(kTask, c.rendered), conservedBlock(QStringLiteral("other"), 600)};
        if (c.tweak)
            c.tweak(input);
        const ConservationCheck::Result result = ConservationCheck::check(input);
        // Stops the test before front() is called on an empty vector.
        ASSERT_EQ(result.rows.size(), 1u);
        const ConservationCheck::Row& row = result.rows.front();
        // The input sets no title, so the row falls back to the task ID.
        EXPECT_EQ(row.title, kTask);
        EXPECT_EQ(row.flag.value_or(QStringLiteral("none")), c.flag.value_or(QStringLiteral("none")));
        // A NaN result would fail this comparison, so the "not finite" case also proves that NaN
        // does not leak into the sums.
        EXPECT_DOUBLE_EQ(row.unaccountedSeconds, c.unaccounted);
        EXPECT_DOUBLE_EQ(row.overrunSeconds, c.overrun);
        EXPECT_DOUBLE_EQ(result.totalUnaccountedSeconds, c.unaccounted);
    }
}

TEST(ConservationCheck, CorrectionNotes)
{
    // The arguments are basis, declared, planned: 4500 - 3600 is 900 s, hence 15m more. In the
    // next call the difference is -1800 s, which turns the wording to "less" and is shown without
    // its sign.
    EXPECT_EQ(ConservationCheck::correctionNote(DurationCorrectionSource::recurring(), 3600, 4500),
              QStringLiteral("Mirn has learned this takes you 15m more time than declared, based on this exact task has taken you "
                             "before. Planned 1h 15m against a declared 1h."));
    EXPECT_EQ(ConservationCheck::correctionNote(DurationCorrectionSource::concept_(QStringLiteral("essay")), 7200, 5400),
              QStringLiteral("Mirn has learned this takes you 30m less time than declared, based on tasks like \"essay\" have taken "
                             "you before. Planned 1h 30m against a declared 2h."));

    // A note needs a basis and more than a second of difference.
    struct Case {
        std::optional<DurationCorrectionSource> basis;
        double planned;
        bool noted;
    };
    // Against 3600 s declared, 3601 is exactly one second off and stays silent, while 3602 gets a
    // note. The last case is 5400 s off but has no basis.
    const Case cases[] = {{DurationCorrectionSource::floor(), 3601, false},
                          {DurationCorrectionSource::floor(), 3602, true},
                          {std::nullopt, 9000, false}};
    for (const Case& c : cases) {
        ConservationCheck::Input input;
        input.taskIDs = {kTask};
        input.declaredSeconds[kTask] = 3600;
        input.plannedByTask[kTask] = {c.planned, c.basis};
        EXPECT_EQ(ConservationCheck::check(input).rows.front().correctionNote.has_value(), c.noted) << c.planned;
    }
}

TEST(ConservationCheck, DurationsAndMinutes)
{
    // Rounding to whole minutes comes before the split into hours: 3570 s is 59.5 minutes, which
    // rounds to 60 and prints as "1h". Likewise 30 s rounds up to "1m" and 29 s down to "0m". A
    // zero part is dropped after whole hours, and the sign is lost.
    const std::pair<double, const char*> texts[] = {
        {30, "1m"}, {29, "0m"}, {2700, "45m"}, {7200, "2h"}, {5400, "1h 30m"}, {3570, "1h"}, {-5400, "1h 30m"}, {NAN, "0m"},
    };
    for (const auto& [seconds, text] : texts)
        EXPECT_EQ(ConservationCheck::durationText(seconds), QString::fromLatin1(text)) << seconds;
    // Halves round away from zero, and the sign is kept here, unlike in durationText. NaN and
    // values too large for an integer give 0.
    EXPECT_EQ(ConservationCheck::roundedMinutes(90), 2);
    EXPECT_EQ(ConservationCheck::roundedMinutes(-90), -2);
    EXPECT_EQ(ConservationCheck::roundedMinutes(NAN), 0);
    EXPECT_EQ(ConservationCheck::roundedMinutes(1e300), 0);
}

TEST(ConservationCheck, WorkBlocksFlaggedAndOverAllocatedRows)
{
    // The pause, practice and breathing room share the ID of real work. If their 2700 s counted,
    // "a" would be 2800 s over and would come before "b" in the rows checked below.
    ScheduledBlockRef pause = conservedBlock(QStringLiteral("a"), 900);
    pause->isBreak = true;
    ScheduledBlockRef practice = conservedBlock(QStringLiteral("a"), 900);
    practice->isHabitBlock = true;
    ScheduledBlockRef meeting = conservedBlock(QStringLiteral("m"), 900);
    meeting->isCalendarEvent = true;
    ScheduledBlockRef room = conservedBlock(QStringLiteral("a"), 900);
    room->isBreathingRoom = true;
    const std::vector<ScheduledBlockRef> blocks{conservedBlock(QStringLiteral("a"), 3700), pause, practice, meeting, room,
                                                conservedBlock(QStringLiteral("b"), 5400), conservedBlock(QStringLiteral("c"), 600)};
    EXPECT_EQ(ConservationCheck::workBlocks(blocks).size(), 3u);
    // The result is a union: "a" comes from both the blocks and the last argument but appears
    // once, and "x" is included without having a block. The meeting's "m" is absent because
    // workBlocks dropped it.
    EXPECT_EQ(ConservationCheck::taskIDsToCheck(ConservationCheck::workBlocks(blocks), {QStringLiteral("x")}, {}, {},
                                                {QStringLiteral("a")}),
              (std::set<QString>{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("x")}));

    // a is 100 s over, b 1800 s over, c has no declared time.
    const std::vector<ConservationCheck::Row> over = ConservationCheck::overAllocationRows(
        blocks, {{QStringLiteral("a"), 3600}, {QStringLiteral("b"), 3600}, {QStringLiteral("m"), 60}}, {{QStringLiteral("b"), QStringLiteral("Bee")}});
    // The unfiltered blocks are passed in, so the meeting must be left out here as well; its 900 s
    // against 60 declared would otherwise add a third row.
    ASSERT_EQ(over.size(), 2u);
    // The larger overrun comes first, and the title is taken from the map passed in.
    EXPECT_EQ(over[0].title, QStringLiteral("Bee"));
    EXPECT_DOUBLE_EQ(over[0].overrunSeconds, 1800);
    EXPECT_EQ(over[1].id, QStringLiteral("a"));
    // 100 s is about 1.67 minutes, which rounds to 2m.
    EXPECT_EQ(over[1].flag.value_or(QString()), QStringLiteral("OVER by 2m rendered against what this work has"));

    std::vector<ConservationCheck::Row> rows(4);
    const double unaccounted[] = {10, 0, 30, 10};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].id = QString::number(i);
        rows[i].unaccountedSeconds = unaccounted[i];
    }
    std::vector<QString> flagged;
    for (const auto& row : ConservationCheck::flaggedRows(rows))
        flagged.push_back(row.id);
    // The zero row is dropped and the largest amount leads. Rows 0 and 3 tie at 10 and keep their
    // input order, so the sort must not swap equal rows.
    EXPECT_EQ(flagged, (std::vector<QString>{QStringLiteral("2"), QStringLiteral("0"), QStringLiteral("3")}));
}
