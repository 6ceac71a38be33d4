/*
 * Checks what committing tomorrow's plan in the evening leaves behind in the state: the sealed day
 * and its task ids, a regeneration in flight, and the tasks still named as unplaced. The fixture
 * starts with one task to keep and one that can be set aside. Its planner is told to hold before a
 * test commits anything, so a regeneration can be seen as started without having to finish.
 */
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
    // Both rounds share one state object, so the order counts: the commit with nothing set aside
    // comes first and has to leave no regeneration in flight, or the true expected in the second
    // round would prove nothing.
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

TEST_F(EveningCommitTest, WorkALaterDayMovedOffItsOwnTimeStaysNamedThroughTheCommit)
{
    // Two calls at Friday 11:00: the window plan kept one at its time and moved the other, naming it.
    const platform::Date friday = berlin(2025, 3, 14);
    arch.setUnifiedTasks({test::ArchHarness::task(QStringLiteral("kept0001"), 3600), test::ArchHarness::task(QStringLiteral("call0001"), 1800),
                          test::ArchHarness::task(QStringLiteral("call0002"), 1800)});
    // The reason strings tell the two calls apart: call0001 sits at 11:00 as asked, call0002 was
    // moved to 10:05 and is therefore the one listed as unplaced.
    const ScheduledBlockRef atItsTime = ScheduledBlock::make(QStringLiteral("call0001"), berlin(2025, 3, 14, 11), SchedulingState::suggested,
                                                             1800, 1.0, QStringLiteral("locked-to-time"));
    const ScheduledBlockRef moved = ScheduledBlock::make(QStringLiteral("call0002"), berlin(2025, 3, 14, 10, 5), SchedulingState::suggested,
                                                         1800, 1.0, QStringLiteral("locked-time-unavailable-rerouted"));
    arch.setGhostBlocks({atItsTime, moved});
    arch.setLastUnplacedTaskIDs({QStringLiteral("call0002")});
    // The commit below is for Tuesday, so Friday's blocks must lie outside the committed day for
    // this case to mean anything.
    ASSERT_FALSE(arch.calendar().isSameDay(arch.startOfTomorrow(), friday));

    arch.commitEveningPlan(arch.startOfTomorrow(), {QStringLiteral("kept0001")}, true);
    const std::vector<QString>& named = arch.lastUnplacedTaskIDs();
    EXPECT_NE(std::find(named.begin(), named.end(), QStringLiteral("call0002")), named.end());
    EXPECT_EQ(std::find(named.begin(), named.end(), QStringLiteral("call0001")), named.end());
}
