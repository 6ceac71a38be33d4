/*
 * Works out which parts of a day are free and answers the small time questions that placing a
 * block raises. availableIntervals builds the day's window and subtracts busy time and
 * availability gaps; placeableIntervals keeps the pieces long enough to use. While blocks are
 * being placed, fitsInFreeTime tests a start against such a list and removeOccupied takes the
 * placed time out of it, so the list has to be updated after each placement. The remaining helpers
 * judge allotments, edges and overlaps from their arguments alone.
 */
#include "scheduling/SchedulingEngine.h"

#include "model/AvailabilityGap.h"
#include "rhythm/EnergyProfileManager.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

constexpr double kTodayLeadSeconds = 300.0;

// Both bounds are numbers and the end is not before the start.
bool isUsableInterval(const DateInterval& interval)
{
    return interval.start.isFinite() && interval.end.isFinite() && interval.start <= interval.end;
}

// Shares at least one moment; touching counts.
bool intersectsClosed(const DateInterval& a, const DateInterval& b)
{
    return a.start <= b.end && b.start <= a.end;
}

}  // namespace

// The window comes first, from the work hours or else the waking habits, then the busy list is
// completed, then the start is moved up for today, and last the busy time is subtracted. The
// result is in time order and empty when no window remains.
std::vector<DateInterval> SchedulingEngine::availableIntervals(Date day, const std::vector<DateInterval>& busy,
                                                               const SchedulingPreferencesSnapshot& preferences,
                                                               bool wholeDay) const
{
    const platform::Calendar current = calendar();
    const Date dayStart = current.startOfDay(day);

    Date windowStart = dayStart;
    if (const auto window = preferences.workWindow(day, current)) {
        windowStart = window->start;
    } else {
        // A wake hour that is set wins over the chronotype, and 8 is the fallback. The minute is
        // read separately, so a lion with no hour but minute 30 starts at 6:30.
        int hour = 8;
        if (preferences.wakeTime.hour)
            hour = *preferences.wakeTime.hour;
        else if (preferences.chronotype == Chronotype::lion)
            hour = 6;
        else if (preferences.chronotype == Chronotype::wolf)
            hour = 10;
        const int minute = preferences.wakeTime.minute.value_or(0);
        windowStart = current.dateBySettingTime(hour, minute, 0, dayStart).value_or(dayStart);
    }
    Date windowEnd = preferences.workEnd(day, current);

    // A reversed or undefined busy interval would cut overlapping pieces; it takes no time.
    std::vector<DateInterval> busyList;
    for (const DateInterval& interval : busy) {
        if (isUsableInterval(interval))
            busyList.push_back(interval);
    }
    const DayAvailability availability = preferences.availability.day(day, preferences.availabilityExceptions, current);
    if (availability.isClosed()) {
        // A closed day's window is no promise of hours (a day cleared in the grid keeps 0-24 h): what
        // it still takes goes within the waking hours.
        const auto atMinute = [&](qint64 minute) {
            // Minutes count from this day's midnight and may run past 24 hours. A bed minute of
            // 1500 becomes one day on with 60 left over, so 01:00 the next morning.
            const Date onDay = current.addingDays(static_cast<int>(minute / (24 * 60)), dayStart);
            const qint64 rest = minute % (24 * 60);
            return current.dateBySettingTime(static_cast<int>(rest / 60), static_cast<int>(rest % 60), 0, onDay);
        };
        // Waking hours can only narrow the window here: a wake time before its start or a bedtime
        // after its end changes nothing.
        if (const auto wake = atMinute(std::max<qint64>(0, preferences.wakeMinute())); wake && *wake > windowStart)
            windowStart = *wake;
        if (const auto bed = atMinute(std::max<qint64>(0, preferences.bedMinute())); bed && *bed < windowEnd)
            windowEnd = *bed;
    } else {
        // Gaps go into the same list as the busy times, so the one subtraction below handles both
        // and overlaps between them do no harm.
        for (const AvailabilityGap& gap : availability.gaps) {
            if (const auto interval = gap.dateInterval(dayStart, current))
                busyList.push_back(*interval);
        }
    }

    Date effectiveStart = windowStart;
    const Date now = clock().now();
    // Today starts no earlier than five minutes from now: with a window from 8:00 and the time at
    // 10:00, the first free moment is 10:05. Other days, and calls for the whole day, keep the
    // full window.
    if (!wholeDay && current.isSameDay(day, now))
        effectiveStart = std::max(std::max(day, now) + kTodayLeadSeconds, windowStart);
    // Written as a negated comparison so that an undefined start or end also gives an empty
    // result.
    if (!(effectiveStart < windowEnd))
        return {};

    sortIntervalsByStart(busyList);
    // Starts as one piece and is cut by each busy interval in turn. 8:00-12:00 minus 9:00-10:00
    // leaves 8:00-9:00 and 10:00-12:00, and a later busy time is then tested against both.
    std::vector<DateInterval> free{DateInterval{effectiveStart, windowEnd}};
    for (const DateInterval& taken : busyList) {
        std::vector<DateInterval> next;
        for (const DateInterval& interval : free) {
            // Touching counts as meeting, yet cuts nothing off: a busy time ending at 9:00 leaves
            // a piece from 9:00 whole. A busy interval of no length inside a piece splits it in
            // two at that moment.
            if (!intersectsClosed(interval, taken)) {
                next.push_back(interval);
                continue;
            }
            if (interval.start < taken.start)
                next.push_back(DateInterval{interval.start, taken.start});
            if (taken.end < interval.end)
                next.push_back(DateInterval{taken.end, interval.end});
        }
        free = std::move(next);
    }
    return free;
}

std::vector<DateInterval> SchedulingEngine::placeableIntervals(Date day, const std::vector<DateInterval>& busy,
                                                               const SchedulingPreferencesSnapshot& preferences) const
{
    std::vector<DateInterval> placeable;
    // Passing false for the whole day means that today's past hours are already gone before the
    // length test.
    for (const DateInterval& interval : availableIntervals(day, busy, preferences, false)) {
        if (interval.duration() >= kPlaceableMinimum)
            placeable.push_back(interval);
    }
    return placeable;
}

bool SchedulingEngine::intervalsOverlap(const DateInterval& a, const DateInterval& b)
{
    // Strict on both sides, so intervals that only touch do not overlap, unlike in
    // intersectsClosed.
    return a.start < b.end && a.end > b.start;
}

// The block must lie inside one single interval, with shared bounds allowed. Two free intervals
// that meet at 10:00 do not together hold a block running across 10:00.
bool SchedulingEngine::fitsInFreeTime(Date start, const std::vector<DateInterval>& free, TimeInterval duration)
{
    const Date end = start + duration;
    return std::any_of(free.begin(), free.end(),
                       [&](const DateInterval& interval) { return interval.start <= start && end <= interval.end; });
}

void SchedulingEngine::removeOccupied(Date start, TimeInterval duration, std::vector<DateInterval>& gaps)
{
    // The whole placed interval leaves every gap it overlaps: a block that starts before the free list
    // (a locked start ahead of the first gap) still takes its time out of the gaps after its start.
    if (!start.isFinite() || !std::isfinite(duration) || !(duration > 0.0))
        return;
    const DateInterval placed{start, start + duration};
    std::vector<DateInterval> next;
    next.reserve(gaps.size() + 1);
    for (const DateInterval& gap : gaps) {
        if (!intervalsOverlap(gap, placed)) {
            next.push_back(gap);
            continue;
        }
        // What is left on either side of the block is kept only if it reaches the placeable
        // minimum, so short remainders vanish from the list. Gaps the block does not overlap stay,
        // whatever their length.
        if (gap.start < placed.start && placed.start - gap.start >= kPlaceableMinimum)
            next.push_back(DateInterval{gap.start, placed.start});
        if (placed.end < gap.end && gap.end - placed.end >= kPlaceableMinimum)
            next.push_back(DateInterval{placed.end, gap.end});
    }
    gaps = std::move(next);
}

bool SchedulingEngine::isClear(const DateInterval& interval, bool fitsFreeTime, const std::vector<DateInterval>& busy)
{
    // A block already known to fit the free time needs no look at the busy list, so the caller's
    // flag decides alone when it is true.
    if (fitsFreeTime)
        return true;
    // Ending as a meeting begins shares no time with it: a lock dropped against it keeps its time.
    return std::none_of(busy.begin(), busy.end(),
                        [&](const DateInterval& taken) { return interval.start < taken.end && taken.start < interval.end; });
}

// The primary allotment is asked first, and one that is missing or not above zero falls through to
// the secondary. Days are looked up by exact value, so the day passed in must be the same moment
// the maps use as key.
bool SchedulingEngine::isAllottedToDay(const Reminder& task, bool restrict, const DayAllotments& primary, Date day,
                                       const DayAllotments& secondary)
{
    if (!restrict)
        return true;
    auto amountAbove0 = [day](const std::map<Date, double>& days) {
        const auto found = days.find(day);
        return found != days.end() && found->second > 0.0;
    };
    const QString id = task.calendarItemIdentifier;
    if (const auto found = primary.find(id); found != primary.end() && amountAbove0(found->second))
        return true;
    if (const auto found = secondary.find(id); found != secondary.end())
        return amountAbove0(found->second);
    return false;
}

SchedulingEngine::EdgeVerdict SchedulingEngine::edgeVerdict(Date end, const std::optional<Date>& edge, bool urgent,
                                                            const std::optional<int>& dueDaysOut, bool mustDo,
                                                            bool dueWithinHorizon)
{
    // No edge, or an end at or before it, gives the default verdict. Past the edge exactly one of
    // the two flags is set, and any single one of the four reasons below is enough to set the
    // second.
    if (!edge || !(end > *edge))
        return {};
    // Only a due distance of exactly one day matches here; an empty distance is not a reason, and
    // neither is 0 or 2.
    if (urgent || dueDaysOut == 1 || mustDo || dueWithinHorizon)
        return EdgeVerdict{false, true};
    return EdgeVerdict{true, false};
}

QString SchedulingEngine::minutesText(TimeInterval seconds)
{
    // Rounds to the nearest minute with halves going up, so 89 seconds print as 1min and 90 as
    // 2min.
    const double minutes = std::round(seconds / 60.0);
    // Beyond what a whole number holds, or no number at all, there are no minutes to print.
    const qint64 whole = std::isfinite(minutes) && std::abs(minutes) < 9.0e18 ? static_cast<qint64>(minutes) : 0;
    return QString::number(whole) + QStringLiteral("min");
}

bool SchedulingEngine::isInAfternoonDip(Date moment) const
{
    return EnergyProfileManager::isInAfternoonDip(moment, calendar());
}

}  // namespace mirn
