#include "SchedulingTestSupport.h"

#include "scheduling/WeeklyPacingEngine.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;
using DayMap = WeeklyPacingEngine::DayMap;

// A run keeps what it reads of each task (its demand, its due day) only while it lasts: the next run
// over the very same task objects must see their records as they are by then.
TEST(PacingRunBookkeeping, ASecondRunReadsTheSameTaskObjectsAfresh)
{
    test::EngineHarness harness{berlin(2026, 12, 14, 8)};
    WeeklyPacingEngine pacing;
    pacing.schedulingEngine = harness.engine;
    const SchedulingPreferencesSnapshot preferences = test::openEveryDay(540, 1020);
    const platform::Calendar cal = harness.calendar();
    const Date start = berlin(2026, 12, 14);
    const auto day = [&](int i) { return cal.startOfDay(cal.addingDays(i, start)); };
    DayMap paced, free;
    for (int i = 0; i < 14; ++i) {
        paced[day(i)] = 14400.0;
        free[day(i)] = 24000.0;
    }
    // Without whole-day capacities the healthy fill stays out: the bookings are the pacing's own.
    const auto run = [&](const UnifiedTask& task) {
        return pacing.assignTasks({task}, harness.clock.now(), 14, paced, preferences, std::nullopt, DayMap{}, {},
                                  true, true, free, free);
    };

    const auto reminder = test::reminder("t", berlin(2026, 12, 16, 17));
    const auto record = test::meta("t", 1800);
    const UnifiedTask task(reminder, record);
    const auto reserved = [](const WeeklyPacingEngine::AssignmentResult& result) {
        double total = 0.0;
        if (const auto it = result.reservedSeconds.find("t"); it != result.reservedSeconds.end())
            for (const auto& entry : it->second)
                total += entry.second;
        return total;
    };

    // Due on Wednesday: all of it is dealt in the window.
    const auto first = run(task);
    EXPECT_DOUBLE_EQ(reserved(first), 1800.0);
    EXPECT_EQ(first.demandPacedHeldSeconds.count("t"), 0u);

    // Twice the work, due two months out: the window takes a share of it and holds the rest. The old
    // due date would deal all of it and hold nothing; the old estimate could hold less than 1800 s.
    record->setEstimatedDuration(3600);
    reminder->dueDateComponents = test::reminder("later", berlin(2027, 2, 12, 17))->dueDateComponents;
    const auto second = run(task);
    ASSERT_EQ(second.demandPacedHeldSeconds.count("t"), 1u);
    const double held = second.demandPacedHeldSeconds.at("t");
    EXPECT_GT(reserved(second), 0.0);
    EXPECT_GT(held, 1800.0);
    EXPECT_LT(held, 3600.0);
    // Nothing of the run stays on the engine.
    EXPECT_EQ(pacing.runMemo, nullptr);
}

// Two open tasks under one id (a list that holds the same reminder twice): the id's reserved seconds
// are what both were given, and it counts as single-day only when all of that lies on one day.
TEST(PacingRunBookkeeping, TasksSharingAnIdAreReservedTogether)
{
    test::EngineHarness harness{berlin(2026, 12, 14, 8)};
    WeeklyPacingEngine pacing;
    pacing.schedulingEngine = harness.engine;
    const SchedulingPreferencesSnapshot preferences = test::openEveryDay(540, 1020);
    const platform::Calendar cal = harness.calendar();
    const Date start = berlin(2026, 12, 14);
    DayMap paced, free;
    for (int i = 0; i < 14; ++i) {
        const Date day = cal.startOfDay(cal.addingDays(i, start));
        paced[day] = 14400.0;
        free[day] = 24000.0;
    }
    const std::vector<UnifiedTask> tasks{UnifiedTask(test::reminder("dup"), test::meta("dup", 1800)),
                                         UnifiedTask(test::reminder("other"), test::meta("other", 1200)),
                                         UnifiedTask(test::reminder("dup"), test::meta("dup", 2400))};
    const auto result = pacing.assignTasks(tasks, harness.clock.now(), 14, paced, preferences, std::nullopt, DayMap{},
                                           {}, true, true, free, free);

    ASSERT_EQ(result.reservedSeconds.count("dup"), 1u);
    const DayMap& dup = result.reservedSeconds.at("dup");
    double total = 0.0;
    for (const auto& entry : dup)
        total += entry.second;
    EXPECT_DOUBLE_EQ(total, 4200.0);
    EXPECT_EQ(result.singleDayAssignedTaskIDs.count("dup"), dup.size() == 1 ? 1u : 0u);
    EXPECT_EQ(result.singleDayAssignedTaskIDs.count("other"), 1u);
    EXPECT_EQ(result.pacingRunways.count("dup"), 1u);
    EXPECT_EQ(result.pacingRunways.count("other"), 1u);
}

}  // namespace
}  // namespace mirn
