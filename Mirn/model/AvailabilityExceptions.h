#pragma once

#include "model/DayAvailability.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/DefaultsStore.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <map>
#include <optional>

namespace mirn {

struct WeeklyAvailability;

// Per-date overrides of the weekly hours, keyed by day key ("%04d-%02d-%02d").
struct AvailabilityExceptions {
    static constexpr const char* kDefaultsKey = "mirn.availability.exceptions";

    std::map<QString, DayAvailability> days;

    bool operator==(const AvailabilityExceptions&) const = default;

    static const AvailabilityExceptions& empty();

    // The stored overrides from `today`'s day on; none when nothing readable is stored.
    static AvailabilityExceptions load(platform::Date today, const platform::Calendar& calendar,
                                       const platform::DefaultsStore& store);
    // Encodes and stores the overrides; false (and nothing stored) when they cannot be encoded.
    bool save(platform::DefaultsStore& store) const;

    // The entries whose key does not sort before `dayKey`.
    AvailabilityExceptions pruned(const QString& dayKey) const;
    // The date a day key names: three integers joined by "-".
    static std::optional<platform::Date> date(const QString& dayKey, const platform::Calendar& calendar);
    // Whether an override still differs from the week's hours for its weekday; false for a key that
    // names no date, so such an entry is dropped.
    static bool differsFromWeek(const QString& dayKey, const DayAvailability& day, const WeeklyAvailability& week,
                                const platform::Calendar& calendar);
    // The date's override with its edge moved, when it has one.
    AvailabilityExceptions settingEdge(qint64 edgeMinute, platform::Date date, const platform::Calendar& calendar) const;

    QJsonObject toJson() const;
    static AvailabilityExceptions fromJson(const QJsonValue& value, const QString& codingPath = {}, bool* bounded = nullptr);
};

}  // namespace mirn
