/*
 * Checks small engine helpers on hand-worked inputs, without placing a whole day. The first test
 * covers lookups by task ID and by calendar day, where a day without a match gives nullopt. The
 * second covers limits on room, with infinity meaning no limit, and whether an interval can be
 * used from a given moment.
 */
#include "SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirn;
using test::berlin;

TEST(PlacerLookups, SplitAnchorsAndDayAmounts)
{
    test::EngineHarness h(berlin(2025, 3, 10, 8));
    const UnifiedTask a(test::reminder(QStringLiteral("a"))), b(test::reminder(QStringLiteral("b")));
    const auto none = SchedulingEngine::splitByIDs({a, b, a}, {});
    EXPECT_TRUE(none.matching.empty());
    EXPECT_EQ(none.others, (std::vector<UnifiedTask>{a, b, a}));
    const auto split = SchedulingEngine::splitByIDs({a, b, a}, {QStringLiteral("a")});
    EXPECT_EQ(split.matching, (std::vector<UnifiedTask>{a, a}));
    EXPECT_EQ(split.others, (std::vector<UnifiedTask>{b}));

    TaskAnchor by;
    by.contract = TaskAnchor::TimeContract::doneBy;
    TaskAnchor around;
    const platform::Date friday = berlin(2025, 3, 14, 17);
    // The due at 17:00 and the day asked for at 09:00 match because only their calendar day
    // counts. A doneBy anchor holds on its due day alone, while the default contract holds on a
    // day without a due.
    EXPECT_EQ(h.engine->anchorOnDay(by, friday, berlin(2025, 3, 14, 9)), by);
    EXPECT_EQ(h.engine->anchorOnDay(by, friday, berlin(2025, 3, 13, 9)), std::nullopt);
    EXPECT_EQ(h.engine->anchorOnDay(by, std::nullopt, berlin(2025, 3, 14, 9)), std::nullopt);
    EXPECT_EQ(h.engine->anchorOnDay(around, std::nullopt, berlin(2025, 3, 13, 9)), around);

    const auto task = test::reminder(QStringLiteral("a"));
    // Amounts are keyed by the start of the day, so a query at 15:00 must still find the midnight
    // entry.
    const SchedulingEngine::DayAllotments map{{"a", {{berlin(2025, 3, 10), 2700.0}, {berlin(2025, 3, 11), 0.0}}}};
    EXPECT_EQ(h.engine->secondsOnDay(map, berlin(2025, 3, 10, 15), *task), 2700.0);
    EXPECT_EQ(h.engine->secondsOnDay(map, berlin(2025, 3, 11, 15), *task), std::nullopt);  // 0 is absent
    EXPECT_EQ(h.engine->secondsOnDay({}, berlin(2025, 3, 10, 15), *task), std::nullopt);
}

TEST(PlacerRules, CapsRoomAndUsableIntervals)
{
    const double infinity = std::numeric_limits<double>::infinity();
    // The last argument counts minutes: 36000 - 2000 - 300 * 60 = 16000. In the third case 90
    // minutes exceed the 3600 s ceiling, and the result stops at 0.
    EXPECT_EQ(SchedulingEngine::ceilingHeadroom(36000, 2000, 300), 16000);
    EXPECT_EQ(SchedulingEngine::ceilingHeadroom(infinity, 2000, 300), infinity);
    EXPECT_EQ(SchedulingEngine::ceilingHeadroom(3600, -500, 90), 0);

    const std::vector<DateInterval> free{{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 12)},
                                         {berlin(2025, 3, 10, 20), berlin(2025, 3, 10, 23)}};
    // Three morning hours plus 20:00 to 21:30 make 4.5 hours, or 16200 s; the interval across the
    // edge counts only up to it.
    EXPECT_EQ(SchedulingEngine::capacityBeforeEdge(berlin(2025, 3, 10, 21, 30), free), 16200);
    EXPECT_EQ(SchedulingEngine::capacityBeforeEdge(std::nullopt, free), infinity);
    EXPECT_EQ(SchedulingEngine::latestEnd(free), berlin(2025, 3, 10, 23));
    EXPECT_EQ(SchedulingEngine::latestEnd({}), std::nullopt);

    const platform::Date moment = berlin(2025, 3, 10, 9);
    EXPECT_TRUE(SchedulingEngine::isUsable({moment + 240, moment + 3600}, moment, 1800));
    EXPECT_FALSE(SchedulingEngine::isUsable({moment + 360, moment + 3600}, moment, 1800));
    // The interval is 1800 s long, but only 1200 s remain from the moment on, so it fails.
    EXPECT_FALSE(SchedulingEngine::isUsable({moment - 600, moment + 1200}, moment, 1800));
}
