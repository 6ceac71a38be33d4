#pragma once

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "reading/MetadataExtractor.h"
#include "reading/TaskParseResult.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QString>
#include <memory>
#include <optional>

namespace mirn {

class CalendarMemo;
class CognitiveClassifier;
class LocaleNames;
class PersonalSpeedProfile;

namespace QuickAddRecognition {
class Tracker;
}

namespace rules {
class QuickScan;
}

// The task line parser and the rule stages under it.
//
// `parse` turns one typed line and its notes into the full reading that task capture stores: the
// rule-based reading (quick-add parser over the metadata extractor), the title's classification by a
// composition of the sentence-embedding classifier (or an injected one) with the keyword classifier as
// veto, urgency and stakes from the notes only, novelty, and the person's learned corrections when a
// speed profile is given. A parser keeps nothing between parses.
//
// The rule stages each match in the lower-cased line, cut what they understood out of the line as
// typed and hand the rest on; a stage that reads nothing leaves the text unchanged. They are pure
// functions of their arguments; "now" and the calendar always come from the caller.
class FastParser {
public:
    // A missing classifier is the shared sentence-embedding classifier; a missing extractor the
    // default one over `clock`, `calendar` and the current locale. The clock and calendar also place
    // a recurrence's first day.
    explicit FastParser(std::shared_ptr<const CognitiveClassifier> injectedClassifier = nullptr,
                        std::shared_ptr<const PersonalSpeedProfile> speedProfile = nullptr,
                        std::shared_ptr<const MetadataExtracting> metadataExtractor = nullptr,
                        const platform::Clock& clock = platform::Clock::system(),
                        platform::Calendar calendar = platform::Calendar::current());
    ~FastParser();
    FastParser(const FastParser&) = delete;
    FastParser& operator=(const FastParser&) = delete;

    // Never fails. `notes`, `listId` and `destinationCalendarIdentifier` are copied into the result.
    TaskParseResult parse(const QString& line, const std::optional<QString>& notes = std::nullopt,
                          const std::optional<QString>& listId = std::nullopt,
                          const std::optional<QString>& destinationCalendarIdentifier = std::nullopt) const;

    // Word-list readings of a text (0 ... 1), used when no notes classification exists.
    static double urgencyScore(const std::optional<QString>& text);
    static double stakesLevel(const std::optional<QString>& text);
    // The title or the notes name novel, first-time work.
    static bool isNovel(const QString& title, const std::optional<QString>& notes);

    static constexpr const char* kUntitledTask = "Untitled Task";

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
    std::shared_ptr<const CognitiveClassifier> injectedClassifier_;
    std::shared_ptr<const PersonalSpeedProfile> speedProfile_;
    std::shared_ptr<const MetadataExtracting> metadataExtractor_;
    const platform::Clock& clock_;
    platform::Calendar calendar_;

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
