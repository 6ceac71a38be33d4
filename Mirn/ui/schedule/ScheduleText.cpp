#include "ui/schedule/ScheduleText.h"

#include "ui/schedule/WeekBlockIdentity.h"

#include <QDate>
#include <QDateTime>

namespace mirn {

namespace {

QDate localDay(platform::Date date, const platform::Calendar& calendar)
{
    return date.toQDateTime().toTimeZone(calendar.timeZone()).date();
}

// Appends "9", "9:05" or "12:30pm" to `out`. Every card of every column is given its times on each
// plan change, so this writes the characters itself rather than formatting.
char* appendClockPart(char* out, int hour, int minute, bool withHalf)
{
    const int dial = hour % 12 == 0 ? 12 : hour % 12;
    if (dial >= 10)
        *out++ = static_cast<char>('0' + dial / 10);
    *out++ = static_cast<char>('0' + dial % 10);
    if (minute != 0) {
        *out++ = ':';
        *out++ = static_cast<char>('0' + minute / 10);
        *out++ = static_cast<char>('0' + minute % 10);
    }
    if (withHalf) {
        *out++ = hour < 12 ? 'a' : 'p';
        *out++ = 'm';
    }
    return out;
}

}  // namespace

QString monthYearText(platform::Date date, const platform::Calendar& calendar, const QLocale& locale)
{
    return locale.toString(localDay(date, calendar), QStringLiteral("MMMM yyyy"));
}

QString weekRangeText(platform::Date date, const platform::Calendar& calendar, const QLocale& locale)
{
    const platform::Date start = calendar.startOfDay(date);
    return dayRangeText(start, calendar.addingDays(6, start), calendar, locale);
}

QString dayRangeText(platform::Date firstDay, platform::Date lastDay, const platform::Calendar& calendar,
                     const QLocale& locale)
{
    const QDate first = localDay(calendar.startOfDay(firstDay), calendar);
    const QDate last = localDay(calendar.startOfDay(lastDay), calendar);
    if (!first.isValid() || !last.isValid())
        return QStringLiteral("This week");
    if (first.year() == last.year() && first.month() == last.month())
        return QStringLiteral("%1 %2-%3").arg(locale.toString(first, QStringLiteral("MMM"))).arg(first.day()).arg(last.day());
    return QStringLiteral("%1 - %2").arg(locale.toString(first, QStringLiteral("MMM d")),
                                         locale.toString(last, QStringLiteral("MMM d")));
}

QString destinationSentence(int blockCount, const std::optional<platform::Date>& lastEnd,
                            const platform::Calendar& calendar)
{
    if (blockCount <= 0 || !lastEnd)
        return QStringLiteral("Nothing scheduled today.");
    const platform::DateComponents parts = calendar.components(*lastEnd);
    const int dial = *parts.hour % 12 == 0 ? 12 : *parts.hour % 12;
    return QStringLiteral("%1 %2 today. Done around %3:%4.")
        .arg(blockCount)
        .arg(blockCount == 1 ? QStringLiteral("block") : QStringLiteral("blocks"))
        .arg(dial)
        .arg(*parts.minute, 2, 10, QLatin1Char('0'));
}

QString destinationText(const std::vector<ScheduledBlockRef>& todayBlocks, const platform::Calendar& calendar)
{
    int count = 0;
    std::optional<platform::Date> lastEnd;
    for (const ScheduledBlockRef& block : todayBlocks) {
        if (!isWeekWorkBlock(*block))
            continue;
        ++count;
        if (!lastEnd || block->endTime() > *lastEnd)
            lastEnd = block->endTime();
    }
    return destinationSentence(count, lastEnd, calendar);
}

bool calendarIsOff(bool onboarded, bool remindersEverGranted, platform::AuthorizationStatus events,
                   platform::AuthorizationStatus reminders)
{
    if (!onboarded)
        return false;
    const bool remindersLost = remindersEverGranted && reminders != platform::AuthorizationStatus::fullAccess;
    const bool eventsRefused = events == platform::AuthorizationStatus::restricted
                               || events == platform::AuthorizationStatus::denied;
    return eventsRefused && !remindersLost;
}

QString taskTimeRangeText(platform::Date start, platform::Date end, const platform::Calendar& calendar)
{
    const platform::DateComponents from = calendar.components(start);
    const platform::DateComponents to = calendar.components(end);
    const bool halvesDiffer = (*from.hour < 12) != (*to.hour < 12);
    char text[24];
    char* tail = appendClockPart(text, *from.hour, *from.minute, halvesDiffer);
    for (const char c : {' ', '-', ' '})
        *tail++ = c;
    tail = appendClockPart(tail, *to.hour, *to.minute, true);
    return QString::fromLatin1(text, tail - text);
}

}  // namespace mirn
