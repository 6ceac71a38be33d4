/*
 * Builds the short texts of the schedule from moments in time, read through the calendar the
 * caller passes in. For the month and day-range texts a moment first becomes a calendar day in
 * that calendar's time zone, and the locale then writes it out. A week is handled as a range of
 * seven days. The destination sentence is made in two steps: the blocks are reduced to a count and
 * a latest end, which are then put into words. Nothing is kept between calls.
 */
#include "ui/schedule/ScheduleText.h"

#include "ui/kit/ClockText.h"
#include "ui/schedule/WeekBlockIdentity.h"

#include <QDate>
#include <QDateTime>

namespace mirn {

namespace {

QDate localDay(platform::Date date, const platform::Calendar& calendar)
{
    // The zone is applied before the date is taken, because one moment can fall on two days: 23:30
    // UTC on March 3 is already March 4 in Berlin.
    return date.toQDateTime().toTimeZone(calendar.timeZone()).date();
}

}  // namespace

QString monthYearText(platform::Date date, const platform::Calendar& calendar, const QLocale& locale)
{
    return locale.toString(localDay(date, calendar), QStringLiteral("MMMM yyyy"));
}

QString weekRangeText(platform::Date date, const platform::Calendar& calendar, const QLocale& locale)
{
    const platform::Date start = calendar.startOfDay(date);
    // Six days are added because the last day belongs to the range: March 3 plus 6 gives "Mar
    // 3-9".
    return dayRangeText(start, calendar.addingDays(6, start), calendar, locale);
}

QString dayRangeText(platform::Date firstDay, platform::Date lastDay, const platform::Calendar& calendar,
                     const QLocale& locale)
{
    const QDate first = localDay(calendar.startOfDay(firstDay), calendar);
    const QDate last = localDay(calendar.startOfDay(lastDay), calendar);
    if (!first.isValid() || !last.isValid())
        return QStringLiteral("This week");
    // The year is compared too, otherwise March of one year to March of the next would read as a
    // single month.
    if (first.year() == last.year() && first.month() == last.month())
        return QStringLiteral("%1 %2-%3").arg(locale.toString(first, QStringLiteral("MMM"))).arg(first.day()).arg(last.day());
    return QStringLiteral("%1 - %2").arg(locale.toString(first, QStringLiteral("MMM d")),
                                         locale.toString(last, QStringLiteral("MMM d")));
}

QString destinationSentence(int blockCount, const std::optional<platform::Date>& lastEnd,
                            const platform::Calendar& calendar, const QLocale& locale)
{
    // Either part missing gives the empty-day sentence, and past this check lastEnd can be
    // dereferenced.
    if (blockCount <= 0 || !lastEnd)
        return QStringLiteral("Nothing scheduled today.");
    const platform::DateComponents parts = calendar.components(*lastEnd);
    // On a 24-hour clock the time reads as the cards' times do.
    const int dial = *parts.hour % 12 == 0 ? 12 : *parts.hour % 12;
    // The twelve-hour form carries no am or pm: 16:05 has dial 4 and reads "4:05", and 0:30 reads
    // "12:30".
    const QString time = ClockText::twelveHour(locale)
                             ? QStringLiteral("%1:%2").arg(dial).arg(*parts.minute, 2, 10, QLatin1Char('0'))
                             : ClockText::time(*parts.hour, *parts.minute, locale);
    return QStringLiteral("%1 %2 today. Done around %3.")
        .arg(blockCount)
        .arg(blockCount == 1 ? QStringLiteral("block") : QStringLiteral("blocks"))
        .arg(time);
}

QString destinationText(const std::vector<ScheduledBlockRef>& todayBlocks, const platform::Calendar& calendar)
{
    int count = 0;
    std::optional<platform::Date> lastEnd;
    for (const ScheduledBlockRef& block : todayBlocks) {
        // A skipped block adds neither to the count nor to the end, so a break after the last task
        // does not move the "Done around" time.
        if (!isWeekWorkBlock(*block))
            continue;
        ++count;
        // The latest end is searched for, so the blocks may come in any order and may overlap.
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
    // Someone who never granted reminders has lost nothing, so missing reminders access alone does
    // not hold this notice back.
    const bool remindersLost = remindersEverGranted && reminders != platform::AuthorizationStatus::fullAccess;
    const bool eventsRefused = events == platform::AuthorizationStatus::restricted
                               || events == platform::AuthorizationStatus::denied;
    return eventsRefused && !remindersLost;
}

QString taskTimeRangeText(platform::Date start, platform::Date end, const platform::Calendar& calendar, const QLocale& locale)
{
    const platform::DateComponents from = calendar.components(start);
    const platform::DateComponents to = calendar.components(end);
    return ClockText::range(*from.hour, *from.minute, *to.hour, *to.minute, locale);
}

}  // namespace mirn
