#include "scheduling/SchedulingEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

SchedulingEngine::TaskSplit SchedulingEngine::splitByIDs(const std::vector<UnifiedTask>& tasks, const QStringList& ids)
{
    TaskSplit split;
    for (const UnifiedTask& task : tasks)
        (ids.contains(task.id()) ? split.matching : split.others).push_back(task);
    return split;
}

std::optional<TaskAnchor> SchedulingEngine::anchorOnDay(const std::optional<TaskAnchor>& anchor,
                                                        const std::optional<Date>& due, Date day) const
{
    if (!anchor)
        return std::nullopt;
    if (anchor->contract == TaskAnchor::TimeContract::doneBy && (!due || !calendar().isSameDay(*due, day)))
        return std::nullopt;
    return anchor;
}

std::optional<double> SchedulingEngine::secondsOnDay(const DayAllotments& map, Date day, const Reminder& reminder) const
{
    if (map.empty())
        return std::nullopt;
    const auto task = map.find(reminder.calendarItemIdentifier);
    if (task == map.end())
        return std::nullopt;
    const auto value = task->second.find(calendar().startOfDay(day));
    if (value == task->second.end() || !(value->second > 0.0))
        return std::nullopt;
    return value->second;
}

void SchedulingEngine::clearLearnedState()
{
    learnedDurations.reset();
    learnedAppliedRatios.clear();
    learnedAppliedSource.clear();
}

double SchedulingEngine::remainingEffortCap(const Reminder& reminder, const TaskMeta* meta, Date day,
                                            const std::map<QString, double>& placed) const
{
    const std::optional<double> cap = meta ? meta->effortCapSeconds(day, calendar()) : std::nullopt;
    if (!cap)
        return std::numeric_limits<double>::infinity();
    const auto already = placed.find(reminder.calendarItemIdentifier);
    return std::max(0.0, *cap - (already == placed.end() ? 0.0 : already->second));
}

double SchedulingEngine::ceilingHeadroom(double ceiling, double used, double placedMinutes)
{
    if (!std::isfinite(ceiling))
        return std::numeric_limits<double>::infinity();
    return std::max(0.0, ceiling - (placedMinutes * 60.0 + std::max(0.0, used)));
}

double SchedulingEngine::capacityBeforeEdge(const std::optional<Date>& edge, const std::vector<DateInterval>& intervals)
{
    if (!edge)
        return std::numeric_limits<double>::infinity();
    double sum = 0.0;
    for (const DateInterval& interval : intervals)
        sum += std::max(0.0, std::min(interval.end, *edge) - interval.start);
    return sum;
}

bool SchedulingEngine::isUsable(const DateInterval& interval, Date moment, TimeInterval seconds)
{
    return interval.start <= moment + 300.0 && interval.end >= std::max(interval.start, moment) + seconds;
}

std::optional<SchedulingEngine::Date> SchedulingEngine::latestEnd(const std::vector<DateInterval>& intervals)
{
    std::optional<Date> latest;
    for (const DateInterval& interval : intervals)
        if (!latest || interval.end > *latest)
            latest = interval.end;
    return latest;
}

}  // namespace mirn
