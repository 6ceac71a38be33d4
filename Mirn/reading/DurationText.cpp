/*
 * Formats durations and clock times, rounds a time up to a five-minute mark and tests a timer
 * against its plan. The functions are independent and keep no state; calendar and locale come from
 * the caller.
 */
#include "reading/DurationText.h"

#include <cmath>

namespace mirn {

QString minutesLabel(int minutes)
{
    if (minutes <= 59)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes % 60 == 0)
        return QStringLiteral("%1h").arg(minutes / 60);
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60);
}

platform::Date roundedUpToFiveMinutes(platform::Date date, const platform::Calendar& calendar)
{
    const platform::DateComponents components = calendar.components(date);
    if (!components.minute)
        return date;
    // The seconds component is whole, so a fraction is looked for in the raw time: 10:05:00.5 is
    // past the mark and moves to 10:10.
    const double seconds = date.timeIntervalSinceReferenceDate();
    const bool subSecond = seconds != std::floor(seconds);
    const int minute = *components.minute;
    if (components.second.value_or(0) == 0 && !subSecond && minute % 5 == 0)
        return date;
    platform::DateComponents rounded;
    rounded.year = components.year;
    rounded.month = components.month;
    rounded.day = components.day;
    rounded.hour = components.hour;
    // 10:58 gives 58 + (5 - 3) = 60, which is 11:00. A minute on a mark with seconds past it gains
    // a full five.
    rounded.minute = minute + (5 - minute % 5);  // 60 carries into the next hour
    rounded.second = 0;
    return calendar.date(rounded).value_or(date);
}

QString clockText(platform::Date date, const QLocale& locale, const platform::Calendar& calendar)
{
    const platform::DateComponents components = calendar.components(date);
    const int hour = components.hour.value_or(0);
    const int minute = components.minute.value_or(0);
    // In Qt's format strings a capital H is the 24-hour clock.
    if (locale.timeFormat(QLocale::ShortFormat).contains(u'H'))
        return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
    // Hours 0 and 12 both show as 12, so 00:05 reads "12:05" and 15:05 reads "3:05".
    const int twelveHour = hour % 12 == 0 ? 12 : hour % 12;
    return QStringLiteral("%1:%2").arg(twelveHour).arg(minute, 2, 10, QLatin1Char('0'));
}

bool timerOverrun(double elapsedSeconds, double plannedSeconds)
{
    return plannedSeconds > 0.0 && elapsedSeconds > plannedSeconds;
}

}  // namespace mirn
