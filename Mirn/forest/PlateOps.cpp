/*
 * Orders drawing operations by depth, derives session keys, and adjusts what miniature builders
 * return. The adjusting methods work on a copy and leave their source unchanged.
 */
#include "forest/PlateOps.h"

#include <QByteArray>
#include <algorithm>
#include <cmath>

namespace mirn {

namespace PlateOps {

double depth(const PlateOp& op) {
    return std::visit([](const auto& o) { return o.zAnchorY; }, op);
}

void sortByDepth(std::vector<PlateOp>& ops) {
    // A NaN depth never compares, so it must not reach the sort: such ops keep their places and the
    // defined ones are ordered among the remaining places.
    std::vector<std::size_t> places;
    std::vector<PlateOp> defined;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        if (!std::isnan(depth(ops[i]))) {
            places.push_back(i);
            defined.push_back(ops[i]);
        }
    }
    // Equal depths keep the order in which they were added. Depths 5, NaN, 2 become 2, NaN, 5.
    std::stable_sort(defined.begin(), defined.end(), [](const PlateOp& a, const PlateOp& b) { return depth(a) < depth(b); });
    for (std::size_t k = 0; k < places.size(); ++k)
        ops[places[k]] = std::move(defined[k]);
}

std::uint64_t sessionKey(const QUuid& sessionID) {
    const QByteArray bytes = sessionID.toRfc4122();
    std::uint64_t h = 0xCBF29CE484222325ULL;
    for (const char c : bytes) {
        // Plain char may be signed; without the cast, bytes from 0x80 up would sign-extend and
        // flip the high bits of the hash.
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ULL;
    }
    return h == 0 ? ~std::uint64_t{0} : h;
}

}  // namespace PlateOps

// Indices point into washOps as given, so the list must be sorted beforehand; reordering it later
// would make them wrong.
PlateCell::PlateCell(std::vector<PlateOp> ink, std::vector<PlateOp> wash) : inkOps(std::move(ink)), washOps(std::move(wash)) {
    for (std::size_t i = 0; i < washOps.size(); ++i) {
        const auto* stamp = std::get_if<WashStampOp>(&washOps[i]);
        if (!stamp || !stamp->isBedFeature)
            nonBedWashIndices.push_back(static_cast<int>(i));
    }
}

MiniatureOps MiniatureOps::stamped(std::uint64_t sessionKey) const {
    MiniatureOps out = *this;
    // Key 0 means no session and leaves existing keys alone.
    if (sessionKey == 0)
        return out;
    for (auto* list : {&out.ink, &out.wash})
        for (auto& op : *list)
            if (auto* stroke = std::get_if<InkStrokeOp>(&op))
                stroke->sessionKey = sessionKey;
    return out;
}

MiniatureOps MiniatureOps::modulatingWashes(double a, double b, double c, double q, double r, double ceiling) const {
    if (a == 1.0 && b == 1.0 && c == 1.0 && q == 1.0 && r == 0.0)
        return *this;
    MiniatureOps out = *this;
    // The NaN test comes first because std::min would pass NaN through.
    const double aspectFactor = (std::isnan(q) || q < 0.2) ? 0.2 : std::min(q, 1.0);
    for (auto& op : out.wash) {
        if (auto* stamp = std::get_if<WashStampOp>(&op)) {
            // With radius 100, factor 1.5 and ceiling 120 the result is 120; a negative factor
            // gives 0.
            stamp->radius = std::min(ceiling, stamp->radius * std::max(0.0, b));
            stamp->rotation = stamp->rotation + r;
            // Each factor is clamped separately, so two negatives cannot multiply into a positive
            // opacity.
            stamp->opacity = stamp->opacity * (std::max(0.0, a) * std::max(0.0, c));
            stamp->aspect = stamp->aspect * aspectFactor;
        }
    }
    return out;
}

}  // namespace mirn
