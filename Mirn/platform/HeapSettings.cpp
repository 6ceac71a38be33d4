#include "platform/HeapSettings.h"

#if defined(MIRN_JEMALLOC)
#include <jemalloc/jemalloc.h>

// jemalloc reads its settings from this symbol when the process starts. Two arenas: a thread's freed
// blocks go back to an arena it shares instead of staying with one of many, so the peak over thirty
// thousand tasks stays within a few megabytes of the C library heap's. Its memory is asked for in huge
// pages where the system grants them: a composition over thirty thousand tasks works through a hundred
// megabytes or so, and in small pages its address lookups and first-use faults grew faster than the
// list itself (about 22,000 faults a pass against under a thousand at ten thousand tasks).
extern "C" {
const char* malloc_conf = "narenas:2,thp:always";
}
#elif defined(__GLIBC__)
#include <malloc.h>
#endif

namespace mirn::platform {

void applyHeapSettings()
{
#if !defined(MIRN_JEMALLOC) && defined(__GLIBC__)
    // Two arenas for every thread. What a thread frees is kept for its own arena alone: with an arena
    // each, the composition's working memory (tens of megabytes over a large tasks folder) stayed with
    // the worker while the main thread grew its heap beside it for the plan it had just taken in. With
    // one arena, though, the main thread waited on its lock about a hundred times while it made and
    // first painted the window beside the launch's reads on pooled threads; with two, about half as
    // often, and the peak over thirty thousand tasks stays well under its bound.
    mallopt(M_ARENA_MAX, 2);
    // Lists of a large folder's items (megabytes each) are mapped apart and given back when freed;
    // by default the threshold climbs after the first such free and they fragment the heap instead.
    // Smaller blocks (a composition's per-day lists among them) stay on the heap, where reuse is cheap.
    mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
#endif
}

void releaseFreeHeap()
{
#if defined(MIRN_JEMALLOC)
#define MIRN_TEXT_OF(x) #x
#define MIRN_NUMBER_TEXT(x) MIRN_TEXT_OF(x)
    mallctl("arena." MIRN_NUMBER_TEXT(MALLCTL_ARENAS_ALL) ".purge", nullptr, nullptr, nullptr, 0);
#undef MIRN_NUMBER_TEXT
#undef MIRN_TEXT_OF
#elif defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace mirn::platform
