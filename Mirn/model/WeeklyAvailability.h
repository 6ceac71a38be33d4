#pragma once

#include "model/AvailabilityExceptions.h"
#include "model/DayAvailability.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <array>
#include <optional>
#include <set>

namespace mirn {

// The working hours of the seven weekdays, Sunday first (index 0) to Saturday (index 6).
struct WeeklyAvailability {
    static constexpr const char* kDefaultsKey = "mirn.availability";

    std::array<DayAvailability, 7> days;

    bool operator==(const WeeklyAvailability&) const = default;

    // Sunday and Saturday 10:00–18:00 with the edge at 16:00; weekdays 09:00–19:00, edge 17:00,
    // lunch 12:00–13:00.
    static WeeklyAvailability defaultWeek();

    // Index into `days` of a weekday number (1 = Sunday).
    static int index(int weekday);
    // The hours that apply on a date: its override, else its weekday's entry.
    DayAvailability day(platform::Date date, const AvailabilityExceptions& exceptions,
                               const platform::Calendar& calendar) const;

    // The stored week; none when nothing readable is stored.
    static std::optional<WeeklyAvailability> loadStored(const platform::DefaultsStore& store);
    // Encodes and stores the week; false (and nothing stored) when it cannot be encoded.
    bool save(platform::DefaultsStore& store) const;
    // Whether this installation has ever stored preferences.
    static bool hasStoredPreferences(const platform::DefaultsStore& store);
    // The stored "weekendSchedulingEnabled", true when absent.
    static bool storedWeekendSchedulingEnabled(const platform::DefaultsStore& store);
    // The week in force: the stored week, else the default week on a first run, else a week built from
    // the waking hours of an installation from before weekly hours existed (not stored).
    static WeeklyAvailability load(qint64 wakeMinute, qint64 bedMinute, qint64 edgeMinute, const platform::Calendar& calendar,
                                   const platform::DefaultsStore& store);

    // The weekend days opened (each closed one gets the first open weekday's hours, or its own window
    // back) or closed (window kept under one covering gap).
    WeeklyAvailability settingWeekendOpen(bool open, const platform::Calendar& calendar) const;
    // True when some weekend day has free time.
    bool hasWeekendHours(const platform::Calendar& calendar) const;
    // The edge hour of the first open day with an edge, weekdays before weekend days; 0.0 when none.
    double endOfWorkHour(const platform::Calendar& calendar) const;

    // A bare array of seven day objects.
    QJsonArray toJson() const;
    // Fails with "availability must hold seven days" for any other count.
    static WeeklyAvailability fromJson(const QJsonValue& value, const QString& codingPath = {}, bool* bounded = nullptr);
};

// The weekday numbers (1 = Sunday … 7 = Saturday) the calendar counts as weekend.
std::set<int> weekendWeekdays(const platform::Calendar& calendar);

}  // namespace mirn
