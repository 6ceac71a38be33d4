#pragma once

#include "forest/ForestInkToken.h"
#include "forest/PlateOps.h"

#include <cstdint>
#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace mirn {

// Hand-made ink lines: a polyline resampled, wobbled sideways and cut into short strokes with pen lifts.
namespace InkBrush {

struct Line {
    std::vector<ForestPoint> polyline;
    std::uint64_t seed = 0;
    ForestInkToken token = ForestInkToken::ink;
    std::optional<ForestPoint> from;
    double width = 1.0;
    double gapChance = 0.0;
    double wobble = 0.0;
    double arcOffset = 0.0;  // where along a longer line this piece starts
    double bias = 0.0;       // a constant sideways offset
    double step = 4.0;
    std::optional<ForestPoint> to;
    // Arc position -> how far the line is revealed; absent: fully drawn.
    std::function<double(double)> reveal;
};

// The wobble's sideways offset at an arc position, its four terms summed in order.
double wobbleAt(double s, const std::array<double, 4>& phases);
std::vector<InkStrokeOp> brushStrokes(const Line& line);
// A few short flecks beside a line.
std::vector<InkStrokeOp> flecks(const std::vector<ForestPoint>& polyline, std::uint64_t seed, ForestInkToken token, double step);

}  // namespace InkBrush

}  // namespace mirn
