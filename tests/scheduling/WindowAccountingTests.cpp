#include "scheduling/WindowComposer.h"

#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirn;
using test::berlin;

namespace {

const ConservationCheck::Row* rowOf(const ConservationCheck::Result& result, const QString& id)
{
    const auto found = std::find_if(result.rows.begin(), result.rows.end(), [&](const ConservationCheck::Row& row) { return row.id == id; });
    return found == result.rows.end() ? nullptr : &*found;
}

}  // namespace

// The accounting after the day loop reads each id once whatever the lists it comes from: two tasks
// sharing an id, ids of no task of the window, a must-do id with no task and ids named on several days.
TEST(WindowAccountingTest, SharedIDsForeignIDsAndRepeatsAreJudgedOnce)
{
    test::EngineHarness harness(berlin(2025, 3, 10, 8));
    const platform::Calendar calendar = harness.calendar();

    WindowCompositionInput input;
    input.windowStart = berlin(2025, 3, 10);
    input.days = 7;
    // "dup" twice: due inside the window first (set to a time of its own, so no deadline miss), then
    // after it. Its last due decides that it runs past the window; its last record gives the declared time.
    auto early = test::meta(QStringLiteral("dup"), 3 * 3600.0);
    early->setLockedStartTime(berlin(2025, 3, 13, 9));
    input.tasks.emplace_back(test::reminder(QStringLiteral("dup"), berlin(2025, 3, 13, 12)), early);
    auto later = test::reminder(QStringLiteral("dup"), berlin(2025, 3, 20, 12));
    later->title = QStringLiteral("Later dup");
    input.tasks.emplace_back(later, test::meta(QStringLiteral("dup"), 3600.0));
    // A large task due in the window with nothing planned.
    input.tasks.emplace_back(test::reminder(QStringLiteral("solo"), berlin(2025, 3, 11, 12)), test::meta(QStringLiteral("solo"), 3 * 3600.0));
    // Planned in full: owes nothing.
    input.tasks.emplace_back(test::reminder(QStringLiteral("done"), berlin(2025, 3, 12, 12)), test::meta(QStringLiteral("done"), 3 * 3600.0));
    input.extraMustDoIDs = {QStringLiteral("must")};

    WindowComposition composition;
    composition.blocks.push_back(ScheduledBlock::make(QStringLiteral("done"), berlin(2025, 3, 11, 9), SchedulingState::suggested,
                                                      3 * 3600.0, 100.0, QStringLiteral("test")));
    composition.engineUnplacedIDs = {QStringLiteral("dup"), QStringLiteral("done"), QStringLiteral("dup")};
    composition.engineEdgeDeferredIDs = {QStringLiteral("must"), QStringLiteral("must")};
    const QStringList overlapDropped{QStringLiteral("ghost"), QStringLiteral("dup"), QStringLiteral("done")};

    WindowComposer::account(composition, input, *harness.engine, overlapDropped, calendar);

    // "dup" still owes its large first task's time, but runs past the window: short, not couldn't-fit.
    EXPECT_EQ(composition.windowShortfallIDs,
              (QStringList{QStringLiteral("dup"), QStringLiteral("ghost"), QStringLiteral("must"), QStringLiteral("solo")}));
    EXPECT_EQ(composition.unplacedIDs, (QStringList{QStringLiteral("ghost"), QStringLiteral("must"), QStringLiteral("solo")}));

    // One row per id verified, in id order; shared ids read from their last task.
    std::vector<QString> ids;
    for (const ConservationCheck::Row& row : composition.conservation.rows)
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("done"), QStringLiteral("dup"), QStringLiteral("must")}));
    const ConservationCheck::Row* dup = rowOf(composition.conservation, QStringLiteral("dup"));
    ASSERT_NE(dup, nullptr);
    EXPECT_EQ(dup->title, QStringLiteral("Later dup"));
    EXPECT_DOUBLE_EQ(dup->declared, 3600.0);
    const ConservationCheck::Row* must = rowOf(composition.conservation, QStringLiteral("must"));
    ASSERT_NE(must, nullptr);
    EXPECT_EQ(must->title, QStringLiteral("must"));
    const ConservationCheck::Row* done = rowOf(composition.conservation, QStringLiteral("done"));
    ASSERT_NE(done, nullptr);
    EXPECT_DOUBLE_EQ(done->rendered, 3 * 3600.0);
}

// Work already done in a sitting is no longer owed: a task worked 18 of its 30 minutes with the other
// 12 planned is accounted for in full, not short by what was done. One worked to within a minute of its
// estimate keeps a quarter of an hour planned, as the placer lays it, and that is not drawn beyond it.
TEST(WindowAccountingTest, WorkDoneInAnEarlierSittingIsNotCountedAsUnaccounted)
{
    struct Case {
        double done;
        double left;
    };
    for (const Case& sitting : {Case{18 * 60.0, 12 * 60.0}, Case{29 * 60.0 + 1.0, 15 * 60.0}}) {
        SCOPED_TRACE(sitting.done);
        test::EngineHarness harness(berlin(2025, 3, 11, 10));
        const platform::Calendar calendar = harness.calendar();

        WindowCompositionInput input;
        input.windowStart = berlin(2025, 3, 11);
        input.days = 7;
        auto meta = test::meta(QStringLiteral("sat"), 30 * 60.0);
        meta->setPortionCompletedSeconds(sitting.done);
        input.tasks.emplace_back(test::reminder(QStringLiteral("sat"), berlin(2025, 3, 12, 17)), meta);

        WindowComposition composition;
        composition.blocks.push_back(ScheduledBlock::make(QStringLiteral("sat"), berlin(2025, 3, 12, 9), SchedulingState::suggested,
                                                          sitting.left, 100.0, QStringLiteral("test")));

        WindowComposer::account(composition, input, *harness.engine, {}, calendar);

        const ConservationCheck::Row* row = rowOf(composition.conservation, QStringLiteral("sat"));
        ASSERT_NE(row, nullptr);
        EXPECT_DOUBLE_EQ(row->declared, sitting.left);
        EXPECT_DOUBLE_EQ(composition.conservation.totalUnaccountedSeconds, 0.0);
    }
}

// Ids that begin alike, out of order, of other lengths and with a unit 0 where another id ends: the
// shortfall, the couldn't-fit list and the conservation rows come out in the ids' own text order.
TEST(WindowAccountingTest, IDsThatBeginAlikeComeOutInTheirTextOrder)
{
    test::EngineHarness harness(berlin(2025, 3, 10, 8));
    const platform::Calendar calendar = harness.calendar();
    const QString withZero = QStringLiteral("src-1000") + QChar(u'\0') + QStringLiteral("b");
    const QStringList ids{QStringLiteral("src-999"),  QStringLiteral("src-10000"), withZero,
                          QStringLiteral("src-1000"), QStringLiteral("src-1000a"), QStringLiteral("src-10"),
                          QStringLiteral("src-1"),    QStringLiteral("src-100"),   QStringLiteral("src-\u00e9"),
                          QStringLiteral("src-Z")};
    WindowCompositionInput input;
    input.windowStart = berlin(2025, 3, 10);
    input.days = 7;
    // Large and due in the window with nothing planned: every one is short.
    for (const QString& id : ids)
        input.tasks.emplace_back(test::reminder(id, berlin(2025, 3, 12, 12)), test::meta(id, 3 * 3600.0));

    WindowComposition composition;
    composition.engineUnplacedIDs = ids;  // so that each gets a conservation row
    WindowComposer::account(composition, input, *harness.engine, {}, calendar);

    QStringList expected = ids;
    expected.sort();
    EXPECT_EQ(composition.windowShortfallIDs, expected);
    EXPECT_EQ(composition.unplacedIDs, expected);
    QStringList rows;
    for (const ConservationCheck::Row& row : composition.conservation.rows)
        rows.append(row.id);
    EXPECT_EQ(rows, expected);
}
