/*
 * Measures and labels a sitting, and finds a block's place among its task's blocks of the same
 * day. The functions share no state: the wall seconds are handed to sittingOutcome() by the
 * caller, and the chain position is worked out independently.
 */
#include "state/SessionOutcome.h"

#include "model/ScheduledBlock.h"
#include "scheduling/BlockPredicates.h"

#include <QUuid>
#include <algorithm>
#include <set>

namespace mirn {

double sittingWallSeconds(platform::Date start, platform::Date end)
{
    const double wall = end - start;
    // A NaN difference fails the comparison and so gives 0 too.
    return wall > 0.0 ? wall : 0.0;
}

QLatin1StringView sittingOutcome(double plannedSeconds, double wallSeconds, bool completedTask)
{
    if (completedTask)
        return SittingOutcome::completedTask;
    // A plan that is no positive number gives nothing to judge against.
    if (!(plannedSeconds > 0.0))
        return SittingOutcome::unknown;
    // Both limits are exclusive. For a plan of 1500 seconds, 1440 to 1560 count as the planned
    // end, 1561 as past it and 1439 as early.
    if (wallSeconds > plannedSeconds + kSittingOutcomeToleranceSeconds)
        return SittingOutcome::ranPast;
    if (wallSeconds < plannedSeconds - kSittingOutcomeToleranceSeconds)
        return SittingOutcome::stoppedEarly;
    return SittingOutcome::ranToPlannedEnd;
}

SittingChainPosition sittingChainPosition(const ScheduledBlock& block, const std::vector<const ScheduledBlock*>& candidates,
                                          const platform::Calendar& calendar)
{
    std::vector<const ScheduledBlock*> all = candidates;
    all.push_back(&block);
    std::vector<const ScheduledBlock*> chain;
    std::set<QUuid> seen;
    for (const ScheduledBlock* candidate : all) {
        if (!candidate || candidate->taskID() != block.taskID() || !isPlainWorkBlock(*candidate)
            || !calendar.isSameDay(candidate->scheduledTime(), block.scheduledTime()))
            continue;
        // Ids are noted only after the filters, so a rejected copy does not shut out a later one
        // that fits.
        if (!seen.insert(candidate->id()).second)
            continue;
        chain.push_back(candidate);
    }
    std::stable_sort(chain.begin(), chain.end(), [](const ScheduledBlock* a, const ScheduledBlock* b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    SittingChainPosition position;
    const auto found = std::find_if(chain.begin(), chain.end(), [&block](const ScheduledBlock* b) { return b->id() == block.id(); });
    // The block is missing from the chain when it fails the filter itself; it then reports index
    // 0.
    position.index = found == chain.end() ? 0 : static_cast<int>(found - chain.begin());
    position.count = chain.size() >= 2 ? static_cast<int>(chain.size()) : 1;
    return position;
}

}  // namespace mirn
