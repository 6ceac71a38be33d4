#include "QuickAddHarness.h"

#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

// Forty tasks due tomorrow spend its work limit; "evening tomorrow at 9pm 1h" typed on the Tasks line
// then still gets its hour at 21:00, where nothing else stands: at once, in the plan the capture lays
// while the pass over the whole list (minutes with tens of thousands of tasks) is still to come, and
// after that pass too.
TEST(TypedTimeOverSpentLimitScreenTest, ATypedEveningTimeStandsOnADayWhoseLimitTheListSpent)
{
    MainWindowHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    for (int i = 0; i < 40; ++i)
        h.addTask(work, QStringLiteral("Task %1").arg(i), test::dateIn("Europe/Berlin", 2025, 3, 6, 17));
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    h.show();
    h.step(0.05);
    h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });

    h.clickTab(QStringLiteral("Tasks"));
    auto* line = h.find<TasksQuickAddLine>();
    ASSERT_NE(line, nullptr);
    line->field()->setFocus();
    test::typeInto(line->field(), QStringLiteral("evening tomorrow at 9pm 1h"));
    h.step(0.8);
    h.step(0.6);
    ASSERT_TRUE(line->reading());
    test::pressKey(line->field(), Qt::Key_Return, QStringLiteral("\r"));
    ASSERT_TRUE(h.state->lastCreatedTaskID);
    const QString id = *h.state->lastCreatedTaskID;
    const platform::Date nine = test::dateIn("Europe/Berlin", 2025, 3, 6, 21);
    const auto standsAtNine = [&] {
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            if (block->taskID() == id && isWorkBlock(*block) && block->scheduledTime() == nine && block->duration() == 3600.0)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(standsAtNine()) << "not in the plan the capture laid";
    h.step(1.0);
    for (int wait = 0; wait < 20 && !standsAtNine(); ++wait) {
        h.step(1.0);
        h.settleUntil([&] { return !h.state->isSettling(); });
    }
    EXPECT_TRUE(standsAtNine());
}

}  // namespace
}  // namespace mirn
