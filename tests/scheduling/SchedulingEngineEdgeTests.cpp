/*
 * Checks when a day's edge falls as a real moment, and which day's edge applies at a given time.
 * Preferences store the edge as minutes from the day's midnight, so values of 1440 and more reach
 * into the next day and some name a clock time that is skipped or repeated when clocks change. The
 * engine takes the preferences and the calendar on each call; the tests vary those and compare the
 * result with a moment in the same zone or in UTC.
 */
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;

namespace {

// Every weekday open 08:00 to 18:00 with the given edge (none without).
SchedulingPreferencesSnapshot withEdge(std::optional<qint64> edgeMinute, qint64 start = 8 * 60, qint64 end = 18 * 60)
{
    SchedulingPreferencesSnapshot snapshot = test::openEveryDay(start, end);
    // Each weekday gets the same edge, so a test can pick its date for the clock change without
    // caring which weekday it is.
    for (DayAvailability& day : snapshot.availability.days)
        day.edgeMinute = edgeMinute;
    return snapshot;
}

}  // namespace

TEST(SchedulingEngineEdge, TheEdgeOfADay)
{
    struct Case {
        const char* name;
        const char* zone;
        int month, day;
        std::optional<qint64> edgeMinute;
        // Expected wall-clock time in the zone; day offset 0 or 1; none when there is no edge.
        std::optional<std::tuple<int, int, int>> expected;
    };
    // 1290 is 21 * 60 + 30, so 21:30 the same day; 1530 is 25:30, so 01:30 the next day. 1590 on
    // 28 March is 02:30 on the 29th, which Berlin skips, so the edge moves on to 03:00 with a day
    // offset of 1.
    const Case cases[] = {
        {"21:30", "Europe/Berlin", 3, 10, 1290, std::tuple{0, 21, 30}},
        {"midnight is the next day", "Europe/Berlin", 3, 10, 1440, std::tuple{1, 0, 0}},
        {"after midnight", "Europe/Berlin", 3, 10, 1530, std::tuple{1, 1, 30}},
        {"no edge minute", "Europe/Berlin", 3, 10, std::nullopt, std::nullopt},
        {"Berlin's skipped 02:30 gives 03:00", "Europe/Berlin", 3, 29, 150, std::tuple{0, 3, 0}},
        {"New York's skipped 02:30 gives 03:00", "America/New_York", 3, 8, 150, std::tuple{0, 3, 0}},
        {"an edge after midnight on the night of the spring change", "Europe/Berlin", 3, 28, 1590, std::tuple{1, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock stands on 5 January while the days asked about are in March, so the edge has
        // to follow the day passed in and not the current time.
        test::EngineHarness h(test::dateIn(c.zone, 2026, 1, 5, 8), c.zone);
        const platform::Calendar calendar = h.calendar();
        const platform::Date day = test::dateIn(c.zone, 2026, c.month, c.day, 12);
        const auto edge = h.engine->daylightEdge(day, withEdge(c.edgeMinute), calendar);
        if (!c.expected) {
            EXPECT_FALSE(edge);
            continue;
        }
        const auto [offset, hour, minute] = *c.expected;
        EXPECT_EQ(edge, test::dateIn(c.zone, 2026, c.month, c.day + offset, hour, minute));
    }
}

TEST(SchedulingEngineEdge, RepeatedHoursTakeTheFirstAndClosedDaysHaveNone)
{
    // New York repeats 01:00-02:00 on 2026-11-01: the edge is the first 01:30 (EDT, 05:30 UTC).
    test::EngineHarness ny(test::dateIn("America/New_York", 2026, 10, 1, 8), "America/New_York");
    const auto repeated = ny.engine->daylightEdge(test::dateIn("America/New_York", 2026, 11, 1, 12), withEdge(90), ny.calendar());
    ASSERT_TRUE(repeated);
    // Compared in UTC because 01:30 happens twice that night, at 05:30 and 06:30 UTC, and a local
    // time could not tell which one was returned. The edge also lies before the 08:00 window opens
    // and is still given.
    EXPECT_EQ(repeated->toQDateTime(), QDateTime(QDate(2026, 11, 1), QTime(5, 30), QTimeZone::utc()));

    // Berlin repeats 02:00-03:00 on 2026-10-25: the first 02:30 is 00:30 UTC.
    test::EngineHarness be(test::berlin(2026, 10, 1, 8));
    const auto autumn = be.engine->daylightEdge(test::berlin(2026, 10, 25, 12), withEdge(150), be.calendar());
    ASSERT_TRUE(autumn);
    EXPECT_EQ(autumn->toQDateTime(), QDateTime(QDate(2026, 10, 25), QTime(0, 30), QTimeZone::utc()));

    // A day without free time has no edge even when one is set.
    SchedulingPreferencesSnapshot closed = withEdge(17 * 60);
    for (DayAvailability& day : closed.availability.days) {
        // This replaces the whole day, so the edge must be set again afterwards; without that the
        // check would pass merely because no edge was set.
        day = DayAvailability::closed(8 * 60, 18 * 60);
        day.edgeMinute = 17 * 60;
    }
    EXPECT_FALSE(be.engine->daylightEdge(test::berlin(2026, 10, 20), closed, be.calendar()));
    // A window from minute 600 to minute 600 has no length, so it counts as no free time just like
    // a closed day.
    EXPECT_FALSE(be.engine->daylightEdge(test::berlin(2026, 10, 20), withEdge(17 * 60, 600, 600), be.calendar()));

    // An exception for the date wins over its weekday.
    SchedulingPreferencesSnapshot excepted = withEdge(17 * 60);
    DayAvailability late = excepted.availability.days[0];
    late.edgeMinute = 20 * 60;
    // Exceptions are looked up by the calendar's day key, so the key must come from the same
    // calendar as the one passed to the engine. The expected 20:00 can only come from the
    // exception, since each weekday says 17:00.
    excepted.availabilityExceptions.days[be.calendar().dayKey(test::berlin(2026, 10, 20))] = late;
    EXPECT_EQ(be.engine->daylightEdge(test::berlin(2026, 10, 20, 9), excepted, be.calendar()),
              test::berlin(2026, 10, 20, 20));
}

TEST(SchedulingEngineEdge, YesterdaysLateEdgeHoldsUntilTodaysWindowOpens)
{
    test::EngineHarness h(test::berlin(2026, 3, 10, 8));
    const platform::Calendar calendar = h.calendar();
    const SchedulingPreferencesSnapshot late = withEdge(1530);  // 01:30 of the next day
    // At 00:40 on the 11th the edge of the 10th, 01:30, is still ahead and today's window opens
    // only at 08:00, so yesterday's edge holds. By 09:00 the window is open and the day's own
    // edge, 01:30 on the 12th, takes over.
    EXPECT_EQ(h.engine->effectiveEdge(test::berlin(2026, 3, 11, 0, 40), late, calendar), test::berlin(2026, 3, 11, 1, 30));
    EXPECT_EQ(h.engine->effectiveEdge(test::berlin(2026, 3, 11, 9), late, calendar), test::berlin(2026, 3, 12, 1, 30));

    const SchedulingPreferencesSnapshot early = withEdge(17 * 60);
    // Yesterday's edge at 17:00 has passed by 00:40, so today's own edge applies even though the
    // window has not opened.
    EXPECT_EQ(h.engine->effectiveEdge(test::berlin(2026, 3, 11, 0, 40), early, calendar), test::berlin(2026, 3, 11, 17));

    // Without a work window today yesterday's late edge is not used: today's own (none here) holds.
    SchedulingPreferencesSnapshot noWindowToday = late;
    // weekday() counts from 1 and the array from 0, hence the minus one.
    const int wednesday = calendar.weekday(test::berlin(2026, 3, 11)) - 1;
    // Only Wednesday loses its window; Tuesday keeps its 01:30 edge. Wednesday has an edge minute
    // of its own too, but with an empty window that gives no edge, so the result is none.
    noWindowToday.availability.days[static_cast<std::size_t>(wednesday)] = DayAvailability{600, 600, 1530, {}};
    EXPECT_FALSE(h.engine->effectiveEdge(test::berlin(2026, 3, 11, 0, 40), noWindowToday, calendar));
}
