#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/kit/MirnPrimaryButton.h"
#include "ui/kit/Motion.h"
#include "ui/kit/PageSlide.h"
#include "ui/kit/RollingText.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/onboarding/OnboardingComponents.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/PermissionsStep.h"
#include "ui/onboarding/RhythmQuestionPage.h"
#include "ui/onboarding/TimeControl.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/RootContentView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <map>
#include <gtest/gtest.h>

namespace mirn {
namespace {

const char* const kZone = "Europe/Berlin";

// A first launch with a readable folder, in the main window as the program composes it, on a frame
// clock the test moves.
class OnboardingMotionTest : public ::testing::Test {
protected:
    OnboardingMotionTest() : h(setup())
    {
        h.addList(QStringLiteral("Work"));
        h.calendarManager->refreshAuthorization();
        h.calendarManager->fetchReminders();
        MirnMotion::setAnimationsEnabled(true);
        MirnMotion::setReduceMotionPreference(false);
        FrameClock::shared().setManual(true);
        h.show();
        view = h.window().rootContent()->onboardingView();
    }
    ~OnboardingMotionTest() override
    {
        FrameClock::shared().setManual(false);
        MirnMotion::setReduceMotionPreference(std::nullopt);
    }

    static test::MainWindowHarness::Setup setup()
    {
        test::MainWindowHarness::Setup setup;
        setup.zone = kZone;
        setup.now = test::dateIn(kZone, 2025, 3, 10, 8);
        setup.onboardingComplete = false;
        return setup;
    }

    static void click(QWidget* target)
    {
        ASSERT_NE(target, nullptr);
        const QPointF at = QRectF(target->rect()).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
        test::MainWindowHarness::settle();
    }
    // Lets every motion under way come to rest.
    static void rest() { FrameClock::shared().advance(2.0); }

    test::MainWindowHarness h;
    OnboardingView* view = nullptr;
};

// Forward, the next step comes in from the trailing side while the last one leaves to the leading
// side, both fading, on the flow's spring; Back mirrors it. The arriving step is live throughout.
TEST_F(OnboardingMotionTest, StepsSlideInTheDirectionOfTravel)
{
    ASSERT_NE(view, nullptr);
    struct Moment {
        double at;
        double least;  // progress
        double most;
        bool running;
    };
    for (const bool forward : {true, false}) {
        SCOPED_TRACE(forward);
        click(forward ? static_cast<QWidget*>(view->stepButton()) : view->backButton());
        ASSERT_EQ(view->flow().step(), forward ? OnboardingStep::howMirnHelps : OnboardingStep::welcome);
        PageSlide* slide = view->stepSlide();
        ASSERT_NE(slide, nullptr);
        double now = 0;
        for (const Moment m : {Moment{0, 0, 0.01, true}, Moment{0.1, 0.3, 0.95, true}, Moment{2.0, 1, 1, false}}) {
            SCOPED_TRACE(m.at);
            FrameClock::shared().advance(m.at - now);
            now = m.at;
            EXPECT_GE(slide->progress(), m.least);
            EXPECT_LE(slide->progress(), m.most);
            EXPECT_EQ(slide->isRunning(), m.running);
            const PageSlide::Frame f = slide->currentFrame();
            if (m.running && m.at > 0) {
                EXPECT_EQ(f.arrivingX > 0, forward);
                EXPECT_EQ(f.leavingX < 0, forward);
                EXPECT_GT(f.arrivingOpacity, 0.2);
                EXPECT_TRUE(view->page()->isVisible());
                h.screenshot(forward ? QStringLiteral("Onboarding-step-slide-forward") : QStringLiteral("Onboarding-step-slide-back"));
            }
        }
    }

    // Under reduce motion the steps only cross-fade.
    MirnMotion::setReduceMotionPreference(true);
    click(view->stepButton());
    FrameClock::shared().advance(0.1);
    EXPECT_TRUE(view->stepSlide()->isRunning());
    EXPECT_EQ(view->stepSlide()->currentFrame().arrivingX, 0.0);
    EXPECT_EQ(view->stepSlide()->currentFrame().leavingX, 0.0);
    rest();
    // At rest nothing keeps the frame clock running.
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
}

// The wake time's digits roll with the design's spring: up for plus, down for minus.
TEST_F(OnboardingMotionTest, TheRhythmDigitsRollUpAndDown)
{
    ASSERT_NE(view, nullptr);
    click(view->stepButton());
    rest();
    while (view->flow().step() != OnboardingStep::dailyRhythm) {
        ASSERT_TRUE(view->continueButton()->isEnabled()) << static_cast<int>(view->flow().step());
        click(view->continueButton());
        rest();
    }
    TimeControl* wake = view->wakeControl();
    ASSERT_NE(wake, nullptr);
    RollingText* digits = wake->readoutView();
    for (const bool up : {true, false}) {
        SCOPED_TRACE(up);
        const QString before = wake->readout();
        click(up ? static_cast<QWidget*>(wake->plusButton()) : wake->minusButton());
        EXPECT_EQ(digits->countsDown(), !up);
        EXPECT_EQ(digits->leavingText(), before);
        EXPECT_LT(digits->progress(), 0.01);
        FrameClock::shared().advance(0.1);
        EXPECT_GT(digits->progress(), 0.2);
        EXPECT_LT(digits->progress(), 0.98);
        if (up)
            h.screenshot(QStringLiteral("Onboarding-rhythm-digits-roll"));
        rest();
        EXPECT_FALSE(digits->isRolling());
        EXPECT_TRUE(digits->leavingText().isEmpty());
    }
    // Its digits are of one width: times of as many characters take one width as the time steps on.
    std::map<qsizetype, int> widths;
    for (int press = 0; press < 6; ++press) {
        click(wake->plusButton());
        rest();
        const auto place = widths.emplace(wake->readout().size(), digits->sizeHint().width()).first;
        EXPECT_EQ(digits->sizeHint().width(), place->second) << wake->readout().toStdString();
    }
}

// The quiz's gold dot slides from the old answer to the new one (ease-out 0.16 s); under reduce
// motion it jumps.
TEST_F(OnboardingMotionTest, TheQuizDotSlidesToTheChosenAnswer)
{
    ASSERT_NE(view, nullptr);
    click(view->stepButton());
    rest();
    while (view->flow().step() != OnboardingStep::chronotypeQuiz) {
        click(view->continueButton());
        rest();
    }
    RhythmQuestionPage* page = view->questionPage();
    ASSERT_NE(page, nullptr);
    click(page->answerButton(0));
    rest();
    EXPECT_NEAR(page->dotY(), page->restingDotY(0), 1.0);
    click(page->answerButton(3));
    struct Moment {
        double at;
        double least;  // share of the way from answer 1 to answer 4
        double most;
    };
    double now = 0;
    const double from = page->restingDotY(0);
    const double to = page->restingDotY(3);
    for (const Moment m : {Moment{0, 0, 0.05}, Moment{0.06, 0.3, 0.9}, Moment{0.3, 0.99, 1.01}}) {
        SCOPED_TRACE(m.at);
        FrameClock::shared().advance(m.at - now);
        now = m.at;
        const double share = (page->dotY() - from) / (to - from);
        EXPECT_GE(share, m.least);
        EXPECT_LE(share, m.most);
        if (m.at == 0.06)
            h.screenshot(QStringLiteral("Onboarding-quiz-dot-slide"));
    }

    MirnMotion::setReduceMotionPreference(true);
    click(page->answerButton(1));
    EXPECT_NEAR(page->dotY(), page->restingDotY(1), 1.0);
}

// Held down, the primary button sinks (a little smaller, its fill dimmed) on a short critically damped
// spring and rises again on release; under reduce motion it simply is pressed or not.
TEST_F(OnboardingMotionTest, ThePrimaryButtonSinksOnAShortSpring)
{
    ASSERT_NE(view, nullptr);
    auto* button = qobject_cast<MirnPrimaryButton*>(view->stepButton());
    ASSERT_NE(button, nullptr);
    const QPointF at = QRectF(button->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    EXPECT_LT(button->pressDepth(), 0.01);
    FrameClock::shared().advance(0.04);
    EXPECT_GT(button->pressDepth(), 0.2);
    EXPECT_LT(button->pressDepth(), 0.95);
    FrameClock::shared().advance(0.5);
    EXPECT_NEAR(button->pressDepth(), 1.0, 0.01);
    // The pointer slides off the button: it lets go without a click.
    const QPointF away(-20, -20);
    QMouseEvent slideOff(QEvent::MouseMove, away, button->mapToGlobal(away), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &slideOff);
    EXPECT_FALSE(button->isDown());
    FrameClock::shared().advance(0.5);
    EXPECT_NEAR(button->pressDepth(), 0.0, 0.01);

    MirnMotion::setReduceMotionPreference(true);
    QApplication::sendEvent(button, &press);
    EXPECT_EQ(button->pressDepth(), 1.0);
    QApplication::sendEvent(button, &slideOff);
    EXPECT_EQ(button->pressDepth(), 0.0);
    EXPECT_EQ(view->flow().step(), OnboardingStep::welcome);
}


// Granted, a permission row springs (response 0.35, damping 0.85): its button gives way as the
// trailing slot narrows, and the check mark grows in from nothing while it fades in. Under reduce
// motion the button goes at once and the check mark only fades in, at full size.
TEST_F(OnboardingMotionTest, AGrantedPermissionRowSpringsToItsCheckMark)
{
    ASSERT_NE(view, nullptr);
    click(view->stepButton());
    rest();
    click(view->continueButton());
    rest();
    ASSERT_EQ(view->flow().step(), OnboardingStep::permissions);
    PermissionActionRow* row = view->permissionsStep()->notificationRowView();
    ASSERT_NE(row, nullptr);
    ASSERT_FALSE(row->isGranted()) << row->status().toStdString();
    ASSERT_TRUE(row->button()->isVisible());
    struct Moment {
        double at;
        double least;  // share of the way to the granted form
        double most;
    };
    const int buttonWidth = row->trailingWidth();
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced);
        MirnMotion::setReduceMotionPreference(reduced);
        // The step as the flow shows it when the desktop answers yes (a test desktop runs no
        // notification service, so the answer is handed to the step the way the flow hands it), and
        // afterwards as it shows a permission taken back.
        PermissionsStep::Notifications granted;
        granted.statusText = QStringLiteral("Notifications allowed");
        granted.granted = true;
        PermissionsStep::Folder folder;
        folder.root = h.calendarManager->store().rootPath();
        folder.state = CalendarFolderAccess::inspect(folder.root);
        folder.accessGranted = true;
        view->permissionsStep()->showState(folder, granted);
        ASSERT_TRUE(row->isGranted());
        double now = 0;
        for (const Moment m : {Moment{0, 0, 0.02}, Moment{0.08, 0.3, 0.95}, Moment{1.5, 1.0, 1.0}}) {
            SCOPED_TRACE(m.at);
            FrameClock::shared().advance(m.at - now);
            now = m.at;
            const double g = std::clamp(row->grantedShare(), 0.0, 1.0);
            EXPECT_GE(g, m.least - 0.01);
            EXPECT_LE(g, m.most + 0.01);
            EXPECT_NEAR(row->checkOpacity(), g, 0.01);
            if (reduced) {
                EXPECT_EQ(row->checkScale(), 1.0);
                EXPECT_EQ(row->buttonOpacity(), 0.0);
                EXPECT_EQ(row->trailingWidth(), 24);
            } else {
                EXPECT_NEAR(row->checkScale(), std::max(row->grantedShare(), 0.00001), 0.01);
                EXPECT_NEAR(row->buttonOpacity(), 1 - g, 0.01);
                EXPECT_NEAR(row->trailingWidth(), buttonWidth + (24 - buttonWidth) * g, 1.0);
            }
            if (m.at == 0.08 && !reduced)
                h.screenshot(QStringLiteral("Onboarding-permission-row-spring"));
        }
        EXPECT_FALSE(row->button()->isVisible());
        EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);  // at rest nothing ticks
        PermissionsStep::Notifications asked;
        asked.statusText = QStringLiteral("Not requested");
        view->permissionsStep()->showState(folder, asked);
        rest();
        EXPECT_TRUE(row->button()->isVisible());
        EXPECT_EQ(row->checkOpacity(), 0.0);
    }
}

}  // namespace
}  // namespace mirn
