/*
 * Lifts a task's fixed start time for a while and puts it back later, or removes it for good with
 * a replan. suspendLock stores the lock in the single slot suspendedLock and clears it on the
 * record and blocks; resumeSuspendedLock empties that slot and restores what still fits. Both
 * leave replanning to their caller, while unlock replans itself.
 */
#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/StoreError.h"

#include <algorithm>
#include <utility>

namespace mirn {

void MirnArch::suspendLock(const QString& taskID)
{
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    if (!task || !task->meta() || !task->meta()->lockedStartTime())
        return;
    // Copied before the next line clears the start, which could not be recovered otherwise.
    suspendedLock = SuspendedLock{taskID, *task->meta()->lockedStartTime(), task->meta()->lockedDuration()};
    task->meta()->setLockedStartTime(std::nullopt);
    if (modelContext_) {
        try {
            modelContext_->save();
        } catch (const platform::StoreError&) {
            // The record keeps the change in memory and goes out with the next save.
        }
    }
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (block->taskID() == taskID)
            block->isLockedToTime = false;
    }
    // Sealed days can hold their own block objects for the task, so the flag has to be cleared
    // there as well as in the plan.
    for (const auto& entry : sealedSchedules) {
        for (const ScheduledBlockRef& block : entry.second) {
            if (block->taskID() == taskID)
                block->isLockedToTime = false;
        }
    }
    schedulingLogger().notice("lock-suspend: task=%{public}s", taskID.left(8));
}

void MirnArch::resumeSuspendedLock()
{
    if (!suspendedLock)
        return;
    // The slot is emptied before the checks, so a lock that cannot be restored is dropped, not
    // retried. If the task got a new start time meanwhile, that one stands.
    const SuspendedLock lock = *std::exchange(suspendedLock, std::nullopt);
    const UnifiedTask* task = findTask(unifiedTasks_, lock.taskID);
    if (!task || !task->meta() || task->meta()->lockedStartTime())
        return;
    task->meta()->setLockedStartTime(lock.start);
    task->meta()->setLockedDuration(lock.length);
    if (modelContext_) {
        try {
            modelContext_->save();
        } catch (const platform::StoreError&) {
            // The record keeps the change in memory and goes out with the next save.
        }
    }
    const auto relock = [&](const std::vector<ScheduledBlockRef>& blocks) {
        for (const ScheduledBlockRef& block : blocks) {
            // Only a block still at the old start is locked again: for a lock at 09:00, a block
            // since moved to 10:00 stays free.
            if (block->taskID() == lock.taskID && block->scheduledTime() == lock.start)
                block->isLockedToTime = true;
        }
    };
    relock(ghostBlocks_);
    for (const auto& entry : sealedSchedules)
        relock(entry.second);
    schedulingLogger().notice("lock-resume: task=%{public}s", lock.taskID.left(8));
}

void MirnArch::unlock(const QString& taskID)
{
    // Nothing is logged or replanned when clearStaleLock reports false.
    if (!clearStaleLock(taskID))
        return;
    schedulingLogger().notice("unlock: task=%{public}s", taskID.left(8));
    replan(ReplanTrigger::newTaskAdded(taskID), false, true);
}

}  // namespace mirn
