/*
 * Checks the species tables and the seasonal curves at their edges. The species test pins each
 * domain's list, index clamping and glyph lookup, then compares generator states around every pick
 * and measures how often the signature species comes up. The season test fixes values on the
 * curves and the end of a leap year.
 */
#include "forest/ForestSeason.h"
#include "forest/ForestSpecies.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace mirn {
namespace {

TEST(TreeSpeciesTest, TenPerDomainWithTheirSignatureShapes) {
    struct Row {
        PracticeDomain domain;
        int signature;
        const char* name;
    };
    for (const Row r : {Row{PracticeDomain::attention, 1, "cypress"}, Row{PracticeDomain::knowledge, 0, "oak"},
                        Row{PracticeDomain::craft, 4, "sweet chestnut"}, Row{PracticeDomain::expression, 0, "weeping willow"},
                        Row{PracticeDomain::body, 2, "rowan"}, Row{PracticeDomain::world, 4, "acacia"}}) {
        // A wrong size ends the test here, before the signature index is used to read from the
        // list.
        ASSERT_EQ(TreeSpecies::of(r.domain).size(), 10u);
        EXPECT_EQ(TreeSpecies::signatureIndex(r.domain), r.signature);
        EXPECT_EQ(TreeSpecies::of(r.domain)[static_cast<std::size_t>(r.signature)].name, QLatin1String(r.name));
        EXPECT_EQ(TreeSpecies::glyphOf(r.domain, r.signature), TreeGlyphs::signature(r.domain));
    }
    EXPECT_EQ(TreeSpecies::glyphOf(PracticeDomain::world, 99), TreeGlyph::flowering);  // clamped to "bitter orange"
    EXPECT_EQ(TreeGlyphs::fromRaw(QStringLiteral("flowering")), TreeGlyph::flowering);
    EXPECT_FALSE(TreeGlyphs::fromRaw(QStringLiteral("Flowering")));
    EXPECT_FALSE(TreeGlyphs::fromRaw(QString()));

    // Always two draws, always in the list, mostly the signature species.
    ForestRandom a(17);
    int signature = 0;
    for (int i = 0; i < 2000; ++i) {
        // The copy holds the state from before the pick. Two steps must bring it level with the
        // original, so whatever is drawn next does not depend on which species came up.
        ForestRandom before = a;
        const int pick = TreeSpecies::pick(PracticeDomain::craft, a);
        ASSERT_GE(pick, 0);
        ASSERT_LT(pick, 10);
        before.next();
        before.next();
        ASSERT_EQ(before.state, a.state);
        signature += pick == 4 ? 1 : 0;
    }
    // The other 22 % of picks are spread over all ten species, so they hit the signature too: 0.78
    // + 0.022 = 0.802.
    EXPECT_NEAR(signature / 2000.0, 0.78 + 0.22 / 10, 0.04);
}

TEST(ForestSeasonTest, CurvesAndTheDayOfTheYear) {
    EXPECT_EQ(ForestSeason::litter(0.5), 1.0);
    EXPECT_NEAR(ForestSeason::litter(0.78), 1.38, 1e-12);
    EXPECT_EQ(ForestSeason::bareness(0.1), 1.0);
    EXPECT_EQ(ForestSeason::bareness(0.5), 0.0);
    EXPECT_EQ(ForestSeason::bareness(0.99), 1.0);
    const QDateTime leapEnd(QDate(2024, 12, 31), QTime(23, 0), QTimeZone::utc());
    EXPECT_EQ(ForestSeason::dayOfYear(leapEnd), 366);
    // Day 366 shares the fraction of day 365, so a leap year does not run past the curves' end.
    EXPECT_EQ(ForestSeason::yearFraction(366), ForestSeason::yearFraction(365));
    EXPECT_EQ(ForestSeason::yearFraction(1), 0.0);
}

}  // namespace
}  // namespace mirn
