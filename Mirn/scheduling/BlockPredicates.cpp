#include "scheduling/BlockPredicates.h"

#include "scheduling/SchedulingEngine.h"

namespace mirn {

bool isWorkBlock(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent;
}

bool isPlainWorkBlock(const ScheduledBlock& block)
{
    return isWorkBlock(block) && !block.isHabitBlock && !block.isActiveRecovery && !block.intentBlockID;
}

bool isTimedEventOverlapping(const platform::CalendarEvent& event, const DateInterval& interval)
{
    if (event.isAllDay)
        return false;
    return SchedulingEngine::intervalsOverlap(DateInterval{event.startDate, event.endDate}, interval);
}

bool isMovedOffItsTime(const ScheduledBlock& block)
{
    return block.reasoning() == QLatin1String("locked-time-unavailable-rerouted");
}

}  // namespace mirn
