#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "reading/FallbackParseDraft.h"
#include "reading/ListToken.h"
#include "reading/TaskParseResult.h"

#include <QString>
#include <optional>
#include <vector>

// The rules the quick-add screens apply around the line parser: merging the on-device model's
// reading without overruling what the rules are sure of, and the due date that stays in force from
// one add to the next in the quick-add sheet.
namespace mirn::QuickAddStickyResolver {

// What a fallback reading proposes for one line.
struct FallbackFill {
    std::optional<platform::Date> dueDate;
    std::optional<int> timeOfDayMinutes;  // a clock time, minutes after midnight
    std::optional<DuePhrasing> duePhrasing;
    std::optional<int> durationMinutes;
    std::optional<QString> listId;
    std::optional<QString> cleanTitle;

    bool operator==(const FallbackFill&) const = default;

    // The fill with every field absent.
    static const FallbackFill& empty();
};

struct DateDecision {
    std::optional<platform::Date> effectiveDate;
    std::optional<platform::Date> nextStickyDate;

    bool operator==(const DateDecision&) const = default;
};

// Which fields of a reading a fallback answer may still fill.
struct FallbackOpenFields {
    bool length = true;
    bool date = true;
    bool list = true;
    // A date carried over from the previous add: the answer's day does not replace it, its time may land on it.
    std::optional<platform::Date> stickyDate;
};

// What the model's answer fills of the line's reading: only what its phrase, found in the line, says, and
// never what the rules are sure of. A day of today counts only when the line says today.
FallbackFill fallbackFill(const FallbackParseDraft& answer, const QString& line, platform::Date now,
                          const TaskParseResult& reading, const FallbackOpenFields& open,
                          const std::vector<ListToken::Candidate>& lists, const platform::Calendar& calendar);
// The parse with the fill's duration, date or time of day where the rules left them open.
TaskParseResult applyFallback(const FallbackFill& fill, TaskParseResult result, const platform::Calendar& calendar);
// A typed date wins and becomes sticky; otherwise a sticky date in force stays.
DateDecision decideDate(const TaskParseResult& result, std::optional<platform::Date> stickyDate);
// A date whose hour or minute is not 0; midnight counts as a day without a time.
bool hasClockTime(std::optional<platform::Date> date, const platform::Calendar& calendar);
// The draft's consumed phrase when it really occurs in the line (white space runs compared as one space).
std::optional<QString> verifiedConsumedPhrase(const FallbackParseDraft& draft, const QString& line);
// Whether the line says today, tonight, now, this morning, this afternoon or this evening.
bool mentionsToday(const QString& line);

}  // namespace mirn::QuickAddStickyResolver
