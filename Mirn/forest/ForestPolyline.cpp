/*
 * Works out geometry on point lists with pure functions that share no state. Smoothing and
 * resampling make new lists, normals gives a parallel list of directions, and length and point
 * measure along the line. Lines too short to work on are answered early, so the loops can index
 * neighbours without further checks.
 */
#include "forest/ForestPolyline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::ForestPolyline {

namespace {

// Turns the vector by a quarter, (x, y) to (-y, x), so (3, 4) becomes (-0.8, 0.6). A zero or NaN
// length takes the fixed fallback instead of a division by zero.
ForestPoint perp(ForestPoint v) {
    const double len = std::hypot(v.x, v.y);
    if (!(len > 0.0))
        return {0.0, -1.0};
    return {-v.y / len, v.x / len};
}

// At t = 0 this gives p1 and at t = 1 it gives p2; p0 and p3 only shape the tangents. Keep the
// grouping of the terms: regrouped floating-point sums can differ in the last bits.
double catmull(double t, double p0, double p1, double p2, double p3) {
    const double t2 = t * t;
    const double t3 = t * t2;
    return 0.5 * (t3 * (((3.0 * p1 - p0) - 3.0 * p2) + p3) + (t2 * ((4.0 * p2 + (-5.0 * p1 + 2.0 * p0)) - p3) + (2.0 * p1 + t * (p2 - p0))));
}

}  // namespace

Polyline smoothed(const Polyline& points, int samplesPerSegment) {
    const std::size_t n = points.size();
    if (n < 3)
        return points;
    const int s = std::max(samplesPerSegment, 1);
    Polyline out;
    out.reserve(1 + (n - 1) * static_cast<std::size_t>(s));
    out.push_back(points[0]);
    // The first and last points stand in for their missing outer neighbours. Each segment adds s
    // points, its start having come from the one before: 4 points with s = 3 give 1 + 3 * 3 = 10.
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const ForestPoint p0 = points[i == 0 ? 0 : i - 1];
        const ForestPoint p1 = points[i];
        const ForestPoint p2 = points[i + 1];
        const ForestPoint p3 = points[std::min(i + 2, n - 1)];
        for (int k = 1; k <= s; ++k) {
            const double t = static_cast<double>(k) / static_cast<double>(s);
            out.push_back({catmull(t, p0.x, p1.x, p2.x, p3.x), catmull(t, p0.y, p1.y, p2.y, p3.y)});
        }
    }
    return out;
}

Polyline resampled(const Polyline& points, double step) {
    if (points.size() <= 1 || !(step > 0.0))
        return points;
    Polyline out{points[0]};
    double carry = 0.0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const ForestPoint b = points[k];
        const ForestPoint c{points[k + 1].x - b.x, points[k + 1].y - b.y};
        const double d = std::hypot(c.x, c.y);
        if (!(d > 0.0))
            continue;
        // carry is the distance walked since the last sample. With step 2 and two segments of
        // length 3, the first is sampled at 2 and leaves carry 1, so the second is sampled at 1
        // and 3.
        double e = step - carry;
        if (d >= e) {
            while (e <= d) {
                out.push_back({b.x + c.x * (e / d), b.y + c.y * (e / d)});
                e += step;
            }
        }
        carry = d + (step - e);
    }
    const ForestPoint last = points.back();
    // Keeps the end point from being added twice when the last sample already fell on it.
    if (std::hypot(last.x - out.back().x, last.y - out.back().y) > 1e-9)
        out.push_back(last);
    return out;
}

Polyline normals(const Polyline& points) {
    const std::size_t n = points.size();
    if (n == 0)
        return {};
    if (n == 1)
        return {{0.0, -1.0}};
    Polyline out;
    out.reserve(n);
    out.push_back(perp({points[1].x - points[0].x, points[1].y - points[0].y}));
    for (std::size_t k = 1; k < n; ++k) {
        const ForestPoint a = points[k - 1];
        const ForestPoint b = points[std::min(n - 1, k + 1)];
        out.push_back(perp({b.x - a.x, b.y - a.y}));
    }
    return out;
}

double length(const Polyline& points) {
    double total = 0.0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k)
        total += std::hypot(points[k + 1].x - points[k].x, points[k + 1].y - points[k].y);
    return total;
}

// Lengths outside the line clamp to its ends. On segments of 3 and 4, arc length 5 leaves 2 for
// the second, which gives its midpoint.
ForestPoint point(const Polyline& points, double arcLength) {
    if (points.empty())
        return {};
    if (!(arcLength > 0.0))
        return points.front();
    double a = arcLength;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
        const ForestPoint p = points[k];
        const ForestPoint v{points[k + 1].x - p.x, points[k + 1].y - p.y};
        const double d = std::hypot(v.x, v.y);
        if (a <= d) {
            const double f = d > 0.0 ? a / d : 0.0;
            return {p.x + v.x * f, p.y + v.y * f};
        }
        a -= d;
    }
    return points.back();
}

std::array<double, 4> wobblePhases(std::uint64_t seed) {
    ForestRandom rng = ForestRandom::seeded(seed, 0x9A5EULL);
    std::array<double, 4> phases{};
    for (double& phase : phases)
        phase = rng.unit() * 2.0 * std::numbers::pi;
    return phases;
}

}  // namespace mirn::ForestPolyline
