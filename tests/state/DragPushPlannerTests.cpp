/*
 * Checks how a dropped block lands on its day and what happens to the blocks it covers, and then
 * how breaks are moved out from under work. Both parts are tables: a row gives blocks as minutes
 * from the target day's midnight, a shared helper turns them into real blocks, and the result is
 * turned back into start minutes per task. The first table goes through the whole push plan, with
 * its landing, pushes and overflow days. The second calls only the break step. Both also check
 * that the given blocks keep their times.
 */
#include "state/DragPushPlanner.h"
#include "state/MirnArch.h"

#include "scheduling/SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace mirn::test {
namespace {

using platform::Date;

// Most kinds become a flag on the block. Plain work and the block under way set none, since being
// under way is told to the planner through the request.
enum class PushKind { work, event, practice, locked, completed, intent, recovery, breakBlock, breathing, underWay };

struct PushBlock {
    const char* taskID;
    int startMinute;  // from the start of the target day
    int minutes;
    PushKind kind = PushKind::work;
};

struct PushWindow {
    int startMinute;  // from the start of the target day, so a later day starts at 1440·n
    int endMinute;
    std::vector<std::pair<int, int>> occupied;
};

// A row holds the request in its first fields and the expected outcome from the landed minute on.
// Times are minutes, and the test converts them to seconds.
struct PushCase {
    const char* name;
    std::vector<PushBlock> day;
    // The landing may differ from this: 607 lands on 605 by the five-minute grid, and 630 lands on
    // 660 when an event holds 600 to 660.
    int requestedMinute;
    int draggedMinutes;
    // A positive value replaces the dragged block's length. With 30 in place of 60, a drop at 600
    // ends at 630 and leaves a block starting there alone. Zero keeps the 60, so that block moves
    // to 660.
    std::optional<int> originMinutes;
    // Tells which sitting of the dragged task is the one being moved. With 840, that block leaves
    // its place and the sitting at 600 is pushed to 660 like other work. Without a value, both
    // sittings leave and only the landed one remains.
    std::optional<int> preDragMinute;
    // Tried in the given order. A pushed block of 90 minutes passes over a first window of 60
    // minutes and goes to the next one.
    std::vector<PushWindow> overflow;
    int landedMinute;
    int landedMinutes;
    // Counts the pushed blocks of other tasks. Another sitting of the dragged task that moves from
    // 600 to 660 leaves this at zero.
    int displaced;
    // Every block of the result by task, in result order, as start minutes.
    std::map<QString, std::vector<int>> starts;
};

const Date kPushDay = berlin(2026, 12, 15);
// 07:00 is earlier than every block and request in the tables, the earliest of which start at
// minute 540, or 09:00.
const Date kPushNow = berlin(2026, 12, 15, 7, 0);

// Minutes may go past 1440 to reach the next day: 1440 + 600 is 10:00 on 16 December. Plain
// seconds are enough, as no clock change falls between these days.
Date pushMinute(int minute)
{
    return kPushDay + minute * 60.0;
}

ScheduledBlockRef pushBlock(const PushBlock& wanted)
{
    ScheduledBlockRef block =
        ScheduledBlock::make(QString::fromLatin1(wanted.taskID), pushMinute(wanted.startMinute), SchedulingState::suggested, wanted.minutes * 60.0, 0.0);
    switch (wanted.kind) {
    case PushKind::work: break;
    case PushKind::event: block->isCalendarEvent = true; break;
    case PushKind::practice: block->isHabitBlock = true; break;
    case PushKind::locked: block->isLockedToTime = true; break;
    case PushKind::completed: block->isCompleted = true; break;
    case PushKind::intent: block->intentBlockID = QStringLiteral("intent"); break;
    case PushKind::recovery: block->isActiveRecovery = true; break;
    case PushKind::breakBlock: block->isBreak = true; break;
    case PushKind::breathing: block->isBreathingRoom = true; break;
    case PushKind::underWay: break;
    }
    return block;
}

class DragPushPlannerTable : public testing::TestWithParam<PushCase> {};

TEST_P(DragPushPlannerTable, LandsTheBlockAndPushesWhatItCovers)
{
    const PushCase& c = GetParam();
    DragPushRequest request;
    for (const PushBlock& wanted : c.day) {
        request.dayBlocks.push_back(pushBlock(wanted));
        if (wanted.kind == PushKind::underWay)
            request.underWay = request.dayBlocks.back();
    }
    // The start at 14:00 only belongs to the template. The landing comes from the requested start,
    // and the template must still be at 14:00 afterwards.
    request.dragged = pushBlock(PushBlock{"X", 14 * 60, c.draggedMinutes});
    request.taskID = QStringLiteral("X");
    request.requestedStart = pushMinute(c.requestedMinute);
    // Left unset when the row has no value, so that a missing duration and a zero one reach the
    // planner as different requests.
    if (c.originMinutes)
        request.originDuration = *c.originMinutes * 60.0;
    if (c.preDragMinute)
        request.preDragTime = pushMinute(*c.preDragMinute);
    request.now = kPushNow;
    request.dayEnd = pushMinute(1440);
    for (const PushWindow& window : c.overflow) {
        DragOverflowDay day{DateInterval{pushMinute(window.startMinute), pushMinute(window.endMinute)}, {}};
        for (const auto& taken : window.occupied)
            day.occupied.push_back(DateInterval{pushMinute(taken.first), pushMinute(taken.second)});
        request.overflowDays.push_back(day);
    }
    const Date templateStart = request.dragged->scheduledTime();

    const DragPushOutcome outcome = MirnArch::planDragPush(request);

    EXPECT_EQ(outcome.landed->scheduledTime(), pushMinute(c.landedMinute));
    EXPECT_EQ(outcome.landed->duration(), c.landedMinutes * 60.0);
    EXPECT_TRUE(outcome.landed->isLockedToTime);
    EXPECT_EQ(outcome.displacedCount, c.displaced);
    EXPECT_EQ(request.dragged->scheduledTime(), templateStart) << "the template itself is left alone";
    std::map<QString, std::vector<int>> starts;
    // Blocks of one task are gathered in result order, so a task with several sittings also shows
    // the order of its starts.
    for (const ScheduledBlockRef& block : outcome.blocks)
        starts[block->taskID()].push_back(static_cast<int>((block->scheduledTime() - kPushDay) / 60.0));
    EXPECT_EQ(starts, c.starts);
    // Equal starts pass, as they must: a block pushed to 660 shares that minute with a break that
    // stayed there.
    EXPECT_TRUE(std::is_sorted(outcome.blocks.begin(), outcome.blocks.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    }));
}

// Open from 09:00 to 17:00 on the next day with the first hour taken, so the earliest free start
// is 1440 + 600.
const PushWindow kNextDay{1440 + 540, 1440 + 1020, {{1440 + 540, 1440 + 600}}};

// A drop at 570 for an hour covers A at 540 and B at 600, so A moves to 630, where the drop ends,
// and B follows at 690. Past the day's end, overflow days come in: A, 90 minutes long under a drop
// from 1320 to 1440, goes to 1440 + 600 on the next day. Without an overflow day it stays at 1440,
// past midnight. Two pushed hours share one overflow day, at 600 and 660 of it.
INSTANTIATE_TEST_SUITE_P(
    Cases, DragPushPlannerTable,
    testing::Values(
        PushCase{"OntoFreeTime", {{"A", 540, 60}}, 660, 60, {}, {}, {}, 660, 60, 0, {{"A", {540}}, {"X", {660}}}},
        PushCase{"CoversTwoBlocksThatMoveInOrder", {{"A", 540, 60}, {"B", 600, 60}}, 570, 60, {}, {}, {}, 570, 60, 2,
                 {{"A", {630}}, {"B", {690}}, {"X", {570}}}},
        PushCase{"RequestSnapsToTheFiveMinuteGrid", {}, 607, 30, {}, {}, {}, 605, 30, 0, {{"X", {605}}}},
        PushCase{"FixedBlocksStayAndTheLandingAvoidsThem",
                 {{"__calendar_event__E", 600, 60, PushKind::event}, {"P", 720, 30, PushKind::practice},
                  {"L", 780, 30, PushKind::locked}, {"C", 840, 30, PushKind::completed}, {"I", 900, 30, PushKind::intent},
                  {"R", 960, 30, PushKind::recovery}},
                 630, 60, {}, {}, {}, 660, 60, 0,
                 {{"__calendar_event__E", {600}}, {"P", {720}}, {"L", {780}}, {"C", {840}}, {"I", {900}}, {"R", {960}}, {"X", {660}}}},
        PushCase{"TheBlockUnderWayStaysAndTheLandingGoesRoundIt", {{"U", 600, 30, PushKind::underWay}, {"A", 630, 30}}, 600, 60, {}, {},
                 {}, 630, 60, 1, {{"A", {690}}, {"U", {600}}, {"X", {630}}}},
        PushCase{"BreaksNeitherMoveNorBlock",
                 {{"A", 600, 60}, {"__break__", 660, 15, PushKind::breakBlock}, {"__breathing_room__", 675, 15, PushKind::breathing}},
                 600, 60, {}, {}, {}, 600, 60, 1, {{"A", {660}}, {"__break__", {660}}, {"__breathing_room__", {675}}, {"X", {600}}}},
        PushCase{"AnotherSittingOfTheDraggedTaskMovesUncounted", {{"X", 600, 60}, {"X", 840, 60}}, 600, 60, {}, 840, {}, 600, 60, 0,
                 {{"X", {600, 660}}}},
        PushCase{"WithoutAPreDragStartEveryBlockOfTheTaskLeaves", {{"X", 600, 60}, {"X", 840, 60}}, 600, 60, {}, {}, {}, 600, 60, 0,
                 {{"X", {600}}}},
        PushCase{"OriginDurationReplacesTheTemplates", {{"A", 630, 30}}, 600, 60, 30, {}, {}, 600, 30, 0, {{"A", {630}}, {"X", {600}}}},
        PushCase{"ZeroOriginDurationKeepsTheTemplates", {{"A", 630, 30}}, 600, 60, 0, {}, {}, 600, 60, 1, {{"A", {660}}, {"X", {600}}}},
        PushCase{"PastMidnightGoesToTheFirstOverflowDayWithRoom", {{"A", 1320, 90}}, 1320, 120, {}, {},
                 {PushWindow{1440 + 540, 1440 + 600, {}}, kNextDay}, 1320, 120, 1, {{"A", {1440 + 600}}, {"X", {1320}}}},
        PushCase{"NoOverflowRoomKeepsItOnTheDayPastMidnight", {{"A", 1320, 90}}, 1320, 120, {}, {}, {}, 1320, 120, 1,
                 {{"A", {1440}}, {"X", {1320}}}},
        PushCase{"PushedBlocksShareAnOverflowDay", {{"A", 1320, 60}, {"B", 1380, 60}}, 1320, 120, {}, {}, {kNextDay}, 1320, 120, 2,
                 {{"A", {1440 + 600}}, {"B", {1440 + 660}}, {"X", {1320}}}}),
    [](const testing::TestParamInfo<PushCase>& info) { return std::string(info.param.name); });

struct BreakCase {
    const char* name;
    std::vector<PushBlock> blocks;
    // Every block of the result by task, as start minutes.
    std::map<QString, std::vector<int>> starts;
};

class BreaksClearOfWorkTable : public testing::TestWithParam<BreakCase> {};

// The target day, whose breaks may go until 17:00, and the next day, whose breaks stay where they are.
TEST_P(BreaksClearOfWorkTable, ABreakUnderWorkFollowsTheWorkOrIsLeftOut)
{
    std::vector<ScheduledBlockRef> blocks;
    for (const PushBlock& wanted : GetParam().blocks)
        blocks.push_back(pushBlock(wanted));
    // Keeps the input order, so that each block can be matched by index with its row after the
    // call.
    const std::vector<ScheduledBlockRef> before = blocks;

    // Pairs the span of a day with the time by which its moved breaks must end, here 17:00. The
    // next day has no entry, so a break under work there is not touched.
    const std::vector<ScheduledBlockRef> result =
        DragPushPlanner::breaksClearOfWork(blocks, {{DateInterval{pushMinute(0), pushMinute(1440)}, pushMinute(17 * 60)}});

    std::map<QString, std::vector<int>> starts;
    for (const ScheduledBlockRef& block : result)
        starts[block->taskID()].push_back(static_cast<int>((block->scheduledTime() - kPushDay) / 60.0));
    EXPECT_EQ(starts, GetParam().starts);
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i]->scheduledTime(), pushMinute(GetParam().blocks[i].startMinute)) << "the given blocks are left alone";
}

// A break from 600 to 620 between work ending at 600 and starting at 620 is free, since touching
// is not overlapping. Under work from 590 to 650, with more from 650 to 680, the break skips both
// and starts at 680. One of 20 minutes under work ending at 1020 would end at 1040, past 17:00,
// and is dropped. So is one that would move to 600 while another break holds 605 to 615.
INSTANTIATE_TEST_SUITE_P(
    Cases, BreaksClearOfWorkTable,
    testing::Values(
        BreakCase{"AFreeBreakStays", {{"A", 540, 60}, {"__break__", 600, 20, PushKind::breakBlock}, {"B", 620, 60}},
                  {{"A", {540}}, {"__break__", {600}}, {"B", {620}}}},
        BreakCase{"FollowsTheWholeRunOfWorkOverIt",
                  {{"A", 540, 60}, {"__break__", 600, 20, PushKind::breakBlock}, {"B", 590, 60}, {"C", 650, 30}},
                  {{"A", {540}}, {"__break__", {680}}, {"B", {590}}, {"C", {650}}}},
        BreakCase{"LeftOutWhenItWouldRunPastTheDaysEnd", {{"A", 960, 60}, {"__break__", 990, 20, PushKind::breakBlock}},
                  {{"A", {960}}}},
        BreakCase{"LeftOutWhenAnotherBreakHoldsThatTime",
                  {{"A", 540, 60}, {"__break__", 570, 20, PushKind::breakBlock}, {"__break__", 605, 10, PushKind::breakBlock}},
                  {{"A", {540}}, {"__break__", {605}}}},
        BreakCase{"AnEventCountsAsWorkButBreathingRoomDoesNot",
                  {{"__calendar_event__E", 600, 60, PushKind::event}, {"__break__", 630, 20, PushKind::breakBlock},
                   {"__breathing_room__", 660, 30, PushKind::breathing}},
                  {{"__calendar_event__E", {600}}, {"__break__", {660}}, {"__breathing_room__", {660}}}},
        BreakCase{"OtherDaysAreLeftAsTheyAre", {{"A", 1440 + 540, 60}, {"__break__", 1440 + 560, 20, PushKind::breakBlock}},
                  {{"A", {1440 + 540}}, {"__break__", {1440 + 560}}}}),
    [](const testing::TestParamInfo<BreakCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace mirn::test
