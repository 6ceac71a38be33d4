#pragma once

#include "model/AvailabilityExceptions.h"
#include "model/Chronotype.h"
#include "model/DateInterval.h"
#include "model/UserPreferences.h"
#include "model/WeeklyAvailability.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"

#include <QStringList>
#include <optional>

namespace mirn {

// What planning needs of the preferences, gathered once: never stored, rebuilt whenever needed.
struct SchedulingPreferencesSnapshot {
    TimeOfDay wakeTime;
    TimeOfDay bedTime;
    Chronotype chronotype = Chronotype::bear;
    QStringList selectedCalendarIDs;
    bool weekendSchedulingEnabled = true;
    double endOfWorkHour = 0.0;  // 17.5 is 17:30
    WeeklyAvailability availability;
    AvailabilityExceptions availabilityExceptions;

    // A NaN end-of-work hour is unequal to everything.
    bool operator==(const SchedulingPreferencesSnapshot&) const = default;

    // Built from the preferences, the energy profile's end-of-work hour, the week in force and the
    // overrides from `now`'s day on. An end-of-work hour that is not a finite clock hour is replaced by
    // the energy profile's own default: two hours before bed, kept after the first hour awake.
    static SchedulingPreferencesSnapshot make(const UserPreferences& preferences, double endOfWorkHour, platform::Date now,
                                              const platform::Calendar& calendar, const platform::DefaultsStore& store);

    int effectiveBedHour() const;
    // Minutes from midnight of the wake and bed times (the bed time moved past midnight when needed).
    qint64 wakeMinute() const;
    qint64 bedMinute() const;

    // A copy with the weekend days opened or closed; the overrides stay.
    SchedulingPreferencesSnapshot withWeekendScheduling(bool enabled, const platform::Calendar& calendar) const;
    // A copy with the daylight edge of the date's weekday (and of its override) moved to `hour`, for days
    // that have an edge. An hour that is not finite, or beyond the day range, leaves the copy unchanged.
    SchedulingPreferencesSnapshot settingEdge(double hour, platform::Date date, const platform::Calendar& calendar) const;

    // Start to end of the day's window; none when the end is not after the start. Gaps and the edge
    // do not shorten it.
    std::optional<DateInterval> workWindow(platform::Date date, const platform::Calendar& calendar) const;
    bool isWithinWorkWindow(platform::Date instant, platform::Date date, const platform::Calendar& calendar) const;
    // The moment the day's window ends, also for an empty or reversed window.
    platform::Date workEnd(platform::Date date, const platform::Calendar& calendar) const;
    // Midnight to the later of the next midnight and the work end: a window past midnight stays in its day.
    DateInterval daySpan(platform::Date date, const platform::Calendar& calendar) const;

    // Whole minutes of an hour of the day (halves away from zero); none when the hour is not finite
    // or lies beyond the day range.
    static std::optional<qint64> minutesOfHour(double hour);
};

}  // namespace mirn
