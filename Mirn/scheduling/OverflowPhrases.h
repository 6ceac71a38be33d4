#pragma once

#include "letters/LetterFacts.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace mirn {

// The wording of overflow: which deadlines the week cannot meet, what fits, the moves offered and
// the small phrases shared with the evening spill notice. Stateless; fixed English texts, integers
// written as plain digits.
namespace PlanOverflow {

using platform::Calendar;
using platform::Date;

struct TaskFact {
    QString taskID;
    QString name;
    double remainingSeconds = 0.0;

    bool operator==(const TaskFact&) const = default;
};

struct SpillingTask {
    QString taskID;
    QString name;
    std::optional<Date> dueDate;

    bool operator==(const SpillingTask&) const = default;
};

using Facts = std::map<QString, TaskFact>;

// One fact per task identifier; when the list repeats an identifier, the first task's fact stands.
Facts taskFacts(const std::vector<UnifiedTask>& tasks);
// Seconds rounded to half hours: "no time", "half an hour", "1 hour", "N and a half hours", "N hours".
QString halfHourPhrase(double seconds);
// "today" (also for the past), "tomorrow", else the weekday name.
QString dayPhrase(Date date, Date reference, const Calendar& calendar);
// The date in the calendar's zone with a pattern ("EEEE", "EEEE, MMMM d"), in the person's locale.
QString formattedDate(Date date, const Calendar& calendar, const QString& format);
bool isDue(const std::optional<Date>& dueDate, Date reference, const Calendar& calendar);
QString eveningLandingPhrase(int count);
// 12-hour clock without AM or PM: "9", "12:30".
QString clockText(Date date, const Calendar& calendar);
std::optional<QString> stayLine(const std::vector<std::optional<Date>>& dueDates, Date today, const Calendar& calendar);

// ---- Moves, push search and mark signature

struct Move {
    struct MoveDeadline {
        QString taskID;
        bool operator==(const MoveDeadline&) const = default;
    };
    struct PushDeadline {
        QString taskID;
        Date to;
        bool operator==(const PushDeadline&) const = default;
    };
    struct DoItAnyway {
        QString taskID;
        bool operator==(const DoItAnyway&) const = default;
    };
    using Kind = std::variant<MoveDeadline, PushDeadline, DoItAnyway>;

    Kind kind;
    QString line;

    bool operator==(const Move&) const = default;
};

// The search for a later deadline day that clears every shortfall: `clears` with the day, or
// nothing clears (no day).
struct PushSearch {
    std::optional<Date> clearingDay;

    static PushSearch clears(Date day) { return PushSearch{day}; }
    static PushSearch nothingClears() { return PushSearch{std::nullopt}; }
    bool isNothingClears() const { return !clearingDay.has_value(); }
    bool operator==(const PushSearch&) const = default;
};
// Keyed by the start of the deadline's day.
using PushSearches = std::map<Date, PushSearch>;

std::vector<Move> moves(const TaskFact& largest, const std::optional<PushSearch>& pushSearch, const Calendar& calendar);

struct MarkSignature {
    Date deadline;
    int halfHours = 0;
    QString line;

    bool operator==(const MarkSignature&) const = default;

    // {"deadline": seconds since 2001, "halfHours": integer, "line": text}.
    QByteArray encode() const;
    // None when a key is missing or of the wrong type, or the data is no JSON object.
    static std::optional<MarkSignature> decode(const QByteArray& data);
};

bool shouldShowMark(const std::optional<MarkSignature>& next, const std::optional<MarkSignature>& lastShown);

// ---- Week shortfall and week surface

struct ShortfallCause {
    enum class Case { deadlinePileUp, singleTaskTooBig };
    Case kind = Case::singleTaskTooBig;
    int count = 0;  // deadlinePileUp
    QString name;   // singleTaskTooBig

    bool operator==(const ShortfallCause&) const = default;
};

enum class Form { gap, whatFits };

struct WeekShortfall {
    Date deadline;
    double shortfallSeconds = 0.0;
    double demandSeconds = 0.0;
    double supplySeconds = 0.0;
    ShortfallCause cause;
    Form form = Form::gap;
    QString headline;
    std::optional<QString> shortfallLine;
    std::vector<QString> fitsLines;
    std::vector<QString> taskIDs;
    std::vector<QString> dueOnDeadlineTaskIDs;
    std::vector<Move> moves;

    bool operator==(const WeekShortfall&) const = default;
};

struct WeekSurface {
    QString markLine;
    WeekShortfall reported;
    std::vector<WeekShortfall> others;

    bool operator==(const WeekSurface&) const = default;
};

WeekShortfall weekShortfall(const DeadlineFeasibility::Shortfall& shortfall, const Facts& facts,
                            const PushSearches& pushSearches, Date now, const Calendar& calendar);
// The fact with the most remaining seconds among the identifiers; ties go to the smaller identifier.
std::optional<TaskFact> largestTask(const std::vector<QString>& ids, const Facts& facts);
std::vector<QString> fitsLines(const std::vector<QString>& taskIDs, const Facts& facts, double supplySeconds);
// "Two" ... "Nine"; any other count in digits.
QString countWord(int count);
QString dueWhenPhrase(Date date, Date reference, const Calendar& calendar);
QString byWhenPhrase(Date date, Date reference, const Calendar& calendar);
QString fitMarkLine(double supplySeconds);
std::optional<WeekSurface> weekSurface(const std::vector<DeadlineFeasibility::Shortfall>& shortfalls, const Facts& facts,
                                       const PushSearches& pushSearches, Date now, const Calendar& calendar,
                                       double floorSeconds);
// The deadline at risk for the daily letter (now is the calendar's present moment).
std::optional<LetterFacts::DeadlineRisk> deadlineRisk(const std::vector<DeadlineFeasibility::Shortfall>& shortfalls,
                                                     const Facts& facts, Date now, const Calendar& calendar,
                                                     double floorSeconds);

}  // namespace PlanOverflow

}  // namespace mirn
