// Practice time may be laid over breathing room. A placed day that holds such an overlap must pass
// unharmed through what reads placed days: the window's minute conservation, the calendar overlap drop
// and the work sums.
#include "DayPlacementTestSupport.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mirn::test {
namespace {

TEST(PlacedDayOverlap, PracticeOverBreathingRoomIsToleratedByWhatReadsThePlacedDay)
{
    const platform::Date day = berlin(2025, 3, 11);
    DayFixture fixture(berlin(2025, 3, 10, 18), day);
    fixture.request.tasks = {placerTask(QStringLiteral("report"), 5400.0, 0.5)};
    fixture.request.practicePortions = {
        {QStringLiteral("6F1A4C0E-0000-4000-8000-00000000000A"), QStringLiteral("Piano"), 40, 0.5, true}};
    fixture.events = {placerEvent(QStringLiteral("standup"), berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 9, 30))};

    const std::vector<ScheduledBlockRef> blocks = fixture.place();

    // The placer laid the practice over a breathing-room block.
    const auto practice = std::find_if(blocks.begin(), blocks.end(), [](const ScheduledBlockRef& b) { return b->isHabitBlock; });
    ASSERT_NE(practice, blocks.end());
    const bool overRoom = std::any_of(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& b) {
        return b->isBreathingRoom == true &&
               SchedulingEngine::intervalsOverlap({b->scheduledTime(), b->endTime()},
                                                  {(*practice)->scheduledTime(), (*practice)->endTime()});
    });
    ASSERT_TRUE(overRoom) << "the fixture must show the overlap";

    // Minute conservation counts the task's own work once; practice and breathing room are not its work.
    double taskSeconds = 0.0;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->taskID() == QStringLiteral("report") && isWorkBlock(*block))
            taskSeconds += block->duration();
    }
    EXPECT_DOUBLE_EQ(taskSeconds, 5400.0);
    ConservationCheck::Input check;
    check.taskIDs = {QStringLiteral("report")};
    check.blocks = blocks;
    check.declaredSeconds = {{QStringLiteral("report"), 5400.0}};
    const ConservationCheck::Result conservation = ConservationCheck::check(check);
    ASSERT_EQ(conservation.rows.size(), 1u);
    EXPECT_DOUBLE_EQ(conservation.rows[0].rendered, 5400.0);
    EXPECT_DOUBLE_EQ(conservation.rows[0].overrunSeconds, 0.0);
    EXPECT_DOUBLE_EQ(conservation.totalUnaccountedSeconds, 0.0);

    // The calendar overlap drop keeps every block: the overlap is not with an event.
    const auto drop = SchedulingEngine::dropCalendarOverlaps(
        SchedulingEngine::assembledBlocks(blocks), {{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 9, 30)}});
    EXPECT_EQ(drop.kept.size(), blocks.size());
    EXPECT_TRUE(drop.dropped.isEmpty());

    // The day's blocks stay in start order with the practice among them, and nothing was left unplaced.
    EXPECT_TRUE(std::is_sorted(blocks.begin(), blocks.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    }));
    EXPECT_TRUE(fixture.engine().lastUnplacedTaskIDs.isEmpty());
}

}  // namespace
}  // namespace mirn::test
