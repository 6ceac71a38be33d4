/*
 * Checks how FastParser finds a day in a typed line, cuts the phrase out and returns the day with
 * the remaining text. The rows fix the current moment as well as the line, since phrases such as
 * "next week" mean different days on a Sunday and a Monday. The later tests cover two things the
 * stage relies on: the name tables for weekdays and months, and the cut itself, which has to carry
 * a match in lower-cased text back to the line as typed.
 */
#include "reading/FastParser.h"
#include "reading/LocaleNames.h"

#include "ReadingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// June 2025: Sunday 1, Wednesday 11, Friday 13, Saturday 14, Sunday 15, Monday 16.
const Date kWednesday = berlin(2025, 6, 11, 10, 0);
const Date kFriday = berlin(2025, 6, 13, 10, 0);
const Date kSaturday = berlin(2025, 6, 14, 10, 0);
const Date kSunday = berlin(2025, 6, 15, 10, 0);
const Date kMonday = berlin(2025, 6, 16, 10, 0);

struct DayCase {
    const char* line;
    Date now;
    std::optional<Date> day;  // none: the stage reads nothing and the line stays as typed
    // Compared only when a day is read, so an empty rest in a row without a day expects nothing.
    const char* rest;
    bool pinned;
};

// Weeks start on Monday here: "next week" is 16 June from Saturday 14 or Sunday 15, and 23 June
// from Monday 16. The end of the week is Friday and the weekend is its Saturday, with today
// accepted for both. A bare weekday skips today, while "this friday" accepts it. "next friday"
// counts the days ahead, 0 to 6, and adds 7: from Monday 16 that is 16 + 4 + 7 = 27, from Friday
// 13 it is 20.
TEST(DayRules, ReadsTheFirstRuleThatYieldsADay)
{
    // "next month" is the first of that month, while "in 3 months" keeps the day number. A month
    // and day without a year accept today and otherwise move on to the next year that has them:
    // after February 2025, "feb 29" is in 2028. A leading "on" is cut with the phrase and pins the
    // day. Short names count as whole words, so "sun" is read as Sunday but "monitor" is not
    // Monday.
    const DayCase cases[] = {
        {"call mom tomorrow", kWednesday, berlin(2025, 6, 12), "call mom", false},
        {"TMRW call mom", kWednesday, berlin(2025, 6, 12), "call mom", false},
        {"tonight", kWednesday, berlin(2025, 6, 11), "", false},
        {"call mom in 3 days", kWednesday, berlin(2025, 6, 14), "call mom", false},
        {"in 2 weeks", kWednesday, berlin(2025, 6, 25), "", false},
        {"in a week", kWednesday, berlin(2025, 6, 18), "", false},
        {"in one week", kWednesday, berlin(2025, 6, 18), "", false},
        {"in 3 months", kWednesday, berlin(2025, 9, 11), "", false},
        {"next week", kSunday, berlin(2025, 6, 16), "", false},
        {"next week", kMonday, berlin(2025, 6, 23), "", false},
        {"next week", kSaturday, berlin(2025, 6, 16), "", false},
        {"next month", kWednesday, berlin(2025, 7, 1), "", false},
        {"next month", berlin(2025, 12, 20, 9), berlin(2026, 1, 1), "", false},
        {"end of week", kFriday, berlin(2025, 6, 13), "", false},
        {"end of the week", kSaturday, berlin(2025, 6, 20), "", false},
        {"this weekend", kSaturday, berlin(2025, 6, 14), "", false},
        {"this weekend", kSunday, berlin(2025, 6, 21), "", false},
        {"this friday", kFriday, berlin(2025, 6, 13), "", false},
        {"friday", kFriday, berlin(2025, 6, 20), "", false},
        {"next friday", kFriday, berlin(2025, 6, 20), "", false},
        {"friday", kMonday, berlin(2025, 6, 20), "", false},
        {"next friday", kMonday, berlin(2025, 6, 27), "", false},
        {"next friday", kSaturday, berlin(2025, 6, 27), "", false},
        {"wednesday review", kWednesday, berlin(2025, 6, 18), "review", false},
        {"meet bob on friday", kWednesday, berlin(2025, 6, 13), "meet bob", true},
        {"meet bob friday", kWednesday, berlin(2025, 6, 13), "meet bob", false},
        {"buy sun cream", kWednesday, berlin(2025, 6, 15), "buy  cream", false},  // the pipeline tidies the gap
        // Table order, not position, decides.
        {"friday or tomorrow", kWednesday, berlin(2025, 6, 12), "friday or", false},
        {"dec 25", berlin(2025, 12, 26, 9), berlin(2026, 12, 25), "", false},
        {"25th of december", berlin(2025, 12, 25, 9), berlin(2025, 12, 25), "", false},
        {"lunch with sam on dec 5th", kWednesday, berlin(2025, 12, 5), "lunch with sam", true},
        {"feb 29", berlin(2025, 3, 10, 9), berlin(2028, 2, 29), "", false},
        // Lower-casing lengthens the dotted capital I, so the cut is found again in the line as typed.
        {"\u0130stanbul trip tomorrow", kWednesday, berlin(2025, 6, 12), "\u0130stanbul trip", false},
        // Letters that match others when case is ignored: the Kelvin sign is a k, the long s an s.
        {"in a wee\u212A", kWednesday, berlin(2025, 6, 18), "", false},
        {"in 3 day\u017F", kWednesday, berlin(2025, 6, 14), "", false},
        // Words that are no day phrase.
        {"31 april", kWednesday, std::nullopt, "31 april", false},
        {"march 40", kWednesday, std::nullopt, "march 40", false},
        {"40 of march", kWednesday, std::nullopt, "40 of march", false},
        {"monitor the mongodb satellite", kWednesday, std::nullopt, "", false},
        {"tuesdays are long", kWednesday, std::nullopt, "", false},
        {"weekend plans", kWednesday, std::nullopt, "", false},
        {"march forward", kWednesday, std::nullopt, "", false},
        {"in 3 days time", kWednesday, berlin(2025, 6, 14), "time", false},
        // Counts that do not fit, or pass the calendar's reach, yield nothing and do not crash.
        {"in 99999999999999999999 days", kWednesday, std::nullopt, "", false},
        {"in 2000000000000000000 weeks", kWednesday, std::nullopt, "", false},
        {"in 5000000 days", kWednesday, std::nullopt, "", false},
        {"in 999999999 months", kWednesday, std::nullopt, "", false},
    };
    const platform::Calendar calendar = test::berlinCalendar();
    for (const DayCase& c : cases) {
        SCOPED_TRACE(c.line);
        const auto result = FastParser::extractDay(QString::fromUtf8(c.line), test::englishNames(), c.now, calendar);
        // The checks below read the result and the expected day, so both must be present or both
        // absent. A mismatch ends the test here and later rows don't run.
        ASSERT_EQ(result.has_value(), c.day.has_value());
        if (!result)
            continue;
        EXPECT_EQ(result->day, *c.day);
        EXPECT_EQ(result->remainingText, QString::fromUtf8(c.rest));
        EXPECT_EQ(result->pinned, c.pinned);
    }
}

TEST(DayRules, NameTablesAddTheLocaleNamesToTheEnglishOnes)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    const auto weekdays = FastParser::weekdayNumbers(german);
    // Days count from Sunday as 1, which makes Friday 6. The English names stay in the German
    // table, so both languages give the same number.
    EXPECT_EQ(weekdays.value(QStringLiteral("friday")), 6);
    EXPECT_EQ(weekdays.value(QStringLiteral("freitag")), 6);
    EXPECT_EQ(weekdays.value(QStringLiteral("sonntag")), 1);
    EXPECT_EQ(FastParser::monthNumbers(german).value(QStringLiteral("m\u00e4rz")), 3);

    // Longest first, so the long name wins where a short one starts the same.
    const QString alternation = FastParser::nameAlternation(FastParser::weekdayNumbers(QLocale::c()));
    const QStringList names = alternation.split(QLatin1Char('|'));
    // Seven long and seven short names. The C locale's own names are the English ones, so they add
    // no further keys.
    EXPECT_EQ(names.size(), 14);
    // The comparison is strict, so names of equal length may stand in any order.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(),
                               [](const QString& a, const QString& b) { return a.size() > b.size(); }));

    // Only the weekday is cut; the German "am" before it stays in the text, unlike the English
    // "on".
    const auto result = FastParser::extractDay(QStringLiteral("zahnarzt am freitag"), LocaleNames::forLocale(german),
                                               kWednesday, test::berlinCalendar());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->day, berlin(2025, 6, 13));
    EXPECT_EQ(result->remainingText, QStringLiteral("zahnarzt am"));
}

TEST(DayRules, MatchRemovalKeepsTheLineWhenThePatternIsNotFoundAsTyped)
{
    const QRegularExpression tomorrow(QStringLiteral("tomorrow"));
    const QString line = QStringLiteral("\u0130 x tomorrow");
    const QString lowered = line.toLower();
    ASSERT_NE(lowered.size(), line.size());
    const auto match = tomorrow.match(lowered);
    EXPECT_EQ(FastParser::removeMatch(line, lowered, tomorrow, match), QStringLiteral("\u0130 x"));

    // Case-sensitive pattern that only the lowered text holds: nothing is cut and nothing is trimmed.
    const QString shouted = QStringLiteral(" \u0130 TOMORROW ");
    const QString shoutedLower = shouted.toLower();
    EXPECT_EQ(FastParser::removeMatch(shouted, shoutedLower, tomorrow, tomorrow.match(shoutedLower)), shouted);
}

}  // namespace
}  // namespace mirn
