/*
 * Picks blocks out of a plan and derives task orderings from them. The three filters hand a
 * predicate to one copying helper, so input order survives and the results hold the same refs as
 * the input. The two orderings share a stricter test of what counts as a task block, then reduce
 * several blocks of one task to a single identifier, by best score or by earliest start. No state
 * is kept between calls.
 */
#include "scheduling/PlanningKeys.h"

#include <algorithm>
#include <map>

namespace mirn {

namespace {

// Narrower than the test in taskWorkBlocks: active recovery and intent blocks are refused too, so
// a task found there can be absent from both orderings.
bool isEveningTaskBlock(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent && !block.isHabitBlock
        && !block.isActiveRecovery && !block.intentBlockID;
}

// Each ref is dereferenced before the predicate sees it, so the list must hold no null refs.
template <class Keep>
std::vector<ScheduledBlockRef> planningKeptBlocks(const std::vector<ScheduledBlockRef>& blocks, Keep keep)
{
    std::vector<ScheduledBlockRef> kept;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(kept), [&keep](const ScheduledBlockRef& block) {
        return keep(*block);
    });
    return kept;
}

}  // namespace

std::vector<ScheduledBlockRef> taskAndBreakBlocks(const std::vector<ScheduledBlockRef>& blocks)
{
    return planningKeptBlocks(blocks, [](const ScheduledBlock& block) {
        return !block.isHabitBlock && !block.isCalendarEvent && block.isBreathingRoom != true && !block.intentBlockID;
    });
}

std::vector<ScheduledBlockRef> taskWorkBlocks(const std::vector<ScheduledBlockRef>& blocks)
{
    return planningKeptBlocks(blocks, [](const ScheduledBlock& block) {
        return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent && !block.isHabitBlock;
    });
}

std::vector<ScheduledBlockRef> blocksForTaskIDs(const std::vector<ScheduledBlockRef>& blocks, const std::set<QString>& taskIDs)
{
    return planningKeptBlocks(blocks, [&taskIDs](const ScheduledBlock& block) { return taskIDs.contains(block.taskID()); });
}

std::vector<QString> workTaskIDsByBestScore(const std::vector<ScheduledBlockRef>& blocks)
{
    std::map<QString, double> best;
    for (const ScheduledBlockRef& block : blocks) {
        if (!isEveningTaskBlock(*block))
            continue;
        // The first block seeds the entry with its own score, so a negative score is not lifted to
        // zero. Later blocks can only raise it: 0.4 then 0.9 leaves 0.9.
        const auto [entry, inserted] = best.try_emplace(block->taskID(), block->score());
        if (!inserted)
            entry->second = std::max(entry->second, block->score());
    }
    std::vector<std::pair<QString, double>> ranked(best.begin(), best.end());
    // The map gives ascending identifiers, so a stable sort by score keeps them for equal scores.
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    std::vector<QString> ids;
    for (const auto& entry : ranked)
        ids.push_back(entry.first);
    return ids;
}

std::vector<QString> workTaskIDsInStartOrder(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<ScheduledBlockRef> ordered = planningKeptBlocks(blocks, isEveningTaskBlock);
    std::stable_sort(ordered.begin(), ordered.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    std::vector<QString> ids;
    for (const ScheduledBlockRef& block : ordered) {
        // Only a task's earliest block places it: A at 9:00, B at 10:00 and A at 11:00 give A, B.
        if (std::find(ids.begin(), ids.end(), block->taskID()) == ids.end())
            ids.push_back(block->taskID());
    }
    return ids;
}

platform::TimeInterval blockSecondsAfter(const ScheduledBlock& block, platform::Date instant)
{
    // For a block from 10:00 to 11:00, 10:20 leaves 2400 s and 9:00 the full 3600 s; 11:30 gives
    // -1800 s, which is raised to zero.
    const platform::Date from = std::max(block.scheduledTime(), instant);
    const platform::TimeInterval seconds = block.endTime().timeIntervalSince(from);
    return seconds > 0.0 ? seconds : 0.0;
}

}  // namespace mirn
