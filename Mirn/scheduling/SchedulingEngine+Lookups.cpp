/*
 * Answers the questions asked while a task is being given a time: how many seconds it needs, how
 * much room and effort is left, and whether its anchor or locked time permits the spot.
 * secondsToPlace and remainingWork combine allotments, caps and what is already placed, while the
 * anchor methods go from task data to an anchor for one day and then to a yes or no. Limits that
 * do not apply come back as infinity, so callers can take a minimum without a special case. Except
 * for clearLearnedState and shrinkRunForRetry, the methods change neither the engine nor their
 * arguments.
 */
#include "scheduling/SchedulingEngine.h"

#include "reading/VectorProjection.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

SchedulingEngine::TaskSplit SchedulingEngine::splitByIDs(const std::vector<UnifiedTask>& tasks, const QStringList& ids)
{
    TaskSplit split;
    // Each task lands in exactly one half, and both halves keep the order of the input.
    for (const UnifiedTask& task : tasks)
        (ids.contains(task.id()) ? split.matching : split.others).push_back(task);
    return split;
}

std::optional<TaskAnchor> SchedulingEngine::anchorOnDay(const std::optional<TaskAnchor>& anchor,
                                                        const std::optional<Date>& due, Date day) const
{
    if (!anchor)
        return std::nullopt;
    // A done-by anchor holds only on the day the task is due, and without a due date it never
    // holds. Other contracts pass through for any day.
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
    // The key is the start of the day, so any moment within the day may be passed in. An amount of
    // zero or less is reported as no amount at all.
    const auto value = task->second.find(calendar().startOfDay(day));
    if (value == task->second.end() || !(value->second > 0.0))
        return std::nullopt;
    return value->second;
}

void SchedulingEngine::clearLearnedState()
{
    // The three belong together and are cleared together, so no ratio or source outlasts the
    // durations. From here on deadlineSlack works without a learned model.
    learnedDurations.reset();
    learnedAppliedRatios.clear();
    learnedAppliedSource.clear();
}

double SchedulingEngine::remainingEffortCap(const Reminder& reminder, const TaskMeta* meta, Date day,
                                            const std::map<QString, double>& placed) const
{
    const std::optional<double> cap = meta ? meta->effortCapSeconds(day, calendar()) : std::nullopt;
    // No cap is infinity, which leaves the other value unchanged in the minimum that
    // secondsToPlace takes.
    if (!cap)
        return std::numeric_limits<double>::infinity();
    const auto already = placed.find(reminder.calendarItemIdentifier);
    // A cap of 3600 seconds with 2700 already placed leaves 900. Placing more than the cap gives
    // 0, not a negative rest.
    return std::max(0.0, *cap - (already == placed.end() ? 0.0 : already->second));
}

double SchedulingEngine::ceilingHeadroom(double ceiling, double used, double placedMinutes)
{
    if (!std::isfinite(ceiling))
        return std::numeric_limits<double>::infinity();
    // Ceiling and used time are in seconds but the placed time is in minutes. A ceiling of 14400
    // with 3600 used and 90 minutes placed leaves 14400 - (5400 + 3600) = 5400. A negative used
    // time counts as zero, so it cannot add headroom.
    return std::max(0.0, ceiling - (placedMinutes * 60.0 + std::max(0.0, used)));
}

double SchedulingEngine::capacityBeforeEdge(const std::optional<Date>& edge, const std::vector<DateInterval>& intervals)
{
    if (!edge)
        return std::numeric_limits<double>::infinity();
    double sum = 0.0;
    // Only the part before the edge counts. With the edge at 12:00, 9:00-11:00 and 11:30-14:00
    // give 7200 + 1800 = 9000 seconds, and an interval starting after the edge adds 0 instead of a
    // negative amount.
    for (const DateInterval& interval : intervals)
        sum += std::max(0.0, std::min(interval.end, *edge) - interval.start);
    return sum;
}

bool SchedulingEngine::isUsable(const DateInterval& interval, Date moment, TimeInterval seconds)
{
    // The interval may begin up to five minutes after the moment, and the length is then counted
    // from its own start. At 10:00, an interval 10:04-11:00 holds 3000 seconds, as 10:54 is in
    // time, but not 3600, which would end at 11:04.
    return interval.start <= moment + 300.0 && interval.end >= std::max(interval.start, moment) + seconds;
}

std::optional<SchedulingEngine::Date> SchedulingEngine::latestEnd(const std::vector<DateInterval>& intervals)
{
    std::optional<Date> latest;
    // The intervals need not be sorted. An empty list gives no end rather than some default date.
    for (const DateInterval& interval : intervals)
        if (!latest || interval.end > *latest)
            latest = interval.end;
    return latest;
}

bool SchedulingEngine::isLockedInWindow(const UnifiedTask& task, Date day,
                                        const SchedulingPreferencesSnapshot& preferences) const
{
    const TaskMeta* meta = task.meta().get();
    const std::optional<Date> locked = meta ? meta->lockedStartTime() : std::nullopt;
    // A time the person put a block at holds as a time they wrote does: also outside the hours, while awake.
    return locked && isDoneAtInWindow(*locked, day, preferences);
}

bool SchedulingEngine::isDoneAtInWindow(Date doneAt, Date day, const SchedulingPreferencesSnapshot& preferences) const
{
    const platform::Calendar current = calendar();
    if (preferences.isWithinWorkWindow(doneAt, day, current))
        return true;
    // A time the person wrote is when it happens, after the working hours too, while they are awake.
    if (!current.isSameDay(doneAt, day))
        return false;
    // The wake minute is included and the bed minute is not. With waking hours from 420 to 1380, a
    // time at 22:59 is minute 1379 and passes, while 23:00 does not.
    const double minute = (doneAt - current.startOfDay(day)) / 60.0;
    return minute >= static_cast<double>(preferences.wakeMinute()) && minute < static_cast<double>(preferences.bedMinute());
}

// The first source with an amount above zero decides: the pinned portion, then the horizon
// portion, then the reserved seconds, then the estimate. The sources are not added up. startOfDay
// must be the exact key used in the allotment maps, while day is used for the effort cap.
SchedulingEngine::SecondsToPlace SchedulingEngine::secondsToPlace(const Reminder& reminder, const TaskMeta* meta,
                                                                  const std::map<QString, PinnedPortion>& pinnedPortions,
                                                                  const DayAllotments& horizonPortions, Date startOfDay,
                                                                  const DayAllotments& reservedSeconds, Date day,
                                                                  const std::map<QString, double>& placed) const
{
    const QString& id = reminder.calendarItemIdentifier;
    auto underDay = [&](const DayAllotments& map) -> double {
        const auto task = map.find(id);
        if (task == map.end())
            return 0.0;
        const auto value = task->second.find(startOfDay);
        return value == task->second.end() ? 0.0 : value->second;
    };
    SecondsToPlace result;
    double seconds = 0.0;
    const auto pinned = pinnedPortions.find(id);
    if (pinned != pinnedPortions.end() && pinned->second.seconds > 0.0) {
        seconds = pinned->second.seconds;
        // A pinned portion says itself whether it is a project sitting; a horizon portion always
        // counts as project work, and the last two sources leave the flag at its default.
        result.isProject = pinned->second.isSitting;
    } else if (const double horizon = underDay(horizonPortions); horizon > 0.0) {
        seconds = horizon;
        result.isProject = true;
    } else if (const double reserved = underDay(reservedSeconds); reserved > 0.0) {
        seconds = reserved;
    } else {
        seconds = estimatedSeconds(reminder, meta);
    }
    // Whatever the source, the amount is held to the effort left under the cap, so even a pinned
    // portion can shrink to 0. An amount that is not finite becomes 0 before it can reach the
    // placement.
    result.seconds = std::isfinite(seconds) ? std::max(0.0, std::min(seconds, remainingEffortCap(reminder, meta, day, placed)))
                                            : 0.0;
    return result;
}

double SchedulingEngine::remainingWork(const Reminder& reminder, const TaskMeta* meta,
                                       const std::map<QString, double>& placed) const
{
    const auto already = placed.find(reminder.calendarItemIdentifier);
    const double completed = meta ? meta->portionCompletedSeconds() : 0.0;
    // Completed time is settled against the planned duration first, then the seconds already
    // placed come off. Having placed more than remained gives 0.
    return std::max(0.0, remainingAfterSpent(plannedDuration(reminder, meta), completed) - (already == placed.end() ? 0.0 : already->second));
}

int SchedulingEngine::startMinute(const DateInterval& interval) const
{
    const platform::DateComponents parts = calendar().components(interval.start);
    // Read from the calendar's clock and not from elapsed time, so 9:30 is 570. Seconds are
    // dropped.
    return parts.hour.value_or(0) * 60 + parts.minute.value_or(0);
}

bool SchedulingEngine::isShorterGap(const DateInterval& interval, Date before, double atLeast, double below)
{
    // The gap may be exactly the minimum length but must be strictly shorter than the upper one,
    // so a gap is never counted as shorter than another of equal length.
    return interval.start < before && interval.duration() >= atLeast && below > interval.duration();
}

bool SchedulingEngine::hasRoom(const DateInterval& interval, const std::optional<Date>& after, double limit,
                               double seconds)
{
    double room = interval.duration();
    if (after) {
        // Only the time after the given moment counts. In 9:00-10:00 with 9:45 given, the room is
        // 900 seconds.
        room = interval.end - std::max(interval.start, *after);
        if (!(room > 0.0))
            return false;
    }
    // The smaller of the two lengths is enough: for 7200 seconds with a limit of 1800, a room of
    // 1800 will do, while a task of 900 seconds needs only 900.
    return room >= std::min(limit, seconds);
}

std::optional<SchedulingEngine::Date> SchedulingEngine::momentAfterMidnight(int minutes, int offset,
                                                                           std::optional<bool> flag, Date day) const
{
    // An unset flag is treated like false, so a moment is given only on a definite yes.
    if (flag != true)
        return std::nullopt;
    // The offset moves the moment earlier: 540 minutes with an offset of 15 give 525 minutes after
    // midnight. An offset larger than the minutes lands on the day before.
    return calendar().startOfDay(day) + (double(minutes) - double(offset)) * 60.0;
}

std::optional<TaskAnchor> SchedulingEngine::taskAnchor(const UnifiedTask& task, Date day) const
{
    return taskAnchor(task, day, dueDate(*task.reminder()));
}

// Takes a due date already at hand, which the shorter overload looks up itself. The anchor is
// first read without regard to the day and then dropped if it does not hold on this one.
std::optional<TaskAnchor> SchedulingEngine::taskAnchor(const UnifiedTask& task, Date day, const std::optional<Date>& due) const
{
    return anchorOnDay(dayFreeTaskAnchor(task), due, day);
}

std::optional<TaskAnchor> SchedulingEngine::dayFreeTaskAnchor(const UnifiedTask& task) const
{
    const TaskMeta* meta = task.meta().get();
    // The person's own choice of contract wins over the one read from the title.
    std::optional<QString> semantic = meta ? meta->timeSemanticUserRaw() : std::nullopt;
    // An empty choice counts as none, so the stored reading is used instead.
    if (meta && (!semantic || semantic->isEmpty()))
        semantic = meta->timeSemanticRaw();
    return dayFreeAnchor(*task.reminder(), semantic);
}

// Without an anchor for this day every start is allowed. Otherwise a done-by anchor checks the
// end, a hard floor checks the start, and any other anchor refuses nothing.
bool SchedulingEngine::anchorAllows(const UnifiedTask& task, Date day, int startMinute, double seconds) const
{
    const std::optional<TaskAnchor> anchor = taskAnchor(task, day);
    if (!anchor)
        return true;
    if (anchor->contract == TaskAnchor::TimeContract::doneBy) {
        // Part minutes are cut off: a start at 960 with 3659 seconds counts 60 minutes and may end
        // at a clock time of 1020. A length that is not finite becomes so large that the anchor
        // refuses it.
        const double whole = std::isfinite(seconds) ? std::trunc(seconds / 60.0) : 1e9;
        return startMinute + whole <= anchor->clockMinutes;
    }
    if (anchor->hasHardFloor)
        return startMinute >= anchor->clockMinutes - anchor->earlyToleranceMin;
    return true;
}

// Takes one member off the end so a shorter run can be tried, and returns it to the caller. An
// empty result means nothing could be removed and both lists are unchanged. The run's first member
// is never given up, so repeated calls stop once all groups are empty.
std::optional<SchedulingEngine::RunMemberPlacement> SchedulingEngine::shrinkRunForRetry(
    std::vector<RunMemberPlacement>& runList, std::vector<std::vector<RunMemberPlacement>>& groups)
{
    if (runList.empty())
        return std::nullopt;
    // Searched from the back, because earlier calls may have left the last groups empty.
    auto last = std::find_if(groups.rbegin(), groups.rend(),
                             [](const std::vector<RunMemberPlacement>& group) { return !group.empty(); });
    if (last == groups.rend())
        return std::nullopt;
    RunMemberPlacement removed = last->back();
    last->pop_back();
    // The run is rebuilt as its first member followed by all groups in order. The groups must
    // therefore not hold that first member, or it would appear twice.
    std::vector<RunMemberPlacement> rebuilt{runList.front()};
    for (const std::vector<RunMemberPlacement>& group : groups)
        rebuilt.insert(rebuilt.end(), group.begin(), group.end());
    runList = std::move(rebuilt);
    return removed;
}

}  // namespace mirn
