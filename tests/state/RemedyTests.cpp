/*
 * Checks that applying a remedy for a task at risk moves the right task to the right day and then
 * asks for the calendar view. The fixture captures two tasks and plans one block for each;
 * proposals come from the remedy builder or are made by hand. The tests then read the affected
 * days back from the plan, together with the undo state and the navigation request.
 */
#include "CaptureFixture.h"

#include "scheduling/OverflowRemedies.h"

namespace mirn::test {
namespace {

using platform::Date;

// Monday 10 March 2025, 10:00 in Berlin: "Essay" is at risk and planned on Wednesday; "Sketching"
// sits in today's plan and could give way.
class Remedy : public CaptureFixture {
protected:
    // The base set-up comes first because capturing needs it, and the captured ids must exist
    // before blocks can refer to them.
    void SetUp() override
    {
        CaptureFixture::SetUp();
        essay = capture(QStringLiteral("Essay"));
        sketching = capture(QStringLiteral("Sketching"));
        arch.setGhostBlocks({ArchHarness::block(sketching, berlin(2025, 3, 10, 14), 1800),
                             ArchHarness::block(essay, berlin(2025, 3, 12, 9), 3600)});
    }
    // Reduces each start to midnight in the fixture's time zone, so results compare directly with
    // dates that have no time of day.
    std::vector<Date> daysOf(const QString& taskID) const
    {
        std::vector<Date> days;
        for (const ScheduledBlockRef& block : arch.ghostBlocks()) {
            if (block->taskID() == taskID)
                days.push_back(calendarIn(kZone).startOfDay(block->scheduledTime()));
        }
        return days;
    }

    QString essay;
    QString sketching;
};

TEST_F(Remedy, EachProposalMovesItsOwnTaskToItsDayAndBringsTheScheduleIntoView)
{
    const std::optional<RiskRemedy> remedy =
        RiskRemedy::propose(LetterFacts::DeadlineRisk{essay, QStringLiteral("Essay"), berlin(2025, 3, 12)}, false,
                            {{sketching, QStringLiteral("Sketching")}});
    ASSERT_TRUE(remedy);
    // Fatal, as both entries are indexed below: the first starts the task at risk tonight, the
    // second defers the other task.
    ASSERT_EQ(remedy->proposals.size(), 2u);

    // The deferral moves the giver, not the task at risk, to tomorrow.
    arch.applyRemedy(remedy->proposals[1]);
    EXPECT_EQ(daysOf(sketching), std::vector<Date>{berlin(2025, 3, 11)});
    EXPECT_EQ(daysOf(essay), std::vector<Date>{berlin(2025, 3, 12)});
    EXPECT_TRUE(arch.navigateToCalendarRequested());
    ASSERT_TRUE(arch.moveUndoState);
    EXPECT_EQ(arch.moveUndoState->taskID, sketching) << "committed as a move, with its undo";

    // Starting tonight moves the task at risk to today.
    arch.setNavigateToCalendarRequested(false);
    arch.applyRemedy(remedy->proposals[0]);
    EXPECT_EQ(daysOf(essay), std::vector<Date>{berlin(2025, 3, 10)});
    EXPECT_TRUE(arch.navigateToCalendarRequested());
}

TEST_F(Remedy, WithoutAPreviewNothingMovesAndNoViewIsRequested)
{
    const std::vector<ScheduledBlockRef> before = arch.ghostBlocks();
    // Built by hand with an id that no task has, so no move can be worked out for it.
    arch.applyRemedy(RemedyProposal{RemedyProposal::PlaceTonight{}, QStringLiteral("no-such-task"), QStringLiteral("Gone"),
                                    QStringLiteral("Start it tonight")});
    EXPECT_FALSE(arch.navigateToCalendarRequested());
    EXPECT_EQ(arch.ghostBlocks(), before);
    EXPECT_FALSE(arch.moveUndoState);
}

}  // namespace
}  // namespace mirn::test
