#include "scheduling/SchedulingEngine.h"

#include <cmath>

namespace mirn {

namespace {

// The clock time on the day that starts at `dayStart`: a time skipped by daylight saving gives the next
// existing time, a repeated one the first; an hour the calendar cannot set counts from the day's start.
platform::Date edgeOnDay(const platform::Calendar& calendar, platform::Date dayStart, qint64 hour, qint64 minute)
{
    if (hour >= 0 && hour < 24 && minute >= 0 && minute < 60) {
        if (const auto moment = calendar.dateBySettingTime(static_cast<int>(hour), static_cast<int>(minute), 0, dayStart))
            return *moment;
    }
    return dayStart + static_cast<double>(hour) * 3600.0 + static_cast<double>(minute) * 60.0;
}

}  // namespace

std::optional<SchedulingEngine::Date> SchedulingEngine::daylightEdge(Date day, const SchedulingPreferencesSnapshot& preferences,
                                                                     const platform::Calendar& calendar) const
{
    if (!day.isFinite())
        return std::nullopt;
    const DayAvailability availability = preferences.availability.day(day, preferences.availabilityExceptions, calendar);
    if (!availability.edgeMinute || availability.isClosed())
        return std::nullopt;
    // Whole minutes: the hour is the floor of minutes / 60 and the minute the rest.
    const qint64 edgeMinute = *availability.edgeMinute;
    qint64 hour = edgeMinute >= 0 ? edgeMinute / 60 : -((-edgeMinute + 59) / 60);
    const qint64 minute = edgeMinute - hour * 60;
    const Date dayStart = calendar.startOfDay(day);
    if (hour < 24)
        return edgeOnDay(calendar, dayStart, hour, minute);
    const Date following = calendar.startOfDay(calendar.addingDays(1, dayStart));
    hour -= 24;
    return edgeOnDay(calendar, following, hour, minute);
}

std::optional<SchedulingEngine::Date> SchedulingEngine::effectiveEdge(Date at, const SchedulingPreferencesSnapshot& preferences,
                                                                      const platform::Calendar& calendar) const
{
    if (!at.isFinite())
        return std::nullopt;
    const Date today = calendar.startOfDay(at);
    const Date yesterday = calendar.startOfDay(calendar.addingDays(-1, today));
    if (const auto lateEdge = daylightEdge(yesterday, preferences, calendar); lateEdge && *lateEdge >= today) {
        if (const auto window = preferences.workWindow(today, calendar); window && at < window->start)
            return lateEdge;
    }
    return daylightEdge(at, preferences, calendar);
}

}  // namespace mirn
