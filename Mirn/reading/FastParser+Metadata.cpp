// The extraction pipeline over all stages, and the duration stage.
#include "reading/FastParser.h"

#include "reading/CalendarMemo.h"
#include "reading/LocaleNames.h"
#include "reading/QuickAddRecognition.h"
#include "reading/RuleText.h"

#include <cmath>
#include <vector>

namespace mirn {

using platform::Calendar;
using platform::Date;

namespace {

constexpr double kMaxDurationSeconds = 86400.0;

struct DurationReading {
    double seconds = 0.0;
    QString remainingText;
};

double unitMultiplier(QStringView unit)
{
    if (unit.isEmpty())
        return 0.0;
    switch (unit.front().toLower().unicode()) {
    case u'd':
        return 86400.0;
    case u'h':
        return 3600.0;
    case u'm':
        return 60.0;
    case u's':
        return 1.0;
    default:
        return 0.0;
    }
}

std::optional<DurationReading> readDuration(const QString& text, const rules::QuickScan& scan)
{
    static const rules::Pattern duration(
        QStringLiteral("(?i)(?:\\bfor\\s+)?(\\d+(?:[.,]\\d+)?)\\s*(days?|d|hours?|hrs?|h|minutes?|mins?|m|seconds?|secs?|s)s?"
                       "\\.?(?=\\b|\\s|\\d|$)"),
        false);
    // "in 3 days" is a due day for the day stage, not three days of work.
    static const rules::Pattern inDays(QStringLiteral("\\bin (\\d+) days?\\b"), true);

    if (!duration.isValid() || !scan.hasDurationShape())
        return std::nullopt;

    std::vector<QRegularExpressionMatch> matches;
    bool anyDayUnit = false;
    for (qsizetype offset = 0; offset < text.size();) {
        const std::size_t start = scan.durationSearchStart(static_cast<std::size_t>(offset));
        if (start == std::string_view::npos)
            break;
        QRegularExpressionMatch match = duration.match(text, static_cast<qsizetype>(start));
        if (!match.hasMatch())
            break;
        offset = match.capturedEnd(0);
        anyDayUnit = anyDayUnit || match.capturedView(2).front().toLower() == u'd';
        matches.push_back(std::move(match));
    }
    if (matches.empty())
        return std::nullopt;

    if (anyDayUnit) {
        std::vector<std::pair<qsizetype, qsizetype>> dueRanges;
        for (auto it = inDays.expression().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch due = it.next();
            dueRanges.emplace_back(due.capturedStart(0), due.capturedEnd(0));
        }
        std::erase_if(matches, [&](const QRegularExpressionMatch& match) {
            for (const auto& [start, end] : dueRanges) {
                if (match.capturedStart(0) < end && start < match.capturedEnd(0))
                    return true;
            }
            return false;
        });
    }

    double sum = 0.0;
    std::vector<std::pair<qsizetype, qsizetype>> cuts;
    qsizetype previousEnd = -1;
    for (const QRegularExpressionMatch& match : matches) {
        // Durations count together only when they stand side by side ("1h 30m").
        if (previousEnd >= 0
            && !rules::trimmedSpacesAndTabs(QStringView(text).sliced(previousEnd, match.capturedStart(0) - previousEnd))
                    .isEmpty())
            break;
        previousEnd = match.capturedEnd(0);
        const auto number = rules::readRealNumber(match.captured(1).replace(u',', u'.'));
        const double multiplier = unitMultiplier(match.capturedView(2));
        if (!number || multiplier == 0.0)
            continue;
        sum += *number * multiplier;
        cuts.emplace_back(match.capturedStart(0), match.capturedLength(0));
    }
    if (!(sum > 0.0) || !std::isfinite(sum))
        return std::nullopt;

    QString rest = text;
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
        rest.remove(it->first, it->second);
    return DurationReading{std::min(sum, kMaxDurationSeconds), rest};
}

// The first moment after `now` at hour:minute on a day the recurrence covers; for recurrences tied to
// weekdays, so that "standup every monday 9:30am" is due on a Monday.
std::optional<Date> firstOccurrenceAt(const RecurrenceKind& recurrence, int hour, int minute, Date now,
                                      const CalendarMemo& calendar)
{
    const auto covers = [&](int weekday) {
        if (recurrence.kind == RecurrenceKind::Case::everyWeekday)
            return weekday >= 2 && weekday <= 6;
        return weekday == recurrence.weekdayNumber;
    };
    const Date today = calendar.startOfDay(now);
    for (int k = 0; k <= 7; ++k) {
        const Date day = calendar.addingDays(k, today);
        if (!covers(calendar.weekday(day)))
            continue;
        const auto candidate = calendar.dateBySettingTime(hour, minute, day);
        if (candidate && *candidate > now)
            return candidate;
    }
    return std::nullopt;
}

Date placeTime(int hour, int minute, const std::optional<Date>& dueDate, const std::optional<RecurrenceKind>& recurrence,
               Date now, const CalendarMemo& calendar)
{
    if (dueDate)
        return calendar.dateBySettingTime(hour, minute, *dueDate).value_or(*dueDate);
    if (recurrence
        && (recurrence->kind == RecurrenceKind::Case::everyWeekday
            || (recurrence->kind == RecurrenceKind::Case::weekday && recurrence->weekdayNumber >= 1
                && recurrence->weekdayNumber <= 7))) {
        if (const auto first = firstOccurrenceAt(*recurrence, hour, minute, now, calendar))
            return *first;
    }
    const Date candidate = calendar.dateBySettingTime(hour, minute, now).value_or(now);
    return candidate > now ? candidate : calendar.addingDays(1, candidate);
}

}  // namespace

ExtractedMetadata FastParser::extractMetadata(const QString& line, std::optional<Date>& dueDate,
                                              const LocaleNames& names, Date now, const Calendar& calendar,
                                              QuickAddRecognition::Tracker* tracker)
{
    const CalendarMemo memo(calendar);
    return extractMetadata(line, dueDate, names, now, memo, tracker);
}

ExtractedMetadata FastParser::extractMetadata(const QString& line, std::optional<Date>& dueDate,
                                              const LocaleNames& names, Date now, const CalendarMemo& calendar,
                                              QuickAddRecognition::Tracker* tracker)
{
    using Kind = QuickAddRecognition::Kind;
    dueDate.reset();
    ExtractedMetadata result;
    QString text = line;
    bool pinCandidate = false;

    const auto report = [&](Kind kind, const QString& before, const QString& after) {
        if (tracker)
            tracker->record(kind, before, after);
    };

    // One scan of the working text serves every stage until a stage cuts it.
    std::optional<rules::QuickScan> scan;
    const auto scanned = [&]() -> const rules::QuickScan& {
        if (!scan)
            scan.emplace(text);
        return *scan;
    };
    const auto cut = [&](Kind kind, QString&& rest) {
        report(kind, text, rest);
        text = std::move(rest);
        scan.reset();
    };

    if (auto duration = readDuration(text, scanned())) {
        result.durationSeconds = duration->seconds;
        cut(Kind::duration, std::move(duration->remainingText));
    }

    if (auto recurrence = extractRecurrence(text, scanned(), names)) {
        result.recurrence = recurrence->recurrence;
        cut(Kind::recurrence, std::move(recurrence->remainingText));
    }

    if (auto day = extractDay(text, scanned(), names, now, calendar)) {
        dueDate = day->day;
        pinCandidate = day->pinned;
        cut(Kind::date, std::move(day->remainingText));
    }

    if (auto range = extractTimeRange(text, scanned())) {
        dueDate = placeTime(range->startHour, range->startMinute, dueDate, result.recurrence, now, calendar);
        result.duePhrasing = DuePhrasing::at;
        if (!result.durationSeconds)
            result.durationSeconds = range->lengthMinutes * 60.0;
        cut(Kind::time, std::move(range->remainingText));
    } else if (auto clock = extractClockTime(text, scanned())) {
        dueDate = placeTime(clock->hour, clock->minute, dueDate, result.recurrence, now, calendar);
        result.duePhrasing = clock->phrasing;
        cut(Kind::time, std::move(clock->remainingText));
    }

    // No free-text date detector exists on this platform, so dates only come from the rules above.

    if (pinCandidate) {
        if (result.duePhrasing == DuePhrasing::bare)
            result.duePhrasing = DuePhrasing::at;
        result.dueDayPinned = result.duePhrasing != DuePhrasing::by;
    }

    result.cleanedText = text != line ? cleanUpTitle(text) : line;
    return result;
}

}  // namespace mirn
