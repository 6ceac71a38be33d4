#include "state/MirnArch.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// A negative or non-numeric length counts as 0.
DateInterval overflowBlockInterval(const ScheduledBlock& block)
{
    const platform::TimeInterval duration = block.duration() > 0.0 ? block.duration() : 0.0;
    return DateInterval{block.scheduledTime(), block.scheduledTime() + duration};
}

// The occurrence being moved does not hold room on a later day; every other block does.
bool overflowBlockCounts(const ScheduledBlock& block, const MirnArch::DragOverflowContext& context)
{
    if (block.isBreak || block.isBreathingRoom == true)
        return false;
    if (block.taskID() != context.taskID)
        return true;
    if (context.calendar.startOfDay(block.scheduledTime()) != context.sourceDay)
        return true;
    return context.preDragStart && block.scheduledTime() != *context.preDragStart;
}

}  // namespace

// The window runs through the day's hours, up to the next midnight; the work that stays, the gaps and
// the meetings and other tasks' fixed times are in the way.
std::optional<DragOverflowDay> MirnArch::overflowDay(const DayFreeTime& free, const DragOverflowContext& context)
{
    const platform::Calendar& calendar = context.calendar;
    const std::optional<DateInterval> hours = dragDayHours(free);
    if (!hours || context.committedDays.contains(free.day))
        return std::nullopt;
    platform::Date nextMidnight = calendar.startOfDay(calendar.addingDays(1, free.day));
    if (!nextMidnight.isFinite() || nextMidnight <= free.day)
        nextMidnight = free.day + 86400.0;
    const platform::Date windowEnd = std::min(hours->end, nextMidnight);
    if (!(windowEnd > hours->start))
        return std::nullopt;

    DragOverflowDay overflow;
    overflow.window = DateInterval{hours->start, windowEnd};
    for (const ScheduledBlockRef& block : context.schedule) {
        if (calendar.isSameDay(block->scheduledTime(), free.day) && overflowBlockCounts(*block, context))
            overflow.occupied.push_back(overflowBlockInterval(*block));
    }
    const std::vector<DateInterval> gaps = dragHoursGaps(free);
    overflow.occupied.insert(overflow.occupied.end(), gaps.begin(), gaps.end());
    const std::vector<DateInterval> taken = dragTakenTimes(free, context.taskID);
    overflow.occupied.insert(overflow.occupied.end(), taken.begin(), taken.end());
    return overflow;
}

}  // namespace mirn
