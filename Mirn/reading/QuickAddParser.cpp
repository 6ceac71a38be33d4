/*
 * Turns what the extractor read from a line into the quick-add result. parse rounds the duration
 * to whole minutes, takes the due date from the line or else from firstOccurrence, and falls back
 * to the typed line for the title. The clock is asked only when a recurrence came without a date.
 */
#include "reading/QuickAddParser.h"

#include <cmath>
#include <limits>

namespace mirn {

using platform::Calendar;
using platform::Date;

QuickAddParser::QuickAddParser(const MetadataExtracting& extractor, const platform::Clock& clock, Calendar calendar)
    : extractor_(extractor)
    , clock_(clock)
    , calendar_(std::move(calendar))
{
}

QuickAddParseResult QuickAddParser::parse(const QString& line) const
{
    std::optional<Date> extractedDate;
    const ExtractedMetadata metadata = extractor_.extract(line, extractedDate);

    QuickAddParseResult result;
    if (metadata.durationSeconds && std::isfinite(*metadata.durationSeconds)) {
        // Part minutes are dropped: 5400 seconds give 90, while 119 seconds give 1, which is then
        // raised to 5.
        const double minutes = std::trunc(*metadata.durationSeconds / 60.0);
        // Too large for a whole number of minutes counts as no duration; anything under 5 becomes 5.
        if (minutes <= static_cast<double>(std::numeric_limits<int>::max())
            && minutes >= static_cast<double>(std::numeric_limits<qint64>::min())) {
            result.durationMinutes = minutes < 5.0 ? 5 : static_cast<int>(minutes);
            result.provenance.durationIsParserCertain = true;
        }
    }

    if (extractedDate)
        result.dueDate = extractedDate;
    else if (metadata.recurrence)
        result.dueDate = firstOccurrence(*metadata.recurrence, clock_.now(), calendar_);
    // A date worked out from the recurrence counts as certain too, not just one found in the line.
    result.provenance.dueDateIsParserCertain = result.dueDate.has_value();

    // A line made up only of recognised parts leaves no title, so the whole line serves as one.
    result.cleanTitle = metadata.cleanedText.trimmed();
    if (result.cleanTitle.isEmpty())
        result.cleanTitle = line.trimmed();
    result.duePhrasing = metadata.duePhrasing;
    result.dueDayPinned = metadata.dueDayPinned && result.dueDate.has_value();
    result.recurrence = metadata.recurrence;
    return result;
}

std::optional<Date> QuickAddParser::firstOccurrence(const RecurrenceKind& recurrence, Date now, const Calendar& calendar)
{
    // This memo lives for a single call; parse uses the member one, which persists between lines.
    const CalendarMemo memo(calendar);
    return firstOccurrence(recurrence, now, memo);
}

std::optional<Date> QuickAddParser::firstOccurrence(const RecurrenceKind& recurrence, Date now,
                                                    const CalendarMemo& calendar)
{
    const Date today = calendar.startOfDay(now);
    switch (recurrence.kind) {
    case RecurrenceKind::Case::daily:
        return calendar.addingDays(1, today);
    case RecurrenceKind::Case::weekly:
        return calendar.addingDays(7, today);
    case RecurrenceKind::Case::monthly:
        return calendar.addingMonths(1, today);
    case RecurrenceKind::Case::everyWeekday: {
        const Date tomorrow = calendar.addingDays(1, today);
        const int weekday = calendar.weekday(tomorrow);
        // With 7 as Saturday and 1 as Sunday, a Friday gives Saturday + 2 and a Saturday gives
        // Sunday + 1, both Monday.
        if (weekday == 7)
            return calendar.addingDays(2, tomorrow);
        if (weekday == 1)
            return calendar.addingDays(1, tomorrow);
        return tomorrow;
    }
    case RecurrenceKind::Case::weekday: {
        if (recurrence.weekdayNumber < 1 || recurrence.weekdayNumber > 7)
            return std::nullopt;  // no such weekday
        // On a Wednesday (4), Monday (2) gives d = -2 and so 5 days ahead; Wednesday itself gives
        // 0 and so 7.
        const int d = recurrence.weekdayNumber - calendar.weekday(today);
        return calendar.addingDays(d > 0 ? d : d + 7, today);
    }
    }
    return std::nullopt;
}

}  // namespace mirn
