/*
 * Gathers the steps of committing a drop: block copies grouped by day, the push plan, changes to
 * day locks and set-aside marks, and the request for the placer. carryDayTiesToDrop handles the
 * dropped task and releaseTiesPushedOff the others, which is why the latter skips the dropped
 * task's ID. Both return lock days as they stood before the change. dragPlacementRequest reads
 * hours, events and fixed times from a DayFreeTime the caller has already obtained, so it fetches
 * no events itself.
 */
#include "state/MirnArch.h"

#include "app/LaunchSequence.h"
#include "model/AvailabilityGap.h"
#include "model/LearnedDurationModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "scheduling/DayPlacement.h"
#include "state/DragPushPlanner.h"

#include <algorithm>
#include <cmath>

namespace mirn {

using platform::Date;

namespace {

// The same fixed placer arguments as the drag preview's run.
constexpr double kDragPlacementCeilingSeconds = 36000.0;

std::vector<MirnArch::BusyPair> busyPairsOf(const std::vector<DateInterval>& intervals)
{
    std::vector<MirnArch::BusyPair> pairs;
    pairs.reserve(intervals.size());
    for (const DateInterval& interval : intervals)
        pairs.emplace_back(interval.start, interval.end);
    return pairs;
}

}  // namespace

// Keys are the dates exactly as given, not their starts of day: two instants within one day would
// give two entries, each with its own copies of the same blocks.
std::map<Date, std::vector<ScheduledBlockRef>> MirnArch::copiesByDay(const std::vector<ScheduledBlockRef>& blocks,
                                                                      const std::set<Date>& days, const platform::Calendar& calendar)
{
    std::map<Date, std::vector<ScheduledBlockRef>> byDay;
    for (const Date day : days) {
        // Creates the entry before looking for blocks, so a day without any still appears in the
        // result with an empty list.
        std::vector<ScheduledBlockRef>& onDay = byDay[day];
        for (const ScheduledBlockRef& block : blocks) {
            if (calendar.isSameDay(block->scheduledTime(), day))
                onDay.push_back(block->copy());
        }
    }
    return byDay;
}

DragPushOutcome MirnArch::planDragPush(const DragPushRequest& request)
{
    // The planner receives its landing rules as callbacks. The first keeps to a window and snaps
    // the request to the grid; the second takes the first free start at or after a time, with
    // neither grid nor window end.
    const DragPushPlanner planner(
        [](Date requested, Date windowStart, Date windowEnd, const std::vector<DateInterval>& occupied, platform::TimeInterval duration) {
            return snappedLanding(requested, windowStart, windowEnd, occupied, duration);
        },
        [](Date from, const std::vector<DateInterval>& busy, platform::TimeInterval duration) {
            return earliestFreeStart(from, busyPairsOf(busy), duration);
        });
    return planner.plan(request);
}

// A drop moves an existing day lock but creates none for an unlocked task. The result is the lock
// day found before the move, also when it already was the target day, and empty when there was no
// lock.
std::optional<Date> MirnArch::carryDayTiesToDrop(const QString& taskID, Date targetDayStart)
{
    const platform::Calendar current = calendar();
    const std::map<QString, Date> dayLocks = lockedDayByTask();
    std::optional<Date> previousLockedDay;
    if (const auto lock = dayLocks.find(taskID); lock != dayLocks.end()) {
        previousLockedDay = lock->second;
        if (!current.isSameDay(lock->second, targetDayStart))
            lockTasks({taskID}, targetDayStart);
    }
    if (setAsideIDs(targetDayStart).contains(taskID)) {
        undoSetAside(taskID, targetDayStart);
        // Asked after undoSetAside has run, so the setter is called only if the ID is still in the
        // set by then. The set is edited as a copy and goes back through the setter instead of
        // being changed in place.
        if (current.isSameDay(targetDayStart, startOfTomorrow()) && setAsideForTomorrow_.contains(taskID)) {
            std::set<QString> aside = setAsideForTomorrow_;
            aside.erase(taskID);
            setSetAsideForTomorrow(aside);
        }
    }
    return previousLockedDay;
}

// Unlocks a pushed-off task only when the first entry of lockedByDay that holds it is the target
// day; a lock found first under another day stays. The result maps each unlocked task to the day
// it lost.
std::map<QString, Date> MirnArch::releaseTiesPushedOff(const std::vector<ScheduledBlockRef>& pushedOff, const QString& taskID,
                                                       Date targetDayStart)
{
    const platform::Calendar current = calendar();
    std::map<QString, Date> releasedTies;
    for (const ScheduledBlockRef& block : pushedOff) {
        const QString& id = block->taskID();
        // A task can have several pushed-off blocks; once it is released, the rest are passed
        // over.
        if (id == taskID || releasedTies.contains(id))
            continue;
        const auto earliest = std::find_if(lockedByDay.begin(), lockedByDay.end(),
                                           [&id](const auto& lockEntry) { return lockEntry.second.contains(id); });
        if (earliest == lockedByDay.end())
            continue;
        // A day key that yields no date leaves the lock alone.
        const std::optional<Date> lockDay = dateForDayKey(earliest->first, current);
        if (lockDay && current.isSameDay(*lockDay, targetDayStart)) {
            releasedTies[id] = *lockDay;
            unlockTask(id, *lockDay);
        }
    }
    return releasedTies;
}

DayPlacementRequest MirnArch::dragPlacementRequest(const DayFreeTime& free, std::vector<UnifiedTask> tasks,
                                                   const SchedulingPreferencesSnapshot& preferences)
{
    DayPlacementRequest placement;
    // These IDs must be collected before tasks is moved into the request below, which leaves the
    // vector without dependable contents.
    std::set<QString> placing;
    for (const UnifiedTask& task : tasks)
        placing.insert(task.id());
    // Other tasks' fixed times stand as the free-time model has them, whether the plan on screen holds
    // them or not; the placed tasks keep their own.
    placement.extraBusyIntervals = free.takenFromHours(placing);
    placement.tasks = std::move(tasks);
    placement.day = free.day;
    placement.composeRuns = composeRunsEnabled();
    placement.capacityByDay = dayCapacityFrom(free.day, free.events, preferences);
    // The ceiling of 36000 seconds is ten hours, and with zero seconds used the placer gets all of
    // it, whatever the day already holds.
    placement.dailyCeilingSeconds = kDragPlacementCeilingSeconds;
    placement.secondsAlreadyUsed = 0.0;
    placement.ignoresWorkAheadCap = workAheadEnabled();
    placement.preferences = preferences;
    if (const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile())
        placement.learnedDurations = profile->learnedDurationModel(clock().now());
    else
        placement.learnedDurations = LearnedDurationModel{};
    placement.dueSoonDays = 1;
    placement.countsWorkableDays = true;
    placement.splitsIntoSittings = true;
    placement.recordsHorizonDraws = true;
    return placement;
}

}  // namespace mirn
