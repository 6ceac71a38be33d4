// A session logged by hand into a practice whose log holds 12,500 sessions (a quarter of the hostile
// tree's 50,000), each 25 minutes long and 40 minutes after the one before: a half-hour session fits
// none of the gaps, so its end is walked back past every session of the log. Target: well under 50 ms.
#include "ui/study/PracticeManualLogSheet.h"

#include <benchmark/benchmark.h>

namespace {

using namespace mirn;

void BM_ManualLogEndOverALongLog(benchmark::State& state)
{
    const auto count = static_cast<int>(state.range(0));
    const platform::Date now(1'000'000'000.0);
    std::vector<HabitSession> logged;
    logged.reserve(static_cast<std::size_t>(count));
    for (int i = count; i >= 1; --i) {
        HabitSession session;
        session.id = QUuid::createUuid();
        session.startedAt = now - 2400.0 * i;
        session.duration = 1500.0;
        logged.push_back(session);
    }
    for (auto _ : state) {
        const platform::Date end = PracticeManualLogSheet::manualSessionEnd(logged, now, 1800.0);
        benchmark::DoNotOptimize(end);
    }
    state.counters["sessions"] = count;
}
BENCHMARK(BM_ManualLogEndOverALongLog)->Arg(12'500)->Unit(benchmark::kMillisecond);

}  // namespace
