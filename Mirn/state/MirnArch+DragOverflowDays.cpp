#include "state/MirnArch.h"

#include "model/AvailabilityGap.h"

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

std::optional<DragOverflowDay> MirnArch::overflowDay(int offset, const DragOverflowContext& context)
{
    const platform::Calendar& calendar = context.calendar;
    const platform::Date day = calendar.startOfDay(calendar.addingDays(offset, context.targetDay));
    if (!day.isFinite() || context.committedDays.contains(day))
        return std::nullopt;

    const DayAvailability hours = context.preferences.availability.day(day, context.preferences.availabilityExceptions, calendar);
    if (AvailabilityGap::freeIntervals(hours.gaps, hours.startMinute, hours.endMinute).empty())
        return std::nullopt;
    const std::optional<DateInterval> workWindow = context.preferences.workWindow(day, calendar);
    if (!workWindow)
        return std::nullopt;

    platform::Date nextMidnight = calendar.startOfDay(calendar.addingDays(1, day));
    if (!nextMidnight.isFinite() || nextMidnight <= day)
        nextMidnight = day + 86400.0;
    const platform::Date windowEnd = std::min(workWindow->end, nextMidnight);
    if (!(windowEnd > workWindow->start))
        return std::nullopt;

    DragOverflowDay overflow;
    overflow.window = DateInterval{workWindow->start, windowEnd};
    for (const ScheduledBlockRef& block : context.schedule) {
        if (calendar.isSameDay(block->scheduledTime(), day) && overflowBlockCounts(*block, context))
            overflow.occupied.push_back(overflowBlockInterval(*block));
    }
    for (const AvailabilityGap& gap : hours.gaps) {
        if (const std::optional<DateInterval> interval = gap.dateInterval(day, calendar))
            overflow.occupied.push_back(*interval);
    }
    return overflow;
}

}  // namespace mirn
