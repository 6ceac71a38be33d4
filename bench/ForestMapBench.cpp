// Assembling the map of a mature forest: 8 practices, 2,000 practised hours over two years
// (branches with their stand probes and lake paths, encounters, bridges). Target: under 20 ms.
#include "forest/ForestFixtures.h"
#include "forest/ForestMap.h"

#include <benchmark/benchmark.h>

namespace {

void BM_AssembleMatureForestMap(benchmark::State& state)
{
    const std::vector<mirn::Habit> practices = mirn::test::matureForest();
    double hours = 0.0;
    for (const auto& practice : practices)
        for (const auto& session : practice.practiceLog)
            hours += session.duration / 3600.0;
    for (auto _ : state) {
        mirn::ForestMap map = mirn::ForestMap::build(practices, 0xC0FFEE, {});
        benchmark::DoNotOptimize(map);
    }
    state.counters["practisedHours"] = hours;
}
BENCHMARK(BM_AssembleMatureForestMap)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// A practice log of 50,000 sessions over four practices, one every ten minutes, 15 to 36 minutes each:
// the map a long log asks for, which is assembled away from the main thread.
void BM_AssembleFiftyThousandSessionForestMap(benchmark::State& state)
{
    const std::vector<mirn::Habit> practices = mirn::test::fiftyThousandSessionPractices();
    for (auto _ : state) {
        mirn::ForestMap map = mirn::ForestMap::build(practices, 0xC0FFEE, {});
        benchmark::DoNotOptimize(map);
    }
    state.counters["sessions"] = 50000;
}
BENCHMARK(BM_AssembleFiftyThousandSessionForestMap)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
