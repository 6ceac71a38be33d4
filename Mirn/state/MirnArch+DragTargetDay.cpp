/*
 * Weighs a day as the target of a dragged reminder: one method gathers the open tasks with work
 * blocks there plus the dragged one, the other gets the paced seconds that day offers.
 */
#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"

#include <algorithm>

namespace mirn {

std::vector<UnifiedTask> MirnArch::targetDayBlocks(platform::Date day, const std::shared_ptr<platform::Reminder>& reminder,
                                                   const std::shared_ptr<TaskMeta>& meta)
{
    const platform::Date dayStart = calendar().startOfDay(day);
    const QString draggedID = reminder->calendarItemIdentifier;

    std::vector<ScheduledBlockRef> work;
    for (const ScheduledBlockRef& block : blocks(dayStart)) {
        // The dragged task's own blocks are left out because it is appended last from the passed
        // reminder and meta; on an empty day it is the sole result.
        if (isWorkBlock(*block) && block->taskID() != draggedID)
            work.push_back(block);
    }
    std::stable_sort(work.begin(), work.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });

    // The map points into unifiedTasks_, so that list must not change until the tasks are copied
    // out below. Blocks of completed or unlisted tasks find no entry.
    std::map<QString, const UnifiedTask*> openByID;
    for (const UnifiedTask& task : unifiedTasks_) {
        if (!task.isCompleted())
            openByID.emplace(task.id(), &task);
    }

    std::vector<UnifiedTask> tasks;
    tasks.reserve(work.size() + 1);
    for (const ScheduledBlockRef& block : work) {
        if (const auto open = openByID.find(block->taskID()); open != openByID.end())
            tasks.push_back(*open->second);
    }
    const bool listed = std::any_of(tasks.begin(), tasks.end(), [&](const UnifiedTask& task) { return task.id() == draggedID; });
    if (!listed)
        tasks.emplace_back(reminder, meta);
    return tasks;
}

WeeklyPacingEngine::DayMap MirnArch::dayCapacityFrom(platform::Date dayStart, const std::vector<CalendarEventSnapshot>& events,
                                                     const SchedulingPreferencesSnapshot& preferences) const
{
    // Without an engine the caller gets an empty map, not a day with zero seconds.
    if (!weeklyEngine_.schedulingEngine)
        return {};
    return DeadlineFeasibility::dailyCapacities(*weeklyEngine_.schedulingEngine, dayStart, 1, events, preferences).pacedSeconds;
}

}  // namespace mirn
