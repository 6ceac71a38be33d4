/*
 * Holds the table of wash stamps and turns requests for a family or a single stamp into placed
 * ops. A family is resolved to catalogue indices, a seeded draw picks one, and the stamp's own d
 * values then correct radius and opacity so that different stamps come out alike. cluster() layers
 * two or three stamps using the caller's generator, while both op() overloads start a new
 * generator from the request's seed. Two further helpers measure a polyline and read values along
 * it.
 */
#include "forest/ForestWashStamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn {

namespace {
using WF = ForestWashStamp::Family;
// Ops store a row's position as stampIndex and seeded picks depend on the order within a family,
// so moving or inserting rows changes existing drawings. d[0] divides radii and must not be zero.
constexpr std::array<ForestWashStamp, ForestWashStamp::kCount> kWashCatalogue{{
    {"canopy-d1", WF::canopy, {62, 44, 91.5, 66.5, 93, 1}},
    {"canopy-d2", WF::canopy, {58, 50, 83.5, 74.5, 88.4, 1}},
    {"canopy-d3", WF::canopy, {62, 38, 90.5, 68.5, 90.7, 1}},
    {"canopy-b1", WF::canopy, {46, 36, 70.5, 69.5, 72.8, 1}},
    {"canopy-b2", WF::canopy, {42, 40, 64.5, 67.5, 74.8, 1}},
    {"ground-a1", WF::ground, {48, 24, 65.5, 48.5, 66, 0.82}},
    {"ground-a2", WF::ground, {46, 21, 74.5, 45.5, 75.2, 0.61}},
    {"ground-a3", WF::ground, {44, 32, 64.5, 66.5, 69.7, 0.99}},
    {"shadow-b1", WF::shadow, {44, 22, 62.5, 52.5, 63.4, 0.96}},
    {"shadow-b2", WF::shadow, {40, 18, 69.5, 39.5, 70.4, 0.83}},
    {"soft-c1", WF::soft, {90, 50, 105.5, 63.5, 105.8, 1}},
    {"soft-c2", WF::soft, {86, 62, 106.5, 82.5, 106.6, 1}},
    {"fruit-e1", WF::fruit, {34, 32, 48.5, 40.5, 49.4, 1}},
    {"fruit-e2", WF::fruit, {33, 34, 41.5, 41.5, 49.3, 1}},
    {"fruit-e3", WF::fruit, {35, 33, 48.5, 48.5, 49.4, 1}},
    {"veil-f1", WF::veil, {67.5, 60.5, 114.5, 103.5, 114.6, 0.89}},
    {"veil-f2", WF::veil, {70.5, 56.5, 120.5, 94.5, 124.1, 0.94}},
    {"cushion-a1", WF::cushion, {74, 46, 99.7, 59.4, 99.7, 0.99}},
    {"cushion-a2", WF::cushion, {62, 52, 81.8, 63.8, 83.5, 0.86}},
    {"cushion-a3", WF::cushion, {88, 38, 113.1, 48.2, 113.8, 0.93}},
    {"cushion-a4", WF::cushion, {50, 40, 68.3, 54.9, 69.9, 0.89}},
    {"cushion-b1", WF::cushion, {80, 44, 101.9, 57.1, 102, 0.95}},
    {"bedhead-spike", WF::bed, {13, 49, 17, 53, 53.2, 0.84}},
    {"bedhead-r5", WF::bed, {57, 103, 63, 113, 113, 0.84}},
    {"bedhead-r6", WF::bed, {49, 91, 55, 99, 99, 0.79}},
    {"bedhead-daisy", WF::bed, {59, 105, 63, 113, 113, 0.81}},
    {"bedhead-tilt", WF::bed, {51, 89, 57, 95, 95.4, 0.77}},
    {"bedhead-globe", WF::bed, {37, 57, 41, 63, 63, 0.82}},
    {"bedhead-violet", WF::bed, {43, 57, 47, 63, 63.1, 0.81}},
    {"bedhead-bell", WF::bed, {21, 23, 25, 27, 32.6, 0.97}},
    {"bedmass-cross", WF::bed, {35, 31, 37, 35, 40.8, 0.81}},
    {"bedmass-umbel", WF::bed, {57, 57, 63, 63, 64, 0.84}},
    {"bedmass-umbel2", WF::bed, {47, 35, 53, 39, 54.6, 0.8}},
    {"bedmass-sprig", WF::bed, {27, 19, 31, 21, 32.9, 0.81}},
    {"bedmass-bud", WF::bed, {15, 23, 17, 27, 28.5, 0.78}},
    {"bedmass-grass", WF::bed, {25, 21, 29, 41, 44.4, 0.7}},
}};
}  // namespace

const std::array<ForestWashStamp, ForestWashStamp::kCount>& ForestWashStamp::catalogue() { return kWashCatalogue; }

// An unknown name gives -1, which op(int, ...) answers with an empty list.
int ForestWashStamp::indexOf(const QString& name) {
    for (int i = 0; i < kCount; ++i)
        if (name == QLatin1String(kWashCatalogue[static_cast<std::size_t>(i)].name))
            return i;
    return -1;
}

// Indices come in catalogue order, and a family without rows gives an empty list, which callers
// must test before taking a remainder by its size.
std::vector<int> ForestWashStamp::indices(Family family) {
    std::vector<int> out;
    for (int i = 0; i < kCount; ++i)
        if (kWashCatalogue[static_cast<std::size_t>(i)].family == family)
            out.push_back(i);
    return out;
}

namespace {
// The largest turn to either side. Cushion and bed also get 0.35 here, but the callers put 0 in
// place of their turn.
double washJitter(ForestWashStamp::Family f) {
    return (f == WF::ground || f == WF::shadow) ? 0.12 : 0.35;
}
double washAspect(ForestWashStamp::Family f) { return f == WF::shadow ? 0.5 : 1.0; }
bool washNeverTurned(ForestWashStamp::Family f) { return f == WF::cushion || f == WF::bed; }
// Raises the opacity of stamps with a low d[5]: 0.16 on shadow-b2 becomes 0.16 / 0.83, about 0.19.
// The floor of 0.35 limits the gain, and 0.8 / 0.7 on bedmass-grass is capped at 1.
double washOpacity(double drawn, const ForestWashStamp& stamp) { return std::min(drawn / std::max(stamp.d[5], 0.35), 1.0); }
}  // namespace

// Layers a main stamp, a smaller weaker one and, half the time, a third. An empty family or a size
// of zero or less returns before any draw.
std::vector<WashStampOp> ForestWashStamp::cluster(Family family, ForestInkToken token, ForestRandom& rng, ForestPoint center,
                                                  double size, double lo, double hi, double rotation, double zAnchorY) {
    const std::vector<int> list = indices(family);
    if (list.empty() || size <= 0.0)
        return {};
    const auto n = static_cast<std::uint64_t>(list.size());
    const double j = washJitter(family);
    const bool fixedTurn = washNeverTurned(family);
    std::vector<WashStampOp> out;
    auto make = [&](int index, ForestPoint c, double radiusOf, double opacity, double turn) {
        const ForestWashStamp& st = kWashCatalogue[static_cast<std::size_t>(index)];
        WashStampOp op;
        op.stampIndex = index;
        op.center = c;
        // Scales by the stamp's d[0]: a size of 10 gives about 20.6 for canopy-d1 with 62, and
        // about 30.5 for canopy-b2 with 42.
        op.radius = radiusOf * 128.0 / st.d[0];
        op.rotation = fixedTurn ? 0.0 : turn;
        op.opacity = washOpacity(opacity, st);
        op.token = token;
        op.zAnchorY = zAnchorY;
        op.aspect = washAspect(family);
        out.push_back(op);
    };
    constexpr double twoPi = 2.0 * std::numbers::pi;
    // Draws go into named values one statement at a time, because the order in which C++ evaluates
    // function arguments is unspecified and could change the result for a seed.
    const double t1 = twoPi * rng.unit();
    const double d1 = 0.12 * size * rng.unit();
    const double o1 = lo + (hi - lo) * rng.unit();
    const int s1 = list[static_cast<std::size_t>(rng.next() % n)];
    const double r1 = (2.0 * rng.unit() - 1.0) * j + rotation;
    // The main stamp shrinks by the distance it was moved, so its nominal circle stays within size
    // of the centre.
    make(s1, {center.x + d1 * std::cos(t1), center.y + d1 * std::sin(t1)}, size - d1, o1, r1);
    const double o2 = lo + (hi - lo) * rng.unit();
    const double t2 = twoPi * rng.unit();
    const double d2 = 0.2 * rng.unit() * size;
    // At 0.4 to 0.55 of the size and at most 0.2 away, the second stamp reaches no further than
    // 0.75 of the size. It is laid at 0.7 of its drawn opacity.
    const double sz2 = (0.4 + 0.15 * rng.unit()) * size;
    const int s2 = list[static_cast<std::size_t>(rng.next() % n)];
    const double r2 = (2.0 * rng.unit() - 1.0) * j + rotation;
    make(s2, {center.x + d2 * std::cos(t2), center.y + d2 * std::sin(t2)}, sz2, 0.7 * o2, r2);
    // The third stamp reaches at most 0.25 + 0.65 = 0.9 of the size. Skipping it leaves the
    // caller's generator at a different point, so what is drawn next differs too.
    if (rng.unit() < 0.5) {
        const double o3 = lo + (hi - lo) * rng.unit();
        const double t3 = twoPi * rng.unit();
        const double d3 = (0.08 + 0.17 * rng.unit()) * size;
        const double sz3 = (0.45 + 0.2 * rng.unit()) * size;
        const int s3 = list[static_cast<std::size_t>(rng.next() % n)];
        const double r3 = (2.0 * rng.unit() - 1.0) * j + rotation;
        make(s3, {center.x + d3 * std::cos(t3), center.y + d3 * std::sin(t3)}, sz3, 0.8 * o3, r3);
    }
    return out;
}

namespace {
// Expects a valid index and a positive size, which both op() overloads check first.
std::vector<WashStampOp> washSingle(int index, ForestRandom& rng, const ForestWashStamp::Request& r) {
    const ForestWashStamp& st = ForestWashStamp::catalogue()[static_cast<std::size_t>(index)];
    WashStampOp op;
    op.stampIndex = index;
    // The rotation draw is taken even for stamps that are never turned, so the opacity keeps its draw.
    const double turn = (2.0 * rng.unit() - 1.0) * r.rotationJitter;
    op.rotation = washNeverTurned(st.family) ? 0.0 : turn;
    op.opacity = washOpacity(r.opacityLow + (r.opacityHigh - r.opacityLow) * rng.unit(), st);
    op.center = r.center;
    op.radius = r.size * 128.0 / st.d[0];
    op.token = r.token;
    op.aspect = washAspect(st.family);
    // With useCenterY the anchor follows the stamp's centre and the request's own zAnchorY is
    // ignored.
    op.zAnchorY = r.useCenterY ? r.center.y : r.zAnchorY;
    op.isFineDetail = r.isFineDetail;
    op.isBedFeature = r.isBedFeature;
    op.isBedPlanting = r.isBedPlanting;
    return {op};
}
}  // namespace

std::vector<WashStampOp> ForestWashStamp::op(Family family, const Request& request) {
    const std::vector<int> list = indices(family);
    if (list.empty() || request.size <= 0.0)
        return {};
    ForestRandom rng(request.seed);
    // This pick uses up the first draw of the seed. The overload by index has no such draw, so the
    // same stamp and seed get a different turn and opacity there.
    const int index = list[static_cast<std::size_t>(rng.next() % list.size())];
    return washSingle(index, rng, request);
}

std::vector<WashStampOp> ForestWashStamp::op(int stampIndex, const Request& request) {
    if (stampIndex < 0 || stampIndex >= kCount || request.size <= 0.0)
        return {};
    ForestRandom rng(request.seed);
    return washSingle(stampIndex, rng, request);
}

// Gives the distance travelled up to each point, starting at 0 and never falling: (0,0), (3,4),
// (3,10) give 0, 5, 11. No points give an empty list.
std::vector<double> ForestWashStamp::arcLengths(const std::vector<ForestPoint>& points) {
    std::vector<double> out;
    double run = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            run += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        out.push_back(run);
    }
    return out;
}

// Reads values at a distance along the line, interpolating between neighbours and holding the end
// values outside the range. The values must not be empty, since front() is read, and lengths must
// not decrease.
double ForestWashStamp::sample(const std::vector<double>& values, const std::vector<double>& lengths, double at) {
    const std::size_t m = std::min(values.size(), lengths.size());
    if (m <= 1 || at <= 0.0)
        return values.front();
    if (at >= lengths[m - 1])
        return values[m - 1];
    for (std::size_t i = 1; i < m; ++i) {
        if (lengths[i] >= at) {
            const double span = lengths[i] - lengths[i - 1];
            // Two equal lengths, as from a repeated point, would otherwise divide by zero.
            if (span <= 0.0)
                return values[i];
            // With values 0, 10, 20 at lengths 0, 5, 11, a distance of 8 gives f = 3 / 6 and the
            // result 15.
            const double f = (at - lengths[i - 1]) / span;
            return values[i - 1] + (values[i] - values[i - 1]) * f;
        }
    }
    // An ordinary distance has returned by now, as the last length is greater than it; a NaN fails
    // every comparison and ends here.
    return values[m - 1];
}

}  // namespace mirn
