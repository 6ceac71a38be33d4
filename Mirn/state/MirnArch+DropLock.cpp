#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/ModelContext.h"
#include "platform/StoreError.h"

#include <algorithm>

namespace mirn {

bool MirnArch::lockToTimeOnDrop(const QString& taskID, platform::Date time, std::optional<platform::Date> origin)
{
    const auto task = std::find_if(unifiedTasks_.begin(), unifiedTasks_.end(),
                                   [&](const UnifiedTask& entry) { return entry.id() == taskID; });
    if (task == unifiedTasks_.end() || !task->meta())
        return false;

    task->meta()->setLockedStartTime(time);
    if (modelContext_) {
        try {
            modelContext_->save();
        } catch (const platform::StoreError&) {
            // The change stays in the context and reaches the file with its next save.
        }
    }

    for (const ScheduledBlockRef& block : blocksToLock(origin, taskID, time)) {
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
            if (block->taskID() == taskID && (!start || block->scheduledTime() == *start))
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
