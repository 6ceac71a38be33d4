#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "scheduling/BlockPredicates.h"

#include <unordered_map>

namespace mirn {

void MirnArch::fetchUnifiedTasks(std::function<void()> done)
{
    if (fetchTasksInFlight) {
        // One trailing pass serves every request that arrives while a pass runs.
        fetchTasksTrailingPending = true;
        fetchTasksWaiters.push_back(done ? std::move(done) : std::function<void()>([] {}));
        return;
    }
    fetchTasksInFlight = true;
    QPointer<MirnArch> self(this);
    // One pass: the calendar manager reads the reminders away from the main thread, then the task
    // list is rebuilt from what it published. The pending read holds the pass, nothing else does.
    auto pass = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakPass = pass;
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    *pass = [self, weakPass, finish] {
        std::shared_ptr<std::function<void()>> keep = weakPass.lock();
        self->fetchTasksTrailingPending = false;
        self->calendarManager().fetchReminders([self, keep, finish] {
            if (!self)
                return;
            self->loadUnifiedTasks();
            if (!self)
                return;
            if (self->fetchTasksTrailingPending) {
                (*keep)();
                return;
            }
            self->fetchTasksInFlight = false;
            self->resumeFetchWaiters();
            if (*finish)
                (*finish)();
        });
    };
    (*pass)();
}

void MirnArch::resumeFetchWaiters()
{
    std::vector<std::function<void()>> waiters;
    waiters.swap(fetchTasksWaiters);
    for (auto& waiter : waiters)
        waiter();
}

void MirnArch::loadUnifiedTasks()
{
    // The open reminders of the calendar manager's last read; a failed read kept the one before.
    const std::vector<platform::Reminder> open = calendarManager().incompleteReminders();
    const std::vector<platform::Reminder>* reminders = &open;
    if (!modelContext_)
        return;

    std::vector<std::shared_ptr<TaskMeta>> records;
    try {
        records = modelContext_->fetch<TaskMeta>();
    } catch (const platform::StoreError&) {
        records.clear();  // a failed fetch counts as no records
    }
    // Should the store hold two records of one reminder, the first one fetched is the one used.
    std::unordered_map<QString, std::shared_ptr<TaskMeta>> byReminder;
    byReminder.reserve(records.size());
    for (const auto& record : records)
        byReminder.try_emplace(record->reminderID(), record);

    std::vector<UnifiedTask> tasks;
    tasks.reserve(reminders->size());
    for (const platform::Reminder& reminder : *reminders) {
        const auto record = byReminder.find(reminder.calendarItemIdentifier);
        tasks.emplace_back(std::make_shared<platform::Reminder>(reminder),
                           record == byReminder.end() ? nullptr : record->second);
    }
    setUnifiedTasks(tasks);
    reconcileDurationMarks();

    // Planned work of tasks that are gone or done leaves the plan; breaks, events, practice, recovery
    // and intent blocks stay.
    std::set<QString> present;
    for (const UnifiedTask& task : unifiedTasks_)
        present.insert(task.id());
    std::vector<ScheduledBlockRef> kept;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (isPlainWorkBlock(*block) && (block->isCompleted || !present.contains(block->taskID())))
            continue;
        kept.push_back(block);
    }
    setGhostBlocks(kept);
    if (modelContext_)
        sweepOrphanTaskMeta(*modelContext_);
}

}  // namespace mirn
