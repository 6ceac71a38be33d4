#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace mirn;
using test::berlin;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

std::vector<DateInterval> intervals(std::initializer_list<std::pair<platform::Date, platform::Date>> list)
{
    std::vector<DateInterval> result;
    for (const auto& [start, end] : list)
        result.push_back(DateInterval{start, end});
    return result;
}

}  // namespace

TEST(SchedulingEngineDurations, TotalsPlannedAndRemainingWorkOfUnusualRecords)
{
    test::EngineHarness h(berlin(2025, 3, 10, 8));
    struct Case {
        const char* name;
        std::function<std::shared_ptr<TaskMeta>()> record;
        double total;
        double planned;
        double remaining;
    };
    const Case cases[] = {
        {"no record", [] { return nullptr; }, 1800, 1800, 1800},
        {"an estimate", [] { return test::meta("t", 3600); }, 3600, 3600, 3600},
        {"a declared portion total wins", [] {
             auto m = test::meta("t", 3600);
             m->setPortionTotalDuration(9000);
             return m;
         }, 9000, 9000, 9000},
        {"a portion total of 0", [] {
             auto m = test::meta("t", 3600);
             m->setPortionTotalDuration(0);
             return m;
         }, 0, 1800, 1800},
        {"a portion total that is no number", [] {
             auto m = test::meta("t", 3600);
             m->setPortionTotalDuration(kNaN);
             return m;
         }, 3600, 1800, 1800},
        {"an estimate of 0", [] { return test::meta("t", 0); }, 0, 1800, 1800},
        {"an infinite estimate", [] { return test::meta("t", kInf); }, 0, 1800, 1800},
        {"planned 3000, 2990 credited", [] {
             auto m = test::meta("t", 3000);
             m->setPortionCompletedSeconds(2990);
             return m;
         }, 3000, 3000, 900},
        {"planned 600, 590 credited", [] {
             auto m = test::meta("t", 600);
             m->setPortionCompletedSeconds(590);
             return m;
         }, 600, 600, 600},
        {"planned 3000, 2900 credited", [] {
             auto m = test::meta("t", 3000);
             m->setPortionCompletedSeconds(2900);
             return m;
         }, 3000, 3000, 100},
        {"credit that is no number", [] {
             auto m = test::meta("t", 3000);
             m->setPortionCompletedSeconds(kNaN);
             return m;
         }, 3000, 3000, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnifiedTask task(test::reminder("t"), c.record());
        EXPECT_EQ(h.engine->estimatedSeconds(task), c.total);
        EXPECT_EQ(h.engine->plannedDuration(task), c.planned);
        EXPECT_EQ(h.engine->remainingSeconds(task), c.remaining);
    }

    auto worked = test::meta("t", 3000);
    worked->setPortionCompletedSeconds(1000);
    const UnifiedTask task(test::reminder("t"), worked);
    EXPECT_EQ(h.engine->unplacedSeconds(task, 500), 1500);
    EXPECT_EQ(h.engine->unplacedSeconds(task, -500), 2000);  // a negative or unusable placement is ignored
    EXPECT_EQ(h.engine->unplacedSeconds(task, kNaN), 2000);
    EXPECT_EQ(h.engine->unplacedSeconds(task, 5000), 0);
}

TEST(SchedulingEngineIntervals, FreeTimeOfADay)
{
    test::EngineHarness h(berlin(2025, 3, 10, 14, 2));  // a Monday afternoon
    const SchedulingPreferencesSnapshot nineToSix = test::openEveryDay(9 * 60, 18 * 60);
    struct Case {
        const char* name;
        platform::Date day;
        std::vector<DateInterval> busy;
        bool wholeDay;
        std::vector<DateInterval> expected;
    };
    const Case cases[] = {
        {"today starts five minutes from now", berlin(2025, 3, 10), {}, false,
         intervals({{berlin(2025, 3, 10, 14, 7), berlin(2025, 3, 10, 18)}})},
        {"today taken whole when asked", berlin(2025, 3, 10), {}, true,
         intervals({{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 18)}})},
        {"a later day is always whole", berlin(2025, 3, 11), {}, false,
         intervals({{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 18)}})},
        {"a busy time ending at the window start cuts nothing", berlin(2025, 3, 11),
         intervals({{berlin(2025, 3, 11, 8), berlin(2025, 3, 11, 9)}}), false,
         intervals({{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 18)}})},
        {"overlapping busy times cut once, in start order", berlin(2025, 3, 11),
         intervals({{berlin(2025, 3, 11, 13), berlin(2025, 3, 11, 15)}, {berlin(2025, 3, 11, 10), berlin(2025, 3, 11, 11)},
                    {berlin(2025, 3, 11, 14), berlin(2025, 3, 11, 16)}}),
         false,
         intervals({{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 10)},
                    {berlin(2025, 3, 11, 11), berlin(2025, 3, 11, 13)},
                    {berlin(2025, 3, 11, 16), berlin(2025, 3, 11, 18)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(h.engine->availableIntervals(c.day, c.busy, nineToSix, c.wholeDay), c.expected);
    }

    h.clock.setNow(berlin(2025, 3, 10, 17, 56));
    EXPECT_TRUE(h.engine->availableIntervals(berlin(2025, 3, 10), {}, nineToSix, false).empty());

    // The placer keeps stretches of at least a quarter of an hour.
    h.clock.setNow(berlin(2025, 3, 10, 8));
    const auto placeable = h.engine->placeableIntervals(
        berlin(2025, 3, 11),
        intervals({{berlin(2025, 3, 11, 9, 14) + 59.0, berlin(2025, 3, 11, 12)}, {berlin(2025, 3, 11, 12, 15), berlin(2025, 3, 11, 18)}}),
        nineToSix);
    EXPECT_EQ(placeable, intervals({{berlin(2025, 3, 11, 12), berlin(2025, 3, 11, 12, 15)}}));
}

TEST(SchedulingEngineIntervals, PlacedTimeLeavesTheGapsWithoutCrumbs)
{
    struct Case {
        const char* name;
        std::vector<DateInterval> gaps;
        platform::Date start;
        double duration;
        std::vector<DateInterval> expected;
    };
    const Case cases[] = {
        {"a ten-minute left piece is dropped", intervals({{berlin(2025, 3, 10, 9, 50), berlin(2025, 3, 10, 12)}}),
         berlin(2025, 3, 10, 10), 1800, intervals({{berlin(2025, 3, 10, 10, 30), berlin(2025, 3, 10, 12)}})},
        {"a placement past the gap's end is clipped", intervals({{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 12)}}),
         berlin(2025, 3, 10, 11, 55), 1800, intervals({{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 11, 55)}})},
        {"a start at a gap's end leaves the next gap alone",
         intervals({{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 10)}, {berlin(2025, 3, 10, 10), berlin(2025, 3, 10, 11)}}),
         berlin(2025, 3, 10, 10), 600,
         intervals({{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 10)}, {berlin(2025, 3, 10, 10), berlin(2025, 3, 10, 11)}})},
        {"no gap holds the start", intervals({{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 10)}}), berlin(2025, 3, 10, 11),
         600, intervals({{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 10)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DateInterval> gaps = c.gaps;
        SchedulingEngine::removeOccupied(c.start, c.duration, gaps);
        EXPECT_EQ(gaps, c.expected);
    }
    EXPECT_EQ(SchedulingEngine::minutesText(150), QStringLiteral("3min"));
    EXPECT_EQ(SchedulingEngine::minutesText(89), QStringLiteral("1min"));
}
