#pragma once

class QThreadPool;

namespace mirn::platform {

// The pool for the program's own work off the main thread (reading, decoding, warming up, freeing).
// Qt's raster painter hands the rows of a large fill to Qt's global pool and the main thread waits for
// them, so a long job of ours queued there would hold up a frame; ours stay here.
QThreadPool& backgroundPool();

// Leaves Qt's global pool, which only the raster painter's fills (and image scaling) use, one helper
// thread that never expires. The painter splits every fill over 64 rows into pieces, wakes a thread
// for each and waits for all of them: on a busy machine a frame then waits for the slowest of eight
// threads to be scheduled, once per fill. One helper is woken once per fill and runs the pieces in turn.
void keepPaintingHelpersToOne();

}  // namespace mirn::platform
