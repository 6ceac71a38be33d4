#pragma once

#include "forest/ForestRandom.h"
#include "model/PracticeDomain.h"

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mirn {

// A disc a branch steers around: a grove's or a solitary tree's.
struct ForestStand {
    ForestPoint center;
    double radius = 0.0;

    bool operator==(const ForestStand&) const = default;
};

// The stands of the 220-point cells one branch has asked about, each cell computed once.
class ForestStandCache {
public:
    struct Record {
        std::optional<ForestStand> grove;
        std::optional<ForestStand> solitary;
    };

    static std::int64_t key(std::int64_t column, std::int64_t row);
    const Record& stand(std::int64_t column, std::int64_t row, std::uint64_t seed);

    std::unordered_map<std::int64_t, Record> byCell;
};

// The fixed features of the world's plane, functions of the seed and of cell coordinates alone:
// the lake, two rivers, groves and solitary trees in 220-point cells, mysteries in 1500-point regions.
namespace ForestWorld {

inline constexpr double kCellSide = 220.0;
inline constexpr double kRegionSide = 1500.0;

struct Lake {
    ForestPoint center;
    double radius = 0.0;
    double maxRadius = 0.0;
    std::array<double, 3> shorePhases{};

    // The shore's distance from the centre at angle phi, evaluated in the one order the world uses.
    double shore(double phi) const;
    bool operator==(const Lake&) const = default;
};

struct RiverCourse {
    double base = 0.0;
    double amplitude1 = 0.0;
    double frequency1 = 0.0;
    double phase1 = 0.0;
    double amplitude2 = 0.0;
    double frequency2 = 0.0;
    double phase2 = 0.0;

    // (a1 sin(f1 x + p1) + base) + a2 sin(f2 x + p2).
    double y(double x) const;
    bool operator==(const RiverCourse&) const = default;
};

struct TreeSite {
    ForestPoint position;
    int speciesIndex = 0;
    double sizeJitter = 0.0;

    bool operator==(const TreeSite&) const = default;
};

struct Grove {
    ForestPoint center;
    double axisAngle = 0.0;
    std::vector<TreeSite> trees;

    bool operator==(const Grove&) const = default;
};

enum class MysteryKind { ruin, marker };

struct Mystery {
    ForestPoint position;
    MysteryKind kind = MysteryKind::ruin;

    bool operator==(const Mystery&) const = default;
};

Lake lake(std::uint64_t seed);
std::array<double, 3> shorePhases(std::uint64_t seed, ForestPoint center);
RiverCourse river(int index, std::uint64_t seed);
double density(ForestPoint point, std::uint64_t seed);
std::optional<Grove> grove(std::int64_t column, std::int64_t row, std::uint64_t seed);
std::optional<TreeSite> solitaryTree(std::int64_t column, std::int64_t row, std::uint64_t seed);
// Append the stands of every cell the rectangle touches, column by column, rows ascending.
void groveStands(const ForestRect& rect, std::uint64_t seed, ForestStandCache& cache, std::vector<ForestStand>& into);
void solitaryStands(const ForestRect& rect, std::uint64_t seed, ForestStandCache& cache, std::vector<ForestStand>& into);
std::vector<Mystery> mysteries(std::uint64_t seed, const ForestRect& rect);

// The domain whose bearing lies nearest the point's direction from the origin; halves go to the later one.
PracticeDomain domainSector(ForestPoint point);
// A species index for a new tree of the domain: the signature species about 78 % of the time. Always two draws.
int pickSpecies(PracticeDomain domain, ForestRandom& rng);

}  // namespace ForestWorld

}  // namespace mirn
