#include "state/MirnArch.h"

#include "letters/NotificationScheduler.h"

namespace mirn {

void MirnArch::commitEveningPlan(platform::Date day, const std::set<QString>& chosenIDs, bool handPlanned)
{
    const std::vector<ScheduledBlockRef> blocks = planChosenDay(day, chosenIDs);
    sealHandPlannedDay(blocks, day, chosenIDs, handPlanned);
    // Task-start notifications follow the blocks just sealed, and only from here.
    if (NotificationScheduler* scheduler = activeNotificationScheduler())
        scheduler->scheduleTaskStarts(blocks, day, doneByTaskIDs(blocks));
    if (!setAsideIDs(day).empty())
        forceRegenerateSchedule();
}

}  // namespace mirn
