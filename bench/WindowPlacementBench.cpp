// Day placement over the heavy fortnight: 300 open tasks, ten timed events and one all-day event a day,
// two intent blocks and three practice portions a day; all 14 days placed in order with runs composed
// and active recovery in force, each day's request built from one weekly pacing run. Target: the 14
// days in at most 70 ms on one core (5 ms a day), Release.
#include "platform/Clock.h"
#include "reading/VectorProjection.h"
#include "platform/DefaultsStore.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/SchedulingEngine.h"
#include "support/HeavyFortnight.h"

#include <benchmark/benchmark.h>

namespace {

using mirn::fixtures::FortnightPlacement;
using mirn::fixtures::HeavyFortnight;

// The engine and its services as the app has them (the bundled keyword database included), with the
// clock at 07:00 on the window's first day.
struct PlacementRig {
    PlacementRig()
        : fortnight(HeavyFortnight::make()), clock(fortnight.windowStart + 7 * 3600.0),
          calendar(fortnight.calendar),
          engine(fatigue, profile, clock, [this] { return calendar; }, mirn::VectorProjection::sharedPointer()),
          placement(FortnightPlacement::make(fortnight, engine))
    {
    }

    HeavyFortnight fortnight;
    mirn::platform::ManualClock clock;
    mirn::platform::Calendar calendar;
    mirn::platform::DefaultsStore defaults{QStringLiteral("window-placement-bench")};
    mirn::FatigueTracker fatigue{nullptr, clock, [this] { return calendar; }};
    mirn::EnergyProfileManager profile{defaults};
    mirn::SchedulingEngine engine;
    FortnightPlacement placement;
};

PlacementRig& rig()
{
    static PlacementRig* const instance = new PlacementRig();
    return *instance;
}

void BM_PlaceFortnight(benchmark::State& state)
{
    PlacementRig& r = rig();
    std::size_t blocks = 0;
    const mirn::SchedulingEngine::PlacementCounters before = r.engine.placementCounters();
    for (auto _ : state) {
        const auto days = r.placement.place(r.engine);
        blocks = 0;
        for (const auto& day : days)
            blocks += day.size();
        benchmark::DoNotOptimize(blocks);
    }
    const mirn::SchedulingEngine::PlacementCounters after = r.engine.placementCounters();
    const double runs = static_cast<double>(state.iterations());
    state.counters["days"] = HeavyFortnight::kDays;
    state.counters["blocks"] = static_cast<double>(blocks);
    state.counters["slotSearches"] = static_cast<double>(after.slotSearches - before.slotSearches) / runs;
    state.counters["slotScorings"] = static_cast<double>(after.slotsScored - before.slotsScored) / runs;
    // Seconds per day, shown by the benchmark library in its own units.
    state.counters["perDay"] = benchmark::Counter(static_cast<double>(state.iterations()) * HeavyFortnight::kDays,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PlaceFortnight)->Unit(benchmark::kMillisecond);

// One day of the fortnight alone (its index the argument), after the days before it were placed.
void BM_PlaceOneDay(benchmark::State& state)
{
    PlacementRig& r = rig();
    const auto index = static_cast<std::size_t>(state.range(0));
    std::map<QString, double> planned;
    r.engine.grantedSessionsConsumedThisWindow.clear();
    for (std::size_t i = 0; i < index; ++i)
        r.placement.placeOne(r.engine, i, planned);
    const std::map<QString, int> granted = r.engine.grantedSessionsConsumedThisWindow;
    const mirn::SchedulingEngine::PlacementCounters before = r.engine.placementCounters();
    for (auto _ : state) {
        r.engine.grantedSessionsConsumedThisWindow = granted;
        std::map<QString, double> carried = planned;
        auto blocks = r.placement.placeOne(r.engine, index, carried);
        benchmark::DoNotOptimize(blocks);
    }
    const mirn::SchedulingEngine::PlacementCounters after = r.engine.placementCounters();
    state.counters["tasks"] = static_cast<double>(r.placement.requests[index].tasks.size());
    state.counters["slotScorings"] =
        static_cast<double>(after.slotsScored - before.slotsScored) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PlaceOneDay)->DenseRange(0, HeavyFortnight::kDays - 1)->Unit(benchmark::kMillisecond);

}  // namespace
