/*
 * Turns goal amounts, focus time and task counts into short display texts, and decides whether a
 * weekly practice still falls short. The functions keep no state between calls. Goal amounts are
 * rounded to the nearest whole minute before they are split into hours, while focus time is cut
 * down to whole minutes.
 */
#include "practices/WeeklyGoals.h"

#include "model/WeeklyGoal.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

namespace mirn {

namespace {

// Rounded half away from zero and kept within the range of whole numbers; not finite gives 0.
qint64 weeklyGoalWholeMinutes(double minutes)
{
    // Tested before the clamp, because `std::clamp` lets NaN through and converting NaN to an
    // integer is undefined.
    if (!std::isfinite(minutes))
        return 0;
    const double rounded = std::round(minutes);
    constexpr double limit = static_cast<double>(std::numeric_limits<qint32>::max());
    return static_cast<qint64>(std::clamp(rounded, -limit, limit));
}

}  // namespace

QString categoryDisplayName(const QString& raw)
{
    QString spaced = raw;
    spaced.replace(QLatin1Char('_'), QLatin1Char(' ')).replace(QLatin1Char('-'), QLatin1Char(' '));
    QStringList words = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& word : words)
        word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

QString goalAmountText(double hours)
{
    // Rounding before the split carries into the hour: 0.995 hours is 59.7 minutes, becomes 60 and
    // reads 1h, not 60m.
    const qint64 minutes = weeklyGoalWholeMinutes(hours * 60.0);
    if (minutes < 60)
        return QString::number(minutes) + QLatin1Char('m');
    const qint64 h = minutes / 60;
    const qint64 r = minutes % 60;
    if (r == 0)
        return QString::number(h) + QLatin1Char('h');
    return QStringLiteral("%1h %2m").arg(h).arg(r);
}

QString focusTimeText(double totalSeconds)
{
    double total = std::isfinite(totalSeconds) ? std::max(0.0, totalSeconds) : 0.0;
    // Half the range becomes 2^62 as a double, which fits back into qint64; the full maximum would
    // round up to 2^63 and overflow the cast.
    total = std::min(total, static_cast<double>(std::numeric_limits<qint64>::max() / 2));
    // Seconds and then minutes are cut, not rounded: 3599.9 seconds reads 59m and 3600 reads 1h
    // 0m.
    const qint64 s = static_cast<qint64>(total);
    const qint64 minutes = (s % 3600) / 60;
    if (s < 3600)
        return QString::number(minutes) + QLatin1Char('m');
    return QStringLiteral("%1h %2m").arg(s / 3600).arg(minutes);
}

QString todaySummaryText(int done, int planned)
{
    if (planned == 0)
        return QStringLiteral("No tasks scheduled today.");
    // More done than planned, such as 5 of 4, falls through to the last sentence.
    if (done > 0 && done == planned)
        return QStringLiteral("All %1 tasks done, well done.").arg(done);
    return QStringLiteral("Completed %1 of %2 tasks today.").arg(done).arg(planned);
}

QString weeklyGoalLabel(const std::optional<QString>& listName, const std::optional<QString>& categoryRaw, bool hoursGoal)
{
    if (listName)
        return *listName;
    if (categoryRaw)
        return categoryDisplayName(*categoryRaw);
    return hoursGoal ? QStringLiteral("Focused time") : QStringLiteral("Practice");
}

QString weeklyRhythmSentence(const WeeklyGoal& goal, double value, const QString& label)
{
    if (goal.isHoursGoal()) {
        // Never less than a quarter hour, so the line always asks for something worth doing.
        const double remaining = std::max(std::max(goal.targetValue() - value, 0.0), 0.25);
        return goalAmountText(remaining) + QStringLiteral(" of ") + label + QStringLiteral(" would complete your weekly rhythm.");
    }
    return QStringLiteral("One light ") + label + QStringLiteral(" session would complete your week.");
}

bool isBehindWeeklyGoal(const Habit& practice, platform::Date now, const platform::Calendar& calendar)
{
    if (practice.goal.period() != HabitPeriod::weekly)
        return false;
    const std::vector<HabitSession> sessions = practice.sessionsInWeek(now, calendar);
    // A goal of 3 with 2 sessions logged is behind; the third session meets it, whatever its
    // length.
    if (const auto* frequency = std::get_if<HabitGoal::Frequency>(&practice.goal.value))
        return static_cast<qint64>(sessions.size()) < frequency->count;
    double logged = 0.0;
    for (const HabitSession& session : sessions)
        logged += session.duration;
    // Both sides are in seconds, and reaching the target exactly counts as met.
    return std::get<HabitGoal::Duration>(practice.goal.value).seconds > logged;
}

}  // namespace mirn
