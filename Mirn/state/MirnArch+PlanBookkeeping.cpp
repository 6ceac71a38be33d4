/*
 * Answers small questions about a plan from the arguments alone: which tasks got no time, which
 * practices are paced and what key a day has.
 */
#include "state/MirnArch.h"

namespace mirn {

QString MirnArch::dayKey(platform::Date date, const platform::Calendar& calendar)
{
    return calendar.dayKey(date);
}

std::vector<QString> MirnArch::unplacedTaskIDs(const std::vector<QString>& taskIDs, const std::set<QString>& among,
                                               const std::map<QString, double>& placedSeconds)
{
    std::vector<QString> unplaced;
    for (const QString& id : taskIDs) {
        // Asks the other overload about one id at a time, so both share one test; input order and
        // repeated ids are kept.
        if (among.contains(id) && unplacedTaskIDs({id}, placedSeconds).size() == 1)
            unplaced.push_back(id);
    }
    return unplaced;
}

std::vector<QString> MirnArch::unplacedTaskIDs(const std::vector<QString>& taskIDs, const std::map<QString, double>& placedSeconds)
{
    std::vector<QString> unplaced;
    for (const QString& id : taskIDs) {
        const auto placed = placedSeconds.find(id);
        // An entry of 0 seconds counts as unplaced like a missing one, and the negated test
        // catches NaN too.
        if (placed == placedSeconds.end() || !(placed->second > 0.0))
            unplaced.push_back(id);
    }
    return unplaced;
}

std::vector<Habit> MirnArch::pacedPractices(const std::vector<Habit>& practices)
{
    std::vector<Habit> paced;
    std::copy_if(practices.begin(), practices.end(), std::back_inserter(paced), [](const Habit& habit) { return habit.isPaced; });
    return paced;
}

}  // namespace mirn
