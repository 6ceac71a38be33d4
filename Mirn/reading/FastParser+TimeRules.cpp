// The time stages: a range of clock time, and a single clock time with its phrasing.
#include "reading/FastParser.h"

#include "reading/RuleText.h"

#include <vector>

namespace mirn {

namespace {

// What a clock rule hands back: the hour on the 24-hour clock, the minute, and how the time was
// introduced. A rule without a leading word leaves the phrasing bare.
struct ClockReading {
    int hour = 0;
    int minute = 0;
    DuePhrasing phrasing = DuePhrasing::bare;
};

// The word was matched in the lower-cased line, so it is one of the pattern's words as written.
DuePhrasing phrasingOfWord(QStringView word)
{
    // "before" and "due" set a limit just as "by" does, so the three share one phrasing. What is
    // left over, "at", falls to the last return.
    if (rules::equalsAsciiWord(word, "by") || rules::equalsAsciiWord(word, "before") || rules::equalsAsciiWord(word, "due"))
        return DuePhrasing::by;
    if (rules::equalsAsciiWord(word, "around"))
        return DuePhrasing::around;
    return DuePhrasing::at;
}

bool isPm(QStringView meridiem)
{
    // Anything other than "pm" counts as am, so callers pass a word the pattern has matched or one
    // taken over from the other side of a range.
    return rules::equalsAsciiWord(meridiem, "pm");
}

// 12 am is midnight, 12 pm is noon; hours outside 1...12 have no 12-hour reading.
std::optional<int> twelveHour(QStringView hourText, QStringView meridiem)
{
    auto hour = rules::readInt(hourText);
    if (!hour || *hour < 1 || *hour > 12)
        return std::nullopt;
    // Taking 12 down to 0 first lets one addition serve all hours: 12 am gives 0, 12 pm gives 0 +
    // 12 = 12, 3 pm gives 15.
    if (*hour >= 12)
        *hour -= 12;
    if (isPm(meridiem))
        *hour += 12;
    return hour;
}

std::optional<int> minuteUpTo59(QStringView text)
{
    // The am/pm clock patterns accept any two figures after the colon, so "3:75 pm" matches and is
    // turned down here.
    const auto minute = rules::readInt(text);
    if (!minute || *minute < 0 || *minute > 59)
        return std::nullopt;
    return minute;
}

// A clock time without am or pm whose hour is one figure from 1 to 6 ("at 3:15") is an afternoon
// time: hardly anyone sets a task for the small hours that way. Written as "03:15" it stays 03:15.
int dayHour(QStringView hourText, int hour)
{
    return hourText.size() == 1 && hour >= 1 && hour <= 6 ? hour + 12 : hour;
}

// One way of writing a clock time. `mayMatch` is a cheap test on the scanned line that spares
// running the pattern; it must not say no to a line the pattern would match, or the rule is
// skipped. `read` may still refuse a match by returning nothing.
struct ClockRule {
    rules::Pattern expression;
    bool (*mayMatch)(const rules::QuickScan&);
    std::optional<ClockReading> (*read)(const QRegularExpressionMatch&);
};

// The table is built on first use and tried from top to bottom, so its order is part of the rules.
// Forms with a leading word come before the bare ones, otherwise "by 5pm" would lose its phrasing
// and leave "by" in the title. Forms with minutes and am or pm come before the shorter ones: "9:05
// pm" read by the bare hour rule would match "05 pm" and become 17:00.
const std::vector<ClockRule>& clockTimeRules()
{
    // The leading word is group 1 of each pattern built on this, so their hour is group 2; in the
    // bare patterns the hour is group 1.
    static const QString word = QStringLiteral("\\b(at|by|around|before|due)\\s+");
    static const std::vector<ClockRule> table = {
        {rules::Pattern(word + QStringLiteral("noon\\b"), true),
         [](const rules::QuickScan& s) { return s.has("noon") && s.hasAny({"at", "by", "around", "before", "due"}); },
         [](const QRegularExpressionMatch& m) -> std::optional<ClockReading> {
             return ClockReading{12, 0, phrasingOfWord(m.capturedView(1))};
         }},
        {rules::Pattern(word + QStringLiteral("midnight\\b"), true),
         [](const rules::QuickScan& s) { return s.has("midnight") && s.hasAny({"at", "by", "around", "before", "due"}); },
         [](const QRegularExpressionMatch& m) -> std::optional<ClockReading> {
             // Midnight is read as the last minute of the day, which keeps the time on the day it
             // was named with; 0:00 would be that day's beginning.
             return ClockReading{23, 59, phrasingOfWord(m.capturedView(1))};
         }},
        {rules::Pattern(word + QStringLiteral("(\\d{1,2}):(\\d{2})\\s*(am|pm)\\b"), true),
         [](const rules::QuickScan& s) { return s.hasChar(':') && s.hasDigitThenMeridiem() && s.hasTimeWordThenDigit(); },
         [](const QRegularExpressionMatch& m) -> std::optional<ClockReading> {
             const auto hour = twelveHour(m.capturedView(2), m.capturedView(4));
             const auto minute = minuteUpTo59(m.capturedView(3));
             // An hour such as 13 with pm gives no reading, and the search goes on with the rules
             // below.
             if (!hour || !minute)
                 return std::nullopt;
             return ClockReading{*hour, *minute, phrasingOfWord(m.capturedView(1))};
         }},
        {rules::Pattern(word + QStringLiteral("([01]?\\d|2[0-3]):([0-5]\\d)\\b"), true),
         [](const rules::QuickScan& s) { return s.hasChar(':') && s.hasTimeWordThenDigit(); },
         [](const QRegularExpressionMatch& m) -> std::optional<ClockReading> {
             const auto hour = rules::readInt(m.capturedView(2));
             const auto minute = rules::readInt(m.capturedView(3));
             if (!hour || !minute)
                 return std::nullopt;
             // The hour's text goes along with its number because dayHour has to tell "3" from
             // "03": "by 3:15" becomes 15:15, "by 03:15" stays.
             return ClockReading{dayHour(m.capturedView(2), *hour), *minute, phrasingOfWord(m.capturedView(1))};
         }},
        {rules::Pattern(word + QStringLiteral("(\\d{1,2})\\s*(am|pm)\\b"), true),
         [](const rules::QuickScan& s) { return s.hasDigitThenMeridiem() && s.hasTimeWordThenDigit(); },
         [](const QRegularExpressionMatch& m) -> std::optional<ClockReading> {
             const auto hour = twelveHour(m.capturedView(2), m.capturedView(3));
             if (!hour)
                 return std::nullopt;
             return ClockReading{*hour, 0, phrasingOfWord(m.capturedView(1))};
         }},
        {rules::Pattern(QStringLiteral("\\b(\\d{1,2}):(\\d{2})\\s*(am|pm)\\b"), true),
         [](const rules::QuickScan& s) { return s.hasChar(':') && s.hasDigitThenMeridiem(); },
         [](const QRegularExpressionMatch& m) -> std::optional<ClockReading> {
             const auto hour = twelveHour(m.capturedView(1), m.capturedView(3));
             const auto minute = minuteUpTo59(m.capturedView(2));
             if (!hour || !minute)
                 return std::nullopt;
             return ClockReading{*hour, *minute, DuePhrasing::bare};
         }},
        {rules::Pattern(QStringLiteral("\\b(\\d{1,2})\\s*(am|pm)\\b"), true),
         [](const rules::QuickScan& s) { return s.hasDigitThenMeridiem(); },
         [](const QRegularExpressionMatch& m) -> std::optional<ClockReading> {
             const auto hour = twelveHour(m.capturedView(1), m.capturedView(2));
             if (!hour)
                 return std::nullopt;
             return ClockReading{*hour, 0, DuePhrasing::bare};
         }},
        {rules::Pattern(QStringLiteral("\\b([01]?\\d|2[0-3]):([0-5]\\d)\\b(?![:\\d])"), true),
         [](const rules::QuickScan& s) { return s.hasDigit() && s.hasChar(':'); },
         [](const QRegularExpressionMatch& m) -> std::optional<ClockReading> {
             const auto hour = rules::readInt(m.capturedView(1));
             const auto minute = rules::readInt(m.capturedView(2));
             if (!hour || *hour >= 24 || !minute)
                 return std::nullopt;
             return ClockReading{dayHour(m.capturedView(1), *hour), *minute, DuePhrasing::bare};
         }},
    };
    return table;
}

}  // namespace

std::optional<FastParser::TimeRangeResult> FastParser::extractTimeRange(const QString& line)
{
    // For callers without a scan of their own; the work is done in the overload that takes one.
    const rules::QuickScan scan(line);
    return extractTimeRange(line, scan);
}

std::optional<FastParser::TimeRangeResult> FastParser::extractTimeRange(const QString& line, const rules::QuickScan& scan)
{
    // Groups 1 to 3 are the start's hour, minutes and am or pm, groups 4 to 6 the same for the
    // end. Only the two hours are required by the pattern; the checks below decide whether the
    // rest is enough for a range.
    static const rules::Pattern range(
        QStringLiteral("\\b(?:from\\s+)?(\\d{1,2})(?::([0-5]\\d))?\\s*(am|pm)?\\s*(?:-|to\\b)\\s*(\\d{1,2})(?::([0-5]\\d))?"
                       "\\s*(am|pm)?\\b"),
        true);
    if (!range.isValid() || !scan.hasRangeShape())
        return std::nullopt;

    const QString lowered = rules::lowered(line, scan);
    const QRegularExpressionMatch match = range.match(lowered);
    if (!match.hasMatch())
        return std::nullopt;

    auto startHour = rules::readInt(match.capturedView(1));
    auto endHour = rules::readInt(match.capturedView(4));
    if (!startHour || !endHour)
        return std::nullopt;

    QStringView startMeridiem = match.capturedView(3);
    QStringView endMeridiem = match.capturedView(6);
    // With am or pm on at least one side both hours are read on the 12-hour clock, so "13-2pm" is
    // refused.
    if (!startMeridiem.isEmpty() || !endMeridiem.isEmpty()) {
        // "10-11am": a missing meridiem takes the other side's.
        if (startMeridiem.isEmpty())
            startMeridiem = endMeridiem;
        if (endMeridiem.isEmpty())
            endMeridiem = startMeridiem;
        startHour = twelveHour(match.capturedView(1), startMeridiem);
        endHour = twelveHour(match.capturedView(4), endMeridiem);
        if (!startHour || !endHour)
            return std::nullopt;
    } else {
        // Without am or pm only written minutes make it a range ("9:00-17:30", not "9-17").
        if (match.capturedView(2).isEmpty() || match.capturedView(5).isEmpty())
            return std::nullopt;
        // The pattern lets two figures run up to 99. The check comes before dayHour, which expects
        // an hour of the day.
        if (*startHour < 0 || *startHour > 23 || *endHour < 0 || *endHour > 23)
            return std::nullopt;
        // "9:00-5:30" becomes 9:00 to 17:30, since the single figure 5 is taken as an afternoon
        // hour and 9 is not.
        startHour = dayHour(match.capturedView(1), *startHour);
        endHour = dayHour(match.capturedView(4), *endHour);
    }

    // An hour written without minutes starts on the hour. Written minutes need no further check,
    // as the pattern takes 00 to 59 only.
    const auto minuteOf = [&](int group) -> std::optional<int> {
        const QStringView text = match.capturedView(group);
        return text.isEmpty() ? std::optional<int>(0) : rules::readInt(text);
    };
    const auto startMinute = minuteOf(2);
    const auto endMinute = minuteOf(5);
    if (!startMinute || !endMinute)
        return std::nullopt;

    // Both ends are counted in minutes from midnight. "10pm-2am" gives 1320 and 120; the end
    // becomes 1560 and the length 240. Equal ends make a full day of 1440, so the length is never
    // 0.
    const int start = *startHour * 60 + *startMinute;
    int end = *endHour * 60 + *endMinute;
    if (end <= start)
        end += 1440;  // the range runs past midnight
    return TimeRangeResult{*startHour, *startMinute, end - start, removeMatch(line, lowered, range.expression(), match)};
}

std::optional<FastParser::ClockTimeResult> FastParser::extractClockTime(const QString& line)
{
    const rules::QuickScan scan(line);
    return extractClockTime(line, scan);
}

// Takes the first rule that yields a reading. A rule whose pattern matches but whose figures are
// refused does not end the search.
std::optional<FastParser::ClockTimeResult> FastParser::extractClockTime(const QString& line, const rules::QuickScan& scan)
{
    // Lower-cased once, and only when a rule passes its quick test, so a line without any sign of
    // a time costs no copy here.
    std::optional<QString> lowered;
    for (const ClockRule& rule : clockTimeRules()) {
        if (!rule.expression.isValid() || !rule.mayMatch(scan))
            continue;
        if (!lowered)
            lowered = rules::lowered(line, scan);
        const QRegularExpressionMatch match = rule.expression.match(*lowered);
        if (!match.hasMatch())
            continue;
        const auto reading = rule.read(match);
        if (!reading)
            continue;
        // The match was found in the lower-cased text but is cut out of the line as typed, which
        // keeps the capitals of the remaining title.
        return ClockTimeResult{reading->hour, reading->minute, reading->phrasing,
                               removeMatch(line, *lowered, rule.expression.expression(), match)};
    }
    return std::nullopt;
}

}  // namespace mirn
