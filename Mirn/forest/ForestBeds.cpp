/*
 * Decides where bed plants stand in a rectangle of the world and how one of them is drawn. prepare
 * derives a noise field per species and one clump field from the seed; plantings walks a jittered
 * lattice, compares the fields at each point and draws its chances from a generator seeded by the
 * cell; stampOps turns one planting into a stamp. The randomness comes from seeds and cell indexes
 * alone, so equal input gives an equal forest, but only while the number and order of draws stay
 * as they are.
 */
#include "forest/ForestBeds.h"

#include "forest/ForestWashStamp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::ForestBeds {

namespace {

// Eases 0 to 1 with a flat slope at both ends, so neighbouring noise cells join without a crease:
// 0.25 gives 0.156, 0.5 gives 0.5.
double bedSmooth(double s) { return (3.0 - s * 2.0) * (s * s); }

// A negative index becomes 0, because stampOps uses the result as a position in the catalogue
// without checking it.
int stampNamed(const char* name) { return std::max(ForestWashStamp::indexOf(QLatin1String(name)), 0); }

struct BedTables {
    std::array<Marks, 6> marks;
    int grass;
    std::array<int, 2> accents;
    std::array<int, 5> cushions;
};

const BedTables& bedTables() {
    static const BedTables tables = [] {
        BedTables t{};
        // marks() picks a row by the number of the species, so the order of rows is bound to
        // BedSpecies.
        t.marks = {{
            {stampNamed("bedhead-spike"), 0.3, 11.0, stampNamed("bedmass-sprig"), 5.0},
            {stampNamed("bedhead-r5"), 0.16, 12.0, stampNamed("bedmass-bud"), 4.5},
            {stampNamed("bedhead-daisy"), 0.22, 11.0, stampNamed("bedmass-cross"), 5.5},
            {stampNamed("bedhead-globe"), 0.26, 8.0, stampNamed("bedmass-umbel2"), 6.5},
            {stampNamed("bedhead-tilt"), 0.12, 9.0, stampNamed("bedmass-umbel"), 9.0},
            {stampNamed("bedhead-violet"), 0.2, 9.0, stampNamed("bedmass-cross"), 5.0},
        }};
        t.grass = stampNamed("bedmass-grass");
        t.accents = {stampNamed("bedhead-r6"), stampNamed("bedhead-bell")};
        t.cushions = {stampNamed("cushion-a1"), stampNamed("cushion-a2"), stampNamed("cushion-a3"), stampNamed("cushion-a4"),
                      stampNamed("cushion-b1")};
        return t;
    }();
    return tables;
}

// Gives an extra number from a generator of its own, so the caller's sequence does not shift. The
// salt keeps the uses for one hash apart.
double subDraw2(std::uint64_t hash, std::uint64_t salt) {
    ForestRandom rng(ForestRandom::fin((hash * ForestRandom::G) ^ salt));
    rng.next();
    return rng.unit();
}

// Fade of a planting near a trail: none closer than 9, a ramp up to 34.
std::optional<double> trailFade(const NearestTrail& nearestTrail, ForestPoint p) {
    const std::optional<double> d = nearestTrail ? nearestTrail(p) : std::nullopt;
    // No trail function, or no trail found, means full growth; an empty result from this function
    // means that nothing may grow here.
    if (!d)
        return 1.0;
    if (*d < 9.0)
        return std::nullopt;
    // At a distance of 21.5 the fade is 12.5 / 25 = 0.5; at exactly 9 it is 0, which is not the
    // same as empty.
    return *d < 34.0 ? (*d - 9.0) / 25.0 : 1.0;
}

}  // namespace

std::optional<BedSpecies> speciesFromRaw(int raw) {
    // Checked before the cast because marks and bloomToken index tables of six entries with the
    // result.
    if (raw < 0 || raw > 5)
        return std::nullopt;
    return static_cast<BedSpecies>(raw);
}

const Marks& marks(BedSpecies species) { return bedTables().marks[static_cast<std::size_t>(species)]; }

ForestInkToken bloomToken(BedSpecies species) {
    static constexpr ForestInkToken kTokens[6] = {ForestInkToken::bloomBlue, ForestInkToken::bloomRed, ForestInkToken::bloomGold,
                                                  ForestInkToken::bloomMagenta, ForestInkToken::bloomRose, ForestInkToken::bloomViolet};
    return kTokens[static_cast<int>(species)];
}

double ValueNoise::lattice(std::uint64_t seed, std::int64_t i, std::int64_t j) {
    // `i` is mixed in before `j`, so the two do not play the same part and the lattice is not
    // mirrored along its diagonal. Negative indexes wrap to large unsigned values, which is well
    // defined.
    ForestRandom rng(ForestRandom::fin(ForestRandom::mix((seed * ForestRandom::G) ^ static_cast<std::uint64_t>(i)) ^ static_cast<std::uint64_t>(j)));
    return rng.unit();
}

double ValueNoise::value(double u, double v) const {
    // Floor keeps cells even across zero: -0.25 lies in cell -1 at fraction 0.75, where truncation
    // would put it in cell 0.
    const double fi = std::floor(u);
    const double fj = std::floor(v);
    const auto i = static_cast<std::int64_t>(fi);
    const auto j = static_cast<std::int64_t>(fj);
    const double wu = bedSmooth(u - fi);
    const double wv = bedSmooth(v - fj);
    const double l00 = lattice(seed, i, j);
    const double l10 = lattice(seed, i + 1, j);
    const double l01 = lattice(seed, i, j + 1);
    const double l11 = lattice(seed, i + 1, j + 1);
    // Blends along u on the two rows, then along v between them, so the result stays within the
    // range of the four corners.
    const double a = (l10 - l00) * wu + l00;
    const double b = (l11 - l01) * wu + l01;
    return (b - a) * wv + a;
}

Prepared prepare(std::uint64_t seed, int speciesCount) {
    Prepared prepared;
    prepared.worldSeed = seed;
    prepared.speciesCount = std::max(speciesCount, 0);
    // The field list stays empty, and plantings then returns nothing.
    if (speciesCount < 1)
        return prepared;
    const std::uint64_t fieldBase = ForestRandom::mix((seed * ForestRandom::G) ^ 0xBED5ULL);
    for (int k = 0; k < speciesCount; ++k) {
        Field f;
        f.a = {ForestRandom::fin(fieldBase ^ (static_cast<std::uint64_t>(k) * 1013ULL)), 130.0};
        // The finer noise takes its seed from the coarse one; its cell is 130 / 2.2, so it adds
        // detail inside the large patches.
        f.b = {ForestRandom::fin((f.a.seed * ForestRandom::G) ^ 0x1EEFULL), 59.09090909090909};
        const double spread = static_cast<double>(k) * 0.37;
        // Spreads the stretch over 2.2 to 3.4 by species: k = 3 gives 1.11, fraction 0.11, stretch
        // 2.332.
        f.stretch = (spread - std::floor(spread)) * 1.2 + 2.2;
        // Half a turn is enough, since a stretched patch looks the same direction turned by pi.
        const double angle = std::fmod(static_cast<double>(k) * 1.31, std::numbers::pi);
        f.cosAngle = std::cos(angle);
        f.sinAngle = std::sin(angle);
        prepared.fields.push_back(f);
    }
    // plantings divides by a literal 12.0 when it reads this noise, so a new cell size has to be
    // changed there too.
    prepared.clump = {ForestRandom::fin(ForestRandom::mix((seed * ForestRandom::G) ^ 0xC1A5ULL) ^ 1ULL), 12.0};
    return prepared;
}

std::vector<Planting> plantings(const ForestRect& rect, const Prepared& prepared, const NearestTrail& nearestTrail) {
    std::vector<Planting> out;
    if (prepared.fields.empty())
        return out;
    // A cell belongs to the rectangle when its lower edge lies in [min, max), so rectangles that
    // share an edge never plant the same cell twice. With a step of 10, the span 0 to 30 takes
    // cells 0 to 2.
    const auto i0 = static_cast<std::int64_t>(std::ceil(rect.minX / kLatticeStep));
    const auto i1 = static_cast<std::int64_t>(std::ceil(rect.maxX / kLatticeStep)) - 1;
    const auto j0 = static_cast<std::int64_t>(std::ceil(rect.minY / kLatticeStep));
    const auto j1 = static_cast<std::int64_t>(std::ceil(rect.maxY / kLatticeStep)) - 1;
    const std::uint64_t h0 = ForestRandom::mix((prepared.worldSeed * ForestRandom::G) ^ 0xBED5ULL);
    const std::size_t count = prepared.fields.size();
    std::vector<double> s(count);
    for (std::int64_t i = i0; i <= i1; ++i) {
        const std::uint64_t hc = ForestRandom::mix(static_cast<std::uint64_t>(i) ^ h0);
        for (std::int64_t j = j0; j <= j1; ++j) {
            // Seeded by world and cell, not by the rectangle, so a cell draws the same numbers
            // whichever rectangle asks for it.
            ForestRandom z(ForestRandom::fin(static_cast<std::uint64_t>(j) ^ hc));
            const double u1 = z.unit();
            const double u2 = z.unit();
            // The jitter reaches 0.75 of a step either way from the cell's centre, so a point can
            // land a quarter step outside its cell, and outside `rect`.
            const ForestPoint p{((static_cast<double>(i) + 0.5) + (u1 - 0.5) * 1.5) * kLatticeStep,
                                ((static_cast<double>(j) + 0.5) + (u2 - 0.5) * 1.5) * kLatticeStep};
            std::size_t winner = 0;
            for (std::size_t k = 0; k < count; ++k) {
                const Field& f = prepared.fields[k];
                // Turns the point into the species' own axes; dividing one of them by the stretch
                // makes the patches longer that way.
                const double along = (p.y * f.sinAngle + p.x * f.cosAngle) / f.stretch;
                const double across = p.y * f.cosAngle - p.x * f.sinAngle;
                // The weights add up to 1, so the sum keeps the range of the noise and the fixed
                // thresholds below hold.
                s[k] = f.a.value(along / f.a.cellSize, across / f.a.cellSize) * 0.72 + f.b.value(along / f.b.cellSize, across / f.b.cellSize) * 0.28;
                // A tie stays with the lower species number.
                if (s[k] > s[winner])
                    winner = k;
            }
            const double clump = prepared.clump.value(p.x / 12.0, p.y / 12.0) * 1.28 + 0.22;
            for (std::size_t k = 0; k < count; ++k) {
                const int species = static_cast<int>(k);
                // A species close behind the winner grows too, which mixes beds at their borders:
                // with a winner at 0.70, one at 0.66 counts as dense. With a winner at 0.75 it
                // does not, and at 0.66 it is also too high for the sparse case, so it grows
                // nothing.
                const bool dense = (k == winner && s[k] >= 0.64) || (k != winner && s[k] >= 0.64 && s[k] >= s[winner] - 0.06);
                if (dense) {
                    // Rises from 0 at 0.64 to 1 at 0.86; 0.75 gives 0.5.
                    const double j_ = (s[k] - 0.64) / 0.22;
                    const std::optional<double> fade = trailFade(nearestTrail, p);
                    if (!fade)
                        continue;
                    const double v = std::min(j_, 1.0) * *fade;
                    // With v = 0.5 and a clump of 1.5 the chance is 0.705; above 1 the planting is
                    // certain.
                    if (z.unit() <= v * 0.94 * clump) {
                        out.push_back({p, species, v, false});
                        if (z.unit() < 0.42) {
                            const std::uint64_t mates = z.next() % 3 + 1;
                            for (std::uint64_t m = 0; m < mates; ++m) {
                                const double angle = z.unit() * 2.0 * std::numbers::pi;
                                // Mates stand 0.22 to 0.78 of a step away. Their draws are made
                                // before the trail check, so a mate refused there does not change
                                // those after it.
                                const double dist = (z.unit() * 0.56 + 0.22) * kLatticeStep;
                                const double g = z.unit() * 0.4 + 0.6;
                                const ForestPoint q{p.x + dist * std::cos(angle), p.y + dist * std::sin(angle)};
                                if (const auto mateFade = trailFade(nearestTrail, q))
                                    out.push_back({q, species, g * v * *mateFade, true});
                            }
                        }
                    }
                } else if (s[k] >= 0.55 && s[k] < 0.64) {
                    // Stragglers between beds: about one point in 29, with a vigour of at most
                    // 0.34.
                    if (z.unit() < 0.035)
                        if (const auto fade = trailFade(nearestTrail, p))
                            out.push_back({p, species, 0.34 * *fade, false});
                }
            }
        }
    }
    return out;
}

std::optional<WashStampOp> stampOps(int species, std::uint64_t hash, ForestPoint point, double vigour, double bloom, double fade) {
    // Written as a negation so that NaN is refused along with zero and less.
    if (!(vigour > 0.0))
        return std::nullopt;
    const BedTables& tables = bedTables();
    const auto& catalogue = ForestWashStamp::catalogue();
    ForestRandom rng(hash);
    // These four draws are made before the branches, so each keeps its place whichever branch uses
    // it.
    const double r1 = rng.unit();
    const std::uint64_t out2 = rng.next();
    const std::uint64_t out3 = rng.next();
    const double r4 = rng.unit();
    int stamp = 0;
    ForestInkToken token = ForestInkToken::bedFoliage;
    double size = 0.0;
    double opacity = 0.0;
    auto m = [&](int index, int n) { return catalogue[static_cast<std::size_t>(index)].d[static_cast<std::size_t>(n)]; };
    if (!(bloom > 0.0)) {
        // Without bloom only a fading plant leaves something, in at most 55 of 100 cases.
        if (!(fade > 0.0) || !(0.55 * fade > r1))
            return std::nullopt;
        static constexpr ForestInkToken kCushionTokens[3] = {ForestInkToken::washOchre, ForestInkToken::washFruitAmber, ForestInkToken::litterUmber};
        stamp = tables.cushions[out2 % 5];
        token = kCushionTokens[out3 % 3];
        // The factor m(stamp, 0) cancels out in the radius below, which leaves the chosen width
        // times 64 / m(stamp, 4).
        size = (r4 * 7.0 + 9.0) * m(stamp, 0) / (m(stamp, 4) * 2.0);
        const double w = subDraw2(hash, 0xFA11ULL);
        opacity = ((fade * 0.66 - fade * 0.42) * w + fade * 0.42);
    } else if (r1 < 0.16) {
        stamp = tables.grass;
        token = ForestInkToken::bedFoliage;
        size = m(stamp, 0) * 7.0 / (m(stamp, 4) * 2.0);
        const double w = subDraw2(hash, 0xA55ULL);
        // Lands between 0.34 and 0.5 of the bloom.
        opacity = ((bloom * 0.5 - bloom * 0.34) * w + bloom * 0.34);
    } else {
        const double v = ForestRandom::unitOf(out3);
        if (ForestRandom::unitOf(out2) < 0.04) {
            stamp = tables.accents[v < 0.5 ? 0 : 1];
            token = ForestInkToken::bloomCream;
            size = m(stamp, 0) * 9.0 / (m(stamp, 4) * 2.0);
            opacity = bloom * 0.7;
        } else {
            // plantings numbers species up to the count given to prepare, so a number above 5 can
            // arrive; it is drawn as lavender.
            const auto which = speciesFromRaw(species).value_or(BedSpecies::lavender);
            const Marks& mk = marks(which);
            const double base = (vigour * 0.2 + 0.8) * (r4 * 0.28 + 0.86);
            const double w0 = 0.24 * vigour + 0.76;
            // Stronger plants show heads more often: with a share of 0.3, vigour 1 gives 0.39 and
            // vigour 0.25 gives 0.21.
            if ((vigour * 0.8 + 0.5) * mk.headShare > v) {
                stamp = mk.headIndex;
                size = base * mk.headWidth * m(stamp, 0) / (m(stamp, 4) * 2.0);
                opacity = w0 * 0.74 * bloom;
            } else {
                stamp = mk.massIndex;
                size = base * mk.massWidth * m(stamp, 0) / (m(stamp, 4) * 2.0);
                const double lo = bloom * (w0 * 0.56);
                const double hi = bloom * (w0 * 0.72);
                opacity = (hi - lo) * subDraw2(hash, 0x2A55ULL) + lo;
            }
            token = bloomToken(which);
        }
    }
    if (!(size > 0.0))
        return std::nullopt;
    WashStampOp op;
    op.stampIndex = stamp;
    op.center = point;
    op.radius = size * 128.0 / m(stamp, 0);
    op.rotation = 0.0;
    // The floor of 0.35 limits how far a small divisor can raise the opacity, and the result is
    // capped at 1: 0.6 / 0.5 gives 1.
    op.opacity = std::min(opacity / std::max(m(stamp, 5), 0.35), 1.0);
    op.token = token;
    op.zAnchorY = point.y;
    op.aspect = 1.0;
    op.isBedFeature = true;
    op.isBedPlanting = true;
    return op;
}

}  // namespace mirn::ForestBeds
