/*
 * Checks ForestVignetteModel without a window: first the framing arithmetic on hand-made boxes and
 * maps, then a model over a HabitStore opened by the fixture. In the store tests, planted sessions
 * run through rebuild into a cached map, which gives both the framed box and the plate the warmer
 * composes, and drawBand paints from that plate. Long logs land later through the event loop, so
 * the helper rebuilt processes events until the callback has run. WoodNaming's proposals are
 * checked against the same kind of store.
 */
#include "ui/study/ForestStudyFixture.h"

#include "forest/ForestBodyMemo.h"
#include "forest/ForestMap.h"
#include "forest/InkPlate.h"
#include "forest/ForestWashSpriteCache.h"
#include "forest/ForestStrokeSpriteCache.h"
#include "forest/ForestRenderer.h"
#include "practices/HabitStore.h"
#include "practices/PracticeStoreFixture.h"
#include "ui/study/ForestVignetteModel.h"
#include "ui/study/WoodNaming.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <set>

namespace mirn {
namespace {

// Days are counted from one fixed moment, in seconds: day 2 is the base plus 2 × 86,400. The fresh
// id keeps points of equal date and place distinct.
BranchPoint pointAt(double x, double y, double day)
{
    return {{x, y}, platform::Date(788'918'400.0 + day * 86'400.0), QUuid::createUuid()};
}

// Uses the same base as pointAt, so dayOf(3) is exactly the date of a point of day 3. The cutoff
// test below depends on that equality.
platform::Date dayOf(double day)
{
    return platform::Date(788'918'400.0 + day * 86'400.0);
}

// The expected zoom is the smaller ratio of band to box, after an inset of 28 on each side, held
// between 0.4 and 2.2. A band of 800 × 288 leaves 744 × 232, so a box of 100 × 400 gives min(7.44,
// 0.58) = 0.58.
TEST(ForestVignetteFraming, ZoomKeepsTheStretchInsideTheBandWithinItsLimits)
{
    struct Row {
        QRectF box;
        QSizeF band;
        double zoom;
    };
    // A side of zero length must not decide the zoom. In the fifth row 57 − 56 leaves one point
    // for a box 3 wide, and 1/3 lies under the floor; in the last row 232 / 2 = 116 is cut to 2.2.
    const Row rows[] = {
        {QRectF(0, 0, 0, 0), QSizeF(800, 288), 2.2},           // no growth: the highest zoom
        {QRectF(0, 0, 1000, 0), QSizeF(800, 288), 744.0 / 1000},  // a flat line: its width decides
        {QRectF(0, 0, 100, 400), QSizeF(800, 288), 232.0 / 400},  // a tall stretch: its height decides
        {QRectF(-5000, 0, 9000, 20), QSizeF(800, 288), 0.4},      // much wider than the band: the floor
        {QRectF(10, 10, 3, 3), QSizeF(57, 288), 0.4},             // a band too narrow for its inset
        {QRectF(10, 10, 2, 2), QSizeF(800, 288), 2.2},            // a tiny stretch: the ceiling
    };
    for (const Row& row : rows) {
        // The anchor is the box's own centre here. It already lies inside the inset, so no slide
        // disturbs the centring checked below.
        const ForestViewTransform view = ForestVignetteModel::viewTransform({row.box, row.box.center()}, row.band);
        EXPECT_NEAR(view.zoom, row.zoom, 1e-12) << row.box.width() << " x " << row.box.height();
        // The middle of the stretch sits in the middle of the band.
        const QPointF centre = view.transform.map(row.box.center());
        EXPECT_NEAR(centre.x(), row.band.width() / 2, 1e-9);
        EXPECT_NEAR(centre.y(), row.band.height() / 2, 1e-9);
        // The warmer is handed exactly what the band shows.
        const ForestRect shown = ForestVignetteModel::shownRect(view.transform, row.band);
        // The visible stretch is the band divided by the zoom: at 0.4 a band 800 wide shows 2000
        // units of the map.
        EXPECT_NEAR(shown.maxX - shown.minX, row.band.width() / row.zoom, 1e-6);
        EXPECT_NEAR(shown.maxY - shown.minY, row.band.height() / row.zoom, 1e-6);
    }
}

// With a box too large for the lowest zoom, centring alone could push the newest point off the
// band. The view then moves just far enough for the anchor to reach the inset, on each axis by
// itself.
TEST(ForestVignetteFraming, AStretchCutAtTheSidesKeepsItsAnchorTheInsetInFromTheEdge)
{
    struct Row {
        RecentStretchBox recent;
        QPointF drawn;
    };
    const QSizeF band(800, 288);
    // In the second row the zoom is 0.4 and the box's centre is (-500, 10). Centred, the anchor
    // would be drawn at 400 + 4500 × 0.4 = 2200, so it is pulled back to 800 − 28 = 772. The
    // height needs no move: 144 + 10 × 0.4 = 148.
    const Row rows[] = {
        // Fits the band: the centre stays, so the anchor at the box's end lands on the inset.
        {{QRectF(0, 0, 1000, 0), QPointF(1000, 0)}, QPointF(772, 144)},
        // Too wide: slid across just far enough; its height fits and stays centred.
        {{QRectF(-5000, 0, 9000, 20), QPointF(4000, 20)}, QPointF(772, 148)},
        {{QRectF(-5000, 0, 9000, 20), QPointF(-5000, 0)}, QPointF(28, 140)},
        // Too wide and too tall: slid both ways.
        {{QRectF(0, 0, 9000, 9000), QPointF(0, 0)}, QPointF(28, 28)},
    };
    for (const Row& row : rows) {
        const QPointF drawn = ForestVignetteModel::viewTransform(row.recent, band).transform.map(row.recent.anchor);
        EXPECT_NEAR(drawn.x(), row.drawn.x(), 1e-9) << row.recent.box.width() << " x " << row.recent.box.height();
        EXPECT_NEAR(drawn.y(), row.drawn.y(), 1e-9) << row.recent.box.width() << " x " << row.recent.box.height();
    }
}

// The ten are counted over all branches together, not for each branch, and the date of the oldest
// one kept is the cutoff for springs and cairns. The anchor is the newest point itself.
TEST(ForestVignetteFraming, RecentStretchIsTheNewestTenAndTheEncountersAsYoung)
{
    ForestMap empty;
    // With no growth the answer is a zero box at the origin, which the first framing row turns
    // into the highest zoom.
    EXPECT_EQ(ForestVignetteModel::recentStretchBox(empty, 10), (RecentStretchBox{QRectF(0, 0, 0, 0), QPointF(0, 0)}));

    ForestMap single;
    single.branches.push_back({});
    single.branches[0].points = {pointAt(40, -30, 1)};
    // Fewer than ten points are no error: a lone point gives a box without size, with the anchor
    // on it.
    EXPECT_EQ(ForestVignetteModel::recentStretchBox(single, 10), (RecentStretchBox{QRectF(40, -30, 0, 0), QPointF(40, -30)}));

    // Two branches: the first walks right on days 0 … 7, the second walks down on days 2 … 7.
    ForestMap map;
    map.branches.resize(2);
    for (int i = 0; i < 8; ++i)
        map.branches[0].points.push_back(pointAt(10.0 * i, 0, i));
    for (int i = 0; i < 6; ++i)
        map.branches[1].points.push_back(pointAt(0, 10.0 * i, 2 + i));
    // The newest ten are days 7, 7, 6, 6, 5, 5, 4, 4, 3, 3, so the oldest kept is day 3.
    map.springs.push_back({{}, {500, 500}, dayOf(2.5)});  // older than the cutoff: left out
    map.cairns.push_back({{}, {}, {-90, 5}, dayOf(3), {}});  // as young as the cutoff: counts
    map.bridges.push_back({{900, 900}, 0.0});  // bridges never count
    const RecentStretchBox recent = ForestVignetteModel::recentStretchBox(map, 10);
    // Equal newest dates: the later branch wins the anchor.
    EXPECT_EQ(recent.anchor, QPointF(0, 50));
    // Days 3 to 7 give x from 30 to 70 on the first branch and y from 10 to 50 on the second, and
    // the cairn moves the left edge out to -90. Had the spring at 500 or the bridge at 900
    // counted, the right and lower edges would show it.
    EXPECT_EQ(recent.box, QRectF(QPointF(-90, 0), QPointF(70, 50)));
}

TEST(ForestVignetteFraming, AFramesCellsStayInThePlate)
{
    // A first value that is at least the second comes back unchanged; a smaller one is raised past
    // the second, so 10 against 12 gives 15 and leaves some room.
    EXPECT_EQ(ForestVignetteModel::raisedCapacity(10, 12), 15);
    EXPECT_EQ(ForestVignetteModel::raisedCapacity(12, 12), 12);
    EXPECT_EQ(ForestVignetteModel::raisedCapacity(1024, 30), 1024);
    EXPECT_EQ(ForestVignetteModel::cellMargin(ForestMaturity::Pace::fixed), 1);
    EXPECT_EQ(ForestVignetteModel::cellMargin(ForestMaturity::Pace::decade), 2);
}

// Rebuilds and lets the map land; the sessions the band has not shown yet.
std::vector<HabitSession> rebuilt(ForestVignetteModel& model)
{
    // Optional, so that a landing with no unseen sessions can be told from no landing at all.
    std::optional<std::vector<HabitSession>> unseen;
    // A short log can land before rebuild returns, while a long one lands as events are processed.
    // The loop below serves both and is skipped in the first case.
    model.rebuild([&](std::vector<HabitSession> sessions, ForestLifecycleClock) { unseen = std::move(sessions); });
    QElapsedTimer waited;
    waited.start();
    while (!unseen && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // An EXPECT, because a fatal ASSERT needs a function that returns void. After a timeout the
    // caller goes on with an empty list.
    EXPECT_TRUE(unseen.has_value()) << "the map never landed";
    return unseen.value_or(std::vector<HabitSession>{});
}

// The store is declared after the fixture that opens it and so is destroyed before it. A model is
// a local of its test and goes before both.
class ForestVignetteModelTest : public ::testing::Test {
protected:
    ForestVignetteModelTest() { store = practices.open(); }

    test::PracticeStoreFixture practices;
    std::unique_ptr<HabitStore> store;
    // Day 90 on the calendar of dayOf, so the planted dates do not depend on the day the tests
    // run.
    platform::Date now = platform::Date(788'918'400.0 + 90 * 86'400.0);
};

// The first rebuild runs while the band has no width, so map, box and plate must come about
// without a viewport. The later setBandSize then has to frame the cached box by itself, with no
// further rebuild.
TEST_F(ForestVignetteModelTest, RefreshCachesTheMapHandsThePlateOverAndFindsUnseenSessions)
{
    const Habit violin = test::plantPractice(*store, QStringLiteral("Violin"), PracticeDomain::craft, now, 8, 1.5);
    ForestVignetteModel model(*store);
    EXPECT_FALSE(model.warmer().viewport().has_value());
    model.setBandSize(QSizeF(0, 288));
    EXPECT_FALSE(model.warmer().viewport().has_value()) << "no viewport before the band has a size";

    std::vector<HabitSession> unseen = rebuilt(model);
    ASSERT_TRUE(model.cachedMap().has_value());
    EXPECT_EQ(model.cachedMap()->branches.size(), 1u);
    EXPECT_EQ(model.cachedBox(), ForestVignetteModel::recentStretchBox(*model.cachedMap(), 10));
    ASSERT_NE(model.warmer().plate(), nullptr);
    EXPECT_EQ(unseen.size(), 8u) << "with no mark every session is new to the band";

    model.setBandSize(QSizeF(800, 288));
    const ForestRect expected =
        ForestVignetteModel::shownRect(ForestVignetteModel::viewTransform(*model.cachedBox(), QSizeF(800, 288)).transform, QSizeF(800, 288));
    EXPECT_EQ(model.warmer().viewport(), expected);

    // Once the band's mark is at the last session, nothing is unseen; a new session is.
    store->setLastSeen(violin.practiceLog.back().startedAt, violin.practiceLog.back().id, ForestSurface::vignette);
    EXPECT_TRUE(rebuilt(model).empty());
    HabitSession later{QUuid::createUuid(), violin.id, now, 1800.0, std::nullopt};
    store->logSession(later, true);
    unseen = rebuilt(model);
    ASSERT_EQ(unseen.size(), 1u);
    EXPECT_EQ(unseen.front().id, later.id);
}

// Two paths must give equal pixels: drawBand, which leaves the picture to a worker, and a direct
// drawing on this thread. Whole images are compared, so size, format and antialiasing have to
// match.
TEST_F(ForestVignetteModelTest, TheStillPictureIsPaintedOffTheMainThreadWithTheSamePixels)
{
    test::plantPractice(*store, QStringLiteral("Violin"), PracticeDomain::craft, now, 40, 1.5);
    test::plantPractice(*store, QStringLiteral("Chess"), PracticeDomain::knowledge, now, 30, 1.0);
    ForestVignetteModel model(*store);
    const QSize size(900, 288);
    model.setBandSize(QSizeF(size));
    rebuilt(model);
    // Steps the warmer until it reports no more work; a plate still being filled could differ
    // between the two drawings.
    while (model.warmer().pumpStep()) {
    }
    const std::shared_ptr<InkPlate> plate = model.warmer().plate();
    ASSERT_NE(plate, nullptr);
    int frames = 0;
    model.setOnPictureReady([&] { ++frames; });
    auto draw = [&] {
        // A QImage made this way starts with undefined pixels, so a frame must cover all of it
        // before two images can compare equal.
        QImage image(size, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        model.drawBand(painter, QSizeF(size), false, {});
        return image;
    };

    // The same frame with every wash and stroke drawn afresh on this thread.
    QImage fresh(size, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&fresh);
        painter.setRenderHint(QPainter::Antialiasing);
        // Paper first, then the plate's washes and strokes, then grain. The order settles what
        // lies over what, so it has to match the band's own.
        ForestRenderer::drawPaper(painter, false, QSizeF(size));
        const ForestViewTransform view = model.viewTransform(nullptr, QSizeF(size));
        const ForestRect shown = ForestVignetteModel::shownRect(view.transform, QSizeF(size));
        // The margin follows the plate's pace and the detail level follows the zoom. Other values
        // here could pick other strokes than the band does.
        const ForestRenderer::VisibleOps ops =
            ForestRenderer::visibleOps(ForestRenderer::cells(shown, ForestVignetteModel::cellMargin(plate->maturity().pace)),
                                       ForestRenderer::detailLevel(view.zoom), false, *plate, shown, view.zoom);
        // Without these two checks, a pair of frames showing bare paper would pass as equal.
        ASSERT_FALSE(ops.washes.empty());
        ASSERT_FALSE(ops.inks.empty());
        painter.setTransform(view.transform, true);
        ForestRenderer::drawOpsWith(ops, painter, false, {}, plate->season(), ForestRenderer::stampImages(ops, false, plate->season()),
                                    nullptr, nullptr);
        // The grain is laid over the band's own area, so the map's transform has to come off
        // first.
        painter.resetTransform();
        ForestRenderer::drawGrain(painter, false, QSizeF(size));
    }

    // The first frame is bare paper and paints nothing of the plate itself; the picture, painted on a
    // worker, lands for a later frame.
    ForestWashSpriteCache::shared().clear();
    // Cleared after the direct drawing, so the sizes read at the end count just what the drawBand
    // path put into the shared caches.
    ForestStrokeSpriteCache::shared().clear();
    const QImage first = draw();
    EXPECT_TRUE(model.isPreparingPicture());
    EXPECT_NE(first, fresh);
    QElapsedTimer waited;
    waited.start();
    // The ready callback arrives through the event loop, so this thread has to go on processing
    // events while it waits.
    while (frames == 0 && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(frames, 1) << "the band is told to paint again";
    EXPECT_EQ(draw(), fresh);
    EXPECT_FALSE(model.isPreparingPicture());
    EXPECT_EQ(ForestWashSpriteCache::shared().size(), 0u) << "no wash sprite was made on this thread";
    EXPECT_EQ(ForestStrokeSpriteCache::shared().size(), 0u) << "no stroke picture was made on this thread";
}

TEST_F(ForestVignetteModelTest, ALongLogIsAssembledOffTheMainThreadAndOnlyTheNewestRebuildLands)
{
    // A log of exactly this length is already past the inline path: right after rebuild the model
    // is still building.
    const int sessions = static_cast<int>(ForestMapBuilder::kInlineSessions);
    test::plantPractice(*store, QStringLiteral("Violin"), PracticeDomain::craft, now, sessions, 0.5);
    ForestVignetteModel model(*store);
    model.setBandSize(QSizeF(800, 288));

    int landings = 0;
    std::optional<std::vector<HabitSession>> unseen;
    ForestLifecycleClock growth;
    model.rebuild([&](std::vector<HabitSession>, ForestLifecycleClock) { ++landings; });  // made moot by the next one
    model.rebuild([&](std::vector<HabitSession> found, ForestLifecycleClock built) {
        // Both callbacks raise the same counter, so a total of 1 with unseen filled shows that the
        // second landed and the first was dropped.
        ++landings;
        unseen = std::move(found);
        growth = std::move(built);
    });
    // No events have been processed since the two calls, so these checks see the state before the
    // landing.
    EXPECT_TRUE(model.isBuilding());
    EXPECT_FALSE(model.cachedMap().has_value()) << "the rebuild waited for its map";
    EXPECT_TRUE(model.forestMap().branches.empty());
    EXPECT_FALSE(model.warmer().viewport().has_value()) << "nothing is framed before the map lands";

    QElapsedTimer waited;
    waited.start();
    while (model.isBuilding() && waited.elapsed() < 60'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more round lets a landing of the first rebuild, were one still queued, show up in the
    // count.
    QCoreApplication::processEvents();
    ASSERT_FALSE(model.isBuilding());
    EXPECT_EQ(landings, 1);
    ASSERT_TRUE(unseen.has_value());
    EXPECT_EQ(unseen->size(), static_cast<std::size_t>(sessions));
    EXPECT_TRUE(growth.run.has_value()) << "the run of the unseen sessions is measured out with the map";
    ASSERT_TRUE(model.cachedMap().has_value());
    EXPECT_EQ(model.cachedMap()->branches.size(), 1u);
    EXPECT_EQ(model.cachedBox(), ForestVignetteModel::recentStretchBox(*model.cachedMap(), 10));
    EXPECT_NE(model.warmer().plate(), nullptr);
    EXPECT_TRUE(model.warmer().viewport().has_value());
    // The spoken summary came with it, worded for the practices as they stand, so the band need not
    // copy the long log again to word it.
    ASSERT_TRUE(model.landedSummary().has_value());
    // The summary comes with the key it was worded for; a different key would mean that the words
    // belong to an earlier state of the practices.
    EXPECT_EQ(model.landedSummary()->first, model.summaryKey());
    // A new memo remembers nothing yet, so this text is worded from the practices themselves.
    EXPECT_EQ(model.landedSummary()->second, ForestBodyMemo().vignetteSummary(model.allPractices(), model.summaryKey()));
}

// Over a long log the plate is made beside the map, off the main thread: it must still show the map
// that landed with it, and after a new session the map with that session.
TEST_F(ForestVignetteModelTest, APlateMadeBesideALongLogsMapShowsThatMapAlsoAfterANewSession)
{
    const Habit violin = test::plantPractice(*store, QStringLiteral("Violin"), PracticeDomain::craft, now,
                                             static_cast<int>(ForestMapBuilder::kInlineSessions), 0.5);
    ForestVignetteModel model(*store);
    model.setBandSize(QSizeF(800, 288));
    // A new plate may still be incoming while the old one stays in plate(), so the incoming one is
    // preferred. It is compared by signature with a plate made here from the landed map by the
    // warmer's own recipe. The ASSERTs leave this lambda, not the test.
    const auto plateShowsLandedMap = [&model] {
        ASSERT_TRUE(model.cachedMap().has_value());
        const std::shared_ptr<InkPlate> shown = model.warmer().incoming() ? model.warmer().incoming() : model.warmer().plate();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->signature(), model.warmer().recipe().make(*model.cachedMap())->signature());
    };
    rebuilt(model);
    plateShowsLandedMap();
    // Kept as a number, since the second rebuild may replace the plate it came from.
    const std::uint64_t before = model.warmer().plate()->signature();

    store->logSession(HabitSession{QUuid::createUuid(), violin.id, now, 1800.0, std::nullopt}, true);
    rebuilt(model);
    plateShowsLandedMap();
    const std::shared_ptr<InkPlate> shown = model.warmer().incoming() ? model.warmer().incoming() : model.warmer().plate();
    EXPECT_NE(shown->signature(), before) << "the new session is on the plate";
}

TEST_F(ForestVignetteModelTest, SignatureFollowsPracticesSessionsAndNamedWoods)
{
    const Habit violin = test::plantPractice(*store, QStringLiteral("Violin"), PracticeDomain::craft, now, 3, 1.0);
    ForestVignetteModel model(*store);
    const std::size_t first = model.habitsSignature();
    // A signature that moved by itself would look like a change of the practices.
    EXPECT_EQ(model.habitsSignature(), first);
    store->setWoodName(QStringLiteral("Inkfield"), violin.id);
    const std::size_t named = model.habitsSignature();
    EXPECT_NE(named, first);
    store->logSession({QUuid::createUuid(), violin.id, now, 600.0, std::nullopt}, true);
    // Compared with the value after naming rather than the first one, so the new session has to
    // move the signature on its own.
    EXPECT_NE(model.habitsSignature(), named);
}

TEST_F(ForestVignetteModelTest, OverlooksAreAnnouncedOnlyWhenTheirCountRises)
{
    // Twenty-two hours of craft reach the first overlook (20 hours).
    test::plantPractice(*store, QStringLiteral("Violin"), PracticeDomain::craft, now, 11, 2.0);
    ForestVignetteModel model(*store);
    // Eleven sessions land before rebuild returns, so the map can be read at once without
    // processing events.
    model.rebuild();
    ASSERT_EQ(model.cachedMap()->overlooks.size(), 1u);

    EXPECT_FALSE(model.announceOverlooks()) << "the first check only remembers the count";
    // No count can be -1, so getting 1 back shows that the check stored one.
    EXPECT_EQ(store->overlooksSeen(-1), 1);
    EXPECT_FALSE(model.announceOverlooks());

    // Putting the remembered count back to 0 turns the one overlook on the map into a rise from 0
    // to 1.
    store->setOverlooksSeen(0);
    EXPECT_TRUE(model.announceOverlooks());
    EXPECT_EQ(store->overlooksSeen(-1), 1);
    EXPECT_FALSE(model.announceOverlooks()) << "announced once";

    // Four are remembered but the map has one. The stored count is brought down to 1 in silence,
    // so a second overlook would again be a rise.
    store->setOverlooksSeen(4);
    EXPECT_FALSE(model.announceOverlooks()) << "fewer overlooks are stored without a line";
    EXPECT_EQ(store->overlooksSeen(-1), 1);
}

// Five hours stay below the limit and six are enough. Running comes first with nine hours although
// it was planted last, so the order follows the hours.
TEST_F(ForestVignetteModelTest, WoodsWalkedLongEnoughAreOfferedANameLongestFirst)
{
    const Habit brief = test::plantPractice(*store, QStringLiteral("Chess"), PracticeDomain::knowledge, now, 5, 1.0);
    const Habit violin = test::plantPractice(*store, QStringLiteral("Violin"), PracticeDomain::craft, now, 6, 1.0);
    const Habit running = test::plantPractice(*store, QStringLiteral("Running"), PracticeDomain::body, now, 9, 1.0);
    ForestVignetteModel model(*store);
    EXPECT_EQ(model.buildMap().namingEligible, (std::vector<QUuid>{running.id, violin.id}));
    store->setWoodName(QStringLiteral("the Slow Mile"), running.id);
    EXPECT_EQ(model.buildMap().namingEligible, (std::vector<QUuid>{violin.id}));
    // The copy keeps the id, so saving it changes the planted wood instead of adding another.
    Habit archived = violin;
    archived.isArchived = true;
    store->save(archived);
    EXPECT_TRUE(model.buildMap().namingEligible.empty()) << "archived woods keep their place but are not offered";
    (void)brief;
}

TEST_F(ForestVignetteModelTest, ProposalsCycleThroughTheNamesNoWoodCarries)
{
    const QUuid wood = QUuid::createUuid();
    const QString first = WoodNaming::proposal(*store, wood, 0);
    EXPECT_EQ(WoodNaming::proposal(*store, wood, 0), first) << "the first proposal is stable between openings";

    // Three default names and one of the person's own are in use, one of them by this very wood.
    const auto& table = ForestMap::woodNameTable();
    // The wood's present name counts as taken too, so asking for another does not offer the one it
    // already has.
    store->setWoodName(table[0], wood);
    store->setWoodName(table[5], QUuid::createUuid());
    store->setWoodName(table[9], QUuid::createUuid());
    // This name is not in the table and so takes nothing from the list; the three table names
    // above are what the rerolls must skip.
    store->setWoodName(QStringLiteral("Grandmother's Orchard"), QUuid::createUuid());
    const std::set<QString> taken{table[0], table[5], table[9]};
    std::set<QString> proposed;
    for (int reroll = 0; reroll < 33; ++reroll) {
        const QString name = WoodNaming::proposal(*store, wood, reroll);
        EXPECT_FALSE(taken.contains(name)) << name.toStdString();
        proposed.insert(name);
    }
    // Thirty-three rerolls give 33 different names, so none comes twice before the round is over.
    EXPECT_EQ(proposed.size(), 33u);
    EXPECT_EQ(WoodNaming::proposal(*store, wood, 33), WoodNaming::proposal(*store, wood, 0)) << "the list starts over";

    // With every default name in use the proposal no longer moves.
    for (const QString& name : table)
        store->setWoodName(name, QUuid::createUuid());
    EXPECT_EQ(WoodNaming::proposal(*store, wood, 1), WoodNaming::proposal(*store, wood, 0));
}

// Two practices a year long grow trails thousands of points apart: the newest ten points span both
// tips, and the middle of that stretch is bare paper between them.
TEST_F(ForestVignetteModelTest, AStretchTooWideForTheBandIsFramedOnItsNewestGrowth)
{
    test::plantPractice(*store, QStringLiteral("Violin"), PracticeDomain::craft, now, 250, 1.0);
    test::plantPractice(*store, QStringLiteral("Chess"), PracticeDomain::knowledge, now, 250, 1.0);
    ForestVignetteModel model(*store);
    const QSizeF band(800, 288);
    model.setBandSize(band);
    rebuilt(model);
    while (model.warmer().pumpStep()) {
    }
    const std::shared_ptr<InkPlate> plate = model.warmer().plate();
    ASSERT_NE(plate, nullptr);
    const ForestViewTransform view = model.viewTransform(nullptr, band);
    // The zoom is held at this very constant, so exact equality is right. If the stretch fitted,
    // the slide under test would not take place.
    ASSERT_EQ(view.zoom, ForestVignetteModel::kMinZoom) << "the stretch is wider than the band";

    const QPointF anchor = view.transform.map(model.cachedBox()->anchor);
    // The rectangle is the band less 28 on each side, 744 × 232. It is widened by a millionth
    // because an anchor slid exactly onto the inset may be rounded to just outside it.
    EXPECT_TRUE(QRectF(28, 28, band.width() - 56, band.height() - 56).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(anchor))
        << "the newest point is drawn at " << anchor.x() << ", " << anchor.y();
    const ForestRect shown = ForestVignetteModel::shownRect(view.transform, band);
    const ForestRenderer::VisibleOps ops =
        ForestRenderer::visibleOps(ForestRenderer::cells(shown, ForestVignetteModel::cellMargin(plate->maturity().pace)),
                                   ForestRenderer::detailLevel(view.zoom), false, *plate, shown, view.zoom);
    EXPECT_FALSE(ops.inks.empty()) << "the band shows bare paper";
}

}  // namespace
}  // namespace mirn
