#pragma once

#include "forest/ForestInkToken.h"
#include "forest/ForestRandom.h"
#include "forest/ForestWashStamp.h"
#include "forest/PlateOps.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace mirn::ForestMiniatures {

// What one miniature draws with: lives for one builder call. Each stroke, brush call and wash
// cluster takes its own salted seed, so adding a shape does not change the tremor of later ones.
class Pen {
public:
    Pen(std::uint64_t seed, std::optional<double> anchorY, bool asFeature);

    std::uint64_t seed() const { return m_seed; }
    int salt() const { return m_salt; }
    ForestRandom& rng() { return m_rng; }
    const std::optional<double>& anchorY() const { return m_anchorY; }

    std::uint64_t saltedSeed();
    // A hand-drawn line with a seeded tremor; fewer than two points draw and consume nothing.
    void stroke(const std::vector<ForestPoint>& points, ForestInkToken token, double width, double wobble, double opacityLow,
                double opacityHigh);
    void brush(const std::vector<ForestPoint>& points, ForestInkToken token, double width, double gapChance, double wobble);
    void washCluster(ForestWashStamp::Family family, ForestInkToken token, double x, double y, double radius, double opacityLow,
                     double opacityHigh, double rotation, double zAnchorFallback);
    std::vector<PlateOp> washOps(const std::vector<WashStampOp>& stamps) const;
    void appendWashes(const std::vector<WashStampOp>& stamps);
    void groundTicks(double x, double y, double size);
    // A closed ring of n + 1 points; consumes one salted seed and no draw of the pen.
    std::vector<ForestPoint> jitteredLoop(double x, double y, double radius, int points, double squash);

    MiniatureOps ops() const { return {m_ink, m_wash}; }
    const std::vector<PlateOp>& ink() const { return m_ink; }
    const std::vector<PlateOp>& wash() const { return m_wash; }

private:
    std::uint64_t m_seed;
    std::optional<double> m_anchorY;
    bool m_asFeature;
    ForestRandom m_rng;
    std::vector<PlateOp> m_ink;
    std::vector<PlateOp> m_wash;
    int m_salt = 0;
};

// Reeds at a water's edge, each maybe with a flick at its tip; count 0 takes no draws.
void reeds(Pen& pen, int count, double x, double y, double size);

}  // namespace mirn::ForestMiniatures
