#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/ModelContext.h"
#include "platform/StoreError.h"

#include <algorithm>
#include <cmath>

namespace mirn {

bool MirnArch::lockToTimeOnDrop(const QString& taskID, platform::Date time, std::optional<platform::Date> origin)
{
    const auto task = std::find_if(unifiedTasks_.begin(), unifiedTasks_.end(),
                                   [&](const UnifiedTask& entry) { return entry.id() == taskID; });
    if (task == unifiedTasks_.end() || !task->meta())
        return false;

    // The lock keeps the length of the block the person put there, so that later plans lay that much at
    // its time and the rest of the day's share around it; no block, no length, and the day's share goes there.
    const std::vector<ScheduledBlockRef> locked = blocksToLock(origin, taskID, time);
    std::optional<double> length;
    if (!locked.empty() && std::isfinite(locked.front()->duration()) && locked.front()->duration() > 0.0)
        length = locked.front()->duration();
    task->meta()->setLockedStartTime(time);
    task->meta()->setLockedDuration(length);
    if (modelContext_) {
        try {
            modelContext_->save();
        } catch (const platform::StoreError&) {
            // The change stays in the context and reaches the file with its next save.
        }
    }

    for (const ScheduledBlockRef& block : locked) {
        block->isLockedToTime = true;
        block->setScheduledTime(time);
        block->conflictingEventName.reset();
    }
    return true;
}

std::vector<ScheduledBlockRef> MirnArch::blocksToLock(std::optional<platform::Date> origin, const QString& taskID,
                                                      platform::Date time) const
{
    const auto startingAt = [&](std::optional<platform::Date> start) {
        std::vector<ScheduledBlockRef> matches;
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            // The sitting under way stays where the person is at work on it.
            if (block->taskID() == taskID && (!start || block->scheduledTime() == *start) && !isRunningTimerBlock(*block, activeTimerBlock_))
                matches.push_back(block);
        }
        return matches;
    };
    if (!origin)
        return startingAt(std::nullopt);
    std::vector<ScheduledBlockRef> atOrigin = startingAt(origin);
    // An earlier lock may already have moved the block to the time.
    return atOrigin.empty() ? startingAt(time) : atOrigin;
}

}  // namespace mirn
