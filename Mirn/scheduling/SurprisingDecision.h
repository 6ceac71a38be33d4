#pragma once

#include "model/DateInterval.h"
#include "model/PriorityBreakdown.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>
#include <functional>
#include <optional>

namespace mirn {

class ScheduledBlock;
class TaskMeta;
namespace platform {
struct Reminder;
}

// Why a placement would surprise the person.
enum class SurprisingReason { pushedToTomorrow, outsidePeakWindow, autoBreakInserted, priorityInversion, durationMismatch, urgentBudgetOverride };

// A placement that deserves a one-sentence explanation; the sentence is written onto the placed block.
struct SurprisingDecision {
    QString taskID;
    SurprisingReason reason = SurprisingReason::pushedToTomorrow;
    QString explanation;

    bool operator==(const SurprisingDecision&) const = default;
};

// The weighted factors of a priority breakdown, in their fixed order.
enum class PriorityFactor { deadline, pressure, load, resonance, batching };

// What a placement chip says about one block: the factors that placed it and the task's deadline.
struct ReasonContext {
    std::optional<PriorityBreakdown> breakdown;
    std::optional<int> dueDaysFromToday;  // negative when overdue
    std::optional<int> hoursToDeadline;   // only for a deadline from now to 36 hours ahead
    bool slotInPeakWindow = false;
    double cognitiveLoad = 0.5;
    std::optional<QString> taskCategory;

    // The context of a block (none for the task alone). `peakWindow` gives the person's peak window of
    // the day of a moment, from their current preferences.
    static ReasonContext make(const platform::Reminder& reminder, const TaskMeta* meta, const ScheduledBlock* block,
                              platform::Date now, const platform::Calendar& calendar,
                              const std::function<DateInterval(platform::Date)>& peakWindow);

    // A few words on why the block sits where it is; none without a breakdown.
    std::optional<QString> reasonChip() const;
    QString deadlineChip() const;

    bool operator==(const ReasonContext&) const = default;
};

}  // namespace mirn
