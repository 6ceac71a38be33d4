#pragma once

#include "forest/ForestMiniatures.h"
#include "forest/ForestRandom.h"
#include "model/PracticeDomain.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mirn {

struct Branch;

// For any point of the plane: how far the nearest trail is, whose it is, and so how far the point is drawn.
class FrontierField {
public:
    struct TrailOwner {
        PracticeDomain domain = PracticeDomain::attention;
        bool isSettled = false;
        bool operator==(const TrailOwner&) const = default;
    };
    struct Nearest {
        double distance = 0.0;
        TrailOwner owner;
    };
    struct IndexedSegment {
        ForestPoint a;
        ForestPoint b;
        TrailOwner owner;
    };

    // Aborts when washRadius > inkRadius, or toneRadius is not 0 and below washRadius.
    FrontierField(const std::vector<Branch>& branches, std::uint64_t seed, ForestPoint clearingCenter, double clearingRadius,
                  double washRadius, double inkRadius, double toneRadius);

    std::optional<Nearest> nearest(ForestPoint p) const;
    double jitter(ForestPoint p) const;
    std::optional<PlateStage> stage(ForestPoint p) const;
    double tone(ForestPoint p) const;

    ForestPoint clearingCenter() const { return m_clearingCenter; }
    double clearingRadius() const { return m_clearingRadius; }
    double washRadius() const { return m_washRadius; }
    double inkRadius() const { return m_inkRadius; }
    double toneRadius() const { return m_toneRadius; }
    int searchRingCap() const { return m_searchRingCap; }
    // Owners order by the domain's raw text, then unsettled before settled.
    static bool ownerLess(const TrailOwner& a, const TrailOwner& b);

private:
    static std::int64_t bucketKey(std::int64_t x, std::int64_t y);

    ForestPoint m_clearingCenter;
    double m_clearingRadius;
    double m_washRadius;
    double m_inkRadius;
    double m_toneRadius;
    std::uint64_t m_seed;
    int m_searchRingCap = 0;
    std::unordered_map<std::int64_t, std::vector<IndexedSegment>> m_buckets;
};

}  // namespace mirn
