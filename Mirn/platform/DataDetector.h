#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QStringView>
#include <optional>

class QLocale;

namespace mirn::platform {

// The free-text date detector: finds the first phrase of a text that names a date or a moment. It
// reads what people type into a task line or its notes:
// - ISO 8601 dates and date-times ("2025-03-20", "2025-03-20 14:00", "2025-03-20T14:00:00Z");
// - numeric dates in the locale's order, with or without a year ("3/14", "3/14/25", "14.03.2025");
//   a day-first reading is tried when the locale's order gives no date ("14/3" in a month-first locale);
//   the dotted form needs a year, so decimals and version numbers stay text;
// - a day of the month with an ordinal after "the" ("the 12th", "the 1st");
// - relative times ("in 2 hours", "in 45 minutes", "in 1.5h").
// A number glued to letters or to other numbers ("v2.1.3", "room101", "1/2/3/4") is no date. Dates
// without a year are the next such day from today; a day of the month is the next month that has it.
// A date without a time is the start of its day. Stateless after construction; safe on any thread.
class DataDetector {
public:
    enum class DateOrder { monthFirst, dayFirst };

    struct Match {
        qsizetype start = 0;   // UTF-16 offset in the searched text
        qsizetype length = 0;  // UTF-16 length of the phrase
        Date date;
        bool hasTime = false;  // the phrase named a time of day (or a moment, for relative times)

        bool operator==(const Match&) const = default;
    };

    explicit DataDetector(DateOrder order = DateOrder::monthFirst) : order_(order) {}

    // The order of day and month in the locale's short date format.
    static DateOrder dateOrder(const QLocale& locale);

    DateOrder order() const { return order_; }

    // The first date-bearing phrase of the text, relative to `now` in the calendar; nothing when none.
    std::optional<Match> firstMatch(QStringView text, Date now, const Calendar& calendar) const;

private:
    DateOrder order_;
};

}  // namespace mirn::platform
