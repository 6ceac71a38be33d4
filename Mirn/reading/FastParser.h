#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "reading/MetadataExtractor.h"
#include "reading/TaskParseResult.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace mirn {

class CalendarMemo;
class LocaleNames;

namespace QuickAddRecognition {
class Tracker;
}

namespace rules {
class QuickScan;
}

// The rule stages that read one typed task line. Each stage matches in the lower-cased line, cuts
// what it understood out of the line as typed and hands the rest on; a stage that reads nothing
// leaves the text unchanged. The stages are pure functions of their arguments; "now" and the
// calendar always come from the caller.
class FastParser {
public:
    struct DayResult {
        platform::Date day;  // the start of a day
        QString remainingText;
        bool pinned = false;  // the phrase was introduced by "on"

        bool operator==(const DayResult&) const = default;
    };

    struct TimeRangeResult {
        int startHour = 0;
        int startMinute = 0;
        int lengthMinutes = 0;  // 1 ... 1440
        QString remainingText;

        bool operator==(const TimeRangeResult&) const = default;
    };

    struct ClockTimeResult {
        int hour = 0;
        int minute = 0;
        DuePhrasing phrasing = DuePhrasing::bare;
        QString remainingText;

        bool operator==(const ClockTimeResult&) const = default;
    };

    struct RecurrenceResult {
        RecurrenceKind recurrence;
        QString remainingText;

        bool operator==(const RecurrenceResult&) const = default;
    };

    // Name tables: the fixed English names, then the locale's own (lower-cased) on top.
    static QHash<QString, int> weekdayNumbers(const QLocale& locale);
    static QHash<QString, int> monthNumbers(const QLocale& locale);
    // All names, longest first, escaped for a pattern and joined with "|".
    static QString nameAlternation(const QHash<QString, int>& table);

    // Cuts the match of `expression` out of `text`, where `lowered` is the text lower-cased and the
    // match was taken in it; trims the result. When lower-casing changed the length the pattern is run
    // again over `text`; when it finds nothing there, `text` comes back unchanged.
    static QString removeMatch(const QString& text, const QString& lowered, const QRegularExpression& expression,
                               const QRegularExpressionMatch& match);

    static std::optional<DayResult> extractDay(const QString& line, const LocaleNames& names, platform::Date now,
                                               const platform::Calendar& calendar);
    static std::optional<DayResult> extractDay(const QString& line, const LocaleNames& names, platform::Date now,
                                               const CalendarMemo& calendar);
    static std::optional<TimeRangeResult> extractTimeRange(const QString& line);
    static std::optional<ClockTimeResult> extractClockTime(const QString& line);
    static std::optional<RecurrenceResult> extractRecurrence(const QString& line, const LocaleNames& names);
    static QString cleanUpTitle(const QString& text);

    // The whole rule-based reading of a line: duration, recurrence, day, time, title. Sets `dueDate`.
    // With a tracker, every stage that cuts text reports the text before and after its cut.
    static ExtractedMetadata extractMetadata(const QString& line, std::optional<platform::Date>& dueDate,
                                             const LocaleNames& names, platform::Date now,
                                             const platform::Calendar& calendar,
                                             QuickAddRecognition::Tracker* tracker = nullptr);
    // The same, with the calendar's answers remembered across lines.
    static ExtractedMetadata extractMetadata(const QString& line, std::optional<platform::Date>& dueDate,
                                             const LocaleNames& names, platform::Date now,
                                             const CalendarMemo& calendar,
                                             QuickAddRecognition::Tracker* tracker = nullptr);

private:
    // The stages over a scan of the line already made (the pipeline scans each working text once).
    static std::optional<DayResult> extractDay(const QString& line, const rules::QuickScan& scan,
                                               const LocaleNames& names, platform::Date now,
                                               const CalendarMemo& calendar);
    static std::optional<TimeRangeResult> extractTimeRange(const QString& line, const rules::QuickScan& scan);
    static std::optional<ClockTimeResult> extractClockTime(const QString& line, const rules::QuickScan& scan);
    static std::optional<RecurrenceResult> extractRecurrence(const QString& line, const rules::QuickScan& scan,
                                                             const LocaleNames& names);
};

}  // namespace mirn
