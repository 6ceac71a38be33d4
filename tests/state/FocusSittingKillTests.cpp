#include "ArchHarness.h"

#include "focus/FocusTimerSnapshot.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// A sitting cut short by a kill: the snapshot is the last thing on disk, and the next launch brings
// the plan up through its regeneration pass, as the app's launch task does.
class KilledSittingTest : public ::testing::Test {
protected:
    MirnArch& arch() { return *h.arch; }

    void killDuringSitting(double worked)
    {
        const Date now = h.clock.now();
        arch().focusSession = FocusTimerSession{QStringLiteral("write"), now, 0.0, now};
        arch().setActiveTimerBlock(block);
        arch().setTimerStartTime(now);
        arch().setIsTimerPaused(false);
        h.clock.advance(worked);
        arch().persistFocusSnapshot();
    }

    // The next process: the launch's own restore finds no plan, then the launch regeneration publishes
    // `plan` and the first load completes.
    void relaunchWithPlan(double after, std::vector<ScheduledBlockRef> plan)
    {
        h.clock.advance(after);
        h.rebuild();
        h.openStore();
        arch().setUnifiedTasks({test::ArchHarness::task(QStringLiteral("write"), 3600, berlin(2025, 3, 10, 17))});
        arch().restoreFocusTimer();
        ASSERT_FALSE(arch().activeTimerBlock());
        arch().setGhostBlocks(plan);
        arch().setHasCompletedFirstLoad(true);
        QCoreApplication::processEvents();
    }

    double loggedSeconds() { return findTask(arch().unifiedTasks(), QStringLiteral("write"))->meta()->loggedSeconds(); }
    bool snapshotStored() const { return h.defaults.data(QStringLiteral("mirn.focusSnapshot")).has_value(); }

    test::ArchHarness h{berlin(2025, 3, 10, 9)};
    ScheduledBlockRef block = test::ArchHarness::block(QStringLiteral("write"), berlin(2025, 3, 10, 9), 3600);
};

TEST_F(KilledSittingTest, TheSittingComesBackPausedWithItsWorkedTime)
{
    killDuringSitting(40 * 60);
    relaunchWithPlan(600, {block->copy()});
    ASSERT_TRUE(arch().activeTimerBlock());
    EXPECT_EQ(arch().activeTimerBlock()->taskID(), QStringLiteral("write"));
    EXPECT_TRUE(arch().isTimerPaused());
    EXPECT_TRUE(arch().pendingTimerResumePrompt());
    EXPECT_EQ(arch().focusClock().elapsed(), 40 * 60.0);
    EXPECT_TRUE(snapshotStored());
}

TEST_F(KilledSittingTest, WithNoBlockLeftTodayTheSittingIsClearedAndItsTimeCredited)
{
    struct Case {
        const char* name;
        bool otherWork;
    };
    for (const Case c : {Case{"another task's block only", true}, Case{"nothing left today", false}}) {
        SCOPED_TRACE(c.name);
        h.defaults.remove(QStringLiteral("mirn.focusSnapshot"));
        h.rebuild();
        killDuringSitting(25 * 60);
        std::vector<ScheduledBlockRef> plan;
        if (c.otherWork)
            plan.push_back(test::ArchHarness::block(QStringLiteral("other"), berlin(2025, 3, 10, 11), 1800));
        relaunchWithPlan(600, plan);
        EXPECT_FALSE(arch().activeTimerBlock());
        EXPECT_FALSE(snapshotStored());
        EXPECT_EQ(loggedSeconds(), 25 * 60.0);
    }
}

}  // namespace
}  // namespace mirn
