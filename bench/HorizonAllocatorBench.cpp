// The horizon allocation of 40 projects over a 12-week horizon, placing on the first 14 days as the day
// plan does: allocation run, second placement week and the week-by-week forecast.
#include "scheduling/HorizonAllocator.h"

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

using mirn::platform::Date;

mirn::AllocatorInput fortyProjectsOverTwelveWeeks()
{
    mirn::AllocatorInput input;
    input.calendar = mirn::platform::Calendar(QTimeZone("Europe/Berlin"));
    input.today = input.calendar.startOfDay(input.calendar.date({2026, 12, 14, 0, 0, 0, {}, {}, {}}).value());
    for (int i = 0; i < 84; ++i) {
        const bool weekend = i % 7 >= 5;
        const double hours = weekend ? 0.0 : 3.0 + (i % 3);
        input.days.push_back({hours, 6.0, hours > 0.0 ? 3.5 : 0.0});
    }
    for (int i = 0; i < 40; ++i) {
        // Deadlines from tomorrow to the last day of the horizon, a few overdue; mixed sizes and loads.
        const int due = i < 3 ? -i : 1 + (i * 83) / 39;
        input.projects.push_back({QStringLiteral("project-%1").arg(i, 2, 10, QChar('0')), 2.5 + (i * 7) % 30,
                                  input.calendar.startOfDay(input.calendar.addingDays(due, input.today)),
                                  0.1 + 0.08 * (i % 11), 1.0, 1.25, 0});
    }
    std::stable_sort(input.projects.begin(), input.projects.end(),
                     [](const mirn::AllocatorProject& a, const mirn::AllocatorProject& b) {
                         return a.deadline != b.deadline ? a.deadline < b.deadline : a.id < b.id;
                     });
    input.placementDayCount = 14;
    return input;
}

void BM_HorizonPlan40ProjectsOver12Weeks(benchmark::State& state)
{
    const mirn::AllocatorInput input = fortyProjectsOverTwelveWeeks();
    for (auto _ : state) {
        auto result = mirn::HorizonAllocator::plan(input, 1.0);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_HorizonPlan40ProjectsOver12Weeks)->Unit(benchmark::kMillisecond);

}  // namespace
