#include "reading/FastParser.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Wednesday 11 June 2025, 10:00 in Berlin.
const Date kTypedAt = berlin(2025, 6, 11, 10, 0);

struct TypedLine {
    const char* line;
    const char* title;
    std::optional<Date> due;
    std::optional<RecurrenceKind> rule;
};

// What a typed line is saved as: a phrase the rules read is read whole, one they cannot read stays whole
// in the title, and a first date always falls on a day of its own rule.
TEST(TypedLineReading, SavesWhatThePersonTyped)
{
    const TypedLine lines[] = {
        // Several weekdays, or a skip, are no rule the reading can hold: the words stay, nothing is cut out of them.
        {"gym every tuesday and thursday at 7am 1h", "gym every tuesday and thursday", berlin(2025, 6, 12, 7), {}},
        {"yoga every mon, wed and fri", "yoga every mon, wed and fri", {}, {}},
        {"piano every tuesday & friday", "piano every tuesday & friday", {}, {}},
        {"swim every monday wednesday", "swim every monday wednesday", {}, {}},
        {"call mom every other tuesday", "call mom every other tuesday", {}, {}},
        {"team sync every other week", "team sync every other week", {}, {}},
        {"review every 2nd friday", "review every 2nd friday", {}, {}},
        // A single weekday still repeats, and the first date is on it.
        {"gym every tuesday at 7am", "gym", berlin(2025, 6, 17, 7), RecurrenceKind::weekday(3)},
        {"standup every monday tomorrow", "standup", berlin(2025, 6, 16), RecurrenceKind::weekday(2)},
        {"standup every monday next friday 9am", "standup", berlin(2025, 6, 23, 9), RecurrenceKind::weekday(2)},
        {"report every weekday this saturday", "report", berlin(2025, 6, 16), RecurrenceKind::everyWeekday()},
        {"report every weekday tomorrow", "report", berlin(2025, 6, 12), RecurrenceKind::everyWeekday()},
        {"water plants daily friday", "water plants", berlin(2025, 6, 13), RecurrenceKind::daily()},
        // A clock time without am or pm is read in the waking day; written with a leading zero, as written.
        {"pick up kids at 3:15", "pick up kids", berlin(2025, 6, 11, 15, 15), {}},
        {"pick up kids 3:15", "pick up kids", berlin(2025, 6, 11, 15, 15), {}},
        {"pick up kids friday at 3:15", "pick up kids", berlin(2025, 6, 13, 15, 15), {}},
        {"call at 9:30", "call", berlin(2025, 6, 12, 9, 30), {}},
        {"call at 11:45", "call", berlin(2025, 6, 11, 11, 45), {}},
        {"call at 12:30", "call", berlin(2025, 6, 11, 12, 30), {}},
        {"night feed at 03:15", "night feed", berlin(2025, 6, 12, 3, 15), {}},
        {"class 2:00-3:30", "class", berlin(2025, 6, 11, 14), {}},
        {"shift 9:00-5:30", "shift", berlin(2025, 6, 12, 9), {}},
        {"pick up kids at 3:15pm", "pick up kids", berlin(2025, 6, 11, 15, 15), {}},
    };
    platform::ManualClock clock{kTypedAt};
    const auto extractor = std::make_shared<DefaultMetadataExtractor>(clock, test::berlinCalendar(),
                                                                      QLocale(QLocale::English, QLocale::UnitedStates));
    const FastParser parser(nullptr, nullptr, extractor, clock, test::berlinCalendar());
    for (const TypedLine& typed : lines) {
        SCOPED_TRACE(typed.line);
        const TaskParseResult result = parser.parse(QString::fromUtf8(typed.line));
        EXPECT_EQ(result.cleanTitle, QString::fromUtf8(typed.title));
        EXPECT_EQ(result.resolvedDueDate, typed.due);
        EXPECT_EQ(result.recurrence, typed.rule);
    }
}

// The length of a range read in the waking day runs between the two times as read.
TEST(TypedLineReading, RangeWithoutMeridiemKeepsItsLength)
{
    const auto range = FastParser::extractTimeRange(QStringLiteral("shift 9:00-5:30"));
    ASSERT_TRUE(range);
    EXPECT_EQ(range->startHour, 9);
    EXPECT_EQ(range->lengthMinutes, 510);
}

}  // namespace
}  // namespace mirn
