/*
 * Turns an anchor point on the page into ink strokes and washes for four small structures. Three
 * of them draw a random scale first, place fixed strokes from offset tables, add randomly shifted
 * hatching and end with washes; the bridge works in axes built from its crossing angle instead.
 * The only shared state is the caller's pen: its random generator advances with the draws taken
 * here, so adding, dropping or moving one changes what is drawn after it. y grows down the page,
 * so negative offsets rise.
 */
#include "forest/ForestBuiltMiniature.h"

#include "forest/ForestMiniatures.h"
#include "forest/ForestPen.h"
#include "forest/ForestPolyline.h"

#include <cmath>
#include <initializer_list>

namespace mirn::ForestMiniatures {

namespace {

using BuiltFamily = ForestWashStamp::Family;
using BuiltPoint = ForestPoint;

// Hut, ruin and waymark are drawn from offset tables in a frame scaled by S about the anchor.
struct BuiltFrame {
    BuiltPoint anchor;
    double scale = 1.0;
    // With a scale of 1.2 the offset (0, -10) lands 12 units above the anchor.
    BuiltPoint operator()(double p, double q) const { return {anchor.x + p * scale, anchor.y + q * scale}; }
};

// The endpoints are in frame units and get scaled; bow and width are handed on unscaled, so line
// weight does not follow the size of the drawing.
struct BuiltArc {
    BuiltPoint from;
    BuiltPoint to;
    double bow = 0.0;
    ForestInkToken token = ForestInkToken::ink;
    double width = 0.0;
};

// Takes page coordinates, so a caller working in a frame has to map its points first.
void builtArc(Pen& pen, BuiltPoint from, BuiltPoint to, double bow, ForestInkToken token, double width) {
    pen.stroke(bowedArc(from, to, bow), token, width, 0.18, 0.45, 0.9);
}

void builtArcs(Pen& pen, const BuiltFrame& f, std::initializer_list<BuiltArc> arcs) {
    for (const BuiltArc& a : arcs)
        builtArc(pen, f(a.from.x, a.from.y), f(a.to.x, a.to.y), a.bow, a.token, a.width);
}

// The points are mapped to the page before smoothing; width and wobble stay unscaled.
void builtBrush(Pen& pen, const BuiltFrame& f, std::initializer_list<BuiltPoint> points, double width, double wobble) {
    std::vector<BuiltPoint> line;
    for (const BuiltPoint& p : points)
        line.push_back(f(p.x, p.y));
    pen.brush(ForestPolyline::smoothed(line, 5), ForestInkToken::ink, width, 0.15, wobble);
}

BuiltPoint plus(BuiltPoint p, BuiltPoint d, double k) { return {p.x + k * d.x, p.y + k * d.y}; }

}  // namespace

void hut(Pen& pen, ForestPoint at) {
    using T = ForestInkToken;
    // The scale falls between 0.9 and 1.2 and has to be drawn before any stroke, since the strokes
    // below are placed through it.
    const BuiltFrame f{at, 0.9 + 0.3 * pen.rng().unit()};
    const double S = f.scale;
    pen.groundTicks(at.x, at.y, 9.0 * S);
    builtBrush(pen, f, {{-9.6, 0.8}, {-9.4, -5.4}, {-9.2, -11.6}}, 0.9, 0.5);
    builtBrush(pen, f, {{8.4, 0.2}, {8.8, -5.2}, {9.4, -10.6}}, 0.8, 0.5);
    // Both roof slopes meet at (0.2, -19.8) and run past the walls: the eaves reach -12.8 and
    // 15.2, while the walls stand near -9.5 and 9.
    builtBrush(pen, f, {{-12.8, -10.2}, {-6.4, -14.6}, {0.2, -19.8}}, 0.95, 0.5);
    builtBrush(pen, f, {{0.2, -19.8}, {7.4, -14.4}, {15.2, -8.8}}, 1.0, 0.5);
    builtArcs(pen, f,
              {{{-11.8, -10.8}, {-3.6, -11.3}, 0.6, T::ink, 0.65},
               {{1.4, -11.5}, {10.8, -10.9}, -0.5, T::ink, 0.65},
               {{-10.2, 0.6}, {-2.2, 0.9}, -0.5, T::ink, 0.6},
               {{1.6, 0.7}, {9.2, 0.1}, 0.5, T::ink, 0.55},
               {{-2.6, 0.8}, {-3.4, -7.2}, 0.6, T::ink, 0.6},
               {{-3.4, -7.2}, {2.6, -7.5}, -0.6, T::ink, 0.55},
               {{2.6, -7.5}, {2.5, 0.5}, 0.5, T::ink, 0.55},
               {{0.4, -18.4}, {0.2, -13.2}, 0.5, T::inkFaint, 0.4}});
    for (int i = 0; i < 4; ++i) {
        // Named locals fix the order of the draws. C++ leaves the evaluation order of function
        // arguments open, so drawing inside the call could give different pictures on different
        // compilers.
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        const double u3 = pen.rng().unit();
        // u1 moves both ends together, so the stroke keeps its run of 3 units to the right: for i
        // = 0 the top lies at 2.4 to 2.9 and the foot at 5.4 to 5.9.
        builtArc(pen, f(2.4 + 1.8 * i + 0.5 * u1, -10.0 + 1.2 * u2), f(5.4 + 1.8 * i + 0.5 * u1, -2.4 + 1.6 * u3), 0.5, T::inkFaint, 0.32);
    }
    pen.washCluster(BuiltFamily::shadow, T::shadow, at.x + 3.0 * S, at.y + 2.0, 11.0 * S, 0.12, 0.18, 0.0, at.y);
}

void bridge(Pen& pen, ForestPoint at, double angle) {
    using T = ForestInkToken;
    const BuiltPoint a{std::cos(angle), std::sin(angle)};
    // g turns the normal so that n.y equals |cos(angle)| and n never points up the page. For a =
    // (-1, 0), g is -1 and n is (0, 1), the same normal as for a = (1, 0); negative multiples of n
    // therefore raise the arch in both directions of crossing.
    const double g = a.x >= 0.0 ? 1.0 : -1.0;
    const BuiltPoint n{g * -a.y, g * a.x};
    const double absSin = std::abs(a.y);
    ForestRandom& rng = pen.rng();
    const double u1 = rng.unit();
    const double u2 = rng.unit();
    const double u3 = rng.unit();
    const double L = 13.0 + 5.0 * u1;
    // The arch height shrinks as the crossing turns vertical: 3.4 to 4.8 for a level bridge, 1.02
    // to 1.44 for one running straight up the page.
    const double A = (0.3 + 0.7 * (1.0 - absSin)) * (3.4 + 1.4 * u2);
    // The half-width of the deck does the opposite, 0.7 to 0.84 when level and 2.2 to 2.64 when
    // vertical, as more of the deck is seen from above.
    const double D = (1.0 + 0.2 * u3) * (0.7 + 1.5 * absSin);

    for (double s : {-1.0, 1.0}) {
        const double b1 = rng.unit();
        const double b2 = rng.unit();
        const double b3 = rng.unit();
        const double b4 = rng.unit();
        const BuiltPoint E = plus(at, a, s * L * (1.08 + 0.22 * b1));
        const BuiltPoint P = plus(E, n, 1.4 + 1.6 * b2);
        builtArc(pen, P, {P.x + s * (2.2 + 2.0 * b3), P.y + 0.7 + b4}, 0.5, T::inkFaint, 0.4);
    }
    for (double s : {-1.0, 1.0})
        builtArc(pen, plus(plus(at, a, 0.98 * s * L), n, -D), plus(plus(at, a, 1.1 * s * L), n, 2.8 + D), 0.6 * s, T::ink, 0.65);

    // The control point sits 2A beyond the ends because a quadratic curve reaches only half way to
    // it, which puts the crown at height A.
    pen.stroke(quadraticPoints(plus(plus(at, a, -L), n, -D), plus(at, n, -(D + 2.0 * A)), plus(plus(at, a, L), n, -D), 6), T::ink, 0.85, 0.35,
               0.45, 0.9);
    // Above about 37 degrees from level the second edge of the deck gets full ink and more width.
    const bool steep = absSin > 0.6;
    pen.stroke(quadraticPoints(plus(plus(at, a, -0.94 * L), n, D), plus(at, n, D - 2.0 * A), plus(plus(at, a, 0.94 * L), n, D), 6),
               steep ? T::ink : T::inkFaint, steep ? 0.7 : 0.5, 0.35, 0.45, 0.9);
    for (int i = 0; i < 3; ++i) {
        const double u = rng.unit();
        const double t = 0.42 * (i - 1) + 0.1 * (u - 0.5);
        // Height of the arch at t, the position along the span from -1 to 1. It follows the same
        // parabola as the deck edge, so the cross strokes start and end on the curve, with 0.3 to
        // spare.
        const double h = (1.0 - t * t) * A;
        const BuiltPoint B = plus(at, a, t * L);
        builtArc(pen, plus(B, n, -(D + h + 0.3)), plus(B, n, D + 0.3 - h), 0.5, T::inkFaint, 0.34);
    }
    for (double s : {-1.0, 1.0}) {
        const double t = 0.58 * s;
        const double h = (1.0 - t * t) * A;
        const BuiltPoint B = plus(at, a, t * L);
        builtArc(pen, plus(B, n, -(D + h)), plus(B, n, -(D + h + 3.2)), 0.5, T::inkFaint, 0.42);
    }
    // 0.6156 is 1 - 0.62 * 0.62, the arch height at the ends of the rail, so the rail starts 2.8
    // above the deck there. Changing 0.62 below means changing this factor too.
    const double e = D + 2.8 + 0.6156 * A;
    pen.stroke(quadraticPoints(plus(plus(at, a, -0.62 * L), n, -e), plus(at, n, -(D + 2.8 + 1.5 * A)), plus(plus(at, a, 0.62 * L), n, -e), 5),
               T::inkFaint, 0.45, 0.3, 0.45, 0.9);
    pen.washCluster(BuiltFamily::shadow, T::shadow, at.x, at.y + 2.0, 0.7 * L, 0.08, 0.14, 0.0, at.y);
}

void ruin(Pen& pen, ForestPoint at, ForestInkToken washToken) {
    using T = ForestInkToken;
    ForestRandom& rng = pen.rng();
    const BuiltFrame f{at, 0.9 + 0.3 * rng.unit()};
    const double S = f.scale;
    pen.groundTicks(at.x, at.y, 10.0 * S);
    builtBrush(pen, f, {{-10.8, 0.6}, {-10.2, -8.2}, {-9.6, -15.8}}, 1.0, 0.55);
    builtBrush(pen, f, {{-6.2, 0.4}, {-6.3, -7.6}, {-6.0, -14.6}}, 0.9, 0.55);
    builtArc(pen, f(-9.6, -15.8), f(-6.0, -14.6), -0.6, T::ink, 0.8);
    // This curve and the next stop at (4.2, -16.0) and (2.4, -13.8); the first arc of the table
    // below joins those ends, closing the arch short of the right-hand stub.
    pen.stroke(quadraticPoints(f(-8.2, -15.2), f(-1.2, -20.8), f(4.2, -16.0), 7), T::ink, 0.95, 0.4, 0.45, 0.9);
    pen.stroke(quadraticPoints(f(-6.1, -13.4), f(-1.6, -17.8), f(2.4, -13.8), 6), T::ink, 0.7, 0.35, 0.45, 0.9);
    builtArcs(pen, f,
              {{{4.2, -16.0}, {2.4, -13.8}, 0.6, T::ink, 0.7},
               {{9.6, 0.2}, {10.6, -8.0}, 0.5, T::ink, 0.95},
               {{5.8, 0.5}, {5.5, -5.4}, -0.5, T::ink, 0.8},
               {{10.6, -8.0}, {5.5, -5.4}, -0.7, T::ink, 0.7}});
    for (int i = 0; i < 3; ++i) {
        const double u1 = rng.unit();
        const double u2 = rng.unit();
        // u1 shifts both ends alike, so the joints keep their slight slope and their spacing of
        // 4.2 up the pillar.
        builtArc(pen, f(-10.0 + 0.8 * u2, -3.2 - 4.2 * i + 1.4 * u1), f(-6.4, -2.7 - 4.2 * i + 1.4 * u1), 0.5, T::inkFaint, 0.32);
    }
    const double low = rng.unit();
    builtArc(pen, f(9.9, -3.4 + low), f(5.9, -3.0), 0.5, T::inkFaint, 0.32);
    for (int i = 0; i < 3; ++i) {
        const double u = rng.unit();
        builtArc(pen, f(-6.6, -12.4 + 3.4 * i + u), f(-8.6, -9.8 + 3.4 * i), 0.5, T::inkFaint, 0.3);
    }
    for (int i = 0; i < 4; ++i) {
        // A skipped stone takes one draw instead of the usual four before its loop, so the stones
        // after it change as well; the result still depends on the pen's seed alone.
        if (rng.unit() < 0.15)
            continue;
        const double u2 = rng.unit();
        const double u3 = rng.unit();
        const double u4 = rng.unit();
        const double r = (1.4 + 1.2 * u2) * S;
        const double x = at.x + S * (2.6 * i - 1.8 + 1.6 * (u3 - 0.5));
        // The centre is raised by half the radius, so larger stones sit higher.
        const double y = at.y - 0.5 * r + 0.8 * (u4 - 0.5);
        pen.stroke(pen.jitteredLoop(x, y, r, 8, 0.62), T::inkFaint, 0.55, 0.25, 0.45, 0.9);
    }
    pen.washCluster(BuiltFamily::ground, washToken, at.x - 2.0 * S, at.y - 4.0 * S, 12.0 * S, 0.06, 0.12, 0.0, at.y);
    pen.washCluster(BuiltFamily::shadow, T::shadow, at.x + 2.4 * S, at.y + 1.6, 10.0 * S, 0.10, 0.16, 0.0, at.y);
}

void waymark(Pen& pen, ForestPoint at, ForestInkToken washToken) {
    using T = ForestInkToken;
    ForestRandom& rng = pen.rng();
    const BuiltFrame f{at, 0.85 + 0.3 * rng.unit()};
    const double S = f.scale;
    pen.groundTicks(at.x, at.y, 6.0 * S);
    builtArcs(pen, f,
              {{{-4.8, 0.6}, {-3.2, -6.6}, 0.5, T::ink, 0.95},
               {{-2.6, 0.4}, {-1.9, -6.2}, -0.5, T::ink, 0.7},
               {{4.6, 0.5}, {3.4, -6.4}, -0.5, T::ink, 0.95},
               {{2.2, 0.6}, {1.8, -6.0}, 0.5, T::ink, 0.7}});
    builtBrush(pen, f, {{-7.4, -7.2}, {0.0, -8.4}, {7.0, -7.8}}, 1.0, 0.5);
    builtBrush(pen, f, {{-6.8, -9.6}, {0.2, -10.6}, {6.6, -10.0}}, 0.85, 0.5);
    // These two short arcs close the ends of the slab, so their endpoints must match the first and
    // last points of the two brush lines above.
    builtArcs(pen, f, {{{-7.4, -7.2}, {-6.8, -9.6}, 0.5, T::ink, 0.7}, {{7.0, -7.8}, {6.6, -10.0}, -0.5, T::ink, 0.7}});
    for (int i = 0; i < 3; ++i) {
        const double u1 = rng.unit();
        const double u2 = rng.unit();
        // The strokes centre on -1.6, 0.1 and 1.8, each moved by up to 0.35, which keeps them
        // between the inner uprights.
        const double p = 1.7 * i - 1.6 + 0.7 * (u1 - 0.5);
        builtArc(pen, f(p, -6.6), f(p + 0.4, -4.2 + u2), 0.5, T::inkFaint, 0.3);
    }
    pen.washCluster(BuiltFamily::ground, washToken, at.x, at.y, 8.0 * S, 0.06, 0.12, 0.0, at.y);
    pen.washCluster(BuiltFamily::shadow, T::shadow, at.x + 2.0 * S, at.y + 1.4, 6.5 * S, 0.10, 0.16, 0.0, at.y);
}

}  // namespace mirn::ForestMiniatures
