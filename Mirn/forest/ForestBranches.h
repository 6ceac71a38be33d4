#pragma once

#include "forest/ForestRandom.h"
#include "forest/ForestWorld.h"
#include "model/Habit.h"
#include "model/PracticeDomain.h"
#include "platform/Date.h"

#include <QUuid>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace mirn {

// One session placed on a branch; the root's sessionID is the practice's own identifier.
struct BranchPoint {
    ForestPoint position;
    platform::Date date;
    QUuid sessionID;

    bool operator==(const BranchPoint&) const = default;
};

// One practice's branch: a walk outward from the clearing, one point per session.
struct Branch {
    QUuid habitID;
    PracticeDomain domain = PracticeDomain::attention;
    std::optional<PracticeDomain> secondary;
    double baseBearing = 0.0;
    bool isSettled = false;
    std::vector<BranchPoint> points;
    std::vector<ForestPoint> path;

    bool operator==(const Branch&) const = default;
};

// The branches grown from the practices: pure in the practices, their sessions and the world seed.
namespace BranchGenerator {

using StandCache = ForestStandCache;

struct Bearing {
    const Habit* practice = nullptr;
    double bearing = 0.0;
};

std::vector<Branch> branches(const std::vector<Habit>& practices, std::uint64_t seed, double lengthJitter = 0.0);
// The practices in creation order with their bearings; only those with sessions are kept.
std::vector<Bearing> bearings(const std::vector<Habit>& practices, std::uint64_t seed);
double separated(double candidate, const std::vector<double>& placed, double base);
double widestGapMidpoint(const std::vector<double>& placed, double base);
double medianStep(const std::vector<HabitSession>& sessions);
ForestPoint keepInFan(ForestPoint point, double base, const ForestWorld::Lake& lake);
ForestPoint pushOutOfLake(ForestPoint point, const ForestWorld::Lake& lake);

// The drawn line: straight between points, an arc along the shore wherever a segment would cross the lake.
std::vector<ForestPoint> path(const std::vector<BranchPoint>& points, const ForestWorld::Lake& lake, std::uint64_t salt);
std::vector<ForestPoint> path(const std::vector<ForestPoint>& positions, const ForestWorld::Lake& lake, std::uint64_t salt);
std::vector<ForestPoint> shoreArc(const ForestWorld::Lake& lake, std::uint64_t hash, ForestPoint from, ForestPoint to);
// Degrees turned at b on the way a -> b -> q; 0 when either leg is degenerate.
double turnAngle(ForestPoint a, ForestPoint b, ForestPoint q);

// Helpers shared by the world model.
double wrapAngle(double a);
double domainBaseAngle(PracticeDomain domain);
// Sessions by start, equal starts by identifier text.
std::vector<HabitSession> sortedSessions(const std::vector<HabitSession>& sessions);

}  // namespace BranchGenerator

}  // namespace mirn
