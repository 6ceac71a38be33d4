/*
 * Exercises the focus timer's life across quits, relaunches, screen locks and sleep, with one test
 * at the end for which tasks count as done-by. The usual path is to start a timer by hand, advance
 * the clock, save a snapshot, rebuild the state object over the same defaults, supply a plan and
 * restore. The plan has to be there before a restore can succeed, and a restore that finds none
 * leaves the snapshot for a later call. The lock and sleep tests instead feed session events to a
 * running timer and compare its elapsed time, pause reason and logged rows.
 */
#include "ArchHarness.h"
#include "TimerActivityLog.h"

#include "focus/FocusTimerSnapshot.h"
#include "platform/Logger.h"
#include "platform/SessionEvents.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Has to equal the key persistFocusSnapshot writes under, since the tests read, plant and remove
// the stored value directly.
const QString kSnapshotKey = QStringLiteral("mirn.focusSnapshot");

class FocusRestoreTest : public ::testing::Test {
protected:
    FocusRestoreTest() { watch(); }

    // Looked up on each call because rebuild() puts a new object behind h.arch; a reference kept
    // across a relaunch would name the earlier one.
    MirnArch& arch() { return *h.arch; }

    // Timer rows from here on, as the state object's own wiring writes them to the shared log.
    void watch() { log.restart(); }

    // A fresh session running on `block` since now, as a start leaves it.
    void runTimer(const ScheduledBlockRef& block)
    {
        // One reading of the clock serves the session and the start time, so the two agree. The
        // third session value is the active time already counted and the fourth the start of the
        // running stretch, empty while paused. Setting the state directly writes no timer row,
        // which is why the expected logs below begin with a pause.
        const Date now = h.clock.now();
        arch().focusSession = FocusTimerSession{block->taskID(), now, 0.0, now};
        arch().setActiveTimerBlock(block);
        arch().setTimerStartTime(now);
        arch().setIsTimerPaused(false);
    }

    // The next launch: a new state object over the same defaults, with today's plan not built yet.
    void relaunchAfter(double seconds)
    {
        h.clock.advance(seconds);
        h.rebuild();
        watch();
    }

    // Empty when nothing is saved under the key, which is how a test sees that a snapshot was
    // removed.
    std::optional<FocusTimerSnapshot> stored() const
    {
        const auto data = h.defaults.data(kSnapshotKey);
        if (!data)
            return std::nullopt;
        return FocusTimerSnapshot::decode(*data);
    }

    test::ArchHarness h{berlin(2025, 3, 10, 9)};
    ScheduledBlockRef block = test::ArchHarness::block(QStringLiteral("write"), berlin(2025, 3, 10, 9), 3600);
    test::TimerActivityLog log;
};

TEST_F(FocusRestoreTest, TheSnapshotIsOnDiskWhenTheQuitEnds)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("co.quorix.Mirn.json"));
    // The services keep a plain pointer to this store, so it is declared before the state object
    // and outlives it. The folder comes first of all and is deleted last.
    platform::DefaultsStore onDisk(QStringLiteral("co.quorix.Mirn"), path);
    MirnArch::Services services = arch().services();
    services.defaults = &onDisk;
    MirnArch quitting(std::move(services));

    // Started 50 seconds ago with 20 seconds counted and a stretch running for 30, so a pause lies
    // in between and each field has its own value to lose.
    const FocusTimerSession session{QStringLiteral("write"), h.clock.now() - 50.0, 20.0, h.clock.now() - 30.0};
    quitting.focusSession = session;
    quitting.persistFocusSnapshot();
    // The quit's last step.
    EXPECT_TRUE(onDisk.saveUnsavedChanges());

    // A second store on the same path reads the file, not what the first one holds in memory.
    const platform::DefaultsStore reread(QStringLiteral("co.quorix.Mirn"), path);
    const auto data = reread.data(kSnapshotKey);
    ASSERT_TRUE(data);
    EXPECT_EQ(FocusTimerSnapshot::decode(*data), (FocusTimerSnapshot{session, h.clock.now()}));

    // Without a session the stored one is neither replaced nor removed.
    quitting.focusSession.reset();
    h.clock.advance(10);
    quitting.persistFocusSnapshot();
    EXPECT_EQ(platform::DefaultsStore(QStringLiteral("co.quorix.Mirn"), path).data(kSnapshotKey), data);
}

TEST_F(FocusRestoreTest, ARelaunchPutsTheSessionBackWithoutCountingTheAbsence)
{
    // The length of the absence decides, not whether the timer was paused: up to and including 300
    // seconds it runs on, even after a pause by hand, while after 600 it comes back paused with a
    // prompt.
    struct Case {
        const char* name;
        double absence;
        bool pausedBeforeQuit;
        bool resumed;
    };
    const Case cases[] = {
        {"two minutes", 120.0, false, true},
        {"exactly five minutes", 300.0, false, true},
        {"ten minutes", 600.0, false, false},
        {"paused, two minutes", 120.0, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new state object for each case, because an object that has restored once will not do
        // so again. The snapshot goes too, since the previous case leaves one behind.
        h.rebuild();
        watch();
        h.defaults.remove(kSnapshotKey);
        runTimer(block);
        h.clock.advance(40);
        if (c.pausedBeforeQuit)
            arch().togglePause();
        arch().persistFocusSnapshot();
        // Copied out now, because the relaunch replaces the object it is read from.
        const Date sessionStart = *arch().timerStartTime();

        relaunchAfter(c.absence);
        arch().restoreFocusTimer();
        EXPECT_FALSE(arch().activeTimerBlock()) << "restored before today's plan exists";
        // A copy, as a newly built plan would hold, so the restore cannot lean on the object the
        // timer ran on.
        arch().setGhostBlocks({block->copy()});
        arch().restoreFocusTimer();
        EXPECT_TRUE(log.rows().empty()) << "the restore writes no timer event";

        ASSERT_TRUE(arch().activeTimerBlock());
        EXPECT_EQ(arch().activeTimerBlock()->taskID(), QStringLiteral("write"));
        EXPECT_EQ(arch().timerStartTime(), sessionStart);
        // The 40 seconds before the quit and nothing of the absence, whichever case it is.
        EXPECT_EQ(arch().focusClock().elapsed(), 40.0);
        EXPECT_EQ(arch().isTimerPaused(), !c.resumed);
        EXPECT_EQ(arch().pendingTimerResumePrompt(), !c.resumed);
        EXPECT_TRUE(arch().timerCancellable) << "the tick runs again";
        ASSERT_TRUE(stored());
        // The restore saves again at once. Otherwise a second quit soon after would be measured
        // from the first one's capture time.
        EXPECT_EQ(stored()->capturedAt, h.clock.now());
        EXPECT_EQ(stored()->session, *arch().focusSession);

        h.clock.advance(30);
        // A running timer reaches 40 + 30 = 70, and one waiting for an answer stays at 40. The
        // tick goes on saving in both cases, as the capture time below shows.
        EXPECT_EQ(arch().focusClock().elapsed(), c.resumed ? 70.0 : 40.0);
        EXPECT_EQ(stored()->capturedAt, h.clock.now());
        if (!c.resumed) {
            arch().togglePause();  // the person answers the prompt
            h.clock.advance(5);
            EXPECT_EQ(arch().focusClock().elapsed(), 45.0);
        }
    }
}

TEST_F(FocusRestoreTest, TheFirstPlanOfTheDayBringsTheSavedTimerBack)
{
    runTimer(block);
    h.clock.advance(40);
    arch().persistFocusSnapshot();
    relaunchAfter(60);
    h.openStore();
    arch().setUnifiedTasks({test::ArchHarness::task("write", 3600, berlin(2025, 3, 10, 17))});
    // Too early on purpose: with no plan this call must not use up the single attempt, or the
    // adoption below could not restore.
    arch().restoreFocusTimer();
    ASSERT_FALSE(arch().activeTimerBlock()) << "no plan for today yet";

    // The launch composes today's window and adopts it; the adoption restores the timer.
    bool done = false;
    arch().ensureTodayScheduled([&] { done = true; });
    ASSERT_TRUE(done);
    ASSERT_TRUE(arch().activeTimerBlock());
    EXPECT_EQ(arch().activeTimerBlock()->taskID(), QStringLiteral("write"));
    // The clock has stood still since the relaunch, so 40 shows that the 60 seconds away were left
    // out.
    EXPECT_EQ(arch().focusClock().elapsed(), 40.0);
}

TEST_F(FocusRestoreTest, ASnapshotWhoseBlockIsGoneIsRemovedAndTheRestoreRunsOnlyOnce)
{
    runTimer(block);
    h.clock.advance(40);
    arch().persistFocusSnapshot();
    relaunchAfter(60);

    ScheduledBlockRef done = block->copy();
    // A finished block does not count as a match, so the plan has nothing for the timer to return
    // to.
    done->isCompleted = true;
    arch().setGhostBlocks({done, test::ArchHarness::block(QStringLiteral("other"), berlin(2025, 3, 10, 11), 1800)});
    arch().restoreFocusTimer();
    EXPECT_FALSE(stored());
    EXPECT_FALSE(arch().activeTimerBlock());
    EXPECT_TRUE(arch().didAttemptFocusRestore);

    // Once attempted, a later call with the block back and a snapshot stored does nothing.
    arch().focusSession = FocusTimerSession{QStringLiteral("write"), h.clock.now(), 5.0, std::nullopt};
    arch().persistFocusSnapshot();
    arch().focusSession.reset();
    arch().setGhostBlocks({block->copy()});
    arch().restoreFocusTimer();
    EXPECT_FALSE(arch().activeTimerBlock());
    EXPECT_FALSE(arch().timerCancellable);
}

TEST_F(FocusRestoreTest, TheRestoreLeavesAnUnreadableValueAndARunningTimerAlone)
{
    arch().setGhostBlocks({block->copy()});
    // The session lacks everything but its task ID and cannot be decoded. The value stays as it
    // was and the attempt is not used up.
    h.defaults.setData(kSnapshotKey, QByteArray(R"({"session":{"taskID":"write"}})"));
    arch().restoreFocusTimer();
    EXPECT_FALSE(arch().activeTimerBlock());
    EXPECT_FALSE(arch().didAttemptFocusRestore);
    EXPECT_EQ(h.defaults.data(kSnapshotKey), QByteArray(R"({"session":{"taskID":"write"}})"));

    // The person started a timer before the restore ran: its own snapshot stays as it is.
    const ScheduledBlockRef started = test::ArchHarness::block(QStringLiteral("read"), berlin(2025, 3, 10, 10), 1800);
    runTimer(started);
    arch().persistFocusSnapshot();
    const auto before = h.defaults.data(kSnapshotKey);
    // Time moves on so that a snapshot saved again by the restore would carry a later capture time
    // and differ.
    h.clock.advance(5);
    arch().restoreFocusTimer();
    EXPECT_EQ(arch().activeTimerBlock(), started);
    EXPECT_EQ(h.defaults.data(kSnapshotKey), before);
}

// An away pause needs input shortly before the lock or sleep: 10 seconds idle pauses, 120 does
// not. The return undoes a pause whose reason is away and leaves a manual one alone.
TEST_F(FocusRestoreTest, LockAndSleepPauseAsAwayOnlyAfterRecentInputAndReturnResumesOnlyThatPause)
{
    platform::SessionEvents session;
    std::optional<double> idle = 10.0;
    // Captures idle by reference, so later assignments change what the reader reports.
    session.setIdleReader([&idle] { return idle; });
    arch().startSleepWakeObservation(session);
    arch().startSleepWakeObservation(session);  // a second call adds no handlers
    runTimer(block);

    EXPECT_TRUE(arch().isTimerRunning());
    h.clock.advance(60);
    session.handleScreenSaverActiveChanged(true);
    EXPECT_TRUE(arch().screenIsLocked);
    EXPECT_TRUE(arch().isTimerPaused());
    EXPECT_FALSE(arch().isTimerRunning());
    EXPECT_EQ(arch().timerPauseReason(), TimerPauseReason::away);
    EXPECT_EQ(arch().focusClock().elapsed(), 60.0);
    EXPECT_EQ(stored()->session, *arch().focusSession);

    // Ten minutes away, yet the timer resumes without a prompt: the five-minute limit belongs to a
    // relaunch, not to a lock.
    h.clock.advance(600);
    session.handleScreenSaverActiveChanged(false);
    EXPECT_FALSE(arch().screenIsLocked);
    EXPECT_FALSE(arch().isTimerPaused());
    EXPECT_EQ(arch().timerPauseReason(), TimerPauseReason::none);
    EXPECT_EQ(arch().focusClock().elapsed(), 60.0);
    h.clock.advance(30);
    // 60 seconds before the lock plus 30 after it; the 600 between are not counted.
    EXPECT_EQ(arch().focusSession->activeSeconds(h.clock.now()), 90.0);

    // Idle for two minutes, or idle time unknown: left to the idle check-in.
    for (std::optional<double> reading : {std::optional<double>(120.0), std::optional<double>()}) {
        idle = reading;
        Q_EMIT session.willSleep();
        EXPECT_FALSE(arch().isTimerPaused());
    }

    // A pause by hand outlives a wake and an unlock.
    idle = 5.0;
    arch().togglePause();
    Q_EMIT session.willSleep();
    Q_EMIT session.didWake();
    Q_EMIT session.screenUnlocked();
    EXPECT_TRUE(arch().isTimerPaused());
    EXPECT_EQ(arch().timerPauseReason(), TimerPauseReason::manual);

    const std::vector<QString> expected{QStringLiteral("away_pause"), QStringLiteral("away_resume"), QStringLiteral("pause")};
    // The sleeps with long or unknown idle time add no row, nor does the sleep during the manual
    // pause.
    EXPECT_EQ(log.types(), expected);
    const std::vector<test::TimerLogRow> rows = log.rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].taskId, QStringLiteral("write"));
    EXPECT_EQ(rows[0].durationAtEvent, 60.0);
    EXPECT_EQ(rows[1].durationAtEvent, 60.0);
    EXPECT_EQ(rows[2].durationAtEvent, 90.0);
}

TEST_F(FocusRestoreTest, WakingOnANewDayResumesTheAwayPauseThenRollsTheDayOver)
{
    platform::SessionEvents session;
    session.setIdleReader([] { return std::optional<double>(3.0); });
    arch().startSleepWakeObservation(session);
    runTimer(block);
    h.clock.advance(20);
    Q_EMIT session.willSleep();
    ASSERT_EQ(arch().timerPauseReason(), TimerPauseReason::away);

    // Jumps from 9:00:20 to 7:00 the next morning; the hours between must not reach the elapsed
    // time.
    h.clock.setNow(berlin(2025, 3, 11, 7));
    Q_EMIT session.didWake();
    EXPECT_FALSE(arch().isTimerPaused());
    EXPECT_EQ(arch().focusClock().elapsed(), 20.0);
    EXPECT_EQ(arch().lastKnownDayKey, berlin(2025, 3, 11));
}

TEST_F(FocusRestoreTest, PausingTwiceWithinASecondKeepsTheFirstStretch)
{
    runTimer(block);
    h.clock.advance(100);
    arch().togglePause();
    EXPECT_EQ(arch().timerPauseReason(), TimerPauseReason::manual);
    // Half a second paused: the second toggle still counts as a resume, and the 100 seconds saved
    // by the first must be neither dropped nor raised to 100.5.
    h.clock.advance(0.5);
    arch().togglePause();

    EXPECT_FALSE(arch().isTimerPaused());
    EXPECT_EQ(arch().timerPauseReason(), TimerPauseReason::none);
    EXPECT_EQ(arch().focusSession->accumulatedActiveSeconds, 100.0);
    EXPECT_TRUE(arch().focusSession->isRunning());
    const std::vector<QString> expected{QStringLiteral("pause"), QStringLiteral("resume")};
    EXPECT_EQ(log.types(), expected);
    EXPECT_EQ(log.rows()[1].durationAtEvent, 100.0);
}

}  // namespace
}  // namespace mirn

namespace mirn {

TEST(DoneByTasks, OnlyLoadedTasksWithADeadlineAnchorCount)
{
    test::ArchHarness h{test::berlin(2025, 3, 10, 8)};
    // "a" is due at 15:00 once (a deadline), "b" has no due time and no band, "c" is not loaded.
    UnifiedTask deadline = test::ArchHarness::task("a", 1800, test::berlin(2025, 3, 10, 15));
    h.arch->setUnifiedTasks({deadline, test::ArchHarness::task("b", 1800)});
    const auto blocks = std::vector<ScheduledBlockRef>{
        test::ArchHarness::block("a", test::berlin(2025, 3, 10, 9), 900),
        test::ArchHarness::block("a", test::berlin(2025, 3, 10, 10), 900),
        test::ArchHarness::block("b", test::berlin(2025, 3, 10, 11), 900),
        test::ArchHarness::block("c", test::berlin(2025, 3, 10, 12), 900),
    };
    // Two blocks of "a" give one entry, as the result is a set of task IDs.
    EXPECT_EQ(h.arch->doneByTaskIDs(blocks), std::set<QString>{QStringLiteral("a")});
}

}  // namespace mirn
