/*
 * Builds two short texts: an estimate with a remark on the person's pace, and a duration in hours
 * and minutes.
 */
#include "rhythm/SpeedHint.h"

#include "reading/DurationText.h"

#include <cmath>

namespace mirn {

std::optional<QString> speedHintText(bool learned, std::optional<double> ratio, int minutes, const std::optional<QString>& label)
{
    if (!learned || !ratio)
        return std::nullopt;
    QString text = QStringLiteral("~") + minutesLabel(minutes);
    // Both limits count as noticeable. A ratio between them, such as 1.05, yields no hint at all,
    // not even the estimate.
    if (*ratio >= 1.12) {
        text += label ? QStringLiteral(", runs longer for your '") + *label + QStringLiteral("' tasks")
                      : QStringLiteral(", runs longer for you");
        return text;
    }
    if (*ratio <= 0.89) {
        text += label ? QStringLiteral(", you tend to finish your '") + *label + QStringLiteral("' tasks faster")
                      : QStringLiteral(", you tend to finish these faster");
        return text;
    }
    return std::nullopt;
}

QString durationLabel(double seconds)
{
    const double wholeMinutes = std::trunc(seconds / 60.0);
    // 2^63 minutes: beyond it (or for no number at all) the cast would be undefined.
    constexpr double kMinuteRange = 9223372036854775808.0;
    // Written as a negated comparison because every comparison with NaN is false, which sends NaN
    // here along with values too large.
    if (!(std::abs(wholeMinutes) < kMinuteRange))
        return QStringLiteral("0m");
    const auto minutes = static_cast<qint64>(wholeMinutes);
    // Seconds were already cut off: 59 gives "0m", while 5430 gives 90 minutes and so "1h 30m".
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    const qint64 hours = minutes / 60;
    const qint64 rest = minutes % 60;
    if (rest == 0)
        return QStringLiteral("%1h").arg(hours);
    return QStringLiteral("%1h %2m").arg(hours).arg(rest);
}

}  // namespace mirn
