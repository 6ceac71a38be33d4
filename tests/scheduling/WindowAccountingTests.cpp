#include "scheduling/WindowComposer.h"

#include "SchedulingTestSupport.h"
#include "support/ComposedWindow.h"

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
    // "dup" twice: due inside the window first (done at a time of its own, so no deadline miss), then
    // after it. Its last due decides that it runs past the window; its last record gives the declared time.
    auto early = test::meta(QStringLiteral("dup"), 3 * 3600.0);
    early->setTimeSemanticUserRaw(QStringLiteral("done_at"));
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

    // One row per id verified, in id order; shared ids read from their last task. Every task of the
    // window has its row: "solo", which nothing laid or listed, is counted, its time unaccounted.
    std::vector<QString> ids;
    for (const ConservationCheck::Row& row : composition.conservation.rows)
        ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<QString>{QStringLiteral("done"), QStringLiteral("dup"), QStringLiteral("must"), QStringLiteral("solo")}));
    const ConservationCheck::Row* solo = rowOf(composition.conservation, QStringLiteral("solo"));
    ASSERT_NE(solo, nullptr);
    EXPECT_DOUBLE_EQ(solo->unaccountedSeconds, 3 * 3600.0);
    EXPECT_GT(composition.conservation.totalUnaccountedSeconds, 0.0);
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

// Each list, set and seconds map the accounting reads reaches the conservation row of its id, for a
// task of the window and for an id of no task alike: a row worded from another list's reason, or
// missing what the pacing holds for later, would hide why work is short.
TEST(WindowAccountingTest, EachListReachesTheRowOfItsID)
{
    test::EngineHarness harness(berlin(2025, 3, 10, 8));
    const platform::Calendar calendar = harness.calendar();
    WindowCompositionInput input;
    input.windowStart = berlin(2025, 3, 10);
    input.days = 7;
    // Two hours each, due after the window, nothing planned: each row is short by two hours.
    const QStringList ids{QStringLiteral("a-noslot"), QStringLiteral("b-cap"),   QStringLiteral("c-edge"),
                          QStringLiteral("d-ceiling"), QStringLiteral("e-sitout"), QStringLiteral("f-later"),
                          QStringLiteral("g-held"),   QStringLiteral("h-capedge"), QStringLiteral("i-zero")};
    for (const QString& id : ids)
        input.tasks.emplace_back(test::reminder(id, berlin(2025, 3, 28, 12)), test::meta(id, 2 * 3600.0));

    WindowComposition composition;
    composition.engineUnplacedIDs = {QStringLiteral("a-noslot"), QStringLiteral("x-noslot")};
    composition.engineCapDeferredIDs = {QStringLiteral("b-cap"), QStringLiteral("h-capedge")};
    composition.engineEdgeDeferredIDs = {QStringLiteral("c-edge"), QStringLiteral("h-capedge")};
    composition.engineSessionCeilingDeferredIDs = {QStringLiteral("d-ceiling")};
    composition.assignmentResult.demandPacedSitOutIDs = {QStringLiteral("e-sitout")};
    composition.assignmentResult.zeroCandidateIDs = {QStringLiteral("i-zero")};
    composition.assignmentResult.assignments[berlin(2025, 3, 11)] = {input.tasks[5]};
    composition.engineLaterWeekPlannedSeconds = {{QStringLiteral("f-later"), 2 * 3600.0}, {QStringLiteral("x-later"), 600.0}};
    composition.engineAllocatorCarrySeconds = {{QStringLiteral("g-held"), 2 * 3600.0}, {QStringLiteral("x-held"), 300.0}};
    composition.blocks.push_back(ScheduledBlock::make(QStringLiteral("x-block"), berlin(2025, 3, 11, 9), SchedulingState::suggested,
                                                      1800.0, 100.0, QStringLiteral("test")));

    WindowComposer::account(composition, input, *harness.engine, {}, calendar);

    const QString shortBy = QStringLiteral("SHORT by 2h: ");
    struct Case {
        QString id;
        QString flag;
        double rendered;
    };
    const Case cases[] = {
        {QStringLiteral("a-noslot"), shortBy + QStringLiteral("no slot anywhere would take the remainder"), 0.0},
        {QStringLiteral("b-cap"), shortBy + QStringLiteral("deferred for capacity: CU budget, work-ahead cap, or novelty ceiling"), 0.0},
        {QStringLiteral("c-edge"), shortBy + QStringLiteral("deferred: would cross the protected evening edge"), 0.0},
        {QStringLiteral("d-ceiling"),
         shortBy + QStringLiteral("this window gave it one pacing day and the per-session ceiling capped it there; the rest re-paces as a future session"),
         0.0},
        {QStringLiteral("e-sitout"),
         QStringLiteral("WAITS: this window's pacing gave it no day on purpose; it is due far enough out that a later week admits it"), 0.0},
        {QStringLiteral("f-later"), QStringLiteral("PACED: 2h of this is planned for a later week; this work runs past the end of this window"), 0.0},
        {QStringLiteral("g-held"), QStringLiteral("CARRIED: the planner is holding 2h of this back past the end of this window"), 0.0},
        {QStringLiteral("h-capedge"),
         shortBy + QStringLiteral("deferred for capacity: CU budget, work-ahead cap, or novelty ceiling; deferred: would cross the protected evening edge"),
         0.0},
        {QStringLiteral("i-zero"), shortBy + QStringLiteral("no slot anywhere would take the remainder"), 0.0},
        // Ids of no task: they declare nothing, so only their blocks show.
        {QStringLiteral("x-block"), QString(), 1800.0},
        {QStringLiteral("x-held"), QString(), 0.0},
        {QStringLiteral("x-noslot"), QString(), 0.0},
    };
    std::vector<QString> rowIDs;
    for (const ConservationCheck::Row& row : composition.conservation.rows)
        rowIDs.push_back(row.id);
    std::vector<QString> expectedIDs;
    for (const Case& c : cases)
        expectedIDs.push_back(c.id);
    EXPECT_EQ(rowIDs, expectedIDs);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const ConservationCheck::Row* row = rowOf(composition.conservation, c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->flag.value().toStdString(), c.flag.toStdString());
        EXPECT_DOUBLE_EQ(row->rendered, c.rendered);
        // A task's title; an id of no task stands for itself.
        EXPECT_EQ(row->title, c.id.startsWith(QLatin1String("x-")) ? c.id : QStringLiteral("Task ") + c.id);
    }
    // Every short row here is explained by a list or by work held for later; of them, the tasks a
    // deferral alone explains, with no block and named nowhere, are still minutes unaccounted.
    const QStringList untold{QStringLiteral("a-noslot"), QStringLiteral("b-cap"), QStringLiteral("c-edge"),
                             QStringLiteral("d-ceiling"), QStringLiteral("h-capedge")};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(rowOf(composition.conservation, c.id)->unaccountedSeconds, untold.contains(c.id) ? 2 * 3600.0 : 0.0) << c.id.toStdString();
    EXPECT_DOUBLE_EQ(composition.conservation.totalUnaccountedSeconds, untold.size() * 2 * 3600.0);
}

// The composition hands the accounting the ids its day loop hashed: what it reports is what the
// accounting finds hashing the ids afresh. Tasks come out of id order, two share an id in texts of their
// own, and the days are too short for all of them, so every list and row is reached.
TEST(WindowAccountingTest, TheDayLoopsIDsAccountAsFreshlyHashedOnes)
{
    test::EngineHarness harness(berlin(2026, 12, 14, 7));
    const platform::Calendar calendar = harness.calendar();
    const platform::Date monday = berlin(2026, 12, 14);
    const auto day = [&](int i) { return calendar.startOfDay(calendar.addingDays(i, monday)); };
    const SchedulingPreferencesSnapshot preferences = test::openWeekdays(540, 660);

    WindowCompositionInput input;
    input.windowStart = monday;
    input.days = 7;
    input.preferences = preferences;
    input.capacities = DeadlineFeasibility::dailyCapacities(*harness.engine, monday, input.days, {}, preferences);
    for (auto& [when, seconds] : input.capacities.pacedSeconds)
        seconds = std::min(seconds, 3600.0);
    const QString shared = QStringLiteral("m-dup");
    const QString sameText = QString(QStringLiteral("m-d")) + QStringLiteral("up");
    ASSERT_NE(shared.constData(), sameText.constData());
    input.tasks.emplace_back(test::reminder(QStringLiteral("z-big"), day(2), false), test::meta(QStringLiteral("z-big"), 5 * 3600.0));
    input.tasks.emplace_back(test::reminder(shared, day(1), false), test::meta(shared, 3 * 3600.0));
    input.tasks.emplace_back(test::reminder(QStringLiteral("b-small"), day(3), false), test::meta(QStringLiteral("b-small"), 1800.0));
    input.tasks.emplace_back(test::reminder(sameText, day(4), false), test::meta(sameText, 2 * 3600.0));
    input.tasks.emplace_back(test::reminder(QStringLiteral("a-undated"), std::nullopt, false), test::meta(QStringLiteral("a-undated"), 4 * 3600.0));

    const WindowComposition composed = test::composeWindow(harness.engine, input);
    ASSERT_FALSE(composed.windowShortfallIDs.isEmpty());
    ASSERT_FALSE(composed.conservation.rows.empty());

    // The same accounting over the composed blocks and lists, its id table made from the tasks alone.
    WindowComposition afresh = composed;
    afresh.engineLaterWeekPlannedSeconds.clear();
    WindowComposer::account(afresh, input, *harness.engine, {}, calendar);
    EXPECT_EQ(afresh.windowShortfallIDs, composed.windowShortfallIDs);
    EXPECT_EQ(afresh.unplacedIDs, composed.unplacedIDs);
    EXPECT_EQ(afresh.conservation.rows, composed.conservation.rows);
    EXPECT_EQ(afresh.conservation.totalUnaccountedSeconds, composed.conservation.totalUnaccountedSeconds);
}

// Work the day's cap moved off the one day pacing gave it is named as not fitting only where the window
// owes it: a task due in the window or locked to a day of it. A task without a due waits for a later
// day with room; naming every such task turned the couldn't-fit line over a long list from the few that
// miss their due into thousands.
TEST(WindowAccountingTest, CapDeferredWorkWithoutADueIsNotNamedAsNotFitting)
{
    test::EngineHarness harness(berlin(2025, 3, 10, 8));
    const platform::Calendar calendar = harness.calendar();
    WindowCompositionInput input;
    input.windowStart = berlin(2025, 3, 10);
    input.days = 7;
    struct Case {
        QString id;
        std::optional<platform::Date> due;
        bool named;
    };
    const Case cases[] = {
        {QStringLiteral("dated"), berlin(2025, 3, 12, 17), true},
        {QStringLiteral("locked"), std::nullopt, true},
        {QStringLiteral("must"), std::nullopt, true},
        {QStringLiteral("undated"), std::nullopt, false},
        {QStringLiteral("undated-too"), std::nullopt, false},
        {QStringLiteral("later"), berlin(2025, 3, 28, 17), false},
    };
    WindowComposition composition;
    for (const Case& task : cases) {
        input.tasks.emplace_back(test::reminder(task.id, task.due), test::meta(task.id, 30 * 60.0));
        composition.engineCapDeferredIDs.append(task.id);
        composition.assignmentResult.singleDayAssignedTaskIDs.insert(task.id);
    }
    input.lockedDayByTask[QStringLiteral("locked")] = berlin(2025, 3, 11);
    input.extraMustDoIDs = {QStringLiteral("must")};
    // Two days left the undated task out: it is named once, if at all.
    composition.engineCapDeferredIDs.append(QStringLiteral("undated"));

    WindowComposer::account(composition, input, *harness.engine, {}, calendar);

    for (const Case& task : cases) {
        SCOPED_TRACE(task.id.toStdString());
        EXPECT_EQ(composition.windowShortfallIDs.contains(task.id), task.named);
        EXPECT_EQ(composition.unplacedIDs.contains(task.id), task.named);
    }
    // Its minutes are still explained: the cap deferred them.
    const ConservationCheck::Row* undated = rowOf(composition.conservation, QStringLiteral("undated"));
    ASSERT_NE(undated, nullptr);
    EXPECT_TRUE(undated->flag && undated->flag->contains(QStringLiteral("deferred for capacity")));
}

// A deferral says why a day left a task out, not where its time went: a task short by a deferral alone,
// with no block in the window and named nowhere, leaves minutes unaccounted; named, or with a block,
// it is accounted for.
TEST(WindowAccountingTest, ATaskDeferredWithNoBlockAndNoWordIsNotAccountedFor)
{
    test::EngineHarness harness(berlin(2025, 3, 10, 8));
    WindowCompositionInput input;
    input.windowStart = berlin(2025, 3, 10);
    input.days = 7;
    struct Case {
        QString id;
        std::optional<platform::Date> due;
        bool laid;
        bool unaccounted;
    };
    const Case cases[] = {
        {QStringLiteral("untold"), std::nullopt, false, true},
        {QStringLiteral("named"), berlin(2025, 3, 12, 17), false, false},
        {QStringLiteral("laid"), std::nullopt, true, false},
    };
    WindowComposition composition;
    for (const Case& c : cases) {
        input.tasks.emplace_back(test::reminder(c.id, c.due), test::meta(c.id, 45 * 60.0));
        composition.engineEdgeDeferredIDs.append(c.id);
        if (c.laid)
            composition.blocks.push_back(ScheduledBlock::make(c.id, berlin(2025, 3, 11, 9), SchedulingState::suggested, 1800.0,
                                                              100.0, QStringLiteral("test")));
    }

    WindowComposer::account(composition, input, *harness.engine, {}, harness.calendar());

    double total = 0.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const ConservationCheck::Row* row = rowOf(composition.conservation, c.id);
        ASSERT_NE(row, nullptr);
        EXPECT_TRUE(row->flag && row->flag->contains(QStringLiteral("evening edge")));
        EXPECT_DOUBLE_EQ(row->unaccountedSeconds, c.unaccounted ? 45 * 60.0 : 0.0);
        total += row->unaccountedSeconds;
    }
    EXPECT_DOUBLE_EQ(composition.conservation.totalUnaccountedSeconds, total);
}
