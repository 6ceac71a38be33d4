// The extraction pipeline over all stages, and the duration stage.
#include "reading/FastParser.h"

#include "reading/CalendarMemo.h"
#include "reading/LocaleNames.h"
#include "reading/QuickAddRecognition.h"
#include "reading/RuleText.h"

#include <algorithm>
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

// Minutes written right after an hour figure ("1h30", "2h15"): one or two digits below 60 that end
// a word. Returns how many characters they take, or 0.
qsizetype compactMinutesLength(const QString& text, qsizetype at, double& minutes)
{
    qsizetype end = at;
    while (end < text.size() && end - at < 3 && text[end].unicode() >= u'0' && text[end].unicode() <= u'9')
        ++end;
    const qsizetype length = end - at;
    if (length == 0 || length > 2 || (end < text.size() && text[end].isLetterOrNumber()))
        return 0;
    const int value = length == 1 ? text[at].unicode() - u'0' : (text[at].unicode() - u'0') * 10 + (text[end - 1].unicode() - u'0');
    if (value >= 60)
        return 0;
    minutes = value;
    return length;
}

// `word` stands right before `start`, across spaces: "in 2 hours" is a due time for the date detector,
// "every 3 days" a repeat the recurrence stage does not model.
bool followsTheWord(const QString& text, qsizetype start, QLatin1String word)
{
    const auto isGap = [](QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x00a0); };
    qsizetype i = start;
    while (i > 0 && isGap(text[i - 1]))
        --i;
    const qsizetype n = word.size();
    if (i == start || i < n || QStringView(text).sliced(i - n, n).compare(word, Qt::CaseInsensitive) != 0)
        return false;
    return i == n || !(text[i - n - 1].isLetterOrNumber() || text[i - n - 1].isMark() || text[i - n - 1] == u'_');
}

struct DurationMatch {
    QRegularExpressionMatch match;
    qsizetype end = 0;           // past the match and any compact minutes
    double compactMinutes = 0.0;
};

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

    std::vector<DurationMatch> matches;
    bool anyDayUnit = false;
    for (qsizetype offset = 0; offset < text.size();) {
        const std::size_t start = scan.durationSearchStart(static_cast<std::size_t>(offset));
        if (start == std::string_view::npos)
            break;
        QRegularExpressionMatch match = duration.match(text, static_cast<qsizetype>(start));
        if (!match.hasMatch())
            break;
        DurationMatch found{std::move(match), 0, 0.0};
        found.end = found.match.capturedEnd(0);
        const char16_t unit = found.match.capturedView(2).front().toLower().unicode();
        // "in 2 hours" is a due time for the date detector, not work of that length; "every 3 days" is
        // how often, never how long.
        if (((unit == u'h' || unit == u'm') && followsTheWord(text, found.match.capturedStart(0), QLatin1String("in")))
            || followsTheWord(text, found.match.capturedStart(0), QLatin1String("every"))) {
            offset = found.end;
            continue;
        }
        anyDayUnit = anyDayUnit || unit == u'd';
        // "1h30": the hour figure and its minutes are one duration.
        if (unit == u'h' && found.match.capturedLength(2) == 1 && found.match.capturedView(0).back().isLetter())
            found.end += compactMinutesLength(text, found.end, found.compactMinutes);
        offset = found.end;
        matches.push_back(std::move(found));
    }
    if (matches.empty())
        return std::nullopt;

    const auto dropOverlapping = [&matches, &text](const rules::Pattern& due) {
        std::vector<std::pair<qsizetype, qsizetype>> dueRanges;
        for (auto it = due.expression().globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch found = it.next();
            dueRanges.emplace_back(found.capturedStart(0), found.capturedEnd(0));
        }
        std::erase_if(matches, [&dueRanges](const DurationMatch& candidate) {
            for (const auto& range : dueRanges) {
                if (candidate.match.capturedStart(0) < range.second && range.first < candidate.end)
                    return true;
            }
            return false;
        });
    };
    if (anyDayUnit)
        dropOverlapping(inDays);

    double sum = 0.0;
    std::vector<std::pair<qsizetype, qsizetype>> cuts;
    qsizetype previousEnd = -1;
    for (const DurationMatch& found : matches) {
        const QRegularExpressionMatch& match = found.match;
        // Durations count together only when they stand side by side ("1h 30m").
        if (previousEnd >= 0
            && !rules::trimmedSpacesAndTabs(QStringView(text).sliced(previousEnd, match.capturedStart(0) - previousEnd))
                    .isEmpty())
            break;
        previousEnd = found.end;
        const auto number = rules::readRealNumber(match.captured(1).replace(u',', u'.'));
        const double multiplier = unitMultiplier(match.capturedView(2));
        if (!number || multiplier == 0.0)
            continue;
        sum += *number * multiplier + found.compactMinutes * 60.0;
        cuts.emplace_back(match.capturedStart(0), found.end - match.capturedStart(0));
    }
    if (!(sum > 0.0) || !std::isfinite(sum))
        return std::nullopt;

    QString rest = text;
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it)
        rest.remove(it->first, it->second);
    return DurationReading{std::min(sum, kMaxDurationSeconds), rest};
}

// A phrase that no stage may read stands masked in the working text while the stages run, so that
// none of them takes a word out of it; it comes back whole into the title.
constexpr char16_t kMaskUnit = u'\uE000';

class MaskedPhrases {
public:
    // Masks every unread repeat phrase of `text` in place, keeping its length.
    void mask(QString& text, const QString& lowered, const LocaleNames& names)
    {
        const rules::Pattern& unread = names.unreadRepeatRule();
        if (!unread.isValid() || text.size() != lowered.size() || text.contains(QChar(kMaskUnit)))
            return;
        for (auto it = unread.expression().globalMatch(lowered); it.hasNext();) {
            const QRegularExpressionMatch found = it.next();
            hidden_ += text.mid(found.capturedStart(0), found.capturedLength(0));
            text.replace(found.capturedStart(0), found.capturedLength(0), QString(found.capturedLength(0), QChar(kMaskUnit)));
        }
    }
    // The masked units back in order; a unit a stage cut stays cut.
    void unmask(QString& text) const
    {
        if (hidden_.isEmpty())
            return;
        qsizetype next = 0;
        for (QChar& c : text) {
            if (c == QChar(kMaskUnit) && next < hidden_.size())
                c = hidden_[next++];
        }
    }

private:
    QString hidden_;
};

bool coversWeekday(const RecurrenceKind& recurrence, int weekday)
{
    if (recurrence.kind == RecurrenceKind::Case::everyWeekday)
        return weekday >= 2 && weekday <= 6;
    if (recurrence.kind == RecurrenceKind::Case::weekday)
        return weekday == recurrence.weekdayNumber;
    return true;
}

// The first day on or after `due` that the recurrence covers, at the same time of day: a first date
// its own rule does not hold would start the series off its days.
Date onTheRule(Date due, const RecurrenceKind& recurrence, const CalendarMemo& calendar)
{
    for (int k = 0; k <= 7; ++k) {
        const Date day = calendar.addingDays(k, due);
        if (coversWeekday(recurrence, calendar.weekday(day)))
            return day;
    }
    return due;
}

// The first moment after `now` at hour:minute on a day the recurrence covers; for recurrences tied to
// weekdays, so that "standup every monday 9:30am" is due on a Monday.
std::optional<Date> firstOccurrenceAt(const RecurrenceKind& recurrence, int hour, int minute, Date now,
                                      const CalendarMemo& calendar)
{
    const Date today = calendar.startOfDay(now);
    for (int k = 0; k <= 7; ++k) {
        const Date day = calendar.addingDays(k, today);
        if (!coversWeekday(recurrence, calendar.weekday(day)))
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

    MaskedPhrases masked;
    if (scanned().has("every")) {
        masked.mask(text, rules::lowered(text, scanned()), names);
        scan.reset();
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

    // The time read by the time stages, and whether it made the due date on its own.
    std::optional<std::pair<int, int>> time;
    bool timeMadeDate = false;
    if (auto range = extractTimeRange(text, scanned())) {
        time = {range->startHour, range->startMinute};
        timeMadeDate = !dueDate;
        dueDate = placeTime(range->startHour, range->startMinute, dueDate, result.recurrence, now, calendar);
        result.duePhrasing = DuePhrasing::at;
        if (!result.durationSeconds)
            result.durationSeconds = range->lengthMinutes * 60.0;
        cut(Kind::time, std::move(range->remainingText));
    } else if (auto clock = extractClockTime(text, scanned())) {
        time = {clock->hour, clock->minute};
        timeMadeDate = !dueDate;
        dueDate = placeTime(clock->hour, clock->minute, dueDate, result.recurrence, now, calendar);
        result.duePhrasing = clock->phrasing;
        cut(Kind::time, std::move(clock->remainingText));
    }

    // The date detector reads the dates the rules do not ("3/14", "2025-03-20", "the 12th", "in 2 hours");
    // every form it knows holds a digit.
    const auto holdsDigit = [&text, &scan] {
        if (scan)
            return scan->hasDigit();
        return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; });
    };
    if ((!dueDate || timeMadeDate) && holdsDigit()) {
        if (const auto found = names.dateDetector().firstMatch(text, now, calendar.calendar())) {
            dueDate = time ? calendar.dateBySettingTime(time->first, time->second, found->date).value_or(found->date)
                           : found->date;
            // "on 12/24" goes as a whole and pins the task to that day.
            qsizetype cutStart = found->start;
            const QString before = text.left(found->start).toLower();
            if (before.endsWith(QLatin1String(" on ")) || before == QLatin1String("on ")) {
                cutStart -= 3;
                pinCandidate = true;
            }
            QString rest = text;
            rest.remove(cutStart, found->start + found->length - cutStart);
            cut(Kind::date, std::move(rest));
        }
    }

    if (dueDate && result.recurrence)
        dueDate = onTheRule(*dueDate, *result.recurrence, calendar);

    if (pinCandidate) {
        if (result.duePhrasing == DuePhrasing::bare)
            result.duePhrasing = DuePhrasing::at;
        result.dueDayPinned = result.duePhrasing != DuePhrasing::by;
    }

    masked.unmask(text);
    result.cleanedText = text != line ? cleanUpTitle(text) : line;
    return result;
}

}  // namespace mirn
