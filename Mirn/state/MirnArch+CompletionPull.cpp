/*
 * Moves later open work of the same day up to the present when a gap opens before it. A finished
 * run is tried first: if its remaining blocks can close up, nothing else happens. Otherwise the
 * nearest movable block is chosen and, after a settling beat, either moved or shown as an offer,
 * depending on the assistant's posture. An accepted offer takes the same path as the automatic
 * move, which checks the plan again because time has passed. The beat's timer handle and the
 * offer's generation number keep stale timers from touching newer state.
 */
#include "state/MirnArch.h"

#include "state/Orderings.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace mirn {

namespace {

// The sort is stable, so blocks with equal starts keep their order in the list.
void pullSortByStart(std::vector<ScheduledBlockRef>& blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return ordering::ascendingKey(a->scheduledTime(), b->scheduledTime());
    });
}

// Open work that may move by itself: no break, breathing room, event, practice, recovery or intent,
// not done, not tied to its time and not yet worked on.
bool isPullCandidate(const ScheduledBlock& block)
{
    return !block.isBreak && !block.isBreathingRoom.value_or(false) && !block.isCalendarEvent && !block.isHabitBlock
        && !block.isActiveRecovery && !block.intentBlockID && !block.isCompleted && !block.isLockedToTime && !block.isPinned
        && block.timerProgressLogged == 0.0;
}

// A move up to the present must not lay work over anything lying in the opened gap: a meeting, a
// break, another task's block. Only the blocks that move may share the stretch; finished work that
// ended before it does not touch it.
bool crossesOtherBlocks(const std::vector<ScheduledBlockRef>& blocks, platform::Date start, platform::Date end,
                        const std::vector<ScheduledBlockRef>& moving)
{
    // Both comparisons are strict, so touching ends do not count. A move to 10:00–10:30 passes a
    // meeting that ends at 10:00 or one that starts at 10:30, but not one that starts at 10:15.
    return std::any_of(blocks.begin(), blocks.end(), [start, end, &moving](const ScheduledBlockRef& block) {
        return block->scheduledTime() < end && start < block->endTime()
            && std::find(moving.begin(), moving.end(), block) == moving.end();
    });
}

}  // namespace

void MirnArch::offerCompletionPull(platform::Date reference, const std::optional<QString>& excludedTaskID,
                                   const std::optional<QUuid>& runID)
{
    // This comes before the posture is read, so a run closes its gap even under holdStill. When it
    // returns false nothing has moved, and the search for a single block goes on.
    if (runID && closeRunGap(*runID, reference))
        return;
    const AssistantPosture posture = preferences().assistantPosture;
    if (posture == AssistantPosture::holdStill)
        return;

    const platform::Calendar cal = calendar();
    const platform::Date referenceDay = cal.startOfDay(reference);
    ScheduledBlockRef next;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (!isPullCandidate(*block) || !(block->scheduledTime() >= reference)
            || cal.startOfDay(block->scheduledTime()) != referenceDay)
            continue;
        if (excludedTaskID && block->taskID() == *excludedTaskID)
            continue;
        // The strict comparison finds the earliest start without needing a sorted list; of equal
        // starts the first one met stays.
        if (!next || block->scheduledTime() < next->scheduledTime())
            next = block;
    }
    if (!next)
        return;

    const std::optional<TaskAnchor> anchor = taskAnchor(*next);
    // The later of the two times is used, so work is never moved to a start that has already
    // passed.
    const platform::Date from = std::max(clock().now(), reference);
    if (!(next->scheduledTime() > from))
        return;
    if (next->scheduledTime() - from < kCompletionPullMinimumGap)
        return;
    // A task tied to a clock time may come forward only as far as its tolerance. With clockMinutes
    // 600 and earlyToleranceMin 15 the limit is 585, so at 9:40 (580) nothing is offered and at
    // 9:45 it may be.
    if (anchor) {
        const int minuteOfDay = cal.hour(from) * 60 + cal.minute(from);
        if (minuteOfDay < anchor->clockMinutes - anchor->earlyToleranceMin)
            return;
    }
    const platform::Date newStart = from;
    if (crossesOtherBlocks(ghostBlocks_, newStart, newStart + next->duration(), {next}))
        return;
    const QString taskID = next->taskID();

    std::optional<QString> title = next->taskTitle;
    if (!title) {
        if (const UnifiedTask* task = findTask(unifiedTasks_, taskID))
            title = task->title();
    }

    // Set before the beat starts, so the state names the task and its old start while settling;
    // the end of the beat clears both.
    setSettlingConsideredTaskID(taskID);
    setSettlingConsideredOccurrence(next->scheduledTime());
    QPointer<MirnArch> self(this);
    if (posture == AssistantPosture::tend) {
        startSettlingBeat(
            [self, taskID, newStart] {
                if (self)
                    self->pullNextTaskEarlier(taskID, newStart);
            },
            kSettlingBeatSeconds);
        return;
    }
    const CompletionPullOffer offer = CompletionPullOffer::make(taskID, title, newStart, cal);
    startSettlingBeat(
        [self, offer] {
            if (self)
                self->showCompletionPullOffer(offer);
        },
        kSettlingBeatSeconds);
}

// Lays the run's open blocks end to end from the later of now and the given time. It is all or
// nothing: each false return comes before the first block is changed.
bool MirnArch::closeRunGap(const QUuid& runID, platform::Date after)
{
    const platform::Calendar cal = calendar();
    const platform::Date afterDay = cal.startOfDay(after);
    std::vector<ScheduledBlockRef> run;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (block->runID == runID && !block->isCompleted && block->timerProgressLogged == 0.0
            && cal.startOfDay(block->scheduledTime()) == afterDay)
            run.push_back(block);
    }
    if (run.empty())
        return false;
    pullSortByStart(run);

    const platform::Date anchor = std::max(clock().now(), after);
    if (!(anchor < run.front()->scheduledTime()))
        return false;
    // Durations are summed, so gaps inside the run close too. Blocks at 10:30–11:00 and
    // 11:15–11:45 with an anchor of 10:00 become 10:00–10:30 and 10:30–11:00, and 10:00–11:00 is
    // the stretch that must be free.
    platform::Date runEnd = anchor;
    for (const ScheduledBlockRef& block : run)
        runEnd = runEnd + block->duration();
    if (crossesOtherBlocks(ghostBlocks_, anchor, runEnd, run))
        return false;
    platform::Date cursor = anchor;
    for (const ScheduledBlockRef& block : run) {
        block->setScheduledTime(cursor);
        cursor = cursor + block->duration();
    }
    announceChange();
    return true;
}

// One beat runs at a time. Starting another cancels the pending one, whose action then never runs.
void MirnArch::startSettlingBeat(std::function<void()> action, platform::TimeInterval delay)
{
    if (settlingBeatTask) {
        clock().cancel(*settlingBeatTask);
        settlingBeatTask.reset();
    }
    setIsSettling(true);
    const platform::TimeInterval wait = delay > 0.0 ? delay : 0.0;
    // The timer ends with this object (its context), so a beat never outlives the state.
    auto handle = std::make_shared<platform::Clock::TimerId>(0);
    *handle = clock().scheduleAfter(wait, this, [this, handle, action = std::move(action)] {
        // The action runs before the settling state is cleared, so it still sees the task under
        // consideration.
        if (action)
            action();
        setIsSettling(false);
        setSettlingConsideredTaskID(std::nullopt);
        setSettlingConsideredOccurrence(std::nullopt);
        setSettlingPreviewAllBlocks(false);
        // An action that began a newer beat keeps that beat's handle.
        if (settlingBeatTask == *handle)
            settlingBeatTask.reset();
    });
    // The id is known only once scheduleAfter returns, so the callback reads it through the shared
    // handle to tell whether the stored beat is its own.
    settlingBeatTask = *handle;
}

void MirnArch::pullNextTaskEarlier(const QString& taskID, platform::Date newStart)
{
    // The block is looked up again by task, since it may have been finished or removed during the
    // beat or while the offer stood.
    const auto found = std::find_if(ghostBlocks_.begin(), ghostBlocks_.end(), [&taskID](const ScheduledBlockRef& block) {
        return block->taskID() == taskID && !block->isCompleted;
    });
    if (found == ghostBlocks_.end())
        return;
    // This copy of the reference stays valid when setGhostBlocks replaces the list that the
    // iterator points into.
    const ScheduledBlockRef block = *found;
    if (block->scheduledTime() == newStart)
        return;
    // The plan may have changed since the offer was made; the overlap repair would then drop one of the
    // two blocks instead of refusing the move.
    if (crossesOtherBlocks(ghostBlocks_, newStart, newStart + block->duration(), {block}))
        return;

    // Copied before the move because the start is changed in place; without copies the previous
    // plan would already show the new time.
    std::vector<ScheduledBlockRef> previous = SchedulingEngine::copies(ghostBlocks_);

    block->setScheduledTime(newStart);
    std::vector<ScheduledBlockRef> sorted = ghostBlocks_;
    pullSortByStart(sorted);
    setGhostBlocks(sorted);

    const platform::Calendar cal = calendar();
    const platform::Date day = cal.startOfDay(newStart);
    // A sealed day holds its own list, so it is rebuilt from the moved plan and saved; otherwise
    // it would keep the old order.
    if (const auto sealed = sealedSchedules.find(day); sealed != sealedSchedules.end()) {
        std::vector<ScheduledBlockRef> dayBlocks;
        for (const ScheduledBlockRef& ghost : ghostBlocks_) {
            if (cal.startOfDay(ghost->scheduledTime()) == day)
                dayBlocks.push_back(ghost);
        }
        sealed->second = std::move(dayBlocks);
        persistSealedSchedules();
    }

    setAffectedReplanTaskIDs({taskID});
    publishScheduleChange({taskID}, false, previous, ghostBlocks_);
}

void MirnArch::showCompletionPullOffer(const CompletionPullOffer& offer)
{
    setCompletionPullOffer(offer);
    // The timer clears the offer only if no newer one has taken its place. If offer 1 is followed
    // by offer 2, the first timer finds generation 2 instead of 1 and does nothing.
    const int generation = ++completionPullOfferGeneration;
    clock().scheduleAfter(kCompletionPullOfferSeconds, this, [this, generation] {
        if (completionPullOfferGeneration == generation)
            setCompletionPullOffer(std::nullopt);
    });
}

void MirnArch::acceptCompletionPullOffer()
{
    if (!completionPullOffer_)
        return;
    // Copied first, because clearing the offer would destroy the values the move needs. Raising
    // the generation then makes the pending expiry timer do nothing.
    const CompletionPullOffer offer = *completionPullOffer_;
    setCompletionPullOffer(std::nullopt);
    ++completionPullOfferGeneration;
    pullNextTaskEarlier(offer.taskID, offer.newStart);
}

}  // namespace mirn
