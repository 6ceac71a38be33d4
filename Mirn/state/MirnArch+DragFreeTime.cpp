/*
 * Gives the drag code one view of a day: its hours, the gaps between them and the times already
 * taken. dragDayFreeTime fetches the events and builds the model from them and ghostBlocks_; the
 * other methods derive from its result, so a caller holding a DayFreeTime need not fetch again.
 */
#include "state/MirnArch.h"

#include "scheduling/FreeTime.h"

#include <algorithm>

namespace mirn {

std::optional<DayFreeTime> MirnArch::dragDayFreeTime(platform::Date day, const SchedulingPreferencesSnapshot& preferences)
{
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(day);
    std::vector<CalendarEventSnapshot> events;
    for (const platform::CalendarEvent& event : fetchEvents(preferences.daySpan(dayStart, current)))
        events.push_back(CalendarEventSnapshot::of(event));
    const FreeTimeModel model = freeTimeOf({dayStart}, preferences, events, ghostBlocks_);
    const DayFreeTime* free = model.day(dayStart);
    // Returned as a copy, because the model lives only until this method ends.
    return free ? std::optional<DayFreeTime>(*free) : std::nullopt;
}

// Spans from the first opening to the last close, so breaks inside count as open unless
// dragHoursGaps is used beside it. Hours of 9–12 and 13–17 give 9–17 here and a gap of 12–13
// there.
std::optional<DateInterval> MirnArch::dragDayHours(const DayFreeTime& free)
{
    if (free.closed || free.hours.empty())
        return std::nullopt;
    return DateInterval{free.hours.front().start, free.hours.back().end};
}

std::vector<DateInterval> MirnArch::dragHoursGaps(const DayFreeTime& free)
{
    std::vector<DateInterval> gaps;
    for (std::size_t k = 1; k < free.hours.size(); ++k) {
        if (free.hours[k - 1].end < free.hours[k].start)
            gaps.push_back({free.hours[k - 1].end, free.hours[k].start});
    }
    return gaps;
}

std::vector<DateInterval> MirnArch::dragTakenTimes(platform::Date day, const SchedulingPreferencesSnapshot& preferences,
                                                   const QString& movingTaskID)
{
    const std::optional<DayFreeTime> free = dragDayFreeTime(day, preferences);
    return free ? dragTakenTimes(*free, movingTaskID) : std::vector<DateInterval>{};
}

std::vector<DateInterval> MirnArch::dragTakenTimes(const DayFreeTime& free, const QString& movingTaskID)
{
    std::vector<DateInterval> taken;
    for (const CalendarEventSnapshot& event : free.events) {
        if (event.isAllDay)
            continue;
        // Cuts an event to the day: one from 22:00 the evening before until 8:00 counts from the
        // day's start. An event wholly outside comes out empty or reversed and is dropped by the
        // next test.
        const DateInterval interval{std::max(event.startDateValue, free.day), std::min(event.endDateValue, free.span.end)};
        if (interval.end > interval.start)
            taken.push_back(interval);
    }
    // The times the person fixed for other tasks stand like meetings; the moving task's own gives way.
    for (const HardReservation& fixed : free.reservations) {
        if (fixed.taskID != movingTaskID && fixed.span.end > fixed.span.start)
            taken.push_back(fixed.span);
    }
    // Events and fixed times were appended as two runs, so they need one common order. Overlapping
    // intervals stay separate.
    std::stable_sort(taken.begin(), taken.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
    return taken;
}

}  // namespace mirn
