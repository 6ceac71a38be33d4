/*
 * Pins down the arithmetic behind the week grid with worked numbers and no window: column widths
 * and hit tests, wall-clock heights, free gaps, overlaps, hour labels and scroll anchors. Most
 * cases use 60 points to the hour, so a minute is one point and an expected height reads as
 * minutes. Dates are built in a named time zone and read through a calendar passed in, so the
 * results do not hang on the machine's own zone.
 */
#include "ScheduleHarness.h"

#include "ui/schedule/WeekGeometry.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::calendarIn;
using test::dateIn;


// The 181 columns are today at index 90 with 90 days on either side. The 50 for the time column
// comes off the available width before the days share the rest.
WeekColumnMetrics metricsOf(double available, std::optional<int> hero = std::nullopt)
{
    WeekColumnMetrics metrics;
    metrics.availableWidth = available;
    metrics.timeColWidth = 50;
    metrics.columnCount = 181;
    metrics.heroIndex = hero;
    return metrics;
}

TEST(WeekColumnMetrics, WidthsOffsetsAndColumnsUnderX)
{
    const WeekColumnMetrics wide = metricsOf(1090);
    EXPECT_NEAR(wide.columnWidth(0), 1040.0 / 7, 1e-9);
    EXPECT_NEAR(wide.totalGridWidth(), 181 * 1040.0 / 7, 1e-6);
    EXPECT_NEAR(wide.totalGridWidth(), 26891, 1);

    // Under 120 a day, whole columns of at least 120 share the strip: none is cut at the trailing edge.
    struct Narrow {
        double available;
        double width;
    };
    // At 800 the strip is 750: a seventh is about 107, so six columns of 125 share it. At 889 a
    // seventh of 839 is just under 120, which also gives six. At 100 not even one column fits, and
    // the width stays at the 120 minimum.
    for (const Narrow& n : {Narrow{800, 125}, Narrow{770, 120}, Narrow{700, 130}, Narrow{889, 839.0 / 6},
                            Narrow{100, 120}}) {
        EXPECT_DOUBLE_EQ(metricsOf(n.available).columnWidth(3), n.width) << n.available;
    }
    const WeekColumnMetrics narrow = metricsOf(770);  // (770 - 50) / 7 is under 120: six columns of 120
    EXPECT_EQ(narrow.columnWidth(5), 120);
    EXPECT_EQ(narrow.columnOffset(90), 10800);
    EXPECT_EQ(narrow.columnOffset(0), 0);

    struct Case {
        double x;
        int index;
    };
    // Positions beyond either end are held to the first or last column, so the index can be used
    // without a range check.
    for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{119.9, 0}, Case{120, 1}, Case{10800, 90}, Case{1e9, 180}}) {
        EXPECT_EQ(narrow.columnIndexAtX(c.x), c.index) << c.x;
    }

    // The strip is 850: the hero takes 250 and the other six share 600. Column 3 therefore starts
    // at 100 + 100 + 250 = 450, and x = 320 falls in the hero's span from 200 to 450.
    const WeekColumnMetrics hero = metricsOf(900, 2);
    EXPECT_DOUBLE_EQ(hero.columnWidth(0), 100);
    EXPECT_DOUBLE_EQ(hero.columnWidth(2), 250);
    EXPECT_DOUBLE_EQ(hero.columnOffset(3), 450);
    EXPECT_EQ(hero.columnIndexAtX(320), 2);
    EXPECT_EQ(hero.columnIndexAtX(450), 3);  // a right edge belongs to the next column
    EXPECT_EQ(hero.columnIndexAtX(-1), 0);
    EXPECT_EQ(hero.columnIndexAtX(1e9), 180);

    // No hero and a hero at index 0 are different metrics, and a changed floor also breaks
    // equality.
    EXPECT_FALSE(metricsOf(900) == metricsOf(900, 0));
    WeekColumnMetrics floors = metricsOf(900);
    floors.heroFloor = 221;
    EXPECT_FALSE(floors == metricsOf(900));
    EXPECT_EQ(WeekColumnMetrics::forGridWidth(1158), metricsOf(1090));
}

TEST(WeekGridTime, OffsetsOfWallClockTimes)
{
    const platform::Calendar berlin = calendarIn(test::kScheduleZone);
    struct Case {
        platform::Date date;
        int startHour;
        double y;
    };
    // The offset is the minutes since the start hour: 13:30 is 810, or 810 - 480 = 330 from 8:00.
    // Times before the start hour go negative instead of stopping at 0, and seconds are dropped.
    // On 30 March 03:30 is only 150 minutes after midnight, yet it sits at 210.
    const Case cases[] = {
        {dateIn(test::kScheduleZone, 2025, 3, 6, 13, 30), 0, 810},
        {dateIn(test::kScheduleZone, 2025, 3, 6, 13, 30), 8, 330},
        {dateIn(test::kScheduleZone, 2025, 3, 6, 7, 0), 8, -60},
        {dateIn(test::kScheduleZone, 2025, 3, 6, 13, 30, 59), 0, 810},
        // Daylight-saving days keep wall-clock positions: 03:30 after the skipped hour, and both 02:30s.
        {dateIn(test::kScheduleZone, 2025, 3, 30, 3, 30), 0, 210},
        {dateIn(test::kScheduleZone, 2025, 10, 26, 2, 30), 0, 150},
        {dateIn(test::kScheduleZone, 2025, 10, 26, 2, 30) + 3600, 0, 150},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(weekYOffset(c.date, c.startHour, 60, berlin), c.y) << c.date.isoText().toStdString();
}

TEST(WeekGridTime, ColumnIndexCountsCalendarDays)
{
    const platform::Calendar berlin = calendarIn(test::kScheduleZone);
    const platform::Date now = dateIn(test::kScheduleZone, 2025, 3, 29, 12);
    EXPECT_EQ(weekColumnIndex(dateIn(test::kScheduleZone, 2025, 3, 29, 23, 59), now, berlin), 90);
    EXPECT_EQ(weekColumnIndex(dateIn(test::kScheduleZone, 2025, 3, 28, 0, 1), now, berlin), 89);
    // Across the 23-hour day the next days still count one each.
    EXPECT_EQ(weekColumnIndex(dateIn(test::kScheduleZone, 2025, 3, 30, 23), now, berlin), 91);
    // Only 35.5 hours after now, but two dates on, so the index is 92; dividing the elapsed time
    // by 24 hours would lose a day.
    EXPECT_EQ(weekColumnIndex(dateIn(test::kScheduleZone, 2025, 3, 31, 0, 30), now, berlin), 92);
    EXPECT_EQ(weekColumnIndex(berlin.addingDays(-90, now), now, berlin), 0);
}

TEST(WeekGridGeometry, LargestFreeGap)
{
    struct Case {
        std::vector<WeekSpan> occupied;
        double lower;
        double upper;
        std::optional<double> middle;
    };
    // Each range is widened by 10 at both ends before the gaps are measured, and a gap needs at
    // least 44. In the first case 600-660 becomes 590-670, and the middle of 670-1440 is 1055. In
    // the merging case 0-30 and 15-50 become 0-50, which leaves 50-300 with its middle at 175.
    const Case cases[] = {
        {{{600, 660}}, 0, 1440, 1055},             // gaps 0-590 and 670-1440
        {{}, 0, 1440, 720},                        // no ranges: the middle of the bounds
        {{{100, 200}}, 0, 400, 305},               // 0-90 and 210-400: the taller wins
        {{{90, 110}}, 0, 200, 40},                 // two gaps of 80: the upper wins
        {{{53.9, 500}}, 0, 500, std::nullopt},     // a gap of 43.9 is ignored
        {{{54, 500}}, 0, 500, 22},                 // exactly 44 qualifies
        {{{2000, 2100}}, 0, 100, 50},              // outside the bounds: dropped
        {{{10, 20}, {25, 40}}, 0, 300, 175},       // widened ranges that touch merge
        {{{0, 10}}, 50, 50, std::nullopt},         // empty bounds
    };
    for (const Case& c : cases)
        EXPECT_EQ(largestFreeGapMidpoint(c.occupied, c.lower, c.upper), c.middle) << c.lower << " " << c.upper;
}

TEST(WeekGridGeometry, SpanOrders)
{
    std::vector<WeekSpan> busy{{0, 50}, {20, 30}, {0, 10}};
    sortBusySpans(busy);
    // Ordered by start; of the two that start at 0, the longer stays in front, where a plain
    // ascending sort on both ends would swap them.
    EXPECT_EQ(busy, (std::vector<WeekSpan>{{0, 50}, {0, 10}, {20, 30}}));
    std::vector<WeekSpan> gaps{{0, 40}, {100, 180}, {200, 280}};
    sortFreeGaps(gaps);
    // Tallest first, and the earlier of two equal gaps leads, which agrees with the tie in the gap
    // search above.
    EXPECT_EQ(gaps, (std::vector<WeekSpan>{{100, 180}, {200, 280}, {0, 40}}));
}

TEST(WeekGridGeometry, OverlapTests)
{
    const platform::Date nine = dateIn(test::kScheduleZone, 2025, 3, 6, 9);
    const DateInterval nineToTen{nine, nine + 3600};
    const DateInterval tenToEleven{nine + 3600, nine + 7200};
    // The two helpers treat a shared end differently: here 9-10 and 10-11 do not overlap, while
    // the check against a list below counts touching as a hit. A span of zero length hits nothing,
    // even at the start of a busy interval.
    EXPECT_FALSE(intervalsOverlap(nineToTen, tenToEleven));
    EXPECT_TRUE(intervalsOverlap({nine, nine + 5400}, tenToEleven));
    EXPECT_FALSE(intervalsIntersectAny(nine, 0, {nineToTen}));
    EXPECT_TRUE(intervalsIntersectAny(nine + 3600, 600, {nineToTen}));  // touching counts
    EXPECT_FALSE(intervalsIntersectAny(nine, 600, {}));
}

TEST(WeekGridGeometry, HourLabelsRulesAndAnchors)
{
    const std::pair<int, const char*> labels[] = {{0, "12 AM"}, {1, "1 AM"}, {11, "11 AM"},
                                                  {12, "Noon"}, {13, "1 PM"}, {23, "11 PM"}};
    for (const auto& label : labels)
        EXPECT_EQ(hourLabel(label.first, QLocale(QLocale::English, QLocale::UnitedStates)), QString::fromLatin1(label.second));

    const std::vector<double> rules = hourRuleOffsets(24, 60);
    ASSERT_EQ(rules.size(), 24u);
    // The last rule is at 23 * 60 = 1380; no rule closes the day at 1440.
    EXPECT_EQ(rules.back(), 1380);
    EXPECT_TRUE(hourRuleOffsets(0, 60).empty());
    EXPECT_TRUE(hourRuleOffsets(-2, 60).empty());

    EXPECT_EQ(hourAnchorTop(14, 0, 60, 50), 840);       // hour 14's line lands 50 below the top
    EXPECT_EQ(hourAnchorTop(14, 0, 60, 120), 30 + 840);  // with 120 of padding, 90 below

    const platform::Calendar berlin = calendarIn(test::kScheduleZone);
    // 9:30 lies 570 down and the answer is 70 less. The same step from 1:05, at 65, would give -5,
    // so the result stops at 0.
    EXPECT_EQ(currentTimeAnchorTop(dateIn(test::kScheduleZone, 2025, 3, 6, 9, 30), 0, 60, 50, berlin), 500);
    EXPECT_EQ(currentTimeAnchorTop(dateIn(test::kScheduleZone, 2025, 3, 6, 1, 5), 0, 60, 50, berlin), 0);

    EXPECT_EQ(currentTimeLineY(dateIn(test::kScheduleZone, 2025, 3, 6, 13, 45), 0, 24, 60, berlin), 825);
    EXPECT_EQ(currentTimeLineY(dateIn(test::kScheduleZone, 2025, 3, 6, 13, 45, 59), 0, 24, 60, berlin), 825);
    // A time before the start hour has no line at all, while the start hour itself gives 0, so
    // callers must tell an absent value from zero.
    EXPECT_EQ(currentTimeLineY(dateIn(test::kScheduleZone, 2025, 3, 6, 7, 59), 8, 24, 60, berlin), std::nullopt);
    EXPECT_EQ(currentTimeLineY(dateIn(test::kScheduleZone, 2025, 3, 6, 8, 0), 8, 24, 60, berlin), 0);
    EXPECT_EQ(currentTimeLineY(dateIn(test::kScheduleZone, 2025, 3, 6, 23, 59), 0, 24, 60, berlin), 1439);
}

TEST(WeekGridGeometry, PlacedTaskAnchorIDs)
{
    const platform::Calendar utc = calendarIn("UTC");
    // The number is the start of the day in seconds, so 259700 becomes 259200 and all times on one
    // day share an anchor. It rounds down below zero too: -86390 gives -86400, not 0.
    EXPECT_EQ(placedTaskAnchorID(QStringLiteral("x"), platform::Date(86400 * 3 + 500), utc),
              QStringLiteral("week-placed-task-x-259200"));
    // Before 2001 the number keeps its sign, giving two hyphens in a row.
    EXPECT_EQ(placedTaskAnchorID(QStringLiteral("x"), platform::Date(-86400 + 10), utc),
              QStringLiteral("week-placed-task-x--86400"));
}

}  // namespace
}  // namespace mirn
