#include "DayPlacementTestSupport.h"

#include "scheduling/WeeklyPacingEngine.h"

#include <gtest/gtest.h>

namespace mirn::test {
namespace {

// Each reported deadline names, sorted by id, every task due by it and those due on it, whatever order
// the tasks come in; demand beyond the days' supply up to a deadline is reported once.
TEST(DeadlineShortfallLists, IdsAreSortedAndCoverTheTasksDueByEachDeadline)
{
    const platform::Calendar calendar = calendarIn(kZone);
    const platform::Date monday = berlin(2025, 3, 10);
    const std::vector<UnifiedTask> tasks = {
        placerTask(QStringLiteral("delta"), 7200.0, 0.5, berlin(2025, 3, 11, 17)),
        placerTask(QStringLiteral("alpha"), 3600.0, 0.5, berlin(2025, 3, 10, 17)),
        placerTask(QStringLiteral("charlie"), 7200.0, 0.5, berlin(2025, 3, 11, 9)),
        placerTask(QStringLiteral("bravo"), 5400.0, 0.5, berlin(2025, 3, 10, 12)),
        placerTask(QStringLiteral("echo"), 1800.0, 0.5, berlin(2025, 3, 20, 9)),  // past the window
    };
    WeeklyPacingEngine::DayMap capacities;
    for (int i = 0; i < 3; ++i)
        capacities[calendar.startOfDay(calendar.addingDays(i, monday))] = 3600.0;

    const auto shortfalls = DeadlineFeasibility::shortfalls(tasks, monday, 3, capacities, {}, calendar);
    ASSERT_EQ(shortfalls.size(), 2u);
    EXPECT_EQ(shortfalls[0].deadline, monday);
    EXPECT_DOUBLE_EQ(shortfalls[0].demandSeconds, 9000.0);
    EXPECT_DOUBLE_EQ(shortfalls[0].shortfallSeconds, 5400.0);
    EXPECT_EQ(shortfalls[0].contributingTaskIDs, (std::vector<QString>{"alpha", "bravo"}));
    EXPECT_EQ(shortfalls[0].dueOnDeadlineTaskIDs, (std::vector<QString>{"alpha", "bravo"}));
    EXPECT_EQ(shortfalls[1].deadline, calendar.startOfDay(berlin(2025, 3, 11)));
    EXPECT_DOUBLE_EQ(shortfalls[1].demandSeconds, 23400.0);
    EXPECT_DOUBLE_EQ(shortfalls[1].shortfallSeconds, 23400.0 - 7200.0 - 5400.0);
    EXPECT_EQ(shortfalls[1].contributingTaskIDs, (std::vector<QString>{"alpha", "bravo", "charlie", "delta"}));
    EXPECT_EQ(shortfalls[1].dueOnDeadlineTaskIDs, (std::vector<QString>{"charlie", "delta"}));
}

}  // namespace
}  // namespace mirn::test
