#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>

namespace mirn::bench {

// The calling thread's own processor time in milliseconds: a frame's cost without the wall clock's
// waits for a core, or other threads' work on it.
inline double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Frames at 60 Hz through a growth run of `runSeconds`, starting over after its end: `paint(frame,
// elapsed)` is timed on the thread's processor time, and `restart()` (untimed) comes before each first
// frame. Reports the run's length, the longest, first and mean frame, and how many frames passed 8 ms
// (on a busy machine the longest alone is mostly what other processes cost it).
template <typename Restart, typename Paint>
void timeGrowthRunFrames(benchmark::State& state, double runSeconds, Restart restart, Paint paint)
{
    int frame = 0;
    double longest = 0.0;
    double first = 0.0;
    double total = 0.0;
    int over = 0;
    for (auto _ : state) {
        if (frame == 0)
            restart();
        const double start = threadCpuMs();
        paint(frame / 60.0);
        const double ms = threadCpuMs() - start;
        longest = std::max(longest, ms);
        if (frame == 0)
            first = std::max(first, ms);
        total += ms;
        over += ms > 8.0 ? 1 : 0;
        state.SetIterationTime(ms / 1e3);
        frame = (frame + 1.0) / 60.0 > runSeconds ? 0 : frame + 1;
    }
    state.counters["runSeconds"] = runSeconds;
    state.counters["longestCpuMs"] = longest;
    state.counters["firstCpuMs"] = first;
    state.counters["framesOver8Ms"] = over;
    state.counters["meanCpuMs"] = total / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
}

}  // namespace mirn::bench
