/*
 * Stamps schedule change events with a random id and compares them, so events from two separate
 * calls differ even when they describe the same change.
 */
#include "state/ScheduleAnimationEvent.h"

namespace mirn {

ScheduleAnimationEvent ScheduleAnimationEvent::make(std::set<QString> affectedTaskIDs, bool showsUndoBanner,
                                                    std::vector<ScheduledBlockRef> previousBlocks)
{
    return ScheduleAnimationEvent{QUuid::createUuid(), std::move(affectedTaskIDs), showsUndoBanner,
                                  std::move(previousBlocks)};
}

bool ScheduleAnimationEvent::operator==(const ScheduleAnimationEvent& other) const
{
    // The block lists are compared last, only when everything before them matches.
    return id == other.id && affectedTaskIDs == other.affectedTaskIDs && showsUndoBanner == other.showsUndoBanner
        && ScheduledBlock::sameBlocks(previousBlocks, other.previousBlocks);
}

}  // namespace mirn
