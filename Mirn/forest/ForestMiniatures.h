#pragma once

#include "forest/ForestInkToken.h"
#include "forest/ForestWorld.h"
#include "forest/PlateOps.h"
#include "model/PracticeDomain.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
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

// The drawings the plate asks for, each a pure function of its request.
namespace ForestMiniatures {

// Five points of a quadratic bow over the chord; none for a chord of 1e-6 or less. A negative bow
// bulges a left-to-right chord up the page.
std::vector<ForestPoint> bowedArc(ForestPoint from, ForestPoint to, double bow);
// The quadratic curve at max(segments, 2) + 1 evenly spaced parameters, ends included.
std::vector<ForestPoint> quadraticPoints(ForestPoint from, ForestPoint control, ForestPoint to, int segments);

MiniatureOps tree(const TreeMiniature& request);
MiniatureOps feature(const EncounterMiniature& request);
MiniatureOps reach(const ReachMiniature& request);
MiniatureOps trail(const TrailMiniature& request);
MiniatureOps mark(const MarkMiniature& request);

// Things along a course are keyed to stations, fixed places of the whole course one `spacing` apart:
// (global index, arc length inside this piece) of every station the piece holds.
std::vector<std::pair<std::int64_t, double>> stations(double arcOffset, double length, double spacing);
std::uint64_t stationSeed(std::uint64_t seed, std::uint64_t salt, std::int64_t index);
// The unit normal of a spine around a local arc length, over a window of up to 8 points each way.
ForestPoint spineNormal(const std::vector<ForestPoint>& spine, double arcLength);
// The pieces of a path between its corners sharper than a right angle, each with its own arc offset.
std::vector<std::pair<std::vector<ForestPoint>, double>> splitAtCorners(const std::vector<ForestPoint>& spine, double arcOffset);
MiniatureOps ground(const GroundMiniature& request);

// Fruit kinds 0, 1, 2: fruit, amber fruit, nut.
const std::array<int, 3>& fruitKinds();
// The litter colour nearest the domain's summer land colour, when the land colour has keyframes.
std::optional<ForestInkToken> nearestLitterToken(PracticeDomain domain);
// Mostly the nearest litter colour, otherwise weighted towards the warmer ones as autumn goes on.
ForestInkToken litterToken(PracticeDomain domain, int season, ForestRandom& rng);

// The builders the plate draws with; requests for things without a drawing yet draw nothing.
ForestMiniatureBuilders builders();

}  // namespace ForestMiniatures

}  // namespace mirn
