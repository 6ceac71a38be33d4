// Tiles painted off the main thread: what a view is shown meanwhile, that the painted tile is the
// cell's own picture, and that the work stops once the view is made or its look has changed.
#include "ForestFixtures.h"
#include "PlateFixtures.h"
#include "forest/ForestRenderer.h"
#include "forest/ForestTileCache.h"
#include "forest/FrontierField.h"
#include "forest/InkPlate.h"

#include <QImage>
#include <gtest/gtest.h>

namespace mirn {
namespace {

std::shared_ptr<InkPlate> tileCachePlate() {
    const ForestMap map = ForestMap::build(test::matureForest(), 77, {});
    return std::make_shared<InkPlate>(map, FrontierField(map.branches, map.seed, {0, 0}, 40, 90, 170, 0), map.seed, 4096,
                                      ForestMaturity::Pace::fixed, 172, 0.0, test::sketchBuilders());
}

// Lets the workers finish and takes in their tiles, as the view's next frames would.
void landTiles(ForestTileCache& tiles) {
    tiles.waitForWorkers();
    tiles.collect();
}

TEST(ForestTileCacheTest, AViewShowsStandInsUntilItsTilesLandAndThenTheCellsOwnPicture) {
    auto plate = tileCachePlate();
    for (const CellCoord& c : CellCoord::cellsTouching({-700, -700, 700, 700}))
        plate->cell(c);
    const ForestTileCache::Style style{1.0, false, 172, 1, 0};
    const std::vector<CellCoord> view{{0, 0}, {1, -1}};
    ForestTileCache tiles;
    EXPECT_TRUE(tiles.shown(*plate, {0, 0}, style).image.isNull()) << "nothing is painted on the frame path";

    tiles.want(*plate, view, {}, style, {});
    EXPECT_TRUE(tiles.isMaking());
    landTiles(tiles);
    for (const CellCoord& c : view) {
        const ForestTileCache::Shown shown = tiles.shown(*plate, c, style);
        ASSERT_TRUE(shown.exact);
        ForestTileCache direct;
        EXPECT_EQ(shown.image, direct.tile(*plate, c, style, {})) << "the worker paints what the main thread would";
    }

    // Another zoom: the nearest made scale stands in, stretched, until its own tile lands; the
    // low-resolution stand-in serves a zoom far out.
    ForestTileCache::Style closer = style;
    closer.scale = 2.0;
    const ForestTileCache::Shown standIn = tiles.shown(*plate, {0, 0}, closer);
    EXPECT_FALSE(standIn.exact);
    EXPECT_EQ(standIn.image.width(), 220);
    ForestTileCache::Style far = style;
    far.scale = 0.26;
    EXPECT_EQ(tiles.shown(*plate, {0, 0}, far).image.width(), 55);
}

TEST(ForestTileCacheTest, MakingStopsOnceTheViewIsMadeAndWaitsForUncomposedNeighbours) {
    auto plate = tileCachePlate();
    for (const CellCoord& c : CellCoord::cellsTouching({-300, -300, 300, 300}))
        plate->cell(c);
    const ForestTileCache::Style style{1.0, false, 172, 1, 0};
    ForestTileCache tiles;
    // {1, 1} and {2, 1} lack composed neighbours: they are not asked for yet.
    tiles.want(*plate, {{0, 0}, {1, 1}}, {{0, -1}, {2, 1}}, style, {});
    landTiles(tiles);
    tiles.want(*plate, {{0, 0}, {1, 1}}, {{0, -1}, {2, 1}}, style, {});
    EXPECT_FALSE(tiles.isMaking()) << "a made view asks for nothing more";
    EXPECT_TRUE(tiles.shown(*plate, {0, -1}, style).exact) << "the ring ahead of the view is made too";
    EXPECT_TRUE(tiles.shown(*plate, {1, 1}, style).image.isNull());

    for (const CellCoord& c : CellCoord::cellsTouching({-300, -300, 700, 500}))
        plate->cell(c);
    tiles.want(*plate, {{0, 0}, {1, 1}}, {{0, -1}, {2, 1}}, style, {});
    EXPECT_TRUE(tiles.isMaking());
    landTiles(tiles);
    EXPECT_TRUE(tiles.shown(*plate, {1, 1}, style).exact);
    EXPECT_TRUE(tiles.shown(*plate, {2, 1}, style).exact);
}

TEST(ForestTileCacheTest, TilesOfAnEarlierLookAreDroppedWhenTheyLand) {
    auto plate = tileCachePlate();
    for (const CellCoord& c : CellCoord::cellsTouching({-500, -500, 500, 500}))
        plate->cell(c);
    const ForestTileCache::Style light{1.0, false, 172, 1, 0};
    ForestTileCache::Style today = light;
    today.todayHash = 99;
    ForestTileCache tiles;
    tiles.want(*plate, {{0, 0}}, {}, light, {});
    landTiles(tiles);
    const QImage before = tiles.shown(*plate, {0, 0}, light).image;
    tiles.want(*plate, {{0, 0}, {-1, 0}, {0, 1}}, {}, light, {});
    // Today's sessions changed before they landed: the tiles painted for the old look are not kept,
    // while a tile of the old look stands in for its cell until the new one lands.
    tiles.want(*plate, {}, {}, today, {});
    tiles.waitForWorkers();
    EXPECT_FALSE(tiles.collect());
    EXPECT_EQ(tiles.size(), 0u);
    EXPECT_FALSE(tiles.isMaking());
    const ForestTileCache::Shown standIn = tiles.shown(*plate, {0, 0}, today);
    EXPECT_FALSE(standIn.exact);
    EXPECT_EQ(standIn.image, before);
    EXPECT_TRUE(tiles.shown(*plate, {-1, 0}, today).image.isNull());
    tiles.want(*plate, {{0, 0}}, {}, today, {});
    landTiles(tiles);
    EXPECT_TRUE(tiles.shown(*plate, {0, 0}, today).exact);
}

}  // namespace
}  // namespace mirn
