/*
 * Finds a start for a block of given length among busy times, in two ways. snappedLanding begins
 * at a requested time, snaps it to a grid and takes the nearest free start, letting blocks touch.
 * dragLanding, which dragPreview calls, reads the day's hours and taken times, tries the task's
 * present start and then sweeps forward for the first opening, keeping a minute after each event.
 * The first way always gives a start, the second may give none.
 */
#include "state/MirnArch.h"

#include "rhythm/EnergyProfileManager.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

using LandingBusyPairs = std::vector<MirnArch::BusyPair>;

// Pairs that end after they start, in start order (equal starts keep their given order).
LandingBusyPairs cleanedLandingPairs(const LandingBusyPairs& busy)
{
    LandingBusyPairs pairs;
    pairs.reserve(busy.size());
    for (const MirnArch::BusyPair& pair : busy) {
        // An empty pair inside a block would pass the overlap test: 10:00–10:00 would push away a
        // block of 9:30–10:30 though it takes no time.
        if (pair.second > pair.first)
            pairs.push_back(pair);
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return pairs;
}

// Half-open overlap: touching is not overlap.
bool landingOverlaps(platform::Date start, platform::TimeInterval duration, const MirnArch::BusyPair& pair)
{
    return start < pair.second && pair.first < start + duration;
}

// The first pair the block overlaps, or null.
const MirnArch::BusyPair* firstOverlappedPair(platform::Date start, platform::TimeInterval duration, const LandingBusyPairs& pairs)
{
    for (const MirnArch::BusyPair& pair : pairs) {
        if (landingOverlaps(start, duration, pair))
            return &pair;
    }
    return nullptr;
}

// Each jump moves the start strictly later to one of the pairs' ends, so the search ends.
platform::Date earliestFreeStartIn(platform::Date from, const LandingBusyPairs& pairs, platform::TimeInterval duration)
{
    platform::Date start = from;
    // Checks all pairs again after each jump, since the end of one may lie inside another. With
    // 9:00–10:00 and 9:30–11:00 busy, half an hour from 9:15 goes to 10:00 and then to 11:00.
    while (const MirnArch::BusyPair* pair = firstOverlappedPair(start, duration, pairs))
        start = pair->second;
    return start;
}

// Takes the closer of the free starts on either side, and the later one on a tie. With 10:00–11:00
// busy and 30 minutes wanted, 10:10 goes back to 9:30 (40 minutes against 50), while 10:15 is 45
// from both and goes to 11:00. Nothing limits the forward side, so callers must check the end
// themselves.
platform::Date nearestFreeStartIn(platform::Date to, const LandingBusyPairs& pairs, platform::TimeInterval duration,
                                  std::optional<platform::Date> notBefore)
{
    const platform::Date forward = earliestFreeStartIn(to, pairs, duration);
    if (forward == to)
        return to;
    // Each jump moves the start strictly earlier to a pair's start less the duration.
    platform::Date backward = to;
    while (const MirnArch::BusyPair* pair = firstOverlappedPair(backward, duration, pairs))
        backward = pair->first - duration;
    // A backward start before the limit is given up, not clamped to it, because the limit itself
    // may lie in a busy pair.
    if (notBefore && backward < *notBefore)
        return forward;
    return (to - backward) < (forward - to) ? backward : forward;
}

// Steps count from the reference instant, not from a day or window, so the rounding helpers below
// share the same grid lines.
double landingGridSteps(platform::Date date)
{
    return date.timeIntervalSinceReferenceDate() / MirnArch::kLandingGridSeconds;
}

platform::Date landingGridUp(platform::Date date)
{
    return platform::Date(std::ceil(landingGridSteps(date)) * MirnArch::kLandingGridSeconds);
}

platform::Date landingGridDown(platform::Date date)
{
    return platform::Date(std::floor(landingGridSteps(date)) * MirnArch::kLandingGridSeconds);
}

// Half-way rounds away from the reference instant.
platform::Date landingGridNearest(platform::Date date)
{
    return platform::Date(std::round(landingGridSteps(date)) * MirnArch::kLandingGridSeconds);
}

// Closed intervals: touching counts as intersecting.
bool landingClosedIntersects(platform::Date start, platform::Date end, const DateInterval& interval)
{
    return start <= interval.end && interval.start <= end;
}

bool landingAnyClosedIntersects(platform::Date start, platform::Date end, const std::vector<DateInterval>& intervals)
{
    return std::any_of(intervals.begin(), intervals.end(),
                       [&](const DateInterval& interval) { return landingClosedIntersects(start, end, interval); });
}

}  // namespace

platform::Date MirnArch::earliestFreeStart(platform::Date from, const std::vector<BusyPair>& busy, platform::TimeInterval duration)
{
    return earliestFreeStartIn(from, cleanedLandingPairs(busy), duration);
}

platform::Date MirnArch::nearestFreeStart(platform::Date to, const std::vector<BusyPair>& busy, platform::TimeInterval duration,
                                          std::optional<platform::Date> notBefore)
{
    return nearestFreeStartIn(to, cleanedLandingPairs(busy), duration, notBefore);
}

platform::Date MirnArch::snappedLanding(platform::Date requested, platform::Date windowStart, platform::Date windowEnd,
                                        const std::vector<DateInterval>& occupied, platform::TimeInterval duration)
{
    // Rounded up so that the first allowed start does not fall before the window.
    const platform::Date earliest = landingGridUp(windowStart);
    LandingBusyPairs busy;
    busy.reserve(occupied.size());
    for (const DateInterval& interval : occupied)
        busy.emplace_back(interval.start, interval.end);
    busy = cleanedLandingPairs(busy);

    const platform::Date candidate = std::max(earliest, landingGridNearest(requested));
    // Only the candidate is on the grid. If it is blocked, the landing sits flush against a busy
    // pair, wherever that pair starts or ends.
    const platform::Date landing = nearestFreeStartIn(candidate, busy, duration, earliest);
    if (!(landing + duration > windowEnd))
        return landing;

    // Search back from the window's end; each jump lands strictly earlier on the grid.
    platform::Date latest = landingGridDown(windowEnd - duration);
    while (latest >= earliest) {
        const BusyPair* pair = firstOverlappedPair(latest, duration, busy);
        if (!pair)
            break;
        latest = landingGridDown(pair->first - duration);
    }
    // When nothing fits, the earliest start is returned even though it may overlap a pair or run
    // past the window, so the result alone does not prove there was room.
    return latest >= earliest ? latest : earliest;
}

std::optional<DragSchedulePreview> MirnArch::dragPreview(const QString& taskID, platform::Date day)
{
    const auto task = std::find_if(unifiedTasks_.begin(), unifiedTasks_.end(),
                                   [&](const UnifiedTask& entry) { return entry.id() == taskID; });
    if (task == unifiedTasks_.end())
        return std::nullopt;
    const platform::Date dayStart = calendar().startOfDay(day);

    platform::TimeInterval duration = DragSchedulePreview::kDefaultDuration;
    // A missing, non-finite or non-positive estimate leaves the default length in place.
    if (task->meta() && std::isfinite(task->meta()->estimatedDuration()) && task->meta()->estimatedDuration() > 0.0)
        duration = task->meta()->estimatedDuration();

    std::optional<platform::Date> existingStart;
    for (const ScheduledBlockRef& block : blocks(dayStart)) {
        if (block->taskID() == taskID) {
            existingStart = block->scheduledTime();
            break;
        }
    }

    const std::optional<platform::Date> landing = dragLanding(dayStart, existingStart, duration, taskID);
    // A day without room gives no preview at all, which is why isFull is always false below.
    if (!landing)
        return std::nullopt;
    DragSchedulePreview preview;
    preview.taskID = taskID;
    preview.day = dayStart;
    preview.scheduledTime = *landing;
    preview.duration = duration;
    preview.isFull = false;
    return preview;
}

std::optional<platform::Date> MirnArch::dragLanding(platform::Date day, std::optional<platform::Date> existingStart,
                                                    platform::TimeInterval duration, const QString& movingTaskID)
{
    // The stored preferences as they stand: this week's weekend choice does not steer the first answer.
    const platform::Calendar current = calendar();
    const SchedulingPreferencesSnapshot preferences =
        this->preferences().schedulingSnapshot(services_.energyProfile->endOfWorkHour(), clock().now(), current, defaults());
    const platform::Date dayStart = current.startOfDay(day);

    // The day's hours, gaps and taken times as the plan's free-time model has them: a closed day takes
    // no landing, and a gap is taken like a meeting.
    const std::optional<DayFreeTime> free = dragDayFreeTime(dayStart, preferences);
    const std::optional<DateInterval> hours = free ? dragDayHours(*free) : std::nullopt;
    // Written as a negated comparison so that a non-numeric length is refused along with zero and
    // negative ones.
    if (!hours || !(duration > 0.0) || !std::isfinite(duration) || hours->duration() < duration)
        return std::nullopt;
    const platform::Date windowStart = hours->start;
    const platform::Date workEnd = hours->end;
    const platform::Date latestStart = std::max(workEnd - duration, windowStart);

    std::vector<DateInterval> busy = dragTakenTimes(*free, movingTaskID);
    const std::vector<DateInterval> gaps = dragHoursGaps(*free);
    busy.insert(busy.end(), gaps.begin(), gaps.end());
    // The gaps were appended after the sorted taken times. The sweep below returns at the first
    // interval that leaves enough room before it, so an earlier one further down the list would be
    // missed.
    std::stable_sort(busy.begin(), busy.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });

    if (existingStart) {
        // The present start is first pulled into the hours: with a close at 17:00 and a one-hour
        // block, 16:30 becomes 16:00. It is kept only if the block neither overlaps nor touches a
        // busy time.
        const platform::Date candidate = std::min(std::max(*existingStart, windowStart), latestStart);
        if (candidate + duration <= workEnd && !landingAnyClosedIntersects(candidate, candidate + duration, busy))
            return candidate;
    }

    // A start that touches or overlaps an event moves to one minute after it.
    constexpr platform::TimeInterval kGapAfterEvent = 60.0;
    platform::Date cursor = windowStart;
    for (const DateInterval& interval : busy) {
        // The block may end exactly where the next interval starts.
        if (cursor + duration <= interval.start)
            return cursor;
        // With hours from 9:00 and 9:30–10:00 busy, a 45-minute block does not fit before the
        // event and the cursor moves to 10:01. A shorter interval nested in one already passed
        // leaves the cursor where it is.
        if (landingClosedIntersects(cursor, cursor + duration, interval) || cursor < interval.end)
            cursor = std::max(windowStart, interval.end + kGapAfterEvent);
    }
    // By now the cursor is past every interval's end, so what remains is whether the block still
    // fits before the close. If work ends at 17:00 and the last event at 16:30, an hour would
    // start at 16:31, after the latest start of 16:00, and there is no landing.
    while (cursor <= latestStart) {
        if (cursor + duration <= workEnd && !landingAnyClosedIntersects(cursor, cursor + duration, busy))
            return cursor;
        const auto blocking = std::find_if(busy.begin(), busy.end(), [&](const DateInterval& interval) {
            return landingClosedIntersects(cursor, cursor + duration, interval) || interval.end > cursor;
        });
        if (blocking == busy.end())
            return cursor;
        cursor = blocking->end + kGapAfterEvent;
    }
    return std::nullopt;
}

}  // namespace mirn
