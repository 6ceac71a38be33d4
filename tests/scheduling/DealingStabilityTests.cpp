#include "SchedulingTestSupport.h"

#include "scheduling/WeeklyPacingEngine.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;
using DayMap = WeeklyPacingEngine::DayMap;

// Monday 14 December 2026, 08:00 in Berlin, a five-day window open 09:00-17:00. A task's estimate grows
// by half an hour: what pacing deals the other tasks stays as it was.
struct DealingStability : ::testing::Test {
    test::EngineHarness harness{berlin(2026, 12, 14, 8)};
    WeeklyPacingEngine pacing;
    SchedulingPreferencesSnapshot preferences = test::openEveryDay(540, 1020);
    Date start = berlin(2026, 12, 14);

    DealingStability() { pacing.schedulingEngine = harness.engine; }

    Date day(int i) const
    {
        const platform::Calendar cal = harness.calendar();
        return cal.startOfDay(cal.addingDays(i, start));
    }

    struct Task {
        const char* id;
        int minutes;
        std::optional<int> dueDay;
    };

    // The reservations of every task but `grown`, dealt with `grown` `extraMinutes` longer.
    std::map<QString, DayMap> othersDealt(const std::vector<int>& pacedMinutes, const std::vector<Task>& tasks,
                                          const QString& grown, int extraMinutes)
    {
        DayMap paced;
        DayMap free;
        for (std::size_t i = 0; i < pacedMinutes.size(); ++i) {
            paced[day(int(i))] = pacedMinutes[i] * 60.0;
            free[day(int(i))] = pacedMinutes[i] * 60.0 / 0.6;
        }
        std::vector<UnifiedTask> unified;
        for (const Task& task : tasks) {
            const std::optional<Date> due = task.dueDay ? std::optional<Date>(day(*task.dueDay)) : std::nullopt;
            const int minutes = task.minutes + (grown == task.id ? extraMinutes : 0);
            unified.emplace_back(test::reminder(task.id, due), test::meta(task.id, minutes * 60.0));
        }
        WeeklyPacingEngine::AssignmentResult result =
            pacing.assignTasks(unified, harness.clock.now(), int(pacedMinutes.size()), paced, preferences, std::nullopt,
                               paced, {}, true, true, free, free);
        result.reservedSeconds.erase(grown);
        return result.reservedSeconds;
    }
};

TEST_F(DealingStability, GrowingOneTaskLeavesTheOthersOnTheirDays)
{
    struct Case {
        const char* name;
        std::vector<int> pacedMinutes;
        std::vector<Task> tasks;
        const char* grown;
    };
    const std::vector<Case> cases{
        // A day was chosen by the minutes of room it had left, which the grown task's booking tipped.
        {"an hour a day", {60, 60, 60, 60, 60},
         {{"t0", 60, 1}, {"t1", 45, {}}, {"t2", 45, 1}, {"t3", 105, 1}, {"t4", 120, {}}}, "t2"},
        {"uneven days", {60, 120, 120, 180, 60}, {{"t0", 90, {}}, {"t1", 120, 1}, {"t2", 45, {}}, {"t3", 105, {}}}, "t2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = othersDealt(c.pacedMinutes, c.tasks, c.grown, 0);
        const auto after = othersDealt(c.pacedMinutes, c.tasks, c.grown, 30);
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(before, after);
    }
}

}  // namespace
}  // namespace mirn
