/*
 * Draws small pictures of forest places as a list of pen operations. The entry point creates one
 * pen from the request's seed, hands it to the painter for the requested kind and returns what the
 * pen collected. Painters work in offsets from the anchor, with smaller y being higher up, and put
 * down their lines before their washes. They draw all chance from the pen's single random stream,
 * so adding, removing or reordering a draw changes everything after it for the same seed.
 */
#include "forest/ForestBuiltMiniature.h"
#include "forest/ForestMiniatures.h"
#include "forest/ForestPen.h"
#include "forest/ForestPolyline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::ForestMiniatures {

namespace {

using Family = ForestWashStamp::Family;
using P = ForestPoint;
constexpr double kFeatureTwoPi = 2.0 * std::numbers::pi;

// Holds the last three stroke settings that the arcs here share, so a change alters the look of
// every painter that calls it.
void featureArc(Pen& pen, P from, P to, double bow, ForestInkToken token, double width) {
    pen.stroke(bowedArc(from, to, bow), token, width, 0.18, 0.45, 0.9);
}

// Scatters up to 26 short grass arcs around a wobbly rim. About 12 percent are skipped, which
// leaves 23 on average, and a skipped one uses a single draw.
void clearing(Pen& pen, P a, ForestInkToken washToken) {
    ForestRandom& rng = pen.rng();
    const double R = 21.0 + 12.0 * rng.unit();
    for (int i = 0; i < 26; ++i) {
        if (rng.unit() < 0.12)
            continue;
        // Draws are stored before use because C++ does not fix the order in which the operands of
        // an expression are evaluated. With the calls inside the formulas, one seed could give
        // different pictures on different compilers. The other painters name their draws for the
        // same effect.
        double u[8];
        for (double& v : u)
            v = rng.unit();
        const double theta = kFeatureTwoPi * u[0];
        // The base lies between 0.62 and 1.17 of R, and the two sines shift it by at most 36
        // percent. With R = 27 and u[1] = 0.5 the base is about 24.2.
        const double rho = R * (0.62 + 0.55 * u[1]) * (1.0 + 0.22 * std::sin(2.3 * theta + 0.8) + 0.14 * std::sin(4.1 * theta));
        // Stretching x by 1.55 and flattening y to 0.62 makes the ring lie on the ground: a rho of
        // 20 reaches 31 sideways but only 12.4 up or down.
        const P p{a.x + 1.55 * rho * std::cos(theta) + 5.0 * (u[2] - 0.5), a.y + 0.62 * rho * std::sin(theta) + 3.0 * (u[3] - 0.5)};
        const P e{p.x + 2.4 + 6.0 * u[4], p.y + 0.1 + 0.5 * u[5]};
        featureArc(pen, p, e, -(0.6 + 1.3 * u[6]), ForestInkToken::inkFaint, 0.34 + 0.34 * u[7]);
    }
    for (int i = 0; i < 3; ++i) {
        const double u1 = rng.unit();
        const double u2 = rng.unit();
        const double u3 = rng.unit();
        // The three centres sit at -0.85 R, 0 and +0.85 R from the anchor, before a sideways
        // jitter of up to 2.
        pen.washCluster(Family::ground, washToken, a.x + (i - 1) * 0.85 * R + 4.0 * (u1 - 0.5), a.y + 2.0 + 0.22 * R * (u2 - 0.5),
                        R * (0.72 + 0.24 * u3), 0.12, 0.22, 0.0, a.y);
    }
}

void spring(Pen& pen, P a, ForestInkToken washToken) {
    ForestRandom& rng = pen.rng();
    const double r = 3.4 + 1.6 * rng.unit();
    pen.stroke(pen.jitteredLoop(a.x, a.y, r, 9, 0.94), ForestInkToken::ink, 0.6, 0.3, 0.45, 0.9);
    featureArc(pen, {a.x - 5.0, a.y - 3.0}, {a.x + 5.0, a.y - 2.6}, -1.7, ForestInkToken::ink, 0.6);
    featureArc(pen, {a.x - 7.0, a.y + 1.6}, {a.x + 7.0, a.y + 2.2}, -1.3, ForestInkToken::inkFaint, 0.5);
    for (int i = 0; i < 10; ++i) {
        const double u1 = rng.unit();
        const double u2 = rng.unit();
        const double u3 = rng.unit();
        const double u4 = rng.unit();
        const double theta = kFeatureTwoPi * u1;
        // The square root spreads the marks evenly over the area instead of crowding the middle: a
        // draw of 0.25 gives 0.5, so a quarter of the marks fall in the inner half of the radius,
        // which holds a quarter of the area.
        const double d = std::sqrt(u2);
        const P b{a.x + 14.0 * d * std::cos(theta), a.y + 6.5 * d * std::sin(theta)};
        featureArc(pen, {b.x, b.y - 1.0}, {b.x + 2.4 + 2.0 * u3, b.y - 0.8}, -(0.7 + 0.7 * u4), ForestInkToken::inkFaint, 0.38);
    }
    reeds(pen, 4, a.x - 12.0, a.y + 2.6, 0.78);
    reeds(pen, 4, a.x + 12.0, a.y + 2.6, 0.78);
    pen.washCluster(Family::ground, washToken, a.x, a.y + 1.0, 17.0, 0.10, 0.18, 0.0, a.y);
    pen.washCluster(Family::ground, ForestInkToken::washWater, a.x, a.y, 9.0, 0.14, 0.24, 0.0, a.y);
}

void cairn(Pen& pen, P a, ForestInkToken washToken) {
    double y = a.y;
    for (int d = 0; d < 3; ++d) {
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        // Sizes run from 4.4 to 5.4 for the lowest stone, 3.5 to 4.5 for the next and 2.6 to 3.6
        // for the top one, so neighbours can come out nearly equal.
        const double s = 4.4 - 0.9 * d + u1;
        const double c = a.x + 2.0 * (u2 - 0.5);
        pen.stroke(pen.jitteredLoop(c, y, s, 9, 0.68), ForestInkToken::ink, 0.7, 0.28, 0.45, 0.9);
        // The step up depends on the stone just drawn: a size of 5 lifts the next centre by 7.
        y -= 1.4 * s;
    }
    featureArc(pen, {a.x - 6.0, a.y + 1.4}, {a.x + 6.0, a.y + 1.8}, -0.9, ForestInkToken::inkFaint, 0.45);
    pen.washCluster(Family::ground, washToken, a.x, a.y, 8.0, 0.07, 0.14, 0.0, a.y);
    pen.washCluster(Family::shadow, ForestInkToken::shadow, a.x + 2.6, a.y + 1.6, 6.5, 0.10, 0.16, 0.0, a.y);
}

void overlook(Pen& pen, P a, ForestInkToken washToken) {
    ForestRandom& rng = pen.rng();
    const double W = 20.0 + 12.0 * rng.unit();
    const double H = 7.0 + 5.0 * rng.unit();
    std::vector<P> ridge;
    for (int i = 0; i <= 14; ++i) {
        const double u1 = rng.unit();
        const double u2 = rng.unit();
        const double u3 = rng.unit();
        // Runs from pi down to 0, so the 15 ridge points go from left to right and both ends come
        // down to the anchor's height, apart from jitter.
        const double alpha = (1.0 - i / 14.0) * std::numbers::pi;
        const double f = 0.86 + 0.28 * u1;
        // Raises the crest from 0.74 at the ends to 1.16 in the middle. With H = 10 and f = 1, the
        // middle point stands 11.6 above the anchor before jitter.
        const double k = 0.74 + 0.42 * std::sin(std::numbers::pi * i / 14.0);
        ridge.push_back({a.x + f * W * std::cos(alpha) + 0.09 * W * (u2 - 0.5), a.y - k * f * H * std::sin(alpha) + 1.2 * (u3 - 0.5)});
    }
    const int liftA = static_cast<int>(rng.intIn(0, 3));
    const int liftB = static_cast<int>(rng.intIn(0, 3));
    // The ridge is drawn in up to three pieces, with the pen lifted between them. For liftA = 1
    // and liftB = 2, last is 11 and the pieces cover points 0 to 5, 6 to 11 and 12 to 14.
    const int last = std::min(liftA + 8 + liftB, 14);
    // Both ends are included, hence the added 1, so the upper index must not pass 14.
    const auto piece = [&](int from, int to) { return std::vector<P>(ridge.begin() + from, ridge.begin() + to + 1); };
    pen.stroke(piece(0, liftA + 4), ForestInkToken::ink, 0.7, 0.4, 0.45, 0.9);
    if (liftA + 5 < last)
        pen.stroke(piece(liftA + 5, last), ForestInkToken::ink, 0.68, 0.4, 0.45, 0.9);
    // A piece needs at least two points, so nothing more is drawn when last is 13 or 14.
    if (last + 2 < 15)
        pen.stroke(piece(last + 1, 14), ForestInkToken::ink, 0.62, 0.4, 0.45, 0.9);
    for (int j = 0; j < 7; ++j) {
        if (rng.unit() < 0.16)
            continue;
        double u[6];
        for (double& v : u)
            v = rng.unit();
        const double t = 0.16 + 0.74 * j / 7.0 + 0.04 * (u[0] - 0.5);
        const double beta = (1.0 - t) * std::numbers::pi;
        const P q{a.x + (0.9 + 0.14 * u[1]) * W * std::cos(beta), a.y - (0.86 + 0.14 * u[2]) * H * std::sin(beta)};
        // Pulls the hatch from the ridge down towards the foot. A start 20 to the right and 10
        // above the anchor ends 15.6 to 18.8 to the right and 1.8 to 3.8 above.
        const P e{a.x + (0.78 + 0.16 * u[3]) * (q.x - a.x), a.y + (0.18 + 0.2 * u[4]) * (q.y - a.y)};
        featureArc(pen, q, e, 0.7, ForestInkToken::inkFaint, 0.32 + 0.2 * u[5]);
    }
    // The two foot lines stop 0.14 W short of the centre on each side, which leaves an opening of
    // 7 when W is 25.
    for (double side : {-1.0, 1.0}) {
        const double u1 = rng.unit();
        const double u2 = rng.unit();
        const double u3 = rng.unit();
        const double u4 = rng.unit();
        featureArc(pen, {a.x + side * W * (1.0 + 0.16 * u1), a.y + 0.8 + u2}, {a.x + 0.14 * side * W, a.y + 1.2 + u3}, -(1.2 + u4),
                   ForestInkToken::inkFaint, 0.44);
    }
    pen.washCluster(Family::ground, washToken, a.x, a.y - 0.35 * H, 0.8 * W, 0.08, 0.16, 0.0, a.y);
    // The shadow lies to the right of the anchor, as it does in cairn and landmark, so the
    // pictures agree on where the light comes from.
    pen.washCluster(Family::shadow, ForestInkToken::shadow, a.x + 0.2 * W, a.y + 1.6, 0.5 * W, 0.08, 0.14, 0.0, a.y);
}

void landmark(Pen& pen, P a, ForestInkToken washToken) {
    const double h = 8.0 + 6.0 * pen.rng().unit();
    const double w = 2.4 + 1.4 * pen.rng().unit();
    pen.groundTicks(a.x, a.y, 1.6 * w);
    pen.brush(ForestPolyline::smoothed({{a.x - w, a.y}, {a.x - 0.9 * w, a.y - 0.5 * h}, {a.x - 0.7 * w, a.y - h}}, 5),
              ForestInkToken::ink, 1.0, 0.15, 0.6);
    pen.brush(ForestPolyline::smoothed({{a.x + w, a.y}, {a.x + 1.05 * w, a.y - 0.5 * h}, {a.x + 0.8 * w, a.y - 0.92 * h}}, 5),
              ForestInkToken::ink, 1.0, 0.15, 0.6);
    // Joins the tops of the two sides, so its ends must repeat their last points. The right side
    // is lower: 9.2 against 10 when h is 10.
    featureArc(pen, {a.x - 0.7 * w, a.y - h}, {a.x + 0.8 * w, a.y - 0.92 * h}, -0.7, ForestInkToken::ink, 0.8);
    for (int i = 0; i < 3; ++i) {
        const double y = a.y - (0.24 + 0.22 * i) * h;
        featureArc(pen, {a.x + 0.1 * w, y}, {a.x + 0.8 * w, y + 1.4}, 0.6, ForestInkToken::inkFaint, 0.34);
    }
    pen.washCluster(Family::ground, washToken, a.x, a.y, 9.0, 0.07, 0.14, 0.0, a.y);
    pen.washCluster(Family::shadow, ForestInkToken::shadow, a.x + w, a.y + 1.4, 6.0, 0.10, 0.16, 0.0, a.y);
}

}  // namespace

void reeds(Pen& pen, int count, double x, double y, double size) {
    ForestRandom& rng = pen.rng();
    for (int i = 0; i < count; ++i) {
        const double u1 = rng.unit();
        const double u2 = rng.unit();
        const double u3 = rng.unit();
        const double u4 = rng.unit();
        // The lean is at most 1.3 times size to either side, and the height below is 4 to 10 times
        // size.
        const double lean = 2.6 * size * (u3 - 0.5);
        const double h = size * (4.0 + 6.0 * u2);
        const double x0 = x + 6.0 * size * (u1 - 0.5);
        const P p0{x0, y + 1.6 * (u4 - 0.5)};
        const P p1{x0 + 0.3 * lean, y - 0.5 * h};
        const P p2{x0 + 0.7 * lean, y - 0.82 * h};
        const P tip{x0 + lean, y - h};
        std::vector<P> reed;
        // Samples a cubic Bezier curve at six points. The four weights add up to 1 at each t, so
        // the reed starts exactly at p0 and ends exactly at the tip, where the arc below takes
        // over.
        for (int k = 0; k <= 5; ++k) {
            const double t = k / 5.0;
            const double m = 1.0 - t;
            const double c0 = m * m * m, c1 = 3.0 * m * m * t, c2 = 3.0 * m * t * t, c3 = t * t * t;
            reed.push_back({c0 * p0.x + c1 * p1.x + c2 * p2.x + c3 * tip.x, c0 * p0.y + c1 * p1.y + c2 * p2.y + c3 * tip.y});
        }
        pen.stroke(reed, ForestInkToken::inkFaint, 0.4, 0.2, 0.45, 0.9);
        // About 45 percent of the reeds get this extra arc, and only those use one more draw.
        if (rng.unit() < 0.45) {
            const double u6 = rng.unit();
            featureArc(pen, tip, {tip.x + 0.4 * lean, tip.y - 1.4 - 1.4 * u6}, 0.5, ForestInkToken::inkFaint, 0.4);
        }
    }
}

MiniatureOps feature(const EncounterMiniature& request) {
    using Kind = EncounterMiniature::Kind;
    const MiniatureContext& c = request.context;
    // A new kind counts as a feature unless it is excluded here.
    const bool asFeature = request.kind != Kind::clearing && request.kind != Kind::spring;
    Pen pen(c.seed, c.anchor.y, asFeature);
    // There is no default branch, so a kind without a case would add no drawing at all.
    switch (request.kind) {
        case Kind::clearing: clearing(pen, c.anchor, c.washToken); break;
        case Kind::spring: spring(pen, c.anchor, c.washToken); break;
        case Kind::cairn: cairn(pen, c.anchor, c.washToken); break;
        case Kind::overlook: overlook(pen, c.anchor, c.washToken); break;
        case Kind::landmark: landmark(pen, c.anchor, c.washToken); break;
        case Kind::hut: hut(pen, c.anchor); break;
        case Kind::bridge: bridge(pen, c.anchor, request.angle); break;
        case Kind::ruin: ruin(pen, c.anchor, c.washToken); break;
        case Kind::waymark: waymark(pen, c.anchor, c.washToken); break;
    }
    return pen.ops();
}

}  // namespace mirn::ForestMiniatures
