/*
 * Gathers the ink strokes and washes of one miniature in two separate lists, in the order of the
 * calls. Chance comes from the pen's running generator and from salted seeds, each made from the
 * pen's seed and a counter. Strokes use both, while brush lines, wash clusters and loops use only
 * a salted seed. The order of calls therefore decides which numbers a shape gets. The optional
 * anchor and the feature flag are applied to what is added.
 */
#include "forest/ForestPen.h"

#include "forest/ForestMiniatures.h"
#include "forest/ForestPolyline.h"
#include "forest/InkBrush.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mirn::ForestMiniatures {

Pen::Pen(std::uint64_t seed, std::optional<double> anchorY, bool asFeature)
    : m_seed(seed), m_anchorY(anchorY), m_asFeature(asFeature), m_rng(seed) {}

std::uint64_t Pen::saltedSeed() {
    // Counted up first, so the first seed uses salt 1 and the counter equals the number of seeds
    // taken.
    ++m_salt;
    return ForestRandom::fin((m_seed * ForestRandom::G) ^ static_cast<std::uint64_t>(m_salt));
}

// Shifts each point along its normal by a smooth wobble, then varies the width and opacity of the
// whole line once.
void Pen::stroke(const std::vector<ForestPoint>& points, ForestInkToken token, double width, double wobble, double opacityLow,
                 double opacityHigh) {
    if (points.size() < 2)
        return;
    const auto phases = ForestPolyline::wobblePhases(saltedSeed());
    const std::vector<ForestPoint> normals = ForestPolyline::normals(points);
    std::vector<ForestPoint> drawn;
    drawn.reserve(points.size());
    double along = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (i > 0)
            along += std::hypot(points[i].x - points[i - 1].x, points[i].y - points[i - 1].y);
        // The wobble depends on the distance along the undisturbed line, not on the point's index,
        // so unevenly spaced points still get an even tremor.
        const double offset = wobble * InkBrush::wobbleAt(along, phases);
        drawn.push_back({points[i].x + offset * normals[i].x, points[i].y + offset * normals[i].y});
    }
    const double u1 = m_rng.unit();
    const double u2 = m_rng.unit();
    InkStrokeOp op;
    // A factor from 0.7 to 1.3: a nominal width of 0.5 becomes 0.35 to 0.65.
    op.width = width * (0.7 + (1.3 - 0.7) * u1);
    op.opacity = opacityLow + (opacityHigh - opacityLow) * u2;
    ForestRect box{drawn[0].x, drawn[0].y, drawn[0].x, drawn[0].y};
    for (const ForestPoint& p : drawn) {
        box.minX = std::min(box.minX, p.x);
        box.minY = std::min(box.minY, p.y);
        box.maxX = std::max(box.maxX, p.x);
        box.maxY = std::max(box.maxY, p.y);
    }
    const double half = op.width / 2.0;
    // The line is centred on its points, so the ink reaches half its width beyond them.
    op.bounds = {box.minX - half, box.minY - half, box.maxX + half, box.maxY + half};
    op.zAnchorY = m_anchorY.value_or(box.maxY);
    op.token = token;
    op.sessionKey = 0;
    op.isFeature = m_asFeature;
    // The box must be finished by now, as moving empties the local list.
    op.points = std::move(drawn);
    m_ink.emplace_back(std::move(op));
}

void Pen::brush(const std::vector<ForestPoint>& points, ForestInkToken token, double width, double gapChance, double wobble) {
    InkBrush::Line line;
    line.polyline = points;
    line.seed = saltedSeed();
    line.token = token;
    line.width = width;
    line.gapChance = gapChance;
    line.wobble = wobble;
    line.step = 8.0;
    for (InkStrokeOp& s : InkBrush::brushStrokes(line)) {
        // Without an anchor, the strokes keep the depth key the brush gave them.
        if (m_anchorY)
            s.zAnchorY = *m_anchorY;
        s.isFeature = m_asFeature;
        m_ink.emplace_back(std::move(s));
    }
}

void Pen::washCluster(ForestWashStamp::Family family, ForestInkToken token, double x, double y, double radius,
                      double opacityLow, double opacityHigh, double rotation, double zAnchorFallback) {
    // Taken before the radius check, so a cluster that vanishes still uses up its salt and later
    // shapes keep their seeds.
    const std::uint64_t s = saltedSeed();
    if (radius <= 0.0)
        return;
    ForestRandom g(s);
    // Adds 14 to 26 percent, held between 4 and 10 units. A radius of 20 grows by 4 to 5.2; a
    // radius of 100 grows by 10.
    const double widened = radius + std::clamp(radius * (0.14 + 0.12 * g.unit()), 4.0, 10.0);
    appendWashes(ForestWashStamp::cluster(family, token, g, {x, y}, widened, opacityLow, opacityHigh, rotation,
                                          m_anchorY.value_or(zAnchorFallback)));
}

std::vector<PlateOp> Pen::washOps(const std::vector<WashStampOp>& stamps) const {
    std::vector<PlateOp> out;
    out.reserve(stamps.size());
    // Copies each stamp, so the flag can be set without touching the caller's list.
    for (WashStampOp stamp : stamps) {
        stamp.isFeature = m_asFeature;
        out.emplace_back(stamp);
    }
    return out;
}

void Pen::appendWashes(const std::vector<WashStampOp>& stamps) {
    for (PlateOp& op : washOps(stamps))
        m_wash.push_back(std::move(op));
}

void Pen::groundTicks(double x, double y, double size) {
    constexpr double sides[3] = {-1.0, 1.0, -1.0};
    // Two ticks to the left and one to the right. The side sets both position and direction, so
    // each runs away from the centre; with the same negative bow, the right one arches up the page
    // and the left ones sag.
    for (double side : sides) {
        const double u1 = m_rng.unit();
        const double u2 = m_rng.unit();
        const double u3 = m_rng.unit();
        const double u4 = m_rng.unit();
        const ForestPoint start{x + side * size * (0.4 + 1.5 * u1), y + 0.4 + 1.5 * u3};
        const ForestPoint end{start.x + side * (3.5 + 6.0 * u2), y + 0.6};
        stroke(bowedArc(start, end, -(0.5 + 0.9 * u4)), ForestInkToken::inkFaint, 0.5, 0.18, 0.45, 0.9);
    }
    // Two finer strokes lower down, each running right and downwards.
    for (int i = 0; i < 2; ++i) {
        const double u1 = m_rng.unit();
        const double u2 = m_rng.unit();
        const double u3 = m_rng.unit();
        const double u4 = m_rng.unit();
        const ForestPoint start{x + (u1 - 0.5) * 2.4 * size, y + 1.2 + 2.2 * u2};
        const ForestPoint end{start.x + 1.6 + 2.6 * u3, start.y + 0.8 + 1.2 * u4};
        stroke(bowedArc(start, end, 0.6), ForestInkToken::inkFaint, 0.4, 0.18, 0.45, 0.9);
    }
}

std::vector<ForestPoint> Pen::jitteredLoop(double x, double y, double radius, int points, double squash) {
    ForestRandom g(saltedSeed());
    constexpr double twoPi = 2.0 * std::numbers::pi;
    const double phi = twoPi * g.unit();
    std::vector<ForestPoint> loop;
    // A negative count would turn into a huge size when converted to an unsigned type.
    loop.reserve(static_cast<std::size_t>(std::max(points, 0)) + 1);
    for (int j = 0; j < points; ++j) {
        // The same factor scales both coordinates, so a point moves in or out along its own ray
        // and the loop does not cross itself.
        const double f = 0.84 + 0.32 * g.unit();
        const double a = twoPi * j / points + phi;
        loop.push_back({x + f * radius * std::cos(a), y + squash * f * radius * std::sin(a)});
    }
    // A count of zero or less leaves the loop empty, with no first point to repeat.
    if (!loop.empty())
        loop.push_back(loop.front());
    return loop;
}

}  // namespace mirn::ForestMiniatures
