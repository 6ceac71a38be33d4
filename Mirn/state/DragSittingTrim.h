#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Date.h"

#include <QString>
#include <vector>

namespace mirn {

// After a drop the merged week can hold the dragged task more than once. Keeps the landed sitting
// (the task's first block starting at `landedStart`, else its first block), the block under way when
// it is one of the task's, and, for a task worked in several sittings, as many of its other sittings,
// earliest first, as `remaining` seconds of work still need. Returns a subsequence of `blocks` in their
// order; no block is changed.
std::vector<ScheduledBlockRef> trimDraggedSittings(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID,
                                                   platform::Date landedStart, bool multiSitting, double remaining,
                                                   const ScheduledBlockRef& underWay = nullptr);

}  // namespace mirn
