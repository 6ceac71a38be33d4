/*
 * Takes blocks out of the plan and settles a task that was completed outside the app. The plan is
 * held in two places, the published ghostBlocks_ and the sealedSchedules by day, so a removal
 * edits both, persists the sealed days and hands the removed blocks to the calendar sync.
 * handleExternalCompletion ends a running timer session first, then removes the task's blocks,
 * marks them complete and sums their durations into one history entry. Only portions of today feed
 * the fatigue tracker and the completed list; portions on later days lead to a new schedule.
 */
#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"

#include <QPointer>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>

namespace mirn {

using platform::Date;

namespace {

// A block can stand in the published plan and in a sealed day as two objects: the same id, or the
// same task starting less than a second apart, is one block.
bool isSameFinishedBlock(const ScheduledBlock& candidate, const QUuid& id, const QString& taskID, Date start)
{
    // For one task, starts of 09:00:00.0 and 09:00:00.6 match, while 09:00:00 and 09:00:01 do not,
    // as the bound is strict.
    return candidate.id() == id || (candidate.taskID() == taskID && std::abs(candidate.scheduledTime() - start) < 1.0);
}

}  // namespace

void MirnArch::removeFinishedBlock(const ScheduledBlock& block)
{
    const QUuid id = block.id();
    const QString taskID = block.taskID();
    const Date start = block.scheduledTime();
    const auto matches = [&](const ScheduledBlockRef& candidate) { return isSameFinishedBlock(*candidate, id, taskID, start); };

    std::vector<ScheduledBlockRef> kept = ghostBlocks_;
    std::vector<ScheduledBlockRef> removed;
    std::copy_if(kept.begin(), kept.end(), std::back_inserter(removed), matches);
    std::erase_if(kept, matches);
    setGhostBlocks(kept);

    const Date day = calendar().startOfDay(start);
    if (const auto sealed = sealedSchedules.find(day); sealed != sealedSchedules.end()) {
        std::copy_if(sealed->second.begin(), sealed->second.end(), std::back_inserter(removed), matches);
        std::erase_if(sealed->second, matches);  // an emptied day stays sealed, empty
    }
    persistSealedSchedules();
    scheduleFocusCalendarSync(removed, {});
}

// Without a before date, all blocks of the task go. Otherwise the start of each block's day is
// compared with it, not the block's own time: with 00:00 on the 10th, a block at 23:00 on the 9th
// is removed and one at 08:00 on the 10th stays.
std::vector<ScheduledBlockRef> MirnArch::removeTaskBlocks(const QString& taskID, std::optional<Date> before)
{
    const platform::Calendar current = calendar();
    const auto matches = [&](const ScheduledBlockRef& block) {
        return block->taskID() == taskID && (!before || current.startOfDay(block->scheduledTime()) < *before);
    };

    std::vector<ScheduledBlockRef> removed;
    std::set<QUuid> collected;
    const auto collect = [&](const std::vector<ScheduledBlockRef>& blocks) {
        for (const ScheduledBlockRef& block : blocks) {
            // A block held in both places is returned once, as the published object, because
            // callers add up the durations of the result. The id is recorded only after the block
            // has matched.
            if (matches(block) && collected.insert(block->id()).second)
                removed.push_back(block);
        }
    };
    collect(ghostBlocks_);
    for (const auto& entry : sealedSchedules)
        collect(entry.second);

    std::vector<ScheduledBlockRef> kept = ghostBlocks_;
    std::erase_if(kept, matches);
    setGhostBlocks(kept);
    for (auto& entry : sealedSchedules)
        std::erase_if(entry.second, matches);
    persistSealedSchedules();
    // Other calendar programs stop showing the work as planned.
    scheduleFocusCalendarSync(removed, {});
    return removed;
}

// The day is not checked here; handleExternalCompletion and completeBlock test it before calling.
// A block of the same task starting within a second of a held one is taken as already recorded.
void MirnArch::recordCompletedTodayBlock(const ScheduledBlockRef& block)
{
    if (!block)
        return;
    for (const ScheduledBlockRef& held : completedTodayBlocks_) {
        if (held->taskID() == block->taskID() && std::abs(held->scheduledTime() - block->scheduledTime()) < 1.0)
            return;
    }
    std::vector<ScheduledBlockRef> blocks = completedTodayBlocks_;
    blocks.push_back(block);
    setCompletedTodayBlocks(blocks);
}

void MirnArch::regenerateIfLaterPortions(const std::vector<ScheduledBlockRef>& removed)
{
    // Whole days are compared: a removed block at 17:00 today asks for nothing, one at 09:00
    // tomorrow does. An empty list asks for nothing either.
    const platform::Calendar current = calendar();
    const Date today = current.startOfDay(clock().now());
    const bool later = std::any_of(removed.begin(), removed.end(), [&](const ScheduledBlockRef& block) {
        return current.startOfDay(block->scheduledTime()) > today;
    });
    if (!later)
        return;
    clock().scheduleAfter(0.0, this, [self = QPointer<MirnArch>(this)] {
        if (self)
            self->forceRegenerateSchedule();
    });
}

void MirnArch::handleExternalCompletion(const platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta)
{
    const Date now = clock().now();
    const QString taskID = reminder.calendarItemIdentifier;
    const platform::Calendar current = calendar();

    calendarManager().recordJustCompleted(taskID, now);
    resetDoneWork(reminder, meta.get());

    // A sitting under way here ends as the timer measured it; the task's list may already have lost the
    // block, so the timer's block is a portion all the same.
    const ScheduledBlockRef timed = finishTimerSession(taskID);
    // Every block of the task is a finished portion; those already begun were worked on elsewhere.
    std::vector<ScheduledBlockRef> portions = removeTaskBlocks(taskID, std::nullopt);
    const auto isTimed = [&](const ScheduledBlockRef& portion) { return timed && portion->id() == timed->id(); };
    // The timed block goes to the front when the removal did not return it, which also makes it
    // the portion the offer below looks at.
    if (timed && std::none_of(portions.begin(), portions.end(), isTimed))
        portions.insert(portions.begin(), timed);
    double planned = 0.0;
    for (const ScheduledBlockRef& portion : portions) {
        // The timed portion is left out because its session was ended above. For the others the
        // whole span since the start counts: begun at 09:00 and completed at 09:40 gives 2400
        // seconds.
        if (!isTimed(portion) && isPlainWorkBlock(*portion) && now > portion->scheduledTime()) {
            const Date start = portion->scheduledTime();
            classifySessionOutcome(*portion, start, now, true, true, now - start);
        }
        portion->completedAt = now;
        portion->isCompleted = true;
        planned += portion->duration();
    }

    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.title = reminder.title;
    entry.date = now;
    entry.taskID = taskID;
    entry.isMustDo = mustDoTaskIDs_.contains(taskID);
    if (meta) {
        entry.cognitiveLoad = meta->cognitiveLoad();
        entry.listId = meta->listId();
        entry.taskCategoryRaw = meta->taskCategoryRaw();
    }
    // No portions, or none with any length, leaves the duration unset instead of zero.
    if (planned > 0.0)
        entry.durationSeconds = planned;
    addCompletedHistoryEntry(entry);

    // Turns true only for a portion of today, so front() further down is reached with a non-empty
    // list.
    bool anyToday = false;
    for (const ScheduledBlockRef& portion : portions) {
        if (!current.isSameDay(portion->scheduledTime(), now))
            continue;
        anyToday = true;
        if (isPlainWorkBlock(*portion)) {
            const bool novel = meta && meta->noveltyFlag().value_or(false);
            fatigueTracker().recordCompletedTask(portion->cognitiveLoad.value_or(0.5), portion->duration() / 60.0, novel, now);
        }
        recordCompletedTodayBlock(portion);
    }

    releaseMustDoAndTomorrow(taskID);

    // The offer looks at the first portion, even when another one is the block of today.
    if (anyToday && preferences().assistantPosture != AssistantPosture::holdStill)
        offerCompletionPull(portions.front()->scheduledTime(), std::nullopt, portions.front()->runID);
    regenerateIfLaterPortions(portions);
    schedulingLogger().notice("external-completion: task=%{public}s portions=%{public}ld", taskID.left(8),
                              static_cast<qint64>(portions.size()));
}

}  // namespace mirn
