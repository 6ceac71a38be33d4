/*
 * Checks which phrase a detector picks out of a line of text, the moment it stands for and whether
 * it carries a time of day. Now and the calendar are passed in, both fixed to Berlin, so relative
 * phrases and dates without a year give the same result on any day and machine. One table lists
 * lines with their expected match, another lists lines that must give none, and the last test
 * covers how a locale selects day or month first.
 */
#include "platform/DataDetector.h"

#include "support/TestSupport.h"

#include <QLocale>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace mirn::platform {
namespace {

constexpr const char* kDetectorZone = "Europe/Berlin";

// Left-out time parts default to midnight, which is the date expected of a phrase that has no
// time.
Date berlinAt(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return test::dateIn(kDetectorZone, year, month, day, hour, minute, second);
}

// Wednesday 11 June 2025, 10:00 in Berlin.
const Date kDetectorNow = berlinAt(2025, 6, 11, 10, 0);

// The phrase is the exact slice of the text, in its own letter case and without surrounding
// punctuation.
struct DetectorCase {
    const char* text;
    DataDetector::DateOrder order;
    const char* phrase;  // nullptr: nothing found
    Date date;
    bool hasTime;
};

TEST(DataDetector, ReadsTheFormsOfATaskLine)
{
    using Order = DataDetector::DateOrder;
    // A date without a year is the next one counting today: from 11 June 2025, 3/14 falls in 2026,
    // 12/24 still in 2025, and 6/11 is today although its midnight has passed. Likewise the 31st
    // skips June, which has 30 days, and gives 31 July. 14:00:30Z is expected as 15:00:30 because
    // Berlin is one hour ahead of UTC on 20 March.
    const DetectorCase cases[] = {
        // ISO 8601 dates and date-times; a zone names an instant.
        {"submit grant 2025-03-20", Order::monthFirst, "2025-03-20", berlinAt(2025, 3, 20), false},
        {"ship 2025-03-20 14:00 sharp", Order::monthFirst, "2025-03-20 14:00", berlinAt(2025, 3, 20, 14), true},
        {"launch 2025-03-20T14:00:30Z", Order::monthFirst, "2025-03-20T14:00:30Z", berlinAt(2025, 3, 20, 15, 0, 30), true},
        {"launch 2025-07-01T09:15+02:00.", Order::monthFirst, "2025-07-01T09:15+02:00", berlinAt(2025, 7, 1, 9, 15), true},
        {"launch 2025-03-20 2pm", Order::monthFirst, "2025-03-20", berlinAt(2025, 3, 20), false},
        // Numeric dates in the locale's order; the other order when that gives no date.
        {"dentist 3/14", Order::monthFirst, "3/14", berlinAt(2026, 3, 14), false},
        {"dentist 3/4", Order::dayFirst, "3/4", berlinAt(2026, 4, 3), false},
        {"dentist 14/3", Order::monthFirst, "14/3", berlinAt(2026, 3, 14), false},
        {"meeting 12/24", Order::monthFirst, "12/24", berlinAt(2025, 12, 24), false},
        {"today's 6/11 counts", Order::monthFirst, "6/11", berlinAt(2025, 6, 11), false},
        {"pay 14.03.2025", Order::dayFirst, "14.03.2025", berlinAt(2025, 3, 14), false},
        {"pay 14.03.2025", Order::monthFirst, "14.03.2025", berlinAt(2025, 3, 14), false},
        {"pay 14.03.25", Order::dayFirst, "14.03.25", berlinAt(2025, 3, 14), false},
        {"file 3/14/26!", Order::monthFirst, "3/14/26", berlinAt(2026, 3, 14), false},
        // A leap day without a year waits for its year.
        {"party 2/29", Order::monthFirst, "2/29", berlinAt(2028, 2, 29), false},
        // A day of the month after "the": the next month that has it.
        {"rent on the 1st", Order::monthFirst, "the 1st", berlinAt(2025, 7, 1), false},
        {"call The 11th", Order::monthFirst, "The 11th", berlinAt(2025, 6, 11), false},
        {"review the 31st", Order::monthFirst, "the 31st", berlinAt(2025, 7, 31), false},
        // Relative times are moments from now.
        {"call back in 2 hours", Order::monthFirst, "in 2 hours", kDetectorNow + 7200, true},
        {"stretch IN 45 MINUTES", Order::monthFirst, "IN 45 MINUTES", kDetectorNow + 2700, true},
        {"check in 1.5h", Order::monthFirst, "in 1.5h", kDetectorNow + 5400, true},
        // The first phrase wins.
        {"the 3rd or 2025-01-01", Order::monthFirst, "the 3rd", berlinAt(2025, 7, 3), false},
    };
    const Calendar calendar = test::calendarIn(kDetectorZone);
    for (const DetectorCase& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        const auto match = DataDetector(c.order).firstMatch(text, kDetectorNow, calendar);
        // The assertion has to stop the test here, since the lines below dereference the match.
        ASSERT_TRUE(match.has_value());
        // Start and length are positions in the QString, so the slice is taken from it and not
        // from the UTF-8 bytes.
        EXPECT_EQ(text.mid(match->start, match->length), QString::fromUtf8(c.phrase));
        EXPECT_EQ(match->date, c.date);
        EXPECT_EQ(match->hasTime, c.hasTime);
    }
}

TEST(DataDetector, LeavesNumbersThatAreNoDates)
{
    // Near misses of the accepted forms: 13/45 is no date in either order, "the 12" lacks its
    // ordinal ending, "the 12thfloor" and "ab3/14" run into letters, "within" only ends in "in",
    // and 3/14/2 has a one-digit year. 99999999 hours would reach more than eleven thousand years
    // ahead.
    const char* const texts[] = {
        "buy 2 apples", "read chapter 11", "room 101", "version 2.1.3", "v1.2.34 notes", "pi is 3.14",
        "call 555-1234", "1/2/3/4 split", "13/45", "2025-13-01", "2025-02-30", "the 32nd", "the 12", "the 12thfloor",
        "within 2 hours", "in 2 hourglasses", "in 2", "12:30", "room101/3", "in 99999999 hours", "1.5.2025.7",
        "3/14/2", "ab3/14",
    };
    const Calendar calendar = test::calendarIn(kDetectorZone);
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // Each text is tried with the default order and with day first, because a number that is
        // no date in one order could be one in the other.
        EXPECT_FALSE(DataDetector().firstMatch(QString::fromUtf8(text), kDetectorNow, calendar));
        EXPECT_FALSE(DataDetector(DataDetector::DateOrder::dayFirst).firstMatch(QString::fromUtf8(text), kDetectorNow, calendar));
    }
}

TEST(DataDetector, TakesTheOrderFromTheLocale)
{
    // The territory matters and not just the language: English gives month first for the United
    // States and day first for the United Kingdom.
    EXPECT_EQ(DataDetector::dateOrder(QLocale(QLocale::English, QLocale::UnitedStates)), DataDetector::DateOrder::monthFirst);
    EXPECT_EQ(DataDetector::dateOrder(QLocale(QLocale::German, QLocale::Germany)), DataDetector::DateOrder::dayFirst);
    EXPECT_EQ(DataDetector::dateOrder(QLocale(QLocale::English, QLocale::UnitedKingdom)), DataDetector::DateOrder::dayFirst);
}

}  // namespace
}  // namespace mirn::platform
