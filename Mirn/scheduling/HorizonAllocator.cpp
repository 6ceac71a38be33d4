#include "scheduling/HorizonAllocator.h"

#include "model/TaskMeta.h"

#include <cmath>

namespace mirn {

bool HorizonAllocator::isProjectTask(const platform::Reminder& reminder, const TaskMeta* meta,
                                     const platform::Calendar& calendar)
{
    if (!reminder.dueDateComponents || !reminder.dueDateComponents->date(calendar.timeZone()))
        return false;
    const double work = meta ? meta->portionTotalDuration().value_or(meta->estimatedDuration()) : 1800.0;
    return std::isfinite(work) && work > 7200.0;
}

}  // namespace mirn
