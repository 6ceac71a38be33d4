#pragma once

#include "forest/ForestInkToken.h"
#include "forest/ForestRandom.h"
#include "forest/PlateOps.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mirn {

enum class BedSpecies { lavender, poppy, marigold, verbena, primrose, violet };

// Flower beds in the open ground between trails: six species laid out by smooth noise fields.
namespace ForestBeds {

struct Marks {
    int headIndex = 0;
    double headShare = 0.0;
    double headWidth = 0.0;
    int massIndex = 0;
    double massWidth = 0.0;
};

struct ValueNoise {
    std::uint64_t seed = 0;
    double cellSize = 1.0;

    // Smooth noise in [0, 1) at a point in noise-cell units.
    double value(double x, double y) const;
    static double lattice(std::uint64_t seed, std::int64_t i, std::int64_t j);
};

struct Field {
    ValueNoise a;
    ValueNoise b;
    double stretch = 0.0;
    double cosAngle = 1.0;
    double sinAngle = 0.0;
};

struct Prepared {
    std::uint64_t worldSeed = 0;
    int speciesCount = 0;
    std::vector<Field> fields;
    ValueNoise clump;
};

struct Planting {
    ForestPoint point;
    int species = 0;
    double vigour = 0.0;
    bool isMate = false;

    bool operator==(const Planting&) const = default;
};

// The distance from a point to the nearest trail of the plate's frontier, none when no trail lies within reach.
using NearestTrail = std::function<std::optional<double>(ForestPoint)>;

inline constexpr double kLatticeStep = 12.0;

std::optional<BedSpecies> speciesFromRaw(int raw);
const Marks& marks(BedSpecies species);
ForestInkToken bloomToken(BedSpecies species);

Prepared prepare(std::uint64_t seed, int speciesCount);
// The plantings of the 12-point lattice cells the rectangle covers, in generation order.
std::vector<Planting> plantings(const ForestRect& rect, const Prepared& prepared, const NearestTrail& nearestTrail);
// The wash that draws one planting in the season's bloom and fade; none out of season or when too small.
std::optional<WashStampOp> stampOps(int species, std::uint64_t hash, ForestPoint point, double vigour, double bloom, double fade);

}  // namespace ForestBeds

}  // namespace mirn
