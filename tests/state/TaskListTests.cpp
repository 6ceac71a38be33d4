/*
 * Covers how a fetch builds the unified task list and how overlapping fetches are folded together.
 * The fixture saves one reminders list to the harness store and keeps task records in an in-memory
 * container, whose context a test must hand to the state object before a fetch has any effect. A
 * fetch then joins open reminders to their records by identifier and prunes scheduled blocks that
 * no longer have work behind them.
 */
#include "ArchHarness.h"

#include "model/MirnSchemaV7.h"
#include "platform/ModelContainer.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

class TaskListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ModelConfiguration configuration{QString()};
        configuration.isStoredInMemoryOnly = true;
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
        list.title = QStringLiteral("Work");
        list.allowsEvents = false;
        list.allowsReminders = true;
        h.store->saveCalendar(list);
        h.calendarManager->setIsRemindersAuthorized(true);  // the task list reads through the calendar manager
    }

    // Returns the identifier read from the reminder after the save; tests use it as the key that
    // ties records and blocks to this reminder.
    QString addReminder(const QString& title, bool completed = false)
    {
        platform::Reminder reminder;
        reminder.calendar = list;
        reminder.title = title;
        reminder.isCompleted = completed;
        h.store->saveReminder(reminder);
        return reminder.calendarItemIdentifier;
    }

    test::ArchHarness h{berlin(2025, 3, 10, 10)};
    // Bound from h, so it has to be declared after it: members are initialized in declaration
    // order.
    MirnArch& arch = *h.arch;
    std::shared_ptr<platform::ModelContainer> container;
    platform::StoreCalendar list;
};

}  // namespace

TEST_F(TaskListTest, JoinsOpenRemindersWithTheirRecordsAndDropsWorkOfVanishedTasks)
{
    const QString essay = addReminder("Essay");
    const QString errand = addReminder("Errand");
    addReminder("Already done", true);
    auto record = std::make_shared<TaskMeta>(essay, 5400, false, QString());
    container->mainContext().insert(record);

    // One block for each outcome: the break stays although no task carries its id, the completed
    // block goes although its task is still listed, the open one stays, and the last goes because
    // its task does not exist.
    auto pause = ArchHarness::block("__break__", berlin(2025, 3, 10, 12), 900);
    pause->isBreak = true;
    auto finished = ArchHarness::block(essay, berlin(2025, 3, 10, 9), 1800);
    finished->isCompleted = true;
    const auto open = ArchHarness::block(essay, berlin(2025, 3, 10, 13), 1800);
    const auto gone = ArchHarness::block("deleted-elsewhere", berlin(2025, 3, 10, 14), 1800);
    arch.setGhostBlocks({pause, finished, open, gone});

    // Without the store's context the list is left as it was.
    arch.fetchUnifiedTasks();
    EXPECT_TRUE(arch.unifiedTasks().empty());

    arch.setModelContext(&container->mainContext());
    bool done = false;
    // The callback has already run when the call returns, so the checks below need no event loop.
    arch.fetchUnifiedTasks([&] { done = true; });
    EXPECT_TRUE(done);
    ASSERT_EQ(arch.unifiedTasks().size(), 2u);
    // Matches by id rather than position, so the test does not depend on the list's order. The
    // essay must carry the very record that was inserted.
    for (const UnifiedTask& task : arch.unifiedTasks()) {
        if (task.id() == essay)
            EXPECT_EQ(task.meta(), record);
        else
            EXPECT_EQ(task.id(), errand);
    }
    EXPECT_EQ(arch.ghostBlocks(), (std::vector<ScheduledBlockRef>{pause, open}));
}

TEST_F(TaskListTest, ARequestDuringAPassWaitsForOneTrailingPass)
{
    addReminder("Essay");
    arch.setModelContext(&container->mainContext());
    std::vector<QString> order;
    bool asked = false;
    // The slot asks just once. Without the flag, a signal from the trailing pass would request yet
    // another pass.
    QObject::connect(&arch, &MirnArch::unifiedTasksChanged, &arch, [&] {
        if (asked)
            return;
        asked = true;
        // Asked while the first pass is still publishing: folded into one more pass.
        arch.fetchUnifiedTasks([&] { order.push_back("waiter"); });
        EXPECT_TRUE(arch.fetchTasksTrailingPending);
        order.push_back("asked");
    });
    arch.fetchUnifiedTasks([&] { order.push_back("runner"); });
    // The waiter is answered before the first caller, so the trailing pass finishes inside the
    // outer call and the first callback runs last.
    EXPECT_EQ(order, (std::vector<QString>{"asked", "waiter", "runner"}));
    EXPECT_FALSE(arch.fetchTasksInFlight);
    EXPECT_FALSE(arch.fetchTasksTrailingPending);
    EXPECT_TRUE(arch.fetchTasksWaiters.empty());
}
