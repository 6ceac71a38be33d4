#pragma once

class QThreadPool;

namespace mirn::platform {

// The pool for the program's own work off the main thread (reading, decoding, warming up, freeing).
// Qt's raster painter hands the rows of a large fill to Qt's global pool and the main thread waits for
// them, so a long job of ours queued there would hold up a frame; ours stay here.
QThreadPool& backgroundPool();

}  // namespace mirn::platform
