#pragma once

#include "forest/ForestInkToken.h"
#include "forest/ForestRandom.h"

#include <QUuid>
#include <cstdint>
#include <variant>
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

// A drawing operation of a composed cell: a stroke or a wash; either list of a cell may hold both.
using PlateOp = std::variant<InkStrokeOp, WashStampOp>;

namespace PlateOps {
double depth(const PlateOp& op);
// Stable by depth; undefined depths keep their place relative to their neighbours.
void sortByDepth(std::vector<PlateOp>& ops);
// The 64-bit key of a session: FNV-1a over its 16 bytes, 0 replaced so that 0 means no session.
std::uint64_t sessionKey(const QUuid& sessionID);
}  // namespace PlateOps

// One composed 220-point cell of the plate, each list in depth order.
struct PlateCell {
    std::vector<PlateOp> inkOps;
    std::vector<int> nonBedWashIndices;
    std::vector<PlateOp> washOps;

    PlateCell() = default;
    PlateCell(std::vector<PlateOp> ink, std::vector<PlateOp> wash);
    bool operator==(const PlateCell&) const = default;
};

// What a miniature builder answers.
struct MiniatureOps {
    std::vector<PlateOp> ink;
    std::vector<PlateOp> wash;

    MiniatureOps stamped(std::uint64_t sessionKey) const;
    // Scales and turns the wash stamps of the wash list; strokes and the ink list pass unchanged.
    MiniatureOps modulatingWashes(double opacityFactor, double radiusFactor, double opacityScale, double aspectFactor,
                                  double rotationOffset, double radiusCeiling) const;
    bool operator==(const MiniatureOps&) const = default;
};

}  // namespace mirn
