/*
 * Checks how a day's free time is worked out and then used up: the work window is cut by busy
 * times and gaps, placed blocks are removed from what is left, and small predicates decide whether
 * a block fits, overlaps or passes the edge of the day. The free-time tests need an engine,
 * because the result depends on its clock and zone; removing, overlap, fit and verdict checks are
 * static and depend only on their arguments. Intervals include their start but not their end, so
 * two that only touch share no time.
 */
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirn;
using test::berlin;

namespace {

const double kSchedulingEngineIntervalNaN = std::numeric_limits<double>::quiet_NaN();

// Keeps the pairs exactly as given, without sorting or merging, so that tests can hand over busy
// times out of order and see that the engine copes.
std::vector<DateInterval> intervals(std::initializer_list<std::pair<platform::Date, platform::Date>> list)
{
    std::vector<DateInterval> result;
    for (const auto& [start, end] : list)
        result.push_back(DateInterval{start, end});
    return result;
}

// Every weekday with the given window, edge and gaps; a reversed window has no work window.
SchedulingPreferencesSnapshot everyDay(qint64 start, qint64 end, std::vector<AvailabilityGap> gaps = {})
{
    SchedulingPreferencesSnapshot snapshot = test::openEveryDay(start, end);
    for (DayAvailability& day : snapshot.availability.days)
        day.gaps = gaps;
    return snapshot;
}

platform::Date newYork(int year, int month, int day, int hour = 0, int minute = 0)
{
    return test::dateIn("America/New_York", year, month, day, hour, minute);
}

}  // namespace

TEST(SchedulingEngineIntervals, FreeTimeOfADay)
{
    test::EngineHarness h(berlin(2025, 3, 10, 14, 2));  // a Monday afternoon
    const SchedulingPreferencesSnapshot nineToSix = everyDay(9 * 60, 18 * 60);
    // The window ends before it starts, so there is no work window and the start has to come from
    // elsewhere. The end is still read from it: the wolf case expects 10:00 to 18:00.
    SchedulingPreferencesSnapshot wolfWithoutWindow = everyDay(20 * 60, 18 * 60);
    wolfWithoutWindow.chronotype = Chronotype::wolf;
    // The gap from 08:00 to 19:00 covers the whole window, which would leave nothing. In that case
    // the gaps are ignored and the full window is used, but busy times still cut it.
    SchedulingPreferencesSnapshot closedByGaps = everyDay(9 * 60, 18 * 60, {{8 * 60, 19 * 60}});
    struct Case {
        const char* name;
        platform::Date day;
        std::vector<DateInterval> busy;
        SchedulingPreferencesSnapshot preferences;
        // Asks for the window from its start even if the day is today; otherwise today begins five
        // minutes after the clock's time, 14:07 for 14:02.
        bool wholeDay;
        std::vector<DateInterval> expected;
    };
    // In the overlapping case the busy times arrive as 13-15, 10-11 and 14-16. Taken in start
    // order they remove 10-11 and then 13-16 as one stretch, leaving three free pieces. A reversed
    // or NaN interval must be dropped before cutting, or it could split the window at a
    // meaningless point.
    const Case cases[] = {
        {"today starts five minutes from now", berlin(2025, 3, 10), {}, nineToSix, false,
         intervals({{berlin(2025, 3, 10, 14, 7), berlin(2025, 3, 10, 18)}})},
        {"today taken whole when asked", berlin(2025, 3, 10), {}, nineToSix, true,
         intervals({{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 18)}})},
        {"a later day is always whole", berlin(2025, 3, 11), {}, nineToSix, false,
         intervals({{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 18)}})},
        {"a busy time ending at the window start cuts nothing", berlin(2025, 3, 11),
         intervals({{berlin(2025, 3, 11, 8), berlin(2025, 3, 11, 9)}}), nineToSix, false,
         intervals({{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 18)}})},
        {"overlapping busy times cut once, in start order", berlin(2025, 3, 11),
         intervals({{berlin(2025, 3, 11, 13), berlin(2025, 3, 11, 15)}, {berlin(2025, 3, 11, 10), berlin(2025, 3, 11, 11)},
                    {berlin(2025, 3, 11, 14), berlin(2025, 3, 11, 16)}}),
         nineToSix, false,
         intervals({{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 10)},
                    {berlin(2025, 3, 11, 11), berlin(2025, 3, 11, 13)},
                    {berlin(2025, 3, 11, 16), berlin(2025, 3, 11, 18)}})},
        {"the availability's own gaps are cut out", berlin(2025, 3, 11), {}, everyDay(9 * 60, 18 * 60, {{12 * 60, 13 * 60}}),
         false,
         intervals({{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 12)}, {berlin(2025, 3, 11, 13), berlin(2025, 3, 11, 18)}})},
        {"a day with no free time keeps its window and ignores its gaps", berlin(2025, 3, 11),
         intervals({{berlin(2025, 3, 11, 12), berlin(2025, 3, 11, 13)}}), closedByGaps, false,
         intervals({{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 12)}, {berlin(2025, 3, 11, 13), berlin(2025, 3, 11, 18)}})},
        {"an all-day event takes the whole day", berlin(2025, 3, 11),
         intervals({{berlin(2025, 3, 11), berlin(2025, 3, 12)}}), nineToSix, false, {}},
        {"a window that passes midnight", berlin(2025, 3, 11), {}, everyDay(17 * 60, 26 * 60), false,
         intervals({{berlin(2025, 3, 11, 17), berlin(2025, 3, 12, 2)}})},
        {"no work window and no wake hour: a wolf starts at 10:00", berlin(2025, 3, 11), {}, wolfWithoutWindow, false,
         intervals({{berlin(2025, 3, 11, 10), berlin(2025, 3, 11, 18)}})},
        {"a reversed or undefined busy time cuts nothing", berlin(2025, 3, 11),
         {DateInterval{berlin(2025, 3, 11, 15), berlin(2025, 3, 11, 12)},
          DateInterval{platform::Date(kSchedulingEngineIntervalNaN), berlin(2025, 3, 11, 12)}},
         nineToSix, false, intervals({{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 18)}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(h.engine->availableIntervals(c.day, c.busy, c.preferences, c.wholeDay), c.expected);
    }

    // Five minutes from 17:56 is 18:01, after the window's end, so nothing is left; the result
    // must be empty and not a reversed interval.
    h.clock.setNow(berlin(2025, 3, 10, 17, 56));
    EXPECT_TRUE(h.engine->availableIntervals(berlin(2025, 3, 10), {}, nineToSix, false).empty());

    // The placer keeps stretches of at least a quarter of an hour.
    h.clock.setNow(berlin(2025, 3, 10, 8));
    // The busy times leave 09:00 to 09:14:59, which is 899 seconds and is dropped, and 12:00 to
    // 12:15, which is exactly 900 and is kept.
    const auto placeable = h.engine->placeableIntervals(
        berlin(2025, 3, 11),
        intervals({{berlin(2025, 3, 11, 9, 14) + 59.0, berlin(2025, 3, 11, 12)}, {berlin(2025, 3, 11, 12, 15), berlin(2025, 3, 11, 18)}}),
        nineToSix);
    EXPECT_EQ(placeable, intervals({{berlin(2025, 3, 11, 12), berlin(2025, 3, 11, 12, 15)}}));
}

TEST(SchedulingEngineIntervals, FreeTimeOnDaylightSavingDays)
{
    // A wake time inside the skipped hour moves to the next existing time (Berlin, 2026-03-29).
    test::EngineHarness spring(berlin(2026, 3, 20, 8));
    // A reversed window again, so the wake time decides the start. 02:30 does not exist on that
    // morning and becomes 03:00, while the end stays at 06:00.
    SchedulingPreferencesSnapshot earlyRiser = everyDay(20 * 60, 6 * 60);
    earlyRiser.wakeTime = timeOfDay(2, 30);
    EXPECT_EQ(spring.engine->availableIntervals(berlin(2026, 3, 29), {}, earlyRiser, false),
              intervals({{berlin(2026, 3, 29, 3), berlin(2026, 3, 29, 6)}}));

    // New York's repeated hour (2026-11-01): midnight to 03:00 holds four hours.
    test::EngineHarness autumn(newYork(2026, 10, 20, 8), "America/New_York");
    const auto night = autumn.engine->availableIntervals(newYork(2026, 11, 1), {}, everyDay(0, 3 * 60), false);
    ASSERT_EQ(night.size(), 1u);
    EXPECT_EQ(night[0].start, newYork(2026, 11, 1));
    // The window's ends are clock times: 03:00 is four real hours after midnight because 01:00 to
    // 02:00 passes twice. Adding three hours of seconds to midnight would stop at 02:00.
    EXPECT_EQ(night[0].duration(), 4 * 3600.0);
    // And its spring day (2026-03-08) a 09:00 to 17:00 window keeps eight hours.
    const auto spring8 = autumn.engine->availableIntervals(newYork(2026, 3, 8), {}, everyDay(9 * 60, 17 * 60), false);
    ASSERT_EQ(spring8.size(), 1u);
    EXPECT_EQ(spring8[0].duration(), 8 * 3600.0);
}

TEST(SchedulingEngineIntervals, PlacedTimeLeavesEveryGapItMeets)
{
    auto at = [](int hour, int minute = 0) { return berlin(2025, 3, 10, hour, minute); };
    struct Case {
        const char* name;
        std::vector<DateInterval> gaps;
        platform::Date start;
        double duration;
        std::vector<DateInterval> expected;
    };
    // Each gap loses the part the block covers, and a leftover that is too short is dropped: ten
    // minutes go, thirty stay. A block may begin before a gap or run past its end, as with 11:55
    // plus 30 minutes in a gap ending at 12:00; only the shared part is taken. A NaN duration must
    // leave the list as it was.
    const Case cases[] = {
        {"a ten-minute left piece is dropped", intervals({{at(9, 50), at(12)}}), at(10), 1800, intervals({{at(10, 30), at(12)}})},
        {"a placement past the gap's end ends with the gap", intervals({{at(9), at(12)}}), at(11, 55), 1800,
         intervals({{at(9), at(11, 55)}})},
        {"a block starting before the free list still takes its time", intervals({{at(10, 25), at(12)}}), at(10), 3600,
         intervals({{at(11), at(12)}})},
        {"a block across two gaps takes from both", intervals({{at(9), at(10)}, {at(10, 30), at(12)}}), at(9, 30), 3600,
         intervals({{at(9), at(9, 30)}, {at(10, 30), at(12)}})},
        {"a gap that only touches the block stays",
         intervals({{at(9), at(10)}, {at(10), at(11)}}), at(10), 600, intervals({{at(9), at(10)}, {at(10, 10), at(11)}})},
        {"a block outside every gap changes nothing", intervals({{at(9), at(10)}}), at(11), 600, intervals({{at(9), at(10)}})},
        {"no duration changes nothing", intervals({{at(9), at(10)}}), at(9, 30), kSchedulingEngineIntervalNaN, intervals({{at(9), at(10)}})},
        {"an empty list stays empty", {}, at(9), 600, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // removeOccupied edits the list in place, so each const case is copied first.
        std::vector<DateInterval> gaps = c.gaps;
        SchedulingEngine::removeOccupied(c.start, c.duration, gaps);
        EXPECT_EQ(gaps, c.expected);
    }
}

TEST(SchedulingEngineIntervals, OverlapClearAndFitTests)
{
    auto at = [](int hour, int minute = 0) { return berlin(2025, 3, 10, hour, minute); };
    const DateInterval ten{at(10), at(11)};
    const DateInterval eleven{at(11), at(12)};
    EXPECT_FALSE(SchedulingEngine::intervalsOverlap(ten, eleven));
    EXPECT_TRUE(SchedulingEngine::intervalsOverlap(ten, DateInterval{at(10, 59), at(12)}));
    EXPECT_TRUE(SchedulingEngine::isClear(ten, false, {eleven}));  // touching shares no time
    EXPECT_FALSE(SchedulingEngine::isClear(ten, false, {DateInterval{at(10, 59), at(12)}}));
    EXPECT_TRUE(SchedulingEngine::isClear(ten, true, {eleven}));
    EXPECT_TRUE(SchedulingEngine::isClear(ten, false, {DateInterval{at(11, 1), at(12)}}));
    // A block may fill an interval to the last second: 3600 fits into 10:00 to 11:00 and 3601 does
    // not. An empty free list fits nothing.
    EXPECT_TRUE(SchedulingEngine::fitsInFreeTime(at(10), {ten}, 3600));
    EXPECT_FALSE(SchedulingEngine::fitsInFreeTime(at(10), {ten}, 3601));
    EXPECT_FALSE(SchedulingEngine::fitsInFreeTime(at(10), {}, 60));

    const auto task = test::reminder("t");
    // An entry of 0.0 seconds is present but allots no time, so it must count the same as a
    // missing one.
    const SchedulingEngine::DayAllotments primary = {{"t", {{at(0), 0.0}}}};
    const SchedulingEngine::DayAllotments secondary = {{"t", {{at(0), 600.0}}}};
    const SchedulingEngine::DayAllotments none;
    // With the flag false the task is allowed on the day even when both maps are empty. With it
    // true, one of the two maps must hold more than zero seconds for this task and day, and it
    // does not matter which.
    EXPECT_TRUE(SchedulingEngine::isAllottedToDay(*task, false, none, at(0), none));
    EXPECT_FALSE(SchedulingEngine::isAllottedToDay(*task, true, none, at(0), none));
    EXPECT_TRUE(SchedulingEngine::isAllottedToDay(*task, true, primary, at(0), secondary));
    EXPECT_FALSE(SchedulingEngine::isAllottedToDay(*task, true, primary, at(0), none));
    EXPECT_TRUE(SchedulingEngine::isAllottedToDay(*task, true, secondary, at(0), none));
}

TEST(SchedulingEngineIntervals, EdgeVerdictsMinutesTextAndTheAfternoonDip)
{
    const platform::Date edge = berlin(2025, 3, 10, 18);
    struct Case {
        const char* name;
        platform::Date end;
        std::optional<platform::Date> edge;
        bool urgent;
        std::optional<int> dueDaysOut;
        bool mustDo, dueWithinHorizon;
        // The first value says the block is deferred, the second that it may cross the edge. They
        // are not both true in these cases, and both are false when the edge is not passed.
        SchedulingEngine::EdgeVerdict verdict;
    };
    // Ending exactly at the edge is not past it; 60 seconds later is. From there a single reason
    // is enough to cross: urgent, due tomorrow, must-do, or due within the horizon. Being due in 3
    // days is not a reason by itself, as the last case shows.
    const Case cases[] = {
        {"no edge never defers", edge + 7200, std::nullopt, false, std::nullopt, false, false, {false, false}},
        {"ending at the edge", edge, edge, false, std::nullopt, false, false, {false, false}},
        {"urgent crosses", edge + 60, edge, true, std::nullopt, false, false, {false, true}},
        {"due tomorrow crosses", edge + 60, edge, false, 1, false, false, {false, true}},
        {"must-do crosses", edge + 60, edge, false, 3, true, false, {false, true}},
        {"due within the horizon crosses", edge + 60, edge, false, 3, false, true, {false, true}},
        {"otherwise deferred", edge + 60, edge, false, 3, false, false, {true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SchedulingEngine::edgeVerdict(c.end, c.edge, c.urgent, c.dueDaysOut, c.mustDo, c.dueWithinHorizon),
                  c.verdict);
    }

    // Minutes are rounded with halves going up: 90 seconds is 1.5 and gives 2, 89 gives 1, and 150
    // is 2.5 and gives 3, where rounding to even would give 2. NaN reads as 0 so that it never
    // reaches the text.
    const std::pair<double, const char*> texts[] = {{1500, "25min"}, {90, "2min"},  {89, "1min"},
                                                    {0, "0min"},     {150, "3min"}, {kSchedulingEngineIntervalNaN, "0min"}};
    for (const auto& [seconds, text] : texts)
        EXPECT_EQ(SchedulingEngine::minutesText(seconds), QString::fromLatin1(text));

    test::EngineHarness h(berlin(2025, 3, 10, 8));
    // The dip starts at 13:00 and ends just before 15:00.
    EXPECT_TRUE(h.engine->isInAfternoonDip(berlin(2025, 3, 10, 13)));
    EXPECT_TRUE(h.engine->isInAfternoonDip(berlin(2025, 3, 10, 14, 59)));
    EXPECT_FALSE(h.engine->isInAfternoonDip(berlin(2025, 3, 10, 15)));
    EXPECT_FALSE(h.engine->isInAfternoonDip(berlin(2025, 3, 10, 12, 59)));
}
