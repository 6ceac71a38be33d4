#pragma once

#include "model/Habit.h"
#include "practices/HabitStore.h"

#include <QString>
#include <optional>
#include <vector>

namespace mirn {

// The two places the forest is shown, each remembering the last session whose growth it showed.
namespace ForestSurfaces {

QString rawValue(ForestSurface surface);
std::optional<ForestSurface> fromRaw(const QString& text);
// Every session in session order (start, then identifier text).
std::vector<HabitSession> sessionOrder(const std::vector<Habit>& practices);
// The sessions strictly after the mark; all of them without a mark.
std::vector<HabitSession> sessionsAfter(const std::vector<Habit>& practices, const std::optional<std::pair<platform::Date, QUuid>>& mark);
// The sessions the surface has not shown yet, its mark read from the store.
std::vector<HabitSession> sessionsSinceLastSeen(ForestSurface surface, const std::vector<Habit>& practices, HabitStore& store);

}  // namespace ForestSurfaces

}  // namespace mirn
