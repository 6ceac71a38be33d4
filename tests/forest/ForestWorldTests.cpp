/*
 * Checks that the seeded lake, groves, lone trees, stands and mysteries of the forest keep their
 * spacing rules and come out equal when asked for again. The forest is divided into square cells
 * 220 points wide, with negative indices below zero. The second test asks for each cell directly
 * and through a ForestStandCache, and both answers must agree on what stands there. The last test
 * looks at which cells a walk over a rectangle leaves in the cache.
 */
#include "forest/ForestWorld.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirn;

namespace {

double worldDistance(ForestPoint a, ForestPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

TEST(ForestWorld, LakeKeepsClearOfTheClearing)
{
    for (std::uint64_t seed : {0ULL, 1ULL, 42ULL, 0xFFFFFFFFFFFFFFFFULL}) {
        const auto lake = ForestWorld::lake(seed);
        EXPECT_GE(lake.radius, 300.0);
        EXPECT_LT(lake.radius, 580.0);
        EXPECT_EQ(lake.maxRadius, 1.22 * lake.radius);
        // Even at its widest the shore stays 210 points from the origin; 1e-9 absorbs rounding.
        EXPECT_GE(std::hypot(lake.center.x, lake.center.y), 210.0 + lake.maxRadius - 1e-9);
        EXPECT_EQ(ForestWorld::lake(seed), lake);
        for (double phi = -3.1; phi < 3.2; phi += 0.1)
            EXPECT_LE(lake.shore(phi), lake.maxRadius);
    }
}

TEST(ForestWorld, GrovesAndSolitaryTreesKeepTheirRules)
{
    for (std::uint64_t seed : {0ULL, 7ULL, 42ULL}) {
        const auto lake = ForestWorld::lake(seed);
        ForestStandCache cache;
        int groves = 0;
        int solitary = 0;
        for (std::int64_t c = -8; c <= 8; ++c)
            for (std::int64_t r = -8; r <= 8; ++r) {
                const auto grove = ForestWorld::grove(c, r, seed);
                const auto tree = ForestWorld::solitaryTree(c, r, seed);
                const auto& record = cache.stand(c, r, seed);
                EXPECT_EQ(record.grove.has_value(), grove.has_value());
                EXPECT_EQ(record.solitary.has_value(), tree.has_value());
                if (grove) {
                    ++groves;
                    EXPECT_GE(grove->trees.size(), 2u);
                    EXPECT_LE(grove->trees.size(), 4u);
                    for (const auto& t : grove->trees) {
                        EXPECT_GT(worldDistance(t.position, lake.center), lake.maxRadius + 16.0);
                        // The circle kept in the cached stand must enclose the trees of the grove
                        // asked for directly, so the two paths are checked against each other
                        // here.
                        EXPECT_LT(worldDistance(t.position, record.grove->center), record.grove->radius);
                    }
                }
                if (tree) {
                    ++solitary;
                    EXPECT_EQ(record.solitary->radius, 17.0);
                    // Inside its cell's inner square, clear of the lake and of its cell's grove.
                    EXPECT_GE(tree->position.x, c * 220.0 + 15.3 - 1e-9);
                    // Cell c runs from 220c to 220(c + 1), so for c = -1 the two bounds allow x
                    // from -204.7 to -15.3.
                    EXPECT_LE(tree->position.x, (c + 1) * 220.0 - 15.3 + 1e-9);
                    EXPECT_GT(worldDistance(tree->position, lake.center), lake.maxRadius + 16.0);
                    if (grove) {
                        for (const auto& t : grove->trees)
                            EXPECT_GE(worldDistance(t.position, tree->position), 30.6);
                    }
                }
            }
        EXPECT_GT(groves, 50) << seed;
        EXPECT_GT(solitary, 10) << seed;
    }
}

TEST(ForestWorld, StandWalksVisitCellsColumnByColumn)
{
    ForestStandCache cache;
    std::vector<ForestStand> stands;
    // A rectangle inside one cell visits exactly that cell, negative cells included.
    ForestWorld::groveStands({-200, -200, -100, -100}, 3, cache, stands);
    // The second walk covers the same cell with the same cache, so it must reuse the entry the
    // first one made and the count stays at 1.
    ForestWorld::solitaryStands({-200, -200, -100, -100}, 3, cache, stands);
    EXPECT_EQ(cache.byCell.size(), 1u);
    EXPECT_TRUE(cache.byCell.contains(ForestStandCache::key(-1, -1)));
    EXPECT_EQ(ForestStandCache::key(-1, -1), static_cast<std::int64_t>(0xFFFFFFFFFFFFFFFFULL));
    EXPECT_EQ(ForestStandCache::key(2, 3), (std::int64_t{2} << 32) | 3);
    // 660 is the first coordinate of column 3, so the walk touches columns and rows 0 to 3: 16 new
    // cells beside the one already held.
    ForestWorld::groveStands({0, 0, 660, 660}, 3, cache, stands);
    EXPECT_EQ(cache.byCell.size(), 17u);

    // Mysteries: at most one per 1500-point region, inside it.
    const auto found = ForestWorld::mysteries(3, {-3000, -3000, 2999, 2999});
    // From -3000 to 2999 there are four regions on each axis (-2 to 1), hence 16; a bound of 3000
    // would touch a fifth.
    EXPECT_LE(found.size(), 16u);
    EXPECT_FALSE(found.empty());
    EXPECT_EQ(ForestWorld::mysteries(3, {-3000, -3000, 2999, 2999}), found);
}
