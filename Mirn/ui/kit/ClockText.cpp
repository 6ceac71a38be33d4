/*
 * Turns hours and minutes into the text shown for a time or a span, with the locale's short time
 * format deciding between the 12-hour dial and the padded 24-hour form.
 */
#include "ui/kit/ClockText.h"

namespace mirn::ClockText {

namespace {

// "9", "9:05" or "12:30pm".
QString dialText(int hour, int minute, bool withHalf)
{
    // Hours 0 and 12 both leave remainder 0 and read as 12, so hour 0 gives "12am" and hour 12
    // gives "12pm".
    const int dial = hour % 12 == 0 ? 12 : hour % 12;
    QString text = QString::number(dial);
    if (minute != 0)
        text += QLatin1Char(':') + QString::number(minute).rightJustified(2, QLatin1Char('0'));
    if (withHalf)
        text += hour < 12 ? QLatin1String("am") : QLatin1String("pm");
    return text;
}

QString twentyFourHourText(int hour, int minute)
{
    return QStringLiteral("%1:%2").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

}  // namespace

bool twelveHour(const QLocale& locale)
{
    // Asked for every card's times on each plan change: the answer is kept per locale.
    static thread_local QLocale asked(QLocale::C);
    static thread_local bool answer = false;
    // Without this flag, a first question about the C locale would match the initial `asked` and
    // return an `answer` that was never worked out. Only the last locale is remembered, separately
    // in each thread.
    static thread_local bool known = false;
    if (!known || asked != locale) {
        asked = locale;
        answer = locale.timeFormat(QLocale::ShortFormat).contains(QLatin1Char('a'), Qt::CaseInsensitive);
        known = true;
    }
    return answer;
}

QString time(int hour, int minute, const QLocale& locale)
{
    return twelveHour(locale) ? dialText(hour, minute, true) : twentyFourHourText(hour, minute);
}

QString range(int fromHour, int fromMinute, int toHour, int toMinute, const QLocale& locale)
{
    if (!twelveHour(locale))
        return twentyFourHourText(fromHour, fromMinute) + QStringLiteral(" - ") + twentyFourHourText(toHour, toMinute);
    const bool halvesDiffer = (fromHour < 12) != (toHour < 12);
    return dialText(fromHour, fromMinute, halvesDiffer) + QStringLiteral(" - ") + dialText(toHour, toMinute, true);
}

}  // namespace mirn::ClockText
