/*
 * Settles completion made in the app: a whole task with or without a block, and a timer stopped
 * part way. The whole-task paths save the reminder first and go on only if that succeeds, so a
 * failed save leaves no marks, history or plan change behind. For repeating tasks the work done
 * lives in TaskMeta, while a map in the defaults ties the task to the day of the occurrence that
 * work belongs to; the two must move together, or old work is carried into the next occurrence.
 * The last methods choose which open block of a task comes first.
 */
#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "platform/Timing.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"
#include "state/HistoryEntry.h"

#include <QPointer>
#include <QUuid>
#include <cmath>
#include <set>

namespace mirn {

namespace {

// A value that is no number counts as work done as well.
bool hasDoneWork(const TaskMeta& meta)
{
    return meta.portionCompletedSeconds() != 0.0 || std::isnan(meta.portionCompletedSeconds())
        || meta.portionCompletedSessions() != 0;
}

// Changes only the record: the caller has to save the model and keep the occurrence map in step.
void clearDoneWork(TaskMeta& meta)
{
    meta.setPortionCompletedSeconds(0.0);
    meta.setPortionCompletedSessions(0);
}

bool isStoredNumber(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

// The done-work occurrence map; none when it is missing or holds anything but numbers.
std::optional<QVariantMap> storedOccurrenceMap(const platform::DefaultsStore& defaults)
{
    const std::optional<QVariantMap> stored = defaults.dictionary(QString::fromLatin1(MirnArch::kDoneWorkOccurrenceKey));
    if (!stored)
        return std::nullopt;
    // A single value of another type discards the whole map. Callers that write then start from an
    // empty one, so their write replaces what was stored.
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (!isStoredNumber(it.value()))
            return std::nullopt;
    }
    return stored;
}

void writeOccurrenceMap(platform::DefaultsStore& defaults, const QVariantMap& map)
{
    defaults.set(QString::fromLatin1(MirnArch::kDoneWorkOccurrenceKey), map);
}

// The text form of a block id by which equal candidates are ordered.
QString pendingBlockIDText(const ScheduledBlock& block)
{
    return block.id().toString(QUuid::WithoutBraces).toUpper();
}

void recordCompletionFatigue(FatigueTracker& tracker, const ScheduledBlock& block, double minutes, const TaskMeta* meta,
                             platform::Date now)
{
    tracker.recordCompletedTask(block.cognitiveLoad.value_or(0.5), minutes, meta ? meta->noveltyFlag().value_or(false) : false, now);
}

}  // namespace

// ---- Marks of a completed reminder and the done work of repeating tasks

bool MirnArch::markReminderCompleted(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, double actualSeconds)
{
    // The flag must be set before saving, because the reminder itself is what gets saved; on
    // failure it goes back to its former value, which may already have been true.
    const bool wasCompleted = reminder.isCompleted;
    reminder.isCompleted = true;
    if (!saveReminder(reminder, false)) {
        reminder.isCompleted = wasCompleted;
        return false;
    }
    const QString id = reminder.calendarItemIdentifier;
    calendarManager().recordJustCompleted(id, clock().now());
    clearSetAside(id);
    recordLockTie(id, QString::fromLatin1(doneTiesKey));
    unlockTask(id, std::nullopt);
    resetDoneWork(reminder, meta.get());

    // A rest or recharge item, or a sitting of seconds, teaches nothing about durations.
    if (actualSeconds >= kShortestLearnedSeconds && !vectorizer().classify(reminder.title).isSystemReset) {
        std::shared_ptr<TaskMeta> record = meta ? meta : ensureTaskMeta(reminder);
        if (record) {
            recordCompletionDuration(*record, actualSeconds);
            record->setLastActualDuration(actualSeconds);
            learnFromCompletion(reminder, *record, actualSeconds);
            if (modelContext_)
                modelContext_->trySave();
        }
    }

    QPointer<MirnArch> self(this);
    // The object can be destroyed before the posted call runs or while the fetch is under way, so
    // self is tested at both points. The refresh time is set only from the fetch callback.
    platform::postTo(this, [self] {
        if (!self)
            return;
        self->fetchUnifiedTasks([self] {
            if (self)
                self->lastScheduleRefresh = self->clock().now();
        });
    });
    return true;
}

void MirnArch::resetDoneWork(const platform::Reminder& reminder, TaskMeta* meta)
{
    // One-off tasks keep their figures, since no later occurrence can inherit them.
    if (!reminder.hasRecurrenceRules() || !meta || !hasDoneWork(*meta))
        return;
    clearDoneWork(*meta);
    QVariantMap map = storedOccurrenceMap(defaults()).value_or(QVariantMap());
    // Dropping the entry with the work lets the next occurrence be stamped afresh; the map is
    // written only if there was an entry.
    if (map.remove(reminder.calendarItemIdentifier) > 0)
        writeOccurrenceMap(defaults(), map);
    if (modelContext_)
        modelContext_->trySave();
}

void MirnArch::resetMovedOnOccurrences()
{
    QVariantMap map = storedOccurrenceMap(defaults()).value_or(QVariantMap());
    bool changed = false;
    long resetCount = 0;
    for (const UnifiedTask& task : unifiedTasks_) {
        const platform::Reminder& reminder = *task.reminder();
        TaskMeta* meta = task.meta().get();
        if (!reminder.hasRecurrenceRules() || !meta || !hasDoneWork(*meta))
            continue;
        const std::optional<double> stamp = occurrenceDayStamp(reminder);
        if (!stamp)
            continue;
        const QString id = reminder.calendarItemIdentifier;
        const auto entry = map.constFind(id);
        if (entry == map.constEnd()) {
            map.insert(id, *stamp);  // first sight of work on this occurrence
            changed = true;
        } else if (entry.value().toDouble() < *stamp) {
            // The due day now lies after the recorded one, for example entry 172800 against stamp
            // 259200, a day later. An equal or later entry leaves the work alone.
            clearDoneWork(*meta);
            map.remove(id);
            ++resetCount;
            changed = true;
        }
    }
    if (changed)
        writeOccurrenceMap(defaults(), map);
    if (resetCount > 0) {
        if (modelContext_)
            modelContext_->trySave();
        schedulingLogger().notice("done-work: reset %{public}ld repeating task(s) whose occurrence moved on", resetCount);
    }
}

void MirnArch::resetDoneWorkIfOccurrenceMovedOn(const QString& taskID)
{
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    if (!task || !task->reminder()->hasRecurrenceRules() || !task->meta())
        return;
    const std::optional<double> stamp = occurrenceDayStamp(*task->reminder());
    if (!stamp)
        return;
    const std::optional<QVariantMap> map = storedOccurrenceMap(defaults());
    // Work without an entry cannot be shown to belong to an earlier occurrence, so it is kept.
    if (!map || !map->contains(taskID))
        return;
    // The caller adds the new work next and then moves the entry on.
    if (map->value(taskID).toDouble() < *stamp)
        clearDoneWork(*task->meta());
}

void MirnArch::recordDoneWorkOccurrence(const QString& taskID)
{
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    if (!task || !task->reminder()->hasRecurrenceRules())
        return;
    const std::optional<double> stamp = occurrenceDayStamp(*task->reminder());
    if (!stamp)
        return;
    QVariantMap map = storedOccurrenceMap(defaults()).value_or(QVariantMap());
    if (const auto entry = map.constFind(taskID); entry != map.constEnd() && entry.value().toDouble() == *stamp)
        return;
    map.insert(taskID, *stamp);
    writeOccurrenceMap(defaults(), map);
}

std::optional<double> MirnArch::occurrenceDayStamp(const platform::Reminder& reminder) const
{
    const std::optional<platform::Date> due = reminderDueDate(reminder);
    if (!due)
        return std::nullopt;
    // The stamp is the start of the due day, so moving a reminder from 09:00 to 17:00 on one day
    // does not count as a new occurrence.
    return calendar().startOfDay(*due).timeIntervalSince1970();
}

void MirnArch::recordCompletionDuration(TaskMeta& meta, double actualSeconds)
{
    meta.recordCompletionLearning(actualSeconds);
}

void MirnArch::learnFromCompletion(const platform::Reminder& reminder, TaskMeta& meta, double actualSeconds)
{
    learnDurationFromCompletion(reminder, meta, true, actualSeconds);
}

// ---- Explicit and partial completion

void MirnArch::leaveCompletionMarks(const platform::Reminder& reminder, TaskMeta* meta)
{
    // To be called after saveReminder has succeeded. markReminderCompleted runs the same steps
    // itself, so a change here has to be made there too.
    const QString id = reminder.calendarItemIdentifier;
    calendarManager().recordJustCompleted(id, clock().now());
    clearSetAside(id);
    recordLockTie(id, QString::fromLatin1(doneTiesKey));
    unlockTask(id, std::nullopt);
    resetDoneWork(reminder, meta);
}

void MirnArch::completeTaskWithoutBlock(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta)
{
    const bool wasCompleted = reminder.isCompleted;
    reminder.isCompleted = true;
    if (!saveReminder(reminder, false)) {
        reminder.isCompleted = wasCompleted;
        return;
    }
    leaveCompletionMarks(reminder, meta.get());

    const QString id = reminder.calendarItemIdentifier;
    HistoryEntry entry;
    entry.title = reminder.title;
    entry.date = clock().now();
    entry.taskID = id;
    entry.isMustDo = mustDoTaskIDs_.contains(id);
    if (meta) {
        entry.cognitiveLoad = meta->cognitiveLoad();
        entry.listId = meta->listId();
        entry.taskCategoryRaw = meta->taskCategoryRaw();
        // Only an estimate the person gave says how long the work took.
        if (meta->durationUserSet() || meta->durationSource() == QStringLiteral("explicit"))
            entry.durationSeconds = meta->estimatedDuration();
    }
    addCompletedHistoryEntry(entry);
    refreshNoRoomLetters({}, clock().now());
}

void MirnArch::completeBlock(const ScheduledBlockRef& block)
{
    if (!block)
        return;
    const QString taskID = block->taskID();
    // A task that is no longer in the list skips the reminder, but its block is still completed
    // and entered in history under the title Task.
    if (const UnifiedTask* found = findTask(unifiedTasks_, taskID)) {
        const std::shared_ptr<platform::Reminder> reminder = found->reminder();
        const std::shared_ptr<TaskMeta> meta = found->meta();
        const bool wasCompleted = reminder->isCompleted;
        reminder->isCompleted = true;
        if (!saveReminder(*reminder, false)) {
            reminder->isCompleted = wasCompleted;
            return;
        }
        leaveCompletionMarks(*reminder, meta.get());
        if (meta && !meta->intention().value_or(QString()).isEmpty())
            setIntentionAffirmationText(QString::fromLatin1(kFollowedThroughText));
    }

    const ScheduledBlockRef timed = finishTimerSession(taskID);
    const platform::Date now = clock().now();
    // A sitting is inferred unless the timer ran on this very block; a session on another block of
    // the task does not count for this one.
    if (!timed || timed->id() != block->id())
        recordInferredSitting(*block, now);

    std::vector<ScheduledBlockRef> removed = removeTaskBlocks(taskID, std::nullopt);
    if (removed.empty())
        removed = {block};
    // One history entry covers all portions: two blocks of 25 minutes give 3000 seconds.
    double plannedSeconds = 0.0;
    for (const ScheduledBlockRef& done : removed) {
        done->completedAt = now;
        done->isCompleted = true;
        plannedSeconds += done->duration();
    }

    // Looked up anew, because a pointer into unifiedTasks_ may have become invalid if the calls
    // above changed the list.
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    const std::shared_ptr<TaskMeta> meta = task ? task->meta() : nullptr;
    addCompletedHistoryEntry(
        completionEntry(*block, task ? task->title() : QStringLiteral("Task"), meta.get(), now, plannedSeconds));

    const platform::Calendar current = calendar();
    ScheduledBlockRef firstToday;
    for (const ScheduledBlockRef& done : removed) {
        if (!current.isSameDay(done->scheduledTime(), now))
            continue;
        if (isPlainWorkBlock(*done))
            recordCompletionFatigue(fatigueTracker(), *done, done->duration() / 60.0, meta.get(), now);
        recordCompletedTodayBlock(done);
        // First in the order of removal, published blocks ahead of sealed ones, so not necessarily
        // the earliest of today.
        if (!firstToday)
            firstToday = done;
    }
    if (firstToday && preferences().assistantPosture != AssistantPosture::holdStill)
        offerCompletionPull(firstToday->scheduledTime(), std::nullopt, firstToday->runID);
    refreshNoRoomLetters({}, now);
    regenerateIfLaterPortions(removed);
}

void MirnArch::recordInferredSitting(const ScheduledBlock& block, platform::Date completedAt)
{
    // A block completed at or before its start has no sitting to infer. Otherwise all the time
    // since the start counts: 10:00 to 10:45 gives 2700 seconds, even if 30 minutes were planned.
    if (!isPlainWorkBlock(block) || !(completedAt > block.scheduledTime()))
        return;
    classifySessionOutcome(block, block.scheduledTime(), completedAt, true, true, completedAt - block.scheduledTime());
}

void MirnArch::completePartial()
{
    // This copy of the reference keeps the block alive while the plan and the timer state let go
    // of it.
    const ScheduledBlockRef block = activeTimerBlock_;
    if (!block)
        return;
    const double elapsed = focusClock().elapsed();
    // Rounds down, so 359 seconds give 5 and 59 give 0. Negative, infinite and NaN readings give
    // 0, as converting the latter two to long would be undefined.
    const long wholeMinutes = elapsed > 0.0 && std::isfinite(elapsed) ? static_cast<long>(std::trunc(elapsed / 60.0)) : 0;
    const QString taskID = block->taskID();
    const platform::Date now = clock().now();

    // Taken while the block is still in the plan; takeOverrunFromLaterBlocks needs it after the
    // removal.
    const std::vector<ScheduledBlockRef> later = remainingBlocks(*block);
    // The running total goes to recordTimerProgress and only the new time to creditWork: with 600
    // seconds logged before and 300 now, they get 900 and 300.
    block->timerProgressLogged += elapsed;
    recordTimerProgress(*block, block->timerProgressLogged);
    creditWork(taskID, elapsed);
    block->isCompleted = true;
    removeFinishedBlock(*block);

    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    const std::shared_ptr<TaskMeta> meta = task ? task->meta() : nullptr;
    // Five minutes on, partial work counts towards the task; practice and intent time does not.
    if (elapsed >= 300.0 && meta && !block->isHabitBlock && !block->intentBlockID) {
        // The order matters: work of an earlier occurrence is cleared, the new time added, then
        // the day stamped. With 1200 old seconds and 600 new ones the record holds 600; stamping
        // first would make the old work look current and give 1800.
        resetDoneWorkIfOccurrenceMovedOn(taskID);
        meta->setPortionCompletedSeconds(meta->portionCompletedSeconds() + elapsed);
        recordDoneWorkOccurrence(taskID);
        if (modelContext_)
            modelContext_->trySave();
        takeOverrunFromLaterBlocks(*block, elapsed, later);
    }
    if (wholeMinutes > 0)
        recordCompletionFatigue(fatigueTracker(), *block, static_cast<double>(wholeMinutes), meta.get(), now);

    HistoryEntry entry = completionEntry(*block, task ? task->title() : QStringLiteral("Task"), meta.get(), now, elapsed);
    if (wholeMinutes >= 1)
        entry.title += QStringLiteral(" \u00B7 %1m partial").arg(wholeMinutes);
    addCompletedHistoryEntry(entry);

    if (isPlainWorkBlock(*block)) {
        // Prefers the start of the focus session, then the timer's, then the planned time. It has
        // to be read before endTimerState.
        const platform::Date start = focusSession ? focusSession->startInstant : timerStartTime_.value_or(block->scheduledTime());
        classifySessionOutcome(*block, start, now, false, false, elapsed);
    }
    endTimerState();
}

ScheduledBlockRef MirnArch::preferredPendingBlock(const QString& taskID) const
{
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    std::vector<ScheduledBlockRef> candidates;
    std::set<QUuid> seen;
    const auto consider = [&](const ScheduledBlockRef& candidate) {
        // The insert comes last, so a rejected block does not use up its id. A block accepted from
        // the published plan is not considered again from a sealed day.
        if (candidate && candidate->taskID() == taskID && !candidate->isBreak && !candidate->isCompleted
            && seen.insert(candidate->id()).second)
            candidates.push_back(candidate);
    };
    for (const ScheduledBlockRef& ghost : ghostBlocks_)
        consider(ghost);
    for (const auto& day : sealedSchedules) {
        for (const ScheduledBlockRef& sealed : day.second)
            consider(sealed);
    }
    ScheduledBlockRef best;
    for (const ScheduledBlockRef& candidate : candidates) {
        if (!best || pendingBlockPrecedes(*candidate, *best, today, current))
            best = candidate;
    }
    return best;
}

bool MirnArch::pendingBlockPrecedes(const ScheduledBlock& a, const ScheduledBlock& b, platform::Date today,
                                    const platform::Calendar& calendar) const
{
    // A draggable block of a past day comes after all others. Past blocks that are not draggable
    // are ordered by dayKey.
    const bool leftoverA = isLeftoverFromPastDay(a, today);
    const bool leftoverB = isLeftoverFromPastDay(b, today);
    if (leftoverA != leftoverB)
        return leftoverB;
    // Today and later days first, then past days, the oldest first.
    const auto dayKey = [&](const ScheduledBlock& block) {
        // Past days are shifted behind the future ones: today is 0, tomorrow 1, three days ago
        // 999997 and yesterday 999999.
        const qint64 days = calendar.daysBetween(today, calendar.startOfDay(block.scheduledTime()));
        return days < 0 ? days + 1000000 : days;
    };
    const qint64 dayA = dayKey(a);
    const qint64 dayB = dayKey(b);
    if (dayA != dayB)
        return dayA < dayB;
    if (a.scheduledTime() != b.scheduledTime())
        return a.scheduledTime() < b.scheduledTime();
    // The id settles equal starts, so the choice does not depend on the order of the lists.
    return pendingBlockIDText(a) < pendingBlockIDText(b);
}

bool MirnArch::isLeftoverFromPastDay(const ScheduledBlock& block, platform::Date today) const
{
    const platform::Date day = calendar().startOfDay(block.scheduledTime());
    return day < today && isDraggable(block, day);
}

}  // namespace mirn
