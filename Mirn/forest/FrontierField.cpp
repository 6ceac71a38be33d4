/*
 * Answers how far a point is from the nearest branch segment and who owns that segment, then turns
 * the distance into a plate stage or a tone. The constructor files each segment in a grid of
 * buckets and in a bounding box tree. The nearest query tries the tree first and falls back on a
 * search through rings of grid cells, whose answer is the reference. Both stage and tone add the
 * same jitter to the distance, so their washed areas share one ragged edge. The query methods
 * change nothing after construction.
 */
#include "forest/FrontierField.h"

#include "forest/ForestBranches.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace mirn {

namespace {
constexpr double kFrontierCell = 220.0;
// The tree's answer stands in for the ring search's only this far from a ring's border, where the
// rounding of a cell's bounds could have changed which segments the rings see.
constexpr double kBorderSlack = 1e-6;
constexpr std::uint32_t kLeafSize = 6;

// The offset from p to the segment's point nearest it.
struct Offset {
    double dx;
    double dy;
};
// Projects p onto the segment and clamps to its ends. For a segment from (0, 0) to (10, 0) and p
// at (4, 3), t is 0.4 and the offset (0, 3). A segment of zero length keeps t at 0 and acts as a
// point, which avoids a division by zero.
inline Offset offsetTo(ForestPoint p, const FrontierField::IndexedSegment& s) {
    const double vx = s.b.x - s.a.x;
    const double vy = s.b.y - s.a.y;
    const double L = vx * vx + vy * vy;
    double t = 0.0;
    if (L > 0.0) {
        t = ((p.x - s.a.x) * vx + (p.y - s.a.y) * vy) / L;
        t = t < 0.0 ? 0.0 : (t >= 1.0 ? 1.0 : t);
    }
    return {p.x - (s.a.x + t * vx), p.y - (s.a.y + t * vy)};
}

// Keeps the nearest (distance, owner). The square of an offset rules a segment out before its
// hypot is taken only when it lies beyond the best by more than any rounding.
struct NearestKeeper {
    std::optional<FrontierField::Nearest> best;
    double ruledOutBeyond = std::numeric_limits<double>::infinity();

    void offer(ForestPoint p, const FrontierField::IndexedSegment& s) {
        const Offset o = offsetTo(p, s);
        if (o.dx * o.dx + o.dy * o.dy > ruledOutBeyond)
            return;
        const double d = std::hypot(o.dx, o.dy);
        // Equal distances are settled by owner, so the result does not depend on the order in
        // which segments are offered. Offering the same segment twice changes nothing, which
        // matters because a segment can sit in several buckets.
        if (!best || d < best->distance || (d == best->distance && FrontierField::ownerLess(s.owner, best->owner))) {
            best = FrontierField::Nearest{d, s.owner};
            const double reach = d + kBorderSlack;
            ruledOutBeyond = reach * reach;
        }
    }
};

std::int64_t frontierCellOf(double v) { return static_cast<std::int64_t>(std::floor(v / kFrontierCell)); }

std::string_view frontierDomainRaw(PracticeDomain domain) {
    for (const auto& [value, raw] : RawValues<PracticeDomain>::table)
        if (value == domain)
            return raw;
    return {};
}
}  // namespace

std::int64_t FrontierField::bucketKey(std::int64_t x, std::int64_t y) {
    // Cells of a forest stay far inside 32 bits.
    return (x << 32) ^ (y & 0xFFFFFFFFLL);
}

FrontierField::FrontierField(const std::vector<Branch>& branches, std::uint64_t seed, ForestPoint clearingCenter,
                             double clearingRadius, double washRadius, double inkRadius, double toneRadius)
    : m_clearingCenter(clearingCenter), m_clearingRadius(clearingRadius), m_washRadius(washRadius), m_inkRadius(inkRadius),
      m_toneRadius(toneRadius), m_seed(seed) {
    // A tone radius of 0 means no tone and is exempt. The order of the radii matters because stage
    // and tone test the wash radius first.
    if (washRadius > inkRadius || (toneRadius != 0.0 && washRadius > toneRadius))
        qFatal("FrontierField: wash radius beyond the ink or tone radius");
    for (const Branch& branch : branches) {
        const TrailOwner owner{branch.domain, branch.isSettled};
        // Written as k + 1 < size so that an empty branch does not wrap the unsigned size;
        // branches with fewer than two points add no segments.
        for (std::size_t k = 0; k + 1 < branch.points.size(); ++k) {
            const ForestPoint a = branch.points[k].position;
            const ForestPoint b = branch.points[k + 1].position;
            // Files the segment under every cell its bounding box touches, even those the line
            // itself misses. From (210, 10) to (230, 230) that is four cells.
            for (std::int64_t x = frontierCellOf(std::min(a.x, b.x)); x <= frontierCellOf(std::max(a.x, b.x)); ++x)
                for (std::int64_t y = frontierCellOf(std::min(a.y, b.y)); y <= frontierCellOf(std::max(a.y, b.y)); ++y)
                    m_buckets[bucketKey(x, y)].push_back({a, b, owner});
            m_segments.push_back({a, b, owner});
        }
    }
    // Jitter can shorten a distance by up to 18, so the rings must reach that far past the larger
    // radius. With an ink radius of 400 and no tone, 418 / 220 rounds up to 2, plus 1 gives 3
    // rings.
    m_searchRingCap = static_cast<int>(std::ceil((std::max(inkRadius, toneRadius) + 18.0) / kFrontierCell)) + 1;
    buildTree();
}

// Leaves m_nodes empty when no tree can be built, which treeSearch reads as having no answer. The
// nodes index ranges of m_order, so m_segments keeps its order.
void FrontierField::buildTree() {
    // Distances to a segment with a coordinate that is not finite do not order; the rings alone answer then.
    for (const IndexedSegment& s : m_segments)
        if (!std::isfinite(s.a.x) || !std::isfinite(s.a.y) || !std::isfinite(s.b.x) || !std::isfinite(s.b.y))
            return;
    if (m_segments.empty() || m_segments.size() > std::numeric_limits<std::uint32_t>::max() / 2)
        return;
    m_order.resize(m_segments.size());
    for (std::uint32_t i = 0; i < m_order.size(); ++i)
        m_order[i] = i;
    m_nodes.reserve(2 * m_segments.size() / kLeafSize + 1);
    m_nodes.emplace_back();
    // Each node is split at the median of its segments' middles along its wider side.
    struct Span {
        std::uint32_t node;
        std::uint32_t begin;
        std::uint32_t end;
    };
    std::vector<Span> pending{{0, 0, static_cast<std::uint32_t>(m_order.size())}};
    while (!pending.empty()) {
        const Span span = pending.back();
        pending.pop_back();
        Node box{std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                 -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), span.begin, span.end - span.begin};
        for (std::uint32_t k = span.begin; k < span.end; ++k) {
            const IndexedSegment& s = m_segments[m_order[k]];
            box.minX = std::min({box.minX, s.a.x, s.b.x});
            box.minY = std::min({box.minY, s.a.y, s.b.y});
            box.maxX = std::max({box.maxX, s.a.x, s.b.x});
            box.maxY = std::max({box.maxY, s.a.y, s.b.y});
        }
        if (box.count > kLeafSize) {
            const bool alongX = box.maxX - box.minX >= box.maxY - box.minY;
            const std::uint32_t mid = span.begin + box.count / 2;
            // Only partitions around the median, without a full sort. The sums are twice the
            // middles, which order the same way. With more than six segments neither half is
            // empty: seven split into three and four.
            std::nth_element(m_order.begin() + span.begin, m_order.begin() + mid, m_order.begin() + span.end,
                             [&](std::uint32_t l, std::uint32_t r) {
                                 const IndexedSegment& u = m_segments[l];
                                 const IndexedSegment& v = m_segments[r];
                                 return alongX ? u.a.x + u.b.x < v.a.x + v.b.x : u.a.y + u.b.y < v.a.y + v.b.y;
                             });
            // In an inner node, first is the index of the left child and the right child follows
            // directly; a count of 0 marks the node as inner. In a leaf, first and count give a
            // range in m_order.
            box.first = static_cast<std::uint32_t>(m_nodes.size());
            box.count = 0;
            m_nodes.emplace_back();
            m_nodes.emplace_back();
            pending.push_back({box.first, span.begin, mid});
            pending.push_back({box.first + 1, mid, span.end});
        }
        // The box is built as a local value and stored last by index, since adding the children
        // may move the node array.
        m_nodes[span.node] = box;
    }
}

// Orders by the domain's raw text, not its enum value, and puts unsettled before settled within a
// domain. Changing either order changes which owner wins a tie.
bool FrontierField::ownerLess(const TrailOwner& a, const TrailOwner& b) {
    const std::string_view ra = frontierDomainRaw(a.domain);
    const std::string_view rb = frontierDomainRaw(b.domain);
    if (ra != rb)
        return ra < rb;
    return !a.isSettled && b.isSettled;
}

std::optional<FrontierField::Nearest> FrontierField::nearest(ForestPoint p) const {
    if (m_buckets.empty())
        return std::nullopt;
    // Within the rings' reach the ring search answers the nearest of all segments, which the tree finds
    // without scanning every segment of the cells around p. Beyond it, on a ring's border, or on a
    // trail (where only p's own cell may be looked at), the rings themselves decide.
    const double reach = m_searchRingCap * kFrontierCell;
    if (const auto best = treeSearch(p, reach)) {
        const double d = best->distance;
        // The nearest multiple of 220. A distance of 300 compares with 220 and the tree's answer
        // stands; 440 lies on a border and goes to the rings, as does a distance of 0.
        const double ring = std::round(d / kFrontierCell) * kFrontierCell;
        if (d < reach - kBorderSlack && std::abs(d - ring) > kBorderSlack)
            return best;
    }
    return ringSearch(p);
}

std::optional<FrontierField::Nearest> FrontierField::treeSearch(ForestPoint p, double reach) const {
    if (m_nodes.empty())
        return std::nullopt;
    // Zero inside the box, otherwise the distance to its nearest side or corner. No segment in the
    // box can be nearer than this, so skipping a box by it loses nothing.
    auto boxDistance = [p](const Node& n) {
        const double dx = std::max({n.minX - p.x, 0.0, p.x - n.maxX});
        const double dy = std::max({n.minY - p.y, 0.0, p.y - n.maxY});
        return std::sqrt(dx * dx + dy * dy);
    };
    NearestKeeper keeper;
    // A median split keeps the tree under 32 levels deep; each level leaves one sibling waiting.
    struct Waiting {
        std::uint32_t node;
        double distance;
    };
    Waiting stack[72];
    int top = 0;
    stack[top++] = {0, boxDistance(m_nodes[0])};
    while (top > 0) {
        const Waiting w = stack[--top];
        // The slack lets boxes as far away as the current best still be opened, because a segment
        // there may tie and win by owner.
        const double limit = std::min(reach, keeper.best ? keeper.best->distance : reach) + kBorderSlack;
        if (w.distance > limit)
            continue;
        const Node& n = m_nodes[w.node];
        if (n.count != 0) {
            for (std::uint32_t k = n.first; k < n.first + n.count; ++k)
                keeper.offer(p, m_segments[m_order[k]]);
            continue;
        }
        Waiting near{n.first, boxDistance(m_nodes[n.first])};
        Waiting far{n.first + 1, boxDistance(m_nodes[n.first + 1])};
        if (far.distance < near.distance)
            std::swap(near, far);
        // The farther child is pushed first so that the nearer one is popped next; an early small
        // best then rules out more boxes.
        stack[top++] = far;
        stack[top++] = near;
    }
    return keeper.best;
}

std::optional<FrontierField::Nearest> FrontierField::ringSearch(ForestPoint p) const {
    const std::int64_t cx = frontierCellOf(p.x);
    const std::int64_t cy = frontierCellOf(p.y);
    NearestKeeper keeper;
    for (int i = 0;; ++i) {
        for (std::int64_t x = cx - i; x <= cx + i; ++x) {
            for (std::int64_t y = cy - i; y <= cy + i; ++y) {
                // Skips the inner cells, which earlier rings have already searched.
                if (std::max(std::llabs(x - cx), std::llabs(y - cy)) != i)
                    continue;
                const auto it = m_buckets.find(bucketKey(x, y));
                if (it == m_buckets.end())
                    continue;
                for (const IndexedSegment& s : it->second)
                    keeper.offer(p, s);
            }
        }
        const auto& best = keeper.best;
        // After ring i, everything closer than i times 220 has been seen, wherever p lies in its
        // cell. A best of 300 found in ring 1 is not yet certain, as 220 is less than 300, so ring
        // 2 is searched before stopping.
        if (best && (i * kFrontierCell >= best->distance || i >= m_searchRingCap))
            return best;
        if (!best && i >= m_searchRingCap)
            return std::nullopt;
    }
}

// Points in the same 16 by 16 square share one value between -18 and 18, fixed by the seed and the
// square. The edge is therefore ragged, yet the same on every call.
double FrontierField::jitter(ForestPoint p) const {
    const auto cx = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(p.x * 0.0625)));
    const auto cy = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::floor(p.y * 0.0625)));
    std::uint64_t h = m_seed * ForestRandom::G;
    h = (h ^ cx) * ForestRandom::C1;
    h = (h ^ cy) * ForestRandom::C2;
    h ^= 0xF12717ULL;
    ForestRandom rng(h);
    return (rng.unit() * 2.0 - 1.0) * 18.0;
}

std::optional<PlateStage> FrontierField::stage(ForestPoint p) const {
    const auto n = nearest(p);
    if (!n)
        return std::nullopt;
    // The jitter can move a point across a limit: 395 from a trail with a jitter of 10 counts as
    // 405, outside an ink radius of 400.
    const double d = n->distance + jitter(p);
    if (d <= m_washRadius)
        return PlateStage::washed;
    if (d <= m_inkRadius)
        return PlateStage::inked;
    return std::nullopt;
}

double FrontierField::tone(ForestPoint p) const {
    if (m_toneRadius <= 0.0)
        return 0.0;
    const auto n = nearest(p);
    if (!n)
        return 0.0;
    const double d = n->distance + jitter(p);
    if (d <= m_washRadius)
        return 1.0;
    // Outside the wash the tone falls linearly, by 1 per 2000 units, and reaches 0 at the tone
    // radius. With a tone radius of 2600, a distance of 1600 gives 0.5.
    return std::clamp((m_toneRadius - d) / 2000.0, 0.0, 1.0);
}

}  // namespace mirn
