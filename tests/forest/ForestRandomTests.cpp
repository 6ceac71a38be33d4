/*
 * Pins the random source behind the drawings: exact outputs per seed, the range of unit draws, the
 * cost of an integer draw, and the hashes of points and identifiers. Pictures are repeatable only
 * while these values hold. The generator's state is one readable number, so tests can run a twin
 * beside it and compare the two.
 */
#include "forest/ForestRandom.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace mirn;

TEST(ForestRandom, FirstOutputsPerSeed)
{
    // Seed 0 is the published SplitMix64 reference sequence; the others come from an independent implementation.
    struct Row {
        std::uint64_t seed;
        std::uint64_t first;
        std::uint64_t second;
    };
    const Row rows[] = {
        {0, 0xE220A8397B1DCDAFULL, 0x6E789E6AA1B965F4ULL},
        {1, 0x910A2DEC89025CC1ULL, 0xBEEB8DA1658EEC67ULL},
        {42, 0xBDD732262FEB6E95ULL, 0x28EFE333B266F103ULL},
        {0xFFFFFFFFFFFFFFFFULL, 0xE4D971771B652C20ULL, 0xE99FF867DBF682C9ULL},
    };
    for (const Row& row : rows) {
        ForestRandom rng(row.seed);
        EXPECT_EQ(rng.next(), row.first) << row.seed;
        EXPECT_EQ(rng.next(), row.second) << row.seed;
    }
}

TEST(ForestRandom, UnitDrawsAndCopies)
{
    ForestRandom a(7);
    ForestRandom copy = a;
    for (int i = 0; i < 100; ++i) {
        const double u = a.unit();
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
        EXPECT_EQ(copy.unit(), u);
    }
    EXPECT_EQ(ForestRandom::unitOf(0xFFFFFFFFFFFFFFFFULL), 1.0 - 0x1.0p-53);
}

TEST(ForestRandom, IntegerRangeUsesOneStepAndPlainRemainder)
{
    ForestRandom rng(99);
    ForestRandom reference(99);
    // A range with a single value still costs one step, so later draws do not depend on how wide
    // the range was.
    EXPECT_EQ(rng.intIn(5, 5), 5);
    reference.next();
    EXPECT_EQ(rng.state, reference.state);

    const std::uint64_t z = ForestRandom(99).next();
    EXPECT_EQ(ForestRandom(99).intIn(-3, 3), -3 + static_cast<std::int64_t>(z % 7));
}

TEST(ForestRandom, PointHashIsStableAtASixteenthPoint)
{
    auto hx = [](double x) { return ForestRandom::pointHash(5, 0xAB, {x, 2.0}); };
    // 1.04 x 16 = 16.64 and 1.06 x 16 = 16.96 both round to 17, while 1.03 x 16 = 16.48 rounds to
    // 16.
    EXPECT_EQ(hx(1.04), hx(1.06));  // both 17 sixteenths
    EXPECT_NE(hx(1.03), hx(1.04));  // 16 sixteenths
    EXPECT_EQ(hx(-0.03125), hx(-0.0625));  // halves go away from zero
    EXPECT_EQ(hx(0.03125), hx(0.0625));
    EXPECT_NE(hx(0.03125), hx(-0.03125));
    EXPECT_NE(ForestRandom::pointHash(5, 0xAB, {1, 2}), ForestRandom::pointHash(5, 0xAC, {1, 2}));
}

TEST(ForestRandom, IdentifierWordsReadTheFirstByteLeastSignificant)
{
    const QUuid id(QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    // The text starts with byte E6, which ends up as the lowest byte of the low word.
    EXPECT_EQ(ForestRandom::idLow(id), 0x5A496CC3F8E121E6ULL);
    EXPECT_EQ(ForestRandom::idHigh(id), 0x5F6E3E7A240CFC93ULL);
    EXPECT_EQ(ForestRandom::idText(id), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
}
