/*
 * Tests the pieces a forest drawing is built from: line geometry, ink strokes and flecks, colours
 * and their seasonal blends, growth progress, unseen sessions and planted beds. Most are functions
 * whose result depends on their arguments alone, so the tests use small inputs with results worked
 * out by hand, or call twice and expect equality. Where a seed or hash decides the shape, they
 * check ranges and counts instead of exact values. The session test also goes through a store,
 * where a mark must be set before it can be read.
 */
#include "forest/ForestBeds.h"
#include "forest/ForestFixtures.h"
#include "forest/ForestInkToken.h"
#include "forest/ForestMaturity.h"
#include "forest/ForestPolyline.h"
#include "forest/ForestSeason.h"
#include "forest/ForestSurfaces.h"
#include "forest/ForestWashStamp.h"
#include "forest/InkBrush.h"
#include "practices/PracticeStoreFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

using namespace mirn;

namespace {

std::vector<double> xsOf(const std::vector<ForestPoint>& line) {
    std::vector<double> xs;
    for (const auto& p : line)
        xs.push_back(p.x);
    return xs;
}

}  // namespace

TEST(ForestPolyline, ResamplingKeepsExactSpacingAndTheEnd)
{
    // Samples fall at 0, 4 and 8, and the end is added although only 2 units remain.
    EXPECT_EQ(xsOf(ForestPolyline::resampled({{0, 0}, {10, 0}}, 4)), (std::vector<double>{0, 4, 8, 10}));
    // The repeated point adds no length, and the distance carries on across it: the sample at 4
    // lies 1 past the joint at 3.
    EXPECT_EQ(xsOf(ForestPolyline::resampled({{0, 0}, {3, 0}, {3, 0}, {7, 0}}, 2)), (std::vector<double>{0, 2, 4, 6, 7}));
    // Here 8 is an exact multiple of the step, so the end must not appear twice.
    EXPECT_EQ(xsOf(ForestPolyline::resampled({{0, 0}, {8, 0}}, 4)), (std::vector<double>{0, 4, 8}));
    const std::vector<ForestPoint> line{{0, 0}, {1, 1}};
    // A step of zero would never advance and NaN fails every comparison, so both return the line
    // as it came.
    EXPECT_EQ(ForestPolyline::resampled(line, 0), line);
    EXPECT_EQ(ForestPolyline::resampled(line, std::nan("")), line);
}

TEST(ForestPolyline, NormalsLengthsPointsAndSmoothing)
{
    EXPECT_TRUE(ForestPolyline::normals({}).empty());
    // A single point has no direction, so the normal falls back to straight up the page; the same
    // happens when both points coincide.
    EXPECT_EQ(ForestPolyline::normals({{3, 3}}), (std::vector<ForestPoint>{{0, -1}}));
    // The normal is the direction (dx, dy) turned to (-dy, dx), hence (-0, 1) for a line to the
    // right. Negative and positive zero compare equal, so the sign of the zero is not tested.
    EXPECT_EQ(ForestPolyline::normals({{0, 0}, {2, 0}}), (std::vector<ForestPoint>{{-0.0, 1}, {-0.0, 1}}));
    EXPECT_EQ(ForestPolyline::normals({{1, 1}, {1, 1}}), (std::vector<ForestPoint>{{0, -1}, {0, -1}}));

    const std::vector<ForestPoint> l{{0, 0}, {3, 4}, {3, 10}};
    EXPECT_EQ(ForestPolyline::length(l), 11.0);
    EXPECT_EQ(ForestPolyline::length({{1, 1}}), 0.0);
    EXPECT_EQ(ForestPolyline::point(l, 0), l.front());
    EXPECT_EQ(ForestPolyline::point(l, -3), l.front());
    // The first segment is 5 long, so 7.5 lies 2.5 into the second: y = 4 + 2.5 = 6.5. Distances
    // before the start or past the end are held to the end points.
    EXPECT_EQ(ForestPolyline::point(l, 7.5), (ForestPoint{3, 6.5}));
    EXPECT_EQ(ForestPolyline::point(l, 50), l.back());
    EXPECT_EQ(ForestPolyline::point({}, 5), (ForestPoint{0, 0}));

    EXPECT_EQ(ForestPolyline::smoothed({{0, 0}, {5, 5}}, 4), (std::vector<ForestPoint>{{0, 0}, {5, 5}}));
    const auto smooth = ForestPolyline::smoothed(l, 4);
    // Two segments of 4 steps each, plus the starting point, make 9 points, so the input points
    // sit at indices 0, 4 and 8.
    ASSERT_EQ(smooth.size(), 9u);
    EXPECT_EQ(smooth[4], l[1]);  // every segment ends on its input point
    EXPECT_EQ(smooth[8], l[2]);

    const auto phases = ForestPolyline::wobblePhases(3);
    for (double p : phases) {
        EXPECT_GE(p, 0.0);
        EXPECT_LT(p, 2.0 * std::numbers::pi);
    }
    EXPECT_NE(ForestPolyline::wobblePhases(4), phases);
}

TEST(InkBrush, StrokesCutTheLineIntoSeparateRuns)
{
    InkBrush::Line line;
    line.polyline = {{0, 0}, {400, 0}, {400, 300}};
    line.seed = 17;
    line.width = 2.0;
    line.wobble = 1.5;
    line.gapChance = 0.3;
    const auto strokes = InkBrush::brushStrokes(line);
    ASSERT_GT(strokes.size(), 5u);
    for (std::size_t i = 0; i < strokes.size(); ++i) {
        const auto& s = strokes[i];
        EXPECT_GE(s.points.size(), 2u);
        EXPECT_LE(s.points.size(), 21u);
        EXPECT_GE(s.width, 0.7 * 2.0);  // no reveal: (u × 0.6 + 0.7) × width
        EXPECT_LT(s.width, 1.3 * 2.0);
        EXPECT_GE(s.opacity, 0.45);
        EXPECT_LT(s.opacity, 0.9);
        double maxY = -1e9;
        for (const auto& p : s.points)
            maxY = std::max(maxY, p.y);
        // The anchor is the lowest point on the page, taken from the points alone, while the
        // bounds add half the width for the thickness of the line.
        EXPECT_EQ(s.zAnchorY, maxY);
        EXPECT_EQ(s.bounds.maxY, maxY + s.width / 2.0);
        if (i > 0) {
            EXPECT_NE(strokes[i - 1].points.back(), s.points.front());  // a pen lift between runs
        }
    }
    EXPECT_EQ(InkBrush::brushStrokes(line), strokes);
    // The offset takes part in shaping the strokes, so the same line and seed with another offset
    // draw differently.
    line.arcOffset = 40.0;
    EXPECT_NE(InkBrush::brushStrokes(line), strokes);

    // Shorter than a step: its two end points make one stroke.
    line.polyline = {{0, 0}, {2, 0}};
    EXPECT_EQ(InkBrush::brushStrokes(line).size(), 1u);
    line.polyline = {{0, 0}};
    EXPECT_TRUE(InkBrush::brushStrokes(line).empty());
}

TEST(InkBrush, RevealThinsAndHides)
{
    InkBrush::Line line;
    line.polyline = {{0, 0}, {600, 0}};
    line.seed = 5;
    line.width = 3.0;
    line.reveal = [](double) { return 0.0; };
    EXPECT_TRUE(InkBrush::brushStrokes(line).empty());

    // Revealed up to arc 200 only: nothing drawn beyond it, and the partly revealed strokes are thinner.
    line.reveal = [](double s) { return s <= 200.0 ? 0.5 : 0.0; };
    const auto partial = InkBrush::brushStrokes(line);
    ASSERT_FALSE(partial.empty());
    for (const auto& s : partial) {
        // The points end near arc 200, but the bounds also include half the width, so the limit
        // leaves a full width of room.
        EXPECT_LE(s.bounds.maxX, 200.0 + s.width);
        // The greatest unrevealed width is 1.3 × 3 = 3.9; a reveal of 0.5 cuts it to at most 0.7
        // of that, about 2.73.
        EXPECT_LT(s.width, (1.3 * 3.0) * 0.7 + 1e-12);
    }
}

TEST(InkBrush, FlecksNeedFourSamples)
{
    EXPECT_TRUE(InkBrush::flecks({{0, 0}, {8, 0}}, 3, ForestInkToken::ink, 4).empty());  // 3 samples
    const auto one = InkBrush::flecks({{0, 0}, {12, 0}}, 3, ForestInkToken::ink, 4);      // 4 samples
    ASSERT_EQ(one.size(), 1u);
    EXPECT_GE(one[0].width, 0.3);
    EXPECT_LT(one[0].width, 0.6);
    const auto many = InkBrush::flecks({{0, 0}, {200, 0}}, 3, ForestInkToken::washMoss, 4);
    // 200 units in steps of 4 give 51 samples, and 8.16 rounds to 8. The same rule fits the cases
    // above: 4 × 0.16 = 0.64 rounds to one fleck, 3 × 0.16 = 0.48 to none.
    EXPECT_EQ(many.size(), 8u);  // round(51 × 0.16)
    EXPECT_EQ(many[0].token, ForestInkToken::washMoss);
}

TEST(ForestInkPalette, StoredAndDerivedColours)
{
    using T = ForestInkToken;
    const struct {
        T token;
        const char* light;
        const char* dark;
    } rows[] = {
        {T::paper, "ECE5D4", "27211B"},       {T::ink, "4A3F2F", "D8CDB8"},       {T::bloomCream, "F2ECDA", "2D291B"},
        {T::bloomBlue, "4A6BA8", "08245B"},   {T::litterGold, "C9B15E", "3B2500"}, {T::bedFoliage, "76855B", "222E05"},
    };
    for (const auto& row : rows) {
        const auto [light, dark] = ForestInk::hexPair(row.token);
        EXPECT_EQ(light, QLatin1String(row.light));
        EXPECT_EQ(dark, QLatin1String(row.dark)) << row.light;
    }
    EXPECT_EQ(ForestInk::color(T::paper, false), QColor(QStringLiteral("#ECE5D4")));
    EXPECT_EQ(ForestInk::color(T::paper, true), QColor(QStringLiteral("#27211B")));
    const QColor shadow = ForestInk::color(T::shadow, true);
    // QColor::rgb() reports an opaque value, so this compares the colour alone: a shadow is the
    // dark ink colour, with its transparency checked on the next line.
    EXPECT_EQ(shadow.rgb(), QColor(QStringLiteral("#D8CDB8")).rgb());
    EXPECT_NEAR(shadow.alphaF(), 0.12, 0.003);
    EXPECT_NEAR(ForestInk::color(T::inkFaint, false).alphaF(), 0.45, 0.003);

    for (const T token : ForestInk::allTokens()) {
        // This relies on the land tokens standing together in the enum, from landAttention to
        // landWorld. A token of another kind put between them would be expected to have keyframes.
        const bool land = token >= T::landAttention && token <= T::landWorld;
        EXPECT_EQ(ForestInk::seasonalKeyframes(token).has_value(), land);
    }
    const auto craft = ForestInk::seasonalKeyframes(T::landCraft);
    EXPECT_EQ(craft->first, (QStringList{"A3A96A", "9A9E63", "B8763A", "A2947C"}));
    // The dark keyframes are computed from the light ones, so changing a light colour moves its
    // dark partner as well.
    EXPECT_EQ(craft->second[0], ForestInk::derivedDark(QStringLiteral("A3A96A")));
    // The plain colour of a land token is its midsummer blend, close to the summer keyframe.
    const QColor summer = ForestInk::color(T::landCraft, false);
    EXPECT_NEAR(summer.red(), 0x9A, 3);
    EXPECT_NEAR(summer.green(), 0x9E, 3);

    EXPECT_NEAR(ForestInk::frameStroke(false).alphaF(), 0.12, 0.003);
    EXPECT_EQ(ForestInk::frameStroke(true).rgb(), QColor(Qt::black).rgb());
}

TEST(ForestSeason, RampWrapsAndPassesThroughItsKeyframes)
{
    const QStringList frames{"93A86B", "8FA06A", "C9A06A", "A79C86"};
    EXPECT_EQ(ForestSeason::blendHex(frames, 0.47), QStringLiteral("8FA06A"));
    EXPECT_EQ(ForestSeason::blendHex(frames, 0.72), QStringLiteral("C9A06A"));
    // Only the fraction of the year counts, so whole years drop out. Negative values must wrap
    // upwards too: -0.875 is the same moment as 0.125.
    EXPECT_EQ(ForestSeason::blendHex(frames, 0.25), ForestSeason::blendHex(frames, 1.25));
    EXPECT_EQ(ForestSeason::blendHex(frames, 0.125), ForestSeason::blendHex(frames, -0.875));
    // Blending equal keyframes must return the same hex digits, so converting there and back may
    // not shift a channel by rounding.
    EXPECT_EQ(ForestSeason::blendHex({"ABCDEF", "ABCDEF", "ABCDEF", "ABCDEF"}, 0.6), QStringLiteral("ABCDEF"));
    // Five digits are not a valid colour, with or without the hash sign, and give zeros.
    EXPECT_EQ(ForestSeason::oklab(QStringLiteral("#ABCDE")), (ForestSeason::Triple{0, 0, 0}));
    EXPECT_EQ(ForestSeason::oklab(QStringLiteral("ABCDE")), (ForestSeason::Triple{0, 0, 0}));
    EXPECT_EQ(ForestSeason::bloom(0.2), 0.0);
    EXPECT_EQ(ForestSeason::bloom(0.72), 0.0);
    EXPECT_EQ(ForestSeason::bloom(0.3), 1.0);
    EXPECT_EQ(ForestSeason::fade(0.5), 0.0);
    EXPECT_EQ(ForestSeason::fade(0.78), 1.0);
}

TEST(ForestMaturity, ProgressAgainstThePace)
{
    using P = ForestMaturity::Pace;
    // The rows imply full growth at 500 hours for a year, 2000 for a decade and 10000 for a
    // lifetime: 250 / 2000 = 0.125. Progress stops at 1, so 20000 hours on the lifetime pace give
    // 1, and NaN does as well. There is no lower limit: -50 / 500 = -0.1. The fixed pace stays at
    // 0.
    const struct {
        P pace;
        double hours;
        double progress;
    } rows[] = {
        {P::year, 250, 0.5},   {P::decade, 250, 0.125}, {P::lifetime, 250, 0.025}, {P::fixed, 250, 0.0},
        {P::lifetime, 20000, 1.0}, {P::year, 0, 0.0},   {P::decade, std::nan(""), 1.0}, {P::year, -50, -0.1},
    };
    for (const auto& row : rows)
        EXPECT_EQ(ForestMaturity::progress(row.pace, row.hours), row.progress) << row.hours;
    // Monotone in practised time for every pace.
    for (const P pace : ForestMaturity::allPaces()) {
        EXPECT_EQ(ForestMaturity::paceFromRaw(ForestMaturity::rawValue(pace)), pace);
        double previous = -1.0;
        // Running to 12000 hours passes the 10000 of the slowest growing pace, so the flat stretch
        // at 1 is included.
        for (double hours = 0; hours <= 12000; hours += 37.5) {
            const double now = ForestMaturity::progress(pace, hours);
            EXPECT_GE(now, previous);
            previous = now;
        }
    }
    EXPECT_FALSE(ForestMaturity::paceFromRaw(QStringLiteral("Year")));
    // The two zeros compare equal but differ in their bits, so a hash of the raw bits would
    // separate equal values.
    EXPECT_EQ((ForestMaturity{-0.0, P::year}).hash(), (ForestMaturity{0.0, P::year}).hash());
}

TEST(ForestSurfaces, SessionsAfterTheMarkInSessionOrder)
{
    Habit a = test::forestPractice(1, PracticeDomain::body, 0);
    Habit b = test::forestPractice(2, PracticeDomain::world, 0);
    // Both logs are stored newest first, so the expected order comes only from sorting across the
    // practices.
    a.practiceLog = {test::forestSession(0x30, a.id, 3, 1), test::forestSession(0x20, a.id, 2, 1)};
    b.practiceLog = {test::forestSession(0x21, b.id, 2, 1), test::forestSession(0x10, b.id, 1, 1)};
    auto ids = [](const std::vector<HabitSession>& sessions) {
        std::vector<QUuid> out;
        for (const auto& s : sessions)
            out.push_back(s.id);
        return out;
    };
    using test::forestUuid;
    // Sessions are ordered by start and then by identifier, which puts 0x20 before 0x21 although
    // both start on day 2.
    EXPECT_EQ(ids(ForestSurfaces::sessionsAfter({a, b}, std::nullopt)), (std::vector<QUuid>{forestUuid(0x10), forestUuid(0x20), forestUuid(0x21), forestUuid(0x30)}));
    // The mark itself is shown already; a session at the same instant with a greater identifier is not.
    EXPECT_EQ(ids(ForestSurfaces::sessionsAfter({a, b}, std::make_pair(test::forestDay(2), forestUuid(0x20)))),
              (std::vector<QUuid>{forestUuid(0x21), forestUuid(0x30)}));
    // A deleted session still marks a point in time.
    EXPECT_EQ(ids(ForestSurfaces::sessionsAfter({a, b}, std::make_pair(test::forestDay(2.5), forestUuid(0x99)))), (std::vector<QUuid>{forestUuid(0x30)}));
    EXPECT_TRUE(ForestSurfaces::sessionsAfter({}, std::nullopt).empty());

    // Through the store: each surface keeps its own mark.
    test::PracticeStoreFixture fixture;
    auto store = fixture.open();
    // The mark on day 2.5 leaves only the session of day 3 for the map. The vignette has no mark
    // yet, so all four are new there.
    store->setLastSeen(test::forestDay(2.5), forestUuid(0x30), ForestSurface::map);
    EXPECT_EQ(ForestSurfaces::sessionsSinceLastSeen(ForestSurface::map, {a, b}, *store).size(), 1u);
    EXPECT_EQ(ForestSurfaces::sessionsSinceLastSeen(ForestSurface::vignette, {a, b}, *store).size(), 4u);
    EXPECT_EQ(ForestSurfaces::fromRaw(QStringLiteral("last_seen_map")), ForestSurface::map);
    EXPECT_FALSE(ForestSurfaces::fromRaw(QStringLiteral("map")));
}

TEST(ForestBeds, NoiseAndPlantingsFollowTheLattice)
{
    const ForestBeds::ValueNoise noise{77, 130.0};
    // On a lattice line the next lattice value has no weight.
    EXPECT_EQ(noise.value(3.0, 5.0), ForestBeds::ValueNoise::lattice(77, 3, 5));
    EXPECT_EQ(ForestBeds::prepare(1, 0).fields.size(), 0u);
    const auto prepared = ForestBeds::prepare(1, 6);
    ASSERT_EQ(prepared.fields.size(), 6u);
    EXPECT_EQ(prepared.fields[0].stretch, 2.2);

    // One lattice sample for 0...12: the frontier is asked about at most that sample and its companions.
    int asked = 0;
    // Returning no distance means that no trail is near. Companions may fall outside the
    // rectangle, so points are allowed up to 30 units from its centre at (6, 6).
    ForestBeds::plantings({0, 0, 12, 12}, prepared, [&](ForestPoint p) {
        ++asked;
        EXPECT_LT(std::hypot(p.x - 6.0, p.y - 6.0), 30.0);
        return std::optional<double>();
    });
    EXPECT_LE(asked, 24);

    // A wide rectangle grows beds; a trail everywhere keeps them all away.
    const ForestRect wide{-1200, -1200, 1200, 1200};
    const auto open = ForestBeds::plantings(wide, prepared, {});
    EXPECT_FALSE(open.empty());
    for (const auto& p : open) {
        EXPECT_GE(p.species, 0);
        EXPECT_LT(p.species, 6);
        EXPECT_GT(p.vigour, 0.0);
        EXPECT_LE(p.vigour, 1.0);
    }
    EXPECT_EQ(ForestBeds::plantings(wide, prepared, {}), open);
    // A trail 3 units from every point leaves no room for any bed.
    EXPECT_TRUE(ForestBeds::plantings(wide, prepared, [](ForestPoint) { return std::optional<double>(3.0); }).empty());
    // Halfway into the fade near a trail, no planting keeps more than half its vigour.
    const auto near = ForestBeds::plantings(wide, prepared, [](ForestPoint) { return std::optional<double>(21.5); });
    EXPECT_FALSE(near.empty());
    for (const auto& p : near)
        EXPECT_LE(p.vigour, 0.5);
}

TEST(ForestBeds, StampOperationsBySeason)
{
    int made = 0;
    for (std::uint64_t hash = 1; hash < 400; ++hash) {
        for (const auto& [bloom, fade] : {std::pair{0.8, 0.0}, std::pair{0.0, 0.9}}) {
            // The hash picks the species through its remainder by 6 and also varies the stamp.
            // Both seasons run for 399 hashes, 798 calls in all, and some may return nothing,
            // hence the count at the end.
            const auto op = ForestBeds::stampOps(static_cast<int>(hash % 6), hash * 0x9E37, {10, 20}, 0.7, bloom, fade);
            if (!op)
                continue;
            ++made;
            EXPECT_EQ(op->rotation, 0.0);
            EXPECT_EQ(op->aspect, 1.0);
            EXPECT_GT(op->radius, 0.0);
            EXPECT_LE(op->opacity, 1.0);
            EXPECT_EQ(op->zAnchorY, 20.0);
            EXPECT_TRUE(op->isBedFeature && op->isBedPlanting);
            const auto family = ForestWashStamp::catalogue()[static_cast<std::size_t>(op->stampIndex)].family;
            // While in bloom a planting uses a stamp of the bed family; when only fading it uses a
            // cushion.
            EXPECT_EQ(family, bloom > 0 ? ForestWashStamp::Family::bed : ForestWashStamp::Family::cushion);
        }
        // With neither bloom nor fade there is nothing to draw, and a planting of zero vigour
        // draws nothing even with both at full.
        EXPECT_FALSE(ForestBeds::stampOps(0, hash, {0, 0}, 0.7, 0.0, 0.0));
        EXPECT_FALSE(ForestBeds::stampOps(0, hash, {0, 0}, 0.0, 1.0, 1.0));
    }
    EXPECT_GT(made, 400);
}
