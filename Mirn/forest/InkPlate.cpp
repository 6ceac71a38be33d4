/*
 * Turns a forest map, a frontier field and a seed into lists of ink and wash operations, one
 * square cell at a time. The constructor hashes its inputs into a signature and sorts trail
 * segments, marks and features into per-cell indexes. A request for a cell goes through a cache
 * that drops the entry longest unused; a miss runs the steps for ground, beds, trails, marks,
 * features, mysteries, water and trees, then sorts both lists by depth. The random choices come
 * from hashes of the seed with lattice points, positions or habit ids, so a cell doesn't depend on
 * which cells were composed before it. River arc lengths, river stages and whether the lake is
 * reached are worked out on demand and kept between cells.
 */
#include "forest/InkPlate.h"

#include "forest/ForestPolyline.h"
#include "forest/ForestSeason.h"
#include "forest/ForestWashStamp.h"

#include <QtGlobal>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>

namespace mirn {

namespace {

using R = ForestRandom;
constexpr double kPi = std::numbers::pi;

// Floor, not truncation, so coordinates just below zero fall in cell -1 instead of sharing cell 0
// with the positive side.
std::int64_t plateCellOf(double v) { return static_cast<std::int64_t>(std::floor(v / CellCoord::kSide)); }

// Works by offset, so the land tokens must follow landAttention without gaps and in the same order
// as the PracticeDomain values. Reordering either enum changes colours without a compile error.
ForestInkToken landToken(PracticeDomain d) {
    return static_cast<ForestInkToken>(static_cast<int>(ForestInkToken::landAttention) + static_cast<int>(d));
}

double plateDistance(ForestPoint a, ForestPoint b) { return std::hypot(b.x - a.x, b.y - a.y); }

double plateLength(const std::vector<ForestPoint>& pts) {
    double total = 0.0;
    for (std::size_t i = 1; i < pts.size(); ++i)
        total += plateDistance(pts[i - 1], pts[i]);
    return total;
}

// Rectangles that share only an edge or a corner count as meeting here.
bool plateRectsMeet(const ForestRect& a, const ForestRect& b) {
    return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
}

ForestRect plateGrown(const ForestRect& r, double by) { return {r.minX - by, r.minY - by, r.maxX + by, r.maxY + by}; }

// Liang–Barsky: the part of segment ab inside r, parameters clamped to [0, 1].
std::optional<std::pair<ForestPoint, ForestPoint>> plateClip(ForestPoint a, ForestPoint b, const ForestRect& r) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    double t0 = 0.0;
    double t1 = 1.0;
    // Each index stands for one side of r: left, right, top or bottom by coordinate order. A point
    // at parameter t is inside that side when p * t <= q. A negative p means the segment is
    // entering through the side, a positive p that it is leaving.
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - r.minX, r.maxX - a.x, a.y - r.minY, r.maxY - a.y};
    for (int i = 0; i < 4; ++i) {
        // The segment runs parallel to this side, so dividing by p is impossible. It is either
        // wholly outside, when q is negative, or this side sets no limit.
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0) {
            if (t > t1)
                return std::nullopt;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return std::nullopt;
            t1 = std::min(t1, t);
        }
    }
    // For a = (-10, 5), b = (10, 5) and a square from 0 to 10, the left side gives t0 = -10 / -20
    // = 0.5 and the right side t1 = 20 / 20 = 1, so the result is (0, 5) to (10, 5). A segment
    // that only touches a corner can give two equal points, which callers drop later by their
    // length test.
    return std::make_pair(ForestPoint{a.x + t0 * dx, a.y + t0 * dy}, ForestPoint{a.x + t1 * dx, a.y + t1 * dy});
}

// A running hash in which order matters: the same values fed in another order give another result.
// Reals enter by their bit pattern, so the slightest change of a coordinate counts, and 0.0 and
// -0.0 differ although they compare equal.
struct PlateHasher {
    std::uint64_t h = 0xCBF29CE484222325ULL;
    void word(std::uint64_t v) { h = R::fin(h ^ v) + R::G; }
    void real(double v) {
        std::uint64_t bits = 0;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof v);
        word(bits);
    }
    void uuid(const QUuid& id) {
        word(R::idLow(id));
        word(R::idHigh(id));
    }
};

}  // namespace

// A point on the border between two cells belongs to the one with the higher index, so a point has
// exactly one cell.
CellCoord CellCoord::containing(ForestPoint p) { return {plateCellOf(p.x), plateCellOf(p.y)}; }

// The rectangle's far edges count as part of it: one that ends exactly on a cell border also
// yields the cell beyond that border. Cells come out column by column, with y running fastest.
std::vector<CellCoord> CellCoord::cellsTouching(const ForestRect& r) {
    std::vector<CellCoord> out;
    for (std::int64_t x = plateCellOf(r.minX); x <= plateCellOf(r.maxX); ++x)
        for (std::int64_t y = plateCellOf(r.minY); y <= plateCellOf(r.maxY); ++y)
            out.push_back({x, y});
    return out;
}

// ---- ground field ----

InkPlate::GroundField::GroundField(std::uint64_t seed) {
    // The phases are drawn one after another from a stream of their own, so the ground pattern
    // depends on the seed alone and stays apart from the other random draws.
    ForestRandom rng = ForestRandom::seeded(seed, 0x67D0);
    for (double& p : phases)
        p = rng.unit() * 2.0 * kPi;
}

double InkPlate::GroundField::value(double x, double y) const {
    // The first pair of waves gives 0.5 ± 0.38 and the second pair adds ± 0.16, so the raw sum
    // runs from -0.04 to 1.04. That small excess is why the result is cut to 0 and 1 below.
    const double sum = ((std::sin(phases[0] + x / 197.0) + std::sin(y / 149.0 + phases[1])) * 0.19 + 0.5) +
                       (std::sin(phases[2] + (x + y) / 89.0) * 0.6 + std::sin(phases[3] + (x - y) / 57.0) * 0.4) * 0.16;
    // Written as a negated comparison so that a NaN also ends up as 0.
    if (!(sum > 0.0))
        return 0.0;
    return std::min(sum, 1.0);
}

// ---- course reveal ----

PlateStage InkPlate::CourseReveal::stage(double a, double tolerance) const {
    // Both ends of a run are included, so where two runs share an arc position the earlier one in
    // the list decides.
    for (const Run& run : runs)
        if (run.from <= a && a <= run.to)
            return run.stage;
    // Outside the runs only the distance to the closest end matters: within the tolerance the
    // course is inked, never washed. Without runs the distance stays infinite and a finite
    // tolerance gives blank.
    double nearest = std::numeric_limits<double>::infinity();
    for (const Run& run : runs)
        nearest = std::min(nearest, a < run.from ? run.from - a : a - run.to);
    return nearest <= tolerance ? PlateStage::inked : PlateStage::blank;
}

double InkPlate::CourseReveal::visibility(double a) const {
    if (runs.empty())
        return 0.0;
    double d = std::numeric_limits<double>::infinity();
    for (const Run& run : runs) {
        if (run.from <= a && a <= run.to)
            return 1.0;
        d = std::min(d, a < run.from ? run.from - a : a - run.to);
    }
    if (d <= 0.0)
        return 1.0;
    const double f = d / sight;
    if (f >= 1.0)
        return 0.0;
    return f <= 1.0 - taper ? 1.0 : (1.0 - f) / taper;
}

// Lists the arc positions where the answer of `stage` can change: the ends of the runs and the
// points a margin beyond them. The margin must equal the tolerance later given to `stage`,
// otherwise a piece between two cuts could hold two stages. Equal positions are not merged;
// splitPiece discards the empty pieces they cause.
std::vector<double> InkPlate::CourseReveal::cutPoints(double margin) const {
    std::vector<double> out;
    for (const Run& run : runs) {
        out.push_back(run.from);
        out.push_back(run.to);
        out.push_back(run.from - margin);
        out.push_back(run.to + margin);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// ---- construction and cache ----

InkPlate::InkPlate(ForestMap map, FrontierField frontier, std::uint64_t seed, int capacity, ForestMaturity::Pace pace, int dayOfYear,
                   double practicedHours, ForestMiniatureBuilders builders)
    : m_map(std::move(map)), m_frontier(std::move(frontier)), m_seed(seed), m_capacity(capacity), m_builders(std::move(builders)),
      m_lake(ForestWorld::lake(seed)), m_rivers{ForestWorld::river(0, seed), ForestWorld::river(1, seed)}, m_groundField(seed),
      m_beds(ForestBeds::prepare(seed, 6)), m_maturity{practicedHours, pace}, m_season(dayOfYear) {
    // Eviction in `cell` assumes a full cache has at least one entry to erase. With a capacity of
    // 0 it would try to erase from an empty cache.
    if (capacity < 1)
        qFatal("InkPlate: capacity below 1");

    // The signature covers the seed, maturity, day and the contents of the map. The order of these
    // calls is part of the value, so moving one changes the signature of the same plate.
    PlateHasher h;
    h.word(seed);
    h.word(m_maturity.hash());
    h.word(static_cast<std::uint64_t>(dayOfYear));
    h.word(m_map.seed);
    for (const Branch& b : m_map.branches) {
        h.uuid(b.habitID);
        h.word(static_cast<std::uint64_t>(b.domain));
        // Shifted by one so that a secondary domain with value 0 is told apart from having none.
        h.word(b.secondary ? 1 + static_cast<std::uint64_t>(*b.secondary) : 0);
        h.real(b.baseBearing);
        h.word(b.isSettled ? 1 : 0);
        // The count goes in ahead of the points, so points moved from the end of one branch to the
        // start of the next can't give the same sequence of words.
        h.word(b.points.size());
        for (const BranchPoint& p : b.points) {
            h.real(p.position.x);
            h.real(p.position.y);
            h.uuid(p.sessionID);
        }
    }
    for (const auto& s : m_map.springs)
        h.uuid(s.habitID);
    for (const auto& c : m_map.cairns)
        h.uuid(c.sessionID);
    for (const auto& o : m_map.overlooks) {
        h.word(static_cast<std::uint64_t>(o.domain));
        h.real(o.tierHours);
        h.real(o.position.x);
        h.real(o.position.y);
    }
    for (const auto& l : m_map.landmarks) {
        h.word(static_cast<std::uint64_t>(l.kind));
        h.uuid(l.habitID);
        h.real(l.position.x);
        h.real(l.position.y);
    }
    m_signature = h.h;

    for (std::size_t b = 0; b < m_map.branches.size(); ++b) {
        const auto& path = m_map.branches[b].path;
        // Runs parallel to the path: entry k is the distance along the branch from its start to
        // vertex k. It holds at least the leading 0, even for an empty path.
        std::vector<double> arc{0.0};
        for (std::size_t k = 1; k < path.size(); ++k)
            arc.push_back(arc.back() + plateDistance(path[k - 1], path[k]));
        m_branchArclength.push_back(std::move(arc));
        // A segment is listed in every cell that its bounding box covers, including corner cells
        // it never crosses; trailRuns clips those away. References are pushed branch by branch and
        // in path order, and trailRuns needs that order to join neighbouring segments. Writing k +
        // 1 < size keeps an empty path from wrapping below zero.
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            const ForestPoint a = path[k];
            const ForestPoint e = path[k + 1];
            for (std::int64_t x = plateCellOf(std::min(a.x, e.x)); x <= plateCellOf(std::max(a.x, e.x)); ++x)
                for (std::int64_t y = plateCellOf(std::min(a.y, e.y)); y <= plateCellOf(std::max(a.y, e.y)); ++y)
                    m_segmentIndex[{x, y}].push_back({static_cast<int>(b), static_cast<int>(k)});
        }
    }
    for (std::size_t b = 0; b < m_map.branches.size(); ++b) {
        const auto& points = m_map.branches[b].points;
        // Starts at 1, so the first point of a branch gets no mark.
        for (std::size_t i = 1; i < points.size(); ++i)
            m_markIndex[CellCoord::containing(points[i].position)].push_back({static_cast<int>(b), static_cast<int>(i)});
    }
    using K = EncounterMiniature::Kind;
    // A feature is filed only under the cell that contains its position, so it is drawn once even
    // if its picture reaches into neighbouring cells.
    auto place = [this](K kind, ForestPoint at, double angle) { m_featureIndex[CellCoord::containing(at)].push_back({kind, at, angle}); };
    place(K::clearing, {0, 0}, 0);
    place(K::hut, {0, 0}, 0);
    for (const auto& s : m_map.springs)
        place(K::spring, s.position, 0);
    for (const auto& c : m_map.cairns)
        place(K::cairn, c.position, 0);
    for (const auto& o : m_map.overlooks)
        place(K::overlook, o.position, 0);
    for (const auto& l : m_map.landmarks)
        place(K::landmark, l.position, 0);
    for (const auto& b : m_map.bridges)
        place(K::bridge, b.position, b.angle);
}

// Capacity can only rise. `cell` evicts at most one entry per insertion, which is enough to stay
// within the limit only because the limit never drops.
void InkPlate::setCapacity(int capacity) { m_capacity = std::max(m_capacity, capacity); }

// Each request advances a counter and stamps the entry with it, so the smallest stamp marks the
// cell unused for longest. The returned reference points into the cache and ends when a later call
// evicts that cell.
const PlateCell& InkPlate::cell(CellCoord c) {
    ++m_clock;
    if (auto it = m_cache.find(c); it != m_cache.end()) {
        it->second.touched = m_clock;
        return it->second.cell;
    }
    PlateCell composed = compose(c);
    // Looks through the whole cache for the oldest stamp. With a capacity of 2 and entries stamped
    // 5 and 3, the one stamped 3 makes room.
    if (static_cast<int>(m_cache.size()) >= m_capacity) {
        auto oldest = m_cache.begin();
        for (auto it = m_cache.begin(); it != m_cache.end(); ++it)
            if (it->second.touched < oldest->second.touched)
                oldest = it;
        m_cache.erase(oldest);
    }
    ++m_synthesized;
    auto& entry = m_cache[c];
    entry.cell = std::move(composed);
    entry.touched = m_clock;
    return entry.cell;
}

// Never composes a cell, so null means it isn't ready yet. A hit counts as a use and protects the
// cell from eviction just as `cell` does.
const PlateCell* InkPlate::cachedCell(CellCoord c) {
    auto it = m_cache.find(c);
    if (it == m_cache.end())
        return nullptr;
    it->second.touched = ++m_clock;
    return &it->second.cell;
}

// Leaves the stamps alone, so asking doesn't change which cell is evicted next. A missing cell
// listed twice counts twice.
int InkPlate::missingCount(const std::vector<CellCoord>& cells) const {
    int n = 0;
    for (const CellCoord& c : cells)
        n += m_cache.contains(c) ? 0 : 1;
    return n;
}

namespace {
template <class T>
const std::vector<T>& plateIndexed(const std::unordered_map<CellCoord, std::vector<T>, CellCoordHash>& index, CellCoord c) {
    // One shared empty list lets the function return a reference for cells without entries, and
    // the lookup leaves the index as it is.
    static const std::vector<T> none;
    auto it = index.find(c);
    return it == index.end() ? none : it->second;
}
}  // namespace

const std::vector<InkPlate::SegmentRef>& InkPlate::segmentsIn(CellCoord c) const { return plateIndexed(m_segmentIndex, c); }
const std::vector<InkPlate::MarkRef>& InkPlate::marksIn(CellCoord c) const { return plateIndexed(m_markIndex, c); }
const std::vector<InkPlate::PlacedFeature>& InkPlate::featuresIn(CellCoord c) const { return plateIndexed(m_featureIndex, c); }

// Depends only on the plate's seed and the cell's coordinates. x and y go in by separate rounds,
// so cells (1, 2) and (2, 1) don't feed the same input.
std::uint64_t InkPlate::cellSeed(CellCoord c) const {
    return R::fin(R::mix(R::mix((m_seed * R::G) ^ static_cast<std::uint64_t>(c.x)) ^ static_cast<std::uint64_t>(c.y)) ^ 0x71A7EULL);
}

std::optional<MiniatureContext> InkPlate::miniatureContext(ForestPoint p, const ContextRule& rule, std::uint64_t cs) const {
    // A stage in the rule wins over the frontier's. The result is empty only when neither gives
    // one, so callers that pass a stage may use it unchecked, while those that leave it out, such
    // as treeStep, must test it.
    std::optional<PlateStage> stage = rule.stage;
    if (!stage)
        stage = m_frontier.stage(p);
    if (!stage)
        return std::nullopt;
    std::optional<FrontierField::TrailOwner> owner;
    // Inside the clearing no trail is taken as owner, however near. Such places get the ochre wash
    // and count as not settled, unless the rule names its own ink.
    if (!(plateDistance(p, m_frontier.clearingCenter()) <= m_frontier.clearingRadius()))
        if (auto n = m_frontier.nearest(p))
            owner = n->owner;
    MiniatureContext ctx;
    ctx.stage = *stage;
    ctx.washToken = rule.ink ? *rule.ink : (owner ? landToken(owner->domain) : ForestInkToken::washOchre);
    ctx.isSettled = owner ? owner->isSettled : false;
    // A given seed is shared by all pieces of one long thing such as a river. Otherwise the seed
    // comes from the cell, the salt and the point, so the salt separates different kinds of
    // miniature that stand on the same spot.
    ctx.seed = rule.seed ? *rule.seed : R::pointHash(cs, rule.salt, p);
    ctx.anchor = p;
    ctx.scale = rule.scale;
    ctx.season = rule.season ? *rule.season : m_season;
    return ctx;
}

// Linework goes in whatever the stage, but washes only at the washed stage. That is how an inked
// place comes to show lines without colour.
void InkPlate::appendAsUsual(const MiniatureOps& ops, PlateStage stage, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const {
    ink.insert(ink.end(), ops.ink.begin(), ops.ink.end());
    if (stage == PlateStage::washed)
        wash.insert(wash.end(), ops.wash.begin(), ops.wash.end());
}

PlateCell InkPlate::compose(CellCoord c) {
    const std::uint64_t cs = cellSeed(c);
    std::vector<PlateOp> ink;
    std::vector<PlateOp> wash;
    // The steps append in a fixed order that has nothing to do with depth, so both sorts must come
    // after the last step. Trails take no cell seed, because a trail must look the same on both
    // sides of a cell border.
    groundStep(c, cs, ink, wash);
    bedStep(c, cs, wash);
    trailStep(c, ink, wash);
    markStep(c, cs, ink, wash);
    featureStep(c, cs, ink, wash);
    mysteryStep(c, cs, ink, wash);
    waterStep(c, cs, ink, wash);
    treeStep(c, cs, ink, wash);
    PlateOps::sortByDepth(wash);
    PlateOps::sortByDepth(ink);
    return PlateCell(std::move(ink), std::move(wash));
}

// ---- ground ----

std::vector<InkPlate::GroundPatch> InkPlate::groundPatches(const ForestRect& r) const {
    const bool fixed = m_maturity.pace == ForestMaturity::Pace::fixed;
    // How far a tone patch can be moved off its lattice point along one axis: 0.22 * 210 = 46.2
    // for the layer's own jitter, and 0.5 * 210 = 105 for patches that progress adds.
    const double reach = fixed ? 46.2 : 105.0;
    const ForestPoint centre{(r.minX + r.maxX) / 2.0, (r.minY + r.maxY) / 2.0};
    const auto near = m_frontier.nearest(centre);
    const double halfDiagonal = std::hypot(r.maxX - r.minX, r.maxY - r.minY) / 2.0;
    // No point of the rectangle is farther from its centre than half the diagonal. Adding that to
    // the reach lets one lookup at the centre rule out a whole cell before the lattice is walked.
    // Without any nearest trail there is no ground at all.
    if (!near || near->distance > reach + std::max(m_frontier.washRadius(), m_frontier.toneRadius()) + 18.0 + halfDiagonal)
        return {};
    const double m = m_maturity.progress();
    struct Layer {
        GroundMiniature::Kind kind;
        double spacing, lo, hi, jitter;
        std::uint64_t salt;
    };
    static constexpr Layer layers[] = {{GroundMiniature::Kind::texture, 44, 0.12, 0.48, 0.4, 1613},
                                       {GroundMiniature::Kind::tone, 210, 0.65, 0.8, 0.22, 1806}};
    std::vector<GroundPatch> out;
    for (const Layer& layer : layers) {
        // Takes the lattice points from the near edge up to but not including the far edge, so
        // neighbouring cells never share one. With a spacing of 44, a cell from 0 to 440 gets 0 to
        // 9 and the next begins at 10.
        const auto i0 = static_cast<std::int64_t>(std::ceil(r.minX / layer.spacing));
        const auto i1 = static_cast<std::int64_t>(std::ceil(r.maxX / layer.spacing)) - 1;
        const auto j0 = static_cast<std::int64_t>(std::ceil(r.minY / layer.spacing));
        const auto j1 = static_cast<std::int64_t>(std::ceil(r.maxY / layer.spacing)) - 1;
        if (i1 < i0 || j1 < j0)
            continue;
        const std::uint64_t layerHash = R::mix((m_seed * R::G) ^ layer.salt);
        for (std::int64_t i = i0; i <= i1; ++i) {
            const std::uint64_t colHash = R::mix(static_cast<std::uint64_t>(i) ^ layerHash);
            for (std::int64_t j = j0; j <= j1; ++j) {
                // Each lattice point has its own random stream, which makes its patch independent
                // of the rectangle asked for. The draws below must keep their order, since adding
                // or moving one shifts the values of those after it.
                ForestRandom z(R::fin(static_cast<std::uint64_t>(j) ^ colHash));
                const double x = static_cast<double>(i) * layer.spacing;
                const double y = static_cast<double>(j) * layer.spacing;
                const double g = m_groundField.value(x, y);
                const double density = (layer.hi - layer.lo) * g + layer.lo;
                const bool tone = layer.kind == GroundMiniature::Kind::tone;
                // Progress raises the chance of a tone but never lowers it below the starting
                // density. With g = 0.5 the density is 0.725 and the full-growth value 0.775, so m
                // = 0.5 gives 0.75. A patch shown at one stage of progress therefore stays as
                // progress rises.
                const double threshold = tone ? density + std::max(0.0, (g * 0.45 + 0.55) - density) * m : density;
                const double u1 = z.unit();
                if (!(threshold > u1))
                    continue;
                // True for a patch that owes its place to progress: with the numbers above, a draw
                // of 0.74 passes 0.75 but not 0.725. These patches wander farther from the lattice
                // and get a lower radius ceiling.
                const bool grownOnly = tone && u1 >= density;
                const double js = grownOnly ? 0.5 : layer.jitter;
                const double u2 = z.unit();
                const double u3 = z.unit();
                GroundPatch patch;
                // The shift is at most js * spacing each way, 17.6 for texture. A patch may thus
                // land outside the rectangle, but it still belongs to the cell that holds its
                // lattice point.
                patch.point = {x + 2.0 * js * (u2 - 0.5) * layer.spacing, y + 2.0 * js * (u3 - 0.5) * layer.spacing};
                if (!tone) {
                    // Texture within 9 units of a trail is left out to keep the path clear; tones
                    // may lie across it.
                    const auto n = m_frontier.nearest(patch.point);
                    if (n && n->distance < 9.0)
                        continue;
                    patch.kind = GroundMiniature::Kind::texture;
                } else if (fixed) {
                    patch.kind = GroundMiniature::Kind::tone;
                } else {
                    const double u4 = z.unit();
                    const double u5 = z.unit();
                    const double u6 = z.unit();
                    patch.kind = GroundMiniature::Kind::broadTone;
                    // The cube of u4 makes large growth rare: u4 = 0.5 gives 0.125 * 2.4 + 0.1 =
                    // 0.4, while u4 = 1 gives 2.5.
                    patch.growth = std::min((1.1 * g + 0.45) * (u4 * (u4 * 2.4 * u4) + 0.1) * (grownOnly ? 0.4 : 0.3), 6.0);
                    patch.aspect = u5 * 0.3 + 0.7;
                    patch.turn = (u6 * 2.0 - 1.0) * kPi;
                }
                patch.radiusCeiling = grownOnly ? 113.0 : 390.0;
                patch.density = g;
                patch.salt = layer.salt;
                out.push_back(patch);
            }
        }
    }
    const auto broad = broadTonePatches(r);
    out.insert(out.end(), broad.begin(), broad.end());
    return out;
}

std::vector<InkPlate::GroundPatch> InkPlate::broadTonePatches(const ForestRect& r) const {
    if (m_maturity.pace == ForestMaturity::Pace::fixed)
        return {};
    const double m = m_maturity.progress();
    struct Broad {
        double spacing;
        std::uint64_t salt;
        double factor;
    };
    static constexpr Broad layers[] = {{300, 1823, 4.4}, {460, 1836, 6.4}, {760, 1853, 7.6}};
    std::vector<GroundPatch> out;
    for (const Broad& layer : layers) {
        // Jitter moves a broad patch by up to half its spacing, so lattice points outside the
        // rectangle can still send a patch into it. The search area is widened by just that much.
        const ForestRect g2 = plateGrown(r, layer.spacing / 2.0);
        const std::uint64_t layerHash = R::mix((m_seed * R::G) ^ layer.salt);
        for (auto i = static_cast<std::int64_t>(std::floor(g2.minX / layer.spacing)); i <= static_cast<std::int64_t>(std::ceil(g2.maxX / layer.spacing)); ++i) {
            const std::uint64_t colHash = R::mix(static_cast<std::uint64_t>(i) ^ layerHash);
            for (auto j = static_cast<std::int64_t>(std::floor(g2.minY / layer.spacing)); j <= static_cast<std::int64_t>(std::ceil(g2.maxY / layer.spacing)); ++j) {
                ForestRandom z(R::fin(static_cast<std::uint64_t>(j) ^ colHash));
                const double x = static_cast<double>(i) * layer.spacing;
                const double y = static_cast<double>(j) * layer.spacing;
                const double g = m_groundField.value(x, y);
                // The chance scales with progress, so there are no broad tones at m = 0 and more
                // as it rises. The position is drawn independently of m, so a patch that has
                // appeared doesn't move later.
                if (!((g * 0.44999999999999996 + 0.55) * m > z.unit()))
                    continue;
                const double u2 = z.unit();
                const double u3 = z.unit();
                const ForestPoint p{x + (u2 - 0.5) * layer.spacing, y + (u3 - 0.5) * layer.spacing};
                // Unlike the lattice layers above, a broad patch belongs to the cell where it
                // lands. Neighbouring cells both examine the same lattice points near their
                // border, and this half-open test lets exactly one of them keep the patch.
                if (!(p.x >= r.minX && p.x < r.maxX && p.y >= r.minY && p.y < r.maxY))
                    continue;
                const double u4 = z.unit();
                const double u5 = z.unit();
                const double u6 = z.unit();
                GroundPatch patch;
                patch.point = p;
                patch.kind = GroundMiniature::Kind::broadTone;
                // With g = 0.5, u4 = 0.5 and a factor of 4.4 this gives 1.0 * 0.4 * 4.4 = 1.76.
                // The cap of 6 matters here, as the largest factor could otherwise reach 29.45.
                patch.growth = std::min((1.1 * g + 0.45) * (u4 * (u4 * 2.4 * u4) + 0.1) * layer.factor, 6.0);
                patch.aspect = u5 * 0.3 + 0.7;
                patch.turn = (u6 * 2.0 - 1.0) * kPi;
                patch.radiusCeiling = 390.0;
                patch.density = g;
                patch.salt = layer.salt;
                out.push_back(patch);
            }
        }
    }
    return out;
}

void InkPlate::groundStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const {
    if (!m_builders.ground)
        return;
    const bool fixed = m_maturity.pace == ForestMaturity::Pace::fixed;
    const double m = m_maturity.progress();
    for (const GroundPatch& patch : groundPatches(c.rect())) {
        const bool texture = patch.kind == GroundMiniature::Kind::texture;
        // With a growing pace the lake gets no tones, as lakeWashPatches covers it. Texture and
        // the fixed pace are not held back here.
        if (!fixed && !texture && inLake(patch.point))
            continue;
        const double t = texture ? 0.0 : m_frontier.tone(patch.point);
        // A tone of 0 is read as full strength. Texture takes this path on purpose of its t = 0,
        // and a tone patch with no value does too if its place is washed.
        const double tp = t > 0.0 ? t : 1.0;
        if (m_frontier.stage(patch.point) != PlateStage::washed)
            continue;
        auto ctx = miniatureContext(patch.point, {PlateStage::washed, std::nullopt, std::nullopt, patch.salt, 1.0, std::nullopt}, cs);
        const MiniatureOps ops = m_builders.ground(GroundMiniature{*ctx, patch.kind, patch.density});
        if (texture) {
            appendAsUsual(ops, PlateStage::washed, ink, wash);
            continue;
        }
        // Growth acts through progress: growth 2 at m = 0.5 gives s1 = 1 + 2 * 0.45 = 1.9. The
        // strength factor s2 rises too, but k divides by the growth, so broad patches gain less:
        // density 0.5 gives k = 0.9 / 2.8, about 0.32, and s2 of about 1.08.
        const double s1 = 1.0 + patch.growth * ((1.0 + 0.8999999999999999 * m) - 1.0);
        const double k = patch.density * 1.8 / (patch.growth * 0.8999999999999999 + 1.0);
        const double s2 = 1.0 + k * ((1.0 + 0.5 * m) - 1.0);
        // Nothing would change, so the washes go on exactly as the builder made them and no radius
        // ceiling is applied.
        if (tp == 1.0 && s1 == 1.0 && s2 == 1.0 && patch.aspect == 1.0 && patch.turn == 0.0) {
            appendAsUsual(ops, PlateStage::washed, ink, wash);
            continue;
        }
        // Keeps the aspect between 0.2 and 1. NaN is tested by itself because it would slip
        // through the comparison.
        const double aspect = (std::isnan(patch.aspect) || patch.aspect < 0.2) ? 0.2 : std::min(patch.aspect, 1.0);
        appendAsUsual(ops.modulatingWashes(tp * std::max(0.0, s2), std::max(0.0, s1), 1.0, aspect, patch.turn, patch.radiusCeiling),
                      PlateStage::washed, ink, wash);
    }
}

// ---- flower beds ----

std::vector<ForestBeds::Planting> InkPlate::bedPlantings(CellCoord c) const {
    const ForestRect r = c.rect();
    const ForestPoint centre{(r.minX + r.maxX) / 2.0, (r.minY + r.maxY) / 2.0};
    const auto near = m_frontier.nearest(centre);
    const double halfDiagonal = std::hypot(r.maxX - r.minX, r.maxY - r.minY) / 2.0;
    if (!near || near->distance > m_frontier.washRadius() + 18.0 + halfDiagonal + 24.0)
        return {};
    const ForestBeds::NearestTrail nearest = [this](ForestPoint p) -> std::optional<double> {
        if (auto n = m_frontier.nearest(p))
            return n->distance;
        return std::nullopt;
    };
    return ForestBeds::plantings(r, m_beds, nearest);
}

void InkPlate::bedStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& wash) const {
    const auto plantings = bedPlantings(c);
    if (plantings.empty())
        return;
    // Day 1 gives 0. Day 366 is treated as day 365, which keeps t below 1 in leap years.
    const double t = (std::min(m_season, 365) - 1) / 365.0;
    const double bloom = ForestSeason::bloom(t);
    const double fade = ForestSeason::fade(t);
    const std::vector<int> veils = ForestWashStamp::indices(ForestWashStamp::Family::veil);
    std::vector<PlateOp> heads;
    std::vector<PlateOp> stamps;
    for (const ForestBeds::Planting& p : plantings) {
        const auto n = m_frontier.nearest(p.point);
        // Without a trail the distance counts as huge, so only the water test can reject the
        // planting here. Water distance is negative inside the lake, so plantings in the lake fall
        // out as well.
        const double trailDist = n ? n->distance : std::numeric_limits<double>::max();
        const double waterDist = waterDistance(p.point);
        if (trailDist < 19.2 || waterDist < 19.2)
            continue;
        if (m_frontier.stage(p.point) != PlateStage::washed)
            continue;
        const std::uint64_t r = R::pointHash(cs, 36560, p.point);
        if (!(bloom > 0.0) && !(fade > 0.0))
            continue;
        const BedSpecies species = ForestBeds::speciesFromRaw(p.species).value_or(BedSpecies::lavender);
        // The soft veils need more room than the plant itself, 28.8 units instead of 19.2, and a
        // mate gets none. The check for an empty list also protects the remainder taken below from
        // dividing by zero.
        if (!p.isMate && !veils.empty() && trailDist >= 28.8 && waterDist >= 28.8) {
            // This value is used as both opacity bounds, so the veil's opacity isn't varied at
            // random. A vigour of 1 at half bloom gives 0.015.
            const double size = p.vigour * 0.03 * bloom;
            const std::uint64_t base = R::mix((r * R::G) ^ 0x7011ULL);
            for (std::uint64_t k = 0; k < 2; ++k) {
                const std::uint64_t hn = R::mix(base ^ k);
                ForestRandom pick(hn ^ (hn >> 31));
                // Two draws are thrown away before the one that counts. Removing them would pick
                // other veils for the same seed.
                pick.next();
                pick.next();
                const int index = veils[static_cast<std::size_t>(pick.next() % veils.size())];
                const auto& entry = ForestWashStamp::catalogue()[static_cast<std::size_t>(index)];
                const double radius = entry.d[0] * 31.200000000000003 / (2.0 * entry.d[4]);
                ForestWashStamp::Request req;
                req.token = ForestBeds::bloomToken(species);
                req.seed = R::fin(hn ^ 7ULL);
                req.center = p.point;
                req.size = radius;
                req.opacityLow = size;
                req.opacityHigh = size;
                req.rotationJitter = 0.5;
                req.zAnchorY = p.point.y;
                req.isBedFeature = true;
                req.isBedPlanting = true;
                for (const WashStampOp& op : ForestWashStamp::op(index, req))
                    heads.emplace_back(op);
            }
        }
        if (auto op = ForestBeds::stampOps(static_cast<int>(species), R::fin((r * R::G) ^ 0xBED2ULL), p.point, p.vigour, bloom, fade))
            stamps.emplace_back(*op);
    }
    // The veils are gathered apart so that all of the cell's veils enter the list ahead of its
    // plant stamps.
    wash.insert(wash.end(), heads.begin(), heads.end());
    wash.insert(wash.end(), stamps.begin(), stamps.end());
}

// ---- trails ----

std::vector<InkPlate::TrailRun> InkPlate::trailRuns(CellCoord c) const {
    const ForestRect rect = c.rect();
    std::vector<TrailRun> out;
    struct Open {
        TrailRun run;
        int last = 0;
    };
    std::optional<Open> open;
    // Ends the open run, if there is one. Runs of 1 unit or less are dropped. The others learn the
    // points 2 units before and after them on the full path, so a run cut at a cell border still
    // carries the trail's direction there; a neighbour stays empty where the branch itself ends.
    auto close = [&] {
        if (!open)
            return;
        TrailRun run = std::move(open->run);
        open.reset();
        const double len = plateLength(run.spine);
        if (len <= 1.0)
            return;
        const auto& arcs = m_branchArclength[static_cast<std::size_t>(run.branch)];
        const double total = arcs.empty() ? 0.0 : arcs.back();
        const auto& path = m_map.branches[static_cast<std::size_t>(run.branch)].path;
        if (run.arcOffset - 2.0 >= 0.0)
            run.neighbours.before = ForestPolyline::point(path, run.arcOffset - 2.0);
        if (run.arcOffset + len + 2.0 <= total)
            run.neighbours.after = ForestPolyline::point(path, run.arcOffset + len + 2.0);
        out.push_back(std::move(run));
    };
    for (const SegmentRef& ref : segmentsIn(c)) {
        const auto& path = m_map.branches[static_cast<std::size_t>(ref.branch)].path;
        const ForestPoint a = path[static_cast<std::size_t>(ref.index)];
        const auto clipped = plateClip(a, path[static_cast<std::size_t>(ref.index) + 1], rect);
        if (!clipped) {
            close();
            continue;
        }
        const auto [s, e] = *clipped;
        // A segment extends the run only if it is the next one on the same branch and starts where
        // the run ended, within 0.001. A trail that leaves the cell and comes back therefore gives
        // two runs.
        if (open && open->run.branch == ref.branch && open->last == ref.index - 1 && plateDistance(open->run.spine.back(), s) <= 0.001) {
            open->run.spine.push_back(e);
            open->last = ref.index;
            continue;
        }
        close();
        // The offset is measured from the start of the branch, not the cell. A segment starting at
        // arc 100 that enters the cell 30 units along gives 130.
        open = Open{{ref.branch, {s, e}, m_branchArclength[static_cast<std::size_t>(ref.branch)][static_cast<std::size_t>(ref.index)] + plateDistance(a, s), {}}, ref.index};
    }
    close();
    return out;
}

void InkPlate::trailStep(CellCoord c, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const {
    if (!m_builders.trail)
        return;
    for (TrailRun& run : trailRuns(c)) {
        const Branch& b = m_map.branches[static_cast<std::size_t>(run.branch)];
        MiniatureContext ctx;
        // Must be read before the spine is moved into the miniature below.
        ctx.anchor = run.spine.front();
        ctx.stage = PlateStage::washed;
        ctx.washToken = landToken(b.domain);
        ctx.isSettled = b.isSettled;
        ctx.scale = 1.0;
        // Season and seed don't vary with the day or the cell. Together with the offset along the
        // branch, this lets neighbouring cells draw one trail as a continuous thing.
        ctx.season = 172;
        ctx.seed = R::fin(((R::idLow(b.habitID) ^ m_seed) * R::G) ^ 0x7A11ULL);
        appendAsUsual(m_builders.trail(TrailMiniature{ctx, std::move(run.spine), run.arcOffset, run.neighbours}), PlateStage::washed, ink, wash);
    }
}

// ---- marks, features, mysteries, trees ----

void InkPlate::markStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const {
    if (!m_builders.mark)
        return;
    for (const MarkRef& ref : marksIn(c)) {
        const auto& points = m_map.branches[static_cast<std::size_t>(ref.branch)].points;
        const ForestPoint p = points[static_cast<std::size_t>(ref.point)].position;
        const auto stage = m_frontier.stage(p);
        if (!stage)
            continue;
        auto ctx = miniatureContext(p, {stage, std::nullopt, std::nullopt, 14865, 1.0, std::nullopt}, cs);
        const auto n = static_cast<int>(points.size());
        // The direction at a mark runs from the previous point to the next, and at the last point
        // of a branch from the previous one to the mark itself. For (0, 0), (10, 0), (10, 10) the
        // middle mark has direction (10, 10) and the normal (-0.71, 0.71).
        const ForestPoint a = points[static_cast<std::size_t>(std::max(ref.point, 1) - 1)].position;
        const ForestPoint b = points[static_cast<std::size_t>(std::min(n - 1, ref.point + 1))].position;
        const double vx = b.x - a.x;
        const double vy = b.y - a.y;
        double L = std::hypot(vx, vy);
        // Keeps the division finite when the neighbouring points coincide; the normal is then zero
        // or very short.
        if (L < 0.0001)
            L = 0.0001;
        const MiniatureOps ops = m_builders.mark(MarkMiniature{*ctx, {-vy / L, vx / L}});
        appendAsUsual(ops.stamped(PlateOps::sessionKey(points[static_cast<std::size_t>(ref.point)].sessionID)), ctx->stage, ink, wash);
    }
}

void InkPlate::featureStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const {
    if (!m_builders.feature)
        return;
    using K = EncounterMiniature::Kind;
    for (const PlacedFeature& f : featuresIn(c)) {
        if (!m_frontier.nearest(f.position))
            continue;
        const auto stage = m_frontier.stage(f.position);
        if (!stage)
            continue;
        std::optional<ForestInkToken> ink0;
        // The clearing and the hut have a fixed colour; other features leave it empty and take the
        // colour of the nearest trail.
        if (f.kind == K::clearing || f.kind == K::hut)
            ink0 = ForestInkToken::washOchre;
        auto ctx = miniatureContext(f.position, {stage, ink0, std::nullopt, 24081, 1.0, std::nullopt}, cs);
        appendAsUsual(m_builders.feature(EncounterMiniature{*ctx, f.kind, f.angle}), ctx->stage, ink, wash);
    }
}

void InkPlate::mysteryStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const {
    if (!m_builders.feature)
        return;
    const ForestRect r = c.rect();
    for (const ForestWorld::Mystery& m : ForestWorld::mysteries(m_seed, r)) {
        const ForestPoint p = m.position;
        // The half-open test gives a mystery on a cell border to one cell only, whatever the
        // lookup returns at the edges.
        if (!(p.x >= r.minX && p.x < r.maxX && p.y >= r.minY && p.y < r.maxY))
            continue;
        if (inLake(p) || !(std::hypot(p.x, p.y) > 90.0))
            continue;
        const auto stage = m_frontier.stage(p);
        if (!stage)
            continue;
        auto ctx = miniatureContext(p, {stage, std::nullopt, std::nullopt, 3537, 1.0, std::nullopt}, cs);
        const auto kind = m.kind == ForestWorld::MysteryKind::ruin ? EncounterMiniature::Kind::ruin : EncounterMiniature::Kind::waymark;
        appendAsUsual(m_builders.feature(EncounterMiniature{*ctx, kind, 0.0}), ctx->stage, ink, wash);
    }
}

std::optional<ForestWorld::Grove> InkPlate::groves(CellCoord c) const {
    auto g = ForestWorld::grove(c.x, c.y, m_seed);
    if (!g)
        return std::nullopt;
    // Only the grove's centre must be more than 30 units from a trail, so single trees of the
    // grove may stand closer. Without any trail the grove is kept, and the stage lookup in
    // treeStep decides.
    const auto n = m_frontier.nearest(g->center);
    if (n && !(n->distance > 30.0))
        return std::nullopt;
    return g;
}

std::optional<ForestWorld::TreeSite> InkPlate::treeSites(CellCoord c) const {
    auto s = ForestWorld::solitaryTree(c.x, c.y, m_seed);
    if (!s)
        return std::nullopt;
    const auto n = m_frontier.nearest(s->position);
    if (n && !(n->distance > 30.0))
        return std::nullopt;
    return s;
}

void InkPlate::treeStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const {
    if (!m_builders.tree)
        return;
    std::vector<ForestWorld::TreeSite> sites;
    if (auto g = groves(c))
        sites = g->trees;
    if (auto s = treeSites(c))
        sites.push_back(*s);
    for (const ForestWorld::TreeSite& site : sites) {
        auto ctx = miniatureContext(site.position, {std::nullopt, std::nullopt, std::nullopt, 30702, 0.9 + 0.2 * site.sizeJitter, std::nullopt}, cs);
        // Trees pass no stage of their own, so one that stands where the frontier gives none is
        // left out here.
        if (!ctx)
            continue;
        const double twoPi = 2.0 * kPi;
        // Measures the angle from the negative y axis towards positive x: (0, -1) gives 0 and (1,
        // 0) a quarter turn. The double remainder then moves negative angles into 0 to 2π.
        double theta = std::atan2(site.position.x, -site.position.y);
        theta = std::fmod(std::fmod(theta, twoPi) + twoPi, twoPi);
        // Picks the nearest of six directions, 60 degrees apart. An angle of 350 degrees rounds to
        // 6, which the remainder turns back into 0. The cast relies on the practice domains having
        // the values 0 to 5.
        const auto k = static_cast<std::int64_t>(std::round(theta / (kPi / 3.0)));
        const auto domain = static_cast<PracticeDomain>(((k % 6) + 6) % 6);
        appendAsUsual(m_builders.tree(TreeMiniature{*ctx, site, domain}), ctx->stage, ink, wash);
    }
}

// ---- lake and rivers ----

double InkPlate::shoreRadius(double theta) const {
    // The three weights add up to 1, so the radius stays between 0.78 and 1.22 times the lake's.
    // Whole multiples of theta are needed for the outline to close after a full turn.
    const auto& ph = m_lake.shorePhases;
    return ((std::sin(2.0 * theta + ph[0]) * 0.48 + std::sin(3.0 * theta + ph[1]) * 0.32 + std::sin(5.0 * theta + ph[2]) * 0.2) * 0.22 + 1.0) *
           m_lake.radius;
}

bool InkPlate::inLake(ForestPoint p) const {
    const double dx = p.x - m_lake.center.x;
    const double dy = p.y - m_lake.center.y;
    return std::hypot(dx, dy) <= shoreRadius(std::atan2(dy, dx));
}

std::optional<std::vector<ForestPoint>> InkPlate::lakeShore(const ForestRect& r) const {
    // A quick test against the square around the lake, so cells far away don't trace the shore.
    // When it passes, the whole outline is returned, not just the part in r, so arc positions are
    // the same for every cell.
    const ForestRect square = plateGrown({m_lake.center.x, m_lake.center.y, m_lake.center.x, m_lake.center.y}, m_lake.maxRadius);
    if (!plateRectsMeet(square, r))
        return std::nullopt;
    std::vector<ForestPoint> out;
    for (int i = 0; i <= 96; ++i) {
        const double theta = (i / 96.0) * 2.0 * kPi;
        const double rr = shoreRadius(theta);
        out.push_back({m_lake.center.x + rr * std::cos(theta), m_lake.center.y + rr * std::sin(theta)});
    }
    // Rounding keeps the sine of 2π from being exactly 0. Copying the first point closes the
    // outline without a gap.
    out.back() = out.front();
    return out;
}

// Tries points around the shore until the frontier gives one of them a stage, then keeps the
// answer, negative or positive, for later calls.
bool InkPlate::lakeIsReached() {
    if (!m_lakeReached) {
        m_lakeReached = false;
        for (int i = 0; i <= 96; ++i) {
            const double theta = (i / 96.0) * 2.0 * kPi;
            const double rr = shoreRadius(theta);
            if (m_frontier.stage({m_lake.center.x + rr * std::cos(theta), m_lake.center.y + rr * std::sin(theta)})) {
                m_lakeReached = true;
                break;
            }
        }
    }
    return *m_lakeReached;
}

std::vector<InkPlate::LakeWashPatch> InkPlate::lakeWashPatches(const ForestRect& r) const {
    const ForestRect square = plateGrown({m_lake.center.x, m_lake.center.y, m_lake.center.x, m_lake.center.y}, m_lake.maxRadius);
    if (!plateRectsMeet(square, r))
        return {};
    std::vector<LakeWashPatch> out;
    for (auto i = static_cast<std::int64_t>(std::ceil(r.minX / 46.0)); i <= static_cast<std::int64_t>(std::ceil(r.maxX / 46.0)) - 1; ++i) {
        for (auto j = static_cast<std::int64_t>(std::ceil(r.minY / 46.0)); j <= static_cast<std::int64_t>(std::ceil(r.maxY / 46.0)) - 1; ++j) {
            ForestRandom z(R::fin(R::mix(R::mix((m_seed * R::G) ^ static_cast<std::uint64_t>(i)) ^ static_cast<std::uint64_t>(j)) ^ 0x7A7AULL));
            const double u1 = z.unit();
            const double u2 = z.unit();
            // Moves the patch by up to 11.5 units each way from its lattice point, which alone
            // decides the cell it belongs to.
            const ForestPoint p{46.0 * static_cast<double>(i) + (u1 - 0.5) * 2.0 * 0.25 * 46.0,
                                46.0 * static_cast<double>(j) + (u2 - 0.5) * 2.0 * 0.25 * 46.0};
            const double dx = p.x - m_lake.center.x;
            const double dy = p.y - m_lake.center.y;
            const double H = std::hypot(dx, dy);
            const double rr = shoreRadius(std::atan2(dy, dx));
            // Depth is 1 at the centre and 0 on the shore: 30 units out where the shore is at 120
            // gives 0.75. Testing rr first avoids dividing by zero.
            if (H <= rr && rr > 0.0)
                out.push_back({p, std::clamp(1.0 - H / rr, 0.0, 1.0)});
        }
    }
    return out;
}

double InkPlate::riverY(int river, double x) const { return m_rivers[static_cast<std::size_t>(river)].y(x); }

double InkPlate::waterDistance(ForestPoint p) const {
    const double dx = p.x - m_lake.center.x;
    const double dy = p.y - m_lake.center.y;
    // Negative inside the lake. The distance is taken along the ray from the lake's centre, not to
    // the closest point of the shore.
    double w = std::hypot(dx, dy) - shoreRadius(std::atan2(dy, dx));
    // Samples both rivers every 8 units up to 44 to each side, so the river part is an estimate.
    // The window is wide enough for bedStep, whose largest limit is 28.8.
    for (int k = 0; k < 2; ++k)
        for (double x = p.x - 44.0; x <= p.x + 44.0; x += 8.0)
            w = std::min(w, std::hypot(x - p.x, riverY(k, x) - p.y));
    return w;
}

// Gives the length along the river up to x = 40 * k, counted from one common origin, so all cells
// agree on positions along a river. The known range is extended step by step to the left or right,
// and each new offset builds on its neighbour. Lengths follow straight chords between the samples,
// the same ones waterStep uses for its polyline.
double InkPlate::riverArcLength(int river, std::int64_t k) {
    ArcMemo& memo = m_riverArc[static_cast<std::size_t>(river)];
    while (memo.high < k) {
        const double step = std::hypot(40.0, riverY(river, 40.0 * static_cast<double>(memo.high + 1)) - riverY(river, 40.0 * static_cast<double>(memo.high)));
        memo.offsets[memo.high + 1] = memo.offsets[memo.high] + step;
        ++memo.high;
    }
    while (k < memo.low) {
        const double step = std::hypot(40.0, riverY(river, 40.0 * static_cast<double>(memo.low)) - riverY(river, 40.0 * static_cast<double>(memo.low - 1)));
        memo.offsets[memo.low - 1] = memo.offsets[memo.low] - step;
        --memo.low;
    }
    return memo.offsets[k];
}

double InkPlate::riverHalfArc(int river, std::int64_t s) {
    // Rounds down for negative numbers too, where plain division would round towards zero: s = -3
    // gives -2, s = -4 also -2. An odd s lies in the middle of a straight chord, so the mean of
    // both ends is its exact arc length.
    const std::int64_t half = s >= 0 ? s / 2 : -((-s + 1) / 2);
    if (s % 2 == 0)
        return riverArcLength(river, half);
    return (riverArcLength(river, half) + riverArcLength(river, half + 1)) / 2.0;
}

PlateStage InkPlate::riverStage(int river, std::int64_t s) {
    auto& memo = m_riverStage[static_cast<std::size_t>(river)];
    if (auto it = memo.find(s); it != memo.end())
        return it->second;
    const double x = 20.0 * static_cast<double>(s);
    // A place the frontier gives no stage becomes blank, and the answer is remembered by step so
    // neighbouring cells don't look it up again.
    const PlateStage st = m_frontier.stage({x, riverY(river, x)}).value_or(PlateStage::blank);
    memo.emplace(s, st);
    return st;
}

InkPlate::CourseReveal InkPlate::courseReveal(int river, const ForestRect& r) {
    CourseReveal reveal;
    std::optional<CourseReveal::Run> open;
    // Looks 24 steps of 20 units past each side. These 480 units exceed the 460 used as tolerance
    // in waterStep, so a run outside the cell that still affects it is found.
    const auto s0 = static_cast<std::int64_t>(std::floor(r.minX / 20.0)) - 24;
    const auto s1 = static_cast<std::int64_t>(std::ceil(r.maxX / 20.0)) + 23;
    for (std::int64_t s = s0; s <= s1; ++s) {
        // A step takes the higher stage of its two ends, which relies on PlateStage being ordered
        // with blank lowest. Runs therefore reach up to one step beyond the last revealed sample.
        const PlateStage st = std::max(riverStage(river, s), riverStage(river, s + 1));
        if (st == PlateStage::blank) {
            if (open)
                reveal.runs.push_back(*open);
            open.reset();
            continue;
        }
        // Steps of equal stage grow the open run. A change of stage closes it and starts another
        // at the same arc position, while a blank step leaves a gap.
        if (open && open->stage == st) {
            open->to = riverHalfArc(river, s + 1);
        } else {
            if (open)
                reveal.runs.push_back(*open);
            open = CourseReveal::Run{riverHalfArc(river, s), riverHalfArc(river, s + 1), st};
        }
    }
    if (open)
        reveal.runs.push_back(*open);
    return reveal;
}

std::vector<InkPlate::ClippedPiece> InkPlate::clipToCell(const std::vector<ForestPoint>& line, const ForestRect& r) {
    std::vector<ClippedPiece> out;
    const double total = plateLength(line);
    std::vector<ForestPoint> chain;
    double startArc = 0.0;
    // Stores the collected chain if it is longer than 1 unit, with the points 8 units before and
    // after it on the full line where those exist. Clearing the chain even when nothing is stored
    // keeps the next piece from being joined to it.
    auto finish = [&] {
        if (chain.size() > 1) {
            const double len = plateLength(chain);
            if (len > 1.0) {
                ClippedPiece piece{chain, startArc, {}};
                if (startArc - 8.0 >= 0.0)
                    piece.neighbours.before = ForestPolyline::point(line, startArc - 8.0);
                if (startArc + len + 8.0 <= total)
                    piece.neighbours.after = ForestPolyline::point(line, startArc + len + 8.0);
                out.push_back(std::move(piece));
            }
        }
        chain.clear();
    };
    double a = 0.0;
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const auto clipped = plateClip(line[i], line[i + 1], r);
        if (!clipped) {
            finish();
        } else if (!chain.empty() && plateDistance(chain.back(), clipped->first) <= 0.001) {
            chain.push_back(clipped->second);
        } else {
            finish();
            chain = {clipped->first, clipped->second};
            startArc = a + plateDistance(line[i], clipped->first);
        }
        // Advances for segments outside the cell as well, because offsets are measured along the
        // whole line.
        a += plateDistance(line[i], line[i + 1]);
    }
    finish();
    return out;
}

std::vector<InkPlate::ClippedPiece> InkPlate::splitPiece(const ClippedPiece& piece, const std::vector<double>& cuts,
                                                         const std::vector<ForestPoint>& line) {
    // The piece's offset must be measured along the same `line`, since the parts are rebuilt from
    // that line. A piece from 100 to 300 with cuts at 50, 180, 180 and 400 gets the bounds 100,
    // 180, 180, 300 and so yields 100 to 180 and 180 to 300.
    const double e = piece.arcOffset;
    const double d = plateLength(piece.spine);
    const double total = plateLength(line);
    std::vector<double> bounds{e};
    std::vector<double> inner;
    for (double c : cuts)
        if (e + 0.001 < c && c < e + d - 0.001)
            inner.push_back(c);
    std::sort(inner.begin(), inner.end());
    bounds.insert(bounds.end(), inner.begin(), inner.end());
    bounds.push_back(e + d);
    const std::vector<double> arcs = ForestWashStamp::arcLengths(line);
    std::vector<ClippedPiece> out;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const double o = bounds[i];
        const double t = bounds[i + 1];
        // Drops parts of 1 unit or less, among them the empty ones between equal cuts.
        if (!(t - o > 1.0))
            continue;
        ClippedPiece sub;
        sub.spine.push_back(ForestPolyline::point(line, o));
        // Only vertices strictly between the two ends are copied. The ends are interpolated, and a
        // vertex lying on one would otherwise appear twice.
        for (std::size_t v = 0; v < line.size(); ++v)
            if (arcs[v] > o + 0.001 && arcs[v] < t - 0.001)
                sub.spine.push_back(line[v]);
        sub.spine.push_back(ForestPolyline::point(line, t));
        sub.arcOffset = o;
        if (o - 8.0 >= 0.0)
            sub.neighbours.before = ForestPolyline::point(line, o - 8.0);
        if (t + 8.0 <= total)
            sub.neighbours.after = ForestPolyline::point(line, t + 8.0);
        out.push_back(std::move(sub));
    }
    return out;
}

void InkPlate::waterStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) {
    const ForestRect cr = c.rect();
    // The river's polyline extends 40 units past the cell so that pieces cut at the border can
    // find neighbour points beyond it. The pieces themselves are still clipped to the cell.
    const ForestRect grown = plateGrown(cr, 40.0);
    if (m_builders.reach) {
        for (int k = 0; k < 2; ++k) {
            const auto h = static_cast<std::int64_t>(std::floor(grown.minX / 40.0));
            const auto h2 = std::max(static_cast<std::int64_t>(std::ceil(grown.maxX / 40.0)), h);
            std::vector<ForestPoint> L;
            for (std::int64_t s = h; s <= h2; ++s)
                L.push_back({40.0 * static_cast<double>(s), riverY(k, 40.0 * static_cast<double>(s))});
            const auto pieces = clipToCell(L, cr);
            if (pieces.empty())
                continue;
            const double base = riverArcLength(k, h);
            const CourseReveal reveal = courseReveal(k, grown);
            if (reveal.runs.empty())
                continue;
            std::vector<double> cuts = reveal.cutPoints(460.0);
            // Turns positions along the river into positions along L, which begins at `base`.
            // Adding the base back to a piece's offset gives the river position again.
            for (double& v : cuts)
                v -= base;
            const std::uint64_t riverSeed = R::fin(static_cast<std::uint64_t>(k) ^ R::mix((m_seed * R::G) ^ 0x21FEULL));
            for (const ClippedPiece& piece : pieces) {
                for (ClippedPiece& sub : splitPiece(piece, cuts, L)) {
                    // The middle can speak for the whole part, because the cuts lie wherever the
                    // stage may change. This holds only while the 460 here and in cutPoints are
                    // the same.
                    const PlateStage st = reveal.stage(base + sub.arcOffset + plateLength(sub.spine) / 2.0, 460.0);
                    if (st == PlateStage::blank)
                        continue;
                    const ForestPoint anchor = sub.spine[sub.spine.size() / 2];
                    auto ctx = miniatureContext(anchor, {st, ForestInkToken::washWater, riverSeed, 0, 1.0, std::nullopt}, cs);
                    ReachMiniature req{*ctx, ReachMiniature::Kind::river, std::move(sub.spine), base + sub.arcOffset, sub.neighbours,
                                       [reveal](double arc) { return reveal.visibility(arc); }};
                    appendAsUsual(m_builders.reach(req), st, ink, wash);
                }
            }
        }
        // Once the frontier reaches any tested point of the shore, the outline is drawn in every
        // cell it crosses. Pieces at places without a stage go to the builder as blank, so they
        // can add linework but no wash.
        if (lakeIsReached()) {
            if (auto shore = lakeShore(grown)) {
                const std::uint64_t lakeSeed = R::fin((m_seed * R::G) ^ 0x1A4EULL);
                for (ClippedPiece& piece : clipToCell(*shore, cr)) {
                    const ForestPoint p = piece.spine[piece.spine.size() / 2];
                    const PlateStage st = m_frontier.stage(p).value_or(PlateStage::blank);
                    auto ctx = miniatureContext(p, {st, ForestInkToken::washWater, lakeSeed, 0, 1.0, 172}, cs);
                    ReachMiniature req{*ctx, ReachMiniature::Kind::lakeShore, std::move(piece.spine), piece.arcOffset, piece.neighbours, {}};
                    appendAsUsual(m_builders.reach(req), st, ink, wash);
                }
            }
        }
    }
    for (const LakeWashPatch& patch : lakeWashPatches(cr)) {
        const double t = m_frontier.tone(patch.point);
        std::optional<PlateStage> rule;
        // Any positive tone counts as washed, whatever the frontier's stage says. Without tone the
        // stage is looked up, and then it may be missing, hence the check on the context below.
        if (t > 0.0)
            rule = PlateStage::washed;
        auto ctx = miniatureContext(patch.point, {rule, ForestInkToken::washWater, std::nullopt, 31360, 1.0, std::nullopt}, cs);
        if (!ctx || ctx->stage != PlateStage::washed)
            continue;
        // The opacity range rises with depth, from 0.08 to 0.16 at the shore up to 0.20 to 0.28 at
        // the centre.
        const double lo = patch.depth * 0.12000000000000001 + 0.08;
        const double hi = lo + 0.08;
        ForestRandom u(ctx->seed);
        ForestWashStamp::Request req;
        req.token = ForestInkToken::washWater;
        req.seed = ctx->seed;
        req.center = patch.point;
        // Gives 48.3 to 64.4, always more than the 46 units between lattice points.
        req.size = (u.unit() * 0.35 + 1.05) * 46.0;
        req.opacityLow = lo;
        req.opacityHigh = hi;
        req.rotationJitter = 0.5;
        req.zAnchorY = patch.point.y;
        MiniatureOps ops;
        for (const WashStampOp& op : ForestWashStamp::op(ForestWashStamp::Family::soft, req))
            ops.wash.emplace_back(op);
        // Scales the washes by the tone, or leaves them at full strength where there is none. The
        // infinite last argument means no radius ceiling applies.
        ops = ops.modulatingWashes(t > 0.0 ? t : 1.0, 1.0, 1.0, 1.0, 0.0, std::numeric_limits<double>::infinity());
        wash.insert(wash.end(), ops.wash.begin(), ops.wash.end());
    }
}

}  // namespace mirn
