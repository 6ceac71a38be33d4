/*
 * Builds ink and wash operations for a stretch of water or trail that follows a spine of points.
 * Details are placed at stations, multiples of a spacing measured along the whole course rather
 * than from the start of the piece, and a station's random seed comes from its index there.
 * Adjoining pieces can thus be built apart, provided their arc offsets continue one another and
 * they share the seed. Ink and wash are gathered in separate lists, in the order in which they are
 * built.
 */
#include "forest/ForestMiniatures.h"
#include "forest/ForestPen.h"
#include "forest/ForestPolyline.h"
#include "forest/ForestWashStamp.h"
#include "forest/InkBrush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::ForestMiniatures {

namespace {

using P = ForestPoint;
using Family = ForestWashStamp::Family;

// The unsigned product wraps on overflow, which is well defined. Different salts give the separate
// parts of one piece their own random sequences.
std::uint64_t derive(std::uint64_t seed, std::uint64_t salt) { return ForestRandom::fin((seed * ForestRandom::G) ^ salt); }

// Measures the direction between two points up to 8 units either side of s, which evens out small
// kinks. At the ends the window is cut off: with length 40 and s = 0 it runs from 0 to 8. If both
// points coincide, the result is (1, 0) instead of a division by zero.
P tangentAt(const std::vector<P>& spine, double length, double s) {
    const double h = std::clamp(length / 2.0, 0.5, 8.0);
    const P a = ForestPolyline::point(spine, std::max(s - h, 0.0));
    const P e = ForestPolyline::point(spine, std::min(length, s + h));
    const double dx = e.x - a.x, dy = e.y - a.y;
    const double d = std::hypot(dx, dy);
    if (d == 0.0)
        return {1.0, 0.0};
    return {dx / d, dy / d};
}

// Takes the strokes by value so that each can be moved into its operation rather than copied.
std::vector<PlateOp> asOps(std::vector<InkStrokeOp> strokes) {
    std::vector<PlateOp> out;
    out.reserve(strokes.size());
    for (InkStrokeOp& s : strokes)
        out.emplace_back(std::move(s));
    return out;
}

void append(std::vector<PlateOp>& to, const std::vector<PlateOp>& from) { to.insert(to.end(), from.begin(), from.end()); }

void shallows(Pen& pen, P bank, P n, double side, double b) {
    ForestRandom& rng = pen.rng();
    for (int i = 0; i < 6; ++i) {
        const double u1 = rng.unit(), u2 = rng.unit(), u3 = rng.unit(), u4 = rng.unit();
        const double shift = 1.6 * b * (u1 - 0.5);
        const double back = 3.2 * u2;
        // Subtracting side * back * n moves the stroke from the bank towards the middle of the
        // water, by up to 3.2; shift spreads the strokes along the bank by up to 0.8 * b each way.
        const P base{bank.x + shift * -n.y - side * back * n.x, bank.y + shift * n.x - side * back * n.y};
        // The strokes run to the right on the page whatever the direction of the course, so they
        // read as level water.
        pen.stroke(bowedArc(base, {base.x + 1.6 + 1.4 * u3, base.y + 0.1}, -(0.7 + 0.5 * u4)), ForestInkToken::inkFaint, 0.36, 0.18,
                   0.45, 0.9);
    }
    const std::int64_t pebbles = rng.intIn(0, 1) + 1;
    for (std::int64_t i = 0; i < pebbles; ++i) {
        const double u1 = rng.unit(), u2 = rng.unit(), u3 = rng.unit(), u4 = rng.unit();
        const double d = 8.0 * (u1 - 0.5);
        const P q{1.0 + 2.4 * u2, 1.0 + 2.4 * u3};
        const double rho = 1.9 + 1.2 * u4;
        const P c{bank.x + d * -n.y - side * n.x * q.x, bank.y + d * n.x - side * n.y * q.y};
        pen.stroke(pen.jitteredLoop(c.x, c.y, rho, 9, 0.6), ForestInkToken::ink, 0.55, 0.25, 0.45, 0.9);
    }
}

void grassTuft(Pen& pen, double x, double y) {
    ForestRandom& rng = pen.rng();
    const std::int64_t count = rng.intIn(0, 2) + 4;
    for (std::int64_t i = 0; i < count; ++i) {
        const double u1 = rng.unit(), u2 = rng.unit(), u3 = rng.unit(), u4 = rng.unit();
        const double x0 = x + 4.4 * (u1 - 0.5);
        const double h = 4.0 + 7.0 * u2;
        const double lean = 3.2 * (u3 - 0.5);
        // The sideways lean grows from 0.3 to 0.7 to 1 of its full value over the control points,
        // so a blade leaves the ground nearly upright and bends towards its tip.
        const P p0{x0, y}, p1{x0 + 0.3 * lean, y - 0.5 * h}, p2{x0 + 0.7 * lean, y - 0.82 * h}, p3{x0 + lean, y - h};
        std::vector<P> blade;
        for (int k = 0; k <= 5; ++k) {
            const double t = k / 5.0, m = 1.0 - t;
            // Weights of a cubic Bezier curve; they add up to 1, so the blade starts exactly at p0
            // and ends at p3.
            const double a = m * m * m, b = 3.0 * m * m * t, c = 3.0 * m * t * t, d = t * t * t;
            blade.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
        }
        pen.stroke(blade, ForestInkToken::inkFaint, 0.4 + 0.24 * u4, 0.2, 0.45, 0.9);
    }
}

// The half-width of the water at each spine point, breathing slowly along the course.
std::vector<double> waterHalfWidths(const std::vector<double>& arcs, double arcOffset, double bank) {
    std::vector<double> out;
    out.reserve(arcs.size());
    for (double c : arcs) {
        // Using the distance along the whole course keeps the width continuous from one piece to
        // the next.
        const double a = c + arcOffset;
        const double sa = std::sin(a / 210.0 + 1.2);
        const double sb = 0.12 * std::sin(a / 71.0);
        // The twelfth power leaves only narrow pinches near the crest of the slow wave: a sine of
        // 0.8 gives about 0.07, a sine of 1 gives 1. Negative values are cut to 0 first, since an
        // even power would turn the troughs into pinches too.
        const double sc = std::pow(std::max(std::sin(a / 430.0 + 0.6), 0.0), 12.0);
        const double o = (0.62 + 0.2 * sa + sb) * (1.0 - 0.42 * sc);
        out.push_back(o >= 0.14 ? bank * (0.6 + 0.55 * std::min(o, 1.0)) : bank * 0.677);
    }
    return out;
}

}  // namespace

// Mixes seed and salt first and the index afterwards, so a station's sequence does not depend on
// how many stations came before it. A negative index wraps to a large unsigned value, which is
// harmless here.
std::uint64_t stationSeed(std::uint64_t seed, std::uint64_t salt, std::int64_t index) {
    return ForestRandom::mix(static_cast<std::uint64_t>(index) ^ ForestRandom::mix((seed * ForestRandom::G) ^ salt));
}

// Returns each station's index on the whole course and its distance from the start of this piece.
// With offset 100, length 100 and spacing 82 the first index is 2, at 164 - 100 = 64; index 3
// would lie at 146 and ends the loop.
std::vector<std::pair<std::int64_t, double>> stations(double arcOffset, double length, double spacing) {
    std::vector<std::pair<std::int64_t, double>> out;
    if (spacing <= 0.0 || length <= 0.0)
        return out;
    for (auto k = static_cast<std::int64_t>(std::ceil((arcOffset - 1e-6) / spacing));; ++k) {
        const double s = std::max(static_cast<double>(k) * spacing - arcOffset, 0.0);
        // The end is exclusive, so a station on a joint belongs to the next piece only: for length
        // 82 and spacing 82 from offset 0, index 1 is left to the piece starting at 82, where it
        // gets distance 0.
        if (!(s < length - 1e-6))
            break;
        out.emplace_back(k, s);
    }
    return out;
}

// Uses the same window as the tangent and turns the direction by a quarter: a spine running right
// gives (0, 1), down the page. Coinciding points give (0, -1).
ForestPoint spineNormal(const std::vector<ForestPoint>& spine, double s) {
    const double length = ForestPolyline::length(spine);
    const double h = std::clamp(length / 2.0, 0.5, 8.0);
    const P a = ForestPolyline::point(spine, std::max(s - h, 0.0));
    const P e = ForestPolyline::point(spine, std::min(length, s + h));
    const double dx = e.x - a.x, dy = e.y - a.y;
    const double d = std::hypot(dx, dy);
    if (d == 0.0)
        return {0.0, -1.0};
    return {-dy / d, dx / d};
}

// Cuts the spine where it turns by more than 90 degrees and leaves a gap of 2 units on both sides
// of the corner. A corner at 40 on a spine of 100 gives pieces from 0 to 38 and from 42 to 100,
// the second with its offset raised by 42. Without such corners the spine comes back whole.
std::vector<std::pair<std::vector<ForestPoint>, double>> splitAtCorners(const std::vector<ForestPoint>& spine, double arcOffset) {
    if (spine.size() <= 2)
        return {{spine, arcOffset}};
    const std::vector<double> arcs = ForestWashStamp::arcLengths(spine);
    std::vector<double> corners;
    for (std::size_t i = 1; i + 1 < spine.size(); ++i) {
        const P d{spine[i].x - spine[i - 1].x, spine[i].y - spine[i - 1].y};
        const P e{spine[i + 1].x - spine[i].x, spine[i + 1].y - spine[i].y};
        // A segment of almost no length has no usable direction, so its points cannot count as
        // corners.
        if (std::hypot(d.x, d.y) <= 1e-6 || std::hypot(e.x, e.y) <= 1e-6)
            continue;
        if (std::abs(std::atan2(d.x * e.y - d.y * e.x, d.x * e.x + d.y * e.y)) > std::numbers::pi / 2.0)
            corners.push_back(arcs[i]);
    }
    if (corners.empty())
        return {{spine, arcOffset}};
    const double length = arcs.back();
    std::vector<std::pair<std::vector<ForestPoint>, double>> pieces;
    const auto piece = [&](double from, double to) {
        std::vector<P> points{ForestPolyline::point(spine, from)};
        for (std::size_t i = 0; i < spine.size(); ++i)
            if (arcs[i] > from + 1e-6 && arcs[i] < to - 1e-6)
                points.push_back(spine[i]);
        points.push_back(ForestPolyline::point(spine, to));
        pieces.emplace_back(std::move(points), arcOffset + from);
    };
    double f = 0.0;
    for (double g : corners) {
        // Taking at least f stops the gaps of close corners from overlapping. For corners at 40
        // and 43 the first gap ends at 42, nothing fits before the second, and the next piece
        // starts at 45.
        const double h = std::max(g - 2.0, f);
        // Remnants of 1 unit or less are dropped, so the result can be empty for a short spine.
        if (h - f > 1.0)
            piece(f, h);
        f = std::min(g + 2.0, length);
    }
    if (length - f > 1.0)
        piece(f, length);
    return pieces;
}

MiniatureOps reach(const ReachMiniature& r) {
    MiniatureOps out;
    if (r.spine.size() < 2)
        return out;
    const std::uint64_t seed = r.context.seed;
    const double length = ForestPolyline::length(r.spine);
    const bool river = r.kind == ReachMiniature::Kind::river;
    const double b = river ? 5.5 : 2.6;

    InkBrush::Line bankLine;
    bankLine.polyline = r.spine;
    bankLine.token = ForestInkToken::ink;
    bankLine.from = r.neighbours.before;
    bankLine.to = r.neighbours.after;
    bankLine.width = river ? 0.7 : 1.7;
    bankLine.gapChance = river ? 0.5 : 0.55;
    bankLine.wobble = river ? 1.1 : 1.4;
    bankLine.arcOffset = r.arcOffset;
    bankLine.step = 8.0;
    bankLine.reveal = r.sight;
    bankLine.seed = derive(seed, 1);
    bankLine.bias = b;
    append(out.ink, asOps(InkBrush::brushStrokes(bankLine)));
    // The second line reuses the settings of the first with the opposite bias and its own seed, so
    // that the two do not repeat the same irregularities.
    if (river) {
        bankLine.seed = derive(seed, 2);
        bankLine.bias = -b;
        append(out.ink, asOps(InkBrush::brushStrokes(bankLine)));
    }

    // sight takes the distance along the whole course, not within the piece. Without a sight
    // function everything counts as fully visible.
    const auto visibility = [&](double s) { return r.sight ? std::min(r.sight(r.arcOffset + s), 1.0) : 1.0; };
    for (const auto& [k, s] : stations(r.arcOffset, length, 82.0)) {
        const double v = visibility(s);
        if (v <= 0.0)
            continue;
        Pen pen(stationSeed(seed, 0xBA4C, k), std::nullopt, false);
        // The number drawn for a station is fixed by its seed, so one kept at visibility 0.4 is
        // still kept at 0.7. The draw is made only below full visibility, so the draws after it
        // differ from those at full sight.
        if (v < 1.0 && !(pen.rng().unit() < v))
            continue;
        const P p = ForestPolyline::point(r.spine, s);
        const P n = spineNormal(r.spine, s);
        const double side = pen.rng().unit() < 0.5 ? -1.0 : 1.0;
        const P bank{p.x + side * b * n.x, p.y + side * b * n.y};
        // One value in four falls to the default case and leaves the bank bare.
        switch (pen.rng().next() % 4) {
            case 0: reeds(pen, 4, bank.x + 1.6 * side * n.x, bank.y + 1.6 * side * n.y + 1.0, 0.72); break;
            case 1: shallows(pen, bank, n, side, b); break;
            case 2: {
                // o points from the water outwards, so these strokes run up onto the bank.
                const P o{side * n.x, side * n.y};
                for (int i = 0; i < 3; ++i) {
                    const double u1 = pen.rng().unit();
                    const double u2 = pen.rng().unit();
                    const double shift = (u1 - 0.5) * 2.2 * b;
                    const double l = 1.5 + 2.4 * u2;
                    const P base{bank.x + shift * -n.y, bank.y + shift * n.x};
                    pen.stroke(bowedArc(base, {base.x + l * o.x, base.y + l * o.y}, 0.6), ForestInkToken::inkFaint, 0.36, 0.18, 0.45,
                               0.9);
                }
                break;
            }
            default: break;
        }
        append(out.ink, pen.ink());
    }

    if (river) {
        for (const auto& [k, s] : stations(r.arcOffset, length, 46.0)) {
            const double v = visibility(s);
            if (v <= 0.0)
                continue;
            Pen pen(stationSeed(seed, 0xC0EE, k), std::nullopt, false);
            if (!(pen.rng().unit() < 0.42))
                continue;
            if (v < 1.0 && !(pen.rng().unit() < v))
                continue;
            // At most 3.85 either way, which keeps the ripple well inside the river's half-width
            // of 5.5.
            const double lateral = (pen.rng().unit() - 0.5) * 7.7;
            // The ripple is cut at the end of the piece, and what remains must exceed 8: at s = 90
            // of 100 it is drawn with length 10, at s = 93 it is dropped.
            const double l = std::min(22.0 + 16.0 * pen.rng().unit(), length - s);
            if (l <= 8.0)
                continue;
            std::vector<P> line;
            for (int j = 0; j < 4; ++j) {
                const double at = s + l * j / 3.0;
                const P p = ForestPolyline::point(r.spine, at);
                const P n = spineNormal(r.spine, at);
                // The distance from the middle shrinks by 6 percent per point, to 0.82 at the
                // last, so the ripple drifts inwards as it follows the bends.
                const double off = (1.0 - 0.06 * j) * lateral;
                line.push_back({p.x + off * n.x, p.y + off * n.y});
            }
            pen.brush(line, ForestInkToken::inkFaint, 0.34, 0.3, 0.5);
            append(out.ink, pen.ink());
        }
    }

    const std::vector<double> arcs = ForestWashStamp::arcLengths(r.spine);
    const std::vector<double> widths = waterHalfWidths(arcs, r.arcOffset, b);
    const std::uint64_t waterSeed = derive(seed, 3);
    for (const auto& [q, s] : stations(r.arcOffset, length, 14.0)) {
        // A generator per station keeps the wash of one independent of the others. Sight is not
        // consulted, so the wash covers hidden stretches too.
        ForestRandom g(derive(waterSeed, static_cast<std::uint64_t>(q)));
        const P p = ForestPolyline::point(r.spine, s);
        const double w = ForestWashStamp::sample(widths, arcs, s);
        const P t = tangentAt(r.spine, length, s);
        const double j = std::clamp(length / 2.0, 1.0, 16.0);
        const P t1 = tangentAt(r.spine, length, std::max(s - j, 0.0));
        const P t2 = tangentAt(r.spine, length, std::min(length, s + j));
        double shift = g.unit() * 0.5 * w;
        // A positive cross product means that the course bends towards (-t.y, t.x). Negating the
        // shift then moves the wash to the outside of the bend; for the opposite bend the positive
        // shift already does so.
        if (t1.x * t2.y - t1.y * t2.x > 0.0)
            shift = -shift;
        const P c{p.x + shift * -t.y, p.y + shift * t.x};
        for (const WashStampOp& stamp : ForestWashStamp::cluster(Family::ground, ForestInkToken::washWater, g, c, 2.4 * std::max(w, 0.5),
                                                                 0.13, 0.23, std::atan2(t.y, t.x), c.y))
            out.wash.emplace_back(stamp);
    }
    return out;
}

MiniatureOps trail(const TrailMiniature& t) {
    MiniatureOps out;
    if (t.spine.size() < 2)
        return out;
    const std::uint64_t seed = t.context.seed;
    const double length = ForestPolyline::length(t.spine);
    const auto pieces = splitAtCorners(t.spine, t.arcOffset);
    // The two ruts differ in salt and bias. Pieces of one rut share a seed and are told apart by
    // their arc offset.
    for (const auto& [salt, bias] : {std::pair<std::uint64_t, double>{0, 1.62}, {1, -1.62}}) {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            InkBrush::Line rut;
            rut.polyline = pieces[i].first;
            rut.seed = derive(seed, salt);
            rut.token = ForestInkToken::ink;
            // Only the outer ends of the trail join its neighbours; the ends at a corner gap stay
            // without one.
            if (i == 0)
                rut.from = t.neighbours.before;
            if (i + 1 == pieces.size())
                rut.to = t.neighbours.after;
            rut.width = 0.85;
            rut.gapChance = 0.55;
            rut.wobble = 1.4;
            rut.arcOffset = pieces[i].second;
            rut.bias = bias;
            rut.step = 2.0;
            append(out.ink, asOps(InkBrush::brushStrokes(rut)));
        }
    }
    // Rounding absorbs tiny differences in the offset: 99.6 and 100.2 both give 100 and thus the
    // same flecks.
    const auto rounded = static_cast<std::int64_t>(std::round(t.arcOffset));
    append(out.ink, asOps(InkBrush::flecks(t.spine, stationSeed(seed, 2, rounded), ForestInkToken::inkFaint, 2.0)));

    for (const auto& [k, s] : stations(t.arcOffset, length, 27.5)) {
        Pen pen(stationSeed(seed, 0x6A55, k), std::nullopt, false);
        if (!(pen.rng().unit() < 0.62))
            continue;
        const P p = ForestPolyline::point(t.spine, s);
        const P n = spineNormal(t.spine, s);
        const double side = pen.rng().unit() < 0.5 ? -1.0 : 1.0;
        // Tufts start 1 unit outside the ruts, which lie at 1.62, and reach out to 7.62, so none
        // is rooted between them.
        const double d = 2.62 + 5.0 * pen.rng().unit();
        grassTuft(pen, p.x + side * d * n.x, p.y + side * d * n.y);
        append(out.ink, pen.ink());
    }
    for (const auto& [k, s] : stations(t.arcOffset, length, 16.0)) {
        Pen pen(stationSeed(seed, 0x0C4E, k), std::nullopt, false);
        if (!(pen.rng().unit() < 0.7))
            continue;
        const P p = ForestPolyline::point(t.spine, s);
        const P n = spineNormal(t.spine, s);
        const double lateral = (pen.rng().unit() - 0.5) * 9.0;
        // The radius comes to 8.9 to 14.6 at stations 16 apart, so neighbouring washes mostly
        // overlap and a station left out by the draw above thins the colour.
        const double radius = (5.5 + 3.5 * pen.rng().unit()) * 1.62;
        const P c{p.x + lateral * n.x, p.y + lateral * n.y};
        pen.washCluster(Family::ground, ForestInkToken::washOchre, c.x, c.y, radius, 0.08, 0.15, 0.0, c.y);
        append(out.wash, pen.wash());
    }
    return out;
}

}  // namespace mirn::ForestMiniatures
