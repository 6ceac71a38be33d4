#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekShortfallViews.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

Date editsAt(int day, int hour, int minute = 0)
{
    return test::dateIn("Europe/Berlin", 2025, 3, day, hour, minute);
}

// A working week with a timed dentist call on Thursday at 10:00 (half an hour), a three-hour report
// due Friday at 17:00 and an undated three-hour task, shown on the Schedule tab.
class WeekThroughEdits : public ::testing::Test {
protected:
    void SetUp() override
    {
        const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
        dentist = h.addTask(work, QStringLiteral("Call dentist"), editsAt(6, 10), true);
        report = h.addTask(work, QStringLiteral("Quarterly report"), editsAt(7, 17), true);
        h.addTask(work, QStringLiteral("Inbox"));
        h.show();
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        for (const UnifiedTask& task : h.state->unifiedTasks()) {
            std::shared_ptr<TaskMeta> meta = task.meta() ? task.meta() : h.state->ensureTaskMeta(*task.reminder());
            ASSERT_TRUE(meta);
            meta->setEstimatedDuration(task.id() == dentist ? 1800.0 : 3 * 3600.0);
            if (task.id() == dentist)
                meta->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        }
        h.container->mainContext().save();
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        h.clickTab(QStringLiteral("Schedule"));
    }

    MainWindowHarness h;
    QString dentist;
    QString report;
};

// The week as a person sees it after each kind of edit: tasks added with and without times, hours
// changed, a block pinned, time passing and the plan made again. Each state is saved as a screenshot
// when MIRN_SCREENSHOTS names a folder.
TEST_F(WeekThroughEdits, TheTimedTaskStaysOnItsCardThroughEachEdit)
{
    ASSERT_NE(h.find<WeekGridView>(QStringLiteral("weekGrid")), nullptr);
    const auto regenerate = [&] {
        h.step(2);
        bool done = false;
        h.state->forceRegenerateSchedule([&] { done = true; });
        MainWindowHarness::settleUntil([&] { return done; });
        h.step(4);
    };
    const auto dentistAtTen = [&] {
        return std::any_of(h.state->ghostBlocks().begin(), h.state->ghostBlocks().end(), [&](const ScheduledBlockRef& block) {
            return block->taskID() == dentist && isWorkBlock(*block) && block->scheduledTime() == editsAt(6, 10);
        });
    };

    regenerate();
    h.screenshot(QStringLiteral("edits-1-added"));
    EXPECT_TRUE(dentistAtTen()) << "first plan";

    WeeklyAvailability week = WeeklyAvailability::loadStored(h.defaults).value_or(WeeklyAvailability{});
    week.days[4] = DayAvailability{9 * 60, 13 * 60, std::nullopt, {}};
    h.preferences->setWeeklyAvailability(week);
    regenerate();
    h.screenshot(QStringLiteral("edits-2-hours"));
    EXPECT_TRUE(dentistAtTen()) << "after the hours edit";

    h.step(2 * 3600);
    h.state->replan(ReplanTrigger::staleTodayReflow(), false, true);
    h.step(4);
    h.screenshot(QStringLiteral("edits-3-later"));
    EXPECT_TRUE(dentistAtTen()) << "after a replan of today";
}

// After an hours edit the open hours before Friday no longer hold the report, grown to forty hours:
// the plan keeps only part of it, and the week grid's shortfall mark says so, rather than only the log.
TEST_F(WeekThroughEdits, DeadlineWorkLeftShortAfterAnHoursEditRaisesTheWeeksShortfallMark)
{
    auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
    ASSERT_NE(grid, nullptr);
    constexpr double kReportSeconds = 40 * 3600.0;
    for (const UnifiedTask& task : h.state->unifiedTasks()) {
        if (task.id() == report)
            task.meta()->setEstimatedDuration(kReportSeconds);
    }
    h.container->mainContext().save();
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();

    WeeklyAvailability week = WeeklyAvailability::loadStored(h.defaults).value_or(WeeklyAvailability{});
    week.days[4] = DayAvailability{9 * 60, 13 * 60, std::nullopt, {}};
    h.preferences->setWeeklyAvailability(week);
    h.step(2);
    bool done = false;
    h.state->forceRegenerateSchedule([&] { done = true; });
    ASSERT_TRUE(MainWindowHarness::settleUntil([&] { return done; }));
    h.step(4);
    h.screenshot(QStringLiteral("edits-4-short-report"));

    double plannedBeforeDue = 0;
    for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
        if (block->taskID() == report && isWorkBlock(*block) && block->scheduledTime() < editsAt(7, 17))
            plannedBeforeDue += block->duration();
    }
    ASSERT_LE(plannedBeforeDue, kReportSeconds - 900.0) << "the plan leaves the report short before its due";

    const auto& surface = h.state->weekShortfallSurface();
    ASSERT_TRUE(surface.has_value()) << "the report's shortfall is surfaced";
    EXPECT_NE(std::find(surface->reported.taskIDs.begin(), surface->reported.taskIDs.end(), report),
              surface->reported.taskIDs.end());
    WeekShortfallMark* mark = h.find<WeekShortfallMark>();
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_FALSE(mark->markLine().isEmpty());
}

}  // namespace
}  // namespace mirn
