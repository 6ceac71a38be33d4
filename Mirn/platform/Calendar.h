#pragma once

#include "platform/Date.h"

#include <QString>
#include <QTimeZone>
#include <memory>
#include <optional>

namespace mirn::platform {

// Calendar fields of a moment, or the fields asked for when building one; absent fields are unset.
struct ZoneRules;

struct DateComponents {
    std::optional<int> year;
    std::optional<int> month;        // 1...12
    std::optional<int> day;          // 1...31
    std::optional<int> hour;         // 0...23
    std::optional<int> minute;
    std::optional<int> second;
    std::optional<int> weekday;      // 1 = Sunday ... 7 = Saturday
    std::optional<int> weekOfYear;   // follows the calendar's first weekday and minimum days in the first week
    std::optional<int> yearForWeekOfYear;

    bool operator==(const DateComponents&) const = default;
};

// Gregorian calendar arithmetic in one time zone, with the rules the planner relies on:
// - weekday 1 is Sunday, 7 is Saturday;
// - the start of a day whose midnight is skipped by daylight saving is the first existing moment of that
//   day (01:00 when 00:00-01:00 is skipped), and of a day whose midnight occurs twice the first midnight;
// - setting a wall-clock time that falls into a skipped hour gives the first existing time after the gap
//   (02:30 in a skipped 02:00-03:00 gives 03:00), and in a repeated hour the first occurrence;
// - adding days, weeks and months keeps the wall-clock time (months clamp to the last day of the month);
//   adding hours, minutes and seconds adds elapsed time;
// - when adding or building from components lands in a skipped hour, the time moves forward by the length
//   of the gap (02:30 becomes 03:30); in a repeated hour it is the first occurrence;
// - weeks start on the first weekday; week 1 of a year is the first week holding at least
//   `minimumDaysInFirstWeek` days of that year (with 1, the week that holds January 1).
// The calendar is a time zone and two numbers: cheap to copy, safe to share between threads.
class Calendar {
public:
    // The system time zone, weeks starting on Sunday.
    Calendar();
    // Weekdays outside 1...7 are taken modulo 7; the minimum days are kept within 1...7.
    explicit Calendar(QTimeZone timeZone, int firstWeekday = 1, int minimumDaysInFirstWeek = 1);
    // The calendar of the person: the system time zone and the locale's first weekday.
    static Calendar current();

    const QTimeZone& timeZone() const { return timeZone_; }
    void setTimeZone(const QTimeZone& timeZone);
    int firstWeekday() const { return firstWeekday_; }
    void setFirstWeekday(int weekday) { firstWeekday_ = normalizedWeekday(weekday); }
    int minimumDaysInFirstWeek() const { return minimumDaysInFirstWeek_; }

    Date startOfDay(Date date) const;
    // The start of the week containing the date (by the first weekday), at the start of that day.
    Date startOfWeek(Date date) const;
    bool isSameDay(Date a, Date b) const;
    bool isDateInWeekend(Date date) const;  // Saturday or Sunday
    int weekday(Date date) const;           // 1 = Sunday

    DateComponents components(Date date) const;  // every field filled
    int year(Date date) const { return *components(date).year; }
    int month(Date date) const { return *components(date).month; }
    int day(Date date) const { return *components(date).day; }
    int hour(Date date) const { return *components(date).hour; }
    int minute(Date date) const { return *components(date).minute; }

    // Builds a moment from year, month, day, hour, minute, second (missing ones default to the
    // lowest value: year 1, January, day 1, 00:00:00). When year, month and day are all absent and
    // yearForWeekOfYear is set, the day is the weekday (default: the first weekday) of weekOfYear
    // (default 1) of that week-based year. Out-of-range fields carry over (month 13 is January next year,
    // day 0 the last day of the previous month, minute 1440 the next day). None for a weekday outside
    // 1...7 or a year beyond a million.
    std::optional<Date> date(const DateComponents& components) const;
    // The same day at hour:minute:second wall-clock time (see the class rules for skipped and repeated
    // hours). None unless hour is 0...23, minute 0...59 and second 0...59.
    std::optional<Date> dateBySettingTime(int hour, int minute, int second, Date date) const;

    // Keeps the clock time, so the start of a day whose midnight was skipped (01:00) plus one day is 01:00
    // of the next day: take startOfDay of the result when the next day's start is meant.
    Date addingDays(int days, Date date) const;
    Date addingWeeks(int weeks, Date date) const { return addingDays(7 * weeks, date); }
    Date addingMonths(int months, Date date) const;
    Date addingYears(int years, Date date) const { return addingMonths(12 * years, date); }
    Date addingHours(int hours, Date date) const { return date + 3600.0 * hours; }
    Date addingMinutes(int minutes, Date date) const { return date + 60.0 * minutes; }

    // Whole days from the start of a's day to the start of b's day (negative when b is earlier).
    int daysBetween(Date a, Date b) const;

    // "%04d-%02d-%02d" of the date's day in this calendar's zone.
    QString dayKey(Date date) const;
    // The start of the day a key names, or none for text that is not a valid key.
    std::optional<Date> dateFromDayKey(const QString& key) const;

    bool operator==(const Calendar& other) const
    {
        return timeZone_ == other.timeZone_ && firstWeekday_ == other.firstWeekday_
            && minimumDaysInFirstWeek_ == other.minimumDaysInFirstWeek_;
    }

private:
    static int normalizedWeekday(int weekday) { return ((weekday - 1) % 7 + 7) % 7 + 1; }
    qint64 weekOneStart(qint64 year) const;

    QTimeZone timeZone_;
    // The zone's offsets as the conversions read them (shared by every calendar of the same zone id).
    std::shared_ptr<const ZoneRules> rules_;
    int firstWeekday_ = 1;
    int minimumDaysInFirstWeek_ = 1;
};

}  // namespace mirn::platform
