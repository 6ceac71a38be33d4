#pragma once

#include "forest/ForestBranches.h"
#include "forest/ForestEncounters.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace mirn {

class HabitStore;

// Where a branch crosses a river; angle is the crossing segment's direction, atan2(dy, dx).
struct Bridge {
    ForestPoint position;
    double angle = 0.0;

    bool operator==(const Bridge&) const = default;
};

// The assembled forest world: branches, encounters, bridges, wood names and the seed.
struct ForestMap {
    std::vector<Branch> branches;
    std::vector<ForestEncounters::Spring> springs;
    std::vector<ForestEncounters::Cairn> cairns;
    std::vector<ForestEncounters::Overlook> overlooks;
    std::vector<ForestEncounters::Landmark> landmarks;
    std::vector<Bridge> bridges;
    std::map<QUuid, QString> woodNames;
    std::vector<QUuid> namingEligible;
    std::map<QUuid, QString> woodLabels;
    std::uint64_t seed = 0;

    bool operator==(const ForestMap&) const = default;

    static inline constexpr double kBridgeSpacing = 120.0;
    static const std::vector<QString>& woodNameTable();

    static ForestMap build(const std::vector<Habit>& practices, std::uint64_t seed, const std::map<QUuid, QString>& woodNames);
    // From the store: its active practices then its archived ones, its seed and its stored wood names.
    static ForestMap build(HabitStore& store);
    static std::vector<Bridge> bridgesOf(const std::vector<Branch>& branches, std::uint64_t seed);
    // A proposed name for a practice's wood; `reroll` counts the "Suggest another" presses.
    static QString defaultWoodName(const QUuid& habitID, std::uint64_t seed, std::int64_t reroll, const std::set<QString>& usedNames);

    // Every point of every branch, branch by branch.
    std::vector<BranchPoint> allPoints() const;
};

}  // namespace mirn
