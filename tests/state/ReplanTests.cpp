#include "ArchHarness.h"

#include "letters/LetterboxStore.h"
#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// The state object on Monday 10 March 2025 at 10:00 in Berlin, every day open 09:00 to 17:00, with a
// letterbox of its own.
class ReplanTest : public ::testing::Test {
protected:
    ReplanTest() { arch.letterbox = &letters; }

    static ScheduledBlockRef block(const QString& taskID, platform::Date start, double minutes)
    {
        return ArchHarness::block(taskID, start, minutes * 60.0);
    }

    static double plannedSeconds(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID)
    {
        double seconds = 0.0;
        for (const ScheduledBlockRef& b : blocks) {
            if (b->taskID() == taskID && isWorkBlock(*b) && !b->isCompleted)
                seconds += b->duration();
        }
        return seconds;
    }

    // What the plan holds of the task from `day` on.
    double plannedSecondsFrom(platform::Date day, const QString& taskID) const
    {
        std::vector<ScheduledBlockRef> later;
        for (const ScheduledBlockRef& b : arch.ghostBlocks()) {
            if (!(b->scheduledTime() < day))
                later.push_back(b);
        }
        return plannedSeconds(later, taskID);
    }

    std::vector<ScheduledBlockRef> workOf(const QString& taskID) const
    {
        std::vector<ScheduledBlockRef> found;
        for (const ScheduledBlockRef& b : arch.ghostBlocks()) {
            if (b->taskID() == taskID && isWorkBlock(*b))
                found.push_back(b);
        }
        return found;
    }

    bool loggedStartingWith(const QString& prefix) const
    {
        const std::vector<platform::LogEntry> entries = log.entries();
        return std::any_of(entries.begin(), entries.end(), [&](const platform::LogEntry& entry) { return entry.message.startsWith(prefix); });
    }

    bool reported(const QString& taskID) const
    {
        const auto& unplaced = arch.lastUnplacedTaskIDs();
        if (std::find(unplaced.begin(), unplaced.end(), taskID) != unplaced.end())
            return true;
        return std::any_of(letters.letters().begin(), letters.letters().end(), [&taskID](const Letter& letter) {
            return letter.producerKey == QStringLiteral("no-room:") + taskID;
        });
    }

    // Runs one replan and checks that no task's planned work silently left the plan: every task keeps
    // at least the seconds it had planned (a minute of rounding aside), unless it is reported, its
    // time left with the trigger's own task, or it left the work lists. Open work blocks never overlap
    // afterwards.
    void replanChecked(const ReplanTrigger& trigger, bool coalesce = false, const std::set<QString>& leavingWorkLists = {})
    {
        const std::vector<ScheduledBlockRef> before = arch.ghostBlocks();
        arch.replan(trigger, coalesce, true);
        std::set<QString> own = trigger.ownTaskIDs();
        own.insert(leavingWorkLists.begin(), leavingWorkLists.end());
        std::set<QString> tasks;
        for (const ScheduledBlockRef& b : before)
            tasks.insert(b->taskID());
        for (const QString& id : tasks) {
            if (own.contains(id))
                continue;
            const double was = plannedSeconds(before, id);
            const double is = plannedSeconds(arch.ghostBlocks(), id);
            EXPECT_TRUE(is >= was - 59.0 || reported(id))
                << id.toStdString() << " had " << was << " s planned and now has " << is << " s, unreported";
        }
        const auto& plan = arch.ghostBlocks();
        for (std::size_t i = 0; i < plan.size(); ++i) {
            for (std::size_t j = i + 1; j < plan.size(); ++j) {
                const ScheduledBlock& a = *plan[i];
                const ScheduledBlock& b = *plan[j];
                if (!isWorkBlock(a) || !isWorkBlock(b) || a.isCompleted || b.isCompleted)
                    continue;
                EXPECT_FALSE(a.scheduledTime() < b.endTime() && b.scheduledTime() < a.endTime())
                    << a.taskID().toStdString() << " overlaps " << b.taskID().toStdString();
            }
        }
    }

    ArchHarness h{berlin(2025, 3, 10, 10)};
    MirnArch& arch = *h.arch;
    LetterboxStore letters{std::nullopt, h.clock};
    platform::LogCapture log;
};

}  // namespace

TEST_F(ReplanTest, ALapsedBlockMovesForwardIntoTheRestOfToday)
{
    arch.setUnifiedTasks({ArchHarness::task("a", 1800), ArchHarness::task("b", 1800)});
    arch.setGhostBlocks({block("a", berlin(2025, 3, 10, 9), 30), block("b", berlin(2025, 3, 10, 11), 30)});

    replanChecked(ReplanTrigger{ReplanTrigger::BlockLapsed{"a"}}, true);
    ASSERT_FALSE(workOf("a").empty());
    for (const ScheduledBlockRef& b : workOf("a")) {
        EXPECT_GE(b->scheduledTime(), h.clock.now());
        EXPECT_TRUE(test::calendarIn(test::kZone).isSameDay(b->scheduledTime(), h.clock.now()));
    }
    EXPECT_EQ(arch.replanCount(), 1);
    EXPECT_TRUE(arch.affectedReplanTaskIDs().contains("a"));
    EXPECT_EQ(arch.lastReplanConservationSummary, QString()) << "nothing was short";
}

TEST_F(ReplanTest, WorkFinishedEarlyFreesItsTimeForTheNextTask)
{
    h.clock.advance(30 * 60);  // 10:30
    const auto finished = block("a", berlin(2025, 3, 10, 10), 30);
    finished->isCompleted = true;
    arch.setUnifiedTasks({ArchHarness::task("b", 1800)});
    arch.setGhostBlocks({finished, block("b", berlin(2025, 3, 10, 11), 30)});

    replanChecked(ReplanTrigger{ReplanTrigger::TaskCompletedEarly{"a", 4.9}});
    EXPECT_EQ(arch.replanCount(), 0) << "less than five minutes saved starts no pass";
    replanChecked(ReplanTrigger{ReplanTrigger::TaskCompletedEarly{"a", 5.0}});
    EXPECT_EQ(arch.replanCount(), 1);
    ASSERT_FALSE(workOf("b").empty());
    EXPECT_LT(workOf("b").front()->scheduledTime(), berlin(2025, 3, 10, 11)) << "b moved into the freed half hour";
    EXPECT_GE(workOf("b").front()->scheduledTime(), h.clock.now());
    EXPECT_TRUE(std::find(arch.ghostBlocks().begin(), arch.ghostBlocks().end(), finished) != arch.ghostBlocks().end());
}

TEST_F(ReplanTest, AnOverrunPushesLaterWork)
{
    h.clock.advance(75 * 60);  // 11:15, the first task still running
    const auto running = block("a", berlin(2025, 3, 10, 10), 60);
    running->timerProgressLogged = 3600;
    arch.setActiveTimerBlock(running);
    arch.setUnifiedTasks({ArchHarness::task("a", 3600), ArchHarness::task("b", 1800), ArchHarness::task("c", 1800)});
    arch.setGhostBlocks({running, block("b", berlin(2025, 3, 10, 11), 30), block("c", berlin(2025, 3, 10, 11, 30), 30)});

    replanChecked(ReplanTrigger{ReplanTrigger::TaskOverrun{"a", berlin(2025, 3, 10, 11)}});
    EXPECT_EQ(workOf("a"), std::vector<ScheduledBlockRef>{running}) << "the running block stays as it is";
    for (const QString id : {"b", "c"}) {
        ASSERT_FALSE(workOf(id).empty()) << id.toStdString();
        for (const ScheduledBlockRef& b : workOf(id))
            EXPECT_GE(b->scheduledTime(), h.clock.now()) << id.toStdString();
    }
    EXPECT_TRUE(arch.scheduleAnimationEvent().has_value());
}

// An added task goes where there is room: today, else the next day with room in the same pass; work
// due before that day is named instead.
TEST_F(ReplanTest, AnAddedTaskIsPlacedOnTheFirstDayWithRoomAndReportedWhenThereIsNone)
{
    struct Case {
        const char* name;
        bool dayIsFull;
        std::optional<platform::Date> due;
        std::optional<platform::Date> placedOn;  // none: reported
    };
    for (const Case& c : {Case{"room today", false, std::nullopt, berlin(2025, 3, 10)},
                          Case{"today and tomorrow full", true, std::nullopt, berlin(2025, 3, 12)},
                          Case{"today and tomorrow full, due tomorrow", true, berlin(2025, 3, 11, 17), std::nullopt}}) {
        SCOPED_TRACE(c.name);
        h.clock.advance(60);
        std::vector<ScheduledBlockRef> plan{block("b", berlin(2025, 3, 10, 11), 30)};
        if (c.dayIsFull) {
            // Pinned from now to the end of the day, and tomorrow planned through.
            const platform::Date now = h.clock.now();
            plan = {ArchHarness::block("b", now, berlin(2025, 3, 10, 17).timeIntervalSince(now)),
                    block("d", berlin(2025, 3, 11, 9), 8 * 60)};
            plan[0]->isPinned = true;
        }
        arch.setUnifiedTasks({ArchHarness::task("b", 1800), ArchHarness::task("new", 1800, c.due)});
        arch.setGhostBlocks(plan);

        replanChecked(ReplanTrigger::newTaskAdded("new"), true);
        EXPECT_EQ(workOf("new").empty(), !c.placedOn);
        for (const ScheduledBlockRef& b : workOf("new"))
            EXPECT_TRUE(test::calendarIn(test::kZone).isSameDay(b->scheduledTime(), *c.placedOn));
        EXPECT_NEAR(plannedSeconds(arch.ghostBlocks(), "new"), c.placedOn ? 1800.0 : 0.0, 1.0);
        EXPECT_EQ(reported("new"), !c.placedOn);
        EXPECT_EQ(arch.affectedReplanTaskIDs().contains("new"), c.placedOn.has_value());
    }
}

TEST_F(ReplanTest, LapsedWorkWithNoHomeKeepsItsPlaceRatherThanVanish)
{
    h.clock.advance(6.5 * 3600);  // 16:30
    const auto lapsed = block("a", berlin(2025, 3, 10, 9), 60);
    const auto lateMeeting = block("m", berlin(2025, 3, 10, 16, 30), 30);
    lateMeeting->isPinned = true;
    const auto tomorrowFull = block("t", berlin(2025, 3, 11, 9), 8 * 60);
    arch.setUnifiedTasks({ArchHarness::task("a", 3600), ArchHarness::task("t", 8 * 3600)});
    arch.setGhostBlocks({lapsed, lateMeeting, tomorrowFull});

    replanChecked(ReplanTrigger::staleTodayReflow());
    EXPECT_EQ(workOf("a"), std::vector<ScheduledBlockRef>{lapsed}) << "nowhere else to go";
    EXPECT_TRUE(log.contains(QStringLiteral("neverVanish-keep: placed=540m")));
    EXPECT_EQ(arch.lastReplanConservationSummary, QString()) << "kept whole, nothing is short";
}

TEST_F(ReplanTest, LapsedWorkPartlyReHomedKeepsNoMoreInPlaceThanIsStillShort)
{
    // Three lapsed hours, and tomorrow has one free hour: the hour goes there, and the lapsed block
    // is not kept on top of it, which would plan four hours of a three-hour task.
    h.clock.advance(6.5 * 3600);  // 16:30
    const auto lapsed = block("a", berlin(2025, 3, 10, 9), 180);
    const auto lateMeeting = block("m", berlin(2025, 3, 10, 16, 30), 30);
    lateMeeting->isPinned = true;
    const auto tomorrowMostlyFull = block("t", berlin(2025, 3, 11, 10), 7 * 60);
    arch.setUnifiedTasks({ArchHarness::task("a", 3 * 3600, berlin(2025, 3, 11, 17)), ArchHarness::task("t", 7 * 3600)});
    arch.setGhostBlocks({lapsed, lateMeeting, tomorrowMostlyFull});

    replanChecked(ReplanTrigger::staleTodayReflow());
    EXPECT_LE(plannedSeconds(arch.ghostBlocks(), "a"), 3 * 3600.0 + 59.0);
    EXPECT_FALSE(log.contains("over-allocation"));
    EXPECT_TRUE(reported("a")) << "what found no home is named";
}

TEST_F(ReplanTest, RepeatsForOneTaskFoldIntoOneTrailingPass)
{
    arch.setUnifiedTasks({ArchHarness::task("n", 1800), ArchHarness::task("o", 1800)});
    const auto passes = [this] { return arch.replanCount(); };

    arch.replan(ReplanTrigger::newTaskAdded("n"), true, true);  // 0.0 s
    h.clock.advance(0.2);
    arch.replan(ReplanTrigger::newTaskAdded("n"), true, true);  // starts the trailing pass
    h.clock.advance(0.2);
    arch.replan(ReplanTrigger::newTaskAdded("n"), true, true);  // dropped: one is already waiting
    EXPECT_EQ(passes(), 1);
    EXPECT_EQ(arch.newTaskReplanTrailingPending, std::set<QString>{"n"});
    arch.replan(ReplanTrigger::newTaskAdded("o"), true, true);  // another task is not folded
    EXPECT_EQ(passes(), 2);
    h.clock.advance(0.3);
    EXPECT_EQ(passes(), 2);
    h.clock.advance(0.1);  // 0.8 s
    EXPECT_EQ(passes(), 3);
    EXPECT_TRUE(arch.newTaskReplanTrailingPending.empty());

    // Without coalescing both run and the coalescing state stays as it was.
    const auto lastAt = arch.lastNewTaskReplanAt;
    arch.replan(ReplanTrigger::newTaskAdded("o"), false, true);
    h.clock.advance(0.1);
    arch.replan(ReplanTrigger::newTaskAdded("o"), false, true);
    EXPECT_EQ(passes(), 5);
    EXPECT_EQ(arch.lastNewTaskReplanAt, lastAt);
    EXPECT_EQ(arch.lastNewTaskReplanID, QStringLiteral("n")) << "set by the trailing pass";

    // An edit that changes nothing of the placement is not even counted for coalescing.
    arch.replan(ReplanTrigger::taskMetaEdited("o", false), true, true);
    EXPECT_EQ(passes(), 5);
    EXPECT_EQ(arch.lastNewTaskReplanID, QStringLiteral("n"));
}

TEST_F(ReplanTest, TasksOfNonWorkListsLeaveThePlanAndPassedLocksExpire)
{
    UnifiedTask hidden = ArchHarness::task("hidden-task", 1800);
    hidden.reminder()->calendar.edit().calendarIdentifier = QStringLiteral("later");
    h.preferences.hiddenTasksPageListIDs = {QStringLiteral("later")};
    UnifiedTask locked = ArchHarness::task("locked-task", 1800);
    locked.meta()->setLockedStartTime(berlin(2025, 3, 10, 9));
    const auto lockedBlock = block("locked-task", berlin(2025, 3, 10, 9), 30);
    const auto sealedLocked = block("locked-task", berlin(2025, 3, 11, 9), 30);
    for (const auto& b : {lockedBlock, sealedLocked})
        b->isLockedToTime = true;
    arch.setUnifiedTasks({hidden, locked});
    arch.setGhostBlocks({block("hidden-task", berlin(2025, 3, 10, 14), 30), lockedBlock});
    arch.sealedSchedules[berlin(2025, 3, 11)] = {sealedLocked, block("hidden-task", berlin(2025, 3, 11, 10), 30)};

    replanChecked(ReplanTrigger::staleTodayReflow(), false, {"hidden-task"});
    EXPECT_TRUE(workOf("hidden-task").empty());
    EXPECT_EQ(arch.sealedSchedules[berlin(2025, 3, 11)], std::vector<ScheduledBlockRef>{sealedLocked});
    EXPECT_TRUE(log.contains(QStringLiteral("marker-unschedule: task=hidden-t")));
    EXPECT_FALSE(locked.meta()->lockedStartTime());
    EXPECT_FALSE(lockedBlock->isLockedToTime);
    EXPECT_FALSE(sealedLocked->isLockedToTime) << "sealed days included";
    EXPECT_TRUE(log.contains(QStringLiteral("lock-expire: task=locked-t")));
}

TEST_F(ReplanTest, WorkMovedToTodayLeavesItsOtherDaysUnlessTheTaskIsPortioned)
{
    for (const bool portioned : {false, true}) {
        SCOPED_TRACE(portioned ? "portioned" : "plain");
        UnifiedTask task = ArchHarness::task("a", 1800, berlin(2025, 3, 10, 17));
        if (portioned)
            task.meta()->setPortionTotalDuration(3600);
        const auto thursday = block("a", berlin(2025, 3, 13, 9), 30);
        arch.setUnifiedTasks({task});
        arch.setGhostBlocks({thursday});
        h.clock.advance(1.0);

        replanChecked(ReplanTrigger::newTaskAdded("a"), true);
        const auto work = workOf("a");
        EXPECT_TRUE(std::any_of(work.begin(), work.end(), [this](const ScheduledBlockRef& b) {
            return test::calendarIn(test::kZone).isSameDay(b->scheduledTime(), h.clock.now());
        })) << "due today, so placed today";
        EXPECT_EQ(std::find(work.begin(), work.end(), thursday) != work.end(), portioned);
    }
}

TEST_F(ReplanTest, TodaysReplannedWorkLeavesALaterBlockItNoLongerOwes)
{
    // b's half hour stands today and again on Tuesday: once today holds it, Tuesday's block is owed no more.
    const auto tuesday = block("b", berlin(2025, 3, 11, 10), 30);
    arch.setUnifiedTasks({ArchHarness::task("a", 1800), ArchHarness::task("b", 1800)});
    arch.setGhostBlocks({block("a", berlin(2025, 3, 10, 9), 30), block("b", berlin(2025, 3, 10, 11), 30), tuesday});

    // Not checked for kept seconds: dropping what is no longer owed is the point.
    arch.replan(ReplanTrigger{ReplanTrigger::BlockLapsed{"a"}}, true, true);
    const auto work = workOf("b");
    EXPECT_EQ(std::find(work.begin(), work.end(), tuesday), work.end());
    EXPECT_EQ(plannedSeconds(arch.ghostBlocks(), "b"), 1800.0);
}

TEST_F(ReplanTest, ReplanningTodaySealsItAndASealedDayFollowsThePlan)
{
    arch.setUnifiedTasks({ArchHarness::task("a", 1800)});
    arch.setGhostBlocks({block("a", berlin(2025, 3, 10, 9), 30)});
    ASSERT_FALSE(arch.sealedSchedules.contains(berlin(2025, 3, 10)));

    arch.replanToday(ReplanTrigger::staleTodayReflow());
    ASSERT_TRUE(arch.sealedSchedules.contains(berlin(2025, 3, 10)));
    double sealedWork = 0.0;
    for (const ScheduledBlockRef& b : arch.sealedSchedules[berlin(2025, 3, 10)]) {
        if (b->taskID() == QStringLiteral("a") && isWorkBlock(*b)) {
            EXPECT_GE(b->scheduledTime(), h.clock.now());
            sealedWork += b->duration();
        }
    }
    EXPECT_EQ(sealedWork, 1800.0);
}

TEST(ReplanConservationTest, ShortfallCountsFromAMinuteAndExcludedTasksNeverCount)
{
    const auto b = [](const QString& id, double seconds, bool completed = false) {
        auto made = ArchHarness::block(id, berlin(2025, 3, 10, 9), seconds);
        made->isCompleted = completed;
        return made;
    };
    const std::vector<ScheduledBlockRef> before{b("sixty", 1800), b("fiftynine", 1800), b("gone", 600), b("own", 900),
                                                b("done", 1200, true)};
    const std::vector<ScheduledBlockRef> after{b("sixty", 1740), b("fiftynine", 1741)};
    EXPECT_EQ(MirnArch::shortfallByTask(before, after, {"own"}),
              (std::map<QString, double>{{"sixty", 60.0}, {"gone", 600.0}}));
}

TEST(ReplanConservationTest, TheFitKeepsWhatOverlapsNothingOpenEarliestFirst)
{
    const auto at = [](const QString& id, int hour, int minute, double minutes) {
        return ArchHarness::block(id, berlin(2025, 3, 10, hour, minute), minutes * 60.0);
    };
    const auto done = at("done", 9, 0, 60);
    done->isCompleted = true;
    const auto room = at("room", 12, 0, 60);
    room->isBreathingRoom = true;
    const std::vector<ScheduledBlockRef> plan{done, room, at("kept", 10, 0, 60)};

    const auto touching = at("touching", 11, 0, 30);
    const auto overlapsKept = at("overlaps", 10, 30, 60);
    const auto earlier = at("first", 13, 0, 60);
    const auto later = at("second", 13, 30, 60);
    const auto overDone = at("over-done", 9, 0, 30);
    const auto overRoom = at("over-room", 12, 0, 30);
    const auto empty = at("empty", 15, 0, 0);
    const auto completed = at("completed", 10, 0, 30);
    completed->isCompleted = true;

    EXPECT_EQ(MirnArch::neverVanishFit({later, earlier, touching, overlapsKept, overDone, overRoom, empty, completed}, plan),
              (std::vector<ScheduledBlockRef>{overDone, completed, touching, overRoom, earlier}));
}

TEST_F(ReplanTest, WorkTheRestOfTodayCannotHoldGoesToTomorrowAndIsAccountedFor)
{
    h.clock.advance(5.5 * 3600);  // 15:30
    arch.setUnifiedTasks({ArchHarness::task("big", 7200), ArchHarness::task("other", 1800)});
    arch.setGhostBlocks({block("big", berlin(2025, 3, 10, 14), 60), block("big", berlin(2025, 3, 10, 15), 60),
                         block("other", berlin(2025, 3, 10, 16, 30), 30)});

    replanChecked(ReplanTrigger::staleTodayReflow());
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    double today = 0.0;
    double tomorrow = 0.0;
    for (const ScheduledBlockRef& b : workOf("big")) {
        EXPECT_GE(b->scheduledTime(), h.clock.now());
        (calendar.isSameDay(b->scheduledTime(), h.clock.now()) ? today : tomorrow) += b->duration();
    }
    EXPECT_LT(today, 7200.0) << "an hour and a half is left today, shared with other work";
    EXPECT_GT(tomorrow, 0.0) << "the rest went to tomorrow";
    EXPECT_GE(today + tomorrow, 7200.0 - 59.0);
}

TEST_F(ReplanTest, ASealedTomorrowTakesOnlyItsOwnTasksFromTheReplan)
{
    h.clock.advance(60);
    const platform::Date now = h.clock.now();
    const auto fullToday = ArchHarness::block("busy", now, berlin(2025, 3, 10, 17).timeIntervalSince(now));
    fullToday->isPinned = true;
    const auto a = block("a", berlin(2025, 3, 11, 9), 30);
    const auto b = block("b", berlin(2025, 3, 11, 10), 30);
    arch.setUnifiedTasks({ArchHarness::task("a", 1800), ArchHarness::task("b", 1800), ArchHarness::task("c", 1800)});
    arch.setGhostBlocks({fullToday, a, b});
    arch.sealedSchedules[berlin(2025, 3, 11)] = {a, b};

    replanChecked(ReplanTrigger::newTaskAdded("c"), true);
    ASSERT_EQ(workOf("c").size(), 1u) << "no room today: re-homed tomorrow";
    EXPECT_TRUE(test::calendarIn(test::kZone).isSameDay(workOf("c").front()->scheduledTime(), berlin(2025, 3, 11)));
    EXPECT_EQ(arch.sealedSchedules[berlin(2025, 3, 11)], (std::vector<ScheduledBlockRef>{a, b}));
    EXPECT_TRUE(h.defaults.object(QString::fromLatin1(MirnArch::sealedSchedulesKey))) << "the rewritten seal was persisted";
}

TEST_F(ReplanTest, UnplaceableWorkKeepsItsPreviousBlockWhereItFitsElseItIsRefused)
{
    const auto previous = block("u", berlin(2025, 3, 10, 14), 45);
    const auto tomorrowsOther = block("t", berlin(2025, 3, 11, 9), 30);
    struct Case {
        const char* name;
        std::vector<ScheduledBlockRef> plan;
        bool kept;
    };
    for (const Case& c : std::vector<Case>{
             {"nothing in its way", {block("x", berlin(2025, 3, 10, 15), 30)}, true},
             {"a new block in its place", {block("x", berlin(2025, 3, 10, 14, 30), 30)}, false},
         }) {
        SCOPED_TRACE(c.name);
        platform::LogCapture lines;
        const MirnArch::NeverVanishRehome result = arch.neverVanishRehome(c.plan, {tomorrowsOther}, {previous}, {"u"}, FreeTimeModel{});
        std::vector<ScheduledBlockRef> expected = c.plan;
        if (c.kept)
            expected.push_back(previous);
        EXPECT_EQ(result.plan, expected) << "tomorrow's block of another task is not taken";
        const std::map<QString, double> refused = c.kept ? std::map<QString, double>() : std::map<QString, double>({{"u", 2700.0}});
        EXPECT_EQ(result.refused, refused);
        EXPECT_EQ(lines.contains(QStringLiteral("neverVanish-keep: placed=840m")), c.kept);
        EXPECT_EQ(lines.contains(QStringLiteral("neverVanish-refused: task=u seconds=2700")), !c.kept);
    }

    // Re-homed tomorrow: nothing is kept or refused.
    const auto rehomed = block("u", berlin(2025, 3, 11, 10), 45);
    const auto result = arch.neverVanishRehome({}, {rehomed}, {previous}, {"u"}, FreeTimeModel{});
    EXPECT_EQ(result.plan, std::vector<ScheduledBlockRef>{rehomed});
    EXPECT_TRUE(result.refused.empty());
}

TEST_F(ReplanTest, ConservationGivesBackWhatATaskOwesNeverMore)
{
    // The previous plan held 45 minutes for a task that owes 15 (a hand-made plan, or work credited
    // since): the pass plans the 15 and nothing is drawn beyond it.
    arch.setUnifiedTasks({ArchHarness::task("a", 900), ArchHarness::task("b", 1800)});
    arch.setGhostBlocks({block("b", berlin(2025, 3, 10, 9), 30), block("a", berlin(2025, 3, 10, 14), 45)});

    arch.replan(ReplanTrigger{ReplanTrigger::BlockLapsed{"b"}}, true, true);
    EXPECT_NEAR(plannedSeconds(arch.ghostBlocks(), "a"), 900.0, 59.0);
    EXPECT_NEAR(plannedSeconds(arch.ghostBlocks(), "b"), 1800.0, 59.0);
    EXPECT_FALSE(log.contains("over-allocation"));
}

// Lapsed work with no home today or tomorrow keeps its place, but only as much of it as the task
// still owes: a previous plan that held more (a hand-made plan, work credited since) is not kept whole.
TEST_F(ReplanTest, LapsedWorkKeptInPlaceIsNoMoreThanTheTaskOwes)
{
    h.clock.advance(6.5 * 3600);  // 16:30
    const auto lapsed = block("a", berlin(2025, 3, 10, 9), 90);
    const auto lateMeeting = block("m", berlin(2025, 3, 10, 16, 30), 30);
    lateMeeting->isPinned = true;
    const auto tomorrowFull = block("t", berlin(2025, 3, 11, 9), 8 * 60);
    arch.setUnifiedTasks({ArchHarness::task("a", 1800), ArchHarness::task("t", 8 * 3600)});
    arch.setGhostBlocks({lapsed, lateMeeting, tomorrowFull});

    arch.replan(ReplanTrigger::staleTodayReflow(), false, true);
    EXPECT_NEAR(plannedSeconds(arch.ghostBlocks(), "a"), 1800.0, 59.0);
    EXPECT_FALSE(log.contains("over-allocation"));
}

// Lapsed work of a task due tomorrow, with a share already dropped at its time tomorrow: tomorrow takes
// the lapsed work alone, never the task's whole length beside the share it holds.
TEST_F(ReplanTest, LapsedWorkDueTomorrowGoesThereBesideTheShareItHolds)
{
    h.clock.advance(6.5 * 3600);  // 16:30
    const auto lateMeeting = block("m", berlin(2025, 3, 10, 16, 30), 30);
    lateMeeting->isPinned = true;
    const platform::Date tomorrowTwo = berlin(2025, 3, 11, 14);
    arch.setUnifiedTasks({ArchHarness::task("report", 3 * 3600, berlin(2025, 3, 11, 17)), ArchHarness::task("m", 1800)});
    arch.setGhostBlocks({block("report", berlin(2025, 3, 10, 14), 90), lateMeeting, block("report", tomorrowTwo, 90)});
    ASSERT_TRUE(arch.lockToTimeOnDrop("report", tomorrowTwo, tomorrowTwo));

    arch.replan(ReplanTrigger::staleTodayReflow(), false, true);
    EXPECT_NEAR(plannedSeconds(arch.ghostBlocks(), "report"), 3 * 3600.0, 59.0);
    EXPECT_FALSE(loggedStartingWith(QStringLiteral("over-allocation:")));
}

// A sealed today follows the replan before the plan is published: lapsed work re-homed tomorrow is
// never seen both there and at its old place on the sealed day.
TEST_F(ReplanTest, ASealedTodayFollowsTheReplanBeforeItIsPublished)
{
    // 14:30, half an hour free after the meeting: "x", due today, keeps it and gives up what tomorrow
    // held beyond its work; "y" lapsed and finds no room left today.
    h.clock.advance(4.5 * 3600);
    const auto meeting = block("m", berlin(2025, 3, 10, 14, 30), 120);
    meeting->isPinned = true;
    const std::vector<ScheduledBlockRef> today{block("y", berlin(2025, 3, 10, 14), 30), meeting, block("x", berlin(2025, 3, 10, 16, 30), 30)};
    arch.setUnifiedTasks({ArchHarness::task("x", 3600, berlin(2025, 3, 10, 17)), ArchHarness::task("y", 1800, berlin(2025, 3, 11, 17)),
                          ArchHarness::task("m", 7200)});
    std::vector<ScheduledBlockRef> plan = today;
    plan.push_back(block("x", berlin(2025, 3, 11, 11), 60));
    arch.setGhostBlocks(plan);
    arch.sealedSchedules[berlin(2025, 3, 10)] = today;

    arch.replan(ReplanTrigger::staleTodayReflow(), false, true);
    EXPECT_FALSE(loggedStartingWith(QStringLiteral("over-allocation:")));
    for (const auto& [id, work] : {std::pair{"x", 3600.0}, std::pair{"y", 1800.0}}) {
        const double planned = plannedSeconds(arch.blocks(berlin(2025, 3, 10)), id) + plannedSeconds(arch.blocks(berlin(2025, 3, 11)), id);
        EXPECT_LE(planned, work + 59.0) << id;
    }
}

// A locked block that starts inside the hours but runs past their end stood there only by its lock:
// once the lock lapses with it, the work is not kept there, whether the task has no other work (kept
// as unplaceable) or more of it on a later day (kept as a shortfall); with no room left it is named.
TEST_F(ReplanTest, LapsedLockedWorkRunningPastTheHoursIsNotKeptThere)
{
    h.clock.advance(7 * 3600 - 120);  // 16:58, too late to start anything today
    for (const bool moreLater : {false, true}) {
        SCOPED_TRACE(moreLater ? "more of it on Wednesday" : "its only work");
        const auto lapsed = block("a", berlin(2025, 3, 10, 16), 90);  // to 17:30, past the hours
        lapsed->isLockedToTime = true;
        const auto tomorrowFull = block("t", berlin(2025, 3, 11, 9), 8 * 60);
        UnifiedTask task = ArchHarness::task("a", moreLater ? 3 * 3600 : 90 * 60, berlin(2025, 3, 13, 17));
        task.meta()->setLockedStartTime(berlin(2025, 3, 10, 16));
        std::vector<ScheduledBlockRef> plan{lapsed, tomorrowFull};
        if (moreLater)
            plan.push_back(block("a", berlin(2025, 3, 12, 9), 90));
        arch.setUnifiedTasks({task, ArchHarness::task("t", 8 * 3600)});
        arch.setGhostBlocks(plan);

        replanChecked(ReplanTrigger::staleTodayReflow());
        for (const ScheduledBlockRef& b : workOf("a")) {
            if (b->scheduledTime() < berlin(2025, 3, 11)) {
                EXPECT_LE(b->endTime(), berlin(2025, 3, 10, 17)) << "a block of a runs past today's hours";
            }
        }
        EXPECT_NEAR(plannedSecondsFrom(berlin(2025, 3, 12), "a"), (moreLater ? 180 : 90) * 60.0, 60.0)
            << "the next day with room takes it";
    }
}

// Work a drop pushed past the end of today's hours stood there only by the drop: when the reflow finds
// no room for it today or tomorrow, it is not kept there but goes to the next day with room.
TEST_F(ReplanTest, PushedWorkRunningPastTheHoursIsNotKeptThere)
{
    h.clock.advance(6 * 3600 + 40 * 60);  // 16:40: the quarter hour left is too short for it
    const auto pushed = block("a", berlin(2025, 3, 10, 16, 45), 30);  // to 17:15, past the hours
    const auto tomorrowFull = block("t", berlin(2025, 3, 11, 9), 8 * 60);
    arch.setUnifiedTasks({ArchHarness::task("a", 30 * 60, berlin(2025, 3, 13, 17)), ArchHarness::task("t", 8 * 3600)});
    arch.setGhostBlocks({pushed, tomorrowFull});

    replanChecked(ReplanTrigger::staleTodayReflow());
    for (const ScheduledBlockRef& b : workOf("a")) {
        if (b->scheduledTime() < berlin(2025, 3, 11)) {
            EXPECT_LE(b->endTime(), berlin(2025, 3, 10, 17)) << "a block of a runs past today's hours";
        }
    }
    EXPECT_NEAR(plannedSecondsFrom(berlin(2025, 3, 12), "a"), 30 * 60.0, 60.0) << "the next day with room takes it";
}

// Part of a longer task that today and tomorrow cannot hold goes to the next day with room as that
// part alone, not held back as a crumb of the whole.
TEST_F(ReplanTest, PartOfALongerTaskGoesToTheNextDayWithRoom)
{
    h.clock.advance(6 * 3600 + 40 * 60);  // 16:40
    const auto pushed = block("a", berlin(2025, 3, 10, 16, 45), 30);  // to 17:15, past the hours
    const auto later = block("a", berlin(2025, 3, 13, 9), 90);
    const auto tomorrowFull = block("t", berlin(2025, 3, 11, 9), 8 * 60);
    arch.setUnifiedTasks({ArchHarness::task("a", 2 * 3600), ArchHarness::task("t", 8 * 3600)});
    arch.setGhostBlocks({pushed, later, tomorrowFull});

    replanChecked(ReplanTrigger::staleTodayReflow());
    EXPECT_NEAR(plannedSecondsFrom(berlin(2025, 3, 12), "a"), 2 * 3600.0, 60.0);
    const std::vector<ScheduledBlockRef> wednesday = arch.blocks(berlin(2025, 3, 12));
    EXPECT_NEAR(plannedSeconds(wednesday, "a"), 30 * 60.0, 60.0) << "the next day with room takes the half hour";
    EXPECT_FALSE(reported("a"));
}

TEST_F(ReplanTest, EachPassPlansTodayAndTomorrowAroundTheEventsStandingWhenItRuns)
{
    h.clock.advance(5.5 * 3600);  // 15:30
    platform::StoreCalendar meetings;
    meetings.title = QStringLiteral("Meetings");
    h.store->saveCalendar(meetings);
    h.calendarManager->refreshAuthorization();
    ASSERT_TRUE(h.calendarManager->isCalendarAuthorized());
    const auto lapsedWork = [&] {
        arch.setUnifiedTasks({ArchHarness::task("big", 7200), ArchHarness::task("other", 1800)});
        arch.setGhostBlocks({block("big", berlin(2025, 3, 10, 14), 60), block("big", berlin(2025, 3, 10, 15), 60),
                             block("other", berlin(2025, 3, 10, 16, 30), 30)});
    };
    const platform::Date meetingStart = berlin(2025, 3, 10, 16, 45);
    const platform::Date meetingEnd = berlin(2025, 3, 11, 10, 30);
    const auto intoMeeting = [&] {
        std::vector<QString> found;
        for (const ScheduledBlockRef& b : arch.ghostBlocks()) {
            if (isWorkBlock(*b) && !b->isCompleted && b->scheduledTime() < meetingEnd && meetingStart < b->endTime())
                found.push_back(b->taskID());
        }
        return found;
    };

    lapsedWork();
    replanChecked(ReplanTrigger::staleTodayReflow());
    ASSERT_FALSE(intoMeeting().empty()) << "with no meeting yet, the work left over goes to tomorrow morning";

    // A meeting from late today into tomorrow morning, added after that pass.
    platform::CalendarEvent meeting;
    meeting.calendar = meetings;
    meeting.title = QStringLiteral("Offsite");
    meeting.startDate = meetingStart;
    meeting.endDate = meetingEnd;
    h.store->saveEvent(meeting);

    lapsedWork();
    replanChecked(ReplanTrigger::staleTodayReflow());
    EXPECT_TRUE(intoMeeting().empty()) << "the next pass plans both days around the meeting";
    EXPECT_GE(plannedSeconds(arch.ghostBlocks(), "big"), 7200.0 - 59.0);
}

TEST_F(ReplanTest, WorkPlacedAgainKeepsOutOfTheTimeTodayHoldsForWorkNotReplanned)
{
    // m worked this morning, so the pass does not hand it over: its 11:00 hour stays, plain or locked.
    // b lapsed and is placed again from 10:00; it must go around m's hour, not over it (and then lose
    // one of the two to the overlap repair).
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "locked" : "plain");
        UnifiedTask m = ArchHarness::task("m", 5400);
        const auto done = block("m", berlin(2025, 3, 10, 9), 30);
        done->isCompleted = true;
        const auto later = block("m", berlin(2025, 3, 10, 11), 60);
        if (locked) {
            m.meta()->setLockedStartTime(berlin(2025, 3, 10, 11));
            later->isLockedToTime = true;
        }
        arch.setUnifiedTasks({m, ArchHarness::task("b", 7200)});
        arch.setGhostBlocks({done, block("b", berlin(2025, 3, 10, 9) + 1800, 120), later});

        replanChecked(ReplanTrigger{ReplanTrigger::BlockLapsed{"b"}});
        const auto work = workOf("m");
        EXPECT_NE(std::find(work.begin(), work.end(), later), work.end()) << "m's hour stays where it was";
        EXPECT_EQ(plannedSeconds(arch.ghostBlocks(), "b"), 7200.0) << "b is placed again in full";
        for (const ScheduledBlockRef& b : workOf("b"))
            EXPECT_GE(b->scheduledTime(), h.clock.now());
    }
}

// A typed time started early on a sealed today and cut where another task's lock begins goes back to its
// own time with its rest: not laid elsewhere, not left without a home, and never held twice.
TEST_F(ReplanTest, ATypedTimeStartedEarlyAndCutAtALockKeepsItsRestAtItsTime)
{
    h.clock.advance(35 * 60);  // 10:35
    const platform::Date seven = berlin(2025, 3, 10, 19);
    UnifiedTask gym = ArchHarness::task("gym", 3600, seven);
    gym.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    UnifiedTask dentist = ArchHarness::task("dentist", 1800);
    dentist.meta()->setLockedStartTime(berlin(2025, 3, 10, 11));
    // A second typed time at seven (a double booking) leaves the evening no free time of its own.
    UnifiedTask again = ArchHarness::task("gym again", 3600, seven);
    again.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    arch.setUnifiedTasks({gym, dentist, again});
    const auto running = block("gym", berlin(2025, 3, 10, 10, 30), 60);
    running->isAppointment = true;
    arch.setActiveTimerBlock(running);
    const auto locked = block("dentist", berlin(2025, 3, 10, 11), 30);
    locked->isLockedToTime = true;
    const auto other = block("gym again", seven, 60);
    other->isAppointment = true;
    arch.setGhostBlocks({running, locked, other});
    arch.sealedSchedules[berlin(2025, 3, 10)] = {running, locked, other};

    arch.replan(ReplanTrigger::staleTodayReflow(), false, true);
    bool atItsTime = false;
    for (const ScheduledBlockRef& b : workOf("gym")) {
        EXPECT_FALSE(b->scheduledTime() < berlin(2025, 3, 10, 11) && b->endTime() > berlin(2025, 3, 10, 11)) << "the lock was run over";
        atItsTime = atItsTime || b->scheduledTime() == seven;
    }
    EXPECT_TRUE(atItsTime) << "the rest was not laid at the typed time";
    int marked = 0;
    for (const QString id : {"gym", "gym again"}) {
        for (const ScheduledBlockRef& b : workOf(id))
            marked += b->scheduledTime() == seven && keptAtItsTimeMark(*b) ? 1 : 0;
    }
    EXPECT_EQ(marked, 1) << "the two times at seven stand with the later one marked";
    EXPECT_NEAR(plannedSeconds(arch.ghostBlocks(), "gym"), 3600.0, 1.0);
}

// "report" (3 h, due tomorrow) holds half its work today and half on Wednesday, where the person dragged
// it past the due and it stays locked: a replan of today for other work lays today only what Wednesday
// does not hold, whether today's half stands at a time the person fixed or where the plan put it.
class ReplanHeldLaterTest : public ReplanTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ReplanHeldLaterTest, TodayIsReplannedOnlyForWhatATaskDoesNotHoldOnLaterDays)
{
    const platform::Date noon = berlin(2025, 3, 10, 12);
    const auto wednesday = block("report", berlin(2025, 3, 12, 15), 90);
    wednesday->isLockedToTime = true;
    arch.setUnifiedTasks({ArchHarness::task("report", 3 * 3600, berlin(2025, 3, 11, 17)), ArchHarness::task("x", 1800)});
    arch.setGhostBlocks({block("x", berlin(2025, 3, 10, 9), 30), block("report", noon, 90), wednesday});
    if (GetParam()) {
        ASSERT_TRUE(arch.lockToTimeOnDrop("report", noon, noon));
    }

    replanChecked(ReplanTrigger{ReplanTrigger::BlockLapsed{"x"}}, true);
    const auto work = workOf("report");
    EXPECT_NE(std::find(work.begin(), work.end(), wednesday), work.end());
    EXPECT_NEAR(plannedSeconds(arch.ghostBlocks(), "report"), 3 * 3600.0, 59.0);
    EXPECT_FALSE(loggedStartingWith(QStringLiteral("over-allocation:")));
}

INSTANTIATE_TEST_SUITE_P(TodaysHalf, ReplanHeldLaterTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Locked" : "AsPlanned"; });
