/*
 * Builds the drawing of one tree as a list of ops: tree() fixes a frame, draws the line form on a
 * Pen, then lays canopy, shadow, blossom or fruit, and litter around that frame. The helpers take
 * their chances and offsets from the pen's one generator, so a draw added, dropped or moved shifts
 * what comes after it for the same seed. Single stamps go through placeStamp, which draws from a
 * generator handed in by the caller. Litter colour is chosen either by closeness to the domain's
 * land colour or by weights that shift with the season.
 */
#include "forest/ForestInkToken.h"
#include "forest/ForestSeason.h"
#include "forest/ForestTreeParts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::ForestMiniatures {

namespace {

using Family = ForestWashStamp::Family;

// Evergreens skip the bareness test in canopyWash. Columnar is missing here although isStacked has
// it, so a columnar tree gets the two-part wash but can still stand bare.
bool isEvergreen(TreeGlyph g) { return g == TreeGlyph::conifer || g == TreeGlyph::spire; }
bool isFruiting(TreeGlyph g) {
    return g == TreeGlyph::broad || g == TreeGlyph::flowering || g == TreeGlyph::twisted || g == TreeGlyph::shrub;
}
bool isStacked(TreeGlyph g) { return g == TreeGlyph::conifer || g == TreeGlyph::spire || g == TreeGlyph::columnar; }

// Leaves the canopy unpainted by chance as the season turns bare, otherwise lays two clusters down
// a stacked form or one near the top of a round one.
void canopyWash(Pen& pen, const TreeFrame& fr, TreeGlyph glyph, ForestInkToken token, int season) {
    const double fraction = ForestSeason::yearFraction(season);
    if (!isEvergreen(glyph)) {
        // A bareness of 1 leaves the crown unpainted with chance 0.7. At zero no draw is taken, so
        // the later parts of the same seed can differ between seasons.
        const double bare = 0.7 * ForestSeason::bareness(fraction);
        if (bare > 0.0 && pen.rng().unit() < bare)
            return;
    }
    const double c = fr.crown;
    if (isStacked(glyph)) {
        // The stacked range runs from half a crown below the top to 0.24 of the height above the
        // base. With top 60, base 100 and crown 10, m is 65 and h is 25.4, so the narrower cluster
        // sits at about 69.6 and the wider one at about 83.3.
        const double m = fr.top.y + 0.5 * c;
        const double h = fr.base.y - 0.24 * fr.height - m;
        const double ya = m + 0.18 * h;
        pen.washCluster(Family::canopy, token, fr.top.x, ya, 0.92 * c, 0.28, 0.38, 0.0, ya);
        const double yb = m + 0.72 * h;
        pen.washCluster(Family::canopy, token, fr.base.x + 0.4 * fr.leanShift, yb, 1.05 * c, 0.28, 0.38, 0.0, yb);
        return;
    }
    // As y grows down, the larger lift sets the wash of weeping and shrub forms lower in the
    // crown.
    const double lift = glyph == TreeGlyph::weeping || glyph == TreeGlyph::shrub ? 0.24 : 0.1;
    const double y = fr.top.y + lift * c;
    pen.washCluster(Family::canopy, token, fr.top.x, y, c, 0.33, 0.43, 0.0, y);
}

// Moves the wash up to 0.15 of the crown radius off centre on either axis, then scatters three
// tiny arcs at 0.2 to 0.9 of the radius around the unmoved centre, flattened vertically by 0.82.
void blossom(Pen& pen, double x, double y, double crownRadius) {
    const double u1 = pen.rng().unit();
    const double u2 = pen.rng().unit();
    const double cx = x + 0.3 * crownRadius * (u1 - 0.5);
    const double cy = y + 0.3 * crownRadius * (u2 - 0.5);
    pen.washCluster(Family::canopy, ForestInkToken::washBlossom, cx, cy, 0.72 * crownRadius, 0.2, 0.27, 0.0, cy);
    for (int i = 0; i < 3; ++i) {
        const double a = pen.rng().unit();
        const double d = pen.rng().unit();
        const double w = pen.rng().unit();
        const double theta = 2.0 * std::numbers::pi * a;
        const double dist = (0.2 + 0.7 * d) * crownRadius;
        const ForestPoint p0{x + dist * std::cos(theta), y + 0.82 * dist * std::sin(theta)};
        pen.stroke(bowedArc(p0, {p0.x + 0.7, p0.y + 0.4}, 0.5), ForestInkToken::ink, 0.9 + 0.5 * w, 0.18, 0.45, 0.9);
    }
}

// A catalogue stamp of the family at an ink radius, its opacity from a base and a spread.
void placeStamp(Pen& pen, ForestRandom& g, Family family, ForestPoint centre, double inkRadius, double rotationSpread,
                double opacityBase, double opacitySpread, bool skipOne, ForestInkToken token, bool fineDetail, bool bedFeature) {
    // The draws from g run in a fixed order: stamp, rotation, opacity. An empty family or a radius
    // of zero or less returns before any of them.
    const std::vector<int> list = ForestWashStamp::indices(family);
    if (list.empty() || inkRadius <= 0.0)
        return;
    const int index = list[static_cast<std::size_t>(g.next() % list.size())];
    const ForestWashStamp& entry = ForestWashStamp::catalogue()[static_cast<std::size_t>(index)];
    WashStampOp op;
    op.stampIndex = index;
    op.center = centre;
    // Dividing by the stamp's own d[0] evens out stamps of different extent: an inkRadius of 1
    // gives 128 / 34, about 3.76, for a stamp whose d[0] is 34.
    op.radius = inkRadius * 128.0 / entry.d[0];
    // The rotation draw is still spent when the stamp stays upright, so the opacity below gets the
    // same draw either way.
    if (skipOne) {
        g.unit();
        op.rotation = 0.0;
    } else {
        op.rotation = (2.0 * g.unit() - 1.0) * rotationSpread;
    }
    // A stamp with a low d[5] is laid more strongly to make up for it. The floor of 0.35 limits
    // that gain to under threefold, and the result is capped at 1.
    op.opacity = std::min((opacityBase + opacitySpread * g.unit()) / std::max(entry.d[5], 0.35), 1.0);
    op.token = token;
    op.zAnchorY = pen.anchorY().value_or(centre.y);
    op.aspect = 1.0;
    op.isFineDetail = fineDetail;
    op.isBedFeature = bedFeature;
    pen.appendWashes({op});
}

// Sets a half ring of fruit on one side of the trunk, bulging away from it, and for kinds other
// than the nut adds a faint large stamp over the crown.
void fruit(Pen& pen, double x, double y, double crownRadius, double trunkWidth) {
    ForestRandom& rng = pen.rng();
    // At least three fruits, which keeps the divisions by n - 1 below away from zero.
    const int n = 3 + static_cast<int>(rng.intIn(0, 2));
    const int kind = fruitKinds()[static_cast<std::size_t>(rng.intIn(0, 2))];
    constexpr ForestInkToken kTokens[3] = {ForestInkToken::washFruit, ForestInkToken::washFruitAmber, ForestInkToken::washNut};
    const ForestInkToken token = kTokens[kind];
    const bool nut = kind == 2;
    const double sizeFactor = nut ? 0.62 : 1.0;
    const double side = rng.unit() < 0.5 ? -1.0 : 1.0;
    // The room between the trunk, with a margin of 2, and 0.85 of the crown radius. A crown too
    // narrow for its trunk gives 0, and the radius test below then ends the work.
    const double span = std::max(0.85 * crownRadius - (trunkWidth + 2.0), 0.0);
    const double reach = 0.42 * span;
    // The sine term is half the distance between neighbours on the ring at the smallest rho, 0.92,
    // so fruits of this radius do not overlap. Crown 10 and trunkWidth 1 give a span of 5.5; with
    // n = 3 the cap of 0.15 * span wins, giving 0.825. A nut shrinks that to 0.51 and nothing is
    // drawn.
    const double fruitRadius = sizeFactor * std::min(0.92 * reach * std::sin(std::numbers::pi / (2.0 * (n - 1))), 0.15 * span);
    if (fruitRadius < 0.8)
        return;
    const double u2 = rng.unit();
    const double u3 = rng.unit();
    const double u4 = rng.unit();
    const ForestPoint row{x + side * (trunkWidth + 2.0 + fruitRadius + 0.14 * span * u2), y + 0.14 * span * u3};
    const double tilt = (u4 - 0.5) * std::numbers::pi / 6.0;
    // Alpha sweeps half a turn centred on baseAngle, to the right for side 1 and to the left for
    // side -1, with a tilt of at most 15 degrees.
    const double baseAngle = side > 0.0 ? 0.0 : std::numbers::pi;
    for (int i = 0; i < n; ++i) {
        const double alpha = static_cast<double>(i) / (n - 1) * std::numbers::pi - std::numbers::pi / 2.0 + baseAngle + tilt;
        const double rho = 0.92 + 0.16 * rng.unit();
        const double q = rng.unit();
        const ForestPoint centre{row.x + std::cos(alpha) * rho * reach, row.y + std::sin(alpha) * rho * reach};
        // The choice of stamp, its turn and its opacity come from g. The 3.76 undoes the factor
        // 128 / d[0] in placeStamp, whose fruit stamps have d[0] of 33 to 35, so op.radius comes
        // out near 0.7 to 1.0 of fruitRadius.
        ForestRandom g(pen.saltedSeed());
        placeStamp(pen, g, Family::fruit, centre, (0.7 + 0.3 * q) * fruitRadius / 3.76, 0.5, 0.55, 0.2, false, token, nut, false);
    }
    if (!nut) {
        ForestRandom g(pen.saltedSeed());
        placeStamp(pen, g, Family::fruit, {x, y}, 0.72 * crownRadius, 0.5, 0.13, 0.03, false, token, false, false);
    }
}

// At a fade of 1 a tree has litter with chance 0.55; at zero it returns without a draw. The patch
// lies 0.5 to 0.8 of a crown radius below the base point and keeps its stamp upright.
void litter(Pen& pen, PracticeDomain domain, int season, double x, double y, double crownRadius) {
    const double amount = ForestSeason::fade(ForestSeason::yearFraction(season));
    if (!(amount > 0.0) || !(pen.rng().unit() < 0.55 * amount))
        return;
    const ForestInkToken token = litterToken(domain, season, pen.rng());
    ForestRandom g(pen.saltedSeed());
    const double e1 = pen.rng().unit();
    const double e2 = pen.rng().unit();
    const double e3 = pen.rng().unit();
    const ForestPoint centre{x + 0.6 * crownRadius * (e2 - 0.5), y + crownRadius * (0.5 + 0.3 * e1)};
    placeStamp(pen, g, Family::cushion, centre, (0.45 + 0.2 * e3) * crownRadius, 0.0, 0.35, 0.15, true, token, false, true);
}

}  // namespace

// The values index kTokens in fruit(), where 2 also selects the smaller nut, so they must stay
// within 0 to 2.
const std::array<int, 3>& fruitKinds() {
    static constexpr std::array<int, 3> kinds{0, 1, 2};
    return kinds;
}

// Picks whichever of three litter colours lies closest to the domain's land colour, or nothing
// when that land token has fewer than three seasonal keyframes.
std::optional<ForestInkToken> nearestLitterToken(PracticeDomain domain) {
    // Relies on the land tokens following landAttention in the same order as PracticeDomain;
    // reordering either enum would pair domains with the wrong colour.
    const auto land = static_cast<ForestInkToken>(static_cast<int>(ForestInkToken::landAttention) + static_cast<int>(domain));
    const auto frames = ForestInk::seasonalKeyframes(land);
    if (!frames || frames->first.size() < 3)
        return std::nullopt;
    const ForestSeason::Triple reference = ForestSeason::oklab(frames->first.at(2));
    // Squared distance in OKLab, enough for comparing. A seasonal token is measured at the fixed
    // fraction 171 / 365, so the pick does not change with the season.
    const auto distance = [&](ForestInkToken token) {
        const auto own = ForestInk::seasonalKeyframes(token);
        const QString hex = own ? ForestSeason::blendHex(own->first, 171.0 / 365.0) : ForestInk::hexPair(token).first;
        const ForestSeason::Triple c = ForestSeason::oklab(hex);
        double sum = 0.0;
        for (std::size_t i = 0; i < 3; ++i)
            sum += (c[i] - reference[i]) * (c[i] - reference[i]);
        return sum;
    };
    // The comparisons are strict, so a tie keeps the earlier candidate: ochre, then amber, then
    // umber.
    ForestInkToken pick = ForestInkToken::washOchre;
    if (distance(ForestInkToken::washOchre) > distance(ForestInkToken::washFruitAmber))
        pick = ForestInkToken::washFruitAmber;
    if (distance(pick) > distance(ForestInkToken::litterUmber))
        pick = ForestInkToken::litterUmber;
    return pick;
}

// Takes the nearest colour with chance 0.6. The rest of the time, or when there is no nearest
// colour, it draws by weight.
ForestInkToken litterToken(PracticeDomain domain, int season, ForestRandom& rng) {
    if (rng.unit() < 0.6)
        if (const auto nearest = nearestLitterToken(domain))
            return *nearest;
    const double fraction = ForestSeason::yearFraction(season);
    // Climbs from 0 at fraction 0.62 to 1 after another 0.43 of the year, wrapping past the year's
    // end: 0.835 gives 0.5. Fractions from 0.05 up to just under 0.62 clamp to 1.
    const double a = std::clamp(std::fmod(fraction - 0.62 + 1.0, 1.0) / 0.43, 0.0, 1.0);
    const double amber = 0.8 + 0.6 * a;
    const double umber = 0.15 + 0.35 * a;
    // Ochre, amber and umber weigh 1, amber and umber, taken off the draw in turn. With a = 1 the
    // sum is 2.9; a draw of 0.5 gives 1.45 - 1 = 0.45, which is within the 1.4 of amber.
    const double l = rng.unit() * (1.0 + amber + umber) - 1.0;
    if (l <= 0.0)
        return ForestInkToken::washOchre;
    if (l - amber <= 0.0)
        return ForestInkToken::washFruitAmber;
    return ForestInkToken::litterUmber;
}

MiniatureOps tree(const TreeMiniature& request) {
    const MiniatureContext& c = request.context;
    const TreeGlyph glyph = glyphOf(request);
    Pen pen(c.seed, c.anchor.y, false);
    // The frame comes before any part, since they all read its base, top and crown, and its three
    // draws stand ahead of theirs in the stream.
    const TreeFrame frame = TreeFrame::make(request, glyph, pen.rng());
    pen.groundTicks(frame.base.x, frame.base.y, std::max(frame.trunkWidth, 0.22 * frame.crown));
    drawForm(pen, glyph, frame);
    canopyWash(pen, frame, glyph, c.washToken, c.season);

    // One draw decides the side on which the shadow falls, 0.42 of a crown from the base.
    const double shadowSide = pen.rng().unit();
    const double shadowY = frame.base.y + 2.2;
    const double shadowX = shadowSide < 0.5 ? frame.base.x - 0.42 * frame.crown : frame.base.x + 0.42 * frame.crown;
    pen.washCluster(Family::shadow, ForestInkToken::shadow, shadowX, shadowY, 0.62 * frame.crown, c.isSettled ? 0.16 : 0.12,
                    c.isSettled ? 0.22 : 0.17, 0.0, shadowY);
    if (c.isSettled) {
        pen.washCluster(Family::ground, ForestInkToken::washMoss, frame.base.x, frame.base.y + 1.0, 0.75 * frame.crown, 0.11, 0.18,
                        0.0, frame.base.y + 1.0);
        leafFlecks(pen, 3, frame.top.x, frame.top.y, 0.8 * frame.crown, 1.0);
    }

    // Blossom and fruit exclude each other. A flowering tree blossoms with chance 0.45, and the
    // fruit draw is taken only if it did not, so it goes on to fruit() with chance 0.55 * 0.5 =
    // 0.275.
    bool blossomed = false;
    if (glyph == TreeGlyph::flowering && pen.rng().unit() < 0.45) {
        blossom(pen, frame.top.x, frame.top.y, frame.crown);
        blossomed = true;
    }
    if (!blossomed && isFruiting(glyph) && pen.rng().unit() < 0.5)
        fruit(pen, frame.top.x, frame.top.y, frame.crown, std::max(frame.trunkWidth, frame.inkWidth));
    // Litter comes last, so its season-dependent draws cannot disturb the other parts.
    litter(pen, request.domain, c.season, frame.base.x, frame.base.y, frame.crown);
    return pen.ops();
}

}  // namespace mirn::ForestMiniatures
