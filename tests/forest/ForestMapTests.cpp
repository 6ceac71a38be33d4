#include "forest/ForestFixtures.h"
#include "forest/ForestMap.h"
#include "forest/ForestWorld.h"
#include "practices/PracticeStoreFixture.h"

#include <gtest/gtest.h>

#include <future>
#include <algorithm>
#include <cmath>
#include <random>

using namespace mirn;
using test::forestSession;
using test::forestUuid;

namespace {

// A branch through the given points (no root rules apply to bridges).
Branch bridgeBranch(const std::vector<ForestPoint>& points) {
    Branch b;
    b.habitID = forestUuid(1);
    for (const ForestPoint& p : points)
        b.points.push_back({p, test::forestDay(0), forestUuid(2)});
    return b;
}

// Points beside river 0 at x, `above` below the line when positive (y grows downwards).
ForestPoint besideRiver(std::uint64_t seed, double x, double offset) {
    return {x, ForestWorld::river(0, seed).y(x) + offset};
}

}  // namespace

TEST(ForestBridges, CrossingsBecomeBridgesSpacedApart)
{
    const std::uint64_t seed = 5;
    const auto river0 = ForestWorld::river(0, seed);
    // A segment across the river: the bridge sits on the river line, angled along the segment.
    auto bridges = ForestMap::bridgesOf({bridgeBranch({besideRiver(seed, 100, -30), besideRiver(seed, 110, 30)})}, seed);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_NEAR(bridges[0].position.y, river0.y(bridges[0].position.x), 0.1);  // linear between the segment's ends
    EXPECT_GT(bridges[0].angle, 0.0);

    // Dipping across and back within one segment's ends on the same side: no bridge.
    EXPECT_TRUE(ForestMap::bridgesOf({bridgeBranch({besideRiver(seed, 100, -30), besideRiver(seed, 104, -1)})}, seed).empty());

    // A point exactly on the line yields a bridge at that point from the segment starting there.
    const ForestPoint onLine = besideRiver(seed, 300, 0);
    bridges = ForestMap::bridgesOf({bridgeBranch({besideRiver(seed, 290, -20), onLine, besideRiver(seed, 310, -20)})}, seed);
    ASSERT_EQ(bridges.size(), 1u);
    EXPECT_EQ(bridges[0].position, onLine);

    // Many crossings: every kept bridge is 120 from the others, and each dropped one was too close to a kept one.
    std::vector<Branch> zigzags;
    for (int k = 0; k < 40; ++k) {
        const double x = k * 37.0;
        zigzags.push_back(bridgeBranch({besideRiver(seed, x, -25), besideRiver(seed, x + 5, 25)}));
    }
    bridges = ForestMap::bridgesOf(zigzags, seed);
    for (std::size_t i = 0; i < bridges.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_GE(std::hypot(bridges[i].position.x - bridges[j].position.x, bridges[i].position.y - bridges[j].position.y), 120.0);
    EXPECT_LT(bridges.size(), zigzags.size());
    for (const Branch& z : zigzags) {
        const auto own = ForestMap::bridgesOf({z}, seed);
        ASSERT_EQ(own.size(), 1u);
        const bool kept = std::find(bridges.begin(), bridges.end(), own[0]) != bridges.end();
        const bool crowded = std::any_of(bridges.begin(), bridges.end(), [&](const Bridge& b) {
            return std::hypot(b.position.x - own[0].position.x, b.position.y - own[0].position.y) < 120.0;
        });
        EXPECT_TRUE(kept || crowded);
    }
}

TEST(ForestWoodNames, ProposalsShuffleTheUnusedNames)
{
    const QUuid habit = forestUuid(7);
    const auto& table = ForestMap::woodNameTable();
    ASSERT_EQ(table.size(), 36u);
    // With nothing used, 36 rerolls walk a permutation of the table.
    std::set<QString> seen;
    for (int reroll = 0; reroll < 36; ++reroll)
        seen.insert(ForestMap::defaultWoodName(habit, 11, reroll, {}));
    EXPECT_EQ(seen.size(), 36u);
    EXPECT_EQ(ForestMap::defaultWoodName(habit, 11, 36, {}), ForestMap::defaultWoodName(habit, 11, 0, {}));

    // Five available: reroll -1 is the fifth.
    std::set<QString> used(table.begin() + 5, table.end());
    EXPECT_EQ(ForestMap::defaultWoodName(habit, 11, -1, used), ForestMap::defaultWoodName(habit, 11, 4, used));
    EXPECT_FALSE(used.contains(ForestMap::defaultWoodName(habit, 11, 2, used)));

    // One left: always that one. None left: still a table name, whatever the reroll.
    used.insert(table[1]);
    used.insert(table[2]);
    used.insert(table[3]);
    used.insert(table[4]);
    for (int reroll : {0, 1, -7})
        EXPECT_EQ(ForestMap::defaultWoodName(habit, 11, reroll, used), table[0]);
    used.insert(table[0]);
    const QString any = ForestMap::defaultWoodName(habit, 11, 0, used);
    EXPECT_TRUE(used.contains(any));
    EXPECT_EQ(ForestMap::defaultWoodName(habit, 11, 5, used), any);
}

TEST(ForestMapAssembly, EmptyPracticesGiveAnEmptyWorldWithTheStoredNames)
{
    const std::map<QUuid, QString> names{{forestUuid(1), QStringLiteral("the Vespers")}};
    const ForestMap map = ForestMap::build({}, 9, names);
    EXPECT_TRUE(map.branches.empty() && map.springs.empty() && map.cairns.empty() && map.overlooks.empty() && map.landmarks.empty()
                && map.bridges.empty() && map.namingEligible.empty());
    EXPECT_EQ(map.woodNames, names);
    EXPECT_EQ(map.woodLabels, names);
    EXPECT_EQ(map.seed, 9u);
}

TEST(ForestMapAssembly, FromTheStoreActiveThenArchivedWithItsSeedAndNames)
{
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();
    Habit active = test::grownPractice(1, PracticeDomain::craft, 10.0, 20, 1.0, 1.0, 100);
    Habit archived = test::grownPractice(2, PracticeDomain::craft, 0.0, 20, 1.0, 1.0, 200);
    archived.isArchived = true;
    for (const Habit& h : {active, archived}) {
        store->save(h);
        for (const auto& s : h.practiceLog)
            store->logSession(s, false);
    }
    store->setWoodName(QStringLiteral("Inkfield"), active.id);
    const ForestMap map = ForestMap::build(*store);
    EXPECT_EQ(map.seed, store->forestSeed());
    EXPECT_EQ(map.woodNames.at(active.id), QStringLiteral("Inkfield"));
    ASSERT_EQ(map.branches.size(), 2u);
    // Bearing order follows creation: the archived practice, created first, leads and is settled.
    EXPECT_EQ(map.branches[0].habitID, archived.id);
    EXPECT_TRUE(map.branches[0].isSettled);
    EXPECT_FALSE(map.branches[1].isSettled);
    EXPECT_EQ(map.allPoints().size(), 42u);
}

TEST(ForestMapAssembly, SameWorldWhateverTheOrderOrThread)
{
    std::vector<Habit> forest = test::matureForest();
    const ForestMap reference = ForestMap::build(forest, 77, {});
    EXPECT_FALSE(reference.landmarks.empty());
    EXPECT_FALSE(reference.overlooks.empty());
    EXPECT_FALSE(reference.cairns.empty());
    // Every bridge stands on a segment of some branch, where that segment meets a river.
    ASSERT_FALSE(reference.bridges.empty());
    const ForestWorld::RiverCourse rivers[2] = {ForestWorld::river(0, 77), ForestWorld::river(1, 77)};
    for (const Bridge& bridge : reference.bridges) {
        bool joined = false;
        for (const Branch& b : reference.branches)
            for (std::size_t j = 1; j < b.points.size(); ++j) {
                const ForestPoint e = b.points[j - 1].position;
                const ForestPoint f = b.points[j].position;
                const double len = std::hypot(f.x - e.x, f.y - e.y);
                const double along = std::hypot(bridge.position.x - e.x, bridge.position.y - e.y) + std::hypot(f.x - bridge.position.x, f.y - bridge.position.y);
                const bool onSegment = along - len < 1e-6;
                const bool onRiver = std::abs(bridge.position.y - rivers[0].y(bridge.position.x)) < 2.0
                    || std::abs(bridge.position.y - rivers[1].y(bridge.position.x)) < 2.0;
                joined = joined || (onSegment && onRiver && bridge.angle == std::atan2(f.y - e.y, f.x - e.x));
            }
        EXPECT_TRUE(joined) << bridge.position.x << "," << bridge.position.y;
    }
    std::reverse(forest.begin(), forest.end());
    EXPECT_EQ(ForestMap::build(forest, 77, {}), reference);
    auto elsewhere = std::async(std::launch::async, [forest] { return ForestMap::build(forest, 77, {}); });
    EXPECT_EQ(elsewhere.get(), reference);
}

// A regression guard: any change to a formula, salt or order changes these digests. They are what the
// code computed when the world was defined; update them only for a deliberate change of the world.
TEST(ForestMapAssembly, GoldenDigestsOfThreeWorlds)
{
    std::vector<Habit> small{test::grownPractice(1, PracticeDomain::attention, 0, 12, 3.0, 1.0, 10)};
    std::vector<Habit> mixed;
    for (std::uint32_t i = 0; i < 4; ++i)
        mixed.push_back(test::grownPractice(20 + i, static_cast<PracticeDomain>(i % 6), i, 60, 1.5, 1.5, 1000 + 100 * i));
    mixed[1].secondaryDomain = PracticeDomain::world;
    mixed[2].practiceLog[3].note = QStringLiteral("wrote the chorus");
    const struct {
        const std::vector<Habit>* practices;
        std::uint64_t seed;
        const char* digest;
    } worlds[] = {
        {&small, 1, "ee849d6da61c4566"},
        {&mixed, 42, "3996ab94d97f0d88"},
        {nullptr, 0xC0FFEE, "15cd36bace637894"},
    };
    const std::vector<Habit> mature = test::matureForest();
    for (const auto& world : worlds) {
        const ForestMap map = ForestMap::build(world.practices ? *world.practices : mature, world.seed, {});
        EXPECT_EQ(test::forestDigest(map), QByteArray(world.digest)) << world.seed;
    }
}
