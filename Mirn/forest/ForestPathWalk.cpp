/*
 * Looks up the walked branch and node in whichever map is passed in, and moves the walk along it.
 * Only an id and an index are stored, so a replaced map leaves no dangling pointer.
 */
#include "forest/ForestPathWalk.h"

#include "forest/ForestMap.h"

#include <QLocale>
#include <algorithm>

namespace mirn {

const Branch* ForestPathWalk::focusedBranch(const ForestMap& map) const {
    if (!focusedBranchID)
        return nullptr;
    for (const Branch& branch : map.branches)
        if (branch.habitID == *focusedBranchID)
            return &branch;
    return nullptr;
}

std::optional<BranchPoint> ForestPathWalk::focusedPoint(const ForestMap& map) const {
    const Branch* branch = focusedBranch(map);
    // The index may be out of range, because starting a walk stores it unchecked and the map can
    // change meanwhile.
    if (!branch || focusedNodeIndex < 0 || focusedNodeIndex >= static_cast<int>(branch->points.size()))
        return std::nullopt;
    return branch->points[static_cast<std::size_t>(focusedNodeIndex)];
}

std::optional<ForestPoint> ForestPathWalk::walk(const ForestMap& map, int step) {
    const Branch* branch = focusedBranch(map);
    if (!branch || branch->points.empty())
        return std::nullopt;
    const int count = static_cast<int>(branch->points.size());
    // Clamping also pulls in a stale index: with 5 nodes, index 9 and step -1 give 8, held to 4.
    focusedNodeIndex = std::max(std::min(focusedNodeIndex + step, count - 1), 0);
    return branch->points[static_cast<std::size_t>(focusedNodeIndex)].position;
}

QString ForestPathWalk::nodeDate(platform::Date date) {
    return QLocale().toString(date.toQDateTime().toLocalTime().date(), QStringLiteral("d MMM yyyy"));
}

QString ForestPathWalk::caption(int step, int count) {
    return QStringLiteral("\u2190 \u2192 walk this path   \u00B7   step %1 of %2   \u00B7   release").arg(step).arg(count);
}

}  // namespace mirn
