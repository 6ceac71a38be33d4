#pragma once

#include "forest/ForestRandom.h"

#include <array>
#include <cstdint>
#include <vector>

namespace mirn {

// Geometry on polylines shared by the ink strokes, the plate and the miniature builders.
namespace ForestPolyline {

using Polyline = std::vector<ForestPoint>;

// Uniform Catmull-Rom; fewer than three points come back unchanged. samplesPerSegment >= 1.
Polyline smoothed(const Polyline& points, int samplesPerSegment);
// Samples exactly `step` apart along the line from its first point, plus the end point.
Polyline resampled(const Polyline& points, double step);
// One unit normal per point: perp of a central difference, one-sided at the ends.
Polyline normals(const Polyline& points);
double length(const Polyline& points);
ForestPoint point(const Polyline& points, double arcLength);
// Four phases in [0, 2 pi) for the hand-drawn wobble.
std::array<double, 4> wobblePhases(std::uint64_t seed);

}  // namespace ForestPolyline

}  // namespace mirn
