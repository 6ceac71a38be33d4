/*
 * Checks what completeByDrag does when a planned block is dropped on done: to the stored reminder,
 * the plan, the sealed day, the history, the locks and the sitting records. The fixture saves one
 * task, "Essay", to the store and fetches it back through the state object, so the tests work on a
 * task that has both a reminder and a record. Each test then lays its own blocks on the plan,
 * drops one and compares both sides. The outcome depends on whether the task has other portions
 * left, whether the reminder write is accepted, and whether a timer is running.
 */
#include "ArchHarness.h"

#include "model/SittingRecord.h"
#include "platform/Logger.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

class DragToDoneTest : public ::testing::Test {
protected:
    // The order matters: the list must exist before a reminder can go into it, the id is read only
    // after the save, and the fetch comes last so that it finds the saved reminder. The size is
    // asserted before front() is called, because front() on an empty list is undefined.
    void SetUp() override
    {
        work = h.saveTaskList(QStringLiteral("Work"));
        h.openStore();
        h.calendarManager->setIsRemindersAuthorized(true);

        platform::Reminder reminder;
        reminder.calendar = work;
        reminder.title = QStringLiteral("Essay");
        // Only the date components of the helper's reminder are used: due 12 March at 17:00, two
        // days after the clock's 10 March, so the task is neither overdue nor due today.
        reminder.dueDateComponents = test::reminder(QString(), berlin(2025, 3, 12, 17))->dueDateComponents;
        h.store->saveReminder(reminder);
        id = reminder.calendarItemIdentifier;
        arch.fetchUnifiedTasks();
        ASSERT_EQ(arch.unifiedTasks().size(), 1u);
        task = arch.unifiedTasks().front();
        ASSERT_TRUE(task->meta());
    }

    // Resets the store and looks the reminder up again by id, so the answer does not rest on the
    // task object the test holds. A reminder that is not found gives false, the same as an open
    // one.
    bool storedAsCompleted()
    {
        h.store->reset();
        const std::optional<platform::Reminder> stored = h.store->reminder(id);
        return stored && stored->isCompleted;
    }

    bool onPlan(const ScheduledBlockRef& block) const
    {
        const auto& plan = arch.ghostBlocks();
        return std::find(plan.begin(), plan.end(), block) != plan.end();
    }

    ArchHarness h{berlin(2025, 3, 10, 9, 40)};
    // Bound to an object inside h, so h has to stay declared above it; members are initialised in
    // the order they are declared.
    MirnArch& arch = *h.arch;
    platform::StoreCalendar work;
    QString id;
    std::optional<UnifiedTask> task;
    platform::LogCapture log;
};

}  // namespace

TEST_F(DragToDoneTest, AnEarlierPortionCreditsItsTimeAndTheLastOneCompletesTheTask)
{
    const platform::Date today = berlin(2025, 3, 10);
    const auto morning = ArchHarness::block(id, berlin(2025, 3, 10, 9), 2400);
    morning->taskTitle = QStringLiteral("Essay: outline");
    morning->timerProgressLogged = 3000;  // more than planned: the larger one counts
    const auto afternoon = ArchHarness::block(id, berlin(2025, 3, 10, 14), 1800);
    arch.setGhostBlocks({morning, afternoon});
    // The same two refs go into the plan and into the sealed day, so the drop has to take the
    // block out of both.
    arch.sealedSchedules = {{today, {morning, afternoon}}};
    task->meta()->setIntention(QStringLiteral("Finish before the seminar"));
    // The day lock and the set-aside for tomorrow are there to show the difference between the two
    // drops: the first leaves the lock in place, the second clears both.
    arch.lockTasks({id}, today);
    arch.setAside(id, berlin(2025, 3, 11));

    arch.completeByDrag(morning);
    EXPECT_FALSE(storedAsCompleted()) << "an earlier portion leaves the task open";
    // The credit is the larger of the planned 2400 seconds and the 3000 already logged by the
    // timer. The history entry below still carries the planned 2400.
    EXPECT_DOUBLE_EQ(task->meta()->portionCompletedSeconds(), 3000.0);
    EXPECT_EQ(arch.ghostBlocks(), std::vector<ScheduledBlockRef>{afternoon});
    EXPECT_EQ(arch.sealedSchedules.at(today), std::vector<ScheduledBlockRef>{afternoon});
    EXPECT_EQ(arch.completedTodayBlocks(), std::vector<ScheduledBlockRef>{morning});
    EXPECT_TRUE(morning->isCompleted);
    ASSERT_FALSE(arch.completedHistory().empty());
    EXPECT_EQ(arch.completedHistory().front().title, QStringLiteral("Essay: outline"));
    EXPECT_EQ(arch.completedHistory().front().durationSeconds, 2400.0);
    EXPECT_FALSE(arch.intentionAffirmationText());
    EXPECT_TRUE(arch.lockedIDs(today).contains(id));
    const auto sittings = h.container->mainContext().fetch<SittingRecord>();
    ASSERT_EQ(sittings.size(), 1u) << "work done away from the timer still gets its sitting";
    EXPECT_EQ(sittings.front()->provenanceRaw(), QStringLiteral("inferred"));

    // 14:30 is the end of the afternoon block (14:00 plus 1800 seconds). No other portion is left
    // on the plan now, so this drop completes the task itself.
    h.clock.setNow(berlin(2025, 3, 10, 14, 30));
    arch.completeByDrag(afternoon);
    EXPECT_TRUE(storedAsCompleted());
    EXPECT_TRUE(arch.ghostBlocks().empty());
    EXPECT_TRUE(arch.sealedSchedules.at(today).empty());
    EXPECT_FALSE(arch.lockedIDs(today).contains(id)) << "the day lock is released";
    EXPECT_TRUE(arch.setAsideIDs(berlin(2025, 3, 11)).empty()) << "the set-aside is cleared";
    EXPECT_EQ(arch.intentionAffirmationText(), QStringLiteral("You followed through."));
    // The history has its newest entry first, so front() is now the afternoon, while the day's
    // completed blocks keep the order of the drops.
    EXPECT_EQ(arch.completedHistory().front().durationSeconds, 1800.0);
    EXPECT_EQ(arch.completedTodayBlocks(), (std::vector<ScheduledBlockRef>{morning, afternoon}));
    EXPECT_TRUE(h.calendarManager->justCompletedToday().contains(CalendarManager::CompletionStamp{id, today}));
}

TEST_F(DragToDoneTest, ARefusedReminderWriteLeavesEverythingAsItWas)
{
    const auto block = ArchHarness::block(id, berlin(2025, 3, 10, 9), 1800);
    arch.setGhostBlocks({block});
    const std::size_t history = arch.completedHistory().size();
    // Access is denied only here, after SetUp has saved and fetched the task; denied earlier,
    // there would be no task to complete.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);

    arch.completeByDrag(block);
    EXPECT_FALSE(task->reminder()->isCompleted) << "the completed flag is back";
    EXPECT_TRUE(onPlan(block));
    EXPECT_FALSE(block->isCompleted);
    EXPECT_EQ(arch.completedHistory().size(), history);
    EXPECT_TRUE(arch.completedTodayBlocks().empty());
    EXPECT_TRUE(arch.showEventKitWriteFailedToast());
}

TEST_F(DragToDoneTest, BlocksOfUnknownTasksAndOfOtherDays)
{
    struct Case {
        const char* name;
        QString taskID;
        std::optional<QString> blockTitle;
        platform::Date start;
        QString title;
        bool keptAsToday;
    };
    // The titles show the order of choice: the block's own title, then the task's, then "Task". An
    // empty taskID in the table stands for the fixture's own task.
    for (const Case& c : std::vector<Case>{
             {"an unknown task's block today with its title", "gone-1", QStringLiteral("Call Anna"), berlin(2025, 3, 10, 11), "Call Anna", true},
             {"an unknown task's block without a title", "gone-2", std::nullopt, berlin(2025, 3, 10, 12), "Task", true},
             {"the task's own block tomorrow", QString(), std::nullopt, berlin(2025, 3, 11, 9), "Essay", false},
         }) {
        const QString taskID = c.taskID.isEmpty() ? id : c.taskID;
        const auto block = ArchHarness::block(taskID, c.start, 1200);
        block->taskTitle = c.blockTitle;
        arch.setGhostBlocks({block});
        // The cases share one state object, so the day's completed blocks are emptied each time;
        // otherwise the block for tomorrow would seem to be kept as today's. The history is left
        // to grow and only its front is read.
        arch.setCompletedTodayBlocks({});

        arch.completeByDrag(block);
        EXPECT_FALSE(onPlan(block)) << c.name;
        EXPECT_TRUE(block->isCompleted) << c.name;
        EXPECT_EQ(arch.completedHistory().front().title, c.title) << c.name;
        EXPECT_EQ(arch.completedHistory().front().taskID, taskID) << c.name;
        EXPECT_EQ(!arch.completedTodayBlocks().empty(), c.keptAsToday) << c.name;
    }
}

TEST_F(DragToDoneTest, ACardIsLeftToTheCardCompletion)
{
    const auto card = ArchHarness::block(QStringLiteral("intent-x"), berlin(2025, 3, 10, 11), 1200);
    card->intentBlockID = QStringLiteral("no-such-intent");  // refused by the card completion
    arch.setGhostBlocks({card});
    const std::size_t history = arch.completedHistory().size();

    arch.completeByDrag(card);
    EXPECT_TRUE(onPlan(card));
    EXPECT_FALSE(card->isCompleted);
    EXPECT_EQ(arch.completedHistory().size(), history);
    // The log line proves that the drop reached the card completion and was refused there, rather
    // than being ignored earlier.
    EXPECT_TRUE(log.contains(QStringLiteral("intent completion rejected: source intent missing")));
}

TEST_F(DragToDoneTest, ATimerOnTheTaskEndsWithItsOwnSitting)
{
    const auto timed = ArchHarness::block(id, berlin(2025, 3, 10, 9, 30), 1800);
    const auto later = ArchHarness::block(id, berlin(2025, 3, 10, 15), 1800);
    arch.setGhostBlocks({timed, later});
    arch.startTimer(timed);
    ASSERT_EQ(arch.activeTimerBlock(), timed);
    // The timer has run ten minutes, from 9:40 to 9:50, when the block is dropped, so there is
    // measured time for its sitting.
    h.clock.advance(600);

    arch.completeByDrag(timed);
    EXPECT_FALSE(arch.activeTimerBlock()) << "the timer on the task is finished";
    const auto sittings = h.container->mainContext().fetch<SittingRecord>();
    ASSERT_EQ(sittings.size(), 1u) << "the timer's measured sitting, no inferred one beside it";
    EXPECT_EQ(sittings.front()->provenanceRaw(), QStringLiteral("measured"));
    EXPECT_TRUE(arch.completedHistory().front().taskID == id);
    EXPECT_EQ(arch.ghostBlocks(), std::vector<ScheduledBlockRef>{later});
}
