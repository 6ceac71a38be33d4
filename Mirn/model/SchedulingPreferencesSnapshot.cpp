/*
 * Gathers the preferences that planning reads into one value and answers questions about a day's
 * working window from it. The make function converts the clock times to minutes, loads the weekly
 * pattern with them and then adds the dated overrides. Window queries start from the date's
 * midnight, resolve the pattern and overrides for that day, and turn its minutes back into
 * moments. Changes return a modified copy, leaving the original as it was.
 */
#include "model/SchedulingPreferencesSnapshot.h"

#include "platform/Logger.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

const platform::Logger& schedulingPreferencesSnapshotLog()
{
    static const platform::Logger instance(QStringLiteral("Preferences"));
    return instance;
}

}  // namespace

std::optional<qint64> SchedulingPreferencesSnapshot::minutesOfHour(double hour)
{
    // Must come first: NaN would pass both range comparisons below, and converting it to an
    // integer is undefined.
    if (!std::isfinite(hour))
        return std::nullopt;
    // Rounding precedes the range check, so 17.5 gives 1050, and a tiny negative such as -0.005
    // rounds to zero and is accepted.
    const double minutes = std::round(hour * 60.0);
    if (minutes < 0.0 || minutes > static_cast<double>(kLatestDayMinute))
        return std::nullopt;
    return static_cast<qint64>(minutes);
}

SchedulingPreferencesSnapshot SchedulingPreferencesSnapshot::make(const UserPreferences& preferences, double endOfWorkHour,
                                                                  platform::Date now, const platform::Calendar& calendar,
                                                                  const platform::DefaultsStore& store)
{
    SchedulingPreferencesSnapshot snapshot;
    snapshot.wakeTime = preferences.wakeTime;
    snapshot.bedTime = preferences.bedTime;
    snapshot.chronotype = preferences.chronotype;
    snapshot.selectedCalendarIDs = preferences.selectedCalendarIDs;
    snapshot.weekendSchedulingEnabled = preferences.weekendSchedulingEnabled;

    // These read the wake time, bed time and chronotype copied just above, so they cannot move
    // before those assignments.
    const qint64 wake = snapshot.wakeMinute();
    const qint64 bed = snapshot.bedMinute();
    std::optional<qint64> edge = minutesOfHour(endOfWorkHour);
    if (!edge) {
        const double wakeHour = preferences.wakeHour();
        const double bedHour = preferences.effectiveBedHour();
        // With wake 7 and bed 23 this gives 21. On a short day with wake 22 and bed 23, the hour
        // after waking wins over 21 and yields 23, which the outer limit keeps from passing
        // bedtime.
        const double fallback = std::min(std::max(bedHour - 2.0, wakeHour + 1.0), bedHour);
        schedulingPreferencesSnapshotLog().error("schedulingSnapshot: end of work hour out of range, using %{public}.2f", fallback);
        // The replacement is stored as well, so the snapshot's hour and the edge used for loading
        // the week agree.
        endOfWorkHour = fallback;
        // If even the fallback has no valid minute, the bed minute limited to the day range serves
        // as the edge, so the dereference below always has a value.
        edge = minutesOfHour(fallback).value_or(std::clamp<qint64>(bed, 0, kLatestDayMinute));
    }
    snapshot.endOfWorkHour = endOfWorkHour;
    snapshot.availability = WeeklyAvailability::load(wake, bed, *edge, calendar, store);
    snapshot.availabilityExceptions = AvailabilityExceptions::load(now, calendar, store);
    return snapshot;
}

int SchedulingPreferencesSnapshot::effectiveBedHour() const
{
    return mirn::effectiveBedHour(wakeTime, bedTime, chronotype);
}

qint64 SchedulingPreferencesSnapshot::wakeMinute() const
{
    return mirn::wakeMinute(wakeTime, chronotype);
}

// May exceed 1440: an effective bed hour of 25 with minute 30 gives 1530. An absent minute counts
// as zero.
qint64 SchedulingPreferencesSnapshot::bedMinute() const
{
    return static_cast<qint64>(effectiveBedHour()) * 60 + bedTime.minute.value_or(0);
}

SchedulingPreferencesSnapshot SchedulingPreferencesSnapshot::withWeekendScheduling(bool enabled,
                                                                                   const platform::Calendar& calendar) const
{
    SchedulingPreferencesSnapshot copy = *this;
    // The flag and the weekly pattern both describe the weekend, so they change together.
    copy.weekendSchedulingEnabled = enabled;
    copy.availability = availability.settingWeekendOpen(enabled, calendar);
    return copy;
}

SchedulingPreferencesSnapshot SchedulingPreferencesSnapshot::settingEdge(double hour, platform::Date date,
                                                                         const platform::Calendar& calendar) const
{
    SchedulingPreferencesSnapshot copy = *this;
    const std::optional<qint64> edge = minutesOfHour(hour);
    if (!edge) {
        schedulingPreferencesSnapshotLog().error("settingEdge: edge hour out of range, edge left as it was");
        return copy;
    }
    // This alters the weekly pattern, so the new edge applies to that weekday in general, not to
    // the given date alone. The endOfWorkHour field keeps its value.
    DayAvailability& day = copy.availability.days[static_cast<std::size_t>(WeeklyAvailability::index(calendar.weekday(date)))];
    if (day.edgeMinute)
        day.edgeMinute = *edge;
    copy.availabilityExceptions = availabilityExceptions.settingEdge(*edge, date, calendar);
    return copy;
}

std::optional<DateInterval> SchedulingPreferencesSnapshot::workWindow(platform::Date date, const platform::Calendar& calendar) const
{
    // Day minutes are counted from midnight, so any moment within the day gives the same window.
    const platform::Date dayStart = calendar.startOfDay(date);
    const DayAvailability day = availability.day(dayStart, availabilityExceptions, calendar);
    const platform::Date start = dayMinuteDate(day.startMinute, dayStart, calendar);
    const platform::Date end = dayMinuteDate(day.endMinute, dayStart, calendar);
    if (end > start)
        return DateInterval{start, end};
    return std::nullopt;
}

// The date chooses whose window is tested, so an instant after midnight can still belong to the
// previous day's window. A day without a window contains nothing.
bool SchedulingPreferencesSnapshot::isWithinWorkWindow(platform::Date instant, platform::Date date,
                                                       const platform::Calendar& calendar) const
{
    const std::optional<DateInterval> window = workWindow(date, calendar);
    return window && window->contains(instant);
}

platform::Date SchedulingPreferencesSnapshot::workEnd(platform::Date date, const platform::Calendar& calendar) const
{
    const platform::Date dayStart = calendar.startOfDay(date);
    const DayAvailability day = availability.day(dayStart, availabilityExceptions, calendar);
    return dayMinuteDate(day.endMinute, dayStart, calendar);
}

DateInterval SchedulingPreferencesSnapshot::daySpan(platform::Date date, const platform::Calendar& calendar) const
{
    const platform::Date start = calendar.startOfDay(date);
    const platform::Date next = calendar.addingDays(1, start);
    const platform::Date end = workEnd(start, calendar);
    // An end minute of 1500 carries the span to 01:00 the next day, so neighbouring spans can
    // overlap; an end at 1020 leaves it at midnight.
    return DateInterval{start, std::max(next, end)};
}

}  // namespace mirn
