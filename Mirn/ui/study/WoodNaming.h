#pragma once

#include "model/Habit.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <map>
#include <vector>

namespace mirn {

class HabitStore;

// Which woods the forest band offers to name, and the names the naming sheet proposes.
namespace WoodNaming {

// A wood is offered a name once its practice has been walked this long.
inline constexpr double kNamingHours = 6.0;

// The active practices without a wood name and with at least kNamingHours of sessions, the
// longest-walked first (equal hours keep the practices' order).
std::vector<QUuid> namingEligible(const std::vector<Habit>& activePractices, const std::map<QUuid, QString>& woodNames);
// The proposed name for the practice's wood after `reroll` requests for another: from the default
// names no wood carries yet, in the practice's own order for this world's seed.
QString proposal(HabitStore& store, const QUuid& habitID, std::int64_t reroll);

}  // namespace WoodNaming

}  // namespace mirn
