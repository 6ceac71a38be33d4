/*
 * Drives what happens when a schedule is published, against a harness with a hand-driven clock and
 * calendar store. publishScheduleChange raises the revision, announces an animation for the tasks
 * that differ and queues days for the calendar mirror, which runs after a short quiet wait.
 * publishPlannedBlocks takes a whole plan: it puts back lost work that still fits, filters
 * committed days ahead through their seals and counts a replan. Time moves only through h.clock,
 * so a test has to advance it before it can see mirrored days.
 */
#include "ArchHarness.h"

#include "platform/Logger.h"

#include <gtest/gtest.h>

using namespace mirn;
using platform::Date;
using test::ArchHarness;
using test::berlin;

namespace {

using Blocks = std::vector<ScheduledBlockRef>;

// Monday 10 March 2025, 10:00 in Berlin; every day is open 09:00 to 17:00.
class PublicationTest : public ::testing::Test {
protected:
    // Days are queued for mirroring only while calendar access is granted, so without this the
    // queue tests would see an empty set.
    void SetUp() override { h.calendarManager->setIsCalendarAuthorized(true); }

    static ScheduledBlockRef block(const QString& task, Date start, double minutes)
    {
        // Tests speak in minutes, the harness in seconds: 30 becomes 1800.
        return ArchHarness::block(task, start, minutes * 60.0);
    }

    ArchHarness h{berlin(2025, 3, 10, 10)};
    // Bound to an object that h owns, so h has to stay declared above it.
    MirnArch& arch = *h.arch;
    std::vector<Date> mirrored;
};

}  // namespace

TEST_F(PublicationTest, EveryChangeCountsAndQueuesItsDaysButOnlyChangedTasksAnimate)
{
    Blocks week;
    for (int day = 10; day <= 14; ++day)
        week.push_back(block(QStringLiteral("t%1").arg(day), berlin(2025, 3, day, 11), 30));
    // The break sits alone on 17 March. If breaks queued their day, that date would show up in the
    // pending set.
    auto pause = block(QString::fromLatin1(ScheduledBlock::kBreakTaskID), berlin(2025, 3, 17, 11), 10);
    pause->isBreak = true;
    week.push_back(pause);

    // The same list is passed as before and after, so the diff is empty, yet the revision still
    // rises and the days are still queued.
    arch.publishScheduleChange({}, false, week, week);
    EXPECT_FALSE(arch.scheduleAnimationEvent()) << "nothing changed";
    EXPECT_EQ(arch.scheduleRevision(), 1);
    EXPECT_EQ(arch.pendingFocusCalendarSyncDays,
              (std::set<Date>{berlin(2025, 3, 10), berlin(2025, 3, 11), berlin(2025, 3, 12), berlin(2025, 3, 13), berlin(2025, 3, 14)}))
        << "every day with a block is queued; a break's day is not";

    Blocks moved = week;
    // Index 2 is the block of 12 March; only its start changes, from 11:00 to 14:00, so t12 is the
    // one task in the diff.
    moved[2] = block(QStringLiteral("t12"), berlin(2025, 3, 12, 14), 30);
    arch.publishScheduleChange({}, true, week, moved);
    ASSERT_TRUE(arch.scheduleAnimationEvent());
    EXPECT_EQ(arch.scheduleAnimationEvent()->affectedTaskIDs, std::set<QString>{"t12"});
    EXPECT_TRUE(arch.scheduleAnimationEvent()->showsUndoBanner);
    EXPECT_EQ(arch.scheduleAnimationEvent()->previousBlocks, week);
    EXPECT_EQ(arch.scheduleRevision(), 2);

    // A caller's own task set wins over the diff.
    arch.publishScheduleChange({QStringLiteral("x")}, false, moved, moved);
    // Before and after are equal here, so x can only have come from the caller's set.
    EXPECT_EQ(arch.scheduleAnimationEvent()->affectedTaskIDs, std::set<QString>{"x"});
}

TEST_F(PublicationTest, ABurstOfChangesIsMirroredIntoTheOwnCalendarOnceAfterTheLastDayByDay)
{
    arch.setUnifiedTasks({ArchHarness::task("a", 1800), ArchHarness::task("b", 1800), ArchHarness::task("c", 1800)});
    const auto monday = block("a", berlin(2025, 3, 10, 11), 30);
    const auto wednesday = block("b", berlin(2025, 3, 12, 11), 30);
    const auto tuesday = block("c", berlin(2025, 3, 11, 11), 30);
    arch.setGhostBlocks({monday, wednesday, tuesday});
    // The seal marks each block it mirrored; the order of the marks is the order of the days.
    std::vector<QString> sealedOrder;
    // The listeners are attached before anything is published. Repeated signals from the block
    // sealed last are folded, so a seal that changes several properties still gives one entry.
    for (const ScheduledBlockRef& b : arch.ghostBlocks()) {
        QObject::connect(b.get(), &ScheduledBlock::objectWillChange, &arch, [&sealedOrder, task = b->taskID()] {
            if (sealedOrder.empty() || sealedOrder.back() != task)
                sealedOrder.push_back(task);
        });
    }

    arch.publishScheduleChange({}, false, {}, {monday});
    h.clock.advance(0.1);
    arch.publishScheduleChange({}, false, {}, {wednesday});
    h.clock.advance(0.1);
    arch.publishScheduleChange({}, false, {}, {tuesday});
    // This is 0.49 s after the first change but only 0.29 s after the last. A wait counted from
    // the first change would have fired already.
    h.clock.advance(0.29);
    EXPECT_TRUE(sealedOrder.empty()) << "the wait restarts with every change";
    EXPECT_FALSE(monday->shadowEventID);
    // Now 0.31 s have passed since the last change and the single pass runs. The days were
    // published as Monday, Wednesday, Tuesday, so the expected order shows that the pass sorts
    // them.
    h.clock.advance(0.02);
    EXPECT_EQ(sealedOrder, (std::vector<QString>{"a", "c", "b"})) << "Monday, Tuesday, Wednesday";
    EXPECT_TRUE(arch.pendingFocusCalendarSyncDays.empty());
    for (const ScheduledBlockRef& b : {monday, tuesday, wednesday}) {
        ASSERT_TRUE(b->shadowEventID) << b->taskID().toStdString();
        // The id kept on the block must lead to a real event in the store, and that event must
        // start when the block does.
        const std::optional<platform::CalendarEvent> event = h.store->event(*b->shadowEventID);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->startDate, b->scheduledTime());
    }
}

TEST_F(PublicationTest, ADayStaysQueuedUntilItsSealReturnsAndNothingQueuesWithoutCalendarAccess)
{
    // A seal that returns when the test says so.
    std::vector<std::function<void()>> running;
    // Stands in for the real mirror and keeps the done callback instead of calling it, which holds
    // a seal open for as long as the test needs.
    arch.focusCalendarMirror = [&](Date day, std::function<void()> done) {
        mirrored.push_back(day);
        running.push_back(std::move(done));
    };
    arch.publishScheduleChange({}, false, {}, {block("a", berlin(2025, 3, 10, 11), 30)});
    h.clock.advance(0.3);
    ASSERT_EQ(running.size(), 1u);
    // The seal has started but not reported back, so its day must still be queued; otherwise an
    // interrupted seal would lose the day.
    EXPECT_TRUE(arch.pendingFocusCalendarSyncDays.contains(berlin(2025, 3, 10)));

    // A change during the seal adds its day to the same queue.
    arch.publishScheduleChange({}, false, {}, {block("b", berlin(2025, 3, 13, 11), 30)});
    running.front()();
    // Finishing the first seal removes the 10th only. The 13th, added meanwhile, belongs to the
    // newer pass, which still has its own wait to go through.
    EXPECT_EQ(arch.pendingFocusCalendarSyncDays, std::set<Date>{berlin(2025, 3, 13)}) << "the replaced pass stops after its seal";
    h.clock.advance(0.3);
    ASSERT_EQ(running.size(), 2u);
    running.back()();
    EXPECT_EQ(mirrored, (std::vector<Date>{berlin(2025, 3, 10), berlin(2025, 3, 13)}));
    EXPECT_TRUE(arch.pendingFocusCalendarSyncDays.empty());

    h.calendarManager->setIsCalendarAuthorized(false);
    arch.publishScheduleChange({}, false, {}, {block("c", berlin(2025, 3, 14, 11), 30)});
    EXPECT_TRUE(arch.pendingFocusCalendarSyncDays.empty());
    // Without access no timer is left behind either, so there is no later pass that would find an
    // empty queue.
    EXPECT_EQ(h.clock.pendingTimerCount(), 0u);
}

TEST_F(PublicationTest, PublishingAPlanReportsItsTasksKeepsOneVariantAndCountsEveryPublication)
{
    arch.setUnifiedTasks({ArchHarness::task("a", 1800), ArchHarness::task("b", 1800)});
    auto pause = block(QString::fromLatin1(ScheduledBlock::kBreakTaskID), berlin(2025, 3, 10, 12), 10);
    pause->isBreak = true;
    const Blocks plan = {block("a", berlin(2025, 3, 10, 11), 30), pause, block("b", berlin(2025, 3, 11, 11), 30)};
    // Two other variants are seeded so that the check below proves they are replaced by the
    // balanced one, not merely joined by it.
    arch.setGeneticResults({{ScheduleSpecies::flowMax, {}}, {ScheduleSpecies::frontLoader, {}}});

    arch.publishPlannedBlocks(plan);
    EXPECT_EQ(arch.ghostBlocks(), plan);
    EXPECT_EQ(arch.geneticResults(), (std::map<ScheduleSpecies, Blocks>{{ScheduleSpecies::balanced, plan}}));
    ASSERT_TRUE(arch.scheduleAnimationEvent());
    // The plan also holds a break, whose id must not appear among the affected tasks.
    EXPECT_EQ(arch.scheduleAnimationEvent()->affectedTaskIDs, (std::set<QString>{"a", "b"}));
    const QUuid firstEvent = arch.scheduleAnimationEvent()->id;
    EXPECT_EQ(arch.replanCount(), 1);
    EXPECT_EQ(arch.scheduleRevision(), 1);

    arch.publishPlannedBlocks(plan);
    // The event id is compared, not just its presence, because the event of the first publication
    // is still there.
    EXPECT_EQ(arch.scheduleAnimationEvent()->id, firstEvent) << "an unchanged plan announces no animation";
    EXPECT_EQ(arch.replanCount(), 2);
    EXPECT_EQ(arch.scheduleRevision(), 2);
}

TEST_F(PublicationTest, WorkANewPlanLostComesBackWhereItStillFits)
{
    arch.setUnifiedTasks({ArchHarness::task("kept", 1800), ArchHarness::task("lost", 3600), ArchHarness::task("past", 1800),
                          ArchHarness::task("late", 1800), ArchHarness::task("clash", 1800), ArchHarness::task("intent", 3600)});
    // Now is Monday 10:00 and the window closes at 17:00. Lost fits at 13:00; late would run from
    // 16:45 to 17:15; clash at 11:00 on Tuesday falls inside the new block of kept, which runs
    // from 11:00 to 12:00.
    const Blocks previous = {
        block("lost", berlin(2025, 3, 10, 13), 60),
        block("past", berlin(2025, 3, 10, 9), 30),      // started before now
        block("late", berlin(2025, 3, 10, 16, 45), 30), // would end after the work window
        block("clash", berlin(2025, 3, 11, 11), 30),    // the new plan's block sits there now
        block("intent", berlin(2025, 3, 11, 14), 60),
    };
    arch.setGhostBlocks(previous);
    // These 20 minutes lie on the same Tuesday as the lost hour of the intent task, so 3600 - 1200
    // = 2400 seconds are left to put back.
    auto intentTime = block("intent", berlin(2025, 3, 11, 9), 20);
    intentTime->intentBlockID = QStringLiteral("focus");
    const Blocks planned = {block("kept", berlin(2025, 3, 11, 11), 60), intentTime};

    arch.publishPlannedBlocks(planned);
    std::vector<std::pair<QString, double>> shape;
    for (const ScheduledBlockRef& b : arch.ghostBlocks())
        shape.emplace_back(b->taskID(), b->duration());
    // The result is in order of start time: Monday 13:00, then Tuesday 09:00, 11:00 and 14:00. The
    // index checks below depend on it.
    EXPECT_EQ(shape, (std::vector<std::pair<QString, double>>{
                         {"lost", 3600.0}, {"intent", 1200.0}, {"kept", 3600.0}, {"intent", 2400.0}}))
        << "the lost work is put back; the intent task's time already given on that day is taken off";
    EXPECT_EQ(arch.ghostBlocks()[0], previous[0]) << "a block put back whole is the same block";
    EXPECT_NE(arch.ghostBlocks()[3]->id(), previous[4]->id()) << "a shortened block is a new one";
    // Past and late are missing from the plan too but are not listed.
    EXPECT_EQ(arch.lastUnplacedTaskIDs(), std::vector<QString>{"clash"}) << "only work that was tried and did not fit is reported";
}

TEST_F(PublicationTest, ACommittedDayAheadAdmitsOnlyItsSealedAndLockedTasks)
{
    arch.setUnifiedTasks({ArchHarness::task("A", 1800), ArchHarness::task("B", 1800), ArchHarness::task("C", 1800),
                          ArchHarness::task("D", 1800), ArchHarness::task("E", 1800)});
    const Date wednesday = berlin(2025, 3, 12);
    // The old seal has A at 09:00 and the plan moves it to 11:00, so a surviving must-do mark has
    // to be copied onto the new block.
    auto sealedA = block("A", berlin(2025, 3, 12, 9), 30);
    sealedA->isMustDo = true;
    arch.sealedSchedules[wednesday] = {sealedA, block("B", berlin(2025, 3, 12, 10), 30)};
    arch.lockTasks({QStringLiteral("C")}, wednesday);
    arch.lockTasks({QStringLiteral("E")}, berlin(2025, 3, 13));
    // Today's seal and the one 14 days ahead are never touched.
    const Blocks todaySeal = {block("B", berlin(2025, 3, 10, 15), 30)};
    arch.sealedSchedules[berlin(2025, 3, 10)] = todaySeal;
    arch.sealedSchedules[berlin(2025, 3, 24)] = {};

    const Blocks planned = {block("A", berlin(2025, 3, 12, 11), 30), block("C", berlin(2025, 3, 12, 12), 30),
                            block("D", berlin(2025, 3, 12, 13), 45), block("E", berlin(2025, 3, 12, 14), 30),
                            block("D", berlin(2025, 3, 24, 11), 30)};
    arch.publishPlannedBlocks(planned);

    std::vector<QString> wednesdayTasks;
    for (const ScheduledBlockRef& b : arch.sealedSchedules[wednesday])
        wednesdayTasks.push_back(b->taskID());
    // B was sealed for this day but the plan no longer places it there, so it drops out: a seal
    // admits tasks and does not bring them back.
    EXPECT_EQ(wednesdayTasks, (std::vector<QString>{"A", "C", "E"})) << "D is refused; E is locked to another day and stays";
    EXPECT_EQ(arch.sealedSchedules[wednesday][0], planned[0]) << "the seal holds the published blocks themselves";
    EXPECT_TRUE(planned[0]->isMustDo) << "the must-do mark of the old seal carries over";
    // 45 minutes are 2700 seconds. The 30 minutes of D on the 24th are not added, which would give
    // 4500, because that day is outside the range being filtered.
    EXPECT_EQ(arch.bannedArrivalSecondsByTask, (std::map<QString, double>{{"D", 2700.0}}));
    EXPECT_EQ(arch.sealedSchedules[berlin(2025, 3, 10)], todaySeal);
    EXPECT_TRUE(arch.sealedSchedules[berlin(2025, 3, 24)].empty());
    EXPECT_TRUE(h.defaults.data(QString::fromLatin1(MirnArch::sealedSchedulesKey))) << "the re-seal is persisted";
}

TEST_F(PublicationTest, LostWorkBeforeItsTasksHardFloorStaysOutUnlessLockedToItsTime)
{
    // A call to be made around 15:00, no earlier than 13:00.
    auto anchored = ArchHarness::task("call", 1800, berlin(2025, 3, 10, 15));
    anchored.meta()->setTimeSemanticUserRaw(QStringLiteral("done_around"));
    auto lockedToo = ArchHarness::task("lockedCall", 1800, berlin(2025, 3, 10, 15));
    lockedToo.meta()->setTimeSemanticUserRaw(QStringLiteral("done_around"));
    arch.setUnifiedTasks({anchored, lockedToo, ArchHarness::task("new", 1800)});
    auto early = block("call", berlin(2025, 3, 10, 11), 30);
    auto earlyLocked = block("lockedCall", berlin(2025, 3, 10, 12), 30);
    earlyLocked->isLockedToTime = true;
    auto onTime = block("call", berlin(2025, 3, 11, 13, 30), 30);
    arch.setGhostBlocks({early, earlyLocked, onTime});

    // Placed at 16:00, clear of the old blocks, so a missing block cannot be explained by a lack
    // of room.
    const auto fresh = block("new", berlin(2025, 3, 10, 16), 30);
    arch.publishPlannedBlocks({fresh});
    // The floor belongs to Monday at 13:00. On that day 11:00 and 12:00 are both too early, and
    // only the lock to its time saves the second.
    EXPECT_EQ(arch.ghostBlocks(), (Blocks{earlyLocked, fresh, onTime}))
        << "the block at 11:00 breaks the floor; the locked one keeps its time; Tuesday 13:30 is after it";
    EXPECT_TRUE(arch.lastUnplacedTaskIDs().empty()) << "the task still got its Tuesday block back";
}
