#pragma once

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

}  // namespace mirn::bench
