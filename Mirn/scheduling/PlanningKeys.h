#pragma once

#include "model/ScheduledBlock.h"
#include "platform/Date.h"

#include <QString>
#include <set>
#include <vector>

namespace mirn {

// Filters over placed blocks shared by the planners. Each keeps the order of its input.

// Drops practice blocks, calendar events, breathing room and intent blocks; breaks pass.
std::vector<ScheduledBlockRef> taskAndBreakBlocks(const std::vector<ScheduledBlockRef>& blocks);
// Drops breaks, breathing room, calendar events and practice blocks; intent blocks pass.
std::vector<ScheduledBlockRef> taskWorkBlocks(const std::vector<ScheduledBlockRef>& blocks);
// The blocks whose task is in the set (nothing for an empty set).
std::vector<ScheduledBlockRef> blocksForTaskIDs(const std::vector<ScheduledBlockRef>& blocks, const std::set<QString>& taskIDs);

// Task blocks for the evening's ordering: no break, breathing room, event, practice, active recovery
// or intent block.

// The distinct tasks of the task blocks, best score first; equal scores by identifier.
std::vector<QString> workTaskIDsByBestScore(const std::vector<ScheduledBlockRef>& blocks);
// The distinct tasks of the task blocks in the order of their first block by start.
std::vector<QString> workTaskIDsInStartOrder(const std::vector<ScheduledBlockRef>& blocks);
// The seconds of the block that lie after the moment; never negative.
platform::TimeInterval blockSecondsAfter(const ScheduledBlock& block, platform::Date instant);

}  // namespace mirn
