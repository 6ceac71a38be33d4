#include "practices/PracticeSessionSpans.h"

#include <algorithm>
#include <cmath>

namespace mirn {

QString TodayLoggedSessions::durationText(double seconds)
{
    // Nearest whole minute, halves away from zero; anything under two minutes (or unreadable) reads 1m.
    const double rounded = std::round(seconds / 60.0);
    constexpr double kLargestMinutes = 1e15;  // keeps the conversion defined for absurd inputs
    const qint64 minutes = std::isfinite(rounded) ? static_cast<qint64>(std::min(rounded, kLargestMinutes)) : 0;
    const qint64 shown = minutes < 2 ? 1 : minutes;
    if (shown <= 59)
        return QString::number(shown) + QLatin1Char('m');
    if (shown % 60 != 0)
        return QString::number(shown / 60) + QStringLiteral("h ") + QString::number(shown % 60) + QLatin1Char('m');
    return QString::number(shown / 60) + QLatin1Char('h');
}

QString TodayLoggedSessions::summary() const
{
    if (sessions.empty())
        return {};
    double total = 0.0;
    for (const LoggedSessionSpan& span : sessions)
        total += span.seconds;
    const auto count = static_cast<qint64>(sessions.size());
    return durationText(total) + QStringLiteral(" today, ") + QString::number(count)
        + (count == 1 ? QStringLiteral(" session") : QStringLiteral(" sessions"));
}

}  // namespace mirn
