/*
 * Works a running focus timer and a practice through the buttons on the Now screen, then compares
 * the central state, the recorded events and what the face shows. The fixture plans one block of
 * 45 minutes and starts it by its button, so its tests begin with a live timer; the practice test
 * builds its own harness. Time moves through pass, and pass(0) follows a click where the clock has
 * to stand still.
 */
#include "NowHarness.h"

#include "focus/FocusClock.h"
#include "model/Habit.h"
#include "reading/DurationText.h"
#include "ui/now/FocusControlRow.h"
#include "ui/now/FocusHeroFace.h"
#include "ui/now/NowButtons.h"
#include "ui/now/PracticeFace.h"
#include "ui/now/UpNextFace.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

class NowTimerAnswers : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString report = h.addTask(QStringLiteral("Write report"));
        now = h.open();
        h.plan({NowHarness::block(report, h.at(10), 45 * 60)});
        qobject_cast<UpNextFace*>(now->face())->startButton()->click();
        // The second lets the focus face replace the up-next face before the cast below. It also
        // means that each test starts with 1 s on the timer, which the tolerances of 2 s absorb.
        h.pass(1.0);
        hero = qobject_cast<FocusHeroFace*>(now->face());
        ASSERT_NE(hero, nullptr);
    }

    // The harness comes first because the two pointers are only borrowed from what it opens. The
    // hero pointer is good only while that focus face exists.
    NowHarness h;
    NowView* now = nullptr;
    FocusHeroFace* hero = nullptr;
};

TEST_F(NowTimerAnswers, SteppingAwayPausesAsOfTheIdleStretchAndKeepGoingOnlyClosesTheQuestion)
{
    h.pass(20 * 60);
    // The central state asks after a quiet stretch that began five minutes ago.
    h.state->pendingIdleStart = h.clock.now() - 5 * 60;
    h.state->setStillOnTaskCheckIn(true);
    h.pass(0);
    ASSERT_FALSE(hero->checkIn()->isHidden());
    hero->checkIn()->findChild<NowTextButton*>(QStringLiteral("checkInKeepGoing"))->click();
    h.pass(0);
    EXPECT_FALSE(h.state->stillOnTaskCheckIn());
    EXPECT_FALSE(h.state->pendingIdleStart);
    EXPECT_FALSE(h.state->isTimerPaused());
    EXPECT_TRUE(hero->checkIn()->isHidden());

    // The first answer cleared both the idle start and the question, so both have to be set again
    // for the second answer.
    h.state->pendingIdleStart = h.clock.now() - 5 * 60;
    h.state->setStillOnTaskCheckIn(true);
    h.pass(0);
    hero->checkIn()->findChild<NowTextButton*>(QStringLiteral("checkInSteppedAway"))->click();
    h.pass(0);
    EXPECT_TRUE(h.state->isTimerPaused());
    EXPECT_EQ(h.state->timerPauseReason(), TimerPauseReason::manual);
    EXPECT_FALSE(hero->timerText()->reading().pausedWhileAway) << "the line reads \"paused\"";
    EXPECT_TRUE(hero->timerText()->reading().isPaused);
    // The timer had run 20 minutes and 1 s; taking off the 5 idle minutes leaves 901 s, within 2 s
    // of the expected 900.
    EXPECT_NEAR(h.state->focusClock().elapsed(), 15 * 60, 2.0) << "the idle stretch is not work";
    EXPECT_EQ(h.events.back().eventType, QStringLiteral("stepped_away"));
}

TEST_F(NowTimerAnswers, ResetStartsTheSittingOverAndTheBeatCanFireAgain)
{
    // Nine minutes plus the fixture's second make 541 s, short of the ten-minute mark; three
    // minutes more make 721 s and pass it.
    h.pass(9 * 60);
    EXPECT_FALSE(hero->hasFiredTenMinuteBeat());
    h.pass(3 * 60);
    EXPECT_TRUE(hero->hasFiredTenMinuteBeat());
    const int beat = now->heroBeatToken();
    hero->controls()->resetButton()->click();
    h.pass(0);
    EXPECT_EQ(now->heroBeatToken(), beat + 1);
    EXPECT_EQ(h.state->focusClock().elapsed(), 0.0);
    EXPECT_EQ(h.events.back().eventType, QStringLiteral("reset"));
    // The event carries the time worked before the reset, not the zero that the clock shows
    // afterwards.
    EXPECT_NEAR(h.events.back().durationAtEvent, 12 * 60, 2.0);
    EXPECT_EQ(hero->enoughForNow()->ink(), MirnPalette::inkMuted) << "under ten minutes again";
    EXPECT_FALSE(hero->hasFiredTenMinuteBeat());
    EXPECT_EQ(hero->timerText()->reading().doneAround, clockText(h.clock.now() + 45 * 60, QLocale(), h.calendar()));
    h.pass(10 * 60 + 2);
    EXPECT_TRUE(hero->hasFiredTenMinuteBeat()) << "after a reset it beats again, once";
}

TEST(NowPractice, FinishingRecordsTheSessionAndStoppingWithoutLoggingRecordsNothing)
{
    NowHarness h;
    NowView* now = h.open();
    Habit practice;
    practice.id = QUuid::createUuid();
    practice.name = QStringLiteral("Piano scales");
    h.state->switchPractice(practice);
    // The count is checked at 0.5 s, 1.0 s and 60.5 s in all, which gives 0, 1 and 2.
    h.pass(0.5);
    ASSERT_EQ(now->shownState(), DayStateCase::activePractice);
    auto* face = qobject_cast<PracticeFace*>(now->face());
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->shownCount(), 0);
    h.pass(0.5);
    EXPECT_EQ(face->shownCount(), 1);
    h.pass(59.5);
    EXPECT_EQ(face->shownCount(), 2);
    EXPECT_EQ(face->controls()->pauseButton(), nullptr) << "a practice has no pause";

    face->controls()->finishButton()->click();
    // The second click comes with no time passed since the first and must do no harm while the
    // finish is under way.
    face->controls()->finishButton()->click();
    EXPECT_FALSE(face->stopButton()->isEnabled());
    h.pass(0.8);
    EXPECT_FALSE(h.state->activePracticeHabit());
    EXPECT_NE(now->shownState(), DayStateCase::activePractice);
    ASSERT_FALSE(h.state->completedHistory().empty());
    EXPECT_EQ(h.state->completedHistory().front().title, QStringLiteral("Piano scales"));
    const std::size_t entries = h.state->completedHistory().size();

    h.state->switchPractice(practice);
    h.pass(120);
    // The earlier pointer belonged to the first practice's face, so the face is fetched again for
    // the new one.
    face = qobject_cast<PracticeFace*>(now->face());
    ASSERT_NE(face, nullptr);
    face->stopButton()->click();
    h.pass(0);
    EXPECT_FALSE(h.state->activePracticeHabit());
    EXPECT_EQ(h.state->practiceElapsed(h.clock.now()), 0.0);
    EXPECT_EQ(h.state->completedHistory().size(), entries) << "nothing logged";
}

}  // namespace
}  // namespace mirn
