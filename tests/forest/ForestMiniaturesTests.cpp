/*
 * Tests how plate pictures are drawn as lists of ink strokes and wash stamps. The pen tests come
 * first, because the pen makes the ops that the picture functions return. The picture tests mostly
 * build a request with contextAt, call one function and check the ops by count, token, depth or
 * exact equality. Many change one input and expect equal ops, which shows what a picture does not
 * depend on. The digest test runs marks, grounds, features, reaches, trails and trees through
 * digestOf into a single hash, so a shift in draw order shows there even if no other test notices.
 */
#include "forest/ForestMiniatures.h"
#include "forest/ForestPen.h"
#include "forest/ForestPolyline.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cmath>
#include <cstring>

using namespace mirn;
using ForestMiniatures::Pen;

namespace {

// Both lookups check themselves: at() throws past the end and std::get throws on a wash, so a
// wrong index or op kind fails the test. The result points into ops, so that vector must outlive
// it.
const InkStrokeOp& strokeAt(const std::vector<PlateOp>& ops, std::size_t i) { return std::get<InkStrokeOp>(ops.at(i)); }

// Hashes the raw bytes of the double instead of a rounded text, so a change in the last bit
// already alters the digest.
void feed(QCryptographicHash& h, double v) { h.addData(QByteArrayView(reinterpret_cast<const char*>(&v), sizeof v)); }

// A digest of every field the plate paints, so that a changed draw order shows.
QByteArray digestOf(const MiniatureOps& ops) {
    QCryptographicHash h(QCryptographicHash::Sha256);
    // Ink goes in before wash and each list in its own order, so two ops that trade places change
    // the digest.
    for (const auto* list : {&ops.ink, &ops.wash})
        for (const PlateOp& op : *list) {
            if (const auto* s = std::get_if<InkStrokeOp>(&op)) {
                for (const ForestPoint& p : s->points) {
                    feed(h, p.x);
                    feed(h, p.y);
                }
                // Token and flag are widened to double so that one loop feeds them all. The order
                // of this list is part of the pinned value in SameRequestSameOpsPinnedDigest, and
                // so is its length.
                for (double v : {s->width, s->opacity, s->zAnchorY, double(int(s->token)), double(s->isFeature)})
                    feed(h, v);
            } else {
                const auto& w = std::get<WashStampOp>(op);
                for (double v : {double(w.stampIndex), w.center.x, w.center.y, w.radius, w.rotation, w.opacity, w.zAnchorY,
                                 double(int(w.token))})
                    feed(h, v);
            }
        }
    // Keeps the first 16 hex digits, which are 64 bits of the SHA-256.
    return h.result().toHex().left(16);
}

// Sets only what most tests need; stage, settling and scale keep their defaults until a test
// changes them. The season is a day number, and the default of 100 falls in spring.
MiniatureContext contextAt(std::uint64_t seed, ForestPoint anchor = {10.0, 20.0}, int season = 100) {
    MiniatureContext c;
    c.anchor = anchor;
    c.seed = seed;
    c.season = season;
    c.washToken = ForestInkToken::washSage;
    return c;
}

}  // namespace

TEST(MiniaturePen, StrokeTremorDrawsAndDegenerateLines)
{
    // Without a fixed anchor a stroke's depth is the largest y among its own points, which the
    // zAnchorY check below relies on.
    Pen pen(7, std::nullopt, true);
    const std::vector<ForestPoint> line{{0.0, 0.0}, {10.0, 0.0}};
    // The same line goes through the same pen twice, so a difference between the two ops can only
    // come from the pen's own state, its salt and its generator.
    pen.stroke(line, ForestInkToken::ink, 1.0, 2.0, 0.4, 0.6);
    pen.stroke(line, ForestInkToken::ink, 1.0, 2.0, 0.4, 0.6);
    ASSERT_EQ(pen.ink().size(), 2u);
    const InkStrokeOp& a = strokeAt(pen.ink(), 0);
    const InkStrokeOp& b = strokeAt(pen.ink(), 1);
    ASSERT_EQ(a.points.size(), 2u);
    // A horizontal chord has a vertical normal: points move only in y, by at most the tremor amplitude.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(a.points[i].x, line[i].x);
        // The tremor may exceed the amplitude asked for by a factor of up to 1.16, so 2.0 allows a
        // shift of 2.32. The 1e-12 is for rounding.
        EXPECT_LE(std::abs(a.points[i].y), 2.0 * 1.16 + 1e-12);
    }
    // The width varies by 30 % either way around the 1.0 asked for, while the opacity lies between
    // the two limits passed in. The upper ends are strict because a unit draw stays below 1.
    EXPECT_GE(a.width, 0.7);
    EXPECT_LT(a.width, 1.3);
    EXPECT_GE(a.opacity, 0.4);
    EXPECT_LT(a.opacity, 0.6);
    // Bounds must cover the ink and not just the points, so they reach half a width further. With
    // a width of 1.0, a line ending at x = 10 needs a maxX of 10.5.
    EXPECT_LE(a.bounds.minY, std::min(a.points[0].y, a.points[1].y) - a.width / 2.0 + 1e-12);
    EXPECT_GE(a.bounds.maxX, 10.0 + a.width / 2.0 - 1e-12);
    EXPECT_EQ(a.zAnchorY, std::max(a.points[0].y, a.points[1].y));
    EXPECT_TRUE(a.isFeature);
    EXPECT_EQ(a.sessionKey, 0u);
    // Each stroke has its own salted tremor and its own two draws.
    EXPECT_NE(a.points, b.points);
    EXPECT_NE(a.width, b.width);

    // Fewer than two points make no chord. Such a line must leave the salt and the generator alone
    // as well as add no op, or it would change every stroke the same pen draws later.
    const int salt = pen.salt();
    const std::uint64_t state = pen.rng().state;
    pen.stroke({{3.0, 3.0}}, ForestInkToken::ink, 1.0, 1.0, 0.4, 0.6);
    pen.stroke({}, ForestInkToken::ink, 1.0, 1.0, 0.4, 0.6);
    EXPECT_EQ(pen.salt(), salt);
    EXPECT_EQ(pen.rng().state, state);
    EXPECT_EQ(pen.ink().size(), 2u);
}

TEST(MiniaturePen, AnchorAndFeatureReachEveryOp)
{
    // The anchor 42 differs from the coordinates and from the fallback depth 99 passed below, so
    // an op at depth 42 must have taken it from the pen.
    Pen pen(11, 42.0, true);
    pen.stroke({{0.0, 50.0}, {4.0, 60.0}}, ForestInkToken::ink, 1.0, 0.5, 0.4, 0.9);
    pen.brush(ForestPolyline::smoothed({{0.0, 0.0}, {30.0, 12.0}, {60.0, 0.0}}, 5), ForestInkToken::ink, 1.2, 0.2, 0.6);
    pen.washCluster(ForestWashStamp::Family::canopy, ForestInkToken::washSage, 5.0, 5.0, 12.0, 0.3, 0.4, 0.0, 99.0);
    // One op comes from stroke and at least one more from brush. These asserts also keep the loops
    // below from passing on empty lists.
    ASSERT_GE(pen.ink().size(), 2u);
    ASSERT_FALSE(pen.wash().empty());
    for (const PlateOp& op : pen.ink()) {
        EXPECT_EQ(std::get<InkStrokeOp>(op).zAnchorY, 42.0);
        EXPECT_TRUE(std::get<InkStrokeOp>(op).isFeature);
    }
    for (const PlateOp& op : pen.wash()) {
        EXPECT_EQ(std::get<WashStampOp>(op).zAnchorY, 42.0);
        EXPECT_TRUE(std::get<WashStampOp>(op).isFeature);
    }

    // Without an anchor a cluster takes the caller's fallback depth.
    Pen loose(11, std::nullopt, false);
    loose.washCluster(ForestWashStamp::Family::canopy, ForestInkToken::washSage, 5.0, 5.0, 12.0, 0.3, 0.4, 0.0, 99.0);
    ASSERT_FALSE(loose.wash().empty());
    for (const PlateOp& op : loose.wash())
        EXPECT_EQ(std::get<WashStampOp>(op).zAnchorY, 99.0);
}

TEST(MiniaturePen, EmptyClusterStillSpendsItsSaltAndWashOpsKeepFlags)
{
    Pen empty(5, std::nullopt, false);
    // A size of 0 yields no stamps, but the salt still moves on by one, so what the pen draws next
    // does not depend on whether the cluster came out empty.
    empty.washCluster(ForestWashStamp::Family::ground, ForestInkToken::washMoss, 0.0, 0.0, 0.0, 0.1, 0.2, 0.0, 0.0);
    EXPECT_EQ(empty.salt(), 1);
    EXPECT_TRUE(empty.wash().empty());
    empty.stroke({{0.0, 0.0}, {20.0, 5.0}}, ForestInkToken::ink, 1.0, 1.0, 0.5, 0.5);

    // The twin pen spends one salt and nothing else. Equal strokes afterwards show that the empty
    // cluster took no extra draws that would have changed the next stroke's points or width.
    Pen skipped(5, std::nullopt, false);
    skipped.saltedSeed();
    skipped.stroke({{0.0, 0.0}, {20.0, 5.0}}, ForestInkToken::ink, 1.0, 1.0, 0.5, 0.5);
    EXPECT_EQ(strokeAt(empty.ink(), 0), strokeAt(skipped.ink(), 0));

    WashStampOp stamp;
    stamp.isFineDetail = true;
    stamp.isBedPlanting = true;
    stamp.isFeature = false;
    // The pen's feature flag replaces the stamp's own, which is false here, while the other flags
    // pass through unchanged. The renderer filters washes by such flags at far zoom, so a lost one
    // would change what is shown.
    const std::vector<PlateOp> wrapped = Pen(1, std::nullopt, true).washOps({stamp});
    const auto& out = std::get<WashStampOp>(wrapped.at(0));
    EXPECT_TRUE(out.isFeature);
    EXPECT_TRUE(out.isFineDetail);
    EXPECT_TRUE(out.isBedPlanting);
    EXPECT_FALSE(out.isBedFeature);
}

TEST(MiniaturePen, BowedArcAndQuadraticPoints)
{
    // The chord's left normal here is (0, 1); bow 0 is pushed out to 0.5 on that side.
    struct Row {
        double bow;
        double expectedMidOffset;  // signed distance of the curve midpoint along the left normal (0, 1)
    };
    // The middle of a quadratic curve lies half as far from the chord as its control point, hence
    // the factor 0.5. The control point stands off by 4 % of the chord plus the bow, whose size is
    // raised to at least 0.5. For a chord of 10, bow 2.0 gives 0.5 x (0.4 + 2.0) = 1.2, and bow
    // -0.2 counts as -0.5 and gives -0.45.
    const Row rows[] = {{0.0, 0.5 * (0.04 * 10.0 + 0.5)}, {-0.2, -0.5 * (0.04 * 10.0 + 0.5)}, {2.0, 0.5 * (0.4 + 2.0)},
                        {-2.0, -0.5 * (0.4 + 2.0)}};
    for (const Row& row : rows) {
        const auto arc = ForestMiniatures::bowedArc({0.0, 0.0}, {10.0, 0.0}, row.bow);
        // Five points make four segments, so arc[2] is the curve at its halfway parameter.
        ASSERT_EQ(arc.size(), 5u);
        EXPECT_EQ(arc.front(), (ForestPoint{0.0, 0.0}));
        EXPECT_EQ(arc.back(), (ForestPoint{10.0, 0.0}));
        EXPECT_NEAR(arc[2].x, 5.0, 1e-12) << row.bow;
        EXPECT_NEAR(arc[2].y, row.expectedMidOffset, 1e-12) << row.bow;
    }
    // A chord of 1e-7 is too short to give a dependable normal, so the arc is empty.
    EXPECT_TRUE(ForestMiniatures::bowedArc({1.0, 1.0}, {1.0, 1.0 + 1e-7}, 3.0).empty());

    // Segment counts below 2 are raised to 2, so even 0 gives three points. The middle one has y =
    // 0.25 x 0 + 0.5 x 4 + 0.25 x 0 = 2.
    for (int segments : {0, 1, 2}) {
        const auto q = ForestMiniatures::quadraticPoints({0.0, 0.0}, {2.0, 4.0}, {4.0, 0.0}, segments);
        ASSERT_EQ(q.size(), 3u);
        EXPECT_EQ(q[1], (ForestPoint{2.0, 2.0}));
    }
    EXPECT_EQ(ForestMiniatures::quadraticPoints({0.0, 0.0}, {2.0, 4.0}, {4.0, 0.0}, 8).size(), 9u);
}

TEST(MarkMiniature, RingNearAnchorHaloMostOfTheTime)
{
    int halos = 0;
    const int n = 2000;
    for (int seed = 0; seed < n; ++seed) {
        MarkMiniature m{contextAt(std::uint64_t(seed) * 977, {3.0, -8.0}), {0.6, 0.8}};
        const MiniatureOps ops = ForestMiniatures::mark(m);
        ASSERT_TRUE(ops.wash.empty());
        ASSERT_GE(ops.ink.size(), 1u);
        ASSERT_LE(ops.ink.size(), 2u);
        halos += ops.ink.size() == 2 ? 1 : 0;
        for (const PlateOp& op : ops.ink) {
            const auto& s = std::get<InkStrokeOp>(op);
            EXPECT_EQ(s.zAnchorY, -8.0);
        }
        // Centre within 0.38 of the anchor, ring radius under 0.6 x 1.07, tremor under 0.12 x 1.16.
        const auto& ring = strokeAt(ops.ink, 0);
        ASSERT_EQ(ring.points.size(), 19u);
        // The limit is the worst case, with all three shifts pointing the same way: 0.38 + 0.642 +
        // 0.1392 = 1.1612. The y term adds 8 because the anchor lies at -8.
        for (const ForestPoint& p : ring.points)
            EXPECT_LE(std::hypot(p.x - 3.0, p.y + 8.0), 0.38 + 0.6 * 1.07 + 0.12 * 1.16);
        if (ops.ink.size() == 2) {
            EXPECT_EQ(strokeAt(ops.ink, 1).points.size(), 23u);
        }
        // Nothing may carry over from one call to the next, so the same request gives equal ops.
        EXPECT_EQ(ops, ForestMiniatures::mark(m));
    }
    // For a chance of 0.7 over 2000 marks the standard deviation is sqrt(0.7 x 0.3 / 2000), about
    // 0.010, so 0.04 allows nearly four of them. The seeds are fixed, so the share is the same on
    // each run.
    EXPECT_NEAR(double(halos) / n, 0.7, 0.04);
}

TEST(GroundMiniature, TextureAndToneReadOnlyTheirInputs)
{
    for (std::uint64_t seed = 1; seed < 200; ++seed) {
        GroundMiniature texture{contextAt(seed), GroundMiniature::Kind::texture, 0.4};
        const MiniatureOps plain = ForestMiniatures::ground(texture);
        EXPECT_TRUE(plain.wash.empty());
        EXPECT_FALSE(plain.ink.empty());
        // Texture is ink alone, so neither the season nor the wash token may reach it.
        GroundMiniature otherSeason = texture;
        otherSeason.context.season = 290;
        otherSeason.context.washToken = ForestInkToken::washOchre;
        EXPECT_EQ(ForestMiniatures::ground(otherSeason), plain);
        // The density has no further effect from 1.0 upwards: 7.0 must draw exactly what 1.0 does.
        GroundMiniature dense = texture, denser = texture;
        dense.density = 1.0;
        denser.density = 7.0;
        EXPECT_EQ(ForestMiniatures::ground(dense), ForestMiniatures::ground(denser));

        for (auto kind : {GroundMiniature::Kind::tone, GroundMiniature::Kind::broadTone}) {
            // Tone is the reverse of texture: one wash, no ink, and a density that changes
            // nothing. It does read the wash token and the season.
            GroundMiniature tone{contextAt(seed), kind, 0.0};
            const MiniatureOps spring = ForestMiniatures::ground(tone);
            ASSERT_EQ(spring.wash.size(), 1u);
            EXPECT_TRUE(spring.ink.empty());
            const auto& w = std::get<WashStampOp>(spring.wash[0]);
            EXPECT_EQ(w.center, tone.context.anchor);
            EXPECT_EQ(w.token, ForestInkToken::washSage);
            EXPECT_EQ(w.zAnchorY, tone.context.anchor.y);
            GroundMiniature thick = tone;
            thick.density = 0.9;
            EXPECT_EQ(ForestMiniatures::ground(thick), spring);
            // Mid autumn swells the wash by the ground's cover multiplier, up to 1.38.
            GroundMiniature autumn = tone;
            autumn.context.season = 286;
            const auto& a = std::get<WashStampOp>(ForestMiniatures::ground(autumn).wash.at(0));
            // A stamp that has reached the opacity limit of 1.0 no longer shows the whole ratio.
            // For example 0.8 x 1.38 = 1.104 would be cut to 1.0, a ratio of only 1.25.
            if (a.opacity < 1.0) {
                EXPECT_NEAR(a.opacity / w.opacity, 1.38, 0.01);
            }
        }
    }
}

TEST(ForestMiniatures, SameRequestSameOpsPinnedDigest)
{
    // Cells evicted from the plate are drawn again from scratch and must come out identical; the digest
    // pins the draw order across builds.
    QCryptographicHash all(QCryptographicHash::Sha256);
    // The digests enter one hash in this fixed order, so adding a kind, changing a loop bound or
    // moving a block alters the pinned value even when no drawing has changed.
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        const MarkMiniature m{contextAt(seed * 31 + 5), {0.0, 1.0}};
        all.addData(digestOf(ForestMiniatures::mark(m)));
        for (auto kind : {GroundMiniature::Kind::texture, GroundMiniature::Kind::tone, GroundMiniature::Kind::broadTone})
            all.addData(digestOf(ForestMiniatures::ground({contextAt(seed * 31 + 5), kind, 0.5})));
        for (auto kind : {EncounterMiniature::Kind::clearing, EncounterMiniature::Kind::spring, EncounterMiniature::Kind::cairn,
                          EncounterMiniature::Kind::overlook, EncounterMiniature::Kind::landmark})
            all.addData(digestOf(ForestMiniatures::feature({contextAt(seed * 31 + 5), kind, 0.0})));
        // The points stay the same while the arc offset grows by 13 with each seed, so stations
        // along the course fall in different places.
        const std::vector<ForestPoint> course{{0.0, 0.0}, {40.0, 10.0}, {90.0, -5.0}, {130.0, 30.0}};
        for (auto kind : {ReachMiniature::Kind::river, ReachMiniature::Kind::lakeShore})
            all.addData(digestOf(ForestMiniatures::reach({contextAt(seed * 31 + 5), kind, course, double(seed) * 13.0, {}, {}})));
        all.addData(digestOf(ForestMiniatures::trail({contextAt(seed * 31 + 5), course, double(seed) * 13.0, {}})));
        for (int domain = 0; domain < 6; ++domain) {
            TreeMiniature t;
            // Keeps the day within 1 to 365: seed 0 gives day 1 and seed 63 gives 315 + 1 = 316.
            t.context = contextAt(seed * 31 + 5, {0.0, 0.0}, int(seed * 5 % 365) + 1);
            t.context.isSettled = seed % 3 == 0;
            t.domain = PracticeDomain(domain);
            t.site.speciesIndex = int(seed % 10);
            t.site.sizeJitter = 0.5;
            all.addData(digestOf(ForestMiniatures::tree(t)));
        }
    }
    // One changed bit in one digested field of one request is enough to break this. Replace the
    // value only when the drawing was changed on purpose.
    EXPECT_EQ(all.result().toHex().left(16), QByteArray("97b24e0fa99e7e65"));
}

TEST(FeatureMiniature, NaturalKindsAreFixedSizeAnchoredAndFlagged)
{
    using Kind = EncounterMiniature::Kind;
    struct Row {
        Kind kind;
        bool asFeature;
    };
    // Cairn, overlook and landmark mark their ops as features, clearing and spring do not. The
    // flag matters later, as the renderer collects feature strokes as obstacles.
    const Row rows[] = {{Kind::clearing, false}, {Kind::spring, false}, {Kind::cairn, true}, {Kind::overlook, true}, {Kind::landmark, true}};
    for (const Row& row : rows) {
        for (std::uint64_t seed = 1; seed <= 25; ++seed) {
            EncounterMiniature f{contextAt(seed * 6151, {-30.0, 12.0}), row.kind, 0.0};
            const MiniatureOps ops = ForestMiniatures::feature(f);
            ASSERT_FALSE(ops.ink.empty()) << int(row.kind);
            ASSERT_FALSE(ops.wash.empty()) << int(row.kind);
            for (const PlateOp& op : ops.ink) {
                EXPECT_EQ(std::get<InkStrokeOp>(op).isFeature, row.asFeature);
                // All ops of one picture share the anchor's y as depth, so sorting by depth cannot
                // pull the picture apart.
                EXPECT_EQ(std::get<InkStrokeOp>(op).zAnchorY, 12.0);
            }
            for (const PlateOp& op : ops.wash) {
                EXPECT_EQ(std::get<WashStampOp>(op).isFeature, row.asFeature);
                EXPECT_EQ(std::get<WashStampOp>(op).zAnchorY, 12.0);
            }
            // Stage, settling, scale, season and angle play no part in a natural feature.
            EncounterMiniature other = f;
            other.context.stage = PlateStage::washed;
            other.context.isSettled = true;
            other.context.scale = 3.0;
            other.context.season = 300;
            other.angle = 1.0;
            EXPECT_EQ(ForestMiniatures::feature(other), ops);
        }
    }
}

TEST(FeatureMiniature, SpringDrawsPoolRimsDashesReedsThenGroundBeforeWater)
{
    EncounterMiniature f{contextAt(77), EncounterMiniature::Kind::spring, 0.0};
    // Ochre differs from the default sage of contextAt, so finding it in the wash shows that the
    // ground colour was read from the context.
    f.context.washToken = ForestInkToken::washOchre;
    const MiniatureOps ops = ForestMiniatures::feature(f);
    // Pool, two rims, ten dashes, then eight reeds each with or without its flick.
    ASSERT_GE(ops.ink.size(), 13u + 8u);
    ASSERT_LE(ops.ink.size(), 13u + 16u);
    EXPECT_EQ(strokeAt(ops.ink, 0).points.size(), 10u);
    // Neighbouring stamps with the same token are folded into one entry. Two entries therefore
    // mean that all ground stamps come before all water stamps; any mixing would add a third.
    std::vector<ForestInkToken> order;
    for (const PlateOp& op : ops.wash)
        if (order.empty() || order.back() != std::get<WashStampOp>(op).token)
            order.push_back(std::get<WashStampOp>(op).token);
    EXPECT_EQ(order, (std::vector<ForestInkToken>{ForestInkToken::washOchre, ForestInkToken::washWater}));

    Pen none(3, 0.0, false);
    // Drawing no reeds must cost no random draws: the generator's state is still its seed, 3.
    ForestMiniatures::reeds(none, 0, 0.0, 0.0, 1.0);
    EXPECT_TRUE(none.ink().empty());
    EXPECT_EQ(none.rng().state, 3u);
    // Seven corners give eight points because the first is repeated to close the loop. The whole
    // loop spends a single salt.
    const auto loop = none.jitteredLoop(0.0, 0.0, 4.0, 7, 0.5);
    EXPECT_EQ(loop.size(), 8u);
    EXPECT_EQ(loop.front(), loop.back());
    EXPECT_EQ(none.salt(), 1);
}

TEST(CourseMiniature, StationsBelongToExactlyOnePiece)
{
    struct Row {
        double arcOffset, length, spacing;
        // The station's number along the whole course, paired with its distance from the start of
        // this piece.
        std::vector<std::pair<std::int64_t, double>> expected;
    };
    // Stations lie at multiples of the spacing on the whole course, and a piece owns those from
    // its offset up to, but not including, its end. The piece from 14 to 28 has station 1 and
    // leaves station 2 to its successor, the one from 10 to 14 has none, and a spacing of 0 gives
    // none at all.
    const Row rows[] = {
        {0.0, 30.0, 14.0, {{0, 0.0}, {1, 14.0}, {2, 28.0}}},
        {14.0, 14.0, 14.0, {{1, 0.0}}},  // a station at local arc 0 belongs to the later piece
        {10.0, 4.0, 14.0, {}},
        {5.0, 30.0, 0.0, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ForestMiniatures::stations(row.arcOffset, row.length, row.spacing), row.expected) << row.arcOffset;
}

TEST(CourseMiniature, TrailFollowsArcLengthWhateverTheSegmentsAndAcrossPieces)
{
    const MiniatureContext c = contextAt(0xABCDEF);
    const MiniatureOps coarse = ForestMiniatures::trail({c, {{0.0, 0.0}, {200.0, 0.0}}, 30.0, {}});
    // The added points lie on the same straight line, so the arc lengths agree and only the number
    // of segments differs.
    const MiniatureOps fine = ForestMiniatures::trail({c, {{0.0, 0.0}, {13.0, 0.0}, {70.0, 0.0}, {71.5, 0.0}, {200.0, 0.0}}, 30.0, {}});
    EXPECT_EQ(fine.wash, coarse.wash);
    ASSERT_FALSE(coarse.wash.empty());

    // Cut in two, the washes of the pieces are those of the whole.
    const MiniatureOps first = ForestMiniatures::trail({c, {{0.0, 0.0}, {96.0, 0.0}}, 30.0, {std::nullopt, ForestPoint{97.0, 0.0}}});
    // The second piece starts at arc 30 + 96 = 126, which keeps its stations numbered as in the
    // whole. The last pair holds the neighbouring point beyond each cut end.
    const MiniatureOps second = ForestMiniatures::trail({c, {{96.0, 0.0}, {200.0, 0.0}}, 126.0, {ForestPoint{95.0, 0.0}, std::nullopt}});
    std::vector<PlateOp> joined = first.wash;
    joined.insert(joined.end(), second.wash.begin(), second.wash.end());
    EXPECT_EQ(joined, coarse.wash);
}

TEST(CourseMiniature, SharpCornersBreakTheRutsOnly)
{
    // Out 50 points and sharply back: the ruts stop 2 points before the corner and start again 2 after it.
    const auto pieces = ForestMiniatures::splitAtCorners({{0.0, 0.0}, {50.0, 0.0}, {10.0, 8.0}}, 100.0);
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(pieces[0].first.back(), (ForestPoint{48.0, 0.0}));
    EXPECT_EQ(pieces[0].second, 100.0);
    // The second piece starts at the offset 100, plus 50 to the corner, plus the gap of 2.
    EXPECT_NEAR(pieces[1].second, 152.0, 1e-9);
    // This bend turns by about 37 degrees and stays in one piece, while the one above turns by
    // about 169.
    EXPECT_EQ(ForestMiniatures::splitAtCorners({{0.0, 0.0}, {50.0, 0.0}, {90.0, 30.0}}, 0.0).size(), 1u);
}

TEST(CourseMiniature, UnseenWaterKeepsItsWashButNoBankDrawing)
{
    const std::vector<ForestPoint> spine{{0.0, 0.0}, {60.0, 20.0}, {180.0, 10.0}, {260.0, 40.0}};
    for (auto kind : {ReachMiniature::Kind::river, ReachMiniature::Kind::lakeShore}) {
        const ReachMiniature seen{contextAt(91), kind, spine, 40.0, {}, {}};
        ReachMiniature unseen = seen;
        // Sight is 0 all along the course here. In the other request the function is unset, and
        // the banks are drawn.
        unseen.sight = [](double) { return 0.0; };
        const MiniatureOps a = ForestMiniatures::reach(seen);
        const MiniatureOps b = ForestMiniatures::reach(unseen);
        EXPECT_FALSE(a.ink.empty());
        EXPECT_TRUE(b.ink.empty());
        // The washes must be equal and not merely present: leaving out the banks may not shift the
        // draws that place the water.
        EXPECT_EQ(a.wash, b.wash);
        EXPECT_FALSE(a.wash.empty());
        for (const PlateOp& op : a.wash)
            EXPECT_EQ(std::get<WashStampOp>(op).token, ForestInkToken::washWater);
    }
}
