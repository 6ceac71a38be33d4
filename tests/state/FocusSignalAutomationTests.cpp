/*
 * Posts foreground-app notifications to a FocusSignalAutomation and checks how it drives the focus
 * timer of the state object. Each notification goes through the notification center to the
 * automation, which asks the manager's learned counts whether the app belongs to the category of
 * the task planned now. A match starts the timer and disarms the away timer; another identified
 * app arms it, and when it runs out a running timer is paused. The tests share one test clock, so
 * the away time passes by advancing it, and read the result from the recorded event types.
 */
#include "ArchHarness.h"

#include "focus/TimerEvent.h"
#include "model/MirnFlux.h"
#include "rhythm/FocusSignalManager.h"
#include "state/FocusSignalAutomation.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Monday 10 March 2025 in Berlin, 10:15, during a "Deep Focus" block of A (10:00-11:00). The person
// finished Deep Focus work three times in "editor", twice in "browser", and three times in "mail"
// for Quick Admin work.
class FocusSignalAutomationTest : public ::testing::Test {
protected:
    FocusSignalAutomationTest()
    {
        // Preferences and learned counts are stored before the manager is built on the same
        // defaults, so it begins with the switch on and the map in place.
        UserPreferences preferences;
        preferences.focusSignalEnabled = true;
        preferences.save(h.defaults);
        h.defaults.setData(QString::fromLatin1(FocusSignalManager::kMapKey),
                           R"({"Deep Focus":{"editor":3,"browser":2},"Quick Admin":{"mail":3},"general":{"notes":3}})");
        manager = std::make_unique<FocusSignalManager>(h.defaults);
        // The automation works on the manager, the state object and the notification center by
        // reference, so all three exist before it is built; the members are declared in that order
        // too, which destroys the automation first.
        automation = std::make_unique<FocusSignalAutomation>(*h.arch, *manager, notifications);

        auto meta = test::meta(QStringLiteral("A"), 3600);
        meta->setTaskCategoryRaw(QStringLiteral("Deep Focus"));
        h.arch->setUnifiedTasks({UnifiedTask(test::reminder(QStringLiteral("A")), meta),
                                 UnifiedTask(test::reminder(QStringLiteral("N")))});
        h.arch->setGhostBlocks({block});
        h.arch->timerEventRecorder = [this](const TimerEvent& event) { events.push_back(event.eventType); };
        // An empty starter keeps focus ticks from being started; time moves only when a test moves
        // the clock.
        h.arch->focusTickStarter = [] {};
    }

    // Takes a QVariant rather than a string so that a test can also post a notification whose
    // identifier is invalid.
    void bringToFront(const QVariant& bundle)
    {
        notifications.post(QString::fromLatin1(MirnFlux::kForegroundAppChangedNotification), nullptr,
                           {{QStringLiteral("bundleId"), bundle}});
    }
    static Date at(int hour, int minute = 0) { return berlin(2025, 3, 10, hour, minute); }

    test::ArchHarness h{at(10, 15)};
    platform::NotificationCenter notifications;
    std::unique_ptr<FocusSignalManager> manager;
    std::unique_ptr<FocusSignalAutomation> automation;
    ScheduledBlockRef block = test::ArchHarness::block(QStringLiteral("A"), at(10), 3600);
    std::vector<QString> events;
};

TEST_F(FocusSignalAutomationTest, OnlyAFocusApplicationOfThePlannedCategoryStartsTheTimer)
{
    // Three counted uses are needed: browser has two, mail has three but under another category,
    // and unknown has none. Each arms the away timer although no focus timer is running yet.
    for (const char* notYet : {"browser", "mail", "unknown"}) {
        SCOPED_TRACE(notYet);
        bringToFront(QString::fromLatin1(notYet));
        EXPECT_FALSE(h.arch->activeTimerBlock());
        EXPECT_TRUE(automation->isAwayTimerArmed());
    }
    bringToFront(QStringLiteral("editor"));
    EXPECT_EQ(h.arch->activeTimerBlock(), block);
    EXPECT_TRUE(h.arch->isTimerRunning());
    EXPECT_FALSE(automation->isAwayTimerArmed());
    // The ordinary start is recorded first and the automatic one after it, so an automatic start
    // leaves two events.
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("start"), QStringLiteral("auto_start")}));

    // Running already: the focus application only keeps the away timer down.
    bringToFront(QStringLiteral("browser"));
    bringToFront(QStringLiteral("editor"));
    EXPECT_FALSE(automation->isAwayTimerArmed());
    EXPECT_EQ(events, (std::vector<QString>{QStringLiteral("start"), QStringLiteral("auto_start")}));
}

TEST_F(FocusSignalAutomationTest, ATaskWithoutACategoryIsLookedUpAsGeneral)
{
    // N was loaded without metadata, so its lookup falls to the "general" entry. There notes has
    // three uses, while editor's three count for Deep Focus only.
    h.arch->setGhostBlocks({test::ArchHarness::block(QStringLiteral("N"), at(10), 3600)});
    bringToFront(QStringLiteral("editor"));
    EXPECT_FALSE(h.arch->activeTimerBlock());
    bringToFront(QStringLiteral("notes"));
    ASSERT_TRUE(h.arch->activeTimerBlock());
    EXPECT_EQ(h.arch->activeTimerBlock()->taskID(), QStringLiteral("N"));
}

TEST_F(FocusSignalAutomationTest, FiveMinutesAwayFromTheFirstArmingPauseARunningTimer)
{
    bringToFront(QStringLiteral("editor"));
    h.clock.advance(600);
    bringToFront(QStringLiteral("browser"));
    h.clock.advance(200);
    bringToFront(QStringLiteral("unknown"));  // does not restart the five minutes
    // 200 + 99 = 299 seconds since browser armed the timer, one short of the limit; had unknown
    // restarted it, the next second would not pause anything.
    h.clock.advance(99);
    EXPECT_TRUE(h.arch->isTimerRunning());
    h.clock.advance(1);
    EXPECT_TRUE(h.arch->isTimerPaused());
    EXPECT_FALSE(automation->isAwayTimerArmed());
    EXPECT_EQ(events.back(), QStringLiteral("auto_stop"));
    // 600 seconds in editor plus the 300 away: the time until the pause stays counted as worked.
    EXPECT_EQ(h.arch->focusClock().elapsed(), 900.0);

    // Paused: the next arming leaves the timer alone.
    events.clear();
    bringToFront(QStringLiteral("browser"));
    h.clock.advance(300);
    EXPECT_TRUE(events.empty());
}

TEST_F(FocusSignalAutomationTest, ACountedUseMakesAFocusApplicationAndIsKept)
{
    manager->recordAppUse(QStringLiteral("browser"), QStringLiteral("Deep Focus"));
    // A second manager reads the defaults afresh, which shows that the raised count (2 + 1 = 3)
    // was stored and not just held in memory.
    EXPECT_EQ(FocusSignalManager(h.defaults).appCategoryMap().at(QStringLiteral("Deep Focus")).at(QStringLiteral("browser")), 3);
    bringToFront(QStringLiteral("browser"));
    EXPECT_EQ(h.arch->activeTimerBlock(), block);

    // Off: nothing is counted and the learned map is gone.
    manager->setAutomationEnabled(false);
    manager->recordAppUse(QStringLiteral("browser"), QStringLiteral("Deep Focus"));
    EXPECT_TRUE(manager->appCategoryMap().empty());
    EXPECT_FALSE(h.defaults.data(QString::fromLatin1(FocusSignalManager::kMapKey)));
}

TEST_F(FocusSignalAutomationTest, NothingActsWithoutAPlannedBlockAnIdentifierOrTheSwitch)
{
    bringToFront(QVariant());  // no identifier
    EXPECT_FALSE(automation->isAwayTimerArmed());

    // The end is exclusive: at 11:00 the 10:00 block no longer counts, so even editor has no
    // category to match and is treated as being away.
    h.clock.setNow(at(11));  // the block has ended
    bringToFront(QStringLiteral("editor"));
    EXPECT_FALSE(h.arch->activeTimerBlock());
    EXPECT_TRUE(automation->isAwayTimerArmed());

    manager->setAutomationEnabled(false);
    EXPECT_FALSE(automation->isAwayTimerArmed());
    // Back inside the block, so its end no longer explains why editor starts nothing.
    h.clock.setNow(at(10, 30));
    bringToFront(QStringLiteral("editor"));
    EXPECT_FALSE(h.arch->activeTimerBlock());
    EXPECT_FALSE(automation->isAwayTimerArmed());
}

}  // namespace
}  // namespace mirn
