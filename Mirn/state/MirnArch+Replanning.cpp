/*
 * Puts a new plan live and keeps the presented schedule stable from one plan to the next.
 * Publishing filters the planned blocks once, then stores, rehomes and announces that one list
 * against the plan it replaces. Presenting turns a list of blocks into copies held in
 * lastPresentedSchedule, and hands back an earlier copy when the block at the same position has
 * the same content. That test runs through sameBlockContent and its two helpers, so it is only as
 * exact as the fields they compare.
 */
#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"
#include "state/Orderings.h"
#include "state/ScheduleRecords.h"

#include <algorithm>

namespace mirn {

// The filtered list, not the planned one, goes to every later step, so the stored blocks, the
// balanced result, the rehoming and the announcement agree on what the plan holds.
void MirnArch::publishPlannedBlocks(const std::vector<ScheduledBlockRef>& planned,
                                    const std::optional<std::vector<ScheduledBlockRef>>& previousBlocks,
                                    const std::optional<std::vector<UnifiedTask>>& openTasks)
{
    // Taken as a copy before setGhostBlocks replaces the live list; read afterwards, the change
    // would be worked out between the new plan and itself. A list passed in takes precedence over
    // the live one.
    const std::vector<ScheduledBlockRef> previous = previousBlocks ? *previousBlocks : ghostBlocks_;
    const std::vector<ScheduledBlockRef> filtered = filterSetAside(planned, previous, openTasks);
    setGhostBlocks(filtered);
    setGeneticResults({{ScheduleSpecies::balanced, filtered}});
    rehomeLockedBlocks(filtered, kRegenerationWindowDays);
    setReplanCount(replanCount_ + 1);
    publishScheduleChange(changedTaskIDs(previous, filtered), false, previous, filtered);
}

void MirnArch::clearScheduleAnimationEvent(const QUuid& id)
{
    // An older animation finishing must not clear a newer announcement.
    if (scheduleAnimationEvent_ && scheduleAnimationEvent_->id == id)
        setScheduleAnimationEvent(std::nullopt);
}

namespace {

// The size of the block's fields when every one of them is compared below (x86-64, GCC and Clang).
constexpr std::size_t kScheduledBlockFieldsSize = 672;

// Order counts: the same insights in another order are a difference. Because both end iterators
// are given, lists of different length compare unequal instead of reading past the shorter one.
bool sameInsights(const std::vector<ScheduleInsight>& a, const std::vector<ScheduleInsight>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const ScheduleInsight& x, const ScheduleInsight& y) {
        return x.id == y.id && x.type == y.type && x.title == y.title && x.detail == y.detail && x.impact == y.impact
               && x.magnitude == y.magnitude;
    });
}

bool sameFields(const ScheduledBlockFields& a, const ScheduledBlockFields& b)
{
    // A field added to the block must be compared here too, or an edit to it would keep a stale copy.
    static_assert(sizeof(void*) != 8 || sizeof(ScheduledBlockFields) == kScheduledBlockFieldsSize,
                  "a field was added to the block: compare it below");
    return a.shadowEventID == b.shadowEventID && a.flowEligible == b.flowEligible && a.associatedApps == b.associatedApps
           && a.schedulingExplanation == b.schedulingExplanation && a.isSchedulingSurprising == b.isSchedulingSurprising
           && a.cognitiveModeRaw == b.cognitiveModeRaw && a.cognitiveCostCU == b.cognitiveCostCU
           && a.flowChainID == b.flowChainID && a.runID == b.runID && a.isRecoveryBuffer == b.isRecoveryBuffer
           && a.isMeetingPrep == b.isMeetingPrep && a.isBreathingRoom == b.isBreathingRoom
           && a.isActiveRecovery == b.isActiveRecovery && a.isBreak == b.isBreak && a.energyTag == b.energyTag
           && a.explanationText == b.explanationText && a.isPinned == b.isPinned && a.isUrgentOverride == b.isUrgentOverride
           && a.surprisingReason == b.surprisingReason && a.isCompleted == b.isCompleted && a.completedAt == b.completedAt
           && a.isMustDo == b.isMustDo && a.cognitiveLoad == b.cognitiveLoad && a.taskTitle == b.taskTitle
           && a.timerProgressLogged == b.timerProgressLogged && a.portionLabel == b.portionLabel
           && a.declaredTotalDuration == b.declaredTotalDuration && a.weekShareSeconds == b.weekShareSeconds
           && a.isDurationEstimated == b.isDurationEstimated && a.pressureScore == b.pressureScore && a.dueDate == b.dueDate
           && a.priorityBreakdown == b.priorityBreakdown && a.crossedEdge == b.crossedEdge
           && a.durationLearningAdjusted == b.durationLearningAdjusted && a.durationLearningRatio == b.durationLearningRatio
           && a.durationLearningConcept == b.durationLearningConcept && a.isCalendarEvent == b.isCalendarEvent
           && a.isProjectSitting == b.isProjectSitting && a.isHabitBlock == b.isHabitBlock && a.habitId == b.habitId
           && a.intentBlockID == b.intentBlockID && a.isChosenTime == b.isChosenTime && a.isLockedToTime == b.isLockedToTime
           && a.isAppointment == b.isAppointment && a.conflictingEventName == b.conflictingEventName;
}

}  // namespace

// The chain stops at the first difference, so the insights and the long field list are compared
// only for blocks that already agree on the rest.
bool MirnArch::sameBlockContent(const ScheduledBlock& a, const ScheduledBlock& b)
{
    return a == b && a.draftState() == b.draftState() && a.reasoning() == b.reasoning()
           && sameInsights(a.insights(), b.insights()) && sameFields(a, b);
}

void MirnArch::presentSchedule(const std::vector<ScheduledBlockRef>& blocks)
{
    // A plan change most often moves a few blocks and keeps the rest, in order: a kept block needs no
    // fresh copy (each copy draws a new id, which costs more than the comparison).
    std::vector<ScheduledBlockRef> presented;
    presented.reserve(blocks.size());
    // Blocks are matched by position, not by id. With A, B, C presented before and A, X, C now, A
    // and C keep their copies and X gets a new one; with X, A, B, C every position differs and all
    // four are copied.
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const ScheduledBlockRef& block = blocks[i];
        const ScheduledBlockRef* kept = i < lastPresentedSchedule.size() ? &lastPresentedSchedule[i] : nullptr;
        // A block that is itself the object presented last time is copied again: comparing it with
        // itself would succeed even if it had been edited in place.
        if (kept && *kept && block && *kept != block && sameBlockContent(**kept, *block))
            presented.push_back(*kept);
        else
            presented.push_back(block->copy());
    }
    // Replaced only after the loop, which still reads the earlier presentation through pointers
    // into it.
    lastPresentedSchedule = std::move(presented);
}

}  // namespace mirn
