/*
 * Drives the now screen as a user would, by clicking its buttons and cards, and checks both what
 * the screen shows and what the state records. Each test opens the view on a harness, and the flow
 * tests publish a plan of two blocks, start one and end the sitting early, on time or late.
 * Simulated time starts at about 10:00 and moves only through pass(), so the short waits between
 * steps are part of what is tested. A change of state can put a new face in the view, which is why
 * the face is fetched again after each one.
 */
#include "NowHarness.h"

#include "focus/FocusClock.h"
#include "model/SittingRecord.h"
#include "reading/DurationText.h"
#include "ui/now/FocusControlRow.h"
#include "ui/now/FocusHeroFace.h"
#include "ui/now/NowButtons.h"
#include "ui/now/OffTheClockFace.h"
#include "ui/now/UpNextFace.h"
#include "ui/now/UpcomingBlockCard.h"
#include "ui/kit/InkLabel.h"
#include "ui/shell/CornerCardStack.h"

#include <QLocale>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

// Keeps order and duplicates, so comparing the result with a list also catches a repeated or
// misplaced event.
std::vector<QString> nowEventTypes(const std::vector<TimerEvent>& events)
{
    std::vector<QString> types;
    for (const TimerEvent& event : events)
        types.push_back(event.eventType);
    return types;
}

TEST(NowScreenFlow, StartPauseResumeAndFinishABlockFromTheScreen)
{
    NowHarness h;
    const QString report = h.addTask(QStringLiteral("Write report"));
    const QString notes = h.addTask(QStringLiteral("Review notes"));
    const ScheduledBlockRef first = NowHarness::block(report, h.at(10), 25 * 60);
    const ScheduledBlockRef second = NowHarness::block(notes, h.at(11), 30 * 60);

    NowView* now = h.open();
    h.plan({first, second});
    ASSERT_NE(now, nullptr);
    ASSERT_EQ(now->shownState(), DayStateCase::upNext);
    auto* upNext = qobject_cast<UpNextFace*>(now->face());
    ASSERT_NE(upNext, nullptr);
    EXPECT_EQ(upNext->titleLabel()->text(), QStringLiteral("Write report"));
    ASSERT_FALSE(upNext->laterTodayRow()->isHidden());
    EXPECT_EQ(upNext->laterTodayRow()->findChildren<UpcomingBlockCard*>().size(), 1);

    // Start: the button fades at once; the timer starts 0.14 s later and the hero arrives in stages.
    upNext->startButton()->click();
    EXPECT_TRUE(now->isStartingTask());
    // The click alone has set the starting flag but no timer, so code that reads the active block
    // in this gap still finds none.
    EXPECT_FALSE(h.state->activeTimerBlock());
    h.pass(0.2);
    EXPECT_EQ(h.state->activeTimerBlock(), first);
    // At 0.2 s the timer runs but the controls are still to come; half a second later the title,
    // controls and ring are all up.
    EXPECT_FALSE(now->showControls());
    h.pass(0.5);
    ASSERT_EQ(now->shownState(), DayStateCase::active);
    auto* hero = qobject_cast<FocusHeroFace*>(now->face());
    ASSERT_NE(hero, nullptr);
    EXPECT_TRUE(now->showHeroTitle() && now->showControls() && now->showTimerRing());
    EXPECT_EQ(hero->titleLabel()->text(), QStringLiteral("Write report"));
    const platform::Calendar calendar = h.calendar();
    // The expected text goes through clockText with the harness calendar, so the check does not
    // depend on how a locale writes the time. A start at 10:00 plus 25 minutes gives 10:25.
    EXPECT_EQ(hero->timerText()->reading().doneAround, clockText(h.at(10, 25), QLocale(), calendar));

    // Ten minutes in, pause for five: the promised end moves five minutes later.
    h.pass(10 * 60);
    // The timer started within the first 0.2 s, so it has run for the ten minutes plus the part of
    // a second passed before them, which puts it at 600 or more.
    EXPECT_GE(h.state->focusClock().elapsed(), 600.0);
    EXPECT_EQ(hero->enoughForNow()->ink(), MirnPalette::inkSecondary);
    hero->controls()->pauseButton()->click();
    h.pass(0);
    EXPECT_TRUE(h.state->isTimerPaused());
    EXPECT_EQ(hero->controls()->pauseButton()->glyph(), QStringLiteral("play.fill"));
    EXPECT_TRUE(hero->timerText()->reading().isPaused);
    // Paused time is not worked time: the five minutes move the promised end from 10:25 to 10:30
    // and are left out of the sitting's active seconds below.
    h.pass(5 * 60);
    hero->controls()->pauseButton()->click();
    h.pass(0);
    EXPECT_FALSE(h.state->isTimerPaused());
    EXPECT_EQ(hero->timerText()->reading().doneAround, clockText(h.at(10, 30), QLocale(), calendar));

    // Finish: the controls lock, the next block is previewed, and 0.7 s later the block is done.
    h.pass(5 * 60);
    hero->controls()->finishButton()->click();
    hero->controls()->finishButton()->click();  // a second click while finishing does nothing
    EXPECT_TRUE(now->isCompletingHeroTask());
    EXPECT_FALSE(hero->controls()->finishButton()->isEnabled());
    // The block stays active until the finishing delay is over, so the first click has only locked
    // the controls so far.
    EXPECT_EQ(h.state->activeTimerBlock(), first);
    h.pass(0.8);

    EXPECT_FALSE(h.state->activeTimerBlock());
    EXPECT_FALSE(now->isCompletingHeroTask());
    EXPECT_TRUE(first->isCompleted);
    const std::vector<QString> types = nowEventTypes(h.events);
    // The single "complete" shows that the second click on the finish button added nothing.
    EXPECT_EQ(types, (std::vector<QString>{QStringLiteral("start"), QStringLiteral("pause"), QStringLiteral("resume"),
                                           QStringLiteral("complete")}));
    ASSERT_EQ(h.state->completedHistory().size(), 1u);
    EXPECT_EQ(h.state->completedHistory().front().title, QStringLiteral("Write report"));
    const auto sittings = h.container->mainContext().fetch<SittingRecord>();
    ASSERT_EQ(sittings.size(), 1u);
    EXPECT_EQ(sittings.front()->taskID(), report);
    // Ten minutes before the pause and five after it make 900 seconds; the 2-second margin takes
    // in the fractions passed around the start and the finish.
    EXPECT_NEAR(sittings.front()->activeSeconds(), 15 * 60, 2.0);

    // The rest of the day: the next block is promoted to the up-next card.
    ASSERT_EQ(now->shownState(), DayStateCase::upNext);
    // The earlier pointer belongs to the face shown before the timer started, so it is replaced
    // before use.
    upNext = qobject_cast<UpNextFace*>(now->face());
    ASSERT_NE(upNext, nullptr);
    EXPECT_EQ(upNext->titleLabel()->text(), QStringLiteral("Review notes"));
    EXPECT_TRUE(now->railPromotionPending());
    h.pass(0.6);
    EXPECT_FALSE(now->railPromotionPending());
}

TEST(NowScreenFlow, AnOverrunPushesTheLaterWorkPastTheSitting)
{
    NowHarness h;
    const QString report = h.addTask(QStringLiteral("Write report"));
    const QString notes = h.addTask(QStringLiteral("Review notes"));
    const ScheduledBlockRef first = NowHarness::block(report, h.at(10), 25 * 60);
    const ScheduledBlockRef second = NowHarness::block(notes, h.at(10, 30), 30 * 60);
    // Without this check running, the later block would keep its time for lack of anything to move
    // it, and the expectation during the sitting would prove nothing.
    h.state->startLapsedBlockTimer();  // the live minute check the application runs

    NowView* now = h.open();
    h.plan({first, second});
    qobject_cast<UpNextFace*>(now->face())->startButton()->click();
    h.pass(1.0);
    ASSERT_EQ(h.state->activeTimerBlock(), first);
    // Nothing lapses while the timer runs, even with the next block's time gone by.
    h.pass(70 * 60);
    // It is now about 11:10, forty minutes past this block's start, and the running timer has kept
    // it where it was.
    EXPECT_EQ(second->scheduledTime(), h.at(10, 30));
    auto* hero = qobject_cast<FocusHeroFace*>(now->face());
    ASSERT_NE(hero, nullptr);
    // The planned end of 10:25 is long gone, so the promise has moved ahead of the current time,
    // from 11:10 to 11:15.
    EXPECT_EQ(hero->timerText()->reading().doneAround, clockText(h.at(11, 15), QLocale(), h.calendar()));

    hero->controls()->finishButton()->click();
    h.pass(0.8);
    ASSERT_FALSE(h.state->activeTimerBlock());
    // One second more than a minute, so the minute check comes round at least once after the
    // sitting has ended.
    h.pass(61);
    // The later work was planned again from now on.
    const platform::Date moment = h.clock.now();
    bool pushed = false;
    for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
        // The new plan may have been made at any point in the last 61 seconds, so that much is
        // allowed. With the time at about 11:11 the limit is about 11:10, and a block left at
        // 10:30 would not count.
        if (block->taskID() == notes && !block->isCompleted)
            pushed = pushed || block->scheduledTime() >= moment - 61;
    }
    EXPECT_TRUE(pushed);
}

TEST(NowScreenFlow, TheCompletionPullOfferAfterAFinishedBlockIsTakenFromItsCard)
{
    NowHarness h;
    const QString report = h.addTask(QStringLiteral("Write report"));
    const QString notes = h.addTask(QStringLiteral("Review notes"), NowHarness::Due::todayNoTime);
    h.state->setMustDoTaskIDs({notes});
    const ScheduledBlockRef first = NowHarness::block(report, h.at(10), 60 * 60);
    const ScheduledBlockRef second = NowHarness::block(notes, h.at(12), 30 * 60);

    NowView* now = h.open();
    h.plan({first, second});
    qobject_cast<UpNextFace*>(now->face())->startButton()->click();
    // Finishing after 20 of the 60 planned minutes frees about 40, enough for the 30-minute block
    // that waits at 12:00.
    h.pass(20 * 60);
    auto* hero = qobject_cast<FocusHeroFace*>(now->face());
    ASSERT_NE(hero, nullptr);
    hero->controls()->finishButton()->click();
    h.pass(0.8);
    // The offer is looked for after the settling beat, which follows the 0.7 s of finishing; the
    // extra tenth steps clear of the boundary.
    h.pass(MirnArch::kSettlingBeatSeconds + 0.1);
    ASSERT_TRUE(h.state->completionPullOffer().has_value());

    CornerCardStack* cards = h.content().cornerCards();
    const std::optional<QRectF> card = cards->cardFrame(CornerCardStack::CardKind::completionPull);
    ASSERT_TRUE(card.has_value());
    const std::optional<QRectF> accept = cards->targetFrame(CornerCardStack::Target::acceptCompletionPull);
    ASSERT_TRUE(accept.has_value());
    // The click goes to a point taken from the target's own frame, so the stack's hit testing is
    // covered along with the acceptance.
    cards->clickAt(accept->center());
    h.pass(0);
    bool pulled = false;
    for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
        // The block was planned for 12:00, so a start before 11:00 can only come from the pull.
        if (block->taskID() == notes)
            pulled = pulled || block->scheduledTime() < h.at(11);
    }
    EXPECT_TRUE(pulled);
    EXPECT_EQ(now->shownState(), DayStateCase::upNext);
    EXPECT_EQ(qobject_cast<UpNextFace*>(now->face())->titleLabel()->text(), QStringLiteral("Review notes"));
}

TEST(NowScreenFlow, LaterTodayCardStartsItsOwnBlockAndFinishingTheLastBlockEndsTheDay)
{
    NowHarness h;
    const QString report = h.addTask(QStringLiteral("Write report"));
    const QString notes = h.addTask(QStringLiteral("Review notes"));
    const ScheduledBlockRef first = NowHarness::block(report, h.at(10), 25 * 60);
    const ScheduledBlockRef second = NowHarness::block(notes, h.at(11), 30 * 60);

    NowView* now = h.open();
    h.plan({first, second});
    auto* upNext = qobject_cast<UpNextFace*>(now->face());
    ASSERT_NE(upNext, nullptr);
    const auto cards = upNext->laterTodayRow()->findChildren<UpcomingBlockCard*>();
    ASSERT_EQ(cards.size(), 1);
    EXPECT_EQ(cards.front()->title(), QStringLiteral("Review notes"));
    // Starts the 11:00 block directly, although the 10:00 block is still first in the plan.
    cards.front()->click();
    h.pass(1.0);
    ASSERT_TRUE(h.state->activeTimerBlock());
    EXPECT_EQ(h.state->activeTimerBlock()->taskID(), notes);

    // "Enough for now" ends the sitting and keeps the task open.
    auto* hero = qobject_cast<FocusHeroFace*>(now->face());
    ASSERT_NE(hero, nullptr);
    h.pass(5 * 60);
    hero->enoughForNow()->click();
    // No seconds are needed here: unlike the finish button, this one ends the sitting without the
    // 0.7 s delay.
    h.pass(0);
    EXPECT_FALSE(h.state->activeTimerBlock());
    ASSERT_FALSE(h.state->completedHistory().empty());
    // The title carries the time worked in this sitting, five minutes of the planned thirty, which
    // marks the entry as partial.
    EXPECT_EQ(h.state->completedHistory().front().title, QStringLiteral("Review notes \u00B7 5m partial"));
    EXPECT_FALSE(findTask(h.state->unifiedTasks(), notes)->isCompleted()) << "the task stays open";
}

TEST(NowScreenFlow, TheSettlingCapsuleShowsOnlyForALongReshapingAndTheAffirmationClearsItself)
{
    NowHarness h;
    NowView* now = h.open();
    // Found by object name, so renaming the widget breaks this lookup.
    QWidget* capsule = now->findChild<QWidget*>(QStringLiteral("nowSettlingCapsule"));
    ASSERT_NE(capsule, nullptr);

    h.state->setIsSettling(true);
    h.pass(0.2);
    h.state->setIsSettling(false);
    // The extra second shows that the pending appearance was dropped when settling ended, not just
    // put off.
    h.pass(1.0);
    EXPECT_FALSE(now->showSettling()) << "a short reshaping never shows the capsule";
    EXPECT_TRUE(capsule->isHidden());

    h.state->setIsSettling(true);
    h.pass(0.3);
    EXPECT_FALSE(now->showSettling());
    // The capsule is still absent after 0.3 s and present after 0.4 s, so these two passes hold
    // its delay between those values.
    h.pass(0.1);
    EXPECT_TRUE(now->showSettling());
    EXPECT_FALSE(capsule->isHidden());
    h.pass(1.6);
    h.state->setIsSettling(false);
    h.pass(0);
    EXPECT_FALSE(now->showSettling());
    EXPECT_TRUE(capsule->isHidden());

    h.state->setIntentionAffirmationText(QStringLiteral("You followed through."));
    h.pass(0);
    EXPECT_TRUE(now->showIntentionAffirmation());
    // The screen stops showing the affirmation first and the state drops its text later: at 3.1 s
    // the flag is down with the text still set, and by 3.5 s the text is gone too.
    h.pass(3.1);
    EXPECT_FALSE(now->showIntentionAffirmation());
    EXPECT_TRUE(h.state->intentionAffirmationText().has_value());
    h.pass(0.4);
    EXPECT_FALSE(h.state->intentionAffirmationText().has_value());
}

}  // namespace
}  // namespace mirn
