/*
 * Works out the times, counts and sentences shown on the screen from plain values. The functions
 * keep no state and do not call one another, so they can be used in any order. Where several
 * conditions could hold at once, the order of the tests decides which wording wins.
 */
#include "ui/now/NowText.h"

#include "ui/kit/ClockText.h"

#include "reading/DurationText.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace mirn::NowText {

platform::Date doneAround(platform::Date now, platform::Date start, double plannedSeconds, double activeSeconds,
                          const platform::Calendar& calendar)
{
    // Started at 9:00 with 1500 s planned, and at 9:20 only 900 s active: 300 s were paused, so
    // the end moves from 9:25 to 9:30. An active time above the wall time counts as no pause.
    const double paused = std::max(0.0, (now - start) - activeSeconds);
    const platform::Date end = start + std::max(0.0, plannedSeconds) + paused;
    if (now > end)
        return roundedUpToFiveMinutes(now, calendar);
    return end;
}

int practiceMinuteCount(double elapsedSeconds)
{
    if (elapsedSeconds < 1.0)
        return 0;
    // 59.9 seconds gives 1 and 60 gives 2, since the minute just begun counts.
    return static_cast<int>(std::floor(elapsedSeconds)) / 60 + 1;
}

QString minuteWord(int count)
{
    return count == 1 ? QStringLiteral("minute") : QStringLiteral("minutes");
}

int laterTodayCount(double width)
{
    // A width of 1000 gives 960 / 288, so 3 cards. The second card appears at 616 and the fifth at
    // 1480; widths of 72 or less still end at 1 through the clamp.
    const int k = static_cast<int>(std::floor((std::max(width - 72.0, 0.0) + 32.0) / 288.0));
    return std::clamp(k, 1, 5);
}

QString greeting(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Good morning.");
    if (hour >= 12 && hour <= 16)
        return QStringLiteral("Good afternoon.");
    if (hour >= 17 && hour <= 20)
        return QStringLiteral("Good evening.");
    // Reached for 21 to 23 and 0 to 4, and for any hour outside the day.
    return QStringLiteral("Hey.");
}

AskLines accessAskLines(bool calendarBlocked, bool remindersRestricted)
{
    AskLines lines;
    lines.first = calendarBlocked ? QStringLiteral("Your tasks live in your task lists and your plans in your calendars.")
                                  : QStringLiteral("Your tasks live in your task lists.");
    // The restriction is tested first because it replaces the request for access, whether or not
    // the calendar is blocked too.
    if (remindersRestricted)
        lines.second = QStringLiteral("Whoever manages this computer has to allow it.");
    else if (calendarBlocked)
        lines.second = QStringLiteral("Let Mirn read and write both in their folder.");
    else
        lines.second = QStringLiteral("Let Mirn read and write their folder.");
    return lines;
}

Headline dayCompleteHeadline(bool calledItADay, bool offTheClock)
{
    Headline headline;
    // calledItADay outranks offTheClock in the title and subtitle. With both false the sun
    // appears, still under the title "Off the clock".
    headline.icon = calledItADay || offTheClock ? QStringLiteral("moon.stars") : QStringLiteral("sun.max");
    headline.title = calledItADay ? QStringLiteral("Today\u2019s plan is done.") : QStringLiteral("Off the clock");
    headline.subtitle = calledItADay  ? QStringLiteral("Required work is finished.")
                        : offTheClock ? QStringLiteral("The evening is yours.")
                                      : QStringLiteral("The rest of the day is yours.");
    return headline;
}

QString completedCountLine(int count)
{
    if (count < 1)
        return {};
    return QStringLiteral("%1 task%2 completed today").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

OpenDay openDay(bool hasOpenTasks, bool hasOpenWorkTasks, bool workPlannedLater)
{
    // The first match wins, and each later test relies on the earlier ones having failed: the last
    // answer means there is open work and none of it is planned for a later day.
    if (!hasOpenTasks)
        return {QStringLiteral("No tasks yet"),
                QStringLiteral("Add tasks to get started, or open the Plan tab to lock in tomorrow.")};
    if (!hasOpenWorkTasks)
        return {QStringLiteral("No work to schedule"), QStringLiteral("Just reminders stay on their due day as quiet markers.")};
    if (workPlannedLater)
        return {QStringLiteral("Today is clear"),
                QStringLiteral("Nothing is planned for the rest of today. Your tasks have their time on the days ahead.")};
    return {QStringLiteral("Your schedule is open"),
            QStringLiteral("Tasks exist but nothing fit the current time window. Click below to try again.")};
}

QString shortTime(platform::Date date, const platform::Calendar& calendar)
{
    // Written as the Schedule writes its times, on the locale's clock.
    const platform::DateComponents parts = calendar.components(date);
    // A part the calendar does not supply is read as 0.
    return ClockText::time(parts.hour.value_or(0), parts.minute.value_or(0));
}

QString longDay(platform::Date date, const platform::Calendar& calendar)
{
    // The zone must be applied before the date is taken: 23:30 UTC is already the next day in a
    // zone one hour ahead.
    const QDateTime local = date.toQDateTime().toTimeZone(calendar.timeZone());
    return QLocale().toString(local.date(), QStringLiteral("dddd, MMMM d"));
}

QString eveningQuietLine(const QString& title)
{
    return QStringLiteral("\u2026or finish ") + title + QStringLiteral(" if you're in flow.");
}

}  // namespace mirn::NowText
