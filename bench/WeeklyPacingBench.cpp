// One weekly pacing run over 14 days with 300 open tasks of mixed sizes, loads and due dates; and the
// run of the composition over the heavy fortnight's mix at 3,000 to 30,000 tasks.
#include "model/SchedulingPreferencesSnapshot.h"
#include "BenchTasks.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/WeeklyPacingEngine.h"
#include "support/HeavyFortnight.h"

#include <benchmark/benchmark.h>

namespace {

using mirn::platform::Date;

// Builds the tasks, preferences and day maps once, before the loop, so an iteration times just one
// assignTasks call over the same inputs and the freeing of its result.
void BM_AssignTasks300Over14Days(benchmark::State& state)
{
    const mirn::platform::Calendar calendar(QTimeZone("Europe/Berlin"));
    // The window starts at the real current day, so its weekdays, and whether a clock change falls
    // inside it, depend on when the benchmark is run.
    const Date today = calendar.startOfDay(Date::now());
    mirn::SchedulingPreferencesSnapshot preferences;
    // Minutes 540 to 1080 make a nine-hour day, which has to agree with the 9 * 3600 seconds
    // entered in the maps below.
    for (mirn::DayAvailability& day : preferences.availability.days) {
        day.startMinute = 540;
        day.endMinute = 1080;
    }
    const std::vector<mirn::UnifiedTask> tasks = mirn::bench::mixedTasks(300, calendar, today, 40, 900.0, 600.0, 30);
    mirn::WeeklyPacingEngine::DayMap paced, free;
    for (int i = 0; i < 14; ++i) {
        // Stepping by calendar days and taking the start of the day again keeps each key on a
        // local midnight, even when a 23- or 25-hour day lies in between.
        const Date day = calendar.startOfDay(calendar.addingDays(i, today));
        // 60% of the nine hours: 0.6 * 32,400 = 19,440 seconds a day.
        paced[day] = 0.6 * 9 * 3600.0;
        free[day] = 9 * 3600.0;
    }
    const mirn::WeeklyPacingEngine engine;
    for (auto _ : state) {
        // The same map serves as the day's longest free stretch and as its total free time, so
        // each day counts as one unbroken gap.
        auto result = engine.assignTasks(tasks, today, 14, paced, preferences, std::nullopt, paced, {}, true, true, free,
                                         free);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AssignTasks300Over14Days)->Unit(benchmark::kMillisecond);

// The heavy fortnight's tasks with the engine's clock at 07:00 on its first day, paced as the window
// composition paces them (the day capacities from the fortnight's events).
void BM_AssignTasksHeavyFortnight(benchmark::State& state)
{
    using mirn::fixtures::HeavyFortnight;
    const HeavyFortnight fortnight =
        HeavyFortnight::make("Europe/Berlin", QDate(2025, 3, 10), static_cast<int>(state.range(0)));
    // A fixed date and a manual clock give each run the same starting time, whatever the day it is
    // run on.
    mirn::platform::ManualClock clock(fortnight.windowStart + 7 * 3600.0);
    const mirn::platform::Calendar calendar = fortnight.calendar;
    mirn::platform::DefaultsStore defaults(QStringLiteral("weekly-pacing-bench"));
    mirn::FatigueTracker fatigue(nullptr, clock, [calendar] { return calendar; });
    mirn::EnergyProfileManager profile(defaults);
    mirn::SchedulingEngine engine(fatigue, profile, clock, [calendar] { return calendar; });
    const std::vector<mirn::UnifiedTask> tasks = fortnight.unifiedTasks();
    const mirn::SchedulingPreferencesSnapshot preferences = fortnight.preferences();
    // Worked out once ahead of the loop, so its cost is not in the measured time.
    const mirn::WeeklyPacingEngine::DayCapacities capacities = mirn::DeadlineFeasibility::dailyCapacities(
        engine, fortnight.windowStart, HeavyFortnight::kDays, fortnight.eventSnapshots(), preferences);
    mirn::WeeklyPacingEngine pacing;
    // The empty owner makes this a pointer that shares no ownership and never deletes the engine,
    // which lives on the stack; the engine must stay declared before pacing so that it outlives
    // it.
    pacing.schedulingEngine = std::shared_ptr<const mirn::SchedulingEngine>(std::shared_ptr<const mirn::SchedulingEngine>(), &engine);
    std::size_t dealt = 0;
    for (auto _ : state) {
        auto result = pacing.assignTasks(tasks, fortnight.windowStart, HeavyFortnight::kDays, capacities.pacedSeconds,
                                         preferences, std::nullopt, capacities.wholeDayPacedSeconds, {}, true, true,
                                         capacities.longestFreeSeconds, capacities.freeSeconds);
        // Overwritten on each pass, so the counter reports the last result's entries and not a
        // sum.
        dealt = result.reservedSeconds.size();
        benchmark::DoNotOptimize(result);
    }
    state.counters["dealt"] = static_cast<double>(dealt);
}
BENCHMARK(BM_AssignTasksHeavyFortnight)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace
