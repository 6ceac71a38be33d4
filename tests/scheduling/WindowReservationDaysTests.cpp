// A window's reservations are let go day by day as the days are placed: each later day must still place
// what was reserved for it, also work carried there from an earlier day.
#include "SchedulingTestSupport.h"
#include "support/ComposedWindow.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

TEST(WindowReservationDays, EveryReservedDayPlacesItsPortionAfterTheDaysBeforeItAreDone)
{
    // Three long tasks due the Monday after the window and one hour of paced room a day: pacing spreads
    // each over the week (work due within the window is the deadline reservation's).
    test::EngineHarness harness{berlin(2026, 12, 14, 7)};
    const Date monday = berlin(2026, 12, 14);
    const auto day = [&](int i) { return harness.calendar().startOfDay(harness.calendar().addingDays(i, monday)); };
    WindowCompositionInput input;
    for (const char* id : {"a", "b", "c"})
        input.tasks.emplace_back(test::reminder(QString::fromLatin1(id), day(7), false), test::meta(QString::fromLatin1(id), 5400.0));
    input.windowStart = monday;
    input.days = 5;
    input.preferences = test::openWeekdays(540, 1020);
    for (int i = 0; i < 5; ++i)
        test::giveRoom(input, day(i), 3600.0, 28800.0, 28800.0);
    const WindowComposition composition = test::composeWindow(harness.engine, input);

    std::map<QString, std::map<Date, double>> placed;
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (isWorkBlock(*block))
            placed[block->taskID()][harness.calendar().startOfDay(block->scheduledTime())] += block->duration();
    }
    std::size_t laterDays = 0;
    for (const auto& [id, byDay] : composition.assignmentResult.reservedSeconds) {
        SCOPED_TRACE(id.toStdString());
        for (const auto& [reservedDay, seconds] : byDay) {
            if (reservedDay > monday)
                ++laterDays;
            EXPECT_DOUBLE_EQ(placed[id][reservedDay], seconds);
        }
    }
    // Reservations past the first day are what the test is about.
    ASSERT_GE(laterDays, 2u);
}

}  // namespace
}  // namespace mirn
