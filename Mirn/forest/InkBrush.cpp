/*
 * Turns a polyline into short ink strokes. Both builders resample the line, push each point along
 * its normal by a wobble plus a constant shift, and hand runs of those points to one helper that
 * fills in bounds and depth. Widths, opacities, run lengths and gaps come from seeded generators,
 * so the order of the draws is part of the result: adding, dropping or moving one changes the
 * strokes after it.
 */
#include "forest/InkBrush.h"

#include "forest/ForestPolyline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::InkBrush {

namespace {

std::int64_t nearestIndex(double v) { return static_cast<std::int64_t>(std::round(v)); }

// Needs at least one point, since the box starts from the first. The bounds grow by half the width
// but the depth anchor does not: points at y 3 and 7 with width 2 give bounds from 2 to 8 and an
// anchor of 7.
InkStrokeOp strokeOf(std::vector<ForestPoint> points, double width, double opacity, ForestInkToken token) {
    InkStrokeOp op;
    ForestRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    double zAnchor = points[0].y;
    for (const auto& p : points) {
        box.minX = std::min(box.minX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxX = std::max(box.maxX, p.x);
        box.maxY = std::max(box.maxY, p.y);
        zAnchor = std::max(zAnchor, p.y);
    }
    const double half = width / 2.0;
    op.bounds = {box.minX - half, box.minY - half, box.maxX + half, box.maxY + half};
    op.points = std::move(points);
    op.width = width;
    op.opacity = opacity;
    op.token = token;
    op.zAnchorY = zAnchor;
    return op;
}

}  // namespace

// The amplitudes add up to 1.16, so the result stays within 1.16 either way before the caller
// scales it.
double wobbleAt(double s, const std::array<double, 4>& phases) {
    constexpr double twoPi = 2.0 * std::numbers::pi;
    return (((0.62 * std::sin((twoPi / 96.0) * s + phases[0]) + 0.0) + 0.28 * std::sin((twoPi / 31.0) * s + phases[1]))
            + 0.16 * std::sin((twoPi / 17.5) * s + phases[2]))
        + 0.1 * std::sin((twoPi / 11.3) * s + phases[3]);
}

std::vector<InkStrokeOp> brushStrokes(const Line& line) {
    const std::vector<ForestPoint> e = ForestPolyline::resampled(line.polyline, line.step);
    const std::size_t u = e.size();
    if (u < 2)
        return {};
    std::vector<ForestPoint> extended;
    extended.reserve(u + 2);
    // The neighbours before and after the line only shape the normals at its ends; they are not
    // drawn themselves.
    if (line.from)
        extended.push_back(*line.from);
    extended.insert(extended.end(), e.begin(), e.end());
    if (line.to)
        extended.push_back(*line.to);
    const std::vector<ForestPoint> allNormals = ForestPolyline::normals(extended);
    // Dropping the normal of the leading neighbour keeps n[i] paired with e[i].
    const std::size_t skip = line.from ? 1 : 0;
    std::vector<ForestPoint> n(allNormals.begin() + static_cast<std::ptrdiff_t>(skip),
                               allNormals.begin() + static_cast<std::ptrdiff_t>(skip + u));
    const double total = ForestPolyline::length(line.polyline);
    // The last normal is taken across the direction from one step before the end to the following
    // point, replacing the computed one unless that direction has no length.
    if (line.to && total > line.step) {
        const ForestPoint q = ForestPolyline::point(line.polyline, total - line.step);
        const ForestPoint v{line.to->x - q.x, line.to->y - q.y};
        const double len = std::hypot(v.x, v.y);
        if (len > 0.0)
            n[u - 1] = {-v.y / len, v.x / len};
    }
    const auto phases = ForestPolyline::wobblePhases(line.seed);
    std::vector<double> arc(u);
    std::vector<ForestPoint> d(u);
    for (std::size_t i = 0; i < u; ++i) {
        // The last sample may lie less than a step from the one before, hence the cap: with total
        // 10 and step 4, index 3 gives 10, not 12. The offset lets a piece continue the wobble of
        // a longer line.
        arc[i] = std::min(total, static_cast<double>(i) * line.step) + line.arcOffset;
        const double off = wobbleAt(arc[i], phases) * line.wobble + line.bias;
        d[i] = {e[i].x + off * n[i].x, e[i].y + off * n[i].y};
    }
    ForestRandom runs(ForestRandom::fin((line.seed * ForestRandom::G) ^ forestNearestBits(line.arcOffset)));
    std::vector<InkStrokeOp> out;
    std::size_t i = 0;
    const std::size_t last = u - 1;
    while (i < last) {
        double v = 1.0;
        if (line.reveal) {
            const double r = line.reveal(arc[i]);
            // The negated test also skips a NaN. Hidden points use up no random draws.
            if (!(r > 0.0)) {
                ++i;
                continue;
            }
            v = std::min(r, 1.0);
        }
        // A run spans 8 to 20 steps, cut at the last point.
        const auto runLength = static_cast<std::size_t>(runs.next() % 13 + 8);
        std::size_t end = std::min(i + runLength, last);
        if (line.reveal && v < 1.0) {
            // A half revealed run of 20 steps keeps (0.5 * 0.7 + 0.3) * 20 = 13.
            std::int64_t keep = nearestIndex((v * 0.7 + 0.3) * static_cast<double>(end - i));
            keep = std::max<std::int64_t>(keep, 2);
            end = std::min(end, i + static_cast<std::size_t>(keep));
            // Backs up so that a stroke does not end on a hidden point.
            while (end > i && !(line.reveal(arc[end]) > 0.0))
                --end;
        }
        if (end > i) {
            const double u2 = runs.unit();
            const double u3 = runs.unit();
            const double width = (u2 * 0.6000000000000001 + 0.7) * line.width * (v * 0.6 + 0.4);
            const double opacity = (u3 * 0.45 + 0.45) * (v * 0.75 + 0.25);
            out.push_back(strokeOf(std::vector<ForestPoint>(d.begin() + static_cast<std::ptrdiff_t>(i), d.begin() + static_cast<std::ptrdiff_t>(end) + 1),
                                   width, opacity, line.token));
        }
        const double g = runs.unit();
        const std::size_t extra = line.gapChance > g ? static_cast<std::size_t>(runs.next() % 3 + 1) : 0;
        // Faint stretches leave longer gaps: v = 0.4 skips 3 more points.
        const std::size_t hold = v < 1.0 ? static_cast<std::size_t>(nearestIndex((1.0 - v) * 5.0)) : 0;
        i = end + 1 + extra + hold;
    }
    return out;
}

std::vector<InkStrokeOp> flecks(const std::vector<ForestPoint>& polyline, std::uint64_t seed, ForestInkToken token, double step) {
    const std::vector<ForestPoint> e = ForestPolyline::resampled(polyline, step);
    const std::size_t c = e.size();
    // With fewer than four samples, c - 3 below could be zero or wrap around.
    if (c < 4)
        return {};
    const std::vector<ForestPoint> n = ForestPolyline::normals(e);
    const auto phases = ForestPolyline::wobblePhases(ForestRandom::fin((seed * ForestRandom::G) ^ 0x5CFFULL));
    const std::int64_t rounded = nearestIndex(static_cast<double>(c) * 0.16);
    const std::int64_t count = rounded >= 2 ? rounded : 1;
    ForestRandom rng(seed);
    std::vector<InkStrokeOp> out;
    for (std::int64_t f = 0; f < count; ++f) {
        // The start leaves at least three samples after it, so a fleck has 3 to 7 points.
        const std::uint64_t start = rng.next() % (c - 3);
        const std::uint64_t len = std::min<std::uint64_t>(c - 1 - start, rng.next() % 5 + 2);
        const double off = (rng.unit() - 0.5) * 2.8;
        std::vector<ForestPoint> points;
        for (std::uint64_t k = 0; k <= len; ++k) {
            const std::size_t at = static_cast<std::size_t>(start + k);
            const double shift = (wobbleAt(static_cast<double>(at) * step, phases) * 0.7) + off;
            points.push_back({e[at].x + shift * n[at].x, e[at].y + shift * n[at].y});
        }
        const double width = rng.unit() * 0.3 + 0.3;
        const double opacity = rng.unit() * 0.15000000000000002 + 0.13;
        out.push_back(strokeOf(std::move(points), width, opacity, token));
    }
    return out;
}

}  // namespace mirn::InkBrush
