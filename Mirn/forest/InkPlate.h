/*
 * Divides a forest map into 220-point cells and turns a cell into ink and wash operations when it
 * is first asked for. Requests go through a cache of limited size; on a miss the cell is composed
 * by separate steps for ground, beds, trails, marks, features, mysteries, water and trees, which
 * write to shared lists. Indexes keyed by cell tell what belongs to a square without a walk over
 * the whole map. River and lake-reach answers are kept for the plate as a whole, so composing one
 * cell can alter state that later cells read.
 */
#pragma once

#include "forest/ForestBeds.h"
#include "forest/ForestMap.h"
#include "forest/ForestMaturity.h"
#include "forest/ForestMiniatures.h"
#include "forest/ForestWorld.h"
#include "forest/FrontierField.h"
#include "forest/PlateOps.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mirn {

// A 220-point square of the plate: x·220 <= px < (x+1)·220, likewise for y.
struct CellCoord {
    std::int64_t x = 0;
    std::int64_t y = 0;

    static constexpr double kSide = 220.0;
    bool operator==(const CellCoord&) const = default;
    // Neighbouring rectangles share an edge, but a point on that edge belongs to the later cell
    // alone: x = 220 is the right side of column 0 and lies in column 1.
    ForestRect rect() const { return {x * kSide, y * kSide, (x + 1) * kSide, (y + 1) * kSide}; }
    // Negative coordinates must round down, not toward zero: px = -1 belongs to column -1, which
    // spans -220 to 0.
    static CellCoord containing(ForestPoint p);
    // Every cell the rectangle touches, columns ascending, rows ascending within a column; a maximum
    // edge lying on a boundary also touches the next cell.
    static std::vector<CellCoord> cellsTouching(const ForestRect& rect);
};

struct CellCoordHash {
    std::size_t operator()(const CellCoord& c) const noexcept {
        // Multiplying x before the XOR keeps the pair ordered; a plain x ^ y would give (1, 2) and
        // (2, 1) the same input, 3. The casts to unsigned make negative coordinates wrap in a
        // defined way.
        return static_cast<std::size_t>(ForestRandom::fin(static_cast<std::uint64_t>(c.x) * ForestRandom::G ^ static_cast<std::uint64_t>(c.y)));
    }
};

// One forest map as drawing operations, composed lazily cell by cell and kept in a bounded cache.
// Confined to the main thread.
class InkPlate {
public:
    // Names a place by numbers instead of pointers, so it has meaning only together with the map
    // it was made from.
    struct SegmentRef {
        int branch = 0;
        int index = 0;
    };
    struct MarkRef {
        int branch = 0;
        int point = 0;
    };
    struct PlacedFeature {
        EncounterMiniature::Kind kind = EncounterMiniature::Kind::clearing;
        ForestPoint position;
        double angle = 0.0;
    };
    struct TrailRun {
        int branch = 0;
        std::vector<ForestPoint> spine;
        double arcOffset = 0.0;
        SpineNeighbours neighbours;
    };
    // The same fields as a TrailRun without the branch, since clipping works on a bare line and
    // knows nothing of where it came from.
    struct ClippedPiece {
        std::vector<ForestPoint> spine;
        double arcOffset = 0.0;
        SpineNeighbours neighbours;
    };
    // Growth 1, aspect 1 and turn 0 are neutral. Handed to MiniatureOps::modulatingWashes along
    // with opacity factors of 1, they return the operations untouched, and the radius ceiling is
    // then not applied either.
    struct GroundPatch {
        ForestPoint point;
        GroundMiniature::Kind kind = GroundMiniature::Kind::texture;
        double density = 0.0;
        std::uint64_t salt = 0;
        double growth = 1.0;
        double aspect = 1.0;
        double turn = 0.0;
        double radiusCeiling = 390.0;
    };
    struct LakeWashPatch {
        ForestPoint point;
        double depth = 0.0;
    };
    // The smooth drift of ground density across the world.
    struct GroundField {
        std::array<double, 4> phases{};
        explicit GroundField(std::uint64_t seed = 0);
        double value(double x, double y) const;
    };
    // Where along a river the trails reveal it.
    struct CourseReveal {
        struct Run {
            double from = 0.0;
            double to = 0.0;
            PlateStage stage = PlateStage::inked;
        };
        std::vector<Run> runs;
        double sight = 460.0;
        double taper = 0.4;

        PlateStage stage(double arc, double tolerance) const;
        double visibility(double arc) const;
        std::vector<double> cutPoints(double margin) const;
    };
    // How a context is made: fixed values, or the frontier's answers at the point.
    struct ContextRule {
        // An empty optional differs from a zero: a seed or season set to 0 is still a fixed value,
        // so test for presence and not for the value.
        std::optional<PlateStage> stage;
        std::optional<ForestInkToken> ink;
        std::optional<std::uint64_t> seed;
        std::uint64_t salt = 0;
        double scale = 1.0;
        std::optional<int> season;
    };

    // Aborts on a capacity below 1.
    InkPlate(ForestMap map, FrontierField frontier, std::uint64_t seed, int capacity, ForestMaturity::Pace pace, int dayOfYear,
             double practicedHours, ForestMiniatureBuilders builders);

    // The cell, composed on first request; the reference lives until the cell is evicted.
    const PlateCell& cell(CellCoord c);
    // The cached cell or none; a hit counts as a use, a miss changes nothing.
    const PlateCell* cachedCell(CellCoord c);
    // Being const, this cannot touch the cache or its clock, so counting never makes a cell look
    // recently used.
    int missingCount(const std::vector<CellCoord>& cells) const;

    // Stays at 1 or more, as the constructor refuses less and later changes only raise it.
    int capacity() const { return m_capacity; }
    // Only ever raised.
    void setCapacity(int capacity);
    std::int64_t synthesizedCellCount() const { return m_synthesized; }
    std::uint64_t signature() const { return m_signature; }
    const ForestMaturity& maturity() const { return m_maturity; }
    int season() const { return m_season; }
    const ForestMap& map() const { return m_map; }
    const FrontierField& frontier() const { return m_frontier; }
    std::uint64_t seed() const { return m_seed; }

    // Hands back a cell by value, whereas cell() gives a reference into the cache. It cannot be
    // const while waterStep is not.
    PlateCell compose(CellCoord c);
    std::uint64_t cellSeed(CellCoord c) const;

    // Indexes and steps, open for the painter and for checks.
    const std::vector<SegmentRef>& segmentsIn(CellCoord c) const;
    const std::vector<MarkRef>& marksIn(CellCoord c) const;
    const std::vector<PlacedFeature>& featuresIn(CellCoord c) const;
    const std::vector<std::vector<double>>& branchArclength() const { return m_branchArclength; }
    std::vector<TrailRun> trailRuns(CellCoord c) const;
    std::vector<GroundPatch> groundPatches(const ForestRect& r) const;
    std::vector<GroundPatch> broadTonePatches(const ForestRect& r) const;
    std::vector<ForestBeds::Planting> bedPlantings(CellCoord c) const;
    std::optional<ForestWorld::Grove> groves(CellCoord c) const;
    std::optional<ForestWorld::TreeSite> treeSites(CellCoord c) const;
    std::optional<MiniatureContext> miniatureContext(ForestPoint p, const ContextRule& rule, std::uint64_t cellSeed) const;

    const ForestWorld::Lake& lake() const { return m_lake; }
    double shoreRadius(double theta) const;
    bool inLake(ForestPoint p) const;
    std::optional<std::vector<ForestPoint>> lakeShore(const ForestRect& r) const;
    bool lakeIsReached();
    std::vector<LakeWashPatch> lakeWashPatches(const ForestRect& r) const;
    double waterDistance(ForestPoint p) const;
    // The river number picks one of two courses and must be 0 or 1. Samples are signed and may lie
    // on either side of sample 0.
    double riverArcLength(int river, std::int64_t sample);
    double riverHalfArc(int river, std::int64_t halfSample);
    PlateStage riverStage(int river, std::int64_t halfSample);
    CourseReveal courseReveal(int river, const ForestRect& r);
    // A line can leave the rectangle and enter it again, so one line may yield several pieces,
    // each with its own arc offset.
    static std::vector<ClippedPiece> clipToCell(const std::vector<ForestPoint>& line, const ForestRect& r);
    static std::vector<ClippedPiece> splitPiece(const ClippedPiece& piece, const std::vector<double>& cuts,
                                                const std::vector<ForestPoint>& line);

private:
    // The use stamp sits beside the cell and not in it, so PlateCell equality compares drawing
    // content alone.
    struct Entry {
        PlateCell cell;
        std::uint64_t touched = 0;
    };
    struct ArcMemo {
        // Sample 0 is the origin with arc length 0, and low and high both start there, so the
        // known range begins as that single sample.
        std::map<std::int64_t, double> offsets{{0, 0.0}};
        std::int64_t high = 0;
        std::int64_t low = 0;
    };

    void appendAsUsual(const MiniatureOps& ops, PlateStage stage, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const;
    void groundStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const;
    // Receives the wash list alone, so beds add nothing to the ink.
    void bedStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& wash) const;
    // Unlike the other steps it is handed no cell seed.
    void trailStep(CellCoord c, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const;
    void markStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const;
    void featureStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const;
    void mysteryStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const;
    // The one step that is not const, because the river and lake-reach queries are not.
    void waterStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash);
    void treeStep(CellCoord c, std::uint64_t cs, std::vector<PlateOp>& ink, std::vector<PlateOp>& wash) const;
    double riverY(int river, double x) const;

    // Members are initialised in the order declared here, whatever order the constructor lists, so
    // one that is built from another must stay below it.
    ForestMap m_map;
    FrontierField m_frontier;
    std::uint64_t m_seed;
    int m_capacity;
    ForestMiniatureBuilders m_builders;
    ForestWorld::Lake m_lake;
    std::array<ForestWorld::RiverCourse, 2> m_rivers;
    GroundField m_groundField;
    ForestBeds::Prepared m_beds;
    ForestMaturity m_maturity;
    int m_season;
    std::uint64_t m_signature = 0;

    // Rehashing an unordered_map leaves references to its elements valid, so adding cells does not
    // disturb a reference from cell(); erasing that entry does.
    std::unordered_map<CellCoord, Entry, CellCoordHash> m_cache;
    std::uint64_t m_clock = 0;
    std::int64_t m_synthesized = 0;
    std::array<ArcMemo, 2> m_riverArc;
    std::array<std::unordered_map<std::int64_t, PlateStage>, 2> m_riverStage;
    // Three states: empty means not yet answered, which keeps a known "no" from being worked out
    // again.
    std::optional<bool> m_lakeReached;

    std::unordered_map<CellCoord, std::vector<SegmentRef>, CellCoordHash> m_segmentIndex;
    std::unordered_map<CellCoord, std::vector<MarkRef>, CellCoordHash> m_markIndex;
    std::unordered_map<CellCoord, std::vector<PlacedFeature>, CellCoordHash> m_featureIndex;
    std::vector<std::vector<double>> m_branchArclength;
};

}  // namespace mirn
