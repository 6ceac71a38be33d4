/*
 * Works out which practice sessions a surface has yet to show. The logs of all practices are
 * joined and sorted into one order, and the stored mark, a start time with a session identifier,
 * cuts that order in two.
 */
#include "forest/ForestSurfaces.h"

#include "forest/ForestBranches.h"
#include "forest/ForestRandom.h"
#include "practices/ForestMetadata.h"

namespace mirn::ForestSurfaces {

QString rawValue(ForestSurface surface) { return ForestMetadata::lastSeenKey(surface); }

std::optional<ForestSurface> fromRaw(const QString& text) {
    // A surface missing from this list is not recognised, even if `rawValue` has a key for it.
    for (const ForestSurface surface : {ForestSurface::vignette, ForestSurface::map})
        if (rawValue(surface) == text)
            return surface;
    return std::nullopt;
}

std::vector<HabitSession> sessionOrder(const std::vector<Habit>& practices) {
    std::vector<HabitSession> all;
    for (const auto& practice : practices)
        all.insert(all.end(), practice.practiceLog.begin(), practice.practiceLog.end());
    return BranchGenerator::sortedSessions(all);
}

std::vector<HabitSession> sessionsAfter(const std::vector<Habit>& practices, const std::optional<std::pair<platform::Date, QUuid>>& mark) {
    std::vector<HabitSession> sorted = sessionOrder(practices);
    if (!mark)
        return sorted;
    const QString markText = ForestRandom::idText(mark->second);
    std::vector<HabitSession> after;
    // The identifier text breaks ties between equal starts: against a mark at 10:00 with text "b",
    // a 10:00 session "b" is left out and "c" is kept.
    for (auto& s : sorted)
        if (s.startedAt > mark->first || (s.startedAt == mark->first && ForestRandom::idText(s.id) > markText))
            after.push_back(std::move(s));
    return after;
}

std::vector<HabitSession> sessionsSinceLastSeen(ForestSurface surface, const std::vector<Habit>& practices, HabitStore& store) {
    return sessionsAfter(practices, store.lastSeen(surface));
}

}  // namespace mirn::ForestSurfaces
