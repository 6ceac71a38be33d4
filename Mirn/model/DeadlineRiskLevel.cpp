/*
 * Rates how near a planned block is to its deadline. A block is first reduced to the few fields
 * the rule reads, so both overloads share one rule, which returns at the first match.
 */
#include "model/DeadlineRiskLevel.h"

#include "model/ScheduledBlock.h"

namespace mirn {

DeadlineRiskInputs DeadlineRiskInputs::of(const ScheduledBlock& block)
{
    // Positional: the order has to match the fields of DeadlineRiskInputs.
    return {block.scheduledTime(), block.dueDate, block.isUrgentOverride, block.portionLabel, block.pressureScore};
}

DeadlineRiskLevel deadlineRiskLevel(const ScheduledBlock& block, const platform::Calendar& calendar)
{
    return deadlineRiskLevel(DeadlineRiskInputs::of(block), calendar);
}

DeadlineRiskLevel deadlineRiskLevel(const DeadlineRiskInputs& block, const platform::Calendar& calendar)
{
    if (!block.dueDate)
        return DeadlineRiskLevel::none;
    // Tested after the due date, so an urgent block without one still rates none.
    if (block.isUrgentOverride)
        return DeadlineRiskLevel::deadlineRisk;
    const int days = calendar.daysBetween(block.scheduledTime, *block.dueDate);
    if (days <= 0)
        return DeadlineRiskLevel::deadlineRisk;

    const QString label = block.portionLabel.value_or(QString()).toLower();
    // Tested before the single words, because it contains "tight" and would otherwise never reach
    // deadlineRisk.
    if (label.contains(QLatin1String("tight deadline")))
        return days == 1 ? DeadlineRiskLevel::deadlineRisk : DeadlineRiskLevel::dueSoon;
    for (const char* word : {"behind", "limited", "tight"}) {
        if (label.contains(QLatin1String(word)))
            return DeadlineRiskLevel::dueSoon;
    }

    if (!block.pressureScore)
        return days <= 10 ? DeadlineRiskLevel::dueSoon : DeadlineRiskLevel::onTrack;
    // A pressure that is not a number fails every comparison and lands in the last row.
    const double pressure = *block.pressureScore;
    // For example, 0.8 with 2 days left is deadlineRisk, and with 20 days left dueSoon.
    if (pressure >= 0.72)
        return days <= 2 ? DeadlineRiskLevel::deadlineRisk : DeadlineRiskLevel::dueSoon;
    if (pressure >= 0.45)
        return DeadlineRiskLevel::dueSoon;
    if (days <= 10)
        return DeadlineRiskLevel::dueSoon;
    // Moderate pressure widens the window from 10 to 14 days: at 12 days, 0.35 gives dueSoon and
    // 0.2 gives onTrack.
    return pressure >= 0.3 && days <= 14 ? DeadlineRiskLevel::dueSoon : DeadlineRiskLevel::onTrack;
}

}  // namespace mirn
