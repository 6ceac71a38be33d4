/*
 * Draws tree miniatures from fixed seeds and checks the ink and wash operations that come back.
 * The whole-tree tests get their requests from one builder, which finds a domain and species index
 * for a glyph, and then vary seed, day of the year or settled state. Traits left to chance are
 * counted over many seeds. The last two tests call the crown, fleck and trunk helpers directly on
 * a pen and read its strokes, salt and generator state.
 */
#include "forest/ForestMiniatures.h"
#include "forest/ForestSpecies.h"
#include "forest/ForestTreeParts.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirn;
namespace FM = ForestMiniatures;

namespace {

// A request whose species has the wanted glyph, found in the domain lists.
TreeMiniature treeOf(TreeGlyph glyph, std::uint64_t seed, int season = 172, bool settled = false) {
    TreeMiniature t;
    t.context.anchor = {40.0, 80.0};
    t.context.seed = seed;
    t.context.season = season;
    t.context.isSettled = settled;
    t.context.washToken = ForestInkToken::washSage;
    // Seven steps from 0 to 1: seed 10 leaves 3, which gives 3 / 6 = 0.5.
    t.site.sizeJitter = double(seed % 7) / 6.0;
    for (int d = 0; d < 6; ++d) {
        const auto& list = TreeSpecies::of(PracticeDomain(d));
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].glyph == glyph) {
                // The first domain that lists the glyph wins, so a glyph found in several domains
                // is tested with the earliest one.
                t.domain = PracticeDomain(d);
                t.site.speciesIndex = int(i);
                return t;
            }
    }
    ADD_FAILURE() << "no species draws glyph " << int(glyph);
    return t;
}

int washesOf(const MiniatureOps& ops, ForestInkToken token) {
    int n = 0;
    // std::get throws if the wash layer holds another kind of operation, so counting also checks
    // the layer's contents.
    for (const PlateOp& op : ops.wash)
        n += std::get<WashStampOp>(op).token == token ? 1 : 0;
    return n;
}

}  // namespace

TEST(TreeMiniature, EveryFormIsRepeatableAnchoredAndStaysInsideItsFrame)
{
    for (TreeGlyph glyph : TreeGlyphs::all()) {
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            const TreeMiniature t = treeOf(glyph, seed * 7919);
            ASSERT_EQ(FM::glyphOf(t), glyph);
            const MiniatureOps ops = FM::tree(t);
            EXPECT_EQ(ops, FM::tree(t));
            ASSERT_GT(ops.ink.size(), 5u);
            ForestRandom rng(t.context.seed);
            // The frame is rebuilt from a fresh generator on the tree's own seed, so the limits
            // below follow this tree's size and lean instead of fixed numbers.
            const FM::TreeFrame f = FM::TreeFrame::make(t, glyph, rng);
            const double c = f.crown;
            for (const PlateOp& op : ops.ink) {
                const auto& s = std::get<InkStrokeOp>(op);
                EXPECT_EQ(s.zAnchorY, 80.0);
                EXPECT_FALSE(s.isFeature);
                // Every line lies between just above the crown and just under the foot, across the crown's width.
                EXPECT_GE(s.bounds.minY, f.top.y - 1.4 * c - 6.0) << int(glyph);
                // y grows downwards: the foot has the larger value and the crown lies above it at
                // smaller ones.
                EXPECT_LE(s.bounds.maxY, f.base.y + 8.0) << int(glyph);
                // Taking the outer of foot and top allows for a leaning trunk. With a crown of 15,
                // strokes may reach 1.8 * 15 + 6 = 33 beyond it on either side.
                EXPECT_GE(s.bounds.minX, std::min(f.base.x, f.top.x) - 1.8 * c - 6.0) << int(glyph);
                EXPECT_LE(s.bounds.maxX, std::max(f.base.x, f.top.x) + 1.8 * c + 6.0) << int(glyph);
            }
            for (const PlateOp& op : ops.wash) {
                EXPECT_EQ(std::get<WashStampOp>(op).zAnchorY, 80.0);
                EXPECT_FALSE(std::get<WashStampOp>(op).isFeature);
            }
        }
    }
}

TEST(TreeMiniature, SpeciesIndexIsClampedIntoTheDomain)
{
    TreeMiniature t = treeOf(TreeGlyph::broad, 3);
    const auto& list = TreeSpecies::of(t.domain);
    t.site.speciesIndex = -3;
    EXPECT_EQ(FM::glyphOf(t), list.front().glyph);
    t.site.speciesIndex = 99;
    EXPECT_EQ(FM::glyphOf(t), list.back().glyph);
}

TEST(TreeMiniature, SettledTreesGrowAndGainGroundWash)
{
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        const TreeMiniature plain = treeOf(TreeGlyph::broad, seed);
        const TreeMiniature settled = treeOf(TreeGlyph::broad, seed, 172, true);
        ForestRandom a(seed), b(seed);
        // Both frames start from the same generator state, so the random part of the size cancels
        // out and only the settled factor is left.
        EXPECT_NEAR(FM::TreeFrame::make(settled, TreeGlyph::broad, b).crown / FM::TreeFrame::make(plain, TreeGlyph::broad, a).crown,
                    1.12, 1e-12);
        // The builder sets the canopy wash to sage, so a moss wash cannot be mistaken for foliage.
        EXPECT_EQ(washesOf(FM::tree(plain), ForestInkToken::washMoss), 0);
        EXPECT_GT(washesOf(FM::tree(settled), ForestInkToken::washMoss), 0);
    }
}

TEST(TreeMiniature, WinterBaresBroadleavesButNotEvergreens)
{
    struct Row {
        TreeGlyph glyph;
        int day;
        double bareShare;  // share of trees without a canopy wash
    };
    const Row rows[] = {{TreeGlyph::broad, 1, 0.7}, {TreeGlyph::conifer, 1, 0.0}, {TreeGlyph::broad, 183, 0.0}};
    for (const Row& row : rows) {
        // A tree counts as bare when it has no sage wash at all. For the first row 660 to 740 of
        // the 1000 trees may be bare, so some broadleaves keep their canopy even on day 1.
        int bare = 0;
        const int n = 1000;
        for (int seed = 0; seed < n; ++seed)
            bare += washesOf(FM::tree(treeOf(row.glyph, std::uint64_t(seed) * 104729 + 1, row.day)), ForestInkToken::washSage) == 0;
        EXPECT_NEAR(double(bare) / n, row.bareShare, 0.04) << int(row.glyph) << " day " << row.day;
    }
}

TEST(TreeMiniature, LitterOnlyFallsInAutumnAndEarlyWinter)
{
    const auto litterCount = [](int day) {
        int n = 0;
        for (std::uint64_t seed = 1; seed <= 300; ++seed)
            for (const PlateOp& op : FM::tree(treeOf(TreeGlyph::broad, seed * 31, day)).wash)
                n += std::get<WashStampOp>(op).isBedFeature ? 1 : 0;
        return n;
    };
    // Not one of the 300 trees may drop litter on day 150, while on day 290 a single bed wash
    // among them is enough.
    EXPECT_EQ(litterCount(150), 0);
    EXPECT_GT(litterCount(290), 0);
}

TEST(TreeParts, CrownRingsInnerRingAndFlecks)
{
    struct Row {
        double radius;
        double fullness;
        std::size_t strokes;  // rings, inner ring, two flecks
    };
    // The rows sit on both sides of two limits: a third ring needs a radius above 5, and the inner
    // ring a fullness above 0.55. The last row passes both, giving 3 + 1 + 2 = 6 strokes.
    const Row rows[] = {{5.0, 0.3, 2 + 2}, {5.01, 0.3, 3 + 2}, {8.0, 0.55, 3 + 2}, {8.0, 0.56, 3 + 1 + 2}};
    for (const Row& row : rows) {
        FM::Pen pen(17, 0.0, false);
        FM::crown(pen, 0.0, 0.0, row.radius, row.fullness, 1.0);
        EXPECT_EQ(pen.ink().size(), row.strokes) << row.radius << " " << row.fullness;
    }
    FM::Pen none(17, 0.0, false);
    FM::leafFlecks(none, 0, 0.0, 0.0, 5.0, 1.0);
    EXPECT_TRUE(none.ink().empty());
    // Asking for no flecks must not use up a draw either, or everything drawn afterwards with the
    // same pen would change.
    EXPECT_EQ(none.rng().state, 17u);
}

TEST(TreeParts, ThickStraightTrunksHaveTwoEdgesBentOnesOne)
{
    FM::TreeFrame frame;
    frame.base = {0.0, 0.0};
    frame.top = {0.0, -60.0};
    frame.crown = 15.0;
    frame.height = 60.0;
    frame.inkWidth = 1.2;
    // Every brushed line takes one salted seed, so the salt counts the lines drawn.
    struct Row {
        double trunkWidth;
        bool bent;
        int barkLines;
        int lines;
    };
    // A straight trunk gets its second edge from a width of 1.25, while a bent one keeps a single
    // line even at 3.0. Bark lines add to the edges: 2 + 3 = 5.
    const Row rows[] = {{1.24, false, 0, 1}, {1.25, false, 0, 2}, {3.0, true, 0, 1}, {3.0, false, 3, 5}};
    for (const Row& row : rows) {
        frame.trunkWidth = row.trunkWidth;
        FM::Pen pen(5, 0.0, false);
        FM::trunk(pen, frame, row.barkLines, row.bent, 0.7, 0.36);
        EXPECT_EQ(pen.salt(), row.lines) << row.trunkWidth << " bent " << row.bent;
        // The salt only shows that seeds were taken, so the ink is checked separately.
        EXPECT_FALSE(pen.ink().empty());
    }
}
