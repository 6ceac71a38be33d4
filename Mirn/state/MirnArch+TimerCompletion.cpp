/*
 * Ends a running focus timer and books the time it measured. completeFromTimer marks the block
 * done and settles the plan around it, while finishTimerSession closes the sitting and hands its
 * block back to the caller. Both read the block, the elapsed seconds and the session start from
 * shared timer state, so that reading must be over before endTimerState clears it. Both add the
 * sitting to the block's logged progress and credit it to the task.
 */
#include "state/MirnArch.h"

#include "focus/TimerEvent.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"
#include "state/HistoryEntry.h"

#include <cmath>

namespace mirn {

namespace {

}  // namespace

void MirnArch::completeFromTimer()
{
    // Held as a reference of its own, since endTimerState empties activeTimerBlock_ while the
    // block is still needed for the pull offer and the log line.
    const ScheduledBlockRef block = activeTimerBlock_;
    if (!block)
        return;
    const double elapsed = focusClock().elapsed();
    const bool isLast = remainingBlocks(*block).empty();
    const QString taskID = block->taskID();
    const UnifiedTask* found = findTask(unifiedTasks_, taskID);
    // Copies: the task list may be replaced while this flow runs.
    const std::shared_ptr<platform::Reminder> reminder = found ? found->reminder() : nullptr;
    const std::shared_ptr<TaskMeta> meta = found ? found->meta() : nullptr;

    if (isLast) {
        // A refused write leaves everything, the timer included, as it was.
        if (reminder && !markReminderCompleted(*reminder, meta, elapsed))
            return;
    } else if (elapsed >= 0.5 * block->duration()) {
        // Reached only from half the planned length: a 3600 s block needs 1800 s on the clock. A
        // shorter sitting counts no portion, yet its time is still credited and its block
        // completed below.
        if (meta) {
            // The reset goes first, or it could wipe the session and seconds added next.
            resetDoneWorkIfOccurrenceMovedOn(taskID);
            meta->setPortionCompletedSessions(meta->portionCompletedSessions() + 1);
            meta->setPortionCompletedSeconds(meta->portionCompletedSeconds() + elapsed);
            recordDoneWorkOccurrence(taskID);
            if (modelContext_)
                modelContext_->trySave();
        }
        carryOverSpareTime(*block, elapsed);
        takeOverrunFromLaterBlocks(*block, elapsed, remainingBlocks(*block));
    }

    const platform::Date now = clock().now();
    fatigueTracker().recordCompletedTask(block->cognitiveLoad.value_or(0.5), elapsed / 60.0,
                                         meta ? meta->noveltyFlag().value_or(false) : false, now);

    // The field sums the sittings on this block and that total is recorded, while the task is
    // credited with this sitting alone: 600 s logged earlier and 900 s now give 1500 and 900.
    block->timerProgressLogged += elapsed;
    recordTimerProgress(*block, block->timerProgressLogged);
    creditWork(taskID, elapsed);
    block->isCompleted = true;

    if (!isLast) {
        removeFinishedBlock(*block);
    } else {
        const std::optional<platform::Date> boundary = nextOccurrenceBoundary(taskID, block->scheduledTime());
        std::vector<ScheduledBlockRef> others;
        // The finished block may be among those removed; it is left out so that only the task's
        // other blocks count as later portions.
        for (const ScheduledBlockRef& removed : removeTaskBlocks(taskID, boundary)) {
            if (removed && removed->id() != block->id())
                others.push_back(removed);
        }
        regenerateIfLaterPortions(others);
    }
    if (calendar().isSameDay(block->scheduledTime(), now))
        recordCompletedTodayBlock(block);
    if (isLast && meta && !meta->intention().value_or(QString()).isEmpty())
        setIntentionAffirmationText(QString::fromLatin1(kFollowedThroughText));

    addCompletedHistoryEntry(
        completionEntry(*block, reminder ? reminder->title : QStringLiteral("Task"), meta.get(), now, elapsed));

    recordTimerEvent(TimerEventType::complete, taskID, elapsed);
    if (const std::optional<QString> bundleID = frontmostBundleID ? frontmostBundleID() : std::nullopt; bundleID && recordAppUse)
        recordAppUse(*bundleID, meta ? meta->taskCategoryRaw().value_or(QStringLiteral("general")) : QStringLiteral("general"));

    // Has to come before endTimerState, which drops both the session and the timer start read
    // here.
    if (isPlainWorkBlock(*block)) {
        const platform::Date start = focusSession ? focusSession->startInstant : timerStartTime_.value_or(block->scheduledTime());
        classifySessionOutcome(*block, start, now, false, isLast, elapsed);
    }
    endTimerState();

    bool openRequiredWork = false;
    for (const TodayRequiredWork& item : todayRequiredWork())
        openRequiredWork = openRequiredWork || !item.isComplete;
    if (openRequiredWork && preferences().assistantPosture != AssistantPosture::holdStill)
        offerCompletionPull(block->scheduledTime(), taskID, block->runID);
    refreshNoRoomLetters({}, now);
    schedulingLogger().debug("now complete: %{private}s, %ldm actual", block->taskTitle.value_or(taskID),
                             static_cast<long>(std::trunc(elapsed / 60.0)));
}

// Returns null and leaves the timer running when no block is active or it belongs to another task.
// Otherwise the block comes back with its time logged; this method neither marks it completed nor
// takes blocks out of the plan.
ScheduledBlockRef MirnArch::finishTimerSession(const QString& taskID)
{
    const ScheduledBlockRef block = activeTimerBlock_;
    if (!block || block->taskID() != taskID)
        return nullptr;
    const platform::Date start = focusSession ? focusSession->startInstant : timerStartTime_.value_or(block->scheduledTime());
    const platform::Date end = clock().now();
    const double elapsed = focusClock().elapsed();
    if (isPlainWorkBlock(*block))
        classifySessionOutcome(*block, start, end, false, true, elapsed);
    block->timerProgressLogged += elapsed;
    recordTimerProgress(*block, block->timerProgressLogged);
    creditWork(taskID, elapsed);

    if (const UnifiedTask* found = findTask(unifiedTasks_, taskID)) {
        const std::shared_ptr<platform::Reminder> reminder = found->reminder();
        const std::shared_ptr<TaskMeta> meta = found->meta() ? found->meta() : ensureTaskMeta(*reminder);
        if (meta && elapsed >= kShortestLearnedSeconds) {
            // Unlike marking done, a finished sitting teaches its duration whatever the title.
            recordCompletionDuration(*meta, elapsed);
            meta->setLastActualDuration(elapsed);
            learnFromCompletion(*reminder, *meta, elapsed);
            if (modelContext_)
                modelContext_->trySave();
        }
    }
    endTimerState();
    return block;
}

}  // namespace mirn
