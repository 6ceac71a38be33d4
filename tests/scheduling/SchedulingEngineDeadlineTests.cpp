/*
 * Checks how the engine turns due dates and amounts of work into plain numbers: urgency, days
 * left, shares per day, sittings and seconds per day. The date tests build an engine with a fixed
 * clock and zone and pass in the moments to compare, while the splitting and spreading tests call
 * static functions and need no engine. Most tests run a table of cases, each traced by name or
 * input so that a failure points to its row. NaN, infinite and huge inputs sit beside ordinary
 * ones, because results must stay finite and bounded in count.
 */
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <numeric>

using namespace mirn;
using test::berlin;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

double sum(const std::vector<double>& values)
{
    return std::accumulate(values.begin(), values.end(), 0.0);
}

// Compares element by element within a tolerance. The size check is an ASSERT, which leaves this
// helper before the loop could index past the shorter vector; the calling test itself carries on.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "at " << i;
}

bool allFinite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

TEST(SchedulingEngineDeadlines, UrgencyRisesAsTheDueDayNears)
{
    test::EngineHarness h(berlin(2025, 3, 10, 8));
    // Late evening separates calendar days from elapsed time: 00:01 tomorrow is only 31 minutes
    // away but counts as 1 day, while 00:01 today is over 23 hours past and still counts as 0.
    const platform::Date lateToday = berlin(2025, 3, 10, 23, 30);
    struct Case {
        const char* name;
        std::optional<platform::Date> due;
        double urgency;
        // Empty means no due date, which must stay distinct from 0, due today. Overdue dates give
        // negative counts.
        std::optional<int> days;
    };
    // The expected urgencies fit 1 / (1 + (d/2)^2) for d days left, never below 0.1: 1 day gives 1
    // / 1.25 = 0.8, 3 days give 1 / 3.25 = 0.3077, and 21 days would give about 0.009 and so show
    // 0.1. Due today or overdue is 1, and no due date is 0 rather than the 0.1 minimum.
    const Case cases[] = {
        {"no due date", std::nullopt, 0.0, std::nullopt},
        {"23:59 today", berlin(2025, 3, 10, 23, 59), 1.0, 0},
        {"00:01 today, already past", berlin(2025, 3, 10, 0, 1), 1.0, 0},
        {"a week overdue", berlin(2025, 3, 3, 12), 1.0, -7},
        {"00:01 tomorrow", berlin(2025, 3, 11, 0, 1), 0.8, 1},
        {"2 days", berlin(2025, 3, 12, 9), 0.5, 2},
        {"3 days", berlin(2025, 3, 13, 9), 0.3077, 3},
        {"4 days", berlin(2025, 3, 14, 9), 0.2, 4},
        {"5 days", berlin(2025, 3, 15, 9), 0.1379, 5},
        {"6 days", berlin(2025, 3, 16, 9), 0.1, 6},
        {"three weeks", berlin(2025, 3, 31, 9), 0.1, 21},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(h.engine->deadlineUrgency(c.due, lateToday), c.urgency, 0.0001);
        EXPECT_EQ(h.engine->daysUntilDue(c.due, lateToday), c.days);
    }
}

TEST(SchedulingEngineDeadlines, DaylightSavingDaysCountAsOneDay)
{
    // Berlin springs forward on 2026-03-29 and falls back on 2026-10-25; New York on 2026-03-08 and 2026-11-01.
    struct Case {
        const char* zone;
        int month, fromDay, dueDay;
        int days;
    };
    const Case cases[] = {{"Europe/Berlin", 3, 28, 30, 2}, {"Europe/Berlin", 10, 24, 26, 2},
                          {"America/New_York", 3, 7, 9, 2}, {"America/New_York", 11, 1, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.month));
        test::EngineHarness h(test::dateIn(c.zone, 2026, c.month, c.fromDay, 8), c.zone);
        // From 23:30 to 00:30 two dates later is 25 hours on the clock but 24 real hours in spring
        // and 26 in autumn. Dividing seconds by 86400 would give 1 for both, so the count has to
        // come from calendar dates.
        const platform::Date from = test::dateIn(c.zone, 2026, c.month, c.fromDay, 23, 30);
        const platform::Date due = test::dateIn(c.zone, 2026, c.month, c.dueDay, 0, 30);
        EXPECT_EQ(h.engine->daysUntilDue(due, from), c.days);
    }
}

TEST(SchedulingEngineDeadlines, WorkableDaysCountDaysWithRoomUpToTheDueDay)
{
    test::EngineHarness h(berlin(2025, 3, 10, 8));
    const platform::Date from = berlin(2025, 3, 10, 15);
    // A day needs at least 900 seconds of room to count, so 899 on the 12th drops out. Keys are
    // looked up as day starts, which is why the noon key on the 14th is never matched despite its
    // 7200 seconds.
    const SchedulingEngine::CapacityByDay map = {{berlin(2025, 3, 11), 900}, {berlin(2025, 3, 12), 899},
                                                 {berlin(2025, 3, 13), 900}, {berlin(2025, 3, 20), 7200},
                                                 {berlin(2025, 3, 14, 12), 7200} /* not a day start */};
    // The start day counts as one although the map has no entry for it; the 11th and 13th make it
    // 3, and the 20th lies after the due date. Without a map, a due date or days left, the answer
    // is 1, so a caller can divide by it.
    EXPECT_EQ(h.engine->workableDaysUntilDue(from, berlin(2025, 3, 15, 17), &map), 3);
    EXPECT_EQ(h.engine->workableDaysUntilDue(from, berlin(2025, 3, 15, 17), nullptr), 1);
    EXPECT_EQ(h.engine->workableDaysUntilDue(from, std::nullopt, &map), 1);
    EXPECT_EQ(h.engine->workableDaysUntilDue(from, berlin(2025, 3, 8), &map), 1);  // already past

    // A due date thousands of years ahead is counted from the map alone, at once.
    const platform::Date farAway = test::dateIn(test::kZone, 9999, 12, 31, 12);
    // The same start day plus the 11th, 13th and 20th. Stepping through every day up to the year
    // 9999 would take millions of lookups for these four.
    EXPECT_EQ(h.engine->workableDaysUntilDue(from, farAway, &map), 4);

    // Across the spring change the day keys are still found.
    const SchedulingEngine::CapacityByDay spring = {{berlin(2026, 3, 29), 3600}, {berlin(2026, 3, 30), 3600}};
    EXPECT_EQ(h.engine->workableDaysUntilDue(berlin(2026, 3, 28, 20), berlin(2026, 3, 30, 9), &spring), 3);
}

TEST(SchedulingEngineDeadlines, FrontLoadedSharesAndSittings)
{
    // The shares fall in a straight line from 1.2 to 0.8 times an even share and add up to 1: for
    // three days 1.2/3, 1/3 and 0.8/3. Counts of 0 and 1 both give one full share, and a huge
    // count is cut to kMaxSpreadCount.
    expectNear(SchedulingEngine::frontLoadedDayShares(2), {0.6, 0.4}, 1e-12);
    expectNear(SchedulingEngine::frontLoadedDayShares(3), {0.4, 0.3333, 0.2667}, 0.0001);
    EXPECT_EQ(SchedulingEngine::frontLoadedDayShares(0), std::vector<double>{1.0});
    EXPECT_EQ(SchedulingEngine::frontLoadedDayShares(1), std::vector<double>{1.0});
    const auto many = SchedulingEngine::frontLoadedDayShares(INT_MAX);
    EXPECT_EQ(many.size(), static_cast<std::size_t>(SchedulingEngine::kMaxSpreadCount));
    EXPECT_NEAR(sum(many), 1.0, 1e-9);

    struct Case {
        double seconds;
        double load;
        std::vector<double> sittings;
    };
    // Sittings are equal parts rounded down to whole 300 seconds, with the rest on the last: 16100
    // / 3 is 5366, so 5100, 5100 and 5900. At load 0.9 the split starts just above 5460 seconds,
    // while at 0.1 even 7250 stays whole. A NaN amount gives one sitting of 0, and a NaN load
    // gives the same result as 0.5.
    const Case cases[] = {
        {10000, 0.8, {4800, 5200}},       {16100, 0.8, {5100, 5100, 5900}}, {7000, 0.5, {3300, 3700}},
        {7250, 0.1, {7250}},              {5460, 0.9, {5460}},              {5461, 0.9, {2700, 2761}},
        {0, 0.5, {0}},                    {kNaN, 0.5, {0}},                 {7000, kNaN, {3300, 3700}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(SchedulingEngine::splitIntoSittings(c.seconds, c.load), c.sittings);
    }
    // An absurd amount makes a bounded number of sittings that still add up to it.
    const auto huge = SchedulingEngine::splitIntoSittings(1e12, 0.8);
    EXPECT_EQ(huge.size(), static_cast<std::size_t>(SchedulingEngine::kMaxSpreadCount));
    EXPECT_DOUBLE_EQ(sum(huge), 1e12);
}

TEST(SchedulingEngineSpreading, WeightsAndDistributionsOverDays)
{
    // The weights average 1, so they add up to the number of days. The flag chooses a hump that
    // peaks early in the middle, here on day three of five, instead of a straight fall from 1.5 to
    // 0.5.
    expectNear(SchedulingEngine::dayWeights(5, true), {0.7778, 1.2778, 1.4074, 0.9815, 0.5556}, 0.0001);
    expectNear(SchedulingEngine::dayWeights(5, false), {1.5, 1.25, 1.0, 0.75, 0.5}, 1e-12);
    expectNear(SchedulingEngine::dayWeights(2, true), {1.1667, 0.8333}, 0.0001);
    EXPECT_EQ(SchedulingEngine::dayWeights(1, true), std::vector<double>{1.0});

    struct Case {
        const char* name;
        double seconds;
        int days;
        bool hump;
        double floor, cap;
        std::vector<double> expected;
    };
    // Days before the last are whole multiples of 300 seconds and the last takes the rest: 3900 +
    // 7500 + 5700 leaves 2900 of 20000. Floor and cap are not absolute: a single day of 500 is
    // raised to 900, above what was asked, and with a cap of 7200 the last of two days still takes
    // 22800 so that no work is lost.
    const Case cases[] = {
        {"all at the cap, hump", 36000, 5, true, 2700, 7200, {7200, 7200, 7200, 7200, 7200}},
        {"all at the cap, line", 36000, 5, false, 2700, 7200, {7200, 7200, 7200, 7200, 7200}},
        {"rounding rest to the last day", 20000, 4, true, 1500, 10800, {3900, 7500, 5700, 2900}},
        {"excess taken from the middle", 9000, 3, true, 2700, 7200, {2700, 3600, 2700}},
        {"one day raised to the floor", 500, 1, true, 900, 7200, {900}},
        {"more than the caps hold lands on the last day", 30000, 2, true, 900, 7200, {7200, 22800}},
        {"no number spreads nothing", kNaN, 3, true, 0, 7200, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SchedulingEngine::distributeSeconds(c.seconds, c.days, c.hump, c.floor, c.cap), c.expected);
    }

    // Absurd inputs stay bounded and finite and still add up.
    const auto spread = SchedulingEngine::distributeSeconds(1e300, INT_MAX, true, 900, 7200);
    EXPECT_EQ(spread.size(), static_cast<std::size_t>(SchedulingEngine::kMaxSpreadCount));
    EXPECT_TRUE(allFinite(spread));
    EXPECT_TRUE(allFinite(SchedulingEngine::distributeSeconds(36000, 5, true, kNaN, kNaN)));
}

TEST(SchedulingEngineSpreading, RemainingAfterSpent)
{
    struct Case {
        double total, spent, remaining;
    };
    // What is left is at least 900 seconds but never more than the total: 3600 - 3590 gives 900,
    // while 600 - 590 gives 600. Negative or NaN time spent counts as none, and a negative, NaN or
    // infinite total leaves 0.
    const Case cases[] = {{3600, 3590, 900}, {600, 590, 600}, {3600, 0, 3600}, {3600, 4000, 900}, {3600, 1000, 2600},
                          {3600, -5, 3600},  {3600, kNaN, 3600}, {-100, 0, 0},  {kNaN, 0, 0},
                          {std::numeric_limits<double>::infinity(), 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.total) + " " + std::to_string(c.spent));
        EXPECT_EQ(SchedulingEngine::remainingAfterSpent(c.total, c.spent), c.remaining);
    }
}
