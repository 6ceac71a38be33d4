/*
 * Lets the harness clock drive the timer's tick and idle poll, and checks the alerts,
 * notifications and check-in they raise. Alerts travel from the tick through a real
 * NotificationScheduler and notification center into the shown list, while the state object keeps
 * the current alert in showTimerAlert. Reminders must be switched on and the scheduler attached
 * before a timer can alert, which the constructor does for the first state object. Idle time comes
 * from a reader that the test sets itself.
 */
#include "ArchHarness.h"

#include "letters/NotificationScheduler.h"
#include "platform/SessionEvents.h"
#include "platform/UserNotificationCenter.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

class TimerTickTest : public ::testing::Test {
protected:
    TimerTickTest()
    {
        h.preferences.timerReminderNotificationsEnabled = true;
        arch().notificationScheduler = &scheduler;
    }

    MirnArch& arch() { return *h.arch; }

    // Publishes a plan of just this block, starting at the current time. A second call replaces
    // both the plan and the running timer.
    ScheduledBlockRef startOn(double duration)
    {
        ScheduledBlockRef block = test::ArchHarness::block(QStringLiteral("essay"), h.clock.now(), duration);
        block->taskTitle = QStringLiteral("Essay");
        arch().setGhostBlocks({block});
        arch().startTimer(block);
        return block;
    }

    // "title | body" of the notifications shown so far.
    std::vector<QString> shown;
    // The center and scheduler below take this clock and these preferences, so h has to be
    // declared before them; shown comes first because the center's callback writes to it.
    test::ArchHarness h{berlin(2025, 3, 10, 9)};
    platform::DesktopNotificationCenter center{
        h.clock, [] { return test::calendarIn(test::kZone); },
        [this](const platform::NotificationRequest& request) { shown.push_back(request.title + QStringLiteral(" | ") + request.body); },
        platform::NotificationAuthorizationStatus::authorized};
    NotificationScheduler scheduler{center, NotificationScheduler::Environment{&h.clock,
                                                                               [] { return test::calendarIn(test::kZone); },
                                                                               [this] { return h.preferences; },
                                                                               [] { return true; }}};
};

TEST_F(TimerTickTest, TheTickShowsTheTimeAndAlertsGentlyAtThePlanThenFirmlyWhenFarOver)
{
    struct Case {
        double planned;
        double firmAt;
        int minutesOver;
    };
    // 1.5 times the plan and 3 min over, whichever comes later.
    const Case cases[] = {{1500, 2250, 12}, {240, 420, 3}};
    // For 1500 s the firm alert comes at 1.5 x 1500 = 2250, later than 1500 + 180 = 1680; the 750
    // s over give 12 whole minutes. For 240 s it comes at 240 + 180 = 420, later than 360, which
    // is 3 minutes over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.planned);
        shown.clear();
        arch().setShowTimerAlert(std::nullopt);
        startOn(c.planned);

        h.clock.advance(c.planned - 1);
        EXPECT_EQ(arch().focusClock().elapsed(), c.planned - 1);
        EXPECT_FALSE(arch().showTimerAlert());
        h.clock.advance(1);
        EXPECT_EQ(arch().showTimerAlert(), TimerAlert::gentle(QStringLiteral("Essay")));

        h.clock.advance(c.firmAt - c.planned - 1);
        EXPECT_EQ(arch().showTimerAlert(), TimerAlert::gentle(QStringLiteral("Essay")));
        h.clock.advance(1);
        EXPECT_EQ(arch().showTimerAlert(), TimerAlert::firm(QStringLiteral("Essay"), c.minutesOver));

        // Another 15 minutes of ticks add no notification: the gentle and the firm one are each
        // shown once.
        h.clock.advance(900);
        const std::vector<QString> expected{
            QStringLiteral("Timer complete | Essay reached its planned duration."),
            QStringLiteral("Still working on Essay? | You're %1 min over the estimate.").arg(c.minutesOver),
        };
        EXPECT_EQ(shown, expected);
    }
}

TEST_F(TimerTickTest, PausedTimersSwitchedOffRemindersAndUnplannedBlocksNeverAlert)
{
    struct Case {
        const char* name;
        double planned;
        bool paused;
        bool remindersOn;
    };
    // After 3001 s both 600 s plans would be far over, and so would a zero plan if it counted as
    // one, so silence must come from the condition each case names.
    const Case cases[] = {
        {"paused", 600, true, true},
        {"reminders off", 600, false, false},
        {"no planned duration", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.rebuild();
        // The constructor attached the scheduler to the earlier state object only, so it is
        // attached again after a rebuild.
        arch().notificationScheduler = &scheduler;
        h.preferences.timerReminderNotificationsEnabled = c.remindersOn;
        startOn(c.planned);
        h.clock.advance(1);
        if (c.paused)
            arch().togglePause();
        h.clock.advance(3000);
        EXPECT_FALSE(arch().showTimerAlert());
        EXPECT_TRUE(shown.empty());
        // Paused, the tick still brings the shown time and the snapshot up to date.
        EXPECT_EQ(arch().focusClock().elapsed(), c.paused ? 1.0 : 3001.0);
    }
}

TEST_F(TimerTickTest, AResetLetsTheGentleAlertComeAgain)
{
    startOn(300);
    h.clock.advance(300);
    ASSERT_TRUE(arch().showTimerAlert());
    // Cleared by hand, so that an alert seen later can only be a new one.
    arch().setShowTimerAlert(std::nullopt);  // the person dismissed it

    arch().resetTimer(h.clock.now());
    h.clock.advance(299);
    EXPECT_FALSE(arch().showTimerAlert());
    h.clock.advance(1);
    EXPECT_EQ(arch().showTimerAlert(), TimerAlert::gentle(QStringLiteral("Essay")));
}

TEST_F(TimerTickTest, TheIdlePollRaisesTheCheckInAfterFifteenMinutesUnlessTheScreenIsLocked)
{
    platform::SessionEvents session;
    std::optional<double> idle;
    session.setIdleReader([&idle] { return idle; });
    arch().startSleepWakeObservation(session);
    startOn(7200);
    EXPECT_FALSE(arch().idlePollCancellable) << "no idle poll under the test host";
    arch().startIdlePoll();

    idle = 899.0;
    h.clock.advance(30);
    EXPECT_FALSE(arch().stillOnTaskCheckIn());

    // The limit is inclusive: 899 s raised nothing, 900 s does. The idle start is simply now minus
    // 900 s, although this timer has run for only 60 s.
    idle = 900.0;
    h.clock.advance(30);
    EXPECT_TRUE(arch().stillOnTaskCheckIn());
    EXPECT_EQ(arch().pendingIdleStart, h.clock.now() - 900.0);
    EXPECT_TRUE(arch().isTimerRunning()) << "the timer runs on while the check-in shows";

    // Carried on; then twenty idle minutes behind a locked screen raise nothing.
    arch().setStillOnTaskCheckIn(false);
    arch().pendingIdleStart.reset();
    // Well over the limit, so only the lock can keep the check-in away.
    idle = 1200.0;
    session.handleScreenSaverActiveChanged(true);
    ASSERT_TRUE(arch().screenIsLocked);
    h.clock.advance(60);
    EXPECT_FALSE(arch().stillOnTaskCheckIn());
    EXPECT_TRUE(arch().isTimerRunning()) << "idle before the lock: left running";
}

}  // namespace
}  // namespace mirn
