#pragma once

#include <QString>

namespace mirn {

// Why a placement would surprise the person.
enum class SurprisingReason { pushedToTomorrow, outsidePeakWindow, autoBreakInserted, priorityInversion, durationMismatch, urgentBudgetOverride };

// A placement that deserves a one-sentence explanation; the sentence is written onto the placed block.
struct SurprisingDecision {
    QString taskID;
    SurprisingReason reason = SurprisingReason::pushedToTomorrow;
    QString explanation;

    bool operator==(const SurprisingDecision&) const = default;
};

}  // namespace mirn
