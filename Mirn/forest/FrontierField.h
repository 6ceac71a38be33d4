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
    // A bounding-box tree over every segment: a node is a leaf when `count` is not 0 (its segments are
    // `order[first .. first + count)`), else its children are `first` and `first + 1`.
    struct Node {
        double minX = 0.0;
        double minY = 0.0;
        double maxX = 0.0;
        double maxY = 0.0;
        std::uint32_t first = 0;
        std::uint32_t count = 0;
    };

    static std::int64_t bucketKey(std::int64_t x, std::int64_t y);
    void buildTree();
    // The ring search over the buckets, which decides the answer when the tree's cannot stand in.
    std::optional<Nearest> ringSearch(ForestPoint p) const;
    // The nearest of all segments no farther than `reach`; none when no segment is within it.
    std::optional<Nearest> treeSearch(ForestPoint p, double reach) const;

    ForestPoint m_clearingCenter;
    double m_clearingRadius;
    double m_washRadius;
    double m_inkRadius;
    double m_toneRadius;
    std::uint64_t m_seed;
    int m_searchRingCap = 0;
    std::unordered_map<std::int64_t, std::vector<IndexedSegment>> m_buckets;
    std::vector<IndexedSegment> m_segments;
    std::vector<std::uint32_t> m_order;
    std::vector<Node> m_nodes;
};

}  // namespace mirn
