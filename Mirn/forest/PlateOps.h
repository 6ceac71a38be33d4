#pragma once

#include "forest/ForestInkToken.h"
#include "forest/ForestRandom.h"

#include <cstdint>
#include <vector>

namespace mirn {

// One hand-drawn ink line of the plate.
struct InkStrokeOp {
    std::vector<ForestPoint> points;
    double width = 0.0;
    double opacity = 0.0;
    ForestInkToken token = ForestInkToken::ink;
    double zAnchorY = 0.0;  // depth key: the y of the thing the stroke belongs to
    std::uint64_t sessionKey = 0;
    bool isFeature = false;
    ForestRect bounds;

    bool operator==(const InkStrokeOp&) const = default;
};

// One placement of a catalogue wash stamp.
struct WashStampOp {
    int stampIndex = 0;
    ForestPoint center;
    double radius = 0.0;
    double rotation = 0.0;
    double opacity = 0.0;
    ForestInkToken token = ForestInkToken::washSage;
    double zAnchorY = 0.0;
    double aspect = 1.0;
    bool isFeature = false;
    bool isFineDetail = false;
    bool isBedFeature = false;
    bool isBedPlanting = false;

    bool operator==(const WashStampOp&) const = default;
};

}  // namespace mirn
