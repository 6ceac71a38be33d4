/*
 * Checks two static readers of FastParser against tables of typed lines: one takes a time range
 * out of a line, the other a single clock time. Each test walks its table, puts the line into the
 * failure trace, and settles whether anything was found before it compares fields. The text left
 * over is compared as well, so a reader that finds the right time but leaves "from" or "at" behind
 * still fails.
 */
#include "reading/FastParser.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

struct RangeCase {
    const char* line;
    // When this is false, the numbers and the rest in the row are fillers that no check reads.
    bool found;
    int startHour;
    int startMinute;
    // Minutes from start to end. An end that is not later than the start belongs to the next day:
    // 22:00 to 02:00 is 240, and 3pm to 3pm is a full day, 1440, not 0.
    int length;
    const char* rest;
};

TEST(TimeRules, RangesTakeTheirStartAndLength)
{
    const RangeCase cases[] = {
        {"9am-5pm", true, 9, 0, 480, ""},
        {"meeting from 2 to 4pm", true, 14, 0, 120, "meeting"},
        {"10-11am", true, 10, 0, 60, ""},
        {"11-1pm", true, 23, 0, 840, ""},  // both take pm, and the range runs past midnight
        {"11am-1pm lunch", true, 11, 0, 120, "lunch"},  // across noon
        {"9:00-17:30", true, 9, 0, 510, ""},
        {"22:00-02:00", true, 22, 0, 240, ""},
        {"3pm-3pm", true, 15, 0, 1440, ""},
        {"Workshop 9:15 AM - 10:45 AM", true, 9, 15, 90, "Workshop"},
        {"9-17", false, 0, 0, 0, ""},
        {"3-4", false, 0, 0, 0, ""},
        {"pages 10-20", false, 0, 0, 0, ""},
        {"13-14pm", false, 0, 0, 0, ""},  // 13 has no 12-hour reading
        {"follow-up to bob", false, 0, 0, 0, ""},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.line);
        const auto result = FastParser::extractTimeRange(QString::fromUtf8(c.line));
        // A mismatch leaves the whole test, because the checks below dereference the result; the
        // rows after it are then not run.
        ASSERT_EQ(result.has_value(), c.found);
        if (!result)
            continue;
        EXPECT_EQ(result->startHour, c.startHour);
        EXPECT_EQ(result->startMinute, c.startMinute);
        EXPECT_EQ(result->lengthMinutes, c.length);
        EXPECT_EQ(result->remainingText, QString::fromUtf8(c.rest));
    }
}

struct ClockCase {
    const char* line;
    // Hour and minute on the 24-hour clock; nullopt means no time is read, and the phrasing and
    // rest go unchecked. "12am" is 0:00, while "due midnight" is 23:59, the end of the day.
    std::optional<std::pair<int, int>> time;
    DuePhrasing phrasing;
    const char* rest;
};

TEST(TimeRules, ClockTimesCarryTheirPhrasing)
{
    const ClockCase cases[] = {
        {"call at 3pm", std::pair{15, 0}, DuePhrasing::at, "call"},
        {"call 3pm", std::pair{15, 0}, DuePhrasing::bare, "call"},
        {"pay by 5:30 pm", std::pair{17, 30}, DuePhrasing::by, "pay"},
        {"before noon", std::pair{12, 0}, DuePhrasing::by, ""},
        {"around noon walk", std::pair{12, 0}, DuePhrasing::around, "walk"},
        {"due midnight", std::pair{23, 59}, DuePhrasing::by, ""},
        {"Submit AT 14:30", std::pair{14, 30}, DuePhrasing::at, "Submit"},
        {"14:30", std::pair{14, 30}, DuePhrasing::bare, ""},
        {"12am", std::pair{0, 0}, DuePhrasing::bare, ""},
        {"12pm", std::pair{12, 0}, DuePhrasing::bare, ""},
        {"12:05am", std::pair{0, 5}, DuePhrasing::bare, ""},
        {"14:30:15", std::nullopt, DuePhrasing::bare, ""},  // no time followed by a colon or digit
        {"at 9", std::nullopt, DuePhrasing::bare, ""},      // a lone hour needs am or pm
        {"at 13:30pm", std::nullopt, DuePhrasing::bare, ""},
        {"10:75 am", std::nullopt, DuePhrasing::bare, ""},
        {"13-14pm", std::nullopt, DuePhrasing::bare, ""},
        {"at noonish", std::nullopt, DuePhrasing::bare, ""},
        {"room 101", std::nullopt, DuePhrasing::bare, ""},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.line);
        const auto result = FastParser::extractClockTime(QString::fromUtf8(c.line));
        ASSERT_EQ(result.has_value(), c.time.has_value());
        if (!result)
            continue;
        // c.time holds a value here, since its presence was matched to the result's above.
        EXPECT_EQ(std::pair(result->hour, result->minute), *c.time);
        EXPECT_EQ(result->phrasing, c.phrasing);
        EXPECT_EQ(result->remainingText, QString::fromUtf8(c.rest));
    }
}

}  // namespace
}  // namespace mirn
