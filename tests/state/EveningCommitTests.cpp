#include "ArchHarness.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

// Tomorrow committed from the evening ritual over a window planner that holds its runs, so that a
// requested regeneration stays visible as in flight.
class EveningCommitTest : public ::testing::Test {
protected:
    test::ArchHarness h{berlin(2025, 3, 10, 20)};  // a Monday evening
    MirnArch& arch = *h.arch;
    void SetUp() override
    {
        h.openStore();
        arch.setUnifiedTasks({test::ArchHarness::task(QStringLiteral("kept0001"), 3600),
                              test::ArchHarness::task(QStringLiteral("aside001"), 1800)});
        h.planner->holding = true;
    }
};

}  // namespace

TEST_F(EveningCommitTest, CommittingSealsTheChosenDayAndRegeneratesOnlyWhenItHasTasksSetAside)
{
    const platform::Date tomorrow = arch.startOfTomorrow();
    for (const bool withSetAside : {false, true}) {
        SCOPED_TRACE(withSetAside);
        if (withSetAside) {
            ASSERT_TRUE(arch.setAside(QStringLiteral("aside001"), tomorrow));
        }
        arch.commitEveningPlan(tomorrow, {QStringLiteral("kept0001")}, true);
        EXPECT_TRUE(arch.sealedSchedules.contains(arch.calendar().startOfDay(tomorrow)));
        EXPECT_TRUE(arch.sealedTaskIDs(tomorrow).contains(QStringLiteral("kept0001")));
        EXPECT_FALSE(arch.sealedTaskIDs(tomorrow).contains(QStringLiteral("aside001")));
        EXPECT_EQ(arch.regenInFlight, withSetAside);
    }
}
