#include "model/WeeklyAvailability.h"
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

using namespace mirn;
using platform::Date;
using test::berlin;

namespace {

// Every day open 09:00 to 17:00 with the given daylight edge, stored where the preferences read it.
void storeWeekWithEdge(platform::DefaultsStore& defaults, qint64 edgeMinute)
{
    WeeklyAvailability week;
    for (DayAvailability& day : week.days)
        day = DayAvailability{9 * 60, 17 * 60, edgeMinute, {}};
    week.save(defaults);
}

}  // namespace

TEST(EdgeInForceWiring, TheStateObjectTakesTheEdgeInForceFromItsSchedulingEngine)
{
    test::ArchHarness h(berlin(2026, 3, 4, 15));
    MirnArch& arch = *h.arch;
    storeWeekWithEdge(h.defaults, 16 * 60);
    ASSERT_TRUE(arch.edgeInForce);
    EXPECT_EQ(arch.edgeInForce(berlin(2026, 3, 4, 15)), berlin(2026, 3, 4, 16));

    auto task = test::ArchHarness::task("late", 1800);
    arch.setUnifiedTasks({task});
    arch.sealedSchedules[berlin(2026, 3, 4)] = {test::ArchHarness::block("late", berlin(2026, 3, 4, 15, 30), 1800)};

    // Before the edge nothing is counted; past it the unfinished task is deferred once.
    arch.carryForwardUnfinished();
    EXPECT_EQ(task.meta()->deferralCount(), 0);
    h.clock.setNow(berlin(2026, 3, 4, 16, 30));
    arch.carryForwardUnfinished();
    EXPECT_EQ(task.meta()->deferralCount(), 1);
    EXPECT_EQ(task.meta()->lastCarriedForwardDayKey(), berlin(2026, 3, 4));

    // An edge after midnight stays in force the next night until the window opens.
    storeWeekWithEdge(h.defaults, 1530);
    EXPECT_EQ(arch.edgeInForce(berlin(2026, 3, 5, 0, 40)), berlin(2026, 3, 5, 1, 30));
    EXPECT_EQ(arch.edgeInForce(berlin(2026, 3, 5, 10)), berlin(2026, 3, 6, 1, 30));
}
