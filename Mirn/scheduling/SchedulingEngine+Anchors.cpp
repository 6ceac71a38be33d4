/*
 * Works out the moment or day a task is tied to, and how late its work can begin. A start or day
 * fixed in the task's meta wins; otherwise the moment comes from doneAtStart, which reads the
 * engine's clock and calendar. doneAtAnchors gathers those moments for a list of tasks, and
 * doneAtOrder compares two of them.
 */
#include "scheduling/SchedulingEngine.h"

#include <algorithm>
#include <cmath>

namespace mirn {

std::optional<SchedulingEngine::Date> SchedulingEngine::doneAtStart(const UnifiedTask& task) const
{
    return task.doneAtStart(clock().now(), calendar());
}

std::optional<SchedulingEngine::Date> SchedulingEngine::anchoredStart(const UnifiedTask& task) const
{
    if (const TaskMeta* meta = task.meta().get()) {
        if (const std::optional<Date> locked = meta->lockedStartTime())
            return locked;
    }
    return doneAtStart(task);
}

std::optional<SchedulingEngine::Date> SchedulingEngine::anchoredDay(const UnifiedTask& task) const
{
    // A pinned day comes back as stored; only the fallback moment is cut to the start of its day.
    if (const TaskMeta* meta = task.meta().get()) {
        if (const std::optional<Date> pinned = meta->pinnedDay())
            return pinned;
    }
    const std::optional<Date> doneAt = doneAtStart(task);
    if (!doneAt)
        return std::nullopt;
    return calendar().startOfDay(*doneAt);
}

std::optional<SchedulingEngine::Date> SchedulingEngine::latestSittingsStart(const UnifiedTask& task, int marginDays,
                                                                           double hoursPerSitting) const
{
    const platform::Calendar cal = calendar();
    const std::optional<Date> due = task.dueDate(cal);
    const TaskMeta* meta = task.meta().get();
    if (!due || !meta)
        return std::nullopt;
    const double total = meta->portionTotalDuration().value_or(meta->estimatedDuration());
    // Only a finite positive total over a positive sitting length names a number of days.
    if (!(total > 0.0) || !std::isfinite(total) || !(hoursPerSitting > 0.0))
        return std::nullopt;
    // At one sitting a day, 5 hours in 2-hour sittings is 2.5, rounded up to 3; with a margin of 1
    // the answer is 4 days before the due date.
    const double sittings = std::ceil(total / 3600.0 / hoursPerSitting);
    // Tested before the cast to int, which is undefined for a value too large to fit.
    if (!std::isfinite(sittings) || sittings + marginDays > kMaxSpreadCount)
        return std::nullopt;
    return cal.addingDays(-(static_cast<int>(sittings) + marginDays), *due);
}

std::vector<SchedulingEngine::DoneAtAnchor> SchedulingEngine::doneAtAnchors(const std::vector<UnifiedTask>& tasks) const
{
    std::vector<DoneAtAnchor> anchors;
    for (const UnifiedTask& task : tasks)
        if (const std::optional<Date> time = doneAtStart(task))
            anchors.push_back({task, *time});
    return anchors;
}

// A tie on time dereferences both reminders, so neither may be null.
bool SchedulingEngine::doneAtOrder(const DoneAtAnchor& a, const DoneAtAnchor& b)
{
    if (a.time != b.time)
        return a.time < b.time;
    // Ids are drawn at random when a task is made: the older task first keeps the same tasks giving the same day.
    return creationOrder(*a.task.reminder(), *b.task.reminder());
}

}  // namespace mirn
