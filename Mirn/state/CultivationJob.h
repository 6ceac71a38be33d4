#pragma once

#include "model/Habit.h"
#include "model/LearnedDurationModel.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "practices/CultivationPacer.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

class SchedulingEngine;

// Practice time paced around the work dealt to the rest of one calendar week, from everything the
// pacing reads gathered on the main thread. The engines may read events through the calendar or hold
// them; a job made for a worker holds them, with an engine of its own and the practices' loads already
// classified, so that it shares nothing the main thread changes.
struct CultivationJob {
    using Date = platform::Date;
    using Portions = std::vector<CultivationPacer::CultivationPortion>;

    Date dayStart;
    int dayCount = 1;
    platform::Calendar calendar;
    SchedulingPreferencesSnapshot preferences;
    // Measures the days' free time: no learned durations, no confirmed days.
    WeeklyPacingEngine capacityEngine;
    // Deals the work: learned durations, set-aside, locked and confirmed days.
    WeeklyPacingEngine pacing;
    std::optional<bool> weekendOverride;
    // Gives each dealt task its seconds (and records the learned ratio it applied).
    std::shared_ptr<SchedulingEngine> engine;
    LearnedDurationModel learned;
    // The paced practices (the pacer leaves the others out) and how many there are in all.
    std::vector<Habit> practices;
    std::size_t practiceCount = 0;
    CultivationPacer pacer;
    // The practices each day already holds an intent block for.
    std::map<Date, std::set<QString>> keptByDay;
    bool logsFirstDay = false;

    // The paced portions of each day around `work` (the open work tasks), before the kept practices
    // are taken out.
    std::map<Date, Portions> paced(const std::vector<UnifiedTask>& work) const;
    // Each day's portions without the practices it already holds an intent block for.
    std::map<Date, Portions> withoutKept(const std::map<Date, Portions>& pacedByDay) const;
    std::map<Date, Portions> run(const std::vector<UnifiedTask>& work) const { return withoutKept(paced(work)); }
};

}  // namespace mirn
