/*
 * Turns colours into hex text and back, lets many holders share one calendar value, resolves due
 * dates to moments, and builds reminder predicates. Both SharedCalendar constructors go through a
 * cache kept per thread, so a run of equal calendars costs one allocation, and edit() is the way
 * out of that sharing. Both date() overloads first fill the fields through wholeFields and then
 * differ only in which Calendar does the arithmetic.
 */
#include "platform/EventStoreItems.h"

#include <algorithm>
#include <cmath>

namespace mirn::platform {

namespace {

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

int channel(double value)
{
    // std::clamp would let a NaN through, so it is caught first; infinities become 0 too, not 1.
    const double clamped = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    return static_cast<int>(std::lround(clamped * 255.0));
}

}  // namespace

std::optional<CalendarColor> CalendarColor::fromHex(QStringView text)
{
    // Only these two lengths leave whole pairs of digits after the '#', which keeps text[i + 1]
    // inside the text and n at 3 or less.
    if ((text.size() != 7 && text.size() != 9) || text.front() != QLatin1Char('#'))
        return std::nullopt;
    // Alpha starts opaque because a text of seven characters never reaches the fourth slot.
    // "#FF8000" gives 1.0, 128/255 and 0.0, with alpha left at 1.0.
    double values[4] = {0.0, 0.0, 0.0, 1.0};
    for (qsizetype i = 1, n = 0; i < text.size(); i += 2, ++n) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        values[n] = (high * 16 + low) / 255.0;
    }
    return CalendarColor{values[0], values[1], values[2], values[3]};
}

QString CalendarColor::hexText() const
{
    QString text = QStringLiteral("#%1%2%3")
                       .arg(channel(red), 2, 16, QLatin1Char('0'))
                       .arg(channel(green), 2, 16, QLatin1Char('0'))
                       .arg(channel(blue), 2, 16, QLatin1Char('0'));
    // Opacity is judged after rounding: an alpha of 0.999 becomes 255 and adds no digits.
    if (channel(alpha) != 255)
        text += QStringLiteral("%1").arg(channel(alpha), 2, 16, QLatin1Char('0'));
    return text.toUpper();
}

namespace {

// The calendar last shared on this thread: reading a folder makes its reminders one after another.
std::shared_ptr<StoreCalendar> sharedCalendarFor(const StoreCalendar& calendar)
{
    // One per thread, so no lock is needed. It is compared by value, and replacing it leaves
    // earlier holders with the calendar they already have.
    thread_local std::shared_ptr<StoreCalendar> last;
    if (!last || !(*last == calendar))
        last = std::make_shared<StoreCalendar>(calendar);
    return last;
}

}  // namespace

SharedCalendar::SharedCalendar(const StoreCalendar& calendar) : value_(sharedCalendarFor(calendar)) {}

SharedCalendar::SharedCalendar(const std::optional<StoreCalendar>& calendar)
{
    if (calendar)
        value_ = sharedCalendarFor(*calendar);
}

const StoreCalendar& SharedCalendar::value() const
{
    if (!value_)
        throw std::bad_optional_access();
    return *value_;
}

// Copies on every call, even for a sole holder, so a reference kept from an earlier call no longer
// refers to this holder's calendar.
StoreCalendar& SharedCalendar::edit()
{
    // Never the thread's shared one either: an edit stays with this holder.
    value_ = std::make_shared<StoreCalendar>(value_ ? *value_ : StoreCalendar());
    return *value_;
}

DueDateComponents DueDateComponents::minuteOf(Date date, const Calendar& calendar)
{
    const DateComponents all = calendar.components(date);
    // Seconds are left out: 14:30:45 is stored as 14:30 and resolves to 14:30:00.
    DueDateComponents due;
    due.components.year = all.year;
    due.components.month = all.month;
    due.components.day = all.day;
    due.components.hour = all.hour;
    due.components.minute = all.minute;
    due.timeZone = calendar.timeZone();
    return due;
}

namespace {

// Year, month and day given; a missing time of day is midnight.
std::optional<DateComponents> wholeFields(const DateComponents& components)
{
    if (!components.year || !components.month || !components.day)
        return std::nullopt;
    DateComponents fields;
    fields.year = components.year;
    fields.month = components.month;
    fields.day = components.day;
    fields.hour = components.hour.value_or(0);
    fields.minute = components.minute.value_or(0);
    fields.second = components.second.value_or(0);
    return fields;
}

}  // namespace

std::optional<Date> DueDateComponents::date(const QTimeZone& floatingZone) const
{
    const std::optional<DateComponents> fields = wholeFields(components);
    if (!fields)
        return std::nullopt;
    return Calendar(timeZone.value_or(floatingZone)).date(*fields);
}

std::optional<Date> DueDateComponents::date(const Calendar& calendar) const
{
    // The components' own zone wins in the other overload, so the zone passed here only selects
    // that overload.
    if (timeZone && timeZone->id() != calendar.timeZone().id())
        return date(calendar.timeZone());
    const std::optional<DateComponents> fields = wholeFields(components);
    if (!fields)
        return std::nullopt;
    return calendar.date(*fields);
}

ReminderPredicate ReminderPredicate::remindersInCalendars(std::optional<QStringList> calendarIdentifiers)
{
    return {Kind::all, std::nullopt, std::nullopt, std::move(calendarIdentifiers)};
}

ReminderPredicate ReminderPredicate::incompleteReminders(std::optional<Date> dueStart, std::optional<Date> dueEnd,
                                                         std::optional<QStringList> calendarIdentifiers)
{
    // The bounds are stored as given; `kind` tells which date they apply to.
    return {Kind::incomplete, dueStart, dueEnd, std::move(calendarIdentifiers)};
}

ReminderPredicate ReminderPredicate::completedReminders(std::optional<Date> completionStart, std::optional<Date> completionEnd,
                                                        std::optional<QStringList> calendarIdentifiers)
{
    return {Kind::completed, completionStart, completionEnd, std::move(calendarIdentifiers)};
}

}  // namespace mirn::platform
