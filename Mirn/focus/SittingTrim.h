#pragma once

namespace mirn::platform {
class ModelContext;
}

namespace mirn {

// Keeps the newest `keep` sittings of the object store (by `startedAt`) and deletes the older ones,
// then saves. Gives the number deleted. A failed fetch deletes nothing; a failed save is dropped and
// the deletions wait in the context for its next save. Main thread only.
int trimSittingRecords(platform::ModelContext& context, int keep);

inline constexpr int kSittingRecordsKept = 1000;

}  // namespace mirn
