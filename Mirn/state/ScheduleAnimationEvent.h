#pragma once

#include "model/ScheduledBlock.h"

#include <QString>
#include <QUuid>
#include <set>
#include <vector>

namespace mirn {

// The announcement that the plan changed: the week grid animates the blocks of the named tasks
// leaving and arriving, and may offer to undo the change. A new `id` per change; the grid clears
// the published event by that id once its animation is over.
struct ScheduleAnimationEvent {
    QUuid id;
    std::set<QString> affectedTaskIDs;
    bool showsUndoBanner = false;
    std::vector<ScheduledBlockRef> previousBlocks;  // the plan before the change

    // A fresh id for the given change.
    static ScheduleAnimationEvent make(std::set<QString> affectedTaskIDs, bool showsUndoBanner,
                                       std::vector<ScheduledBlockRef> previousBlocks);

    // Same id, same task set, same banner flag and the previous blocks equal one by one under the
    // block equality.
    bool operator==(const ScheduleAnimationEvent& other) const;
};

}  // namespace mirn
