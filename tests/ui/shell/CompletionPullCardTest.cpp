/*
 * Puts one task in a suggested block, makes the offer to pull it forward and clicks the card's
 * accept target in a real window. The test keeps its own reference to the block it gave the state,
 * so the new start time is read from that same object.
 */
#include "ShellHarness.h"

#include "support/MainWindowHarness.h"

#include "scheduling/SchedulingTestSupport.h"
#include "ui/kit/Motion.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/CornerCardStack.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;

// The main window's completion-pull card over the central state, with the action the composition root
// binds. Wednesday 5 March 2025 in Berlin, 10:00: B waits at 11:00 after an early completion.
class CompletionPullCard : public ::testing::Test {
protected:
    CompletionPullCard()
    {
        // With animations off the card is at its final place at once and can be clicked straight
        // away; the destructor restores this global switch.
        MirnMotion::setAnimationsEnabled(false);
        arch.setUnifiedTasks({UnifiedTask(test::reminder(QStringLiteral("B")), test::meta(QStringLiteral("B"), 1800))});
        arch.setGhostBlocks({next});
        harness.show();
    }
    ~CompletionPullCard() override { MirnMotion::setAnimationsEnabled(true); }

    static Date at(int hour) { return test::dateIn(test::kShellZone, 2025, 3, 5, hour); }

    test::MainWindowHarness harness;
    // Both references are bound from the harness while the members are initialised, so it has to
    // be declared before them.
    MirnArch& arch = *harness.state;
    ContentView& view = harness.content();
    ScheduledBlockRef next = ScheduledBlock::make(QStringLiteral("B"), at(11), SchedulingState::suggested, 1800, 0);
};

TEST_F(CompletionPullCard, AcceptingTheCardPullsTheNextTaskIntoTheGap)
{
    arch.showCompletionPullOffer(CompletionPullOffer::make(QStringLiteral("B"), std::nullopt, at(10),
                                                           test::calendarIn(test::kShellZone)));
    CornerCardStack& cards = *view.cornerCards();
    ASSERT_EQ(cards.cards(), std::vector<CornerCardStack::CardKind>{CornerCardStack::CardKind::completionPull});
    const std::optional<QRectF> accept = cards.targetFrame(CornerCardStack::Target::acceptCompletionPull);
    ASSERT_TRUE(accept);

    cards.clickAt(accept->center());
    // The block moves from 11:00 to 10:00, the start of the offered gap, and the offer is used up.
    EXPECT_EQ(next->scheduledTime(), at(10));
    EXPECT_FALSE(arch.completionPullOffer());
    EXPECT_TRUE(cards.cards().empty());
}

}  // namespace
}  // namespace mirn
