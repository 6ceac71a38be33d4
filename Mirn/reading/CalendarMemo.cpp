/*
 * Answers calendar questions from small caches and asks the calendar only on a miss. Questions
 * about a date's day go through a list of remembered day spans; formed dates, set times and added
 * days or months go through hash tables keyed by the question and its arguments. The public
 * methods take the one mutex and hold it through the calendar call, while `dayOf` and `remembered`
 * rely on it being held already. The mutex is not recursive, so neither helper may call a public
 * method.
 */
#include "reading/CalendarMemo.h"

namespace mirn {

using platform::Date;

namespace {

// Enough for every day and phrase a person types; past it the memo starts over.
constexpr qsizetype kMaxAnswers = 4096;
// The list is searched from front to back, so the limit also bounds the cost of a miss.
constexpr std::size_t kMaxDays = 64;

}  // namespace

CalendarMemo::CalendarMemo(platform::Calendar calendar) : calendar_(std::move(calendar)) {}

CalendarMemo::Day CalendarMemo::dayOf(Date date) const
{
    // Spans are half-open: midnight belongs to the day it starts, not to the one it ends.
    for (const Day& day : days_) {
        if (day.start <= date && date < day.next)
            return day;
    }
    Day day;
    day.start = calendar_.startOfDay(date);
    day.next = calendar_.startOfDay(calendar_.addingDays(1, day.start));
    const platform::DateComponents components = calendar_.components(date);
    day.year = *components.year;
    day.month = *components.month;
    day.day = *components.day;
    day.weekday = *components.weekday;

    // Only a plain day is remembered by its span: 24 hours from midnight to 23:59:59 with no change of
    // clock inside, so that every moment in it belongs to it. Any other day is asked afresh each time.
    const platform::DateComponents first = calendar_.components(day.start);
    const platform::DateComponents last = calendar_.components(day.next - 1.0);
    // A day with a clock change fails here: one of 25 hours spans 90000 seconds, not 86400.
    day.plain = day.next - day.start == 86400.0 && first.hour == 0 && first.minute == 0 && first.second == 0
        && last.day == first.day && last.hour == 23 && last.minute == 59 && last.second == 59;
    // The moment asked about must lie in the span too, or the stored day would not answer for it.
    day.plain = day.plain && day.start <= date && date < day.next;
    if (day.plain) {
        if (days_.size() >= kMaxDays)
            days_.clear();
        days_.push_back(day);
    }
    return day;
}

template <class Answer, class Compute>
Answer CalendarMemo::remembered(QHash<Key, Answer>& answers, const Key& key, Compute compute) const
{
    const auto found = answers.constFind(key);
    if (found != answers.cend())
        return *found;
    // A full table is emptied whole instead of evicting single entries; this costs recomputation
    // but changes no answer.
    if (answers.size() >= kMaxAnswers)
        answers.clear();
    const Answer answer = compute();
    answers.insert(key, answer);
    return answer;
}

Date CalendarMemo::startOfDay(Date date) const
{
    const std::lock_guard lock(mutex_);
    return dayOf(date).start;
}

int CalendarMemo::weekday(Date date) const
{
    const std::lock_guard lock(mutex_);
    return dayOf(date).weekday;
}

int CalendarMemo::year(Date date) const
{
    const std::lock_guard lock(mutex_);
    return dayOf(date).year;
}

int CalendarMemo::month(Date date) const
{
    const std::lock_guard lock(mutex_);
    return dayOf(date).month;
}

int CalendarMemo::day(Date date) const
{
    const std::lock_guard lock(mutex_);
    return dayOf(date).day;
}

std::optional<Date> CalendarMemo::date(int year, int month, int day) const
{
    const std::lock_guard lock(mutex_);
    // The question is part of the key because `dateBySettingTime` shares this table: a year and a
    // day's start in seconds could be the same number. An int year is exact as a double.
    return remembered(maybeDates_, Key{static_cast<double>(year), dateFormed, month, day}, [&] {
        platform::DateComponents components;
        components.year = year;
        components.month = month;
        components.day = day;
        return calendar_.date(components);
    });
}

std::optional<Date> CalendarMemo::dateBySettingTime(int hour, int minute, Date date) const
{
    const std::lock_guard lock(mutex_);
    const Day day = dayOf(date);
    // The answer depends only on the day, so any moment of a remembered day stands for it.
    if (!day.plain)
        return calendar_.dateBySettingTime(hour, minute, 0, date);
    // Keyed by the day's start, so 09:00 and 17:00 of one plain day share an entry for the same
    // hour and minute.
    return remembered(maybeDates_, Key{day.start.timeIntervalSinceReferenceDate(), timeSet, hour, minute},
                      [&] { return calendar_.dateBySettingTime(hour, minute, 0, date); });
}

Date CalendarMemo::addingDays(int days, Date date) const
{
    const std::lock_guard lock(mutex_);
    // Keyed by the exact moment, not the day, so two times on one day get separate entries.
    return remembered(dates_, Key{date.timeIntervalSinceReferenceDate(), daysAdded, days, 0},
                      [&] { return calendar_.addingDays(days, date); });
}

Date CalendarMemo::addingMonths(int months, Date date) const
{
    const std::lock_guard lock(mutex_);
    return remembered(dates_, Key{date.timeIntervalSinceReferenceDate(), monthsAdded, months, 0},
                      [&] { return calendar_.addingMonths(months, date); });
}

}  // namespace mirn
