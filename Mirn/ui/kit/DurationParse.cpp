/*
 * Turns typed text into whole minutes. The cleaned text is tried against an hours pattern, then
 * minutes, then a bare number; the first match gives a total, which is rounded and clamped.
 */
#include "ui/kit/DurationParse.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// A decimal number whose digits may come from any script.
double decimalValue(const QString& group)
{
    QString ascii;
    ascii.reserve(group.size());
    for (const QChar c : group) {
        // `digitValue` is -1 for the decimal point, which is copied unchanged.
        const int digit = c.digitValue();
        ascii += digit >= 0 ? QChar(u'0' + digit) : c;
    }
    bool ok = false;
    const double value = ascii.toDouble(&ok);
    // Digits beyond what a double holds read as "very large", which the clamp turns into the maximum.
    return ok ? value : HUGE_VAL;
}

}  // namespace

std::optional<int> parseDurationMinutes(const QString& text)
{
    // The patterns are anchored at both ends, so stray words make the text unreadable instead of
    // being skipped. The minutes after the hours need no unit: "1.5h 20" gives 90 + 20 = 110.
    static const QRegularExpression hours(
        QStringLiteral(R"(^(\d+(?:\.\d+)?)\s*h(?:ours?|rs?)?\s*(?:(\d+(?:\.\d+)?)\s*(?:m(?:in(?:ute)?s?)?)?)?$)"));
    static const QRegularExpression minutes(QStringLiteral(R"(^(\d+(?:\.\d+)?)\s*m(?:in(?:ute)?s?)?$)"));
    static const QRegularExpression bare(QStringLiteral(R"(^(\d+(?:\.\d+)?)$)"));

    const QString cleaned = text.trimmed().toLower();
    if (cleaned.isEmpty())
        return std::nullopt;
    double total = 0;
    if (const QRegularExpressionMatch match = hours.match(cleaned); match.hasMatch()) {
        total = decimalValue(match.captured(1)) * 60;
        // The second group is optional, and "2h" leaves it unset.
        if (match.hasCaptured(2) && !match.captured(2).isEmpty())
            total += decimalValue(match.captured(2));
    } else if (const QRegularExpressionMatch minuteMatch = minutes.match(cleaned); minuteMatch.hasMatch()) {
        total = decimalValue(minuteMatch.captured(1));
    } else if (const QRegularExpressionMatch bareMatch = bare.match(cleaned); bareMatch.hasMatch()) {
        total = decimalValue(bareMatch.captured(1));
    } else {
        return std::nullopt;
    }
    const double rounded = std::round(total);
    // Clamped while still a double, because converting an infinite or too large value to `int` is
    // undefined. "7.5" becomes 8, "2" becomes 5.
    return static_cast<int>(std::clamp(rounded, 5.0, 3000.0));
}

}  // namespace mirn
