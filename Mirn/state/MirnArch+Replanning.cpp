#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"
#include "state/Orderings.h"
#include "state/ScheduleRecords.h"

#include <algorithm>

namespace mirn {

void MirnArch::publishPlannedBlocks(const std::vector<ScheduledBlockRef>& planned,
                                    const std::optional<std::vector<ScheduledBlockRef>>& previousBlocks,
                                    const std::optional<std::vector<UnifiedTask>>& openTasks)
{
    const std::vector<ScheduledBlockRef> previous = previousBlocks ? *previousBlocks : ghostBlocks_;
    const std::vector<ScheduledBlockRef> filtered = filterSetAside(planned, previous, openTasks);
    setGhostBlocks(filtered);
    setGeneticResults({{ScheduleSpecies::balanced, filtered}});
    rehomeLockedBlocks(filtered, kRegenerationWindowDays);
    setReplanCount(replanCount_ + 1);
    publishScheduleChange(changedTaskIDs(previous, filtered), false, previous, filtered);
}

void MirnArch::clearScheduleAnimationEvent(const QUuid& id)
{
    // An older animation finishing must not clear a newer announcement.
    if (scheduleAnimationEvent_ && scheduleAnimationEvent_->id == id)
        setScheduleAnimationEvent(std::nullopt);
}

void MirnArch::presentSchedule(const std::vector<ScheduledBlockRef>& blocks)
{
    lastPresentedSchedule.clear();
    lastPresentedSchedule.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks)
        lastPresentedSchedule.push_back(block->copy());
}

}  // namespace mirn
