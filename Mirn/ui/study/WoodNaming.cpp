/*
 * Picks the practices whose woods are ready for a name by summing their logged seconds, and asks
 * the forest map for a default name that avoids those already given.
 */
#include "ui/study/WoodNaming.h"

#include "forest/ForestMap.h"
#include "practices/HabitStore.h"

#include <algorithm>
#include <set>
#include <utility>

namespace mirn::WoodNaming {

std::vector<QUuid> namingEligible(const std::vector<Habit>& activePractices, const std::map<QUuid, QString>& woodNames)
{
    std::vector<std::pair<double, QUuid>> walked;
    for (const Habit& practice : activePractices) {
        if (practice.isArchived || woodNames.contains(practice.id))
            continue;
        double seconds = 0;
        // A negative duration counts as zero, so it cannot take time off the other sessions.
        for (const HabitSession& session : practice.practiceLog)
            seconds += std::max(session.duration, 0.0);
        if (seconds / 3600.0 >= kNamingHours)
            walked.emplace_back(seconds, practice.id);
    }
    // Sorting compares seconds alone; being stable, it leaves ties in the order they were
    // collected.
    std::stable_sort(walked.begin(), walked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<QUuid> ids;
    for (const auto& entry : walked)
        ids.push_back(entry.second);
    return ids;
}

QString proposal(HabitStore& store, const QUuid& habitID, std::int64_t reroll)
{
    const std::uint64_t seed = store.forestSeed();
    std::set<QString> taken;
    for (const auto& entry : store.woodNames())
        taken.insert(entry.second);
    return ForestMap::defaultWoodName(habitID, seed, reroll, taken);
}

}  // namespace mirn::WoodNaming
