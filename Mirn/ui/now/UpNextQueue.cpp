/*
 * Narrows a day's blocks in stages: the ids of the hero's run are gathered, then the open blocks
 * outside it, then one block for each run, then one for each task. The order matters, because the
 * hero's run is looked up in the full list and later runs in the open list alone.
 */
#include "ui/now/UpNextQueue.h"

#include "model/ScheduledBlock.h"
#include "scheduling/RunComposer.h"

#include <QString>
#include <algorithm>
#include <set>

namespace mirn {

std::vector<ScheduledBlockRef> upNextBlocks(const std::vector<ScheduledBlockRef>& blocks, const std::optional<QUuid>& heroID)
{
    std::set<QUuid> heroRun;
    if (heroID) {
        const auto hero = std::find_if(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& b) { return b->id() == *heroID; });
        if (hero != blocks.end()) {
            for (const ScheduledBlockRef& member : RunComposer::run(*hero, blocks))
                heroRun.insert(member->id());
        }
    }
    std::vector<ScheduledBlockRef> open;
    for (const ScheduledBlockRef& block : blocks) {
        // With no hero the optional is empty and equals no id, so this test then drops nothing.
        if (!block->isCompleted && block->id() != heroID && !heroRun.contains(block->id()))
            open.push_back(block);
    }
    // The run is cut from the open list, so a completed first member hands the part to the next one.
    std::vector<ScheduledBlockRef> onePerRun;
    std::set<QUuid> seen;
    for (const ScheduledBlockRef& block : open) {
        if (!block->runID) {
            onePerRun.push_back(block);
            continue;
        }
        // The first open block of a run marks its fellow members here, so they are passed over
        // when reached.
        if (seen.contains(block->id()))
            continue;
        onePerRun.push_back(block);
        for (const ScheduledBlockRef& member : RunComposer::run(block, open))
            seen.insert(member->id());
    }
    std::vector<ScheduledBlockRef> result;
    std::set<QString> tasks;
    for (const ScheduledBlockRef& block : onePerRun) {
        // For tasks A, B, A the third insert fails, leaving A and B.
        if (tasks.insert(block->taskID()).second)
            result.push_back(block);
    }
    return result;
}

}  // namespace mirn
