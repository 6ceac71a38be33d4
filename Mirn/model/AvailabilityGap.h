#pragma once

#include "model/DateInterval.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <compare>
#include <optional>
#include <vector>

namespace mirn {

// Availability minutes count from a day's midnight; 1440 or more reaches into the following days.
// Stored minutes are bounded to 0...kLatestDayMinute on reading: the latest a waking day can run is
// the end of the next day, and anything beyond is damage that must not drive the grid or the planners.
inline constexpr qint64 kLatestDayMinute = 2 * 1440;

// A stretch of free time inside a window, in minutes from midnight, start < end.
struct FreeInterval {
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const FreeInterval&) const = default;
};

// A break inside a day's window (for example lunch), in minutes from midnight; the end is exclusive.
struct AvailabilityGap {
    qint64 startMinute = 0;
    qint64 endMinute = 0;

    auto operator<=>(const AvailabilityGap&) const = default;

    // Empty and reversed gaps dropped, sorted, and overlapping or touching gaps merged.
    static std::vector<AvailabilityGap> normalized(std::vector<AvailabilityGap> gaps);
    // The free time of the window start...end once the gaps are cut out of it.
    static std::vector<FreeInterval> freeIntervals(const std::vector<AvailabilityGap>& gaps, qint64 start, qint64 end);

    // The gap as moments of the day that contains `day`; none when the gap is empty or reversed.
    std::optional<DateInterval> dateInterval(platform::Date day, const platform::Calendar& calendar) const;

    QJsonObject toJson() const;
    // Both keys required; minutes are bounded to the day range (`bounded` tells whether any was).
    static AvailabilityGap fromJson(const QJsonValue& value, const QString& codingPath, bool* bounded = nullptr);
};

// The moment of minute `minute` of the day that starts at `dayStart`: whole days roll into the
// following days, a clock time skipped by daylight saving gives the next existing time, a repeated
// one the first; negative minutes count as 0.
platform::Date dayMinuteDate(qint64 minute, platform::Date dayStart, const platform::Calendar& calendar);

// Whether `span` lies whole inside one of `stretches`, minutes of the day that starts at `dayStart`.
bool liesWithin(const std::vector<FreeInterval>& stretches, const DateInterval& span, platform::Date dayStart,
                const platform::Calendar& calendar);

// `minute` brought into 0...kLatestDayMinute; sets *bounded when it had to move.
qint64 boundedDayMinute(qint64 minute, bool* bounded = nullptr);

}  // namespace mirn
