/*
 * Decides how the ink of newly added sessions appears on a map. Each branch holding such a session
 * is split into a walked and a settled piece, and a frontier field is built over each set of
 * pieces. Plate operations are then judged against both fields and sorted into parts that are
 * settled, drawn along the path, or faded in as linework or pigment, with the results remembered
 * per cell. Revealing a part is a pure function of the part, the run and the position x within it,
 * so it can be evaluated for any x in any order.
 */
#include "forest/InkFlowGrowth.h"

#include "forest/ForestBranches.h"
#include "forest/ForestMap.h"
#include "forest/ForestWorld.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace mirn {

namespace {

constexpr std::uint64_t kGrowthPathSalt = 0xDE704EULL;

// Eases 0..1 onto 0..1 with a flat slope at both ends: 0.25 gives about 0.156 and 0.5 gives 0.5.
// Callers clamp first, because the curve leaves that range outside it.
double growthSmooth(double v) { return v * v * (3.0 - 2.0 * v); }

double growthClamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// Distance from the plane's origin, the measure by which paths are revealed outwards.
double growthRadius(ForestPoint p) { return std::hypot(p.x, p.y); }

// Rectangles that only share an edge do not meet.
bool growthOverlaps(const ForestRect& a, const ForestRect& b) {
    return a.minX < b.maxX && b.minX < a.maxX && a.minY < b.maxY && b.minY < a.maxY;
}

// Projects the point on the segment and clamps to its ends. For p (5, 3) and a segment from (0, 0)
// to (4, 0), t = 20 / 16 becomes 1 and the distance is measured to (4, 0). A segment of no length
// is treated as a point, which avoids dividing by zero.
double growthSegmentDistance(ForestPoint p, ForestPoint a, ForestPoint b) {
    const double vx = b.x - a.x;
    const double vy = b.y - a.y;
    const double len2 = vx * vx + vy * vy;
    if (len2 <= 0.0)
        return std::hypot(p.x - a.x, p.y - a.y);
    const double t = growthClamp01(((p.x - a.x) * vx + (p.y - a.y) * vy) / len2);
    return std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
}

// Both ends are inclusive and must be valid indices with from <= to. The path is generated anew
// from the piece's own points, with a seed that depends on the habit and the map but not on the
// range.
Branch growthPiece(const Branch& branch, std::size_t from, std::size_t to, const ForestWorld::Lake& lake, std::uint64_t mapSeed) {
    Branch piece;
    piece.habitID = branch.habitID;
    piece.domain = branch.domain;
    piece.secondary = branch.secondary;
    piece.baseBearing = branch.baseBearing;
    piece.isSettled = branch.isSettled;
    piece.points.assign(branch.points.begin() + static_cast<std::ptrdiff_t>(from), branch.points.begin() + static_cast<std::ptrdiff_t>(to) + 1);
    piece.path = BranchGenerator::path(piece.points, lake, ForestRandom::idLow(branch.habitID) ^ mapSeed ^ kGrowthPathSalt);
    return piece;
}

}  // namespace

InkFlowGrowth::InkFlowGrowth(std::vector<Stretch> stretches, bool isWholePlate, bool isAppend, std::unordered_set<std::uint64_t> deltaKeys,
                             std::vector<ForestRect> touched, double nearRadius, double farRadius, FrontierField walked,
                             FrontierField settled, std::uint64_t seed)
    : m_stretches(std::move(stretches)), m_isWholePlate(isWholePlate), m_isAppend(isAppend), m_deltaKeys(std::move(deltaKeys)),
      m_touched(std::move(touched)), m_nearRadius(nearRadius), m_farRadius(farRadius), m_walked(std::move(walked)),
      m_settled(std::move(settled)), m_seed(seed) {}

ForestLifecycleClock InkFlowGrowth::build(const std::vector<HabitSession>& sessions, const InkPlate& plate, bool reduceMotion) {
    return build(sessions, plate.map(), reduceMotion);
}

// Returns an empty clock when there are no sessions or none of them lies on a branch. The run is
// sized by the number of sessions passed in, not by how many were found on the map.
ForestLifecycleClock InkFlowGrowth::build(const std::vector<HabitSession>& sessions, const ForestMap& map, bool reduceMotion) {
    if (sessions.empty())
        return {};
    std::shared_ptr<InkFlowGrowth> growth = make(sessions, map);
    if (!growth)
        return {};
    ForestLifecycleClock clock;
    clock.run = ForestLifecycleClock::runFor(sessions.size(), growth->isAppend(), reduceMotion);
    clock.growth = std::move(growth);
    return clock;
}

// Returns null when no branch holds a point of the given sessions, so a growth that exists has at
// least one stretch.
std::shared_ptr<InkFlowGrowth> InkFlowGrowth::make(const std::vector<HabitSession>& sessions, const ForestMap& map) {
    std::unordered_set<std::uint64_t> deltaKeys;
    for (const HabitSession& s : sessions)
        deltaKeys.insert(PlateOps::sessionKey(s.id));
    if (deltaKeys.empty())
        return nullptr;
    const ForestWorld::Lake lake = ForestWorld::lake(map.seed);
    bool isAppend = true;
    bool isWholePlate = true;
    std::vector<Branch> walkedBranches;
    std::vector<Branch> settledBranches;
    std::vector<Stretch> stretches;
    std::vector<ForestRect> touched;
    double nearAll = std::numeric_limits<double>::infinity();
    double farAll = 0.0;
    for (const Branch& branch : map.branches) {
        std::vector<std::size_t> fresh;
        for (std::size_t k = 0; k < branch.points.size(); ++k)
            if (deltaKeys.contains(PlateOps::sessionKey(branch.points[k].sessionID)))
                fresh.push_back(k);
        // A branch without new points counts as settled in full.
        if (fresh.empty()) {
            settledBranches.push_back(branch);
            continue;
        }
        const std::size_t first = fresh.front();
        const std::size_t last = fresh.back();
        // Appending means the new points form an unbroken tail. Of six points, new ones at 4 and 5
        // qualify; 2 and 3, or 2, 4 and 5, do not.
        if (last != branch.points.size() - 1 || fresh.size() != last - first + 1)
            isAppend = false;
        // The last old point belongs to both pieces, so the new trail starts where the settled one
        // ends. With new points 3 to 5, the walked piece is 2 to 5 and the settled one 0 to 2.
        // When the first point is itself new, the settled piece is that single point.
        const std::size_t from = first > 0 ? first - 1 : 0;
        // Stays true only while each grown branch has at most one old point before its first new
        // one; path timing then uses one common radius range.
        if (first > 1)
            isWholePlate = false;
        walkedBranches.push_back(growthPiece(branch, from, last, lake, map.seed));
        settledBranches.push_back(growthPiece(branch, 0, from, lake, map.seed));

        Stretch stretch;
        stretch.near = std::numeric_limits<double>::infinity();
        ForestRect box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
        for (std::size_t k = from; k <= last; ++k) {
            const ForestPoint p = branch.points[k].position;
            stretch.points.push_back(p);
            const double r = growthRadius(p);
            stretch.near = std::min(stretch.near, r);
            stretch.far = std::max(stretch.far, r);
            box = {std::min(box.minX, p.x), std::min(box.minY, p.y), std::max(box.maxX, p.x), std::max(box.maxY, p.y)};
        }
        stretch.far = std::max(stretch.far, stretch.near);
        touched.push_back({box.minX - kTouchMargin, box.minY - kTouchMargin, box.maxX + kTouchMargin, box.maxY + kTouchMargin});
        nearAll = std::min(nearAll, stretch.near);
        farAll = std::max(farAll, stretch.far);
        stretches.push_back(std::move(stretch));
    }
    if (stretches.empty())
        return nullptr;
    // The minimum is still infinite only if no point had a finite radius; zero keeps infinity out
    // of the path timing.
    const double nearRadius = std::isinf(nearAll) ? 0.0 : nearAll;
    const double farRadius = std::max(nearRadius, farAll);
    // Both fields must keep the wash radius no larger than the ink radius, or their constructor
    // aborts. The settled field's radii are read back later to judge which operations were already
    // visible.
    FrontierField walked(walkedBranches, map.seed, ForestPoint{0, 0}, 0.0, 90.0, 170.0, 0.0);
    FrontierField settled(settledBranches, map.seed, ForestPoint{0, 0}, 40.0, 90.0, 170.0, 0.0);
    return std::shared_ptr<InkFlowGrowth>(new InkFlowGrowth(std::move(stretches), isWholePlate, isAppend, std::move(deltaKeys),
                                                            std::move(touched), nearRadius, farRadius, std::move(walked), std::move(settled),
                                                            map.seed));
}

// A stroke's bounds already include its half width; a wash stamp gets the square around its
// circle.
ForestRect InkFlowGrowth::extent(const PlateOp& op) {
    if (const auto* s = std::get_if<InkStrokeOp>(&op))
        return s->bounds;
    const auto& w = std::get<WashStampOp>(op);
    return {w.center.x - w.radius, w.center.y - w.radius, w.center.x + w.radius, w.center.y + w.radius};
}

bool InkFlowGrowth::touches(const ForestRect& rect) const {
    return std::any_of(m_touched.begin(), m_touched.end(), [&](const ForestRect& r) { return growthOverlaps(r, rect); });
}

// Returns null for a cell that meets no touched rectangle. Otherwise the memo is trusted when both
// list sizes match, so a caller must not change an operation while keeping the counts the same.
// The pointer refers into the memo, and recomputing the same cell overwrites what it shows.
const InkFlowGrowth::CellParts* InkFlowGrowth::cellParts(std::int64_t x, std::int64_t y, const std::vector<PlateOp>& ink,
                                                         const std::vector<PlateOp>& wash) {
    const CellCoord cell{x, y};
    if (!touches(cell.rect()))
        return nullptr;
    auto it = m_memo.find(cell);
    if (it != m_memo.end() && it->second.inkCount == ink.size() && it->second.washCount == wash.size())
        return &it->second.parts;
    ++m_partComputations;
    MemoEntry entry{ink.size(), wash.size(), {parts(ink), parts(wash)}};
    it = m_memo.insert_or_assign(cell, std::move(entry)).first;
    return &it->second.parts;
}

// True means that asking for the parts with these counts will compute nothing, which includes
// untouched cells.
bool InkFlowGrowth::knowsParts(std::int64_t x, std::int64_t y, std::size_t inkCount, std::size_t washCount) const {
    const CellCoord cell{x, y};
    if (!touches(cell.rect()))
        return true;
    const auto it = m_memo.find(cell);
    return it != m_memo.end() && it->second.inkCount == inkCount && it->second.washCount == washCount;
}

// The point must be within reach of the walked trail and strictly closer to it than to the settled
// one; a tie goes to the settled trail.
bool InkFlowGrowth::liesOnNewTrail(ForestPoint p) const {
    const auto walked = m_walked.nearest(p);
    if (!walked || walked->distance > kPathReach)
        return false;
    const auto settled = m_settled.nearest(p);
    return !settled || settled->distance > walked->distance;
}

// Anchors in the same 16 by 16 square share one offset, so it is stable for a given seed. A unit
// value of 0.75 maps to (1.5 - 1) * 18 = 9. The cast goes through a signed integer because
// converting a negative double straight to unsigned is undefined.
double InkFlowGrowth::groupJitter(ForestPoint anchor) const {
    const auto cx = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(anchor.x / 16.0)));
    const auto cy = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(anchor.y / 16.0)));
    std::uint64_t h = m_seed * ForestRandom::G;
    h ^= cx;
    h *= ForestRandom::C1;
    h ^= cy;
    h *= ForestRandom::C2;
    h ^= 0xF12717ULL;
    h += ForestRandom::G;
    std::uint64_t z = (h ^ (h >> 30)) * ForestRandom::C1;
    z = (z ^ (z >> 27)) * ForestRandom::C2;
    z ^= z >> 31;
    return (2.0 * ForestRandom::unitOf(z) - 1.0) * 18.0;
}

// Places a stroke within the path phase by the radii of its two ends. With near 100 and far 260,
// the padded range is 80 to 280; a stroke from radius 120 to 140 starts at 0.2 and takes 0.1 of
// the phase. The 2.5 minimum gives strokes that run around the origin a share above zero. The
// stroke must have points.
InkFlowGrowth::Part InkFlowGrowth::pathPart(const InkStrokeOp& stroke, ForestPoint mid) const {
    double near = m_nearRadius;
    double far = m_farRadius;
    // With several stretches on a partly old plate, each one grows over its own radius range
    // instead of the common one.
    if (!m_isWholePlate && m_stretches.size() >= 2) {
        if (const auto k = nearestStretch(mid)) {
            near = m_stretches[*k].near;
            far = m_stretches[*k].far;
        }
    }
    const double lo = near - 20.0;
    const double hi = far + 20.0;
    const double span = std::max(1.0, hi - lo);
    const double d1 = growthRadius(stroke.points.front());
    const double d2 = growthRadius(stroke.points.back());
    const double dmin = std::min(d1, d2);
    const double dmax = std::max(d1, d2);
    return Part::path((dmin - lo) / span, std::max((dmax - dmin) / span, 2.5 / span));
}

// The result lines up with the input by index, and an operation that no rule below claims stays
// settled.
std::vector<InkFlowGrowth::Part> InkFlowGrowth::parts(const std::vector<PlateOp>& ops) const {
    std::vector<Part> out(ops.size());
    // The operations of one miniature share their depth key; each group is judged at one anchor.
    std::map<double, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        // An undefined depth has no anchor to judge by: the operation stays settled.
        const double z = PlateOps::depth(ops[i]);
        if (std::isfinite(z))
            groups[z].push_back(i);
    }
    const double inkRadius = m_settled.inkRadius();
    const double washRadius = m_settled.washRadius();
    // Zero on the new trail, rising to 1 at the rank reach or beyond; a higher rank appears later.
    auto rankAt = [&](ForestPoint p) {
        const auto walked = m_walked.nearest(p);
        return walked ? growthClamp01(walked->distance / kRankReach) : 1.0;
    };
    for (const auto& [z, members] : groups) {
        double left = std::numeric_limits<double>::infinity();
        double right = -std::numeric_limits<double>::infinity();
        for (std::size_t i : members) {
            const ForestRect r = extent(ops[i]);
            left = std::min(left, r.minX);
            right = std::max(right, r.maxX);
        }
        // The group's anchor is the middle of its horizontal extent at its depth. If that is not
        // finite, the whole group stays settled.
        const ForestPoint anchor{(left + right) / 2.0, z};
        if (!std::isfinite(anchor.x))
            continue;
        const double jitter = groupJitter(anchor);
        // The group shares this distance and jitter so that its parts are judged alike. A settled
        // trail 160 away with jitter 12 gives 172, beyond the ink radius of 170, so the linework
        // fades in; with jitter 5 it stays.
        const auto settledNear = m_settled.nearest(anchor);
        for (std::size_t i : members) {
            if (const auto* stroke = std::get_if<InkStrokeOp>(&ops[i])) {
                if (stroke->points.empty())
                    continue;
                const ForestPoint mid = stroke->points[stroke->points.size() / 2];
                // The order matters: a stroke on the new trail is drawn along the path even if it
                // also carries a new session's key. Keyed strokes off the trail rank by their own
                // middle, the rest by the group's anchor.
                if (liesOnNewTrail(mid))
                    out[i] = pathPart(*stroke, mid);
                else if (stroke->sessionKey != 0 && m_deltaKeys.contains(stroke->sessionKey))
                    out[i] = Part::linework(rankAt(mid));
                else if (!(settledNear && settledNear->distance + jitter <= inkRadius))
                    out[i] = Part::linework(rankAt(anchor));
            } else {
                const auto& wash = std::get<WashStampOp>(ops[i]);
                // Wash on the new trail takes rank 0 and so starts as soon as the pigment phase
                // does.
                if (liesOnNewTrail(wash.center))
                    out[i] = Part::pigment(0.0);
                else if (!(settledNear && settledNear->distance + jitter <= washRadius))
                    out[i] = Part::pigment(rankAt(anchor));
            }
        }
    }
    return out;
}

// Empty only when there are no stretches; equal distances keep the earlier stretch. A stretch of
// one point has no segment, so it is measured directly.
std::optional<std::size_t> InkFlowGrowth::nearestStretch(ForestPoint p) const {
    std::optional<std::size_t> best;
    double bestDistance = std::numeric_limits<double>::infinity();
    for (std::size_t k = 0; k < m_stretches.size(); ++k) {
        const auto& pts = m_stretches[k].points;
        double d = std::numeric_limits<double>::infinity();
        if (pts.size() == 1)
            d = std::hypot(p.x - pts[0].x, p.y - pts[0].y);
        for (std::size_t i = 0; i + 1 < pts.size(); ++i)
            d = std::min(d, growthSegmentDistance(p, pts[i], pts[i + 1]));
        if (!best || d < bestDistance) {
            best = k;
            bestDistance = d;
        }
    }
    return best;
}

// The path phase comes first, then linework, then pigment, each starting where the previous one
// ends. Without a run, or for a settled part, the default reveal is returned.
InkFlowReveal InkFlowGrowth::reveal(const Part& part, const std::optional<ForestLifecycleClock::Run>& run, double x) {
    if (!run || part.kind == Part::Kind::settled)
        return {};
    if (run->kind == ForestLifecycleClock::Run::Kind::crossFade) {
        const double l = run->duration > 0.0 ? growthClamp01(x / run->duration) : (x >= 0.0 ? 1.0 : 0.0);
        const double t = growthSmooth(l);
        return {1.0, t, 0.85 + 0.15 * t};
    }
    const double P = run->path;
    const double L = run->linework;
    const double G = run->pigment;
    // A window of no length acts as a step at its start instead of dividing by zero.
    auto windowed = [x](double start, double window) {
        return window > 0.0 ? growthClamp01((x - start) / window) : (x >= start ? 1.0 : 0.0);
    };
    switch (part.kind) {
    case Part::Kind::path: {
        const double p = P > 0.0 ? growthClamp01(x / P) : (x >= 0.0 ? 1.0 : 0.0);
        // Strokes share one eased progress and each takes its own slice: from 0.2 with span 0.1 is
        // half drawn at progress 0.25.
        const double drawn = part.span > 0.0 ? growthClamp01((growthSmooth(p) - part.from) / part.span) : (growthSmooth(p) >= part.from ? 1.0 : 0.0);
        return {drawn, 1.0, 1.0};
    }
    case Part::Kind::linework: {
        // Rank delays the start, but the last fade still ends with the phase. With P = 2, L = 1.5
        // and rank 0.5, the fade runs from 2.5 to 3; rank 1 ends at 3.5.
        const double r = windowed(P + part.rank * std::max(L - 0.5, 0.0), std::min(L, 0.5));
        return {1.0, growthSmooth(r), 1.0};
    }
    case Part::Kind::pigment: {
        // Same scheme with a fade of up to 0.9, while the third value grows from 0.85 to 1 along
        // with the second.
        const double t = growthSmooth(windowed(P + L + part.rank * std::max(G - 0.9, 0.0), std::min(G, 0.9)));
        return {1.0, t, 0.85 + 0.15 * t};
    }
    case Part::Kind::settled:
        break;
    }
    return {};
}

}  // namespace mirn
