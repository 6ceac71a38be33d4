/*
 * Derives the lake, rivers, groves, lone trees and mysteries from the seed and cell numbers, with
 * no stored world state. Each feature seeds its own generator, so features can be computed in any
 * order and still agree. Within one feature the order of draws is part of the result: adding,
 * dropping or moving a draw changes what follows it. Groves and lone trees also consult the
 * density field and the lake, and ForestStandCache reduces them to discs. Ranges given below take
 * unit() to lie between 0 and 1.
 */
#include "forest/ForestWorld.h"

#include "forest/ForestSpecies.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn {

namespace {

constexpr double kForestPi = std::numbers::pi;
// Half of kTreeSpacing: trees kept this far inside their own cells stand at least 30.6 apart
// across a shared cell border.
constexpr double kGroveInset = 15.3;
constexpr double kTreeSpacing = 30.6;

// The multiplications between the XORs make the order of x and y matter, so cells (1, 2) and (2,
// 1) get different streams. The feature number separates the grove, lone tree and mystery streams
// of equal coordinates. Negative coordinates wrap in the unsigned cast, which is well defined.
std::uint64_t cellStream(std::uint64_t seed, std::int64_t x, std::int64_t y, std::uint64_t feature) {
    using R = ForestRandom;
    return (((((seed * R::G) ^ static_cast<std::uint64_t>(x)) * R::C1) ^ static_cast<std::uint64_t>(y)) * R::C2) ^ feature;
}

ForestRect cellRect(std::int64_t column, std::int64_t row) {
    const double x = static_cast<double>(column) * ForestWorld::kCellSide;
    const double y = static_cast<double>(row) * ForestWorld::kCellSide;
    return {x, y, x + ForestWorld::kCellSide, y + ForestWorld::kCellSide};
}

ForestPoint rectMid(const ForestRect& r) { return {(r.minX + r.maxX) * 0.5, (r.minY + r.maxY) * 0.5}; }

bool clearOfLake(ForestPoint p, const ForestWorld::Lake& lake) {
    return std::hypot(p.x - lake.center.x, p.y - lake.center.y) > lake.maxRadius + 16.0;
}


// Both end cells are included, and floor keeps negative coordinates in the right cell: x from -10
// to 230 visits columns -1, 0 and 1.
template <typename Visit>
void forEachStandCell(const ForestRect& rect, Visit&& visit) {
    const auto c0 = static_cast<std::int64_t>(std::floor(rect.minX / ForestWorld::kCellSide));
    const auto c1 = static_cast<std::int64_t>(std::floor(rect.maxX / ForestWorld::kCellSide));
    const auto r0 = static_cast<std::int64_t>(std::floor(rect.minY / ForestWorld::kCellSide));
    const auto r1 = static_cast<std::int64_t>(std::floor(rect.maxY / ForestWorld::kCellSide));
    for (std::int64_t c = c0; c <= c1; ++c)
        for (std::int64_t r = r0; r <= r1; ++r)
            visit(c, r);
}

}  // namespace

// Column in the high half, row in the low half. The mask stops a negative row from overwriting the
// column, so keys are distinct as long as both numbers fit in 32 bits.
std::int64_t ForestStandCache::key(std::int64_t column, std::int64_t row) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(column) << 32) | (static_cast<std::uint64_t>(row) & 0xFFFFFFFFULL));
}

// The seed is not part of the key, so one cache must serve a single seed. Cells without any stand
// are stored too, as empty records, and are not computed again. The returned reference survives
// later insertions, since unordered_map does not move its elements.
const ForestStandCache::Record& ForestStandCache::stand(std::int64_t column, std::int64_t row, std::uint64_t seed) {
    const std::int64_t k = key(column, row);
    if (const auto found = byCell.find(k); found != byCell.end())
        return found->second;
    Record record;
    if (const auto g = ForestWorld::grove(column, row, seed); g && !g->trees.empty()) {
        double sx = 0.0;
        double sy = 0.0;
        for (const auto& tree : g->trees) {
            sx += tree.position.x;
            sy += tree.position.y;
        }
        const auto n = static_cast<double>(g->trees.size());
        const ForestPoint mean{sx / n, sy / n};
        double far = 0.0;
        for (const auto& tree : g->trees)
            far = std::max(far, std::hypot(tree.position.x - mean.x, tree.position.y - mean.y));
        // The disc is centred on the mean tree position and reaches 17 past the farthest tree. Two
        // trees 40 apart give a radius of 20 + 17 = 37.
        record.grove = ForestStand{mean, far + 17.0};
    }
    if (const auto t = ForestWorld::solitaryTree(column, row, seed))
        record.solitary = ForestStand{t->position, 17.0};
    return byCell.emplace(k, record).first->second;
}

namespace ForestWorld {

// The weights 0.48, 0.32 and 0.2 add up to 1, so the shore stays between 0.78 and 1.22 times the
// radius. That upper bound is the maxRadius set in lake(), and the two must change together.
double Lake::shore(double phi) const {
    return radius * ((((0.48 * std::sin(2.0 * phi + shorePhases[0]) + 0.32 * std::sin(3.0 * phi + shorePhases[1]))
                       + 0.2 * std::sin(5.0 * phi + shorePhases[2])) * 0.22) + 1.0);
}

double RiverCourse::y(double x) const {
    return (amplitude1 * std::sin(frequency1 * x + phase1) + base) + amplitude2 * std::sin(frequency2 * x + phase2);
}

std::array<double, 3> shorePhases(std::uint64_t seed, ForestPoint center) {
    const std::uint64_t X = forestNearestBits(center.x);
    const std::uint64_t Y = forestNearestBits(center.y);
    std::uint64_t s = ForestRandom::mix((seed * ForestRandom::G) ^ X);
    s = ForestRandom::mix(s ^ Y);
    s = ForestRandom::mix(s ^ 0x5A4BULL);
    ForestRandom rng(s ^ (s >> 31));
    std::array<double, 3> phases{};
    for (double& phase : phases)
        phase = rng.unit() * 2.0 * kForestPi;
    return phases;
}

Lake lake(std::uint64_t seed) {
    ForestRandom rng(seed ^ 0x1A4EULL);
    Lake result;
    const double u1 = rng.unit();
    const double u2 = rng.unit();
    result.center = {(u1 - 0.5) * 2600.0, (u2 - 0.5) * 2600.0};
    result.radius = 300.0 + 280.0 * rng.unit();
    result.maxRadius = 1.22 * result.radius;
    // Keeps even the farthest shore at least 210 from the origin by pushing the centre outwards
    // along its own direction. With radius 400, maxRadius is 488 and m is 698, so a centre at
    // (300, 400), 500 away, moves to (418.8, 558.4). A centre practically at the origin has no
    // usable direction and goes to the positive x side.
    const double m = 210.0 + result.maxRadius;
    const double g = std::hypot(result.center.x, result.center.y);
    if (g < m) {
        if (g <= 0.001)
            result.center = {m, 0.0};
        else
            result.center = {result.center.x * m / g, result.center.y * m / g};
    }
    // The phases are hashed from the bits of the centre, so they must be taken after the centre
    // has been pushed out.
    result.shorePhases = shorePhases(seed, result.center);
    return result;
}

RiverCourse river(int index, std::uint64_t seed) {
    ForestRandom rng((static_cast<std::uint64_t>(index) + 137189ULL) ^ seed);
    RiverCourse r;
    r.base = (rng.unit() - 0.5) * 2400.0;
    // The amplitudes reach at most 280 and 100, so a river stays within 380 of its base line.
    r.amplitude1 = rng.unit() * 160.0 + 120.0;
    r.frequency1 = rng.unit() * 0.001 + 0.0015;
    r.phase1 = rng.unit() * 6.283;
    r.amplitude2 = rng.unit() * 60.0 + 40.0;
    r.frequency2 = rng.unit() * 0.003 + 0.004;
    r.phase2 = rng.unit() * 6.283;
    return r;
}

double density(ForestPoint point, std::uint64_t seed) {
    ForestRandom rng(seed ^ 0xDED5ULL);
    const double a = 6.283 * rng.unit();
    const double b = 6.283 * rng.unit();
    // Ranges from 0.24 to 1.0, so the clamp only catches rounding. The two phases depend on the
    // seed alone, which makes this one continuous field over all points.
    const double d = 0.62 + 0.38 * std::sin(0.0016 * point.x + a) * std::cos(0.0013 * point.y + b);
    return std::clamp(d, 0.0, 1.0);
}

PracticeDomain domainSector(ForestPoint point) {
    const double twoPi = 2.0 * kForestPi;
    // The angle is 0 towards negative y and grows towards positive x. The double fmod brings it
    // into one positive turn, and the remainder by 6 wraps the last half sector: 350 degrees
    // rounds to 6 and becomes 0.
    double theta = std::atan2(point.x, -point.y);
    theta = std::fmod(std::fmod(theta, twoPi) + twoPi, twoPi);
    const double s = std::round(theta / (kForestPi / 3.0));
    const auto index = static_cast<int>(static_cast<std::int64_t>(s) % 6);
    return static_cast<PracticeDomain>(index);
}

int pickSpecies(PracticeDomain domain, ForestRandom& rng) { return TreeSpecies::pick(domain, rng); }

std::optional<Grove> grove(std::int64_t column, std::int64_t row, std::uint64_t seed) {
    const ForestRect cell = cellRect(column, row);
    const ForestPoint mid = rectMid(cell);
    const double d = density(mid, seed);
    ForestRandom rng(cellStream(seed, column, row, 0x67A0ULL));
    // The chance runs from about 0.33 at the lowest density, 0.24, to 0.81 at density 1.
    if (!(rng.unit() < std::min(0.63 * d + 0.18, 0.95)))
        return std::nullopt;
    int n = 2;
    if (rng.unit() < 0.35 + 0.4 * d)
        ++n;
    if (rng.unit() < 0.15 + 0.35 * d)
        ++n;
    const double a = rng.unit() * 2.0 * kForestPi;
    // The step lies between about 37.3 and 51.1. The jitter along the axis can bring two
    // neighbours closer by 0.16 of a step at most, which leaves at least 31.3, still more than
    // kTreeSpacing.
    const double s = 30.6 * (1.22 + 0.45 * rng.unit());
    std::vector<ForestPoint> offsets;
    offsets.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double ja = (rng.unit() - 0.5) * s * 0.16;
        const double jc = (rng.unit() - 0.5) * s * 0.36;
        // Centres the row on zero: three trees stand at -s, 0 and s before jitter, four at -1.5s,
        // -0.5s, 0.5s and 1.5s.
        const double t = (static_cast<double>(i) - static_cast<double>(n - 1) / 2.0) * s + ja;
        offsets.push_back({t * std::cos(a) - jc * std::sin(a), t * std::sin(a) + jc * std::cos(a)});
    }
    const ForestRect inner{cell.minX + kGroveInset, cell.minY + kGroveInset, cell.maxX - kGroveInset, cell.maxY - kGroveInset};
    const auto [minX, maxX] = std::minmax_element(offsets.begin(), offsets.end(), [](auto l, auto r) { return l.x < r.x; });
    const auto [minY, maxY] = std::minmax_element(offsets.begin(), offsets.end(), [](auto l, auto r) { return l.y < r.y; });
    ForestPoint center;
    // The lowest and highest centre that keep every offset inside the inset cell. The longest row
    // spans about 163 and the inset cell 189.4, so there is room to draw a position.
    const double lowX = inner.minX - minX->x;
    const double highX = inner.maxX - maxX->x;
    center.x = highX > lowX ? lowX + (highX - lowX) * rng.unit() : (inner.minX + inner.maxX) * 0.5;
    const double lowY = inner.minY - minY->y;
    const double highY = inner.maxY - maxY->y;
    center.y = highY > lowY ? lowY + (highY - lowY) * rng.unit() : (inner.minY + inner.maxY) * 0.5;
    const Lake theLake = lake(seed);
    if (!clearOfLake(center, theLake))
        return std::nullopt;
    const PracticeDomain groveDomain = domainSector(mid);
    const int groveSpecies = pickSpecies(groveDomain, rng);
    Grove result{center, a, {}};
    for (const ForestPoint& offset : offsets) {
        const ForestPoint position{center.x + offset.x, center.y + offset.y};
        const PracticeDomain treeDomain = domainSector(position);
        // A tree's draws are made before the lake test, so dropping a drowned tree leaves the
        // species and jitter of the later ones unchanged. A tree whose own sector differs from the
        // grove's picks from its own domain.
        const double u = rng.unit();
        const int species = (u < 0.7 && treeDomain == groveDomain) ? groveSpecies : pickSpecies(treeDomain, rng);
        const double jitter = rng.unit();
        if (clearOfLake(position, theLake))
            result.trees.push_back({position, species, jitter});
    }
    // The lake may have removed trees; a single survivor does not count as a grove.
    if (result.trees.size() < 2)
        return std::nullopt;
    return result;
}

std::optional<TreeSite> solitaryTree(std::int64_t column, std::int64_t row, std::uint64_t seed) {
    const ForestRect cell = cellRect(column, row);
    const double d = density(rectMid(cell), seed);
    // Falls as density rises, from about 0.36 at 0.24 to 0.29 at 1, so lone trees are a little
    // commoner where groves are rarer.
    const double p = 0.38 - 0.09 * d;
    if (p < 0.0)
        return std::nullopt;
    ForestRandom rng(cellStream(seed, column, row, 0x501AULL));
    if (!(rng.unit() < p))
        return std::nullopt;
    // Recomputed here because the lone tree must keep kTreeSpacing from the trees of its own
    // cell's grove. Other cells need no check, thanks to the inset.
    const auto cellGrove = grove(column, row, seed);
    const ForestRect inner{cell.minX + kGroveInset, cell.minY + kGroveInset, cell.maxX - kGroveInset, cell.maxY - kGroveInset};
    const Lake theLake = lake(seed);
    // Up to eight places are tried; a cell covered by the lake fails them all and stays without a
    // lone tree.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const double ua = rng.unit();
        const double ub = rng.unit();
        const ForestPoint candidate{inner.minX + (inner.maxX - inner.minX) * ua, inner.minY + (inner.maxY - inner.minY) * ub};
        if (!clearOfLake(candidate, theLake))
            continue;
        bool crowded = false;
        if (cellGrove)
            for (const auto& tree : cellGrove->trees)
                if (std::hypot(tree.position.x - candidate.x, tree.position.y - candidate.y) < kTreeSpacing)
                    crowded = true;
        if (crowded)
            continue;
        const int species = pickSpecies(domainSector(candidate), rng);
        return TreeSite{candidate, species, rng.unit()};
    }
    return std::nullopt;
}

// Selection is by cell, not by disc: a returned stand may lie outside the rectangle, and a disc
// reaching in from an untouched cell is not listed.
void groveStands(const ForestRect& rect, std::uint64_t seed, ForestStandCache& cache, std::vector<ForestStand>& into) {
    forEachStandCell(rect, [&](std::int64_t c, std::int64_t r) {
        if (const auto& record = cache.stand(c, r, seed); record.grove)
            into.push_back(*record.grove);
    });
}

void solitaryStands(const ForestRect& rect, std::uint64_t seed, ForestStandCache& cache, std::vector<ForestStand>& into) {
    forEachStandCell(rect, [&](std::int64_t c, std::int64_t r) {
        if (const auto& record = cache.stand(c, r, seed); record.solitary)
            into.push_back(*record.solitary);
    });
}

// Works by whole regions, so positions may fall outside the rectangle. A region holds at most one
// mystery, with a chance of 0.45, and every region restarts its own stream, so the result for it
// does not depend on the rectangle asked for.
std::vector<Mystery> mysteries(std::uint64_t seed, const ForestRect& rect) {
    std::vector<Mystery> result;
    const auto i0 = static_cast<std::int64_t>(std::floor(rect.minX / kRegionSide));
    const auto i1 = static_cast<std::int64_t>(std::floor(rect.maxX / kRegionSide));
    const auto j0 = static_cast<std::int64_t>(std::floor(rect.minY / kRegionSide));
    const auto j1 = static_cast<std::int64_t>(std::floor(rect.maxY / kRegionSide));
    for (std::int64_t i = i0; i <= i1; ++i)
        for (std::int64_t j = j0; j <= j1; ++j) {
            ForestRandom rng(cellStream(seed, i, j, 0x111BULL));
            if (!(rng.unit() < 0.45))
                continue;
            const double u2 = rng.unit();
            const double u3 = rng.unit();
            const ForestPoint position{(static_cast<double>(i) + u2) * kRegionSide, (static_cast<double>(j) + u3) * kRegionSide};
            result.push_back({position, rng.unit() < 0.6 ? MysteryKind::ruin : MysteryKind::marker});
        }
    return result;
}

}  // namespace ForestWorld

}  // namespace mirn
