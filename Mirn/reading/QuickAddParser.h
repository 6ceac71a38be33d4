#pragma once

#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "reading/CalendarMemo.h"
#include "reading/MetadataExtractor.h"
#include "reading/TaskParseResult.h"

#include <QString>
#include <optional>

namespace mirn {

// Turns the extractor's findings for one typed line into a `QuickAddParseResult`: the duration in
// whole minutes, a due date (from the line, else from a recurrence's first occurrence) and which of
// them the rules are sure of.
class QuickAddParser {
public:
    // The clock and calendar are read only to place a recurrence that the line gave no day.
    QuickAddParser(const MetadataExtracting& extractor, const platform::Clock& clock, platform::Calendar calendar);

    QuickAddParseResult parse(const QString& line) const;

    // The start of the first day after today on which the recurrence falls; a weekday equal to
    // today's lands one week ahead.
    static std::optional<platform::Date> firstOccurrence(const RecurrenceKind& recurrence, platform::Date now,
                                                         const platform::Calendar& calendar);
    static std::optional<platform::Date> firstOccurrence(const RecurrenceKind& recurrence, platform::Date now,
                                                         const CalendarMemo& calendar);

private:
    const MetadataExtracting& extractor_;
    const platform::Clock& clock_;
    CalendarMemo calendar_;
};

}  // namespace mirn
