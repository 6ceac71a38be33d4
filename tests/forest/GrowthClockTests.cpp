/*
 * Tests the animation that reveals newly added sessions in a painted forest, from the timing of a
 * run to the pixels of a frame. InkFlowGrowth compares new sessions with a map or plate and gives
 * a ForestLifecycleClock; that clock and an elapsed time form the reading from which the painter
 * works out how far each operation is drawn, faded in and swollen. The early tests use small
 * hand-made maps with exact numbers, the later ones a plate of a grown forest. The sprite tests
 * share process-wide caches and a worker pool, so they clear the caches and wait for the workers
 * in a fixed order.
 */
#include "ForestFixtures.h"
#include "PlateFixtures.h"
#include "forest/ForestLifecycleClock.h"
#include "forest/ForestRenderer.h"
#include "forest/ForestSpritesAhead.h"
#include "forest/ForestStrokeSpriteCache.h"
#include "forest/ForestTileCache.h"
#include "forest/ForestWashSpriteCache.h"
#include "forest/InkFlowGrowth.h"
#include "forest/InkPlate.h"
#include "forest/PlateOps.h"

#include <QImage>
#include <QThreadPool>
#include <cmath>
#include <QPainter>
#include <future>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using GrowthRun = ForestLifecycleClock::Run;
using Part = InkFlowGrowth::Part;

// The staged rows grow by 0.05 s of path and of linework per extra session: 13 sessions give 1.8 +
// 12 * 0.05 = 2.4 s of path. Reduced motion, or sessions that are not an append, give a cross-fade
// of 0.8 s whatever their number.
TEST(GrowthClockTest, RunLengthFollowsTheNumberOfSessionsAndNeverPasses8Seconds) {
    struct Case {
        std::size_t sessions;
        bool append;
        bool reduceMotion;
        GrowthRun expected;
    };
    // At 25 sessions the stages would take 3 + 2 + 4 = 9 s, so each is scaled by 8/9 to fit the
    // limit while keeping its share. The row with 400 sessions expects the same values, as the
    // stages stop growing by then.
    const double k = 8.0 / 9.0;
    const Case cases[] = {
        {1, true, false, GrowthRun::staged(1.8, 0.8, 2.4)},
        {13, true, false, GrowthRun::staged(2.4, 1.4, 3.2)},
        {19, true, false, GrowthRun::staged(2.7, 1.7, 3.6)},
        {25, true, false, GrowthRun::staged(3.0 * k, 2.0 * k, 4.0 * k)},
        {400, true, false, GrowthRun::staged(3.0 * k, 2.0 * k, 4.0 * k)},
        {1, true, true, GrowthRun::crossFade(0.8)},
        {3, false, false, GrowthRun::crossFade(0.8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sessions << " sessions, append " << c.append << ", reduce " << c.reduceMotion);
        const GrowthRun run = ForestLifecycleClock::runFor(c.sessions, c.append, c.reduceMotion);
        // The kind is asserted first because the stage lengths below mean something only when both
        // runs are of one kind.
        ASSERT_EQ(run.kind, c.expected.kind);
        EXPECT_NEAR(run.path, c.expected.path, 1e-9);
        EXPECT_NEAR(run.linework, c.expected.linework, 1e-9);
        EXPECT_NEAR(run.pigment, c.expected.pigment, 1e-9);
        EXPECT_NEAR(run.duration, c.expected.duration, 1e-9);
        EXPECT_LE(run.length(), 8.0 + 1e-12);
    }
    // With 19 sessions the unscaled stages add up to 2.7 + 1.7 + 3.6 = 8, so the limit is met
    // exactly without scaling.
    EXPECT_NEAR(ForestLifecycleClock::runFor(19, true, false).length(), 8.0, 1e-12);
}

// Each expected triple is drawn, fade, swell. Paths change only the first, linework the second,
// pigment the second and third, and a cross-fade treats all unsettled parts alike.
TEST(GrowthClockTest, RevealOfEachPartAlongARun) {
    struct Case {
        const char* name;
        Part part;
        std::optional<GrowthRun> run;
        double elapsed;
        InkFlowReveal expected;
    };
    // The stages follow one another: path from 0 to 1.8 s, linework to 2.6 s, pigment to 5.0 s.
    // Within a stage the rank shifts a part's window: a linework window lasts 0.5 s, so rank 0 has
    // 1.8 to 2.3 and rank 1 has 2.1 to 2.6; a pigment window lasts 0.9 s, so rank 1 has 4.1 to
    // 5.0.
    const GrowthRun staged = GrowthRun::staged(1.8, 0.8, 2.4);
    // Swell follows fade from 0.85 up to 1, so a half fade goes with 0.85 + 0.15 * 0.5 = 0.925.
    const double half = 0.5;  // smooth(0.5)
    // A path part is drawn by (progress - from) / span, clamped to 0 to 1. At 0.9 s of 1.8 the
    // progress is 0.5, and from 0.25 with span 0.5 gives 0.5. Before the run starts progress is
    // held at 0, so a part with from -0.1 and span 0.4 already shows 0.1 / 0.4 = 0.25. A stage of
    // zero length counts as finished, so nothing is divided by it.
    const Case cases[] = {
        {"no run", Part::linework(0), std::nullopt, 0.0, {1, 1, 1}},
        {"settled mid-run", Part::settled(), staged, 0.1, {1, 1, 1}},
        {"cross-fade half way", Part::linework(1), GrowthRun::crossFade(0.8), 0.4, {1, half, 0.925}},
        {"cross-fade before start", Part::pigment(0), GrowthRun::crossFade(0.8), -3.0, {1, 0, 0.85}},
        {"cross-fade at the end", Part::path(0.2, 0.1), GrowthRun::crossFade(0.8), 0.8, {1, 1, 1}},
        {"path from 0 at the start", Part::path(0, 0.5), staged, 0.0, {0, 1, 1}},
        {"path half way through its stage", Part::path(0.25, 0.5), staged, 0.9, {0.5, 1, 1}},
        {"path after its stage", Part::path(0.9, 0.05), staged, 2.0, {1, 1, 1}},
        {"path while waiting for the plate", Part::path(-0.1, 0.4), staged, -1e9, {0.25, 1, 1}},
        {"path of a zero-length stage", Part::path(0.5, 0.2), GrowthRun::staged(0, 1, 1), 0.0, {1, 1, 1}},
        {"linework rank 0 at the stage start", Part::linework(0), staged, 1.8, {1, 0, 1}},
        {"linework rank 0 a quarter second in", Part::linework(0), staged, 2.05, {1, half, 1}},
        {"linework rank 1 at the stage end", Part::linework(1), staged, 2.6, {1, 1, 1}},
        {"linework rank 1 before its window", Part::linework(1), staged, 2.05, {1, 0, 1}},
        {"linework while waiting", Part::linework(0), staged, -1e9, {1, 0, 1}},
        {"linework of an empty stage steps", Part::linework(0.3), GrowthRun::staged(1, 0, 1), 1.0, {1, 1, 1}},
        {"pigment rank 0 half way through its window", Part::pigment(0), staged, 2.6 + 0.45, {1, half, 0.925}},
        {"pigment rank 1 ends the run", Part::pigment(1), staged, 5.0, {1, 1, 1}},
        {"pigment rank 1 just before its window", Part::pigment(1), staged, 4.09, {1, 0, 0.85}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InkFlowReveal r = InkFlowGrowth::reveal(c.part, c.run, c.elapsed);
        EXPECT_NEAR(r.drawn, c.expected.drawn, 1e-9);
        EXPECT_NEAR(r.fade, c.expected.fade, 1e-9);
        EXPECT_NEAR(r.swell, c.expected.swell, 1e-9);
    }
}

// One practice walking east from the clearing: root, two old sessions, then the new ones.
struct LineForest {
    QUuid practice = test::forestUuid(1);
    ForestMap map;
    std::vector<HabitSession> sessions;

    // The number of points includes the root, so LineForest(4) holds three sessions, at x = 100,
    // 200 and 300.
    explicit LineForest(int points) {
        map.seed = 5;
        Branch b;
        b.habitID = practice;
        // The root carries the practice's own id in place of a session id, so no session can match
        // it.
        b.points.push_back({{0, 0}, test::forestDay(0), practice});
        for (int i = 1; i < points; ++i) {
            const HabitSession s = test::forestSession(static_cast<std::uint32_t>(100 + i), practice, i, 1);
            // The session and its point share one id; that is how a new session is found again on
            // the map.
            sessions.push_back(s);
            b.points.push_back({{100.0 * i, 0}, s.startedAt, s.id});
        }
        map.branches.push_back(b);
    }
    // Sessions are stored in walking order, so the last n are the newest. n must not exceed the
    // number of sessions, or the range would begin before the vector.
    std::vector<HabitSession> newest(std::size_t n) const { return {sessions.end() - static_cast<std::ptrdiff_t>(n), sessions.end()}; }
};

TEST(GrowthClockTest, GrowthOfAMapKnowsItsNewStretch) {
    const LineForest forest(4);  // points at x = 0, 100, 200, 300
    {
        SCOPED_TRACE("one session appended");
        const ForestLifecycleClock clock = InkFlowGrowth::build(forest.newest(1), forest.map, false);
        ASSERT_TRUE(clock.growth);
        EXPECT_EQ(clock.run, GrowthRun::staged(1.8, 0.8, 2.4));
        EXPECT_DOUBLE_EQ(clock.runLength(), 5.0);
        const InkFlowGrowth& g = *clock.growth;
        ASSERT_EQ(g.stretches().size(), 1u);
        // The stretch starts at the last old point, not at the new one, so that the line joins the
        // settled trail.
        EXPECT_EQ(g.stretches()[0].points, (std::vector<ForestPoint>{{200, 0}, {300, 0}}));
        // The two radii are the distances of the stretch's ends from the clearing.
        EXPECT_DOUBLE_EQ(g.nearRadius(), 200);
        EXPECT_DOUBLE_EQ(g.farRadius(), 300);
        EXPECT_TRUE(g.isAppend());
        EXPECT_FALSE(g.isWholePlate());
        ASSERT_EQ(g.touched().size(), 1u);
        // The stretch's bounds, x from 200 to 300 at y = 0, widened by 210 on each side.
        EXPECT_EQ(g.touched()[0], (ForestRect{-10, -210, 510, 210}));
    }
    {
        SCOPED_TRACE("every session new: the walk starts at the root, the settled piece is the root alone");
        const ForestLifecycleClock clock = InkFlowGrowth::build(forest.sessions, forest.map, false);
        ASSERT_TRUE(clock.growth);
        EXPECT_TRUE(clock.growth->isWholePlate());
        EXPECT_EQ(clock.growth->stretches()[0].points.front(), (ForestPoint{0, 0}));
        // A lone root has no segment to measure to, so even a point 50 away finds no settled
        // trail.
        EXPECT_FALSE(clock.growth->settled().nearest({50, 0}).has_value());
    }
    {
        SCOPED_TRACE("a session between older ones is no append");
        // This session sits at x = 200 with the older one at x = 300 behind it, so the trail
        // cannot simply be drawn on from its end and the run becomes a cross-fade.
        const ForestLifecycleClock clock = InkFlowGrowth::build({forest.sessions[1]}, forest.map, false);
        ASSERT_TRUE(clock.growth);
        EXPECT_FALSE(clock.growth->isAppend());
        EXPECT_EQ(clock.run, GrowthRun::crossFade(0.8));
    }
    {
        SCOPED_TRACE("sessions that are not on the map, and no sessions, give the idle clock");
        const HabitSession elsewhere = test::forestSession(999, test::forestUuid(2), 3, 1);
        EXPECT_TRUE(InkFlowGrowth::build({elsewhere}, forest.map, false).isIdle());
        EXPECT_TRUE(InkFlowGrowth::build({}, forest.map, false).isIdle());
    }
}

// A trail stroke is placed by its distance from the clearing within the band of the new stretch;
// other ink and washes are ranked by their distance from the stretch divided by 170. What lies
// near the old trail counts as settled, unless its session key names a new session.
TEST(GrowthClockTest, OperationsNearTheNewTrailAreRevealedAndOldOnesStay) {
    const LineForest forest(4);
    const auto growth = InkFlowGrowth::make(forest.newest(1), forest.map);
    ASSERT_TRUE(growth);
    const std::uint64_t newKey = PlateOps::sessionKey(forest.sessions.back().id);
    // Key 0 stands for a stroke that belongs to no session; only the row for the session's own
    // mark passes one.
    auto stroke = [](ForestPoint a, ForestPoint b, double z, std::uint64_t key = 0) {
        InkStrokeOp s = test::sketchStroke({a, b}, ForestInkToken::ink, z, 1.0);
        s.sessionKey = key;
        return PlateOp(s);
    };
    auto wash = [](ForestPoint c, double r) {
        WashStampOp w;
        w.center = c;
        w.radius = r;
        w.zAnchorY = c.y;
        return PlateOp(w);
    };
    struct Case {
        const char* name;
        PlateOp op;
        Part expected;
    };
    // The stretch from 200 to 300 with 20 points of margin at each end. A stroke starting at 250
    // gets from = (250 - 180) / 140, and one only 1 point long still gets a span of 2.5 / 140.
    const double band = 140.0;  // (300 + 20) - (200 - 20)
    const Case cases[] = {
        {"a trail stroke on the new stretch", stroke({250, 0}, {300, 0}, 0.5), Part::path(70 / band, 50 / band)},
        {"a tiny trail stroke keeps a minimum span", stroke({260, 0}, {261, 0}, 1.5), Part::path(80 / band, 2.5 / band)},
        {"old ink beside the old trail", stroke({100, 5}, {110, 5}, 5), Part::settled()},
        {"the new session's own mark", stroke({250, 60}, {252, 60}, 60, newKey), Part::linework(60.0 / 170.0)},
        {"ink beyond the settled reach", stroke({300, 160}, {300, 162}, 162), Part::linework(162.0 / 170.0)},
        {"a wash on the new trail", wash({260, 2}, 4), Part::pigment(0)},
        {"a wash beside the old trail", wash({100, 30}, 5), Part::settled()},
        {"a wash beyond the settled wash reach", wash({320, 120}, 6), Part::pigment(std::hypot(20.0, 120.0) / 170.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto parts = growth->parts({c.op});
        ASSERT_EQ(parts.size(), 1u);
        EXPECT_EQ(parts[0].kind, c.expected.kind);
        // All three numbers are compared for each kind, so those a kind does not use must keep
        // their default values.
        EXPECT_NEAR(parts[0].from, c.expected.from, 1e-9);
        EXPECT_NEAR(parts[0].span, c.expected.span, 1e-9);
        EXPECT_NEAR(parts[0].rank, c.expected.rank, 1e-9);
    }
}

// Parts are worked out once per cell and kept while the cell's operations stay the same. The
// counter tells a kept answer from a fresh one, which the returned pointer alone would not show.
TEST(GrowthClockTest, CellPartsAreKeptUntilTheCellChanges) {
    const LineForest forest(4);
    const auto growth = InkFlowGrowth::make(forest.newest(1), forest.map);
    ASSERT_TRUE(growth);
    std::vector<PlateOp> ink{PlateOp(test::sketchStroke({{250, 0}, {300, 0}}, ForestInkToken::ink, 0, 1))};
    const std::vector<PlateOp> wash;
    EXPECT_EQ(growth->cellParts(5, 5, ink, wash), nullptr) << "a cell far from the growth is settled";
    // The cell spans x from 440 to 660, which the touched area reaches (it ends at 510), so it is
    // the y range alone that keeps this cell out.
    EXPECT_EQ(growth->cellParts(2, 1, ink, wash), nullptr) << "touched ends at y = 210, the cell starts at 220";
    const auto* first = growth->cellParts(1, 0, ink, wash);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ink[0].kind, Part::Kind::path);
    // The same cell with unchanged lists must be answered from what is kept. The count of 1 also
    // shows that the two settled cells above cost no computation.
    growth->cellParts(1, 0, ink, wash);
    EXPECT_EQ(growth->partComputations(), 1u);
    // A longer ink list makes the kept parts stale: used as they are, they would be one entry
    // short for this cell.
    ink.push_back(PlateOp(test::sketchStroke({{100, 5}, {110, 5}}, ForestInkToken::ink, 5, 1)));
    const auto* second = growth->cellParts(1, 0, ink, wash);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->ink.size(), 2u);
    EXPECT_EQ(growth->partComputations(), 2u);
}

// Two practices run in parallel at y = -50 and y = 50, and the last step of each is new. The point
// (150, 0) is 50 from both, so the lower index wins; at (150, 10) the distances are 60 and 40, so
// the second does.
TEST(GrowthClockTest, NearestStretchPrefersTheFirstOnTies) {
    ForestMap map;
    map.seed = 9;
    std::vector<HabitSession> fresh;
    for (std::uint32_t p = 0; p < 2; ++p) {
        Branch b;
        b.habitID = test::forestUuid(10 + p);
        const double y = p == 0 ? -50.0 : 50.0;
        b.points.push_back({{0, 0}, test::forestDay(0), b.habitID});
        b.points.push_back({{100, y}, test::forestDay(1), test::forestUuid(20 + p)});
        b.points.push_back({{200, y}, test::forestDay(2), test::forestUuid(30 + p)});
        // The id 30 + p is the one given to the third point, which makes just the piece from x =
        // 100 to 200 new.
        fresh.push_back(test::forestSession(30 + p, b.habitID, 2, 1));
        map.branches.push_back(b);
    }
    const auto growth = InkFlowGrowth::make(fresh, map);
    ASSERT_TRUE(growth);
    EXPECT_EQ(growth->nearestStretch({150, 0}), 0u);
    EXPECT_EQ(growth->nearestStretch({150, 10}), 1u);
    EXPECT_EQ(growth->nearestStretch({150, -10}), 0u);
}

// A painted plate of a grown forest, with the newest session of one practice as new growth.
class GrowthPaintingTest : public testing::Test {
protected:
    // The steps build on one another: the map needs the practices, the plate needs the map, and
    // the clock reads the plate. The capacity of 4096 leaves room for the cells composed here to
    // stay cached through a test.
    GrowthPaintingTest() {
        practices = {test::grownPractice(1, PracticeDomain::craft, 0, 12, 2, 1, 500), test::grownPractice(2, PracticeDomain::body, 1, 9, 3, 1, 700)};
        map = ForestMap::build(practices, 77, {});
        plate = std::make_shared<InkPlate>(map, FrontierField(map.branches, map.seed, {0, 0}, 40, 90, 170, 0), map.seed, 4096,
                                           ForestMaturity::Pace::fixed, 172, 0.0, test::sketchBuilders());
        for (const Branch& b : map.branches)
            if (b.habitID == practices[0].id)
                newest = b.points.back().position;
        // An area of 800 by 600 points around the tip of the first practice's trail, where its
        // newest session lies.
        visible = {newest.x - 400, newest.y - 300, newest.x + 400, newest.y + 300};
        cells = ForestRenderer::cells(visible, 1);
        for (const CellCoord& c : cells)
            plate->cell(c);
        clock = InkFlowGrowth::build({practices[0].practiceLog.back()}, *plate, false);
    }
    // Without an elapsed time there is no reading at all, which is the idle state; 0.0 is
    // different and means the first moment of the run.
    ForestRenderer::VisibleOps at(std::optional<double> elapsed) {
        std::optional<ForestClockReading> reading;
        if (elapsed)
            reading = ForestClockReading{clock, *elapsed};
        return ForestRenderer::visibleOps(cells, 2, false, *plate, visible, 2.0, reading);
    }
    // A window of `size` onto the forest through `toView`, with its cells read.
    struct View {
        QSize size;
        QTransform toView;
        ForestRect rect;
    };
    // The transform leads from forest to window, so its inverse gives the forest area on show: 400
    // by 300 pixels at scale 0.5 cover 800 by 600 points. It must be invertible. The cells are
    // composed here so that painting finds them ready.
    View viewOf(QSize size, const QTransform& toView) {
        const QRectF v = toView.inverted().mapRect(QRectF(QPointF(0, 0), size));
        View view{size, toView, {v.left(), v.top(), v.right(), v.bottom()}};
        for (const CellCoord& c : ForestRenderer::cells(view.rect, 1))
            plate->cell(c);
        return view;
    }
    // The tiles' picture of the view on white paper.
    QImage paint(const View& view, ForestTileCache& tiles, double scale, std::optional<ForestClockReading> reading) {
        QImage image(view.size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setTransform(view.toView);
        tiles.paint(p, *plate, view.rect, scale, false, {}, reading);
        return image;
    }

    std::vector<Habit> practices;
    ForestMap map;
    std::shared_ptr<InkPlate> plate;
    ForestPoint newest;
    ForestRect visible;
    std::vector<CellCoord> cells;
    ForestLifecycleClock clock;
};

TEST_F(GrowthPaintingTest, ThePainterRevealsTheNewGrowthFromTheClock) {
    ASSERT_TRUE(clock.run);
    ASSERT_EQ(clock.run->kind, GrowthRun::Kind::staged);
    const auto whole = at(std::nullopt);
    EXPECT_TRUE(whole.inkReveals.empty());

    const auto start = at(0.0);
    // Operations not yet visible are left out of the list, not passed on with a fade of zero.
    EXPECT_LT(start.inks.size(), whole.inks.size()) << "the new trail and linework are hidden at the start";
    // Reveals run parallel to the operations, one for each at the same index; when the painter is
    // idle the list is empty instead.
    EXPECT_EQ(start.inkReveals.size(), start.inks.size());
    EXPECT_EQ(start.washReveals.size(), start.washes.size());
    for (const InkFlowReveal& r : start.inkReveals)
        EXPECT_GT(std::min(r.drawn, r.fade), ForestRenderer::kRevealThreshold);

    // Half way through the pigment stage the new washes are partly faded in and not yet full size.
    const auto pigmenting = at(clock.run->path + clock.run->linework + clock.run->pigment / 2);
    EXPECT_EQ(pigmenting.inks, whole.inks) << "the trail and linework are complete by then";
    EXPECT_TRUE(std::any_of(pigmenting.washReveals.begin(), pigmenting.washReveals.end(),
                            [](const InkFlowReveal& r) { return r.fade > 0 && r.fade < 1 && r.swell < 1; }));

    const auto done = at(clock.runLength());
    EXPECT_TRUE(done.inkReveals.empty()) << "at the run's end the painter paints as if idle";
    EXPECT_EQ(done.inks, whole.inks);
    EXPECT_EQ(done.washes, whole.washes);
}

TEST_F(GrowthPaintingTest, TiledPaintingDrawsTheGrowingCellsLive) {
    const QSize size(400, 300);
    // Qt applies the last call to a point first: the trail's tip moves to the origin, is scaled by
    // a half, and then goes to the middle of the window.
    QTransform toView;
    toView.translate(size.width() / 2.0, size.height() / 2.0);
    toView.scale(0.5, 0.5);
    toView.translate(-newest.x, -newest.y);
    const View view = viewOf(size, toView);
    // One tile cache serves all the frames. The idle frame fills it with fully grown tiles, so the
    // next frame shows that these are not used for cells still growing.
    ForestTileCache tiles;
    auto paintAt = [&](std::optional<double> elapsed) {
        std::optional<ForestClockReading> reading;
        if (elapsed)
            reading = ForestClockReading{clock, *elapsed};
        return paint(view, tiles, 0.5, reading);
    };
    const QImage idle = paintAt(std::nullopt);
    EXPECT_NE(paintAt(0.0), idle) << "the new growth is hidden at the start of the run";
    EXPECT_EQ(paintAt(clock.runLength()), idle);
}

TEST_F(GrowthPaintingTest, AGrowthOverTheWholeForestRepaintsWithinItsBudgetAndEveryCellCatchesUp) {
    // Every session new: each visible cell grows live.
    std::vector<HabitSession> all;
    for (const Habit& h : practices)
        all.insert(all.end(), h.practiceLog.begin(), h.practiceLog.end());
    const ForestLifecycleClock whole = InkFlowGrowth::build(all, *plate, false);
    ASSERT_TRUE(whole.run);
    const QSize size(400, 300);
    QTransform toView;
    toView.translate(size.width() / 2.0, size.height() / 2.0);
    toView.scale(0.5, 0.5);
    toView.translate(-newest.x, -newest.y);
    const View view = viewOf(size, toView);
    auto paintAt = [&](ForestTileCache& tiles, double elapsed) {
        return paint(view, tiles, 0.5, ForestClockReading{whole, elapsed});
    };
    const double late = whole.runLength() * 0.9;
    ForestTileCache unbounded;
    // A budget this large lets one frame paint every growing cell, which gives the picture the
    // bounded cache has to arrive at.
    unbounded.setLiveBudgetMs(1e9);
    const QImage full = paintAt(unbounded, late);
    const int live = unbounded.livePaintedLastFrame();
    // With very few growing cells the turn-taking below would prove little.
    ASSERT_GT(live, 4);

    // With no time to spare a frame still paints one cell, the one longest waiting; until each has had
    // its turn the others show paper, and then the picture is whole.
    ForestTileCache bounded;
    bounded.setLiveBudgetMs(0.0);
    QImage frame = paintAt(bounded, late);
    EXPECT_EQ(bounded.livePaintedLastFrame(), 1);
    EXPECT_NE(frame, full);
    // The frame above painted the first cell, so live - 1 more give each cell its one turn. The
    // elapsed time stays the same throughout; otherwise cells painted in different frames would
    // show different moments and could not match the full picture.
    for (int k = 1; k < live; ++k) {
        frame = paintAt(bounded, late);
        EXPECT_EQ(bounded.livePaintedLastFrame(), 1);
    }
    EXPECT_EQ(frame, full);
    // Later frames go round the cells again, so none stays behind the run.
    const QImage ended = paintAt(unbounded, whole.runLength() * 0.95);
    // All cells hold the picture of the earlier moment now, and a further live frames replace each
    // of them once. A cell skipped in this round would still show the state at 0.9 of the run.
    for (int k = 0; k < live; ++k)
        frame = paintAt(bounded, whole.runLength() * 0.95);
    EXPECT_EQ(frame, ended);
}

TEST_F(GrowthPaintingTest, SpritesOfGrowingCellsAreMadeOffTheFrameAndLayTheSamePixels) {
    const QSize size(400, 300);
    QTransform toView;
    // At scale 1 a rounded shift puts whole forest points on whole pixels, so sprites are not laid
    // at fractions of a pixel.
    toView.translate(std::round(200 - newest.x), std::round(150 - newest.y));
    const View view = viewOf(size, toView);
    auto paintAt = [&](ForestTileCache& tiles, double elapsed) {
        return paint(view, tiles, 1.0, ForestClockReading{clock, elapsed});
    };
    // The linework is whole and the washes show.
    const double pigmenting = clock.run->path + clock.run->linework + clock.run->pigment / 2;
    // Both caches are shared by the whole process, so sprites left from other tests would hide
    // whether this one made any; hence the clearing before each part.
    ForestWashSpriteCache& sprites = ForestWashSpriteCache::shared();
    ForestStrokeSpriteCache& strokes = ForestStrokeSpriteCache::shared();

    // Made in the frame: nothing asked ahead.
    sprites.clear();
    strokes.clear();
    ForestTileCache cold;
    cold.setLiveBudgetMs(1e9);
    const QImage made = paintAt(cold, pigmenting);
    // With no stroke sprites made, the comparison at the end would say nothing about them.
    ASSERT_GT(strokes.size(), 0U);

    // The run's first frame asks for the sprites of its growing cells; the workers make them while the
    // new washes and strokes are still hidden, and the frame in which they show makes none.
    cold.waitForWorkers();
    sprites.clear();
    strokes.clear();
    ForestTileCache warm;
    warm.setLiveBudgetMs(1e9);
    paintAt(warm, 0.0);
    // Waiting comes before collecting, since finished sprites reach the shared caches only when
    // they are collected.
    warm.waitForWorkers();
    warm.collect();
    const std::size_t washesAhead = sprites.size();
    const std::size_t strokesAhead = strokes.size();
    const QImage laid = paintAt(warm, pigmenting);
    // Equal counts before and after the frame show that it found each sprite it needed and added
    // none.
    EXPECT_EQ(sprites.size(), washesAhead);
    EXPECT_EQ(strokes.size(), strokesAhead);
    EXPECT_EQ(laid, made);
}

TEST_F(GrowthPaintingTest, SpritesAskedAheadCountAsFiledOnlyOnceMadeAndCollected) {
    // Sprites already in the caches would not be asked for again, and the ticket below could then
    // be 0.
    ForestWashSpriteCache::shared().clear();
    ForestStrokeSpriteCache::shared().clear();
    const ForestRenderer::VisibleOps ops = ForestRenderer::visibleOps(cells, 1, false, *plate, visible, 1.0);
    // The workers are held busy, so what is asked stays unmade until they are let go.
    std::promise<void> release;
    // Several workers wait for the same signal, so each task takes its own copy of a shared
    // future; a plain future can be held by only one.
    const std::shared_future<void> released = release.get_future().share();
    // One waiting task per maker occupies the pool, which leaves the sprite work queued behind
    // them.
    for (int i = 0; i < ForestTileCache::kMakers; ++i)
        ForestTileCache::workers().start([released] { released.wait(); });
    ForestSpritesAhead ahead;
    const std::uint64_t ticket = ahead.ask(ops, QTransform(), false, plate->season(), {});
    ASSERT_NE(ticket, 0U);
    ahead.collect();
    EXPECT_FALSE(ahead.isFiled(ticket)) << "still queued behind the held workers";
    // The signal has to come before waitForDone, which would otherwise wait for tasks that are
    // themselves still waiting.
    release.set_value();
    ForestTileCache::workers().waitForDone();
    EXPECT_FALSE(ahead.isFiled(ticket)) << "made, but not in the shared caches before collect";
    ahead.collect();
    EXPECT_TRUE(ahead.isFiled(ticket));
    // Ticket 0 means there was nothing to make, and it counts as filed from the start, so a caller
    // need not treat it as a special case.
    EXPECT_EQ(ahead.ask(ops, QTransform(), false, plate->season(), {}), 0U) << "the caches hold every sprite now";
    EXPECT_TRUE(ahead.isFiled(0));
}

TEST_F(GrowthPaintingTest, CellsNotJudgedWithinTheFrameBudgetArePaintedLiveNotFromTheirGrownTiles) {
    const QSize size(400, 300);
    // Whole-pixel cell corners, so that a cell's tile and its live picture land on the same pixels.
    QTransform toView;
    // At scale 0.5 a cell is 110 pixels wide, so a whole-pixel shift puts each cell corner on a
    // whole pixel. Without the rounding, tile and live picture could differ at their edges.
    toView.translate(std::round(200 - 0.5 * newest.x), std::round(150 - 0.5 * newest.y));
    toView.scale(0.5, 0.5);
    const View view = viewOf(size, toView);
    auto paintAt = [&](ForestTileCache& tiles, const ForestLifecycleClock& run) {
        return paint(view, tiles, 0.5, ForestClockReading{run, 0.0});
    };
    ForestTileCache unbounded;
    unbounded.setLiveBudgetMs(1e9);
    const QImage expected = paintAt(unbounded, clock);
    ForestTileCache idleTiles;
    // Painted with a cache of its own, so that no tile from the idle picture can reach the frames
    // under test.
    const QImage idle = paint(view, idleTiles, 0.5, std::nullopt);
    ASSERT_NE(expected, idle) << "the new growth is hidden at the start of the run";

    // The same run measured afresh, so no cell's growth is known yet, and no time to judge any: until
    // a cell is judged it is painted live (paper before its turn), never from its tile, which holds the
    // growth the run has not drawn yet.
    const ForestLifecycleClock fresh = InkFlowGrowth::build({practices[0].practiceLog.back()}, *plate, false);
    ForestTileCache bounded;
    bounded.setLiveBudgetMs(0.0);
    QImage frame;
    // The loop ends as soon as the picture is complete; 40 frames is only a limit that keeps a
    // failure from looping for ever. The empty first image differs from the expected one, so at
    // least one frame is painted.
    for (int k = 0; k < 40 && frame != expected; ++k) {
        frame = paintAt(bounded, fresh);
        // At most one, not exactly one: a frame may also paint no cell live.
        EXPECT_LE(bounded.livePaintedLastFrame(), 1);
        // Each pixel may be either the expected one or bare paper. Growth shown too early would be
        // neither, so it is caught in the very frame where it appears.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                ASSERT_TRUE(frame.pixel(x, y) == expected.pixel(x, y) || frame.pixel(x, y) == qRgb(255, 255, 255))
                    << "frame " << k << " shows at (" << x << ", " << y << ") what the run has not drawn";
    }
    EXPECT_EQ(frame, expected) << "every cell catches up once judged or painted";
}

}  // namespace
}  // namespace mirn
