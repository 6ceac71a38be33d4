#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/StoreError.h"

#include <algorithm>

namespace mirn {

void MirnArch::suspendLock(const QString& taskID)
{
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    if (!task || !task->meta() || !task->meta()->lockedStartTime())
        return;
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
    for (const auto& entry : sealedSchedules) {
        for (const ScheduledBlockRef& block : entry.second) {
            if (block->taskID() == taskID)
                block->isLockedToTime = false;
        }
    }
    schedulingLogger().notice("lock-suspend: task=%{public}s", taskID.left(8));
}

void MirnArch::unlock(const QString& taskID)
{
    if (!clearStaleLock(taskID))
        return;
    schedulingLogger().notice("unlock: task=%{public}s", taskID.left(8));
    replan(ReplanTrigger::newTaskAdded(taskID), false, true);
}

}  // namespace mirn
