#pragma once

#include "platform/Date.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/UnifiedTask.h"

#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

class CalendarManager;

// Spreads the open tasks over the days of a planning window. A plain value: it keeps nothing between
// runs apart from the fields its caller sets. Copies share the calendar bridge and the scheduling
// engine. Only the value and its result records exist so far; the assignment run is not built yet.
struct WeeklyPacingEngine {
    // The runway over which a task's work is paced.
    struct PacingRunway {
        platform::Date anchor;   // first day of the runway (a day start)
        int days = 1;            // sittings the work is spread over, at least 1
        std::optional<double> windowSeconds;  // what demand pacing allows in this window

        bool operator==(const PacingRunway&) const = default;
    };

    // The assignment of tasks to the days of a window.
    struct AssignmentResult {
        std::map<platform::Date, std::vector<UnifiedTask>> assignments;
        std::vector<QString> zeroCandidateIDs;
        std::set<QString> singleDayAssignedTaskIDs;
        std::set<QString> demandPacedSitOutIDs;
        std::map<QString, double> demandPacedHeldSeconds;
        std::map<QString, QString> demandPacedPooledInto;
        std::map<QString, std::map<platform::Date, double>> horizonPortions;
        std::vector<QString> horizonLateRiskIDs;
        std::map<QString, std::map<platform::Date, QString>> horizonPortionLabels;
        std::map<QString, PacingRunway> pacingRunways;
        std::map<QString, std::map<platform::Date, double>> reservedSeconds;
        std::map<platform::Date, double> healthyWorkTargets;
        bool filledHealthyWeek = false;
    };

    CalendarManager* calendarManager = nullptr;
    std::shared_ptr<SchedulingEngine> schedulingEngine;
    std::map<QString, double> alreadyPlannedOutsideWindow;
    std::map<QString, std::set<platform::Date>> setAsideDaysByTask;
    std::map<QString, platform::Date> lockedDayByTask;
    std::set<platform::Date> confirmedDays;
};

}  // namespace mirn
