#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "practices/CultivationPacer.h"

#include <QString>
#include <functional>
#include <map>
#include <set>
#include <vector>

// What the day's cultivation works from: the days left in its week and the work already dealt to them.
namespace mirn {

struct CultivationWorkLoad {
    std::map<platform::Date, double> committedCU;  // minutes / 60 × load, summed per day
    std::map<platform::Date, int> plannedMinutes;  // rounded half away from zero per day
};

// One task dealt to a day: its paced seconds there and its load (0.5 when it has none).
struct CultivationDealtTask {
    double seconds = 0.0;
    double load = 0.5;
};

// The days from `day` to the end of its calendar week, at least 1; 7 when the week cannot be formed.
int cultivationDayCount(platform::Date day, const platform::Calendar& calendar);

// The CU and minutes already planned on each day, keyed as given.
CultivationWorkLoad cultivationWorkLoad(const std::map<platform::Date, std::vector<CultivationDealtTask>>& dealt);

// The portions whose practice holds none of the kept intent blocks, in order.
std::vector<CultivationPacer::CultivationPortion> portionsWithoutKept(const std::vector<CultivationPacer::CultivationPortion>& portions,
                                                                      const std::set<QString>& keptPracticeIDs);

}  // namespace mirn
