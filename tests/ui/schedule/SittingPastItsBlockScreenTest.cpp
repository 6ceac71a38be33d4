/*
 * Plays out a work sitting that overruns, then compares the time still planned for the task with
 * the time it still needs. A helper class sets up the week and its first plan while it is
 * constructed. The test starts the timer on the first sitting, moves the clock beyond its end,
 * closes it in one of two ways and reads both figures back from the window's state.
 */
#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

Date reportWeekAt(int hour, int minute = 0)
{
    return test::dateIn("Europe/Berlin", 2025, 3, 10, hour, minute);
}

// The clock starts at 8:30 on a Monday, half an hour before the first working window opens.
MainWindowHarness::Setup reportWeekMorning()
{
    MainWindowHarness::Setup setup;
    setup.now = reportWeekAt(8, 30);
    return setup;
}

// A sitting from the Now screen that runs twenty minutes past its block, on a three-hour report due
// Wednesday that the plan lays in several sittings, ended as a finish of the block or as "enough for
// now": the report's sittings ahead then hold no more than it still owes, so that a day locked in
// later seals only work the report has.
class ReportWeek {
public:
    ReportWeek()
    {
        WeeklyAvailability week;
        // Days 0 and 6 are closed; the other five are open from minute 540 to minute 1020, which
        // is eight hours.
        for (std::size_t day = 0; day < week.days.size(); ++day)
            week.days[day] = (day == 0 || day == 6) ? DayAvailability::closed(9 * 60, 17 * 60)
                                                    : DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        h.preferences->setWeeklyAvailability(week);
        const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
        report = h.addTask(work, QStringLiteral("Write the report"), reportWeekAt(17) + 2 * 86400.0, true);
        h.show();
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        for (const UnifiedTask& task : h.state->unifiedTasks()) {
            std::shared_ptr<TaskMeta> meta = task.meta() ? task.meta() : h.state->ensureTaskMeta(*task.reminder());
            // Not a fatal assertion, because those return from the function and cannot be used in
            // a constructor; hence the separate null check.
            EXPECT_TRUE(meta);
            if (meta)
                meta->setEstimatedDuration(3 * 3600.0);
        }
        h.container->mainContext().save();
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        h.clickTab(QStringLiteral("Schedule"));
        regenerate();
    }

    void regenerate()
    {
        h.step(2);
        bool done = false;
        h.state->forceRegenerateSchedule([&] { done = true; });
        EXPECT_TRUE(MainWindowHarness::settleUntil([&] { return done; }));
        h.step(1);
    }

    std::vector<ScheduledBlockRef> reportBlocksAhead() const
    {
        std::vector<ScheduledBlockRef> ahead;
        for (const ScheduledBlockRef& block : h.state->ghostBlocks()) {
            // The test is on the end time, so a sitting under way still counts as ahead until it
            // ends.
            if (block->taskID() == report && isWorkBlock(*block) && !block->isCompleted && block->endTime() > h.clock.now())
                ahead.push_back(block);
        }
        return ahead;
    }

    // Estimate less the portion on record, in seconds; 0 when the report is no longer among the
    // tasks.
    double owed() const
    {
        for (const UnifiedTask& task : h.state->unifiedTasks()) {
            if (task.id() == report)
                return task.meta()->estimatedDuration() - task.meta()->portionCompletedSeconds();
        }
        return 0.0;
    }

    MainWindowHarness h{reportWeekMorning()};
    QString report;
};

TEST(SittingPastItsBlock, LeavesTheSittingsAheadHoldingNoMoreThanTheTaskOwes)
{
    struct Ending {
        const char* name;
        std::function<void(MirnArch&)> end;
    };
    const std::vector<Ending> endings{{"finish", [](MirnArch& state) { state.completeFromTimer(); }},
                                      {"enough for now", [](MirnArch& state) { state.completePartial(); }}};
    for (const Ending& ending : endings) {
        SCOPED_TRACE(ending.name);
        // A new window for each ending, so the first run leaves nothing behind for the second.
        ReportWeek week;
        MainWindowHarness& h = week.h;
        const std::vector<ScheduledBlockRef> before = week.reportBlocksAhead();
        // With a single sitting nothing would be left ahead once it ended, and there would be
        // nothing to compare.
        ASSERT_GE(before.size(), 2u) << "the report is laid in one sitting";
        h.state->startTimer(before.front());
        h.step(1);
        const ScheduledBlockRef running = h.state->activeTimerBlock();
        ASSERT_TRUE(running);
        // For a 60-minute block this moves the clock 3600 + 1200 = 4800 seconds.
        h.step(running->duration() + 20 * 60.0);
        ending.end(*h.state);
        h.step(1);

        double held = 0.0;
        for (const ScheduledBlockRef& block : week.reportBlocksAhead())
            held += block->duration();
        // An emptied plan would meet the upper limit below, so some time must remain planned.
        EXPECT_GT(held, 0.0);
        // With 80 of the 180 minutes on record, 100 are owed, and up to 6001 seconds may be
        // planned; the extra second absorbs rounding.
        EXPECT_LE(held, week.owed() + 1.0) << "the sittings ahead hold " << held / 60.0 << " min of the " << week.owed() / 60.0 << " owed";
    }
}

}  // namespace
}  // namespace mirn
