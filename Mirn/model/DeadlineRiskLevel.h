#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>
#include <optional>

namespace mirn {

class ScheduledBlock;

// How close a planned block's task is to its deadline; the raw value is the number of dots drawn.
enum class DeadlineRiskLevel { none = 0, onTrack = 1, dueSoon = 2, deadlineRisk = 3 };

// The fields of a block the deadline-risk rule reads.
struct DeadlineRiskInputs {
    platform::Date scheduledTime;
    std::optional<platform::Date> dueDate;
    bool isUrgentOverride = false;
    std::optional<QString> portionLabel;
    std::optional<double> pressureScore;

    static DeadlineRiskInputs of(const ScheduledBlock& block);
};

// The first rule that applies wins: no due date, the urgent override, the days left between day
// starts, the planner's portion label, then the deadline pressure.
DeadlineRiskLevel deadlineRiskLevel(const DeadlineRiskInputs& block, const platform::Calendar& calendar);
DeadlineRiskLevel deadlineRiskLevel(const ScheduledBlock& block, const platform::Calendar& calendar);

}  // namespace mirn
