/*
 * Drives the Now screen through what it offers once the day is called: optional backlog work, and
 * practices behind their goal. Both tests start from callItADay(), reach the offer through the
 * off-the-clock face, open an entry to reveal its chips and click one. A backlog chip starts the
 * focus timer and turns the screen to its active state, while a practice chip opens a sheet
 * instead. h.pass(0) follows each click, so that the screen has caught up before it is read.
 */
#include "NowHarness.h"

#include "practices/PracticeStoreFixture.h"
#include "ui/study/ClearEveningPracticeSheet.h"

#include "ui/kit/InkLabel.h"
#include "ui/now/NowButtons.h"
#include "ui/now/OffTheClockFace.h"
#include "ui/now/OffTheClockParts.h"
#include "ui/study/PracticeChips.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

TEST(NowOffer, ACalledDayOffersThreeOptionalBlocksAndAChipStartsItsBlock)
{
    NowHarness h;
    std::vector<ScheduledBlockRef> evening;
    for (int i = 0; i < 4; ++i) {
        const QString id = h.addTask(QStringLiteral("Optional %1").arg(i + 1), NowHarness::Due::none);
        // Blocks of 25 minutes (1500 s) in half-hour steps: 17:30, 18:00, 18:30 and 19:00. There
        // is one more than the offer shows, so the cut to three is put to the test.
        ScheduledBlockRef block = ScheduledBlock::make(id, h.at(17, 30) + i * 1800, SchedulingState::suggested, 1500, 0.0);
        block->taskTitle = QStringLiteral("Optional %1").arg(i + 1);
        evening.push_back(block);
    }
    NowView* now = h.open();
    h.plan(evening);
    h.state->callItADay();
    h.pass(0);
    ASSERT_EQ(now->shownState(), DayStateCase::dayComplete);
    auto* face = qobject_cast<OffTheClockFace*>(now->face());
    ASSERT_NE(face, nullptr);
    OffTheClockOffer* offer = face->offer();
    EXPECT_FALSE(offer->backlogEntry()->isHidden()) << "before the edge the backlog is offered";
    EXPECT_TRUE(offer->practiceEntry()->isHidden()) << "no practice is behind its goal";
    EXPECT_TRUE(offer->backlogChoices()->isHidden());

    offer->backlogEntry()->click();
    h.pass(0);
    ASSERT_TRUE(now->showBacklogChoices());
    const auto chips = offer->backlogChoices()->findChildren<BacklogChip*>(QStringLiteral("backlogChip"));
    ASSERT_EQ(chips.size(), 3) << "the first three, in the list's order";
    EXPECT_EQ(chips.front()->text(), QStringLiteral("Optional 1"));
    offer->backlogEntry()->click();
    h.pass(0);
    EXPECT_FALSE(now->showBacklogChoices()) << "clicking the open entry closes it";

    offer->backlogEntry()->click();
    h.pass(0);
    // The chips are looked up again after reopening, so the test does not lean on pointers from
    // before the entry was closed. Index 1 is the second chip, hence Optional 2 below.
    offer->backlogChoices()->findChildren<BacklogChip*>(QStringLiteral("backlogChip")).at(1)->click();
    h.pass(0);
    ASSERT_TRUE(h.state->activeTimerBlock());
    EXPECT_EQ(h.state->activeTimerBlock()->taskTitle, QStringLiteral("Optional 2"));
    EXPECT_EQ(now->shownState(), DayStateCase::active);
}

TEST(NowOffer, APracticeChipOpensThePracticeSessionSheetBesideItself)
{
    NowHarness h;
    test::PracticeStoreFixture practices;
    std::unique_ptr<HabitStore> store = practices.open();
    h.state->setHabitStore(store.get());
    Habit violin = test::makePractice(QStringLiteral("Violin"), h.clock.now() - 86'400.0);
    // The goal is in seconds: 3 * 3600 is three hours a week.
    violin.goal = HabitGoal::duration(3 * 3600, HabitPeriod::weekly);  // nothing done yet: behind its goal
    store->save(violin);
    NowView* now = h.open();
    h.state->callItADay();
    h.pass(0);
    auto* face = qobject_cast<OffTheClockFace*>(now->face());
    ASSERT_NE(face, nullptr);
    OffTheClockOffer* offer = face->offer();
    ASSERT_FALSE(offer->practiceEntry()->isHidden());
    offer->practiceEntry()->click();
    h.pass(0);
    const auto chips = offer->practiceChoices()->findChildren<PracticeChip*>();
    ASSERT_EQ(chips.size(), 1);
    chips.front()->click();
    h.pass(0);
    ASSERT_EQ(h.panels.stack().size(), 1u);
    // The placement carries the clicked chip's own anchor name, which ties the sheet to that chip
    // and not merely to the window.
    EXPECT_EQ(h.panels.stack().front().placement, MirnPanelPlacement::anchored(chips.front()->anchorName()));
    EXPECT_NE(h.find<ClearEveningPracticeSheet>(), nullptr);
    EXPECT_FALSE(h.state->activePracticeHabit().has_value()) << "the sheet times the sitting, not the focus timer";
}

}  // namespace
}  // namespace mirn
