/*
 * Thins out one task's sittings by index: the ones to retain are gathered in a set first, and a
 * final pass copies the blocks, which keeps their order. The landed sitting and the one under way
 * are retained before any of the remaining work is shared out, so they survive even when they use
 * it up. `MirnArch::trimSittingsAfterDrag` only forwards to this function.
 */
#include "state/DragSittingTrim.h"

#include "state/MirnArch.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace mirn {

std::vector<ScheduledBlockRef> trimDraggedSittings(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID,
                                                   platform::Date landedStart, bool multiSitting, double remaining,
                                                   const ScheduledBlockRef& underWay)
{
    // Sittings that overshoot the remaining work by no more than this are all kept.
    constexpr double kSlackSeconds = 60.0;

    std::vector<std::size_t> taskIndexes;
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        if (blocks[index]->taskID() == taskID)
            taskIndexes.push_back(index);
    }
    // A single sitting is never surplus, whatever work remains.
    if (taskIndexes.size() < 2)
        return blocks;

    const auto landed = std::find_if(taskIndexes.begin(), taskIndexes.end(),
                                     [&](std::size_t index) { return blocks[index]->scheduledTime() == landedStart; });
    const std::size_t kept = landed != taskIndexes.end() ? *landed : taskIndexes.front();

    std::set<std::size_t> retained{kept};
    // The person is at work on the block under way: it stays, and holds its share of the work.
    const auto running = std::find_if(taskIndexes.begin(), taskIndexes.end(),
                                      [&](std::size_t index) { return underWay && blocks[index] == underWay; });
    if (running != taskIndexes.end())
        retained.insert(*running);
    // A task worked in one sitting skips this part and keeps just the landed block and the one
    // under way.
    if (multiSitting) {
        // A remaining amount that is NaN, infinite, zero or negative gives nothing to measure
        // against, so no sitting is dropped.
        if (!std::isfinite(remaining) || !(remaining > 0.0))
            return blocks;
        double total = 0.0;
        for (std::size_t index : taskIndexes)
            total += blocks[index]->duration();
        // With 3600 s remaining and three sittings of 1800 s, the total of 5400 exceeds 3660 and
        // trimming starts. The landed one leaves a budget of 1800, the earliest other brings it to
        // 0, and the third is dropped.
        if (!(total > remaining + kSlackSeconds))
            return blocks;

        std::vector<std::size_t> others;
        double budget = remaining;
        // The budget may fall below zero here; then no other sitting is added.
        for (std::size_t index : taskIndexes) {
            if (retained.contains(index))
                budget -= blocks[index]->duration();
            else
                others.push_back(index);
        }
        std::stable_sort(others.begin(), others.end(), [&](std::size_t a, std::size_t b) {
            return blocks[a]->scheduledTime() < blocks[b]->scheduledTime();
        });
        for (std::size_t index : others) {
            // Sittings are kept whole, so the last one added may overshoot the budget. A rest of
            // 60 s or less does not earn another sitting.
            if (!(budget > kSlackSeconds))
                break;
            retained.insert(index);
            budget -= blocks[index]->duration();
        }
    }

    std::vector<ScheduledBlockRef> trimmed;
    trimmed.reserve(blocks.size());
    for (std::size_t index = 0; index < blocks.size(); ++index) {
        if (blocks[index]->taskID() != taskID || retained.contains(index))
            trimmed.push_back(blocks[index]);
    }
    return trimmed;
}

std::vector<ScheduledBlockRef> MirnArch::trimSittingsAfterDrag(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID,
                                                               platform::Date landedStart, bool multiSitting, double remaining,
                                                               const ScheduledBlockRef& underWay)
{
    return trimDraggedSittings(blocks, taskID, landedStart, multiSitting, remaining, underWay);
}

}  // namespace mirn
