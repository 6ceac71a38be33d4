/*
 * Draws a tree in ink in the form its glyph selects, placing strokes, limbs and crowns by
 * proportions of a frame that gives base, top, crown size, trunk width and lean. The dispatcher at
 * the end passes pen and frame to one form function, which works from the small helpers above it
 * and the shared tree parts. Nothing is kept between trees: the variation comes from the pen's
 * generator, so a draw added, removed or moved changes the draws after it. Y grows downwards, so
 * heights are subtracted from the base.
 */
#include "forest/ForestPolyline.h"
#include "forest/ForestTreeParts.h"

#include <algorithm>
#include <cmath>

namespace mirn::ForestMiniatures {

namespace {

using P = ForestPoint;
constexpr auto kInk = ForestInkToken::ink;
constexpr auto kFaint = ForestInkToken::inkFaint;

// Takes its points by value so that callers can pass a braced list. The twisted form calls the
// smoother directly with its own 5, so a change here does not reach it.
std::vector<P> smoothedLine(std::vector<P> points) { return ForestPolyline::smoothed(points, 5); }

// Fixes the last three stroke settings for the small marks; only bow, ink and width vary. The sign
// of the bow picks the side the arc bends to, which is how mirrored marks stay mirrored.
void arcStroke(Pen& pen, P from, P to, double bow, ForestInkToken token, double width) {
    pen.stroke(bowedArc(from, to, bow), token, width, 0.18, 0.45, 0.9);
}

// A limb from a to a + f (p - a).
void limbToward(Pen& pen, P a, P p, double f, double width, bool shoot) {
    limb(pen, a, {a.x + f * (p.x - a.x), a.y + f * (p.y - a.y)}, width, shoot);
}

// A crown's offset from the frame's top and its radius, all as multiples of the frame's crown
// size. A negative dy lies above the top.
struct CrownAt {
    double dx, dy, r;
};

void conifer(Pen& pen, const TreeFrame& fr) {
    trunk(pen, fr, 0, false, 1.05, 0.36);
    const P b = fr.base, t = fr.top;
    const double c = fr.crown, L = fr.leanShift;
    // One draw decides between 8 and 9 tiers; j is used again below to count tiers from the
    // bottom.
    const int j = static_cast<int>(pen.rng().intIn(0, 1));
    const int n = 8 + j;
    const double yLow = b.y - 0.13 * fr.height;
    const double span = yLow - t.y;
    const double spacing = span / n;
    for (int i = 0; i < n; ++i) {
        // Each draw gets its own statement because C++ does not fix the order in which operands of
        // one expression are evaluated, and the same seed must give the same tree.
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        const double u3 = pen.rng().unit();
        // With draws from 0 to 1 the jitter is at most a quarter step either way, so tiers keep
        // their order and stay inside the span: with n = 8, f runs from at least 0.45 / 8 to at
        // most 7.95 / 8.
        const double f = (i + 0.7 + 0.5 * (u1 - 0.5)) / n;
        const double y = t.y + f * span;
        // The lean fades from nearly its full shift at the tip to almost none at the lowest tier.
        const double x = b.x + (1.0 - f) * L + 1.4 * (u2 - 0.5);
        const double h = (0.85 + 0.5 * u3) * spacing;
        // The power below 1 widens the tiers quickly near the tip; the 1.2 added to the reach
        // below keeps even the top tier from shrinking to nothing.
        const double half = std::pow(f, 0.85) * c;
        for (double side : {-1.0, 1.0}) {
            const double r = side * ((0.82 + 0.36 * pen.rng().unit()) * half + 1.2);
            pen.brush(smoothedLine({{x + 0.6 * side, y - 0.25 * h}, {x + 0.45 * r, y + 0.2 * h}, {x + r, y + h}}), kInk, 0.62,
                      0.2, 0.5);
            // Counting from j gives the five lowest tiers a returning underside stroke in both
            // cases: tiers 3 to 7 of 8, or 4 to 8 of 9.
            if (i >= j + 3)
                pen.stroke(quadraticPoints({x + r, y + h}, {x + 0.5 * r, y + 1.5 * h}, {x + 0.32 * r, y + 1.15 * h}, 4), kInk,
                           0.5, 0.3, 0.45, 0.9);
        }
        // The three lowest tiers also get one faint mark, on a side chosen by the first draw.
        if (i >= j + 5) {
            double u[5];
            for (double& v : u)
                v = pen.rng().unit();
            const double s = u[0] < 0.5 ? -1.0 : 1.0;
            const P p0{x + (0.3 + 0.5 * u[1]) * std::pow(f, 0.62) * c * s, y + h * (0.4 + 0.4 * u[2])};
            arcStroke(pen, p0, {p0.x + s * (1.4 + 2.2 * u[3]), p0.y + 1.6 + 2.2 * u[4]}, 0.8, kFaint, 0.38);
        }
    }
}

void spire(Pen& pen, const TreeFrame& fr) {
    trunk(pen, fr, 0, false, 1.0, 0.36);
    const P b = fr.base, t = fr.top;
    const double c = fr.crown;
    const double yLow = b.y - 0.16 * fr.height;
    const double span = yLow - t.y;
    // Crowns are stacked from the bottom up and shrink as they rise: the radius is about 0.99 c at
    // f = 0.125 and 0.66 c at f = 0.875.
    for (double f : {0.125, 0.375, 0.625, 0.875}) {
        const double u = pen.rng().unit();
        const double r = c * (1.05 - 0.45 * f);
        crown(pen, b.x + f * fr.leanShift + 0.3 * r * (u - 0.5), yLow - f * span, r, 0.75, 1.35);
    }
    // Two arcs close the stack to a point, rising from either side towards the axis and ending up
    // to 2 units above the top.
    for (double s : {-1.0, 1.0}) {
        const double u = pen.rng().unit();
        arcStroke(pen, {t.x + 0.55 * s * c, t.y + 0.5 * c}, {t.x + 0.1 * s * c, t.y - 2.0 * u}, 0.9 * s, kInk, 0.55);
    }
}

void broadTree(Pen& pen, const TreeFrame& fr) {
    trunk(pen, fr, 2, false, 0.72, 0.36);
    const P t = fr.top;
    const double c = fr.crown;
    // The fork the three limbs leave from, 0.55 c below the top and already carrying 0.7 of the
    // lean.
    const P a{fr.base.x + 0.7 * fr.leanShift, t.y + 0.55 * c};
    const struct {
        P p;
        double r;
        bool shoot;
    } limbs[3] = {{{t.x - 0.5 * c, t.y + 0.16 * c}, 0.62, false},
                  {{t.x, t.y - 0.36 * c}, 0.68, true},
                  {{t.x + 0.5 * c, t.y + 0.1 * c}, 0.6, false}};
    for (const auto& l : limbs) {
        // Limbs stop about four fifths of the way to the crown's centre, so they end inside the
        // crown drawn next.
        limb(pen, a, {a.x + 0.82 * (l.p.x - a.x), a.y + 0.8 * (l.p.y - a.y)}, 0.85, l.shoot);
        crown(pen, l.p.x, l.p.y, l.r * c, 0.7, 1.0);
    }
    // A last, lower crown is centred 0.13 c above the fork and so sits over the place where the
    // limbs meet.
    crown(pen, t.x - 0.14 * c, t.y + 0.42 * c, 0.52 * c, 0.7, 1.0);
}

void weeping(Pen& pen, const TreeFrame& fr) {
    trunk(pen, fr, 1, true, 0.62, 0.36);
    const P b = fr.base, t = fr.top;
    const double c = fr.crown;
    for (double s : {-1.0, 1.0}) {
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        pen.brush(smoothedLine({{t.x, t.y + 0.72 * c}, {t.x + 0.44 * s * c, t.y + (0.3 + 0.1 * u1) * c},
                                {t.x + 0.8 * s * c, t.y + (0.36 + 0.12 * u2) * c}}),
                  kFaint, 0.6, 0.16, 0.55);
    }
    crown(pen, t.x - 0.34 * c, t.y - 0.24 * c, 0.64 * c, 0.45, 1.0);
    crown(pen, t.x + 0.36 * c, t.y - 0.18 * c, 0.58 * c, 0.45, 1.0);
    constexpr double kStrands[3] = {-0.78, -0.08, 0.72};
    for (int strand = 0; strand < 3; ++strand) {
        const double o = kStrands[strand];
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        const double u3 = pen.rng().unit();
        const P s{t.x + 0.8 * o * c + 1.8 * (u1 - 0.5), t.y + (0.3 + 0.16 * std::abs(o)) * c};
        // The floor of 6 keeps a strand visible when the crown hangs close to the ground or below
        // it.
        const double drop = std::max(b.y - s.y, 6.0);
        // A strand covers 0.55 to 0.85 of the drop, so it ends short of the base unless the floor
        // applies: a drop of 40 gives 22 to 34.
        const double lambda = 0.55 + 0.3 * u2;
        // The sway follows the sign of o, so the middle strand, at -0.08, swings left like the
        // first.
        const double e = (1.3 + 1.9 * u3) * (o < 0.0 ? -1.0 : 1.0);
        const bool middle = strand == 1;
        pen.brush(smoothedLine({s, {s.x + e, s.y + 0.46 * lambda * drop}, {s.x + 0.3 * e, s.y + lambda * drop}}),
                  middle ? kFaint : kInk, middle ? 0.46 : 0.52, 0.2, 0.5);
    }
}

// Each row's limb is drawn just before its crown, starting at a and covering the fraction f of the
// way to the crown's centre. With f = 0.5 and a crown 20 units away, the limb is 10 long.
void limbsAndCrowns(Pen& pen, P a, double f, double width, bool shoot, const TreeFrame& fr, std::initializer_list<CrownAt> rows,
                    double fullness, double stretch) {
    const P t = fr.top;
    const double c = fr.crown;
    for (const CrownAt& row : rows) {
        const P p{t.x + row.dx * c, t.y + row.dy * c};
        limbToward(pen, a, p, f, width, shoot);
        crown(pen, p.x, p.y, row.r * c, fullness, stretch);
    }
}

void columnar(Pen& pen, const TreeFrame& fr) {
    trunk(pen, fr, 0, false, 0.78, 0.36);
    const P b = fr.base, t = fr.top;
    const double w = fr.trunkWidth;
    for (int i = 0; i < 5; ++i) {
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        const double u3 = pen.rng().unit();
        // Bark marks climb from about 0.1 to 0.6 of the height. The jitter of 0.025 either way is
        // far below the step of 0.124, so they cannot change places.
        const double f = 0.1 + 0.124 * i + 0.05 * (u1 - 0.5);
        const double y = b.y - f * fr.height;
        const double x0 = b.x + f * fr.leanShift - 0.8 * w;
        // Starting 0.8 w left of the axis, a mark ends 0.8 w to 2.2 w right of it.
        arcStroke(pen, {x0, y}, {x0 + (1.6 + 1.4 * u2) * w, y - 0.2}, 0.7 + 0.7 * u3, kInk, 0.5);
    }
    limbsAndCrowns(pen, {t.x, t.y + 0.9 * fr.crown}, 0.5, 0.6, false, fr, {{0.0, -0.42, 0.66}, {-0.26, 0.14, 0.58}, {0.28, 0.4, 0.52}},
                   0.62, 1.0);
}

void umbrella(Pen& pen, const TreeFrame& fr) {
    trunk(pen, fr, 1, false, 0.55, 0.36);
    const P t = fr.top;
    // Three crowns at nearly one level, flattened by the stretch of 0.62, make the wide canopy.
    limbsAndCrowns(pen, {t.x, t.y + 0.7 * fr.crown}, 0.7, 0.75, false, fr, {{-0.56, 0.04, 0.6}, {0.02, -0.14, 0.66}, {0.56, 0.08, 0.58}},
                   0.7, 0.62);
}

void palm(Pen& pen, const TreeFrame& fr) {
    trunk(pen, fr, 0, false, 1.0, 0.36);
    const P b = fr.base, t = fr.top;
    const double c = fr.crown, w = fr.trunkWidth;
    // Rings cross the stem at 0.22, 0.37, 0.52 and 0.67 of the height, following the lean.
    for (int i = 0; i < 4; ++i) {
        const double f = 0.22 + 0.15 * i;
        const P at{b.x + f * fr.leanShift, b.y - f * fr.height};
        arcStroke(pen, {at.x - 1.5 * w, at.y}, {at.x + 1.5 * w, at.y + 0.3}, 0.8, kFaint, 0.42);
    }
    for (double h : {-0.8, -0.4, 0.0, 0.4, 0.8}) {
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        const double u3 = pen.rng().unit();
        const double d = (1.05 + 0.45 * u1) * c;
        const double x0 = t.x + 1.4 * (u2 - 0.5);
        const double y0 = t.y + 1.4 * (u3 - 0.5);
        // h sets both side and spread. At h = 0.8 the tip lies 0.67 d out and 0.70 d below the
        // start; at h = 0 it has no sideways reach, so that frond rises and falls back on one
        // vertical line.
        const double e = (1.0 - 0.2 * std::abs(h)) * h * d;
        const auto frond = quadraticPoints({x0, y0}, {x0 + 0.44 * e, y0 - (0.4 - 0.22 * std::abs(h)) * d},
                                           {x0 + e, y0 + (0.2 + 0.62 * std::abs(h)) * d}, 6);
        pen.brush(frond, kInk, 0.5, 0.16, 0.45);
        for (int k = 0; k < 3; ++k) {
            // Roughly 78 in 100 leaflets are drawn. A skipped one takes no further draws, so the
            // outcome also shifts the sequence for what follows.
            if (pen.rng().unit() >= 0.78)
                continue;
            // Truncation turns 2.52, 3.78 and 5.04 into points 2, 3 and 5, so the frond must hold
            // at least six points.
            const auto index = static_cast<std::size_t>(std::min(6, static_cast<int>(6.0 * (0.42 + 0.21 * k))));
            const P f = frond[index];
            const double q1 = pen.rng().unit();
            const double q2 = pen.rng().unit();
            const double dx = 0.5 + 1.1 * q1;
            arcStroke(pen, f, {h < 0.0 ? f.x - dx : f.x + dx, f.y + 1.4 + 1.9 * q2}, 0.7, kFaint, 0.3);
        }
    }
}

void flowering(Pen& pen, const TreeFrame& fr) {
    trunk(pen, fr, 1, false, 0.68, 0.36);
    const P t = fr.top;
    limbsAndCrowns(pen, {t.x, t.y + 0.72 * fr.crown}, 0.5, 0.62, false, fr,
                   {{-0.46, 0.08, 0.62}, {0.06, -0.34, 0.68}, {0.48, 0.14, 0.58}}, 0.72, 1.0);
}

// The two brushed lines stand in for the shared trunk. Their offsets keep the sign of s
// throughout, so the sides swell, pinch and narrow without crossing, and the lean enters only at
// the last point.
void twisted(Pen& pen, const TreeFrame& fr) {
    const P b = fr.base, t = fr.top;
    const double c = fr.crown, w = fr.trunkWidth, H = fr.height, L = fr.leanShift;
    for (double s : {-1.0, 1.0}) {
        const double o = s * w;
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        pen.brush(ForestPolyline::smoothed({{b.x + 1.3 * o, b.y}, {b.x + (1.5 + 0.9 * u1) * o, b.y - 0.26 * H},
                                            {b.x + (0.4 + 0.4 * u2) * o, b.y - 0.54 * H}, {b.x + L + 0.5 * o, t.y + 0.5 * c}},
                                           5),
                  kInk, 0.8 * fr.inkWidth, 0.12, 0.85);
    }
    for (double g : {0.3, 0.42})
        arcStroke(pen, {b.x - 0.5 * w, b.y - g * H}, {b.x + 0.4 * w, b.y - g * H + 1.4}, 1.1, kFaint, 0.45);
    limbsAndCrowns(pen, {b.x + 0.6 * L, t.y + 0.5 * c}, 0.75, 0.8, true, fr, {{-0.62, 0.0, 0.58}, {0.22, -0.38, 0.62}, {0.6, 0.24, 0.5}},
                   0.58, 1.0);
}

void fan(Pen& pen, const TreeFrame& fr) {
    trunk(pen, fr, 1, false, 0.5, 0.36);
    const P t = fr.top;
    const double c = fr.crown;
    const P f0{t.x, t.y + c};
    // The outer limbs end 0.2 c below the top and the inner two level with it, which gives the fan
    // its arched edge.
    for (double h : {-1.0, -1.0 / 3.0, 1.0 / 3.0, 1.0})
        limb(pen, f0, {t.x + 0.95 * h * c, t.y - (0.1 - 0.3 * std::abs(h)) * c}, 0.7, false);
    crown(pen, t.x - 0.48 * c, t.y - 0.16 * c, 0.58 * c, 0.66, 1.0);
    crown(pen, t.x, t.y - 0.44 * c, 0.62 * c, 0.66, 1.0);
    crown(pen, t.x + 0.48 * c, t.y - 0.12 * c, 0.58 * c, 0.66, 1.0);
}

void shrub(Pen& pen, const TreeFrame& fr) {
    const P b = fr.base, t = fr.top;
    const double c = fr.crown;
    const double yTop = t.y + 0.4 * c;
    const double yMid = (b.y + yTop) / 2.0;
    for (int k = 0; k < 3; ++k) {
        // Stems stand at -c, 0 and c before scaling; 0.22 at the ground against 0.5 at the tips
        // makes them spread upwards.
        const double l = (k - 1) * c;
        const double u1 = pen.rng().unit();
        const double u2 = pen.rng().unit();
        const double x0 = b.x + 0.22 * l;
        const double x1 = b.x + 0.5 * l + 2.0 * (u1 - 0.5);
        pen.brush(smoothedLine({{x0, b.y}, {(x0 + x1) / 2.0 + 1.6 * (u2 - 0.5), yMid}, {x1, yTop}}), kInk, 0.7, 0.15, 0.6);
    }
    crown(pen, t.x - 0.54 * c, t.y + 0.28 * c, 0.62 * c, 0.64, 0.88);
    crown(pen, t.x + 0.05 * c, t.y - 0.06 * c, 0.68 * c, 0.64, 0.88);
    crown(pen, t.x + 0.56 * c, t.y + 0.24 * c, 0.58 * c, 0.64, 0.88);
}

void colossal(Pen& pen, const TreeFrame& fr) {
    const P b = fr.base, t = fr.top;
    const double c = fr.crown, w = fr.trunkWidth, H = fr.height;
    // Three root strokes, two left and one right; the two on the left differ only through their
    // draws. They go down before the trunk.
    for (double s : {-w, w, -w}) {
        const double u = pen.rng().unit();
        pen.brush(smoothedLine({{b.x + (1.6 + u) * s, b.y + 1.2}, {b.x + 0.9 * s, b.y - 0.1 * H}, {b.x + 0.7 * s, b.y - 0.2 * H}}),
                  kFaint, 0.7, 0.25, 0.6);
    }
    trunk(pen, fr, 3, false, 0.66, 0.5);
    const P a{t.x, t.y + 0.62 * c};
    constexpr CrownAt rows[5] = {{-0.62, 0.12, 0.56}, {-0.22, -0.32, 0.6}, {0.24, -0.34, 0.6}, {0.64, 0.1, 0.54}, {0.0, 0.28, 0.48}};
    for (int i = 0; i < 5; ++i) {
        const P p{t.x + rows[i].dx * c, t.y + rows[i].dy * c};
        // The fifth crown fills the middle low down and gets no limb, which is why this loop does
        // not use the shared helper.
        if (i < 4)
            limbToward(pen, a, p, 0.7, 0.9, false);
        crown(pen, p.x, p.y, rows[i].r * c, 0.7, 1.0);
    }
}

}  // namespace

// Without a default case, a value outside the listed glyphs draws nothing, and a compiler that
// checks switches can report a glyph added without a form.
void drawForm(Pen& pen, TreeGlyph glyph, const TreeFrame& frame) {
    switch (glyph) {
        case TreeGlyph::conifer: conifer(pen, frame); break;
        case TreeGlyph::spire: spire(pen, frame); break;
        case TreeGlyph::broad: broadTree(pen, frame); break;
        case TreeGlyph::weeping: weeping(pen, frame); break;
        case TreeGlyph::columnar: columnar(pen, frame); break;
        case TreeGlyph::umbrella: umbrella(pen, frame); break;
        case TreeGlyph::palm: palm(pen, frame); break;
        case TreeGlyph::flowering: flowering(pen, frame); break;
        case TreeGlyph::twisted: twisted(pen, frame); break;
        case TreeGlyph::fan: fan(pen, frame); break;
        case TreeGlyph::shrub: shrub(pen, frame); break;
        case TreeGlyph::colossal: colossal(pen, frame); break;
    }
}

}  // namespace mirn::ForestMiniatures
