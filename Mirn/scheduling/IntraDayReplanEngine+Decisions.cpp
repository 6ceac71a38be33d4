/*
 * Compares freshly placed blocks with the blocks they replace, with their tasks' load and
 * estimate, and with each other, and words an explanation for whatever differs. `replanRestOfDay`
 * runs this after placement and hands the list to `joined`. There the first decision found for a
 * task id supplies the text for that task's placed blocks, so the order in which decisions are
 * added is their precedence.
 */
#include "scheduling/IntraDayReplanEngine.h"

#include "rhythm/EnergyProfileManager.h"

#include <algorithm>
#include <cmath>

namespace mirn {

std::vector<SurprisingDecision> IntraDayReplanEngine::surprisingDecisions(const std::vector<ScheduledBlockRef>& previous,
                                                                          const std::vector<ScheduledBlockRef>& placed,
                                                                          const std::vector<UnifiedTask>& tasks,
                                                                          const SchedulingPreferencesSnapshot& preferences) const
{
    const platform::Calendar calendar = schedulingEngine_->calendar();
    std::vector<SurprisingDecision> decisions;
    for (const ScheduledBlockRef& block : placed) {
        const QString& taskID = block->taskID();
        // The first block of the task in `previous` stands for it; a task that had none gets no
        // day comparison.
        const auto before = std::find_if(previous.begin(), previous.end(),
                                         [&taskID](const ScheduledBlockRef& other) { return other->taskID() == taskID; });
        const UnifiedTask* task = findTask(tasks, taskID);
        // Without a task or its record `meta` is null, which skips the load and estimate checks
        // but not the day and break ones.
        const TaskMeta* meta = task ? task->meta().get() : nullptr;

        if (before != previous.end() && !calendar.isSameDay(block->scheduledTime(), (*before)->scheduledTime())) {
            decisions.push_back({taskID, SurprisingReason::pushedToTomorrow,
                                 QStringLiteral("Moved to tomorrow. Today's cognitive budget is full.")});
        }
        if (meta && meta->cognitiveLoad() && *meta->cognitiveLoad() >= 0.7) {
            const DateInterval peak = schedulingEngine_->profileManager().peakWindow(block->scheduledTime(), preferences, calendar);
            // The window is half-open: a start exactly at `peak.end` counts as outside.
            if (block->scheduledTime() < peak.start || block->scheduledTime() >= peak.end) {
                decisions.push_back({taskID, SurprisingReason::outsidePeakWindow,
                                     QStringLiteral("Placed outside your peak window. No peak slots available.")});
            }
        }
        // A zero estimate is kept out because it is the divisor below.
        if (meta && meta->estimatedDuration() > 0.0) {
            const double estimate = meta->estimatedDuration();
            // With an estimate of 3600 s, a block of 4500 s gives exactly 0.25 and passes
            // unremarked; 4600 s or 2600 s is reported.
            if (std::abs(block->duration() - estimate) / estimate > 0.25) {
                const QString word = block->duration() > estimate ? QStringLiteral("longer") : QStringLiteral("shorter");
                decisions.push_back({taskID, SurprisingReason::durationMismatch,
                                     QStringLiteral("Scheduled %1 than your estimate based on your past pace.").arg(word)});
            }
        }
        if (block->isBreak) {
            decisions.push_back({taskID, SurprisingReason::autoBreakInserted,
                                 QStringLiteral("Break added after a demanding block to reset cognitive fatigue.")});
        }
    }
    // Appended last, so `joined` prefers a task's reasons from the loop above.
    const std::vector<SurprisingDecision> inversions = priorityInversions(placed);
    decisions.insert(decisions.end(), inversions.begin(), inversions.end());
    return decisions;
}

// Sorts a copy by start and compares each block only with the one just before it: scores 9, 4, 6
// report the third block, since 6 exceeds 4, although 9 came earlier. Equal scores report nothing,
// nor do fewer than two blocks.
std::vector<SurprisingDecision> IntraDayReplanEngine::priorityInversions(const std::vector<ScheduledBlockRef>& placed)
{
    std::vector<ScheduledBlockRef> ordered = placed;
    std::stable_sort(ordered.begin(), ordered.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    std::vector<SurprisingDecision> decisions;
    for (std::size_t i = 1; i < ordered.size(); ++i) {
        if (ordered[i]->score() > ordered[i - 1]->score()) {
            decisions.push_back({ordered[i]->taskID(), SurprisingReason::priorityInversion,
                                 QStringLiteral("Scheduled after a lower-priority task to match your peak energy.")});
        }
    }
    return decisions;
}

}  // namespace mirn
