/*
 * Turns practice logs into the week ledger's numbers and texts. ledgerWeekDays() fixes the seven
 * days, ledgerWeekSessions() picks the sessions that began in them, and ledgerDailyDurations()
 * sums those by day for the chart. The remaining functions count, total and format, with
 * ledgerDurationLabel() behind the time texts. Callers should pass the same calendar throughout,
 * since day starts and week bounds come from it.
 */
#include "ui/study/PracticeLedgerText.h"

#include "model/PracticeDomain.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace mirn {

std::vector<platform::Date> ledgerWeekDays(int offset, platform::Date reference, const platform::Calendar& calendar)
{
    const platform::Date today = calendar.startOfDay(reference);
    const int weekday = calendar.weekday(today);
    // Weekdays count from 1, so 1 - weekday steps back to the week's first day: weekday 4 goes
    // back three days, weekday 1 none. The offset then moves by whole weeks.
    const platform::Date start = calendar.addingWeeks(offset, calendar.addingDays(1 - weekday, today));
    std::vector<platform::Date> days;
    days.reserve(7);
    for (int k = 0; k < 7; ++k)
        days.push_back(calendar.addingDays(k, start));
    return days;
}

std::map<platform::Date, std::vector<HabitSession>> sessionsByDay(const std::vector<HabitSession>& sessions,
                                                                  const platform::Calendar& calendar)
{
    std::map<platform::Date, std::vector<HabitSession>> byDay;
    // A session belongs wholly to the day it began, even if it runs past midnight.
    for (const HabitSession& session : sessions)
        byDay[calendar.startOfDay(session.startedAt)].push_back(session);
    return byDay;
}

QString ledgerDurationLabel(double seconds)
{
    if (!std::isfinite(seconds))
        return QStringLiteral("0m");
    // Cuts towards zero: 119 seconds give 1 minute, and -90 seconds give -1, shown as "-1m".
    const double wholeMinutes = std::trunc(seconds / 60.0);
    // Converting a double beyond the range of qint64 is undefined, so anything outside these
    // bounds becomes 0 minutes instead.
    const qint64 minutes = std::clamp(wholeMinutes, -9.0e15, 9.0e15) == wholeMinutes ? static_cast<qint64>(wholeMinutes) : 0;
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    // 5400 seconds are 90 minutes, so 1 hour with 30 left over, "1h 30m"; 7200 seconds leave no
    // rest and give "2h".
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QString::number(hours) + QLatin1Char('h');
    return QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

QString ledgerSummaryLine(const QString& weekLabel, int practiceCount, const QString& total)
{
    if (practiceCount < 1)
        return weekLabel;
    static const QString separator = QStringLiteral(" \u00B7 ");
    return weekLabel + separator + QString::number(practiceCount) + QLatin1Char(' ')
        + (practiceCount == 1 ? QStringLiteral("practice") : QStringLiteral("practices")) + separator + total;
}

QString ledgerHoursText(double seconds)
{
    // Only zero or less reads "0h"; 30 seconds are above zero and read "0m".
    return seconds <= 0 ? QStringLiteral("0h") : ledgerDurationLabel(seconds);
}

QString ledgerWeekRangeText(const std::vector<platform::Date>& weekDays, const platform::Calendar& calendar)
{
    if (weekDays.empty())
        return {};
    const auto format = [&calendar](platform::Date day) {
        // The day is put into the calendar's time zone before printing, because a midnight there
        // can fall on another date elsewhere.
        return QLocale().toString(day.toQDateTime().toTimeZone(calendar.timeZone()), QStringLiteral("MMM d"));
    };
    return format(weekDays.front()) + QStringLiteral(" to ") + format(weekDays.back());
}

std::vector<HabitSession> ledgerWeekSessions(const Habit& practice, const std::vector<platform::Date>& weekDays,
                                             const platform::Calendar& calendar)
{
    std::vector<HabitSession> sessions;
    if (weekDays.empty())
        return sessions;
    const platform::Date start = weekDays.front();
    // The end is seven calendar days on, not a fixed number of seconds, so a clock change keeps
    // the week whole. It is exclusive: a session starting exactly then belongs to the next week.
    const platform::Date end = calendar.addingDays(7, start);
    for (const HabitSession& session : practice.practiceLog) {
        if (session.startedAt >= start && session.startedAt < end)
            sessions.push_back(session);
    }
    return sessions;
}

namespace {

double summedDuration(const std::vector<HabitSession>& sessions)
{
    double total = 0;
    for (const HabitSession& session : sessions)
        total += session.duration;
    return total;
}

}  // namespace

QString ledgerWeekSummaryLine(const std::vector<Habit>& active, const std::vector<platform::Date>& weekDays,
                              const platform::Calendar& calendar)
{
    double total = 0;
    // Seconds are added before any rounding down, so two practices of 90 seconds each make "3m"
    // here although each row shows "1m".
    for (const Habit& practice : active)
        total += summedDuration(ledgerWeekSessions(practice, weekDays, calendar));
    return ledgerSummaryLine(ledgerWeekRangeText(weekDays, calendar), static_cast<int>(active.size()), ledgerHoursText(total));
}

QString ledgerAllTimeLine(const std::vector<Habit>& active, const std::vector<Habit>& archived)
{
    qint64 count = 0;
    double total = 0;
    // The list holds pointers, so neither vector of practices is copied. Each log entry counts as
    // one return.
    for (const auto* list : {&active, &archived}) {
        for (const Habit& practice : *list) {
            count += static_cast<qint64>(practice.practiceLog.size());
            total += summedDuration(practice.practiceLog);
        }
    }
    return QString::number(count) + (count == 1 ? QStringLiteral(" return") : QStringLiteral(" returns"))
        + QStringLiteral(" \u00B7 ") + ledgerHoursText(total) + QStringLiteral(" all time");
}

QString practiceDomainLine(const Habit& practice, const QString& separator)
{
    QString line = displayName(practice.primaryDomain);
    if (practice.secondaryDomain)
        line += separator + displayName(*practice.secondaryDomain);
    return line;
}

QString ledgerGoalLine(const Habit& practice, int weekSessionCount)
{
    // A time goal ignores the session count and shows its target; any other goal shows the count
    // alone.
    if (const auto* duration = std::get_if<HabitGoal::Duration>(&practice.goal.value))
        return QStringLiteral("of ") + ledgerDurationLabel(duration->seconds) + QStringLiteral(" this week");
    return QString::number(weekSessionCount) + (weekSessionCount == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"))
        + QStringLiteral(" this week");
}

std::map<platform::Date, double> ledgerDailyDurations(const std::vector<HabitSession>& weekSessions,
                                                      const platform::Calendar& calendar)
{
    std::map<platform::Date, double> daily;
    // Days without sessions get no entry in the map, so a reader must treat a missing day as zero.
    for (const auto& [day, sessions] : sessionsByDay(weekSessions, calendar))
        daily[day] = summedDuration(sessions);
    return daily;
}

}  // namespace mirn
