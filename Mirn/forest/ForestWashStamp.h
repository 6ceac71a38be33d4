#pragma once

#include "forest/ForestInkToken.h"
#include "forest/ForestRandom.h"
#include "forest/PlateOps.h"

#include <QString>
#include <array>
#include <cstdint>
#include <vector>

namespace mirn {

// One entry of the fixed catalogue of 36 wash stamps; d0 is the reference width, d4 the bed spacing
// number and d5 the coverage that divides an opacity.
struct ForestWashStamp {
    enum class Family : std::uint8_t { canopy, ground, shadow, soft, veil, fruit, cushion, bed };

    const char* name;
    Family family;
    std::array<double, 6> d;

    static constexpr int kCount = 36;
    static const std::array<ForestWashStamp, kCount>& catalogue();
    // The first stamp of that name in catalogue order, or -1.
    static int indexOf(const QString& name);
    static std::vector<int> indices(Family family);

    // One to three stamps of a family around an anchor; advances the generator 12 or 18 steps.
    static std::vector<WashStampOp> cluster(Family family, ForestInkToken token, ForestRandom& rng, ForestPoint center, double size,
                                            double opacityLow, double opacityHigh, double rotation, double zAnchorY);
    struct Request {
        ForestInkToken token = ForestInkToken::washSage;
        std::uint64_t seed = 0;
        ForestPoint center;
        double size = 0.0;
        double opacityLow = 0.0;
        double opacityHigh = 0.0;
        double rotationJitter = 0.0;
        double zAnchorY = 0.0;
        bool useCenterY = false;
        bool isFineDetail = false;
        bool isBedFeature = false;
        bool isBedPlanting = false;
    };
    // One random stamp of the family, or none for an empty family or a size of 0 or less.
    static std::vector<WashStampOp> op(Family family, const Request& request);
    // The given stamp, or none for an index beyond the catalogue or a size of 0 or less.
    static std::vector<WashStampOp> op(int stampIndex, const Request& request);

    static std::vector<double> arcLengths(const std::vector<ForestPoint>& points);
    static double sample(const std::vector<double>& values, const std::vector<double>& arcLengths, double at);
};

}  // namespace mirn
