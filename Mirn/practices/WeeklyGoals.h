#pragma once

#include "model/Habit.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>
#include <vector>

// The texts of weekly goals and of today's summary, and which practices are behind their weekly goal.
namespace mirn {

class WeeklyGoal;

// deep_focus and deep-focus both give "Deep Focus": words split at spaces, underscores and hyphens,
// each word's first character upper-cased.
QString categoryDisplayName(const QString& raw);
// Hours as whole minutes: 15m, 2h, 1h 30m.
QString goalAmountText(double hours);
// Logged timer seconds as 45m or 2h 0m (minutes shown also when 0); not a finite number counts as 0.
QString focusTimeText(double totalSeconds);
// "No tasks scheduled today.", "All N tasks done, well done." or "Completed D of P tasks today.".
QString todaySummaryText(int done, int planned);
// The goal's label: the list's name when it is linked to a list, else its category in words, else
// "Focused time" for an hours goal and "Practice" otherwise.
QString weeklyGoalLabel(const std::optional<QString>& listName, const std::optional<QString>& categoryRaw, bool hoursGoal);
// The rhythm sentence of a goal short of its target by `value`.
QString weeklyRhythmSentence(const WeeklyGoal& goal, double value, const QString& label);
// Whether the practice's weekly goal is not yet met in the calendar week containing `now`; a practice
// with a monthly goal is never behind here.
bool isBehindWeeklyGoal(const Habit& practice, platform::Date now, const platform::Calendar& calendar);

}  // namespace mirn
