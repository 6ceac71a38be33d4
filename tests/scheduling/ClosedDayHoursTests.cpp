#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

// A day closed in the hours grid still takes work due that day, but only while the person is awake:
// a day cleared from a full 0-24 h window must not open all night.
TEST(ClosedDayHours, ADayClosedByItsGapsOffersOnlyTheWakingHours)
{
    test::EngineHarness h(berlin(2025, 3, 12, 10));
    SchedulingPreferencesSnapshot preferences = test::openEveryDay(9 * 60, 17 * 60);
    preferences.wakeTime = timeOfDay(7, 0);
    preferences.bedTime = timeOfDay(23, 0);
    const platform::Date sunday = berlin(2025, 3, 16);
    struct Case {
        const char* name;
        DayAvailability day;
        DateInterval expected;
    };
    const std::vector<Case> cases{
        {"cleared from a whole day", DayAvailability::closed(0, 24 * 60), {berlin(2025, 3, 16, 7), berlin(2025, 3, 16, 23)}},
        {"closed over its working hours", DayAvailability::closed(9 * 60, 17 * 60), {berlin(2025, 3, 16, 9), berlin(2025, 3, 16, 17)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences.availability.days[0] = c.day;
        const std::vector<DateInterval> free = h.engine->availableIntervals(sunday, {}, preferences, false);
        ASSERT_EQ(free.size(), 1u);
        EXPECT_EQ(free.front().start, c.expected.start);
        EXPECT_EQ(free.front().end, c.expected.end);
    }
}
