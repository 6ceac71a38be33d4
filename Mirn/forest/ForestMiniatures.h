#pragma once

#include "forest/ForestInkToken.h"
#include "forest/ForestWorld.h"
#include "forest/PlateOps.h"
#include "model/PracticeDomain.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace mirn {

// How far a thing is drawn: not at all, in line only, or fully painted.
enum class PlateStage { blank = 0, inked = 1, washed = 2 };

// What every miniature request carries.
struct MiniatureContext {
    ForestPoint anchor;
    std::uint64_t seed = 0;
    PlateStage stage = PlateStage::blank;
    ForestInkToken washToken = ForestInkToken::washOchre;
    bool isSettled = false;
    double scale = 1.0;
    int season = 172;

    bool operator==(const MiniatureContext&) const = default;
};

// Points just outside a spine's ends, so a cut-out piece keeps its end tangents.
struct SpineNeighbours {
    std::optional<ForestPoint> before;
    std::optional<ForestPoint> after;

    bool operator==(const SpineNeighbours&) const = default;
};

struct TreeMiniature {
    MiniatureContext context;
    ForestWorld::TreeSite site;
    PracticeDomain domain = PracticeDomain::attention;
};

struct EncounterMiniature {
    enum class Kind { clearing, hut, spring, cairn, overlook, landmark, bridge, ruin, waymark };
    MiniatureContext context;
    Kind kind = Kind::clearing;
    double angle = 0.0;
};

struct ReachMiniature {
    enum class Kind { river, lakeShore };
    MiniatureContext context;
    Kind kind = Kind::river;
    std::vector<ForestPoint> spine;
    double arcOffset = 0.0;
    SpineNeighbours neighbours;
    std::function<double(double)> sight;  // visibility in [0, 1] by arc length; none means fully seen
};

struct TrailMiniature {
    MiniatureContext context;
    std::vector<ForestPoint> spine;
    double arcOffset = 0.0;
    SpineNeighbours neighbours;
};

struct MarkMiniature {
    MiniatureContext context;
    ForestPoint normal;
};

struct GroundMiniature {
    enum class Kind { texture, tone, broadTone };
    MiniatureContext context;
    Kind kind = Kind::texture;
    double density = 0.0;
};

// The six drawing functions the forest rendering hands the plate; each must be pure. An unset
// function draws nothing.
struct ForestMiniatureBuilders {
    std::function<MiniatureOps(const TreeMiniature&)> tree;
    std::function<MiniatureOps(const EncounterMiniature&)> feature;
    std::function<MiniatureOps(const ReachMiniature&)> reach;
    std::function<MiniatureOps(const TrailMiniature&)> trail;
    std::function<MiniatureOps(const MarkMiniature&)> mark;
    std::function<MiniatureOps(const GroundMiniature&)> ground;
};

}  // namespace mirn
