#pragma once

#include "model/Enumerations.h"
#include "platform/Date.h"
#include "platform/RawEnum.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>
#include <utility>

namespace mirn {

// Where the estimated duration of a parse came from. `explicit` and `default` are C++ keywords,
// hence the trailing underscores; the raw values are the plain words.
enum class DurationSource { explicit_, keyword, embedding, default_ };

// Where the due date of a parse came from.
enum class DateSource { regex, embedding, userOverride, none };

// How a due time was phrased; `bare` is a time with no word in front of it.
enum class DuePhrasing { by, around, at, bare };

template <>
struct RawValues<DurationSource> {
    static constexpr std::pair<DurationSource, std::string_view> table[] = {
        {DurationSource::explicit_, "explicit"},
        {DurationSource::keyword, "keyword"},
        {DurationSource::embedding, "embedding"},
        {DurationSource::default_, "default"},
    };
};

template <>
struct RawValues<DateSource> {
    static constexpr std::pair<DateSource, std::string_view> table[] = {
        {DateSource::regex, "regex"},
        {DateSource::embedding, "embedding"},
        {DateSource::userOverride, "userOverride"},
        {DateSource::none, "none"},
    };
};

template <>
struct RawValues<DuePhrasing> {
    static constexpr std::pair<DuePhrasing, std::string_view> table[] = {
        {DuePhrasing::by, "by"},
        {DuePhrasing::around, "around"},
        {DuePhrasing::at, "at"},
        {DuePhrasing::bare, "bare"},
    };
};

// How a task repeats. `weekday` carries a weekday number, 1 = Sunday ... 7 = Saturday; the other
// cases carry nothing (their number stays 0, so equality compares case and payload).
struct RecurrenceKind {
    enum class Case { daily, weekly, weekday, everyWeekday, monthly };

    Case kind = Case::daily;
    int weekdayNumber = 0;

    static RecurrenceKind daily() { return {Case::daily, 0}; }
    static RecurrenceKind weekly() { return {Case::weekly, 0}; }
    static RecurrenceKind weekday(int number) { return {Case::weekday, number}; }
    static RecurrenceKind everyWeekday() { return {Case::everyWeekday, 0}; }
    static RecurrenceKind monthly() { return {Case::monthly, 0}; }

    bool operator==(const RecurrenceKind&) const = default;

    // Keyed form: {"daily":{}}, {"weekday":{"_0":2}}, ...
    QJsonValue toJson() const;
    // Throws platform::json::DecodingError unless exactly one key of the object names a case.
    static RecurrenceKind fromJson(const QJsonValue& value, const QString& codingPath = {});
};

// Which parsed fields the rules are sure of.
struct ParseProvenance {
    bool durationIsParserCertain = false;
    bool dueDateIsParserCertain = false;

    bool operator==(const ParseProvenance&) const = default;
};

// The rule-based reading of one typed line.
struct QuickAddParseResult {
    QString cleanTitle;
    std::optional<int> durationMinutes;  // at least 5 when present
    std::optional<platform::Date> dueDate;
    ParseProvenance provenance;
    std::optional<DuePhrasing> duePhrasing;
    bool dueDayPinned = false;
    std::optional<RecurrenceKind> recurrence;

    bool operator==(const QuickAddParseResult&) const = default;
};

template <class T>
struct ClosedRange {
    T lowerBound{};
    T upperBound{};

    bool operator==(const ClosedRange&) const = default;
};

// The full reading of one typed task line, as task capture stores it.
struct TaskParseResult {
    QString cleanTitle;
    std::optional<QString> notes;
    double cognitiveLoad = 0.0;
    std::optional<TaskCategory> taskCategory;
    bool isSystemReset = false;
    ClosedRange<int> estimatedDurationRange{30, 30};
    DurationSource durationSource = DurationSource::default_;
    std::optional<platform::Date> resolvedDueDate;
    DateSource dueDateSource = DateSource::none;
    double urgencyScore = 0.0;
    double stakesLevel = 0.0;
    double loadConfidence = 0.0;
    QStringList matchedKeywords;
    std::optional<double> embeddingConfidence;
    bool keywordVetoed = false;
    std::optional<QString> listId;
    std::optional<QString> destinationCalendarIdentifier;
    bool noveltyFlag = false;
    std::optional<double> personalSpeedRatio;
    std::optional<DuePhrasing> resolvedDuePhrasing;
    bool dueDayPinned = false;
    std::optional<RecurrenceKind> recurrence;

    bool operator==(const TaskParseResult&) const = default;
};

}  // namespace mirn
