#pragma once

#include "forest/ForestBranches.h"

#include <QString>
#include <QUuid>
#include <optional>

namespace mirn {

struct ForestMap;

// Walking one practice's path on the full forest map, one session's node at a time.
struct ForestPathWalk {
    std::optional<QUuid> focusedBranchID;
    // Kept when the walk ends; meaningful only while a branch is focused.
    int focusedNodeIndex = 0;

    // The first branch of the map with the focused id; none when nothing is walked or it is gone.
    const Branch* focusedBranch(const ForestMap& map) const;
    // The walked node; none when the index lies outside the branch.
    std::optional<BranchPoint> focusedPoint(const ForestMap& map) const;
    // Steps by -1 or +1, held within the path's ends; the node to glide to, none when nothing is walked.
    std::optional<ForestPoint> walk(const ForestMap& map, int step);
    void begin(const QUuid& habitID, int index) {
        focusedBranchID = habitID;
        focusedNodeIndex = index;
    }
    void release() { focusedBranchID.reset(); }

    // "d MMM yyyy" in the current locale and time zone.
    static QString nodeDate(platform::Date date);
    // The hint's button: where the walk stands, N of M.
    static QString caption(int step, int count);
};

}  // namespace mirn
