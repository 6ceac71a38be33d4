#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>

namespace mirn {

// The Now screen's arithmetic and wording, free of any widget.
namespace NowText {

// When the running sitting will be done: its start plus its plan (never below 0) plus the wall time
// that was not counted as active; once that has passed, now rounded up to the next five minutes.
platform::Date doneAround(platform::Date now, platform::Date start, double plannedSeconds, double activeSeconds,
                          const platform::Calendar& calendar);
// The minute in progress of a practice session: 0 under a second, else whole minutes plus one.
int practiceMinuteCount(double elapsedSeconds);
// "minute" for exactly one, else "minutes".
QString minuteWord(int count);
// How many later-today cards fit a content area `width` wide: at least 1, at most 5.
int laterTodayCount(double width);
// The greeting for an hour 0…23.
QString greeting(int hour);

// The two lines of the access ask.
struct AskLines {
    QString first;
    QString second;
};
AskLines accessAskLines(bool calendarBlocked, bool remindersRestricted);

// The headline of the day-complete face.
struct Headline {
    QString icon;  // "moon.stars" or "sun.max"
    QString title;
    QString subtitle;
};
Headline dayCompleteHeadline(bool calledItADay, bool offTheClock);
// "1 task completed today", "3 tasks completed today"; empty for none.
QString completedCountLine(int count);
// The open day's title and line. `workPlannedLater`: the plan holds open work on a later day, so today
// is simply clear rather than a day where nothing fit.
struct OpenDay {
    QString title;
    QString line;
};
OpenDay openDay(bool hasOpenTasks, bool hasOpenWorkTasks, bool workPlannedLater);
// The time of day in the locale's short style ("3:45 PM", "15:45"), in the calendar's zone.
QString shortTime(platform::Date date, const platform::Calendar& calendar);
// Today's date with the weekday and month written out ("Wednesday, March 5").
QString longDay(platform::Date date, const platform::Calendar& calendar);
// "…or finish <title> if you're in flow."
QString eveningQuietLine(const QString& title);

}  // namespace NowText

}  // namespace mirn
