/*
 * Checks that the now screen stays still when nothing changes and follows the state when something
 * does. Each test adds a task through the harness, publishes a plan with one block at 10:30 and
 * moves simulated time with pass(). Two tests also put the shared frame clock in manual mode and
 * take its subscriber count as the measure of running motion. The other withdraws reminder and
 * event access, then gives both back.
 */
#include "NowHarness.h"

#include "ui/now/FocusHeroFace.h"
#include "ui/now/NowAccessAskFace.h"
#include "ui/now/NowButtons.h"
#include "ui/now/UpNextFace.h"
#include "ui/kit/InkLabel.h"

#include <QEvent>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

// Counts the paints of every widget it watches.
class NowPaintCounter final : public QObject {
public:
    // Covers the widgets that exist at the time of the call, so it has to come after the face to
    // be measured is in place.
    void watch(QWidget* root)
    {
        root->installEventFilter(this);
        for (QWidget* child : root->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        // False lets the paint go on to its widget, so counting does not change what is drawn.
        return false;
    }
    int total() const
    {
        int sum = 0;
        for (const auto& [widget, count] : paints)
            sum += count;
        return sum;
    }
    std::map<QObject*, int> paints;
};

TEST(NowAtRest, NothingTicksWithoutATimerAndARunningTimerRepaintsOnlyItsTimeOnceASecond)
{
    NowHarness h;
    const QString report = h.addTask(QStringLiteral("Write report"));
    NowView* now = h.open();
    h.plan({NowHarness::block(report, h.at(10, 30), 25 * 60)});
    FrameClock::shared().setManual(true);
    MirnMotion::setAnimationsEnabled(true);
    ASSERT_EQ(now->shownState(), DayStateCase::upNext);
    FrameClock::shared().advance(2.0);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0) << "no animation runs at rest";

    NowPaintCounter counter;
    counter.watch(&h.window());
    h.pass(10 * 60 - 1);
    EXPECT_EQ(counter.total(), 0) << "ten quiet minutes repaint nothing";

    qobject_cast<UpNextFace*>(now->face())->startButton()->click();
    // The second covers the short delay between the click and the timer's start. The two seconds
    // of frames then let the hero's arrival run out before subscribers and paints are counted.
    h.pass(1.0);
    FrameClock::shared().advance(2.0);
    h.settle();
    auto* hero = qobject_cast<FocusHeroFace*>(now->face());
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);

    NowPaintCounter running;
    running.watch(&h.window());
    for (int second = 0; second < 10; ++second) {
        h.pass(1.0);
    }
    EXPECT_LE(running.paints[hero->timerText()], 10) << "at most once a second, and only when the time shown changes";
    // The total includes the timer text, so equality means the other counts are zero: ten timer
    // paints and one button paint would give 11 against 10.
    EXPECT_EQ(running.total(), running.paints[hero->timerText()]) << "nothing else on the screen redraws each second";
    // The clock is a shared instance, so manual mode would carry over into later tests in the same
    // process.
    FrameClock::shared().setManual(false);
}

TEST(NowAtRest, TheNowScreenOfAWindowNotYetShownRunsNoMotionAsTasksAndThePlanArrive)
{
    NowHarness h;
    FrameClock::shared().setManual(true);
    MirnMotion::setAnimationsEnabled(true);
    NowView* now = h.now();
    ASSERT_NE(now, nullptr);
    ASSERT_FALSE(now->isVisible());

    const QString report = h.addTask(QStringLiteral("Write report"));
    h.plan({NowHarness::block(report, h.at(10, 30), 25 * 60)});
    // A second of settling is long enough to bring up the settling capsule on an open screen, so
    // this tries the case most likely to start motion.
    h.state->setIsSettling(true);
    h.pass(1.0);
    h.state->setIsSettling(false);
    h.pass(1.0);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0) << "nothing moves on a screen no one sees";

    // Shown, it shows the plan that arrived meanwhile.
    h.show();
    EXPECT_EQ(now->shownState(), DayStateCase::upNext);
    EXPECT_NE(qobject_cast<UpNextFace*>(now->face()), nullptr);
    FrameClock::shared().setManual(false);
}

TEST(NowAtRest, AccessLostAfterOnboardingAsksForItAndReturningWithAccessMovesOn)
{
    NowHarness h;
    const QString report = h.addTask(QStringLiteral("Write report"));
    NowView* now = h.open();
    h.plan({NowHarness::block(report, h.at(10, 30), 25 * 60)});
    ASSERT_EQ(now->shownState(), DayStateCase::upNext);

    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);
    h.store->setAuthorizationStatus(platform::EntityType::event, platform::AuthorizationStatus::denied);
    h.calendarManager->refreshAuthorization();
    h.pass(0);
    ASSERT_EQ(now->shownState(), DayStateCase::remindersAccessAsk);
    auto* ask = qobject_cast<NowAccessAskFace*>(now->face());
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->body()->text(), QStringLiteral("Your tasks live in your task lists and your plans in your calendars.\n"
                                                  "Let Mirn read and write both in their folder."));
    EXPECT_FALSE(ask->button()->isHidden());

    // Access put right elsewhere; coming back to the application finds it.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::fullAccess);
    h.store->setAuthorizationStatus(platform::EntityType::event, platform::AuthorizationStatus::fullAccess);
    // The calendar manager is not refreshed by the test this time: the face's own recheck has to
    // carry the new status through.
    ask->recheckAccess();
    h.pass(0);
    EXPECT_NE(now->shownState(), DayStateCase::remindersAccessAsk);
}

}  // namespace
}  // namespace mirn
