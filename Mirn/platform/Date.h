#pragma once

#include <QDateTime>
#include <cmath>
#include <compare>

namespace mirn::platform {

// Seconds; every duration in the program is a double number of seconds.
using TimeInterval = double;

// An absolute moment: seconds since 2001-01-01 00:00:00 UTC (the reference date).
class Date {
public:
    static constexpr TimeInterval kSeconds1970To2001 = 978307200.0;

    constexpr Date() = default;
    constexpr explicit Date(TimeInterval sinceReferenceDate) : seconds_(sinceReferenceDate) {}

    static constexpr Date fromTimeIntervalSince1970(TimeInterval seconds) { return Date(seconds - kSeconds1970To2001); }
    static Date fromQDateTime(const QDateTime& dateTime);
    static Date now();  // the system clock; engines take "now" from an injected Clock instead
    static constexpr Date distantPast() { return Date(-63114076800.0); }
    static constexpr Date distantFuture() { return Date(63113904000.0); }

    constexpr TimeInterval timeIntervalSinceReferenceDate() const { return seconds_; }
    constexpr TimeInterval timeIntervalSince1970() const { return seconds_ + kSeconds1970To2001; }
    constexpr TimeInterval timeIntervalSince(Date other) const { return seconds_ - other.seconds_; }
    constexpr Date addingTimeInterval(TimeInterval seconds) const { return Date(seconds_ + seconds); }
    bool isFinite() const { return std::isfinite(seconds_); }
    // Millisecond precision, in UTC.
    QDateTime toQDateTime() const;
    // ISO 8601 in UTC with milliseconds, for logs and debugging.
    QString isoText() const;

    constexpr auto operator<=>(const Date&) const = default;
    constexpr Date operator+(TimeInterval seconds) const { return addingTimeInterval(seconds); }
    constexpr Date operator-(TimeInterval seconds) const { return addingTimeInterval(-seconds); }
    constexpr TimeInterval operator-(Date other) const { return timeIntervalSince(other); }
    Date& operator+=(TimeInterval seconds) { seconds_ += seconds; return *this; }

private:
    TimeInterval seconds_ = 0.0;
};

}  // namespace mirn::platform
