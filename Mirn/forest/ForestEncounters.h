#pragma once

#include "forest/ForestBranches.h"
#include "forest/ForestRandom.h"
#include "model/Habit.h"
#include "model/PracticeDomain.h"
#include "platform/Date.h"

#include <QString>
#include <QUuid>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace mirn {

// The notable places of the forest, derived from the branches and the sessions: springs, cairns,
// overlooks and landmarks. Pure: the same branches, practices and seed give the same encounters.
namespace ForestEncounters {

struct Spring {
    QUuid habitID;
    ForestPoint position;
    platform::Date date;

    bool operator==(const Spring&) const = default;
};

struct Cairn {
    QUuid sessionID;
    QUuid habitID;
    ForestPoint position;
    platform::Date date;
    QString note;

    bool operator==(const Cairn&) const = default;
};

struct Overlook {
    PracticeDomain domain = PracticeDomain::attention;
    double tierHours = 0.0;
    ForestPoint position;
    platform::Date date;

    bool operator==(const Overlook&) const = default;
};

struct Landmark {
    enum class Kind { waystone, standingStones, grotto, tendedField, shrine, hut };

    Kind kind = Kind::waystone;
    QUuid habitID;
    ForestPoint position;
    platform::Date date;
    QString reason;

    static std::array<Kind, 6> allKinds();
    static QString rawValue(Kind kind);
    static std::optional<Kind> kindFromRaw(const QString& text);
    // The figure of a session: its first eight bytes, the seed and a fixed salt, modulo 6.
    static Kind kindFor(const QUuid& sessionID, std::uint64_t seed);

    bool operator==(const Landmark&) const = default;
};

inline constexpr double kCentralSpringRadius = 35.5;
inline constexpr std::array<double, 5> kOverlookTiers{20.0, 100.0, 500.0, 2000.0, 10000.0};
inline constexpr double kLandmarkSpacing = 60.0;

std::vector<Spring> springs(const std::vector<Branch>& branches);
std::vector<Cairn> cairns(const std::vector<Branch>& branches, const std::vector<Habit>& practices);
std::vector<Overlook> overlooks(const std::vector<Branch>& branches, const std::vector<Habit>& practices);
std::vector<Landmark> landmarks(const std::vector<Branch>& branches, const std::vector<Habit>& practices, std::uint64_t seed);
PracticeDomain domainSector(ForestPoint point);
// Every word's first character upper case, the rest lower case ("iOS drills" -> "Ios Drills").
QString displayName(const QString& name);

}  // namespace ForestEncounters

}  // namespace mirn
