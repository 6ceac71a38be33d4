// One day placement with 40 open tasks of mixed sizes, loads and due dates around six meetings; and one
// of a long list on a day whose evening edge comes an hour after it opens, where the edge turns down
// nearly every task (PlaceDayPastTheEdge: 3,000 and 10,000 tasks).
#include "BenchTasks.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/SchedulingEngine.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

#include <limits>
#include <optional>

namespace {

using mirn::platform::Date;

// An engine over a manual clock in Berlin, and a request for the day after tomorrow open from 08:00 to
// `endHour` with the evening's edge at `edgeHour` (none when not given), no gaps, work ahead uncapped.
struct PlacementBench {
    PlacementBench(int endHour, std::optional<int> edgeHour)
    {
        request.day = day;
        request.ignoresWorkAheadCap = true;
        for (mirn::DayAvailability& hours : request.preferences.availability.days) {
            hours.startMinute = 8 * 60;
            hours.endMinute = endHour * 60;
            hours.edgeMinute = edgeHour ? std::optional<qint64>(*edgeHour * 60) : std::nullopt;
            hours.gaps.clear();
        }
    }

    const mirn::platform::Calendar calendar{QTimeZone("Europe/Berlin")};
    const Date day = calendar.startOfDay(Date::now()) + 86400.0 * 2;
    mirn::platform::ManualClock clock{calendar.startOfDay(Date::now())};
    mirn::platform::DefaultsStore defaults{QStringLiteral("day-placement-bench")};
    mirn::FatigueTracker fatigue{nullptr, clock, [this] { return calendar; }};
    mirn::EnergyProfileManager profile{defaults};
    mirn::SchedulingEngine engine{fatigue, profile, clock, [this] { return calendar; }};
    mirn::DayPlacementRequest request;
};

void BM_PlaceDay40Tasks(benchmark::State& state)
{
    PlacementBench bench(20, std::nullopt);
    bench.request.tasks = mirn::bench::mixedTasks(40, bench.calendar, bench.day, 6, 600.0, 300.0, 20);
    std::vector<mirn::platform::CalendarEvent> events;
    for (int i = 0; i < 6; ++i) {
        mirn::platform::CalendarEvent event;
        event.eventIdentifier = QStringLiteral("event-%1").arg(i);
        event.startDate = bench.day + (9.0 + 1.7 * i) * 3600.0;
        event.endDate = event.startDate + 2700.0;
        events.push_back(event);
    }
    for (auto _ : state) {
        auto blocks = bench.engine.placeDay(events, bench.request);
        benchmark::DoNotOptimize(blocks);
    }
}
BENCHMARK(BM_PlaceDay40Tasks)->Unit(benchmark::kMillisecond);

void BM_PlaceDayPastTheEdge(benchmark::State& state)
{
    PlacementBench bench(22, 9);
    bench.request.dailyCeilingSeconds = std::numeric_limits<double>::infinity();
    // Due a week and more after the day: none of it is pressed enough to cross the edge.
    bench.request.tasks = mirn::bench::mixedTasks(static_cast<int>(state.range(0)), bench.calendar,
                                                  bench.calendar.addingDays(7, bench.day), 20, 900.0, 300.0, 4);
    for (auto _ : state) {
        auto blocks = bench.engine.placeDay(std::vector<mirn::platform::CalendarEvent>(), bench.request);
        benchmark::DoNotOptimize(blocks);
    }
    state.counters["deferredByEdge"] = static_cast<double>(bench.engine.lastDeferredByEdgeIDs.size());
}
BENCHMARK(BM_PlaceDayPastTheEdge)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
