/*
 * Answers two questions about blocks without changing any state: may this one be dragged, and
 * which times of a day are held by blocks that stay put. The second reads ghostBlocks_ and can
 * leave out one task's blocks.
 */
#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"

namespace mirn {

bool MirnArch::isDraggable(const ScheduledBlock& block, platform::Date day) const
{
    if (block.isCompleted || !isWorkBlock(block) || block.isHabitBlock)
        return false;
    if (activeTimerBlock_ && activeTimerBlock_->id() == block.id())
        return false;
    // Only exactly nothing logged frees the block; a non-numeric amount counts as logged.
    if (!(block.timerProgressLogged == 0.0))
        return false;
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(day);
    // The bound is the next midnight, so blocks of earlier days pass as well as those of the day
    // itself. If no later midnight can be computed, it falls back to the day's start and only
    // earlier blocks pass.
    platform::Date bound = current.startOfDay(current.addingDays(1, dayStart));
    if (!bound.isFinite() || bound <= dayStart)
        bound = dayStart;
    return block.scheduledTime() < bound;
}

std::vector<DateInterval> MirnArch::fixedIntervals(platform::Date day, const std::optional<QString>& excluding) const
{
    const platform::Calendar current = calendar();
    std::vector<DateInterval> intervals;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (!current.isSameDay(block->scheduledTime(), day))
            continue;
        if ((excluding && block->taskID() == *excluding) || block->isBreak || block->isBreathingRoom == true)
            continue;
        const bool staysPut = block->isCalendarEvent || block->isHabitBlock || block->isActiveRecovery
            || block->intentBlockID.has_value() || block->isCompleted || block->isLockedToTime || block->isAppointment;
        if (!staysPut)
            continue;
        // A negative or non-numeric length becomes zero, so the interval never ends before it
        // starts.
        const platform::TimeInterval duration = block->duration() > 0.0 ? block->duration() : 0.0;
        intervals.push_back(DateInterval{block->scheduledTime(), block->scheduledTime() + duration});
    }
    return intervals;
}

}  // namespace mirn
