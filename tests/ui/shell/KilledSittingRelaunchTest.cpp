#include "support/MainWindowHarness.h"

#include "focus/FocusTimerSnapshot.h"
#include "state/DayKeyedSets.h"
#include "state/SealedBlockRecord.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;

// The app was killed 20 minutes into a sitting on today's sealed block of a task, 40 minutes of work
// in it. The next launch of the composed window brings the sitting back paused on that block, unless
// the person had set the task aside for today: then there is no block for it today, the sitting is
// cleared and its worked time stays with the task.
TEST(KilledSittingRelaunchTest, ComesBackPausedUnlessItsBlockIsSetAsideForToday)
{
    struct Case {
        const char* name;
        bool setAside;
    };
    for (const Case c : {Case{"block kept today", false}, Case{"task set aside for today", true}}) {
        SCOPED_TRACE(c.name);
        test::MainWindowHarness h;
        const platform::Calendar calendar = h.calendar();
        const Date now = h.clock.now();
        const Date today = calendar.startOfDay(now);
        const QString id = h.addTask(h.addList(QStringLiteral("Work")), QStringLiteral("Essay"), calendar.addingDays(3, now));

        const ScheduledBlockRef block = ScheduledBlock::make(id, now + 1800.0, SchedulingState::suggested, 3600.0, 0.0);
        h.defaults.setData(QString::fromLatin1(MirnArch::sealedSchedulesKey), encodeSealedSchedules({{today, {block}}}));
        if (c.setAside) {
            h.defaults.setData(QString::fromLatin1(MirnArch::setAsideByDayKey),
                               encodeDayKeyedSets({{calendar.dayKey(today), {id}}}));
        }
        const FocusTimerSession sitting{id, now - 3600.0, 0.0, now - 3600.0};
        h.defaults.setData(QStringLiteral("mirn.focusSnapshot"), FocusTimerSnapshot{sitting, now - 1200.0}.encode());

        h.show();
        h.step(0.0);  // the launch task
        ASSERT_TRUE(test::MainWindowHarness::settleUntil([&] { return h.state->hasCompletedFirstLoad(); }));
        test::MainWindowHarness::settle();

        MirnArch& arch = *h.state;
        const UnifiedTask* task = findTask(arch.unifiedTasks(), id);
        ASSERT_TRUE(task);
        if (c.setAside) {
            EXPECT_FALSE(arch.activeTimerBlock());
            EXPECT_FALSE(h.defaults.data(QStringLiteral("mirn.focusSnapshot")));
            EXPECT_DOUBLE_EQ(task->meta()->loggedSeconds(), 2400.0);
        } else {
            ASSERT_TRUE(arch.activeTimerBlock());
            EXPECT_EQ(arch.activeTimerBlock()->taskID(), id);
            EXPECT_TRUE(arch.isTimerPaused());
            EXPECT_TRUE(arch.pendingTimerResumePrompt());
            EXPECT_DOUBLE_EQ(arch.focusClock().elapsed(), 2400.0);
            EXPECT_TRUE(h.defaults.data(QStringLiteral("mirn.focusSnapshot")));
        }
    }
}

}  // namespace
}  // namespace mirn
