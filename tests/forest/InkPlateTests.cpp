/*
 * Tests how the plate turns trails into cells of ink and washes, and how the frontier field
 * measures the distance from a point to the nearest trail. That distance, with a small jitter,
 * decides whether a place is washed, inked or blank, and the plate uses the field for colours and
 * for keeping trees off the trails. Cells are composed on request and held in a cache of limited
 * size, so the tests also check that eviction and the order of requests leave the result
 * unchanged. Most maps are built by hand from plateBranch and plateOf, and the expected numbers
 * follow from their coordinates.
 */
#include "ForestFixtures.h"
#include "PlateFixtures.h"
#include "forest/FrontierField.h"
#include "forest/InkPlate.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>

namespace mirn {
namespace {

// Builds a branch whose points and path describe the same line, as the field reads the points and
// the trail runs follow the path. Session ids start at 9000 + 100 * id, so branches with
// neighbouring ids have distinct sessions up to 100 points each.
Branch plateBranch(PracticeDomain domain, bool settled, std::vector<ForestPoint> pts, std::uint32_t id = 1) {
    Branch b;
    b.habitID = test::forestUuid(id);
    b.domain = domain;
    b.isSettled = settled;
    std::uint32_t n = 0;
    for (const ForestPoint& p : pts)
        b.points.push_back({p, test::forestDay(n), test::forestUuid(9000 + id * 100 + n++)});
    // The vector is moved only here, after the loop has read it.
    b.path = std::move(pts);
    return b;
}

// The field is given the numbers 90 and 170, the distances up to which a place is washed or inked.
// Tests that count evictions pass their own capacity.
InkPlate plateOf(const ForestMap& map, int capacity = 64, ForestMiniatureBuilders builders = test::sketchBuilders()) {
    return InkPlate(map, FrontierField(map.branches, map.seed, {0, 0}, 40, 90, 170, 0), map.seed, capacity, ForestMaturity::Pace::fixed, 172, 0,
                    std::move(builders));
}

TEST(FrontierFieldTest, NearestTrailDistancesOwnersAndStages) {
    const FrontierField empty({}, 5, {0, 0}, 40, 90, 170, 0);
    EXPECT_FALSE(empty.nearest({10, 10}));
    EXPECT_FALSE(empty.stage({0, 0}));

    // A zero-length segment measures the plain distance; equal distances go to the domain sorting first,
    // and within one domain to the unsettled trail.
    std::vector<Branch> branches{plateBranch(PracticeDomain::world, false, {{100, 0}, {100, 0}}, 1),
                                 plateBranch(PracticeDomain::body, true, {{-100, 0}, {-100, 0}}, 2),
                                 plateBranch(PracticeDomain::body, false, {{0, 100}, {0, 100}}, 3)};
    const FrontierField field(branches, 5, {0, 0}, 40, 90, 170, 0);
    // All three trails are exactly 100 away. Body sorts before world, and of the two body trails
    // the unsettled one wins.
    const auto n = field.nearest({0, 0});
    ASSERT_TRUE(n);
    EXPECT_DOUBLE_EQ(n->distance, 100.0);
    EXPECT_EQ(n->owner, (FrontierField::TrailOwner{PracticeDomain::body, false}));
    EXPECT_DOUBLE_EQ(field.nearest({100, 30})->distance, 30.0);

    // 400 points away with an ink radius of 170: the search gives up after two rings.
    EXPECT_EQ(field.searchRingCap(), 2);
    // y = 700 lies in row 3 and all three trails in row 0, so two rings of cells do not reach
    // them.
    EXPECT_FALSE(field.nearest({100, 700}));
    EXPECT_FALSE(field.stage({100, 700}));

    for (double y : {0.0, 20.0, 60.0, 75.0, 100.0, 140.0, 180.0, 200.0}) {
        const ForestPoint p{100, y};
        // The expected stage is worked out with the field's own jitter. At y = 75 the sum can fall
        // anywhere from 57 to just under 93, so a fixed expectation would not do near the limits.
        const double d = field.nearest(p)->distance + field.jitter(p);
        const auto stage = field.stage(p);
        const double j = field.jitter(p);
        EXPECT_GE(j, -18.0);
        EXPECT_LT(j, 18.0);
        if (d <= 90)
            EXPECT_EQ(stage, PlateStage::washed) << y;
        else if (d <= 170)
            EXPECT_EQ(stage, PlateStage::inked) << y;
        else
            EXPECT_FALSE(stage) << y;
    }
    EXPECT_EQ(field.tone({100, 0}), 0.0);
}

// The nearest trail as the rings of 220-point cells find it, written out plainly: the segments of
// every cell within ring i, until the ring's inner distance reaches the best or the ring cap is hit.
std::optional<FrontierField::Nearest> ringNearest(const std::vector<Branch>& branches, ForestPoint p, int cap) {
    // Flooring, not truncating, keeps cells the same width across zero: -10 belongs to cell -1,
    // not to cell 0.
    auto cellOf = [](double v) { return static_cast<std::int64_t>(std::floor(v / 220.0)); };
    const std::int64_t cx = cellOf(p.x);
    const std::int64_t cy = cellOf(p.y);
    for (int i = 0;; ++i) {
        // The best is found anew for each ring, because ring i contains all the rings inside it.
        std::optional<FrontierField::Nearest> best;
        for (const Branch& b : branches) {
            // Writing k + 1 < size, not k < size - 1, keeps a branch without points from wrapping
            // round to a huge count.
            for (std::size_t k = 0; k + 1 < b.points.size(); ++k) {
                const ForestPoint a = b.points[k].position;
                const ForestPoint e = b.points[k + 1].position;
                // A segment counts as in reach when its bounding box touches the ring's cells,
                // even if the line itself passes them by.
                if (cellOf(std::max(a.x, e.x)) < cx - i || cellOf(std::min(a.x, e.x)) > cx + i || cellOf(std::max(a.y, e.y)) < cy - i ||
                    cellOf(std::min(a.y, e.y)) > cy + i)
                    continue;
                const double vx = e.x - a.x;
                const double vy = e.y - a.y;
                const double L = vx * vx + vy * vy;
                // A zero-length segment would divide by zero, so t is 0 and the distance is the
                // one to its start.
                const double t = L > 0.0 ? std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / L, 0.0, 1.0) : 0.0;
                const double d = std::hypot(p.x - (a.x + t * vx), p.y - (a.y + t * vy));
                const FrontierField::TrailOwner owner{b.domain, b.isSettled};
                if (!best || d < best->distance || (d == best->distance && FrontierField::ownerLess(owner, best->owner)))
                    best = FrontierField::Nearest{d, owner};
            }
        }
        // A segment outside ring i is at least i * 220 away, so a best within that distance is
        // final. With a best of 300, ring 1 guarantees only 220 and ring 2 must be searched too;
        // at the cap the best so far is taken as it is.
        if (best && (i * 220.0 >= best->distance || i >= cap))
            return best;
        if (!best && i >= cap)
            return std::nullopt;
    }
}

TEST(FrontierFieldTest, NearestAgreesWithTheRingSearchOnDenseCrossingTrails) {
    // Winding walks of short steps that cross one another, long straight strides over many cells, a
    // trail that stands still, and points on the trails, beside them, about one and two rings off
    // them and far out.
    ForestRandom rng(77);
    const PracticeDomain domains[] = {PracticeDomain::craft, PracticeDomain::body, PracticeDomain::world, PracticeDomain::attention};
    std::vector<Branch> branches;
    for (std::uint32_t b = 0; b < 8; ++b) {
        std::vector<ForestPoint> pts{{0, 0}};
        // Branch 5 takes 12 strides of 700 points, each crossing several cells; the others take
        // 900 short steps that put many segments into one cell.
        const double stride = b == 5 ? 700.0 : 9.0;
        double heading = b * 0.8;
        for (int k = 0; k < (b == 5 ? 12 : 900); ++k) {
            heading += (rng.unit() - 0.5) * 0.9;
            pts.push_back({pts.back().x + std::cos(heading) * stride, pts.back().y + std::sin(heading) * stride});
            // Repeating the last point puts zero-length segments in the middle of a moving trail.
            if (b == 6 && k % 50 == 0)
                pts.push_back(pts.back());
        }
        branches.push_back(plateBranch(domains[b % 4], b % 3 == 0, std::move(pts), b + 1));
    }
    // Two trails of different owners along the same line: every distance to them ties.
    std::vector<ForestPoint> line;
    for (int x = -3000; x <= -1000; x += 10)
        line.push_back({static_cast<double>(x), 500.0});
    // Domain and settled state both differ here, and the domain alone must decide the ties.
    branches.push_back(plateBranch(PracticeDomain::knowledge, true, line, 20));
    branches.push_back(plateBranch(PracticeDomain::expression, false, line, 21));
    const FrontierField field(branches, 5, {0, 0}, 40, 90, 170, 0);

    std::vector<ForestPoint> probes;
    for (int k = 0; k < 3000; ++k)
        probes.push_back({(rng.unit() - 0.5) * 9000.0, (rng.unit() - 0.5) * 9000.0});
    for (const Branch& b : branches)
        for (std::size_t k = 0; k < b.points.size(); k += 37) {
            const ForestPoint q = b.points[k].position;
            // The offsets lie on and just beside one and two cell widths, where a search that
            // stops one ring too early or too late would give another answer.
            for (double off : {0.0, 0.5, 30.0, 219.9, 220.0, 220.1, 439.9, 440.0, 440.1, 600.0})
                probes.push_back({q.x + off, q.y});
        }
    for (double x : {-2500.0, -2205.0, -1500.0, -1000.0, -999.0})
        for (double y : {500.0, 480.0, 280.0, 60.0, 720.0, 941.0})
            probes.push_back({x, y});

    for (const ForestPoint& p : probes) {
        const auto expected = ringNearest(branches, p, field.searchRingCap());
        const auto got = field.nearest(p);
        ASSERT_EQ(got.has_value(), expected.has_value()) << p.x << ", " << p.y;
        if (got) {
            // The distances are compared exactly, not within a tolerance. Reordering the
            // arithmetic in the field's search can therefore fail this test even if the result
            // differs only in the last bit.
            ASSERT_EQ(got->distance, expected->distance) << p.x << ", " << p.y;
            ASSERT_EQ(got->owner, expected->owner) << p.x << ", " << p.y;
        }
    }
}

// The trail passes right through the clearing, so (5, 5) and (120, 5) are equally near to it;
// being in the clearing is what overrides the trail's colour and settled state. At (120, 900) no
// trail is in reach and there is no context.
TEST(FrontierFieldTest, ContextInTheClearingIsOchreAndUnsettled) {
    ForestMap map;
    map.seed = 3;
    map.branches = {plateBranch(PracticeDomain::craft, true, {{-200, 0}, {200, 0}})};
    InkPlate plate = plateOf(map);
    const auto inClearing = plate.miniatureContext({5, 5}, {}, 1);
    ASSERT_TRUE(inClearing);
    EXPECT_EQ(inClearing->washToken, ForestInkToken::washOchre);
    EXPECT_FALSE(inClearing->isSettled);
    const auto outside = plate.miniatureContext({120, 5}, {}, 1);
    ASSERT_TRUE(outside);
    EXPECT_EQ(outside->washToken, ForestInkToken::landCraft);
    EXPECT_TRUE(outside->isSettled);
    EXPECT_FALSE(plate.miniatureContext({120, 900}, {}, 1));
}

TEST(InkPlateTest, IndexesCellsOfPathsPointsAndFeatures) {
    ForestMap empty;
    InkPlate bare = plateOf(empty);
    ASSERT_EQ(bare.featuresIn({0, 0}).size(), 2u);
    EXPECT_EQ(bare.featuresIn({0, 0})[0].kind, EncounterMiniature::Kind::clearing);
    EXPECT_EQ(bare.featuresIn({0, 0})[1].kind, EncounterMiniature::Kind::hut);
    // No trail reaches the clearing, so an empty map draws nothing at all.
    EXPECT_EQ(bare.cell({0, 0}), PlateCell());

    ForestMap map;
    // x = 440 is the very edge between columns 1 and 2 and belongs to column 2 alone. The second
    // branch has a single point, which gives no segment but still an arc length of 0.
    map.branches = {plateBranch(PracticeDomain::attention, false, {{440, 10}, {440, 300}}), plateBranch(PracticeDomain::body, false, {{5, 5}}, 2)};
    InkPlate plate = plateOf(map);
    EXPECT_EQ(plate.segmentsIn({2, 0}).size(), 1u);
    EXPECT_EQ(plate.segmentsIn({2, 1}).size(), 1u);
    EXPECT_TRUE(plate.segmentsIn({1, 0}).empty());
    EXPECT_EQ(plate.branchArclength()[1], std::vector<double>{0.0});
    // The root point of a branch is never a mark.
    ASSERT_EQ(plate.marksIn({2, 1}).size(), 1u);
    EXPECT_TRUE(plate.marksIn({2, 0}).empty());
}

TEST(InkPlateTest, CacheEvictsTheLeastRecentlyUsedCell) {
    ForestMap map;
    // The counter and the builder's reference to it must outlive the plates that use the builder,
    // so it is declared before them.
    int composed = 0;
    ForestMiniatureBuilders counting;
    counting.feature = [&](const EncounterMiniature&) {
        ++composed;
        return MiniatureOps{};
    };
    map.branches = {plateBranch(PracticeDomain::attention, false, {{0, 0}, {0, 60}})};
    const CellCoord A{0, 0}, B{1, 0}, C{2, 0};

    // Room for one cell means that B pushes A out, and the second request for A has to compose it
    // again.
    InkPlate one = plateOf(map, 1, counting);
    one.cell(A);
    one.cell(B);
    one.cell(A);
    EXPECT_EQ(one.synthesizedCellCount(), 3);
    EXPECT_EQ(composed, 4);  // clearing and hut, twice
    // A is held and B is not; B is counted twice because repeated cells in the list are not
    // merged.
    EXPECT_EQ(one.missingCount({A, B, B}), 2);

    InkPlate two = plateOf(map, 2);
    two.cell(A);
    two.cell(B);
    // Looking up a cell that is not held gives nothing and does not compose it.
    EXPECT_FALSE(two.cachedCell(C));
    ASSERT_TRUE(two.cachedCell(A));  // A becomes the most recent
    // A was looked up last, so B is the oldest and has to go; without that lookup it would have
    // been A.
    two.cell(C);
    EXPECT_TRUE(two.cachedCell(A));
    EXPECT_EQ(two.missingCount({B}), 1);

    two.setCapacity(3);
    two.cell(B);
    EXPECT_EQ(two.missingCount({A, B, C}), 0);
    // The capacity can only grow: asking for less leaves it at 3 and drops no cell.
    two.setCapacity(1);
    EXPECT_EQ(two.capacity(), 3);
}

TEST(InkPlateTest, TrailRunsJoinCutAndCarryTheirNeighbours) {
    ForestMap map;
    // Out of cell (0, 0) across x = 220 and back in, then a sliver and a second branch touching the first.
    map.branches = {plateBranch(PracticeDomain::attention, false, {{10, 50}, {100, 50}, {300, 50}, {300, 150}, {100, 150}, {100, 219.5}}, 1),
                    plateBranch(PracticeDomain::knowledge, false, {{100, 150}, {150, 200}}, 2)};
    InkPlate plate = plateOf(map);
    const auto runs = plate.trailRuns({0, 0});
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].branch, 0);
    EXPECT_EQ(runs[0].spine, (std::vector<ForestPoint>{{10, 50}, {100, 50}, {220, 50}}));
    EXPECT_DOUBLE_EQ(runs[0].arcOffset, 0.0);
    EXPECT_FALSE(runs[0].neighbours.before);
    ASSERT_TRUE(runs[0].neighbours.after);
    // The neighbour lies 2 points beyond the cut, on the line that goes on into the next cell, so
    // both cells know the direction in which the trail crosses their edge.
    EXPECT_NEAR(runs[0].neighbours.after->x, 222.0, 1e-9);
    EXPECT_EQ(runs[1].branch, 0);
    EXPECT_EQ(runs[1].spine.front(), (ForestPoint{220, 150}));
    // The offset counts the whole path up to the re-entry, including the part outside the cell: 90
    // and 200 along the top, 100 down, and 80 back from x = 300 to 220.
    EXPECT_DOUBLE_EQ(runs[1].arcOffset, 90 + 200 + 100 + 80);
    EXPECT_EQ(runs[1].spine.back(), (ForestPoint{100, 219.5}));
    EXPECT_FALSE(runs[1].neighbours.after);  // ends at the path's end
    EXPECT_EQ(runs[2].branch, 1);
}

TEST(InkPlateTest, CompositionIsTheSameWhateverTheOrderOfRequests) {
    const ForestMap map = ForestMap::build(test::matureForest(), 77, {});
    InkPlate forward = plateOf(map, 4096);
    // With room for two cells, and asked in reverse order, this plate composes nearly everything
    // without its neighbours at hand. Composition must therefore depend on the map and the cell
    // alone.
    InkPlate backward = plateOf(map, 2);  // evicts constantly
    std::vector<CellCoord> cells = CellCoord::cellsTouching({-900, -900, 900, 900});
    std::vector<PlateCell> first;
    for (const CellCoord& c : cells)
        first.push_back(forward.cell(c));
    std::size_t drawn = 0;
    // The test compares i before lowering it, so the body sees size - 1 down to 0 and the unsigned
    // index does not wrap inside the loop.
    for (std::size_t i = cells.size(); i-- > 0;) {
        EXPECT_EQ(backward.cell(cells[i]), first[i]) << cells[i].x << "," << cells[i].y;
        drawn += first[i].inkOps.size() + first[i].washOps.size();
    }
    // Guards against a comparison of empty cells, which would be equal whatever the composer did.
    EXPECT_GT(drawn, 500u);
    // Each list comes out in depth order.
    for (const PlateCell& cell : first)
        EXPECT_TRUE(std::is_sorted(cell.washOps.begin(), cell.washOps.end(),
                                   [](const PlateOp& a, const PlateOp& b) { return PlateOps::depth(a) < PlateOps::depth(b); }));
    // Another seed gives another picture; the same seed, the same signature.
    EXPECT_EQ(plateOf(map).signature(), forward.signature());
    const ForestMap other = ForestMap::build(test::matureForest(), 78, {});
    EXPECT_NE(plateOf(other).signature(), forward.signature());
}

TEST(InkPlateTest, CellsFarFromEveryTrailStayEmptyAndTreesKeepTheirDistance) {
    const ForestMap map = ForestMap::build(test::matureForest(), 77, {});
    InkPlate plate = plateOf(map);
    // Far beyond every branch: nothing but, possibly, water washes where no trail reaches.
    const PlateCell far = plate.cell({400, 400});
    EXPECT_TRUE(far.inkOps.empty());
    EXPECT_TRUE(far.washOps.empty());

    // Trees are dropped within 30 points of a trail.
    for (const CellCoord& c : CellCoord::cellsTouching({-1500, -1500, 1500, 1500})) {
        if (auto s = plate.treeSites(c)) {
            const auto n = plate.frontier().nearest(s->position);
            // A tree with no trail within the search range is far enough away as well, hence the
            // first half of the condition.
            EXPECT_TRUE(!n || n->distance > 30.0);
        }
    }
}

TEST(InkPlateTest, RiverRevealArcsAndClipping) {
    InkPlate::CourseReveal reveal;
    // One stretch of the river, from arc 0 to 100, is washed. Arc 400 is 300 past its end and
    // within the reach of 460, so it is inked; arc 600 is 500 past and stays blank.
    reveal.runs = {{0, 100, PlateStage::washed}};
    EXPECT_EQ(reveal.stage(50, 460), PlateStage::washed);
    EXPECT_EQ(reveal.stage(400, 460), PlateStage::inked);
    EXPECT_EQ(reveal.stage(600, 460), PlateStage::blank);
    // 276 is 0.6 of 460. Up to there the river shows fully, and over the remaining 0.4 it fades
    // evenly to nothing.
    EXPECT_DOUBLE_EQ(reveal.visibility(100 + 276), 1.0);
    EXPECT_NEAR(reveal.visibility(100 + 300), (1 - 300.0 / 460) / 0.4, 1e-12);
    EXPECT_EQ(reveal.visibility(100 + 460), 0.0);
    EXPECT_EQ(reveal.cutPoints(10), (std::vector<double>{-10, 0, 100, 110}));

    ForestMap map;
    map.seed = 11;
    InkPlate plate = plateOf(map);
    // The course is first extended forwards and then backwards; index 0 must keep arc 0 after
    // both, with negative arcs behind it.
    plate.riverArcLength(0, 5);
    const double back = plate.riverArcLength(0, -3);
    EXPECT_LE(back, -120.0);
    EXPECT_DOUBLE_EQ(plate.riverArcLength(0, 0), 0.0);

    // A line that leaves and re-enters gives two pieces, each with its own arc offset.
    const std::vector<ForestPoint> line{{10, 10}, {300, 10}, {300, 100}, {10, 100}};
    const auto pieces = InkPlate::clipToCell(line, {0, 0, 220, 220});
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_DOUBLE_EQ(pieces[0].arcOffset, 0.0);
    // The second piece starts at (220, 100), after 290 along the top, 90 down and 80 back.
    EXPECT_DOUBLE_EQ(pieces[1].arcOffset, 290 + 90 + 80);
    // The first piece starts at x = 10, so a cut at arc 100 falls at x = 110, and the second half
    // goes on with that arc as its offset.
    const auto subs = InkPlate::splitPiece(pieces[0], {100}, line);
    ASSERT_EQ(subs.size(), 2u);
    EXPECT_NEAR(subs[0].spine.back().x, 110.0, 1e-9);
    EXPECT_DOUBLE_EQ(subs[1].arcOffset, 100.0);
}

TEST(PlateOpsTest, DepthOrderCellRecordAndTransforms) {
    auto wash = [](double z, bool bed) {
        WashStampOp w;
        w.zAnchorY = z;
        w.isBedFeature = bed;
        w.radius = 50;
        return PlateOp(w);
    };
    InkStrokeOp s;
    s.zAnchorY = 1;
    std::vector<PlateOp> list{wash(2, false), wash(1, true), PlateOp(s), wash(0, false)};
    // The sort must be stable: the bed wash and the stroke both have depth 1 and keep the order in
    // which they were appended.
    PlateOps::sortByDepth(list);
    EXPECT_EQ(PlateOps::depth(list[0]), 0);
    EXPECT_TRUE(std::holds_alternative<WashStampOp>(list[1]));  // appended before the stroke of equal depth
    EXPECT_TRUE(std::holds_alternative<InkStrokeOp>(list[2]));
    // The indices refer to the sorted list and skip only the bed wash at position 1; the stroke at
    // position 2 is included although it is no wash.
    EXPECT_EQ(PlateCell({}, list).nonBedWashIndices, (std::vector<int>{0, 2, 3}));
    EXPECT_TRUE(PlateCell({}, {wash(0, true)}).nonBedWashIndices.empty());

    MiniatureOps ops{{PlateOp(s)}, {wash(0, false), PlateOp(s)}};
    // With all factors neutral the ceiling of 10 is not applied either, so the radius of 50 stays.
    EXPECT_EQ(ops.modulatingWashes(1, 1, 1, 1, 0, 10), ops);  // neutral even beyond the ceiling
    const MiniatureOps m = ops.modulatingWashes(0.5, 2, 1, 0.1, 0.3, 80);
    const auto& w = std::get<WashStampOp>(m.wash[0]);
    // Doubling the radius of 50 gives 100, which the ceiling holds at 80.
    EXPECT_DOUBLE_EQ(w.radius, 80);
    EXPECT_DOUBLE_EQ(w.aspect, 0.2);
    EXPECT_DOUBLE_EQ(w.rotation, 0.3);
    // A stroke lying among the washes passes through unchanged, whereas stamping below reaches the
    // strokes in both lists.
    EXPECT_EQ(m.wash[1], ops.wash[1]);
    const MiniatureOps stamped = ops.stamped(42);
    EXPECT_EQ(std::get<InkStrokeOp>(stamped.ink[0]).sessionKey, 42u);
    EXPECT_EQ(std::get<InkStrokeOp>(stamped.wash[1]).sessionKey, 42u);
    EXPECT_NE(PlateOps::sessionKey(test::forestUuid(1)), 0u);
}

}  // namespace
}  // namespace mirn
