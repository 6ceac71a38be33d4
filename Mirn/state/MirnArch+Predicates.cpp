/*
 * Answers whether an unfinished work block has slipped into the past untouched, and whether
 * calendar events collide with planned blocks.
 */
#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"

namespace mirn {

bool MirnArch::isStaleBlock(const ScheduledBlock& block, platform::Date now) const
{
    if (block.isCompleted || !isWorkBlock(block) || block.isHabitBlock)
        return false;
    if (activeTimerBlock_ && activeTimerBlock_->id() == block.id())
        return false;
    // The start decides, not the end: an untouched 9:00 block is stale at 9:01, but not at 9:00
    // exactly.
    return block.timerProgressLogged == 0.0 && block.scheduledTime() < now;
}

bool MirnArch::timedEventsOverlap(const std::vector<platform::CalendarEvent>& events,
                                  const std::vector<ScheduledBlockRef>& blocks)
{
    for (const platform::CalendarEvent& event : events) {
        for (const ScheduledBlockRef& block : blocks) {
            if (isTimedEventOverlapping(event, DateInterval{block->scheduledTime(), block->endTime()}))
                return true;
        }
    }
    return false;
}

}  // namespace mirn
