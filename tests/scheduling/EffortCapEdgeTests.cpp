#include "DayPlacementTestSupport.h"

#include <gtest/gtest.h>

namespace mirn::test {
namespace {

// The person's effort cap for the day admits a task only while what is left of it holds the task's
// minimum piece, even when the task asks less than that piece today.
TEST(EffortCapEdge, DefersWhenTheCapLeftIsBelowTheMinimumPiece)
{
    struct Case {
        const char* name;
        double estimate;
        double load;
        double cap;
        double expectedPlaced;  // 0: deferred by the cap
    };
    const Case cases[] = {
        {"cap exactly the piece", 3600.0, 0.5, 1500.0, 1500.0},
        {"cap a second short of the piece", 3600.0, 0.5, 1499.0, 0.0},
        {"short task, cap below the piece", 1200.0, 0.5, 1400.0, 0.0},
        {"light task, cap at its piece", 1200.0, 0.2, 900.0, 900.0},
        {"heavy task, cap below its piece", 1200.0, 0.8, 2400.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DayFixture fixture(berlin(2026, 3, 2, 7), berlin(2026, 3, 2));
        UnifiedTask task = placerTask(QStringLiteral("capped"), c.estimate, c.load);
        task.meta()->setTodayEffortCapDay(berlin(2026, 3, 2));
        task.meta()->setTodayEffortCapSeconds(c.cap);
        fixture.request.tasks = {task};

        const std::vector<ScheduledBlockRef> blocks = fixture.place();

        double placed = 0.0;
        for (const ScheduledBlockRef& block : blocks) {
            if (block->taskID() == QStringLiteral("capped") && !block->isBreathingRoom.value_or(false))
                placed += block->duration();
        }
        EXPECT_DOUBLE_EQ(placed, c.expectedPlaced);
        EXPECT_EQ(fixture.engine().lastDeferredByCapIDs.contains(QStringLiteral("capped")), c.expectedPlaced == 0.0);
    }
}

// Work due today that its cap for the day holds back takes no room from later work for what the cap
// would not let it lay: the later work keeps its whole sitting.
TEST(EffortCapEdge, CappedDueWorkTakesNoRoomFromLaterWork)
{
    struct Case {
        double cap;
        double dueEstimate;
        double laterEstimate;
        double laterLoad;
    };
    const Case cases[] = {
        {2100.0, 4200.0, 3300.0, 0.6},
        {900.0, 3600.0, 2700.0, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap);
        DayFixture fixture(berlin(2026, 3, 3, 21), berlin(2026, 3, 4));
        UnifiedTask due = placerTask(QStringLiteral("due"), c.dueEstimate, 0.5, berlin(2026, 3, 4, 14));
        due.meta()->setTodayEffortCapDay(berlin(2026, 3, 4));
        due.meta()->setTodayEffortCapSeconds(c.cap);
        fixture.request.tasks = {due, placerTask(QStringLiteral("later"), c.laterEstimate, c.laterLoad)};

        const std::vector<ScheduledBlockRef> blocks = fixture.place();

        std::map<QString, double> placed;
        for (const ScheduledBlockRef& block : blocks) {
            if (isPlacedWorkBlock(*block))
                placed[block->taskID()] += block->duration();
        }
        EXPECT_DOUBLE_EQ(placed[QStringLiteral("due")], c.cap);
        EXPECT_DOUBLE_EQ(placed[QStringLiteral("later")], c.laterEstimate);
        EXPECT_FALSE(fixture.engine().lastUnplacedTaskIDs.contains(QStringLiteral("later")));
    }
}

}  // namespace
}  // namespace mirn::test
