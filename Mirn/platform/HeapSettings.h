#pragma once

namespace mirn::platform {

// The allocator's settings for the whole process, set once before any thread starts. The app sets
// them first thing in main; the benchmarks of its passes set the same, so that they measure the heap
// the app runs on.
void applyHeapSettings();

// Gives the heap's free pages back to the system (a no-op where the allocator has no such call).
void releaseFreeHeap();

}  // namespace mirn::platform
