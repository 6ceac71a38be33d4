#include "DayPlacementTestSupport.h"

#include "platform/Logger.h"
#include "scheduling/RunComposer.h"

#include <gtest/gtest.h>

#include <set>

namespace mirn::test {
namespace {

const platform::Date kRunsMonday = berlin(2026, 3, 2);

platform::Date runsMonday(int hour, int minute = 0)
{
    return berlin(2026, 3, 2, hour, minute);
}

std::vector<ScheduledBlockRef> runsWorkBlocks(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<ScheduledBlockRef> work;
    for (const ScheduledBlockRef& block : blocks)
        if (isPlacedWorkBlock(*block))
            work.push_back(block);
    return work;
}

// An anchor with light short tasks behind it; the planning day is tomorrow.
struct RunsDay {
    explicit RunsDay(double anchorSeconds, double anchorLoad = 0.5, int lightCount = 4, double lightSeconds = 900.0)
        : fixture(berlin(2026, 3, 1, 18), kRunsMonday)
    {
        fixture.request.tasks.push_back(placerTask(QStringLiteral("anchor"), anchorSeconds, anchorLoad));
        for (int i = 0; i < lightCount; ++i)
            fixture.request.tasks.push_back(placerTask(QStringLiteral("light-%1").arg(i), lightSeconds, 0.2));
    }

    DayFixture fixture;
};

// Every run: back to back in start order, led by a task no lighter than the light pieces behind it.
void expectRunsAreChains(const std::vector<ScheduledBlockRef>& blocks, std::size_t& pieceCount)
{
    pieceCount = 0;
    std::set<QUuid> seen;
    for (const ScheduledBlockRef& block : blocks) {
        if (!block->runID || seen.count(*block->runID))
            continue;
        seen.insert(*block->runID);
        const std::vector<ScheduledBlockRef> run = RunComposer::run(block, blocks);
        ASSERT_FALSE(run.empty());
        std::size_t members = 0;
        for (const ScheduledBlockRef& other : blocks)
            members += other->runID == block->runID ? 1 : 0;
        EXPECT_EQ(run.size(), members) << "every block of a run id lies in one unbroken chain";
        for (std::size_t i = 1; i < run.size(); ++i) {
            EXPECT_EQ(run[i]->scheduledTime(), run[i - 1]->endTime());
            EXPECT_TRUE(run[i]->taskID().startsWith(QStringLiteral("light-")));
            EXPECT_FALSE(run[i]->isMustDo);
            EXPECT_EQ(run[i]->cognitiveLoad, 0.2);
            EXPECT_GE(run.front()->cognitiveLoad.value_or(0.0), 0.2);
            ++pieceCount;
        }
    }
}

TEST(DayPlacementRuns, LightTasksRideBehindOneSittingInOrderUnderItsRunID)
{
    RunsDay day(3600.0);
    const std::vector<ScheduledBlockRef> blocks = day.fixture.place();

    const auto anchor = DayFixture::workOf(blocks, QStringLiteral("anchor"));
    ASSERT_EQ(anchor.size(), 1u);
    ASSERT_TRUE(anchor.front()->runID.has_value());
    const std::vector<ScheduledBlockRef> run = RunComposer::run(anchor.front(), blocks);
    // The ceiling of a 3600 s anchor is 5400 s: two 900 s pieces join.
    ASSERT_EQ(run.size(), 3u);
    EXPECT_EQ(run[1]->taskID(), QStringLiteral("light-0"));
    EXPECT_EQ(run[2]->taskID(), QStringLiteral("light-1"));
    // The two lights left over form a run of their own.
    std::size_t pieces = 0;
    expectRunsAreChains(blocks, pieces);
    EXPECT_EQ(pieces, 3u);
    // Every task is laid once: a piece is not placed again as a task of its own.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(DayFixture::workOf(blocks, QStringLiteral("light-%1").arg(i)).size(), 1u) << i;
}

TEST(DayPlacementRuns, EachSittingCarriesItsOwnPiecesAndRunID)
{
    // 7200 s at load 0.5 is laid in two sittings; a project sitting takes at most two pieces each.
    RunsDay day(7200.0);
    const std::vector<ScheduledBlockRef> blocks = day.fixture.place();

    const auto sittings = DayFixture::workOf(blocks, QStringLiteral("anchor"));
    ASSERT_EQ(sittings.size(), 2u);
    ASSERT_TRUE(sittings[0]->runID && sittings[1]->runID);
    EXPECT_NE(*sittings[0]->runID, *sittings[1]->runID);
    for (const ScheduledBlockRef& sitting : sittings) {
        const std::vector<ScheduledBlockRef> run = RunComposer::run(sitting, blocks);
        EXPECT_GE(run.size(), 2u);
        EXPECT_LE(run.size(), 3u);
        double pieceSeconds = 0.0;
        for (std::size_t i = 1; i < run.size(); ++i)
            pieceSeconds += run[i]->duration();
        EXPECT_LE(pieceSeconds, 3600.0);
    }
    // sitting 1, its pieces, the break, sitting 2, its pieces
    const std::vector<ScheduledBlockRef> firstRun = RunComposer::run(sittings[0], blocks);
    const auto breakBlock = std::find_if(blocks.begin(), blocks.end(),
                                         [](const ScheduledBlockRef& block) { return block->isBreak; });
    ASSERT_NE(breakBlock, blocks.end());
    EXPECT_EQ((*breakBlock)->scheduledTime(), firstRun.back()->endTime());
    EXPECT_EQ(sittings[1]->scheduledTime(), (*breakBlock)->endTime());
    std::size_t pieces = 0;
    expectRunsAreChains(blocks, pieces);
    EXPECT_EQ(pieces, 4u);
}

TEST(DayPlacementRuns, NoRunWithoutTheSwitchForAMustDoTaskOrUnderTheWorkAheadCap)
{
    enum class Case { switchOff, mustDoAnchor, mustDoPieces, workAheadCap };
    for (const Case c : {Case::switchOff, Case::mustDoAnchor, Case::mustDoPieces, Case::workAheadCap}) {
        SCOPED_TRACE(int(c));
        RunsDay day(3600.0, 0.5, 1);
        DayPlacementRequest& request = day.fixture.request;
        switch (c) {
        case Case::switchOff:
            request.composeRuns = false;
            break;
        case Case::mustDoAnchor:
            request.mustDoTaskIDs << QStringLiteral("anchor");
            break;
        case Case::mustDoPieces:
            request.mustDoTaskIDs << QStringLiteral("light-0");
            break;
        case Case::workAheadCap:
            request.ignoresWorkAheadCap = false;
            break;
        }
        const std::vector<ScheduledBlockRef> blocks = day.fixture.place();
        EXPECT_EQ(DayFixture::workOf(blocks, QStringLiteral("light-0")).size(), 1u);
        for (const ScheduledBlockRef& block : runsWorkBlocks(blocks)) {
            if (block->runID) {
                EXPECT_EQ(RunComposer::run(block, blocks).size(), 1u) << block->taskID().toStdString();
            }
        }
    }
}

TEST(DayPlacementRuns, WithTheSwitchOffNoBlockHasARunIDEvenForALongTask)
{
    RunsDay day(7200.0);
    day.fixture.request.composeRuns = false;
    for (const ScheduledBlockRef& block : day.fixture.place())
        EXPECT_FALSE(block->runID.has_value()) << block->taskID().toStdString();
}

TEST(DayPlacementRuns, PiecesStayWithinWhatTheWorkTargetLeaves)
{
    // The target leaves 1200 s beside the anchor: one 900 s piece joins, the second is trimmed away.
    RunsDay day(3600.0);
    day.fixture.request.workTargetSeconds = 3600.0 + 1200.0;
    const std::vector<ScheduledBlockRef> blocks = day.fixture.place();
    const auto anchor = DayFixture::workOf(blocks, QStringLiteral("anchor"));
    ASSERT_EQ(anchor.size(), 1u);
    const std::vector<ScheduledBlockRef> run = RunComposer::run(anchor.front(), blocks);
    ASSERT_EQ(run.size(), 2u);
    EXPECT_EQ(run[1]->taskID(), QStringLiteral("light-0"));
}

// ---- Emergency fragments

// A long task due at the end of the day, capped to `cap` seconds today: pacing is in damage control, so it
// is an emergency when no single gap holds it.
UnifiedTask emergencyTask(double cap)
{
    UnifiedTask task = placerTask(QStringLiteral("urgent"), 20000.0, 0.5, runsMonday(17));
    task.meta()->setTodayEffortCapDay(kRunsMonday);
    task.meta()->setTodayEffortCapSeconds(cap);
    return task;
}

TEST(DayPlacementRuns, EmergencyTaskIsLaidInFragmentsEarliestFirstAndReportsTheLeftover)
{
    // Free: 09:00+1000 s, 11:00+2000 s, 14:00+1800 s.
    DayFixture fixture(berlin(2026, 3, 1, 18), kRunsMonday);
    fixture.events = {placerEvent(QStringLiteral("a"), runsMonday(9) + 1000.0, runsMonday(11)),
                      placerEvent(QStringLiteral("b"), runsMonday(11) + 2000.0, runsMonday(14)),
                      placerEvent(QStringLiteral("c"), runsMonday(14, 30), runsMonday(17))};
    fixture.request.tasks = {emergencyTask(5000.0)};
    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto fragments = DayFixture::workOf(blocks, QStringLiteral("urgent"));
    ASSERT_EQ(fragments.size(), 2u);
    EXPECT_EQ(fragments[0]->scheduledTime(), runsMonday(11));
    EXPECT_EQ(fragments[0]->duration(), 2000.0);
    EXPECT_EQ(fragments[1]->scheduledTime(), runsMonday(14));
    EXPECT_EQ(fragments[1]->duration(), 1800.0);
    for (const ScheduledBlockRef& fragment : fragments) {
        EXPECT_TRUE(fragment->isUrgentOverride);
        EXPECT_EQ(fragment->reasoning(), QStringLiteral("emergency-fragment"));
        EXPECT_EQ(fragment->score(), 100.0);
        EXPECT_FALSE(fragment->runID.has_value());
        EXPECT_GT(fragment->cognitiveCostCU, 0.0);
    }
    // 1200 s are left: no gap holds them, so the task is reported unplaced.
    EXPECT_EQ(fixture.engine().lastUnplacedTaskIDs, QStringList{QStringLiteral("urgent")});
}

TEST(DayPlacementRuns, AnEmergencyLeftoverShorterThanAFragmentIsStillReportedUnplaced)
{
    // 7200 s owed today, one gap of 6480 s: the 720 s left are too short for a fragment, yet are work the
    // person must hear about.
    DayFixture fixture(berlin(2026, 3, 1, 18), kRunsMonday);
    fixture.events = {placerEvent(QStringLiteral("a"), runsMonday(9), runsMonday(11)),
                      placerEvent(QStringLiteral("b"), runsMonday(11) + 6480.0, runsMonday(17))};
    fixture.request.tasks = {emergencyTask(7200.0)};
    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto fragments = DayFixture::workOf(blocks, QStringLiteral("urgent"));
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0]->duration(), 6480.0);
    EXPECT_EQ(fixture.engine().lastUnplacedTaskIDs, QStringList{QStringLiteral("urgent")});
}

TEST(DayPlacementRuns, EmergencyTaskWithoutAGapOfItsMinimumFragmentGetsNothing)
{
    // The largest gap, 1200 s, is below the 1500 s minimum fragment at load 0.5.
    DayFixture fixture(berlin(2026, 3, 1, 18), kRunsMonday);
    fixture.events = {placerEvent(QStringLiteral("a"), runsMonday(9) + 1200.0, runsMonday(11)),
                      placerEvent(QStringLiteral("b"), runsMonday(11) + 1200.0, runsMonday(17))};
    fixture.request.tasks = {emergencyTask(3000.0)};
    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    EXPECT_TRUE(DayFixture::workOf(blocks, QStringLiteral("urgent")).empty());
    EXPECT_EQ(fixture.engine().lastUnplacedTaskIDs, QStringList{QStringLiteral("urgent")});
}

TEST(DayPlacementRuns, AFragmentLongerThanASittingIsCutAndFollowedByABreak)
{
    // Free: 09:00-12:00 and 14:00+3000 s. At load 0.8 the longest fragment is 5400 s and the break 1200 s.
    DayFixture fixture(berlin(2026, 3, 1, 18), kRunsMonday);
    fixture.events = {placerEvent(QStringLiteral("a"), runsMonday(12), runsMonday(14)),
                      placerEvent(QStringLiteral("b"), runsMonday(14) + 3000.0, runsMonday(17))};
    UnifiedTask task = emergencyTask(14000.0);
    task.meta()->setCognitiveLoad(0.8);
    fixture.request.tasks = {task};
    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto fragments = DayFixture::workOf(blocks, QStringLiteral("urgent"));
    ASSERT_EQ(fragments.size(), 3u);
    EXPECT_EQ(fragments[0]->scheduledTime(), runsMonday(9));
    EXPECT_EQ(fragments[0]->duration(), 5400.0);
    const auto breakBlock = std::find_if(blocks.begin(), blocks.end(),
                                         [](const ScheduledBlockRef& block) { return block->isBreak; });
    ASSERT_NE(breakBlock, blocks.end());
    EXPECT_EQ((*breakBlock)->scheduledTime(), runsMonday(10, 30));
    EXPECT_EQ((*breakBlock)->duration(), 1200.0);
    EXPECT_EQ(fragments[1]->scheduledTime(), runsMonday(10, 50));
    EXPECT_EQ(fragments[1]->endTime(), runsMonday(12));
    EXPECT_EQ(fragments[2]->scheduledTime(), runsMonday(14));

    // Without sittings the first fragment takes its whole gap and no break is laid.
    DayFixture whole(berlin(2026, 3, 1, 18), kRunsMonday);
    whole.events = fixture.events;
    whole.request.tasks = {task};
    whole.request.splitsIntoSittings = false;
    const std::vector<ScheduledBlockRef> unsplit = whole.place();
    const auto wholeFragments = DayFixture::workOf(unsplit, QStringLiteral("urgent"));
    ASSERT_EQ(wholeFragments.size(), 2u);
    EXPECT_EQ(wholeFragments[0]->duration(), 3.0 * 3600.0);
    EXPECT_TRUE(std::none_of(unsplit.begin(), unsplit.end(), [](const ScheduledBlockRef& block) { return block->isBreak; }));
}

TEST(DayPlacementRuns, FragmentsOfWorkDueAtATimeEndByThatTimeBeforeAnyIsLaidAfterIt)
{
    // Free 13:00-15:00, due 14:00: the first fragment stops at the due time; what is left comes after it.
    DayFixture fixture(berlin(2026, 3, 1, 18), kRunsMonday);
    fixture.events = {placerEvent(QStringLiteral("a"), runsMonday(9), runsMonday(13)),
                      placerEvent(QStringLiteral("b"), runsMonday(15), runsMonday(17))};
    UnifiedTask task = placerTask(QStringLiteral("urgent"), 20000.0, 0.5, runsMonday(14));
    task.meta()->setTodayEffortCapDay(kRunsMonday);
    task.meta()->setTodayEffortCapSeconds(5000.0);
    fixture.request.tasks = {task};
    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto fragments = DayFixture::workOf(blocks, QStringLiteral("urgent"));
    ASSERT_FALSE(fragments.empty());
    EXPECT_EQ(fragments[0]->scheduledTime(), runsMonday(13));
    EXPECT_EQ(fragments[0]->endTime(), runsMonday(14));
    for (std::size_t i = 1; i < fragments.size(); ++i)
        EXPECT_GE(fragments[i]->scheduledTime(), runsMonday(14));
}

TEST(DayPlacementRuns, FragmentsOfAnAnchoredTaskNeverStartBeforeItsHardFloor)
{
    // Around 16:00 with two hours' early tolerance: nothing before 14:00, so the larger morning gap
    // stays empty and the fragment takes 14:30-15:10.
    DayFixture fixture(berlin(2026, 3, 1, 18), kRunsMonday);
    fixture.events = {placerEvent(QStringLiteral("a"), runsMonday(12), runsMonday(14, 30)),
                      placerEvent(QStringLiteral("b"), runsMonday(15, 10), runsMonday(17))};
    UnifiedTask task = placerTask(QStringLiteral("urgent"), 20000.0, 0.5, runsMonday(16));
    task.meta()->setTimeSemanticUserRaw(QStringLiteral("done_around"));
    task.meta()->setTodayEffortCapDay(kRunsMonday);
    task.meta()->setTodayEffortCapSeconds(5000.0);
    fixture.request.tasks = {task};
    platform::LogCapture capture;
    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    const auto fragments = DayFixture::workOf(blocks, QStringLiteral("urgent"));
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_EQ(fragments[0]->scheduledTime(), runsMonday(14, 30));
    EXPECT_EQ(fragments[0]->duration(), 2400.0);
    EXPECT_TRUE(capture.contains(QStringLiteral("anchored-frag: anchor=960m placed=870m")));
    EXPECT_TRUE(capture.contains(QStringLiteral("place(emergency-fragmented): '<private>' id=urgent leftover=43min")));
    EXPECT_EQ(fixture.engine().lastUnplacedTaskIDs, QStringList{QStringLiteral("urgent")});
}

// Work due today that rode at the head of a run and found no slot, with its riders or alone, still
// takes the day's gaps in pieces, as it would had it never ridden.
TEST(DayPlacementRuns, WorkDueTodayWhoseRunFindsNoSlotStillTakesTheGapsInPieces)
{
    DayFixture fixture(berlin(2026, 3, 1, 18), kRunsMonday);
    // Gaps of an hour each: 09:00-10:00 and 10:30-11:30.
    fixture.events = {placerEvent(QStringLiteral("standup"), runsMonday(10), runsMonday(10, 30)),
                      placerEvent(QStringLiteral("offsite"), runsMonday(11, 30), runsMonday(17))};
    UnifiedTask report(reminder(QStringLiteral("report"), kRunsMonday, false), meta(QStringLiteral("report"), 5400.0));
    report.meta()->setCognitiveLoad(0.5);
    report.meta()->setDurationSource(QStringLiteral("user"));
    fixture.request.tasks.push_back(report);
    for (int i = 0; i < 2; ++i)
        fixture.request.tasks.push_back(placerTask(QStringLiteral("light-%1").arg(i), 600.0, 0.2));

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    double placed = 0.0;
    for (const ScheduledBlockRef& block : DayFixture::workOf(blocks, QStringLiteral("report"))) {
        placed += block->duration();
        EXPECT_LE(block->endTime(), runsMonday(11, 30));
    }
    EXPECT_DOUBLE_EQ(placed, 5400.0);
}

// Fragments of work due by the end of the day leave the room before a time of the day to work due at
// that time that still waits its turn.
TEST(DayPlacementRuns, FragmentsOfWorkDueTonightLeaveTheRoomBeforeANoonDueToTheWorkDueAtNoon)
{
    DayFixture fixture(berlin(2026, 3, 1, 18), kRunsMonday);
    // Gaps of 45 minutes: 09:00, 10:30 and 13:00.
    fixture.events = {placerEvent(QStringLiteral("a"), runsMonday(9, 45), runsMonday(10, 30)),
                      placerEvent(QStringLiteral("b"), runsMonday(11, 15), runsMonday(13)),
                      placerEvent(QStringLiteral("c"), runsMonday(13, 45), runsMonday(17))};
    UnifiedTask tonight(reminder(QStringLiteral("tonight"), kRunsMonday, false), meta(QStringLiteral("tonight"), 5400.0));
    tonight.meta()->setCognitiveLoad(0.5);
    tonight.meta()->setDurationSource(QStringLiteral("user"));
    fixture.request.tasks = {tonight, placerTask(QStringLiteral("noon"), 1800.0, 0.5, runsMonday(12))};
    // The must-do list puts the evening's work first.
    fixture.request.mustDoTaskIDs = {QStringLiteral("tonight")};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    double tonightPlaced = 0.0;
    for (const ScheduledBlockRef& block : DayFixture::workOf(blocks, QStringLiteral("tonight")))
        tonightPlaced += block->duration();
    EXPECT_DOUBLE_EQ(tonightPlaced, 5400.0);
    const auto noon = DayFixture::workOf(blocks, QStringLiteral("noon"));
    ASSERT_EQ(noon.size(), 1u);
    EXPECT_LE(noon.front()->endTime(), runsMonday(12));
}

}  // namespace
}  // namespace mirn::test
