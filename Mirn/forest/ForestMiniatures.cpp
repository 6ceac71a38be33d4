/*
 * Draws path marks and pieces of ground as lists of plate operations, along with the curve helpers
 * they share. Each drawing makes its own pen from the request's seed, so the same request gives
 * the same result. Two sources of chance are kept apart: the pen's own stream picks shapes and
 * sizes, while salted seeds drive rings, tremor and washes. Both advance with use, so reordering
 * draws or strokes changes the picture. The builder table at the end hands these functions to the
 * plate.
 */
#include "forest/ForestMiniatures.h"

#include "forest/ForestPen.h"
#include "forest/ForestSeason.h"
#include "forest/ForestWashStamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::ForestMiniatures {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A ring of `count` radii around the centre, squashed vertically, the first point repeated.
std::vector<ForestPoint> markRing(std::uint64_t seed, ForestPoint centre, double radius, int count) {
    // The ring has its own generator, so its length in points does not shift the pen's stream.
    ForestRandom g(seed);
    const double phi = kTwoPi * g.unit();
    std::vector<ForestPoint> ring;
    ring.reserve(static_cast<std::size_t>(count) + 1);
    for (int j = 0; j < count; ++j) {
        // Each point lies between 0.93 and 1.07 of the radius, which keeps the ring slightly
        // uneven.
        const double r = radius * (0.93 + 0.14 * g.unit());
        const double a = kTwoPi * j / count + phi;
        ring.push_back({centre.x + r * std::cos(a), centre.y + r * 0.94 * std::sin(a)});
    }
    // Closes the outline. The ring must not be empty here, so the count has to be at least 1;
    // callers pass 18 and 22.
    ring.push_back(ring.front());
    return ring;
}

void grassBlades(Pen& pen, double x, double y, double density) {
    const std::int64_t count = pen.rng().intIn(0, 1) + 2;
    for (std::int64_t i = 0; i < count; ++i) {
        // One draw per statement fixes the order; several draws inside one expression could be
        // evaluated in an order that C++ leaves open.
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        const double u3 = pen.rng().unit();
        const double u4 = pen.rng().unit();
        const double x0 = x + 3.2 * (u1 - 0.5);
        // Density only raises the upper limit: blades reach 5.8 at density 0 and 8.2 at density 1,
        // and are 2.6 at the shortest.
        const double h = 2.6 + u2 * (3.2 + 2.4 * density);
        const double lean = 2.4 * (u3 - 0.5);
        const ForestPoint p0{x0, y};
        // Height is subtracted because y grows down the page. The sideways lean increases towards
        // the tip, so the blade bends instead of tilting as a whole.
        const ForestPoint p1{x0 + 0.3 * lean, y - 0.5 * h};
        const ForestPoint p2{x0 + 0.7 * lean, y - 0.82 * h};
        const ForestPoint p3{x0 + lean, y - h};
        std::vector<ForestPoint> blade;
        for (double t : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const double m = 1.0 - t;
            // Cubic Bezier weights. They sum to 1 and leave only p0 at t = 0 and only p3 at t = 1,
            // so root and tip are hit exactly.
            const double a = m * m * m, b = 3.0 * m * m * t, c = 3.0 * m * t * t, d = t * t * t;
            blade.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
        }
        pen.stroke(blade, ForestInkToken::inkFaint, 0.32 + 0.2 * u4, 0.2, 0.45, 0.9);
    }
}

void twigPair(Pen& pen, double x, double y, double density) {
    // Both twigs share this angle and so lie parallel. Half a turn is enough, since a line looks
    // the same from either end.
    const double theta = std::numbers::pi * pen.rng().unit();
    for (int i = 0; i < 2; ++i) {
        double u[6];
        for (double& v : u)
            v = pen.rng().unit();
        // Zero for the first twig; the second is moved 1.8 to 4 units across the shared direction,
        // with the vertical part halved to flatten it onto the ground.
        const double offset = (1.8 + 2.2 * u[0]) * i;
        const ForestPoint q{x + 2.6 * (u[1] - 0.5), y + 1.6 * (u[2] - 0.5)};
        const ForestPoint start{q.x + offset * -std::sin(theta), q.y + offset * 0.5 * std::cos(theta)};
        const double length = 2.4 + u[3] * (2.6 + 2.6 * density);
        const ForestPoint end{start.x + length * std::cos(theta), start.y + 0.45 * length * std::sin(theta)};
        pen.stroke(bowedArc(start, end, 0.55 + 0.6 * u[4]), ForestInkToken::inkFaint, 0.3 + 0.18 * u[5], 0.18, 0.45, 0.9);
    }
}

void stone(Pen& pen, double x, double y) {
    const double rho = 1.1 + 1.3 * pen.rng().unit();
    pen.stroke(pen.jitteredLoop(x, y, rho, 7, 0.58), ForestInkToken::inkFaint, 0.42, 0.2, 0.45, 0.9);
    // A short line under the stone, reaching further to the right than to the left.
    pen.stroke(bowedArc({x - 0.5 * rho, y + 0.7 * rho}, {x + 1.2 * rho, y + 0.9 * rho}, -0.5), ForestInkToken::inkFaint, 0.3,
               0.18, 0.45, 0.9);
}

}  // namespace

// The control point sits off the chord's midpoint along its normal, and the curve reaches half
// that distance. For a chord from (0, 0) to (10, 0) with bow 0.6, m is 0.4 + 0.6 = 1, the control
// point is (5, 1) and the curve's middle is (5, 0.5).
std::vector<ForestPoint> bowedArc(ForestPoint from, ForestPoint to, double bow) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double h = std::hypot(dx, dy);
    // The normal below divides by the chord length. A stroke given the empty result draws nothing.
    if (h <= 1e-6)
        return {};
    // Bows smaller than 0.5 are pushed out to 0.5 on their own side, with zero counted as
    // positive, so the line is never quite straight.
    double pushed = bow;
    if (bow < 0.0 && bow > -0.5)
        pushed = -0.5;
    else if (bow >= 0.0 && bow < 0.5)
        pushed = 0.5;
    const double sign = bow < 0.0 ? -1.0 : 1.0;
    const double m = sign * 0.04 * h + pushed;
    const ForestPoint control{(from.x + to.x) / 2.0 + m * (-dy / h), (from.y + to.y) / 2.0 + m * (dx / h)};
    return quadraticPoints(from, control, to, 4);
}

std::vector<ForestPoint> quadraticPoints(ForestPoint from, ForestPoint control, ForestPoint to, int segments) {
    // Two segments at least, which also keeps zero or negative counts from reaching the division
    // below.
    const int m = std::max(segments, 2);
    std::vector<ForestPoint> out;
    out.reserve(static_cast<std::size_t>(m) + 1);
    for (int j = 0; j <= m; ++j) {
        const double t = static_cast<double>(j) / m;
        const double a = (1.0 - t) * (1.0 - t);
        const double b = 2.0 * (1.0 - t) * t;
        const double c = t * t;
        out.push_back({a * from.x + b * control.x + c * to.x, a * from.y + b * control.y + c * to.y});
    }
    return out;
}

MiniatureOps mark(const MarkMiniature& request) {
    const ForestPoint a = request.context.anchor;
    // The anchor's y becomes the depth key of both rings, whatever their own extent.
    Pen pen(request.context.seed, a.y, false);
    const double u1 = pen.rng().unit();
    const double u2 = pen.rng().unit();
    // Moves the centre by up to 0.38 of the normal to either side of the anchor.
    const ForestPoint centre{a.x + (u1 - 0.5) * 0.76 * request.normal.x, a.y + (u1 - 0.5) * 0.76 * request.normal.y};
    const double radius = (0.9 + 0.6 * u2) * 0.4;
    // The ring's seed is taken while the arguments are evaluated, before the stroke takes the next
    // one for its tremor.
    pen.stroke(markRing(pen.saltedSeed(), centre, radius, 18), ForestInkToken::ink, 0.68, 0.12, 0.45, 0.9);
    // About seven marks in ten get a thin outer ring. This draw comes after the two the first
    // stroke makes. An inner radius of 0.5 gives an outer one of 1.29.
    if (pen.rng().unit() < 0.7)
        pen.stroke(markRing(pen.saltedSeed(), centre, 2.1 * radius + 0.24, 22), ForestInkToken::ink, 0.18, 0.2, 0.45, 0.9);
    return {pen.ink(), {}};
}

MiniatureOps ground(const GroundMiniature& request) {
    const ForestPoint a = request.context.anchor;
    // Without an anchor, each stroke takes its depth key from its own lowest point.
    Pen pen(request.context.seed, std::nullopt, false);
    // This one number serves two purposes: it picks the texture below, or sets the radius of a
    // tone.
    const std::uint64_t first = pen.rng().next();
    if (request.kind == GroundMiniature::Kind::texture) {
        const double density = std::clamp(request.density, 0.0, 1.0);
        // Grass holds two of the five slots, so it turns up about twice as often as each of the
        // others.
        switch (first % 5) {
            case 0:
            case 1: grassBlades(pen, a.x, a.y, density); break;
            case 2: twigPair(pen, a.x, a.y, density); break;
            case 3: stone(pen, a.x, a.y); break;
            default: {
                const double u2 = pen.rng().unit();
                const double u3 = pen.rng().unit();
                const ForestPoint end{a.x + 2.2 + 3.4 * u2, a.y + 1.1 * (u3 - 0.5)};
                if (std::hypot(end.x - a.x, end.y - a.y) > 1e-6) {
                    // The end lies to the right of the anchor, so a negative bow makes the arc
                    // rise up the page.
                    const double bow = -(0.6 + 1.1 * pen.rng().unit());
                    const double width = 0.32 + 0.22 * pen.rng().unit();
                    pen.stroke(bowedArc(a, end, bow), ForestInkToken::inkFaint, width, 0.18, 0.45, 0.9);
                }
                break;
            }
        }
        return pen.ops();
    }
    const bool broad = request.kind == GroundMiniature::Kind::broadTone;
    const auto family = broad ? ForestWashStamp::Family::veil : ForestWashStamp::Family::soft;
    // The season's litter amount scales both opacity limits, so the tone gets stronger or weaker
    // through the year without changing its size.
    const double swell = ForestSeason::litter(ForestSeason::yearFraction(request.context.season));
    const double lo = (broad ? 0.09 : 0.07) * swell;
    const double hi = (broad ? 0.15 : 0.12) * swell;
    const double radius = 62.0 + 30.0 * ForestRandom::unitOf(first);
    // Stamp, rotation and opacity come from a separate generator and leave the pen's stream alone.
    ForestRandom h(pen.saltedSeed());
    const std::vector<int> stamps = ForestWashStamp::indices(family);
    const std::uint64_t pick = h.next();
    const double v = h.unit();
    const double t = h.unit();
    // Has to come before the remainder by the stamp count, which would otherwise divide by zero.
    if (stamps.empty() || radius <= 0.0)
        return pen.ops();
    const int index = stamps[static_cast<std::size_t>(pick % stamps.size())];
    const ForestWashStamp& entry = ForestWashStamp::catalogue()[static_cast<std::size_t>(index)];
    WashStampOp op;
    op.stampIndex = index;
    op.center = a;
    op.radius = radius * 128.0 / entry.d[0];
    op.rotation = (2.0 * v - 1.0) * 0.5;
    // Dividing by the stamp's own value evens out stamps of different strength. The floor of 0.35
    // limits the boost: an opacity of 0.07 over a value of 0.2 gives 0.07 / 0.35 = 0.2, not 0.35.
    op.opacity = std::min((lo + (hi - lo) * t) / std::max(entry.d[5], 0.35), 1.0);
    op.token = request.context.washToken;
    op.zAnchorY = a.y;
    op.aspect = 1.0;
    pen.appendWashes({op});
    return pen.ops();
}

// The lambdas capture nothing, so what they draw depends on the request alone and the table can be
// copied freely.
ForestMiniatureBuilders builders() {
    ForestMiniatureBuilders out;
    out.tree = [](const TreeMiniature& t) { return tree(t); };
    out.feature = [](const EncounterMiniature& f) { return feature(f); };
    out.reach = [](const ReachMiniature& r) { return reach(r); };
    out.trail = [](const TrailMiniature& t) { return trail(t); };
    out.mark = [](const MarkMiniature& m) { return mark(m); };
    out.ground = [](const GroundMiniature& g) { return ground(g); };
    return out;
}

}  // namespace mirn::ForestMiniatures
