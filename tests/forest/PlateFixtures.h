#pragma once

#include "forest/ForestMiniatures.h"
#include "forest/ForestWashStamp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace mirn::test {

// Plain, pure drawings for each request so that plates compose real operations in checks and
// benchmarks: a line along every spine, a wash cluster per tree, a ring per feature.
inline InkStrokeOp sketchStroke(std::vector<ForestPoint> pts, ForestInkToken token, double z, double width, bool feature = false) {
    InkStrokeOp s;
    // The box starts at the first point and grows from there, so pts must hold at least one point.
    // It encloses the points alone and adds no margin for the stroke width.
    ForestRect b{pts.front().x, pts.front().y, pts.front().x, pts.front().y};
    for (const ForestPoint& p : pts) {
        b.minX = std::min(b.minX, p.x);
        b.minY = std::min(b.minY, p.y);
        b.maxX = std::max(b.maxX, p.x);
        b.maxY = std::max(b.maxY, p.y);
    }
    // Moved only after the bounds loop has read the points, because pts can't be relied on
    // afterwards.
    s.points = std::move(pts);
    s.width = width;
    s.opacity = 0.8;
    s.token = token;
    s.zAnchorY = z;
    s.isFeature = feature;
    s.bounds = b;
    return s;
}

inline MiniatureOps sketchWashes(const MiniatureContext& c, ForestWashStamp::Family family, double size) {
    MiniatureOps out;
    ForestRandom rng(c.seed);
    for (const WashStampOp& w : ForestWashStamp::cluster(family, c.washToken, rng, c.anchor, size * c.scale, 0.3, 0.6, 0.0, c.anchor.y))
        out.wash.emplace_back(w);
    return out;
}

inline ForestMiniatureBuilders sketchBuilders() {
    ForestMiniatureBuilders b;
    b.tree = [](const TreeMiniature& t) {
        MiniatureOps out = sketchWashes(t.context, ForestWashStamp::Family::canopy, 26);
        const ForestPoint p = t.site.position;
        out.ink.emplace_back(sketchStroke({{p.x, p.y}, {p.x, p.y - 24 * t.context.scale}}, ForestInkToken::ink, p.y, 1.2));
        return out;
    };
    b.feature = [](const EncounterMiniature& e) {
        MiniatureOps out;
        std::vector<ForestPoint> ring;
        // Thirteen points in steps of 0.5236, about a twelfth of a turn: the last angle is 12 *
        // 0.5236 = 6.2832, a full circle, so the ring closes on its first point.
        for (int i = 0; i <= 12; ++i)
            ring.push_back({e.context.anchor.x + 7 * std::cos(i * 0.5236), e.context.anchor.y + 7 * std::sin(i * 0.5236)});
        out.ink.emplace_back(sketchStroke(ring, ForestInkToken::ink, e.context.anchor.y, 1.0, true));
        return out;
    };
    b.reach = [](const ReachMiniature& r) {
        MiniatureOps out;
        out.ink.emplace_back(sketchStroke(r.spine, ForestInkToken::inkFaint, r.context.anchor.y, 1.4));
        return out;
    };
    b.trail = [](const TrailMiniature& t) {
        MiniatureOps out = sketchWashes(t.context, ForestWashStamp::Family::ground, 14);
        // The depth anchor comes from the first spine point, so a trail needs a non-empty spine.
        out.ink.emplace_back(sketchStroke(t.spine, ForestInkToken::ink, t.spine.front().y, 1.6));
        return out;
    };
    b.mark = [](const MarkMiniature& m) {
        MiniatureOps out;
        const ForestPoint a = m.context.anchor;
        // Reaches 3 times the normal to either side of the anchor, which makes a tick 6 long for a
        // normal of length 1.
        out.ink.emplace_back(sketchStroke({{a.x - 3 * m.normal.x, a.y - 3 * m.normal.y}, {a.x + 3 * m.normal.x, a.y + 3 * m.normal.y}},
                                          ForestInkToken::ink, a.y, 0.9));
        return out;
    };
    b.ground = [](const GroundMiniature& g) {
        ForestWashStamp::Request r;
        r.token = g.context.washToken;
        r.seed = g.context.seed;
        r.center = g.context.anchor;
        // The size grows linearly with density: 0 gives 10, 0.5 gives 14 and 1 gives 18.
        r.size = 10 + 8 * g.density;
        r.opacityLow = 0.1;
        r.opacityHigh = 0.2;
        r.rotationJitter = 0.3;
        r.useCenterY = true;
        MiniatureOps out;
        for (const WashStampOp& w : ForestWashStamp::op(ForestWashStamp::Family::ground, r))
            out.wash.emplace_back(w);
        return out;
    };
    return b;
}

}  // namespace mirn::test
