/*
 * Prepares what a day's cultivation works from, keeping no state between calls: the days left in
 * the week, the load and minutes already dealt to each day, and the portions whose practice is not
 * among the kept ones.
 */
#include "practices/CultivationPortions.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

int cultivationDayCount(platform::Date day, const platform::Calendar& calendar)
{
    if (!day.isFinite())
        return 7;
    // The bound is the start of the next week, so the day itself counts: on the third day of a
    // week the result is 7 - 2 = 5.
    const platform::Date weekEnd = calendar.addingDays(7, calendar.startOfWeek(day));
    return std::max(1, calendar.daysBetween(calendar.startOfDay(day), weekEnd));
}

CultivationWorkLoad cultivationWorkLoad(const std::map<platform::Date, std::vector<CultivationDealtTask>>& dealt)
{
    CultivationWorkLoad load;
    for (const auto& [day, tasks] : dealt) {
        double units = 0.0;
        double minutes = 0.0;
        for (const CultivationDealtTask& task : tasks) {
            const double taskMinutes = std::isfinite(task.seconds) ? task.seconds / 60.0 : 0.0;
            const double taskLoad = std::isfinite(task.load) ? task.load : 0.5;
            // 1800 seconds at load 0.5 give 30 minutes and 0.5 × 0.5 = 0.25 units; a non-finite
            // time adds nothing to either sum.
            units += taskMinutes / 60.0 * taskLoad;
            minutes += taskMinutes;
        }
        load.committedCU[day] = units;
        constexpr double limit = static_cast<double>(std::numeric_limits<int>::max());
        // Clamped before the cast, because converting a double outside int's range is undefined.
        load.plannedMinutes[day] = static_cast<int>(std::clamp(std::round(minutes), -limit, limit));
    }
    return load;
}

std::vector<CultivationPacer::CultivationPortion> portionsWithoutKept(const std::vector<CultivationPacer::CultivationPortion>& portions,
                                                                      const std::set<QString>& keptPracticeIDs)
{
    std::vector<CultivationPacer::CultivationPortion> kept;
    for (const CultivationPacer::CultivationPortion& portion : portions) {
        if (!keptPracticeIDs.contains(portion.practiceID))
            kept.push_back(portion);
    }
    return kept;
}

}  // namespace mirn
