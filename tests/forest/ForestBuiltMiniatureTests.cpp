/*
 * Checks the drawn miniatures of huts, bridges, ruins and waymarks by examining the ink and wash
 * operations that ForestMiniatures::feature returns for a request. Kind, anchor, seed and wash
 * colour go in through builtRequest, and the tests compare whole results or pick out single
 * strokes by position. The order in which a miniature emits its strokes is thus part of what is
 * tested: adding or moving a bridge stroke means updating the indices here.
 */
#include "forest/ForestMiniatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

using namespace mirn;

namespace {

EncounterMiniature builtRequest(EncounterMiniature::Kind kind, std::uint64_t seed, double angle = 0.0) {
    EncounterMiniature f;
    f.kind = kind;
    f.angle = angle;
    // The anchor lies about 153 units from the origin, so a shape drawn around the origin instead
    // would fail the distance limits of 36 and 40.
    f.context.anchor = {-140.0, 62.0};
    f.context.seed = seed;
    f.context.washToken = ForestInkToken::washSage;
    return f;
}

// Y grows down the page, so a smaller mean is a higher stroke. The stroke must have points, as an
// empty one would give 0/0, which is NaN.
double meanY(const InkStrokeOp& s) {
    double sum = 0.0;
    for (const ForestPoint& p : s.points)
        sum += p.y;
    return sum / static_cast<double>(s.points.size());
}

}  // namespace

TEST(BuiltFeatureMiniature, DrawnAroundTheAnchorAsFeaturesAndTheSameEveryTime)
{
    using Kind = EncounterMiniature::Kind;
    for (Kind kind : {Kind::hut, Kind::bridge, Kind::ruin, Kind::waymark}) {
        std::set<double> firstWidths;
        for (std::uint64_t seed = 1; seed <= 40; ++seed) {
            // The angle runs from 0.37 to 14.8 radians over the 40 seeds, more than two full
            // turns, so bridges are tried in many directions.
            const EncounterMiniature f = builtRequest(kind, seed * 7919, 0.37 * double(seed));
            const MiniatureOps ops = ForestMiniatures::feature(f);
            ASSERT_GE(ops.ink.size(), 10u) << int(kind);
            ASSERT_FALSE(ops.wash.empty()) << int(kind);
            // A cell composed again after eviction must come out bit-identical.
            EXPECT_EQ(ForestMiniatures::feature(f), ops);
            // Stage, settling, scale and season play no part; only the bridge reads the angle.
            EncounterMiniature other = f;
            other.context.stage = PlateStage::washed;
            other.context.isSettled = true;
            other.context.scale = 3.0;
            other.context.season = 300;
            EXPECT_EQ(ForestMiniatures::feature(other), ops);
            other.angle += 0.9;
            // One comparison covers both cases: after the turn a bridge must differ, and the other
            // kinds must still be equal.
            EXPECT_EQ(ForestMiniatures::feature(other) == ops, kind != Kind::bridge) << int(kind);

            const ForestPoint a = f.context.anchor;
            for (const PlateOp& op : ops.ink) {
                // std::get throws if the operation holds another type, so this also checks that
                // the ink list contains strokes only.
                const auto& s = std::get<InkStrokeOp>(op);
                EXPECT_TRUE(s.isFeature);
                EXPECT_EQ(s.zAnchorY, a.y);
                EXPECT_GE(s.opacity, 0.45);
                EXPECT_LE(s.opacity, 0.9);
                // Small things: nothing strays beyond a bridge's bank marks or a hut's ground ticks.
                for (const ForestPoint& p : s.points)
                    EXPECT_LT(std::hypot(p.x - a.x, p.y - a.y), 36.0) << int(kind) << " seed " << seed;
            }
            for (const PlateOp& op : ops.wash) {
                const auto& w = std::get<WashStampOp>(op);
                EXPECT_TRUE(w.isFeature);
                EXPECT_EQ(w.zAnchorY, a.y);
                EXPECT_LT(std::hypot(w.center.x - a.x, w.center.y - a.y), 40.0);
            }
            // The first stroke's width serves as a sample of the seed's effect; the set drops
            // repeats, so its size counts the different widths among 40 seeds.
            firstWidths.insert(std::get<InkStrokeOp>(ops.ink.front()).width);
        }
        // The seed does reach the drawing.
        EXPECT_GT(firstWidths.size(), 30u) << int(kind);
    }
}

TEST(BuiltFeatureMiniature, WashColours)
{
    using Kind = EncounterMiniature::Kind;
    struct Row {
        Kind kind;
        std::vector<ForestInkToken> tokens;  // of the wash clusters, in order
    };
    const Row rows[] = {{Kind::hut, {ForestInkToken::shadow}},
                        {Kind::bridge, {ForestInkToken::shadow}},
                        {Kind::ruin, {ForestInkToken::washSage, ForestInkToken::shadow}},
                        {Kind::waymark, {ForestInkToken::washSage, ForestInkToken::shadow}}};
    for (const Row& row : rows) {
        const MiniatureOps ops = ForestMiniatures::feature(builtRequest(row.kind, 99));
        std::vector<ForestInkToken> seen;
        for (const PlateOp& op : ops.wash) {
            const ForestInkToken t = std::get<WashStampOp>(op).token;
            // Runs of one colour collapse into a single entry, so sage, sage, shadow becomes sage,
            // shadow. A colour that returned later would add a third entry and fail.
            if (seen.empty() || seen.back() != t)
                seen.push_back(t);
        }
        EXPECT_EQ(seen, row.tokens) << int(row.kind);
    }
}

TEST(BuiltFeatureMiniature, BridgeRisesUpThePageWhicheverWayItIsCrossed)
{
    const double pi = std::numbers::pi;
    for (double theta : {0.0, 0.4, 1.2, pi / 2.0 - 0.05, 2.0, 3.0}) {
        // Adding pi crosses the same line from the other end, which must not turn the bridge
        // upside down.
        for (double turned : {theta, theta + pi}) {
            for (std::uint64_t seed = 1; seed <= 10; ++seed) {
                const EncounterMiniature f = builtRequest(EncounterMiniature::Kind::bridge, seed * 104729, turned);
                const MiniatureOps ops = ForestMiniatures::feature(f);
                // Bank marks 2, abutments 2, deck top, underside, joints 3, posts 2, handrail.
                ASSERT_EQ(ops.ink.size(), 12u);
                // The indices follow from the counts above: four strokes come first, so the deck
                // top is 4 and the underside 5; joints take 6 to 8, posts 9 and 10, and the
                // handrail 11.
                const auto& deckTop = std::get<InkStrokeOp>(ops.ink[4]);
                const auto& underside = std::get<InkStrokeOp>(ops.ink[5]);
                const auto& handrail = std::get<InkStrokeOp>(ops.ink[11]);
                EXPECT_LT(meanY(deckTop), meanY(underside) + 1e-9) << turned;
                EXPECT_LT(meanY(handrail), meanY(deckTop)) << turned;
                // Only the angle just short of pi/2 is skipped, with a cosine of about 0.05. At
                // 1.2 and 2.0 the cosines are about 0.36 and -0.42, so the posts are still
                // checked.
                if (std::abs(std::cos(turned)) > 0.3)
                    for (int post : {9, 10}) {
                        const auto& p = std::get<InkStrokeOp>(ops.ink[std::size_t(post)]);
                        EXPECT_LT(p.points.back().y, p.points.front().y) << turned;
                    }
                // An end-on bridge shows its underside in full ink.
                const bool steep = std::abs(std::sin(turned)) > 0.6;
                // The sine passes 0.6 for 1.2, pi/2 - 0.05 and 2.0, and stays below 0.4 for 0, 0.4
                // and 3.0, so both inks are tested.
                EXPECT_EQ(underside.token, steep ? ForestInkToken::ink : ForestInkToken::inkFaint) << turned;
            }
        }
    }
}
