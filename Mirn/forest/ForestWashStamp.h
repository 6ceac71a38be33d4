#pragma once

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
};

}  // namespace mirn
