/*
 * Turns one finished sitting on a block into a SittingRecord and saves it through the model
 * context. The outcome is derived from planned and wall seconds and the completed flag; active
 * seconds are stored beside it without entering that decision. The chain position comes from the
 * plan lists as they stand at the call, so the same block can get another index or count once
 * those lists change.
 */
#include "state/MirnArch.h"

#include "model/SittingRecord.h"
#include "platform/StoreError.h"
#include "state/SessionOutcome.h"

#include <cmath>

namespace mirn {

namespace {

// A value that is no finite number is stored as 0.
double storedSittingSeconds(double seconds)
{
    return std::isfinite(seconds) ? seconds : 0.0;
}

}  // namespace

void MirnArch::classifySessionOutcome(const ScheduledBlock& block, platform::Date start, platform::Date end, bool inferred,
                                      bool completedTask, double activeSeconds)
{
    platform::ModelContext* context = modelContext_;
    if (!context)
        return;
    const double wallSeconds = sittingWallSeconds(start, end);
    const double plannedSeconds = block.duration();
    const auto [chainIndex, chainCount] = chainPosition(block);

    auto record = std::make_shared<SittingRecord>();
    record->setId(QUuid::createUuid());
    record->setTaskID(block.taskID());
    // QUuid writes lower case by default; whatever matches on this field has to use the same
    // upper-case form.
    record->setBlockID(block.id().toString(QUuid::WithoutBraces).toUpper());
    record->setStartedAt(start);
    record->setEndedAt(end);
    record->setPlannedSeconds(storedSittingSeconds(plannedSeconds));
    record->setWallSeconds(storedSittingSeconds(wallSeconds));
    // Negative, zero and NaN values fail the comparison and become 0; an infinite one passes it
    // and is zeroed by the helper.
    record->setActiveSeconds(activeSeconds > 0.0 ? storedSittingSeconds(activeSeconds) : 0.0);
    // A block without a load is stored as 0.5, which a reader cannot tell from a real 0.5.
    record->setCognitiveLoad(block.cognitiveLoad.value_or(0.5));
    record->setProvenanceRaw(inferred ? QString(SittingProvenance::inferred) : QString(SittingProvenance::measured));
    record->setOutcomeRaw(QString(sittingOutcome(plannedSeconds, wallSeconds, completedTask)));
    record->setChainIndex(chainIndex);
    record->setChainCount(chainCount);
    try {
        context->insert(record);
        context->save();
    } catch (const platform::StoreError&) {
        // The record stays in the context and goes with the next save that succeeds.
    }
}

// The candidates are borrowed pointers, good for this call while the member lists hold the blocks.
// A block present in several lists is passed on several times.
std::pair<int, int> MirnArch::chainPosition(const ScheduledBlock& block) const
{
    const platform::Calendar current = calendar();
    std::vector<const ScheduledBlock*> candidates;
    for (const ScheduledBlockRef& ghost : ghostBlocks_)
        candidates.push_back(ghost.get());
    // Sealed days are found by exact start of day, so the block's time has to be reduced to it
    // first.
    if (const auto sealed = sealedSchedules.find(current.startOfDay(block.scheduledTime())); sealed != sealedSchedules.end()) {
        for (const ScheduledBlockRef& kept : sealed->second)
            candidates.push_back(kept.get());
    }
    for (const ScheduledBlockRef& done : completedTodayBlocks_)
        candidates.push_back(done.get());
    const SittingChainPosition position = sittingChainPosition(block, candidates, current);
    return {position.index, position.count};
}

}  // namespace mirn
