#pragma once

#include "model/Habit.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>
#include <map>
#include <vector>

namespace mirn {

// The numbers and texts of the Study screen's week ledger. Plain functions over the practices and a
// calendar; nothing is cached, every redraw asks again.

// The starts of the seven days of the week `offset` weeks from the one holding `reference`, Sunday first
// whatever the locale's first weekday (0 is this week, -1 last week). Days are added as calendar days, so
// a daylight-saving change inside the week shifts none of them.
std::vector<platform::Date> ledgerWeekDays(int offset, platform::Date reference, const platform::Calendar& calendar);

// The sessions grouped by the start of the day of their `startedAt`, each day in input order.
std::map<platform::Date, std::vector<HabitSession>> sessionsByDay(const std::vector<HabitSession>& sessions,
                                                                  const platform::Calendar& calendar);

// Whole minutes below an hour ("45m"), else hours ("2h") or hours and minutes ("1h 30m"); minutes are
// truncated, never rounded.
QString ledgerDurationLabel(double seconds);

// "<week> · 3 practices · 2h 5m"; the week label alone without practices.
QString ledgerSummaryLine(const QString& weekLabel, int practiceCount, const QString& total);

// The summed time of the two summary lines: "0h" when nothing was practised.
QString ledgerHoursText(double seconds);

// "Mar 1 to Mar 7" for the shown days; empty without days.
QString ledgerWeekRangeText(const std::vector<platform::Date>& weekDays, const platform::Calendar& calendar);

// The sessions of one practice that began inside the shown week, in log order; none without days.
std::vector<HabitSession> ledgerWeekSessions(const Habit& practice, const std::vector<platform::Date>& weekDays,
                                             const platform::Calendar& calendar);

// The page header's subtitle: the range, the number of active practices and their time this week.
QString ledgerWeekSummaryLine(const std::vector<Habit>& active, const std::vector<platform::Date>& weekDays,
                              const platform::Calendar& calendar);

// "12 returns · 19h 15m all time", over the active and the archived practices.
QString ledgerAllTimeLine(const std::vector<Habit>& active, const std::vector<Habit>& archived);

// "Craft", or with a second area "Craft<separator>Expression".
QString practiceDomainLine(const Habit& practice, const QString& separator);

// Under a row's weekly time: "of 5h this week" for a time goal, "3 sessions this week" for a count goal.
QString ledgerGoalLine(const Habit& practice, int weekSessionCount);

// The practised seconds of each shown day, keyed by the day's start.
std::map<platform::Date, double> ledgerDailyDurations(const std::vector<HabitSession>& weekSessions,
                                                      const platform::Calendar& calendar);

}  // namespace mirn
