#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QHash>
#include <mutex>
#include <optional>
#include <vector>

namespace mirn {

// The calendar questions the rule stages ask, answered by the calendar and remembered by their exact
// arguments. Lines read on the same day ask the same few questions (the start of today, tomorrow,
// five o'clock on Friday), and each answer costs several time-zone lookups, so a reader of many lines
// keeps one memo. Answers are the calendar's own; safe to share between threads.
class CalendarMemo {
public:
    explicit CalendarMemo(platform::Calendar calendar);
    CalendarMemo(const CalendarMemo&) = delete;
    CalendarMemo& operator=(const CalendarMemo&) = delete;

    const platform::Calendar& calendar() const { return calendar_; }

    platform::Date startOfDay(platform::Date date) const;
    int weekday(platform::Date date) const;
    // Year, month and day of the date's day.
    int year(platform::Date date) const;
    int month(platform::Date date) const;
    int day(platform::Date date) const;
    // The moment of year-month-day at the start of the day's clock (the calendar's carry rules apply).
    std::optional<platform::Date> date(int year, int month, int day) const;
    std::optional<platform::Date> dateBySettingTime(int hour, int minute, platform::Date date) const;
    platform::Date addingDays(int days, platform::Date date) const;
    platform::Date addingMonths(int months, platform::Date date) const;

private:
    struct Day {
        platform::Date start;
        platform::Date next;
        int year = 0;
        int month = 0;
        int day = 0;
        int weekday = 0;
        bool plain = false;  // remembered by its span
    };
    struct Key {
        double date;
        int a;
        int b;
        int c;
        bool operator==(const Key&) const = default;
    };
    friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, key.date, key.a, key.b, key.c); }
    enum Question { daysAdded, monthsAdded, timeSet, dateFormed };

    Day dayOf(platform::Date date) const;
    template <class Answer, class Compute>
    Answer remembered(QHash<Key, Answer>& answers, const Key& key, Compute compute) const;

    platform::Calendar calendar_;
    mutable std::mutex mutex_;
    mutable std::vector<Day> days_;
    mutable QHash<Key, platform::Date> dates_;
    mutable QHash<Key, std::optional<platform::Date>> maybeDates_;
};

}  // namespace mirn
