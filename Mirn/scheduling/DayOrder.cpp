/*
 * Measures how far a day's blocks stray from due order: one pass gathers the unfinished work owed
 * by that day, a second sums the other unfinished work starting before the last of it.
 */
#include "scheduling/DayOrder.h"

#include "scheduling/BlockPredicates.h"

#include <algorithm>

namespace mirn {

OwedNowWork owedNowWork(const std::vector<ScheduledBlockRef>& blocks, platform::Date dayStart, const platform::Calendar& calendar)
{
    OwedNowWork owed;
    for (const ScheduledBlockRef& block : blocks) {
        // Dues compare by calendar day, so `dayStart` must be that day's exact start: given 09:00,
        // work due the same day would count as overdue.
        if (!isWorkBlock(*block) || block->isCompleted || !block->dueDate || calendar.startOfDay(*block->dueDate) > dayStart)
            continue;
        owed.taskIDs.insert(block->taskID());
        if (calendar.startOfDay(*block->dueDate) < dayStart)
            owed.overdueTaskIDs.insert(block->taskID());
        owed.spans.push_back({block->scheduledTime(), block->endTime()});
    }
    return owed;
}

double secondsAheadOfOwedNow(const std::vector<ScheduledBlockRef>& blocks, platform::Date dayStart, const platform::Calendar& calendar)
{
    const OwedNowWork owed = owedNowWork(blocks, dayStart, calendar);
    if (owed.spans.empty())
        return 0.0;
    platform::Date lastOwed = owed.spans.front().start;
    for (const DateInterval& span : owed.spans)
        lastOwed = std::max(lastOwed, span.start);
    double seconds = 0.0;
    for (const ScheduledBlockRef& block : blocks) {
        // Owed blocks at 9:00 and 14:00 make an hour of other work at 10:00 add 3600, and at 15:00
        // nothing.
        if (isWorkBlock(*block) && !block->isCompleted && !owed.taskIDs.contains(block->taskID()) && block->scheduledTime() < lastOwed)
            seconds += block->duration();
    }
    return seconds;
}

}  // namespace mirn
