#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "reading/TaskParseResult.h"

#include <QString>
#include <optional>

// The sentence under the quick-add line that says back what the line was understood to mean,
// always in English ("Tomorrow, done by 3 PM, for about 30 minutes.").
namespace mirn::QuickAddRecognition {

struct Reading {
    std::optional<platform::Date> day;
    std::optional<platform::Date> time;  // its clock time is what counts
    std::optional<DuePhrasing> phrasing;
    std::optional<int> minutes;
    std::optional<RecurrenceKind> recurrence;

    bool operator==(const Reading&) const = default;
};

// Nothing when the reading has no day, time, duration or recurrence.
std::optional<QString> readBack(const Reading& reading, platform::Date now, const platform::Calendar& calendar);
// "Today", "Tomorrow", a weekday name up to six days ahead, else "March 5" (or "March 5, 2027").
QString dayText(platform::Date day, platform::Date now, const platform::Calendar& calendar);
// "3 PM" on the hour, else "3:05 PM".
QString timeText(platform::Date time, const platform::Calendar& calendar);
QString recurrenceText(const RecurrenceKind& recurrence);
// "45 minutes", "1 hour", "2 hours 5 minutes".
QString durationText(int minutes);

}  // namespace mirn::QuickAddRecognition
