#include "state/MirnArch.h"

#include "scheduling/SchedulingTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace mirn;
using test::berlin;

namespace {

// The pushes the reported deadline offers: the day each moves its task to.
std::vector<platform::Date> pushedDays(const PlanOverflow::WeekSurface& surface)
{
    std::vector<platform::Date> days;
    for (const PlanOverflow::Move& move : surface.reported.moves) {
        if (const auto* push = std::get_if<PlanOverflow::Move::PushDeadline>(&move.kind))
            days.push_back(push->to);
    }
    return days;
}

UnifiedTask dueTask(const QString& id, double seconds, platform::Date due)
{
    return UnifiedTask(test::reminder(id, due), test::meta(id, seconds));
}

}  // namespace

// The search for a later deadline of the largest task: the first day that clears every deadline when
// one does, none when the week stays short with that task gone from it altogether.
TEST(WeekShortfallSearchTest, OffersTheFirstClearingDayOrNoneWhenTheWeekStaysShortWithoutTheTask)
{
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    const platform::Date start = berlin(2025, 3, 10);
    WeeklyPacingEngine::DayMap capacities;
    for (int day = 0; day < 7; ++day)
        capacities[calendar.addingDays(day, start)] = 8 * 3600.0;
    const platform::Date wednesday = berlin(2025, 3, 12, 17);

    // Forty hours due Wednesday against 24 hours of days: five days hold them, so Friday clears.
    const auto single = MirnArch::weekShortfall({dueTask("thesis", 40 * 3600.0, wednesday)}, start, 7, capacities, calendar,
                                                berlin(2025, 3, 10, 8));
    ASSERT_TRUE(single);
    EXPECT_EQ(pushedDays(*single), std::vector<platform::Date>{calendar.addingDays(4, start)});

    // Two such tasks: with either gone from the week the other still overflows Wednesday.
    const auto pair = MirnArch::weekShortfall({dueTask("essay", 40 * 3600.0, wednesday), dueTask("thesis", 40 * 3600.0, wednesday)},
                                              start, 7, capacities, calendar, berlin(2025, 3, 10, 8));
    ASSERT_TRUE(pair);
    EXPECT_GE(pair->reported.shortfallSeconds, 3600.0);
    EXPECT_TRUE(pushedDays(*pair).empty());
}
