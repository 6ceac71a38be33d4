#include "forest/ForestBranches.h"
#include "forest/ForestFixtures.h"
#include "forest/ForestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

using namespace mirn;
using test::forestPractice;
using test::forestSession;
using test::grownPractice;

namespace {

constexpr double kFanHalf = 0.5235987755982988;

double distanceFromLake(const ForestWorld::Lake& lake, ForestPoint p) {
    return std::hypot(p.x - lake.center.x, p.y - lake.center.y);
}

double shoreAt(const ForestWorld::Lake& lake, ForestPoint p) {
    return lake.shore(std::atan2(p.y - lake.center.y, p.x - lake.center.x));
}

// A seed whose lake lies across the first branches' way, found by looking, so the lake code is exercised.
std::uint64_t seedWithLakeNear(PracticeDomain domain) {
    const double base = BranchGenerator::domainBaseAngle(domain);
    for (std::uint64_t seed = 1;; ++seed) {
        const auto lake = ForestWorld::lake(seed);
        const double bearing = std::atan2(lake.center.x, -lake.center.y);
        if (std::abs(BranchGenerator::wrapAngle(bearing - base)) < 0.15)
            return seed;
    }
}

}  // namespace

TEST(BranchGenerator, BranchesStayOutOfTheLakeAndInsideTheirFan)
{
    const std::vector<Habit> forest = test::matureForest();
    std::vector<std::uint64_t> seeds = {1, 42, 0xFFFFFFFFFFFFFFFFULL};
    for (const PracticeDomain d : {PracticeDomain::attention, PracticeDomain::craft, PracticeDomain::world})
        seeds.push_back(seedWithLakeNear(d));
    for (const std::uint64_t seed : seeds) {
        const auto lake = ForestWorld::lake(seed);
        const auto branches = BranchGenerator::branches(forest, seed);
        ASSERT_EQ(branches.size(), 8u);
        for (const Branch& b : branches) {
            const double base = BranchGenerator::domainBaseAngle(b.domain);
            EXPECT_LE(std::abs(BranchGenerator::wrapAngle(b.baseBearing - base)), kFanHalf + 1e-12);
            for (const BranchPoint& p : b.points) {
                EXPECT_GT(distanceFromLake(lake, p.position), shoreAt(lake, p.position)) << seed;
                const double rel = BranchGenerator::wrapAngle(std::atan2(p.position.x, -p.position.y) - base);
                EXPECT_LE(std::abs(rel), kFanHalf + 1e-9) << seed;
            }
            // The drawn line keeps out of the water too, at every vertex and between them.
            for (std::size_t k = 0; k + 1 < b.path.size(); ++k)
                for (double f : {0.0, 0.5}) {
                    const ForestPoint q{b.path[k].x + f * (b.path[k + 1].x - b.path[k].x), b.path[k].y + f * (b.path[k + 1].y - b.path[k].y)};
                    EXPECT_GE(distanceFromLake(lake, q), shoreAt(lake, q)) << seed << " segment " << k;
                }
        }
    }
}

TEST(BranchGenerator, LoadOrderAndSessionOrderDoNotChangeTheForest)
{
    std::vector<Habit> forest = test::matureForest();
    const auto reference = BranchGenerator::branches(forest, 42);
    std::mt19937 shuffle(3);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(forest.begin(), forest.end(), shuffle);
        for (Habit& h : forest)
            std::shuffle(h.practiceLog.begin(), h.practiceLog.end(), shuffle);
        EXPECT_EQ(BranchGenerator::branches(forest, 42), reference);
    }
    EXPECT_NE(BranchGenerator::branches(forest, 43), reference);
}

TEST(BranchGenerator, FirstPointLiesOnTheBearingAndRootDateIsTheEarlier)
{
    // Lake well away from the attention fan.
    std::uint64_t seed = 1;
    while (ForestWorld::lake(seed).center.y < 0.0)
        ++seed;
    Habit h = forestPractice(1, PracticeDomain::attention, 10.0);
    h.practiceLog = {forestSession(11, h.id, 12.0, 1.5), forestSession(12, h.id, 13.0, -2.0), forestSession(13, h.id, 14.0, 1.0)};
    const auto branches = BranchGenerator::branches({h}, seed);
    ASSERT_EQ(branches.size(), 1u);
    const Branch& b = branches[0];
    ASSERT_EQ(b.points.size(), 4u);
    EXPECT_EQ(b.points[0].sessionID, h.id);
    EXPECT_EQ(b.points[0].date, h.createdAt);
    const double theta = b.baseBearing;
    EXPECT_EQ(b.points[1].position, (ForestPoint{64.0 * std::sin(theta), -64.0 * std::cos(theta)}));  // 34 + 1.5 h × 20
    // A negative duration adds no length: the point repeats the radius.
    EXPECT_NEAR(std::hypot(b.points[2].position.x, b.points[2].position.y), 64.0, 1e-9);

    // A session older than the practice dates the root.
    h.practiceLog.push_back(forestSession(14, h.id, 2.0, 1.0));
    EXPECT_EQ(BranchGenerator::branches({h}, seed)[0].points[0].date, test::forestDay(2.0));
}

TEST(BranchGenerator, BearingsMakeRoomInTheFan)
{
    // A practice without sessions grows nothing but still pushes a later one of its domain aside.
    Habit silent = forestPractice(1, PracticeDomain::body, 0.0);
    Habit grown = grownPractice(2, PracticeDomain::body, 1.0, 3, 1.0, 1.0, 20);
    const auto alone = BranchGenerator::bearings({grown}, 9);
    const auto beside = BranchGenerator::bearings({silent, grown}, 9);
    ASSERT_EQ(alone.size(), 1u);
    ASSERT_EQ(beside.size(), 1u);
    EXPECT_EQ(beside[0].practice->id, grown.id);
    EXPECT_NE(beside[0].bearing, alone[0].bearing);

    // Five practices of one domain cannot all stand 0.6 apart; none ends up on another's bearing.
    std::vector<Habit> crowd;
    for (std::uint32_t i = 0; i < 5; ++i)
        crowd.push_back(grownPractice(30 + i, PracticeDomain::craft, i, 2, 1.0, 1.0, 300 + 10 * i));
    const auto placed = BranchGenerator::bearings(crowd, 77);
    ASSERT_EQ(placed.size(), 5u);
    const double base = BranchGenerator::domainBaseAngle(PracticeDomain::craft);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        EXPECT_LE(std::abs(placed[i].bearing - base), kFanHalf + 1e-12);
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GE(std::abs(placed[i].bearing - placed[j].bearing), 0.05);
    }
}

TEST(BranchGenerator, SeparationAndWidestGap)
{
    const double base = 0.0;
    EXPECT_EQ(BranchGenerator::separated(0.3, {}, base), 0.3);
    EXPECT_EQ(BranchGenerator::separated(2.0, {}, base), kFanHalf);
    // One placed at 0: a candidate at 0.1 is pushed to the fan's edge.
    EXPECT_EQ(BranchGenerator::separated(0.1, {0.0}, base), kFanHalf);
    // Both edges taken and the middle: the candidate lands in the middle of the widest gap.
    const double mid = BranchGenerator::separated(0.0, {-kFanHalf, kFanHalf, 0.0}, base);
    EXPECT_DOUBLE_EQ(mid, BranchGenerator::widestGapMidpoint({-kFanHalf, kFanHalf, 0.0}, base));
    EXPECT_DOUBLE_EQ(BranchGenerator::widestGapMidpoint({0.1}, base), (0.1 - kFanHalf) * 0.5);  // the first of the widest gaps
    EXPECT_DOUBLE_EQ(BranchGenerator::widestGapMidpoint({}, base), 0.0);
}

TEST(BranchGenerator, MedianStepIsTheUpperMedian)
{
    const QUuid h = test::forestUuid(1);
    EXPECT_EQ(BranchGenerator::medianStep({}), 20.0);
    EXPECT_EQ(BranchGenerator::medianStep({forestSession(1, h, 0, 1.0), forestSession(2, h, 1, 3.0)}), 60.0);
    EXPECT_EQ(BranchGenerator::medianStep({forestSession(1, h, 0, 2.0), forestSession(2, h, 1, -1.0), forestSession(3, h, 2, 0.5)}), 10.0);
}

TEST(BranchPath, FollowsPointsUnlessASegmentCrossesTheLake)
{
    ForestWorld::Lake lake{{1000.0, 0.0}, 300.0, 366.0, {0.0, 0.0, 0.0}};
    EXPECT_TRUE(BranchGenerator::path(std::vector<ForestPoint>{}, lake, 1).empty());
    const std::vector<ForestPoint> one{{5, 5}};
    EXPECT_EQ(BranchGenerator::path(one, lake, 1), one);
    const std::vector<ForestPoint> away{{0, 0}, {0, -100}, {50, -300}, {80, -500}};
    EXPECT_EQ(BranchGenerator::path(away, lake, 1), away);

    // A first segment straight through the lake becomes an arc around it, with no entry blend.
    const std::vector<ForestPoint> across{{500, 0}, {1500, 0}, {1600, 300}};
    const auto drawn = BranchGenerator::path(across, lake, 1);
    ASSERT_GT(drawn.size(), 3u);
    EXPECT_EQ(drawn.front(), across.front());
    for (const ForestPoint& p : drawn)
        EXPECT_GE(std::hypot(p.x - 1000.0, p.y), lake.shore(std::atan2(p.y, p.x - 1000.0)) - 1e-9);
    EXPECT_EQ(drawn.back(), across.back());
}

TEST(BranchPath, ShoreArcStepsAndSides)
{
    ForestWorld::Lake lake{{0.0, 0.0}, 300.0, 366.0, {0.0, 0.0, 0.0}};
    // A right angle takes 9 steps of 10 degrees, 20 degrees still 6.
    EXPECT_EQ(BranchGenerator::shoreArc(lake, 1, {400, 0}, {0, 400}).size(), 10u);
    EXPECT_EQ(BranchGenerator::shoreArc(lake, 1, {400, 0}, {400 * std::cos(0.349), 400 * std::sin(0.349)}).size(), 7u);
    // Opposite points: one side or the other by the hash, never through the middle.
    bool above = false;
    bool below = false;
    for (std::uint64_t hash = 0; hash < 16; ++hash) {
        const auto arc = BranchGenerator::shoreArc(lake, hash, {-400, 0}, {400, 0});
        const ForestPoint middle = arc[arc.size() / 2];
        EXPECT_GE(std::hypot(middle.x, middle.y), 308.0 - 1e-9);
        (middle.y < 0 ? above : below) = true;
    }
    EXPECT_TRUE(above && below);
    EXPECT_EQ(BranchGenerator::turnAngle({0, 0}, {1, 0}, {1, 1}), 90.0);
    EXPECT_EQ(BranchGenerator::turnAngle({0, 0}, {0, 0}, {1, 1}), 0.0);
}
