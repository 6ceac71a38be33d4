/*
 * Words a reading as one English sentence, such as "Tomorrow at 3 PM, for about 30 minutes."
 * readBack fixes the order of the clauses: a recurrence leads when there is one, followed by the
 * time and the starting day; otherwise the day leads and the time follows. The duration closes the
 * sentence. Days and times are worded from the calendar's components, so they follow its time
 * zone.
 */
#include "reading/QuickAddReadBack.h"

#include <algorithm>
#include <array>

namespace mirn::QuickAddRecognition {

namespace {

// The fixed English names of the "en_US_POSIX" locale.
constexpr std::array<const char*, 7> kWeekdayNames = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                      "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                                     "July",    "August",   "September", "October", "November", "December"};

// Requires reading.time to be set; readBack checks it before each call. The comma depends on what
// precedes: "Today, done by 5 PM" but "Every day done by 5 PM".
QString timeClause(const Reading& reading, const platform::Calendar& calendar, bool withRecurrence)
{
    const QString time = timeText(*reading.time, calendar);
    if (reading.phrasing == DuePhrasing::by)
        return (withRecurrence ? QStringLiteral(" done by ") : QStringLiteral(", done by ")) + time;
    if (reading.phrasing == DuePhrasing::around)
        return QStringLiteral(" around ") + time;
    return QStringLiteral(" at ") + time;
}

}  // namespace

std::optional<QString> readBack(const Reading& reading, platform::Date now, const platform::Calendar& calendar)
{
    if (!reading.day && !reading.time && !reading.minutes && !reading.recurrence)
        return std::nullopt;

    QString sentence;
    if (!reading.recurrence) {
        // A time without a day also carries a date, so it supplies the day: "Today at 5 PM".
        if (const auto anchor = reading.day ? reading.day : reading.time) {
            sentence = dayText(*anchor, now, calendar);
            if (reading.time)
                sentence += timeClause(reading, calendar, false);
        }
    } else {
        sentence = recurrenceText(*reading.recurrence);
        if (reading.time)
            sentence += timeClause(reading, calendar, true);
        if (reading.day) {
            QString day = dayText(*reading.day, now, calendar);
            // These two words now stand inside the sentence, as in "Every week, starting
            // tomorrow"; weekday and month names keep their capital.
            if (day == u"Today" || day == u"Tomorrow")
                day = day.toLower();
            sentence += QStringLiteral(", starting ") + day;
        }
    }

    if (reading.minutes) {
        const QString clause = QStringLiteral("for about ") + durationText(*reading.minutes);
        // With nothing before it, the duration opens the sentence and needs a capital: "For about
        // 45 minutes."
        if (sentence.isEmpty()) {
            sentence = clause;
            sentence[0] = sentence[0].toUpper();
        } else {
            sentence += QStringLiteral(", ") + clause;
        }
    }
    return sentence + QLatin1Char('.');
}

QString dayText(platform::Date day, platform::Date now, const platform::Calendar& calendar)
{
    const int days = calendar.daysBetween(now, day);
    if (days == 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Tomorrow");
    // Stops at 6 because the seventh day has the same weekday name as today. Past days are
    // negative and fall through to the month form. Weekday 1 is Sunday, hence the - 1 for the
    // index.
    if (days >= 2 && days <= 6)
        return QString::fromLatin1(kWeekdayNames[static_cast<std::size_t>(calendar.weekday(day) - 1)]);
    const platform::DateComponents target = calendar.components(day);
    const QString monthDay = QStringLiteral("%1 %2")
                                 .arg(QString::fromLatin1(kMonthNames[static_cast<std::size_t>(*target.month - 1)]))
                                 .arg(*target.day);
    // The year appears only when it differs from the current one, padded to four digits.
    if (target.year == calendar.components(now).year)
        return monthDay;
    return QStringLiteral("%1, %2").arg(monthDay).arg(*target.year, 4, 10, QLatin1Char('0'));
}

QString timeText(platform::Date time, const platform::Calendar& calendar)
{
    const platform::DateComponents components = calendar.components(time);
    const int hour = components.hour.value_or(0);
    const int minute = components.minute.value_or(0);
    // Hours 0 and 12 both show as 12, told apart by AM and PM; 15 shows as 3.
    const int twelveHour = hour % 12 == 0 ? 12 : hour % 12;
    const QLatin1StringView period = hour < 12 ? QLatin1StringView("AM") : QLatin1StringView("PM");
    // Full hours drop the minutes: 15:00 is "3 PM", 15:05 is "3:05 PM".
    if (minute == 0)
        return QStringLiteral("%1 %2").arg(twelveHour).arg(period);
    return QStringLiteral("%1:%2 %3").arg(twelveHour).arg(minute, 2, 10, QLatin1Char('0')).arg(period);
}

QString recurrenceText(const RecurrenceKind& recurrence)
{
    switch (recurrence.kind) {
    case RecurrenceKind::Case::daily:
        return QStringLiteral("Every day");
    case RecurrenceKind::Case::weekly:
        return QStringLiteral("Every week");
    case RecurrenceKind::Case::everyWeekday:
        return QStringLiteral("Every weekday");
    case RecurrenceKind::Case::monthly:
        return QStringLiteral("Every month");
    case RecurrenceKind::Case::weekday: {
        // The clamp keeps the array index in range: 0 reads as Sunday and 9 as Saturday.
        const int weekday = std::clamp(recurrence.weekdayNumber, 1, 7);
        return QStringLiteral("Every ") + QString::fromLatin1(kWeekdayNames[static_cast<std::size_t>(weekday - 1)]);
    }
    }
    return {};
}

QString durationText(int minutes)
{
    // Splits into hours and the rest: 61 gives "1 hour 1 minute", 150 gives "2 hours 30 minutes"
    // and 120 just "2 hours".
    const int remainder = minutes % 60;
    const QString minutePart = remainder == 1 ? QStringLiteral("1 minute") : QStringLiteral("%1 minutes").arg(remainder);
    if (minutes < 60)
        return minutePart;
    const QString hourPart = minutes < 120 ? QStringLiteral("1 hour") : QStringLiteral("%1 hours").arg(minutes / 60);
    return remainder == 0 ? hourPart : hourPart + u' ' + minutePart;
}

}  // namespace mirn::QuickAddRecognition
