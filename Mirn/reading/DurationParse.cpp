/*
 * Turns typed duration text into whole minutes by trying three anchored patterns in turn: hours
 * with optional minutes, minutes with a unit, then a bare number. The first that matches gives the
 * value, which is rounded and held within limits.
 */
#include "reading/DurationParse.h"

#include "reading/RuleText.h"

#include <QRegularExpression>

#include <cmath>
#include <vector>

namespace mirn::DurationParse {

namespace {

// The patterns are fixed in the source, so one that does not compile ends the process at first use
// instead of leaving durations unread.
QRegularExpression mustCompile(const char* pattern)
{
    QRegularExpression expression = rules::compile(QString::fromLatin1(pattern), false);
    if (!expression.isValid())
        qFatal("DurationParse: pattern does not compile: %s", pattern);
    return expression;
}

// Each group after the whole match as a number, or nothing when it did not take part or does not read.
std::optional<std::vector<std::optional<double>>> captures(const QRegularExpression& expression, const QString& text)
{
    const QRegularExpressionMatch match = expression.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    std::vector<std::optional<double>> groups;
    // Group i lands at index i - 1, and a group that took no part keeps an empty entry. "2h" gives
    // {2, nothing}, so the caller can read index 1 without a size check.
    for (int i = 1; i <= expression.captureCount(); ++i)
        groups.push_back(match.hasCaptured(i) ? rules::readRealNumber(match.capturedView(i)) : std::nullopt);
    return groups;
}

}  // namespace

std::optional<int> minutes(const QString& text)
{
    // The unit of the second number may be left out: "1h 30" is 1 * 60 + 30 = 90.
    static const QRegularExpression hours = mustCompile(
        "^(\\d+(?:\\.\\d+)?)\\s*h(?:ours?|rs?)?\\s*(?:(\\d+(?:\\.\\d+)?)\\s*(?:m(?:in(?:ute)?s?)?)?)?$");
    static const QRegularExpression minutesOnly = mustCompile("^(\\d+(?:\\.\\d+)?)\\s*m(?:in(?:ute)?s?)?$");
    static const QRegularExpression bareNumber = mustCompile("^(\\d+(?:\\.\\d+)?)$");

    const QString input = text.trimmed().toLower();
    if (input.isEmpty())
        return std::nullopt;

    double value = 0.0;
    if (const auto groups = captures(hours, input)) {
        value = (*groups)[0].value_or(0.0) * 60.0 + (*groups)[1].value_or(0.0);
    } else if (const auto groups = captures(minutesOnly, input)) {
        value = (*groups)[0].value_or(0.0);
    } else if (const auto groups = captures(bareNumber, input)) {
        value = (*groups)[0].value_or(0.0);  // a bare number means minutes
    } else {
        return std::nullopt;
    }

    // Rounding comes before the limits: 5.4 becomes 5, 5.5 becomes 6, and 0 is raised to 5. The
    // upper limit is tested on the double, so a huge number never reaches the cast to int.
    const double rounded = std::round(value);  // halves away from zero
    if (rounded > 3000.0)
        return 3000;
    if (rounded < 6.0)
        return 5;
    return static_cast<int>(rounded);
}

}  // namespace mirn::DurationParse
