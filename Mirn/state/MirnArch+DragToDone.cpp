/*
 * Completes a block dragged to done and carries that through the reminder, timer, history and
 * schedule. The reminder is saved first, since a failed save must leave all that follows undone.
 * The block is then marked, removed and the change published, and the effects that concern today
 * alone come last.
 */
#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"

#include <algorithm>

namespace mirn {

using platform::Date;

void MirnArch::completeByDrag(const ScheduledBlockRef& block)
{
    if (!block)
        return;
    const Date now = clock().now();
    if (completeIntentOrPractice(block, now))
        return;

    // Taken before anything changes: blocks are shared and altered in place below, so copying just
    // the pointers would show the new state as the old one.
    const std::vector<ScheduledBlockRef> previous = SchedulingEngine::copies(ghostBlocks_);

    const QString taskID = block->taskID();
    std::optional<UnifiedTask> task;
    // Copied by value, as a pointer into unifiedTasks_ could dangle if a later call changed the
    // list.
    if (const UnifiedTask* found = findTask(unifiedTasks_, taskID))
        task = *found;
    const std::shared_ptr<TaskMeta> meta = task ? task->meta() : nullptr;

    const bool lastPortion = remainingBlocks(*block).empty();
    if (lastPortion && task) {
        platform::Reminder& reminder = *task->reminder();
        const bool wasCompleted = reminder.isCompleted;
        reminder.isCompleted = true;
        if (!saveReminder(reminder, false)) {
            // The save routine has told the person; nothing of the completion happens.
            reminder.isCompleted = wasCompleted;
            return;
        }
        leaveCompletionMarks(reminder, meta.get());
        if (meta && meta->intention() && !meta->intention()->isEmpty())
            setIntentionAffirmationText(QString::fromLatin1(kFollowedThroughText));
    }

    const ScheduledBlockRef timed = finishTimerSession(taskID);
    // Work done away from the timer still counts as a sitting, estimated from the plan.
    if (!timed || timed->id() != block->id())
        recordInferredSitting(*block, now);
    block->completedAt = now;
    block->isCompleted = true;

    if (!lastPortion && meta) {
        // Seconds from an earlier occurrence must go before this portion is added. The larger
        // figure counts: 1800 planned with 2400 logged adds 2400, with 600 logged still 1800.
        resetDoneWorkIfOccurrenceMovedOn(taskID);
        meta->setPortionCompletedSeconds(meta->portionCompletedSeconds() + std::max(block->duration(), block->timerProgressLogged));
        recordDoneWorkOccurrence(taskID);
        if (modelContext_)
            modelContext_->trySave();
    }

    addCompletedHistoryEntry(
        completionEntry(*block, task ? task->reminder()->title : QStringLiteral("Task"), meta.get(), now, block->duration()));

    std::vector<ScheduledBlockRef> removed;
    // An unfinished task loses just this block; a finished one loses its blocks up to the next
    // occurrence.
    if (!lastPortion)
        removeFinishedBlock(*block);
    else
        removed = removeTaskBlocks(taskID, nextOccurrenceBoundary(taskID, block->scheduledTime()));

    publishScheduleChange({taskID}, false, previous, ghostBlocks_);
    regenerateIfLaterPortions(removed);

    // A block scheduled on another day stops here, leaving today's fatigue and completed list
    // unchanged.
    if (!calendar().isSameDay(block->scheduledTime(), now))
        return;
    if (isPlainWorkBlock(*block)) {
        const bool novel = meta && meta->noveltyFlag().value_or(false);
        fatigueTracker().recordCompletedTask(block->cognitiveLoad.value_or(0.5), block->duration() / 60.0, novel, clock().now());
    }
    recordCompletedTodayBlock(block);
    if (preferences().assistantPosture != AssistantPosture::holdStill)
        offerCompletionPull(block->scheduledTime(), std::nullopt, block->runID);
    refreshNoRoomLetters({}, clock().now());
}

}  // namespace mirn
