// One day placement with 40 open tasks of mixed sizes, loads and due dates around six meetings.
#include "BenchTasks.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/SchedulingEngine.h"

#include <benchmark/benchmark.h>

#include <QTimeZone>

namespace {

using mirn::platform::Date;

void BM_PlaceDay40Tasks(benchmark::State& state)
{
    const mirn::platform::Calendar calendar(QTimeZone("Europe/Berlin"));
    const Date day = calendar.startOfDay(Date::now()) + 86400.0 * 2;
    mirn::platform::ManualClock clock(calendar.startOfDay(Date::now()));
    mirn::platform::DefaultsStore defaults(QStringLiteral("day-placement-bench"));
    mirn::FatigueTracker fatigue(nullptr, clock, [calendar] { return calendar; });
    mirn::EnergyProfileManager profile(defaults);
    mirn::SchedulingEngine engine(fatigue, profile, clock, [calendar] { return calendar; });

    mirn::DayPlacementRequest request;
    request.day = day;
    request.ignoresWorkAheadCap = true;
    for (mirn::DayAvailability& hours : request.preferences.availability.days) {
        hours.startMinute = 8 * 60;
        hours.endMinute = 20 * 60;
        hours.edgeMinute.reset();
        hours.gaps.clear();
    }
    request.tasks = mirn::bench::mixedTasks(40, calendar, day, 6, 600.0, 300.0, 20);
    std::vector<mirn::platform::CalendarEvent> events;
    for (int i = 0; i < 6; ++i) {
        mirn::platform::CalendarEvent event;
        event.eventIdentifier = QStringLiteral("event-%1").arg(i);
        event.startDate = day + (9.0 + 1.7 * i) * 3600.0;
        event.endDate = event.startDate + 2700.0;
        events.push_back(event);
    }
    for (auto _ : state) {
        auto blocks = engine.placeDay(events, request);
        benchmark::DoNotOptimize(blocks);
    }
}
BENCHMARK(BM_PlaceDay40Tasks)->Unit(benchmark::kMillisecond);

}  // namespace
