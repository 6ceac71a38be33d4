/*
 * Turns a tree request into a frame of measured points and widths, and draws the trunk, limbs,
 * crown and leaf flecks that forms are assembled from. TreeFrame::make scales a glyph's
 * proportions by site and chance; the trunk reads that frame, while the other parts take plain
 * points and radii. All randomness comes from the caller's generator, and several parts take more
 * draws on some branches than on others. Changing a branch or a count therefore alters whatever is
 * drawn later from the same seed.
 */
#include "forest/ForestTreeParts.h"

#include "forest/ForestPolyline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::ForestMiniatures {

namespace {

// Height and crown multiply the randomly drawn sizes, trunk is a fraction of the finished crown,
// and lean scales a sideways shift that ignores the tree's scale.
struct Proportions {
    double height, crown, trunk, inkWidth, lean;
};

// One row per glyph, in the glyph order.
constexpr Proportions kProportions[12] = {
    {1.5, 0.8, 0.07, 1.1, 0.4},   {1.7, 0.45, 0.06, 1.0, 0.25}, {1.0, 1.2, 0.16, 1.5, 1.0},  {1.2, 0.75, 0.14, 1.3, 1.0},
    {1.18, 0.72, 0.09, 1.1, 0.5}, {1.1, 1.25, 0.12, 1.3, 1.0},  {1.25, 0.95, 0.08, 1.1, 1.6}, {0.85, 1.05, 0.11, 1.2, 1.0},
    {0.85, 1.1, 0.2, 1.5, 1.8},   {1.0, 1.05, 0.12, 1.3, 1.0},  {0.5, 1.0, 0.06, 0.9, 1.0},  {1.45, 1.35, 0.3, 2.0, 0.6},
};

std::vector<ForestPoint> smooth3(ForestPoint a, ForestPoint b, ForestPoint c) { return ForestPolyline::smoothed({a, b, c}, 5); }

// The quadratic lobes of one scalloped ring on an ellipse; theta advances past each lobe.
std::vector<ForestPoint> crownRing(ForestRandom& rng, ForestPoint centre, double a, double b, int lobes, double scale,
                                   double& theta) {
    // A point on the ellipse at angle phi, with rho = 1 on the outline itself.
    const auto at = [&](double phi, double rho) {
        return ForestPoint{centre.x + rho * a * std::cos(phi), centre.y + rho * b * std::sin(phi)};
    };
    std::vector<ForestPoint> ring;
    for (int lobe = 0; lobe < lobes; ++lobe) {
        const double span = 0.26 + 0.4 * rng.unit();
        const double rho1 = (0.93 + 0.15 * rng.unit()) * scale;
        const double rho2 = (0.93 + 0.15 * rng.unit()) * scale;
        const double bulge = 0.4 + 0.2 * rng.unit();
        const double puff = 1.08 + 0.3 * rng.unit();
        // The control point stands 1.08 to 1.38 times as far out as the mean of the two ends,
        // which makes the lobe bulge outward.
        const auto points = quadraticPoints(at(theta, rho1), at(theta + bulge * span, puff * (rho1 + rho2) / 2.0),
                                            at(theta + span, rho2), 4);
        // A later lobe starts at the angle where the last one ended but at a freshly drawn radius.
        // Dropping its first point joins the curves without a radial step.
        ring.insert(ring.end(), points.begin() + (lobe == 0 ? 0 : 1), points.end());
        theta += span;
    }
    return ring;
}

}  // namespace

TreeGlyph glyphOf(const TreeMiniature& tree) { return TreeSpecies::glyphOf(tree.domain, tree.site.speciesIndex); }

// Fixes all measures of the tree from three draws, taken before use so that their order does not
// hang on the formulas.
TreeFrame TreeFrame::make(const TreeMiniature& tree, TreeGlyph glyph, ForestRandom& rng) {
    const Proportions& p = kProportions[static_cast<int>(glyph)];
    const MiniatureContext& c = tree.context;
    const double s = c.scale * (0.86 + 0.3 * tree.site.sizeJitter);
    const double u1 = rng.unit();
    const double u2 = rng.unit();
    const double u3 = rng.unit();
    TreeFrame f;
    // For proportions 1.5, 0.8 and 0.07 with s = 1 and middle draws, the height is 1.5 * 34 = 51,
    // the crown 0.8 * 16 = 12.8 and the trunk width about 0.9.
    f.height = p.height * s * (26.0 + 16.0 * u1);
    f.leanShift = p.lean * 9.0 * (u2 - 0.5);
    f.crown = p.crown * s * (13.0 + 6.0 * u3);
    // Must precede the trunk width, which is taken from the crown: a settled tree gains 12 percent
    // in both, unless the trunk is held at its floor of 0.55.
    if (c.isSettled)
        f.crown *= 1.12;
    f.trunkWidth = std::max(p.trunk * f.crown, 0.55);
    f.inkWidth = p.inkWidth;
    f.base = c.anchor;
    f.top = {f.base.x + f.leanShift, f.base.y - f.height};
    return f;
}

// Draws a bent or thin trunk as a single brush line and a thicker one as two edge lines, then adds
// faint bark lines inside.
void trunk(Pen& pen, const TreeFrame& frame, int barkLines, bool bent, double crownOverlap, double topSpread) {
    const ForestPoint b = frame.base;
    const ForestPoint t = frame.top;
    const double w = frame.trunkWidth;
    // A crownOverlap of 1 carries the trunk up to the frame's top; 0 stops it 0.6 of a crown
    // below.
    const double trunkTopY = t.y + (1.0 - crownOverlap) * frame.crown * 0.6;
    const double length = b.y - trunkTopY;
    const double midY = b.y - 0.45 * length;
    double midX = b.x + 0.3 * frame.leanShift;
    if (bent || w < 1.25) {
        double factor = 1.0;
        if (bent) {
            // A bent trunk's middle moves by -0.7 to 1.5 trunk widths. This draw is taken for bent
            // trunks alone, so a thin straight one leaves the stream as it was.
            midX += 0.4 * w + (pen.rng().unit() - 0.5) * 2.2 * w;
            factor = 1.4;
        }
        pen.brush(smooth3(b, {midX, midY}, {t.x, trunkTopY}), ForestInkToken::ink, factor * frame.inkWidth, 0.12, 0.75);
    } else {
        // The edges narrow to 0.72 of their distance at the middle; topSpread sets the distance at
        // the top, and a value above 1 flares it.
        for (double e : {-w, w})
            pen.brush(smooth3({b.x + e, b.y}, {midX + 0.72 * e, midY}, {t.x + topSpread * e, trunkTopY}), ForestInkToken::ink,
                      0.95 * frame.inkWidth, 0.1, 0.7);
    }
    // Lines alternate left and right of the centre, at most 0.35 w away and thus between the
    // edges, from 12 to 22 percent of the length up to 55 to 75 percent.
    for (int i = 0; i < barkLines; ++i) {
        const double r = i % 2 == 0 ? -0.35 * w : 0.3 * w;
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        pen.brush({{b.x + r, b.y - (0.12 + 0.1 * u1) * length}, {midX + 0.6 * r, b.y - (0.55 + 0.2 * u2) * length}},
                  ForestInkToken::inkFaint, 0.45, 0.3, 0.5);
    }
}

// Bends the limb through a jittered point past its middle and, when asked, grows a thinner side
// shoot from there. It takes two draws without the shoot and five with it.
void limb(Pen& pen, ForestPoint from, ForestPoint to, double width, bool shoot) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    const double u1 = pen.rng().unit();
    const double u2 = pen.rng().unit();
    const ForestPoint m{from.x + 0.55 * dx + (u1 - 0.5) * 2.2, from.y + 0.62 * dy + (u2 - 0.5) * 1.6};
    pen.brush(smooth3(from, m, to), ForestInkToken::ink, width, 0.18, 0.6);
    if (!shoot)
        return;
    const double u3 = pen.rng().unit();
    const double u4 = pen.rng().unit();
    const double u5 = pen.rng().unit();
    // The absolute value makes the shoot rise whether the limb climbs or droops, because smaller y
    // is higher on the page.
    pen.brush(smooth3(m, {m.x + 0.18 * dx + 2.0 * (u3 - 0.5), m.y - 0.32 * std::abs(dy) - 2.0 * u4},
                      {m.x + 0.1 * dx + 3.0 * (u5 - 0.5), m.y - 0.55 * std::abs(dy)}),
              ForestInkToken::ink, 0.7 * width, 0.25, 0.55);
}

// Suggests foliage with a few open scalloped arcs on a wide ellipse rather than a closed outline.
void crown(Pen& pen, double x, double y, double radius, double fullness, double stretch) {
    ForestRandom& rng = pen.rng();
    const double a = 1.15 * radius;
    const double b = 0.82 * radius * stretch;
    const int rings = radius > 5.0 ? 3 : 2;
    double theta = 2.0 * std::numbers::pi * rng.unit();
    // Theta carries over from arc to arc with a gap of 0.24 to 0.74 radians, so the arcs follow
    // one another around the crown. One arc has two or three lobes of 0.26 to 0.66 radians and
    // spans less than a third of a turn.
    for (int ring = 0; ring < rings; ++ring) {
        const int lobes = 2 + static_cast<int>(rng.next() % 2);
        const double scale = 0.9 + 0.16 * rng.unit();
        pen.stroke(crownRing(rng, {x, y}, a, b, lobes, scale, theta), ForestInkToken::ink, 0.58, 0.3, 0.45, 0.9);
        theta += 0.24 + 0.5 * rng.unit();
    }
    // Fuller crowns get one more arc on a smaller ellipse, moved up to a quarter of the radius
    // sideways and a fifth vertically, at an angle of its own.
    if (fullness > 0.55) {
        const double dx = 0.5 * radius * (rng.unit() - 0.5);
        const double dy = 0.4 * radius * (rng.unit() - 0.5);
        double innerTheta = 2.0 * std::numbers::pi * rng.unit();
        const double scale = 0.5 + 0.4 * rng.unit();
        pen.stroke(crownRing(rng, {x + dx, y + dy}, 0.66 * a, 0.66 * b, 2, scale, innerTheta), ForestInkToken::ink, 0.48, 0.3,
                   0.45, 0.9);
    }
    leafFlecks(pen, 2, x, y, radius, stretch);
}

// Scatters short faint arcs inside the same ellipse that crown() uses, with squash in the place of
// its stretch.
void leafFlecks(Pen& pen, int count, double x, double y, double radius, double squash) {
    ForestRandom& rng = pen.rng();
    for (int i = 0; i < count; ++i) {
        // Angles of 0.4 to 2.8 have a positive sine, which puts flecks in the lower half. About
        // one in four is redrawn over the full turn, at the cost of an extra draw.
        double phi = 0.4 + 2.4 * rng.unit();
        if (rng.unit() < 0.25)
            phi = 2.0 * std::numbers::pi * rng.unit();
        // At no more than 0.87 of the way out, a fleck starts inside the outline.
        const double k = 0.25 + 0.62 * rng.unit();
        const double psi = 0.45 + 1.9 * rng.unit();
        const double length = 1.6 + 3.0 * rng.unit();
        const double bow = -(0.7 + 1.2 * rng.unit());
        const double width = 0.38 + 0.26 * rng.unit();
        const ForestPoint p0{x + k * 1.15 * radius * std::cos(phi), y + k * 0.82 * radius * squash * std::sin(phi)};
        const ForestPoint p2{p0.x + length * std::cos(psi), p0.y + 0.7 * length * std::sin(psi)};
        pen.stroke(bowedArc(p0, p2, bow), ForestInkToken::inkFaint, width, 0.18, 0.45, 0.9);
    }
}

}  // namespace mirn::ForestMiniatures
