/*
 * Checks the advice that follows a drag: which landings earn it, how its note ages, and what
 * applying it does. The static dragAdvisoryDecision turns a DragCommitFeedback into an optional
 * decision and is tested by itself first. The later tests hand a decision to recordDragAdvisory,
 * which keeps the advisory and its lifecycle both in memory and in the defaults. After that
 * adviseDrag counts visits, while dismissDragAdvisory and applyDragAdvisory retire the note.
 * Visits are told apart by calendarVisitID, so a test sets it before the call that should belong
 * to a new visit.
 */
#include "ArchHarness.h"

#include <gtest/gtest.h>

namespace mirn::test {
namespace {

using platform::Date;

const Date kAdviceNow = berlin(2026, 12, 14, 8);
// Midnight of the day dropped on. Berlin's clocks do not change in December, so adding minutes
// times 60 gives the wall-clock time.
const Date kAdviceDay = berlin(2026, 12, 16);

// The text and the proposal, one hour before the placement, are the same whatever the reason. That
// is enough here, because the tests compare a decision with its own stored or restored copy.
DragAdvisoryDecision advisoryAt(const QString& taskID, Date placement, DragAdvisoryReason reason = DragAdvisoryReason::outsideDay)
{
    return DragAdvisoryDecision{DragAdvisoryIdentity{taskID, placement, reason}, QStringLiteral("This rests beyond the daylight edge."),
                                DragAdvisoryAction{QStringLiteral("Move inside the day"), placement - 3600.0}};
}

// A new visit of the Schedule tab, as the main window starts one.
void newVisit(MirnArch& arch, const char* id)
{
    // Setting the same id again would go on with the same visit, not start another.
    arch.calendarVisitID = QString::fromLatin1(id);
}

// ---- The decision

struct DecisionCase {
    const char* name;
    std::optional<int> edgeMinute;              // from the start of the day
    int landedMinute;
    std::vector<std::pair<const char*, int>> placed;  // task and start minute, in placer order
    // Empty when no advice is expected; proposedMinute is then not looked at.
    std::optional<DragAdvisoryReason> reason;
    int proposedMinute = 0;
};

class DragAdvisoryDecisionTable : public testing::TestWithParam<DecisionCase> {};

TEST_P(DragAdvisoryDecisionTable, AdvisesOnlyAPoorLanding)
{
    const DecisionCase& c = GetParam();
    MirnArch::DragCommitFeedback feedback;
    feedback.taskID = QStringLiteral("T");
    feedback.targetDayStart = kAdviceDay;
    feedback.landedStart = kAdviceDay + c.landedMinute * 60.0;
    // Asked for and landed on are the same, so no snapping plays into the decision.
    feedback.requestedStart = feedback.landedStart;
    feedback.duration = 3600.0;
    if (c.edgeMinute)
        feedback.edge = kAdviceDay + *c.edgeMinute * 60.0;
    for (const auto& entry : c.placed)
        feedback.placedDay.push_back(ArchHarness::block(QString::fromLatin1(entry.first), kAdviceDay + entry.second * 60.0, 3600.0));

    const std::optional<DragAdvisoryDecision> decision = MirnArch::dragAdvisoryDecision(feedback);

    // Stops the test on a mismatch, so that past the next check both the decision and the expected
    // reason are known to hold a value.
    ASSERT_EQ(decision.has_value(), c.reason.has_value());
    if (!decision)
        return;
    EXPECT_EQ(decision->identity, (DragAdvisoryIdentity{QStringLiteral("T"), feedback.landedStart, *c.reason}));
    EXPECT_EQ(decision->action.proposedStart, kAdviceDay + c.proposedMinute * 60.0);
    const bool outside = *c.reason == DragAdvisoryReason::outsideDay;
    EXPECT_EQ(decision->line, outside ? QStringLiteral("This rests beyond the daylight edge.") : QStringLiteral("An earlier opening is still clear."));
    EXPECT_EQ(decision->action.label, outside ? QStringLiteral("Move inside the day") : QStringLiteral("Move earlier"));
}

// Each block lasts 60 minutes. With the edge at 1200, a landing at 1170 ends at 1230 and is sent
// back to 1200 - 60 = 1140, while one at 1140 ends exactly on the edge and passes. When an opening
// at 540 exists as well, the edge still decides. In the case with two blocks of the task, the
// first listed is at 690, just ten minutes before the landing at 700, so the much earlier 540 is
// not considered.
INSTANTIATE_TEST_SUITE_P(
    Cases, DragAdvisoryDecisionTable,
    testing::Values(DecisionCase{"PastTheEdge", 1200, 1170, {}, DragAdvisoryReason::outsideDay, 1140},
                    DecisionCase{"EndingExactlyAtTheEdge", 1200, 1140, {}, std::nullopt},
                    DecisionCase{"PastTheEdgeWinsOverAnOpening", 1200, 1170, {{"T", 540}}, DragAdvisoryReason::outsideDay, 1140},
                    DecisionCase{"NoEdgeStillFindsAnOpening", std::nullopt, 1380, {{"T", 540}}, DragAdvisoryReason::laterThanOpening, 540},
                    DecisionCase{"OnlyTheTasksFirstPlacedBlockCounts", std::nullopt, 700, {{"T", 690}, {"T", 540}}, std::nullopt},
                    DecisionCase{"TaskNotPlacedOnTheDay", std::nullopt, 700, {{"O", 540}}, std::nullopt}),
    [](const testing::TestParamInfo<DecisionCase>& info) { return std::string(info.param.name); });

// The landing is at 10:00 and no edge is set, so only the opening can give a reason. An opening at
// 9:45, exactly 900 seconds earlier, is still close enough; at 9:44:59 the advice appears.
TEST(DragAdvisoryDecision, AnOpeningOneSecondPastTheThresholdIsAdvised)
{
    MirnArch::DragCommitFeedback feedback;
    feedback.taskID = QStringLiteral("T");
    feedback.landedStart = kAdviceDay + 36000.0;
    feedback.duration = 1800.0;
    feedback.placedDay = {ArchHarness::block(QStringLiteral("T"), feedback.landedStart - 900.0, 1800.0)};
    EXPECT_FALSE(MirnArch::dragAdvisoryDecision(feedback));
    feedback.placedDay = {ArchHarness::block(QStringLiteral("T"), feedback.landedStart - 901.0, 1800.0)};
    const auto decision = MirnArch::dragAdvisoryDecision(feedback);
    ASSERT_TRUE(decision);
    EXPECT_EQ(decision->identity.reason, DragAdvisoryReason::laterThanOpening);
    EXPECT_EQ(decision->action.proposedStart, feedback.landedStart - 901.0);
}

// ---- Recording, visits, dismissal and persistence

class DragAdvisoryLife : public testing::Test {
protected:
    ArchHarness h{kAdviceNow};
    // Fetched from the harness at each use, so that after h.rebuild() the tests talk to the
    // current state object and not to a kept reference.
    MirnArch& arch() { return *h.arch; }
    const Date placement = kAdviceDay + 20 * 3600.0;
    // Decodes the raw defaults, so what was written is checked apart from what is held in memory.
    // An absent key gives an empty result.
    std::optional<DragAdvisoryDecision> stored() const
    {
        const auto data = h.defaults.data(QStringLiteral("mirn.dragAdvisory"));
        return data ? DragAdvisoryDecision::decode(*data) : std::nullopt;
    }
    std::optional<DragAdvisoryLifecycle> storedLifecycle() const
    {
        const auto data = h.defaults.data(QStringLiteral("mirn.dragAdvisoryLifecycle"));
        return data ? DragAdvisoryLifecycle::decode(*data) : std::nullopt;
    }
};

TEST_F(DragAdvisoryLife, CountsEachLaterVisitOnceUpToThree)
{
    // Set before recording, because the lifecycle remembers the visit in which the note was made
    // and leaves that one uncounted.
    newVisit(arch(), "drag-visit");
    const DragAdvisoryDecision advisory = advisoryAt(QStringLiteral("T"), placement);
    arch().recordDragAdvisory(advisory, QStringLiteral("T"));
    EXPECT_EQ(arch().dragAdvisory(), advisory);
    EXPECT_EQ(stored(), advisory);
    EXPECT_EQ(storedLifecycle(), (DragAdvisoryLifecycle{advisory.identity, QStringLiteral("drag-visit"), 0, std::nullopt, false}));

    arch().adviseDrag(QStringLiteral("T"), placement);
    EXPECT_EQ(arch().dragAdvisoryLifecycle()->qualifyingVisits, 0) << "the visit of the drag never counts";

    const char* visits[] = {"v1", "v2", "v3", "v4"};
    // The fourth visit adds nothing, as the count stops at three.
    const qint64 expected[] = {1, 2, 3, 3};
    for (int i = 0; i < 4; ++i) {
        newVisit(arch(), visits[i]);
        // Half a second off still matches the advised block. The second call falls in the same
        // visit and so does not count again.
        arch().adviseDrag(QStringLiteral("T"), placement + 0.5);
        arch().adviseDrag(QStringLiteral("T"), placement);  // scrolled out and back in
        EXPECT_EQ(arch().dragAdvisoryLifecycle()->qualifyingVisits, expected[i]) << visits[i];
    }
    // The visit past the limit is not noted either, so the last one remembered is the third.
    EXPECT_EQ(arch().dragAdvisoryLifecycle()->lastCalendarVisit, QStringLiteral("v3"));
    EXPECT_EQ(storedLifecycle(), arch().dragAdvisoryLifecycle());
}

// Sets the bounds of the match: a whole second off to either side, or another task at the same
// time, is not the advised block.
TEST_F(DragAdvisoryLife, OnlyTheAdvisedBlockCounts)
{
    newVisit(arch(), "drag-visit");
    arch().recordDragAdvisory(advisoryAt(QStringLiteral("T"), placement), QStringLiteral("T"));
    newVisit(arch(), "later");
    arch().adviseDrag(QStringLiteral("T"), placement + 1.0);
    arch().adviseDrag(QStringLiteral("T"), placement - 1.0);
    arch().adviseDrag(QStringLiteral("other"), placement);
    EXPECT_EQ(arch().dragAdvisoryLifecycle()->qualifyingVisits, 0);
}

TEST_F(DragAdvisoryLife, ADismissedPlacementIsNeverShownAgain)
{
    const DragAdvisoryDecision advisory = advisoryAt(QStringLiteral("T"), placement);
    arch().recordDragAdvisory(advisory, QStringLiteral("T"));
    arch().dismissDragAdvisory();
    EXPECT_FALSE(arch().dragAdvisory());
    EXPECT_TRUE(arch().dragAdvisoryLifecycle()->isRetired);
    EXPECT_EQ(stored(), advisory) << "the stored copy stays until the next write";

    // Recording the same identity again must not revive the note, since its lifecycle is already
    // retired.
    arch().recordDragAdvisory(advisory, QStringLiteral("T"));
    EXPECT_FALSE(arch().dragAdvisory());

    // A relaunch does not bring it back either.
    h.rebuild();
    // After the rebuild the stored records alone can speak, so the retired flag must have reached
    // the defaults along with the advisory.
    EXPECT_FALSE(arch().dragAdvisory());
    EXPECT_TRUE(arch().dragAdvisoryLifecycle()->isRetired);

    // Another placement starts over.
    const DragAdvisoryDecision moved = advisoryAt(QStringLiteral("T"), placement + 3600.0);
    // The placement is part of the identity, so an hour's difference makes this a new note with a
    // fresh lifecycle.
    arch().recordDragAdvisory(moved, QStringLiteral("T"));
    EXPECT_EQ(arch().dragAdvisory(), moved);
    EXPECT_FALSE(arch().dragAdvisoryLifecycle()->isRetired);
}

TEST_F(DragAdvisoryLife, ADragWithoutAdviceClearsOnlyItsOwnTask)
{
    const DragAdvisoryDecision advisory = advisoryAt(QStringLiteral("T"), placement);
    arch().recordDragAdvisory(advisory, QStringLiteral("T"));

    // An empty decision means the drag earned no advice. The task named beside it settles whether
    // the current note goes.
    arch().recordDragAdvisory(std::nullopt, QStringLiteral("other"));
    EXPECT_EQ(arch().dragAdvisory(), advisory);
    EXPECT_TRUE(arch().dragAdvisoryLifecycle());

    arch().recordDragAdvisory(std::nullopt, QStringLiteral("T"));
    EXPECT_FALSE(arch().dragAdvisory());
    EXPECT_FALSE(arch().dragAdvisoryLifecycle());
    EXPECT_FALSE(h.defaults.object(QStringLiteral("mirn.dragAdvisory")));
    EXPECT_FALSE(h.defaults.object(QStringLiteral("mirn.dragAdvisoryLifecycle")));
}

TEST_F(DragAdvisoryLife, SurvivesARelaunchWithItsVisits)
{
    newVisit(arch(), "drag-visit");
    const DragAdvisoryDecision advisory = advisoryAt(QStringLiteral("T"), placement, DragAdvisoryReason::laterThanOpening);
    arch().recordDragAdvisory(advisory, QStringLiteral("T"));
    newVisit(arch(), "later");
    arch().adviseDrag(QStringLiteral("T"), placement);

    h.rebuild();
    EXPECT_EQ(arch().dragAdvisory(), advisory);
    EXPECT_EQ(arch().dragAdvisoryLifecycle()->qualifyingVisits, 1);
    // Had the creation visit been lost, the visit of the drag could be counted after a relaunch.
    EXPECT_EQ(arch().dragAdvisoryLifecycle()->creationCalendarVisit, QStringLiteral("drag-visit"));
}

// ---- Applying the advisory

TEST_F(DragAdvisoryLife, PreviewMovesACopyOfTheTasksFirstBlock)
{
    // The list holds another task's block in front and a later block of the same task behind, so
    // the pick has to go by task and take the first match.
    const ScheduledBlockRef first = ArchHarness::block(QStringLiteral("T"), placement, 2700.0);
    arch().setGhostBlocks({ArchHarness::block(QStringLiteral("O"), placement - 7200.0, 1800.0), first,
                           ArchHarness::block(QStringLiteral("T"), placement + 7200.0, 1800.0)});
    const Date start = placement - 3600.0;

    // The two times differ by a minute on purpose: the preview must start at the last argument,
    // not at the middle one.
    const auto preview = arch().advisoryPreviewBlocks(QStringLiteral("T"), start + 60.0, start);

    ASSERT_TRUE(preview);
    EXPECT_EQ(preview->day, kAdviceDay);
    EXPECT_EQ(preview->scheduledTime, start);
    EXPECT_EQ(preview->duration, 2700.0);
    EXPECT_FALSE(preview->isFull);
    ASSERT_EQ(preview->blocks.size(), 1u);
    // The preview needs a block of its own, with its own id. Moving the planned one would change
    // the plan before anything is applied.
    EXPECT_NE(preview->blocks[0], first);
    EXPECT_NE(preview->blocks[0]->id(), first->id());
    EXPECT_EQ(preview->blocks[0]->scheduledTime(), start);
    EXPECT_TRUE(preview->blocks[0]->isLockedToTime);
    EXPECT_EQ(first->scheduledTime(), placement) << "the planned block stays where it is";
    EXPECT_FALSE(arch().advisoryPreviewBlocks(QStringLiteral("missing"), start, start));
}

TEST_F(DragAdvisoryLife, ApplyWithoutABlockOfTheTaskLeavesTheNote)
{
    const DragAdvisoryDecision advisory = advisoryAt(QStringLiteral("T"), placement);
    arch().recordDragAdvisory(advisory, QStringLiteral("T"));
    arch().applyDragAdvisory();
    // Advancing by zero runs work already queued without letting time pass, so a late change would
    // show here too.
    h.clock.advance(0.0);
    EXPECT_EQ(arch().dragAdvisory(), advisory);
    EXPECT_FALSE(arch().dragAdvisoryLifecycle()->isRetired);
}

TEST_F(DragAdvisoryLife, ApplyRetiresTheNoteAtOnceAndMovesTheBlockLockedToTheProposal)
{
    const UnifiedTask task = ArchHarness::task(QStringLiteral("T"), 3600.0);
    arch().setUnifiedTasks({task});
    // The block sits at 20:00 and the advice proposes 19:00. The note is retired inside the call,
    // but the move is queued and happens at the zero advance further down.
    arch().setGhostBlocks({ArchHarness::block(QStringLiteral("T"), placement, 3600.0)});
    const DragAdvisoryDecision advisory = advisoryAt(QStringLiteral("T"), placement);
    arch().recordDragAdvisory(advisory, QStringLiteral("T"));

    arch().applyDragAdvisory();
    EXPECT_FALSE(arch().dragAdvisory());
    EXPECT_TRUE(arch().dragAdvisoryLifecycle()->isRetired);
    EXPECT_EQ(arch().ghostBlocks()[0]->scheduledTime(), placement) << "the move waits for its own turn";

    h.clock.advance(0.0);
    ASSERT_EQ(arch().ghostBlocks().size(), 1u);
    EXPECT_EQ(arch().ghostBlocks()[0]->scheduledTime(), advisory.action.proposedStart);
    EXPECT_EQ(task.meta()->lockedStartTime(), advisory.action.proposedStart);
    // The commit's own decision meets the retired note: without advice both records go, and advice
    // about the new placement starts a new note.
    if (const auto& lifecycle = arch().dragAdvisoryLifecycle()) {
        EXPECT_EQ(lifecycle->identity.placement, advisory.action.proposedStart);
        EXPECT_FALSE(lifecycle->isRetired);
        EXPECT_TRUE(arch().dragAdvisory());
    } else {
        EXPECT_FALSE(arch().dragAdvisory());
        EXPECT_FALSE(h.defaults.object(QStringLiteral("mirn.dragAdvisoryLifecycle")));
    }
}

}  // namespace
}  // namespace mirn::test
