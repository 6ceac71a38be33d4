/*
 * Checks three helpers around the pacer: the count of days left in the week, the sums of CU and
 * minutes already dealt to a day, and the removal of portions whose practices are kept. Each is
 * called with literal input and compared with worked results; the tests share no state.
 */
#include "practices/CultivationPortions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;

namespace {

platform::Date portionsDay(int d, int hour = 0)
{
    return test::dateIn("Europe/Berlin", 2025, 3, d, hour);
}

}  // namespace

TEST(CultivationPortions, DaysLeftInTheWeekFollowTheFirstWeekday)
{
    struct Case {
        int firstWeekday;
        int day;  // of March 2025; the 13th is a Thursday
        int count;
    };
    // The count includes the day itself: from Thursday the 13th to Saturday the 15th is 3 with
    // weeks from Sunday, and to Sunday the 16th is 4 with weeks from Monday.
    const Case cases[] = {
        {1, 13, 3}, {1, 15, 1}, {1, 9, 7}, {2, 13, 4}, {2, 16, 1}, {2, 10, 7},
    };
    for (const Case& c : cases) {
        const platform::Calendar calendar = test::calendarIn("Europe/Berlin", c.firstWeekday);
        EXPECT_EQ(cultivationDayCount(portionsDay(c.day, 18), calendar), c.count) << c.firstWeekday << " " << c.day;
    }
    EXPECT_EQ(cultivationDayCount(platform::Date(NAN), test::calendarIn("Europe/Berlin")), 7);
}

TEST(CultivationPortions, WorkAlreadyDealtCountsLoadAndRoundedMinutes)
{
    const platform::Date monday = portionsDay(10);
    const platform::Date tuesday = portionsDay(11);
    // CU is hours times load, so 90 seconds at 0.2 give 0.005. The entry with NaN seconds adds to
    // neither sum.
    const CultivationWorkLoad load = cultivationWorkLoad({
        {monday, {{3600.0, 0.8}, {1800.0, 0.5}}},  // 0.8 + 0.25 CU, 90 minutes
        {tuesday, {{90.0, 0.2}, {NAN, 0.9}}},      // 1.5 minutes round away from zero to 2
    });
    EXPECT_DOUBLE_EQ(load.committedCU.at(monday), 1.05);
    EXPECT_EQ(load.plannedMinutes.at(monday), 90);
    EXPECT_DOUBLE_EQ(load.committedCU.at(tuesday), 0.005);
    EXPECT_EQ(load.plannedMinutes.at(tuesday), 2);
}

TEST(CultivationPortions, KeptPracticesDropOutInOrder)
{
    using Portion = CultivationPacer::CultivationPortion;
    const std::vector<Portion> portions{
        {QStringLiteral("A"), QStringLiteral("a"), 35, 0.2, false},
        {QStringLiteral("B"), QStringLiteral("b"), 35, 0.6, true},
        {QStringLiteral("C"), QStringLiteral("c"), 20, 0.1, false}};
    // Matching is by practice id, and Z, which no portion has, changes nothing.
    const std::vector<Portion> left = portionsWithoutKept(portions, {QStringLiteral("B"), QStringLiteral("Z")});
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].practiceID, QStringLiteral("A"));
    EXPECT_EQ(left[1].practiceID, QStringLiteral("C"));
}
