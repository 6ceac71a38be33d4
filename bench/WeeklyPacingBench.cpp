// One weekly pacing run over 14 days with 300 open tasks of mixed sizes, loads and due dates.
#include "model/SchedulingPreferencesSnapshot.h"
#include "BenchTasks.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <benchmark/benchmark.h>

namespace {

using mirn::platform::Date;

void BM_AssignTasks300Over14Days(benchmark::State& state)
{
    const mirn::platform::Calendar calendar(QTimeZone("Europe/Berlin"));
    const Date today = calendar.startOfDay(Date::now());
    mirn::SchedulingPreferencesSnapshot preferences;
    for (mirn::DayAvailability& day : preferences.availability.days) {
        day.startMinute = 540;
        day.endMinute = 1080;
    }
    const std::vector<mirn::UnifiedTask> tasks = mirn::bench::mixedTasks(300, calendar, today, 40, 900.0, 600.0, 30);
    mirn::WeeklyPacingEngine::DayMap paced, free;
    for (int i = 0; i < 14; ++i) {
        const Date day = calendar.startOfDay(calendar.addingDays(i, today));
        paced[day] = 0.6 * 9 * 3600.0;
        free[day] = 9 * 3600.0;
    }
    const mirn::WeeklyPacingEngine engine;
    for (auto _ : state) {
        auto result = engine.assignTasks(tasks, today, 14, paced, preferences, std::nullopt, paced, {}, true, true, free,
                                         free);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_AssignTasks300Over14Days)->Unit(benchmark::kMillisecond);

}  // namespace
