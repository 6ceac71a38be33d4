#include "state/MirnArch.h"

#include "calendar/CalendarManager.h"
#include "model/TaskMeta.h"
#include "platform/ModelContainer.h"
#include "platform/StoreError.h"
#include "state/HistoryEntry.h"
#include "state/TaskChange.h"

#include <QPointer>

#include <algorithm>

namespace mirn {

namespace {

// The list without the entries of that id (an entry stored without one got a fresh id at load, so
// within a run the id still names exactly one entry).
std::vector<HistoryEntry> withoutHistoryEntry(const std::vector<HistoryEntry>& entries, const QUuid& id)
{
    std::vector<HistoryEntry> kept;
    kept.reserve(entries.size());
    for (const HistoryEntry& entry : entries)
        if (entry.id != id)
            kept.push_back(entry);
    return kept;
}

std::vector<ScheduledBlockRef> withoutTaskBlocks(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID)
{
    std::vector<ScheduledBlockRef> kept;
    kept.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks)
        if (block->taskID() != taskID)
            kept.push_back(block);
    return kept;
}

// The block's own title, else its task's, else "Task".
QString pendingDeletionTitle(const ScheduledBlockRef& block, const QString& taskID, const std::vector<UnifiedTask>& tasks)
{
    if (block && block->taskTitle)
        return *block->taskTitle;
    if (const UnifiedTask* task = findTask(tasks, taskID))
        return task->title();
    return QStringLiteral("Task");
}

void sortByStart(std::vector<ScheduledBlockRef>& blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
}

ScheduledBlockRef firstBlockOf(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID)
{
    const auto first = std::find_if(blocks.begin(), blocks.end(),
                                    [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID; });
    return first == blocks.end() ? nullptr : *first;
}

}  // namespace

// ---- Deletion with an undo window

void MirnArch::deleteBlockWithUndo(const QString& taskID)
{
    if (const ScheduledBlockRef block = firstBlockOf(ghostBlocks_, taskID))
        holdDeletion(taskID, block);
}

void MirnArch::deleteTaskWithUndo(const QString& taskID)
{
    if (firstBlockOf(ghostBlocks_, taskID))
        deleteBlockWithUndo(taskID);
    else
        holdDeletion(taskID, nullptr);
}

void MirnArch::holdDeletion(const QString& taskID, const ScheduledBlockRef& firstBlock)
{
    if (undoDeletedTaskID_ == std::optional<QString>(taskID))
        return;  // its window is already open
    // One deletion waits at a time: a new one carries out the one still waiting, so that neither is
    // dropped without a word once its block has left the plan.
    if (undoDeletedTaskID_)
        softDeleteTask(*undoDeletedTaskID_, pendingDeletionTitle_);
    deletedBlock = firstBlock;
    pendingDeletionTitle_ = pendingDeletionTitle(firstBlock, taskID, unifiedTasks_);
    for (const ScheduledBlockRef& block : ghostBlocks_)
        if (block->taskID() == taskID)
            pendingDeletionBlocks_.push_back(block);
    // A sealed day draws its own list: the task leaves it too for the window, in memory only.
    for (auto& [day, blocks] : sealedSchedules) {
        for (const ScheduledBlockRef& block : blocks)
            if (block->taskID() == taskID)
                pendingDeletionSealed_[day].push_back(block);
        std::erase_if(blocks, [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID; });
    }
    setGhostBlocks(withoutTaskBlocks(ghostBlocks_, taskID));
    setUndoDeletedTaskID(taskID);
    setShowUndoToast(true);

    const quint64 serial = ++pendingDeletionSerial_;
    const QString title = pendingDeletionTitle_;
    clock().scheduleAfter(kUndoDeleteWindowSeconds, this, [self = QPointer<MirnArch>(this), serial, taskID, title] {
        // A window that a later deletion or the undo already closed has nothing left to do.
        if (self && self->pendingDeletionSerial_ == serial)
            self->softDeleteTask(taskID, title);
    });
}

void MirnArch::returnHeldSealedBlocks()
{
    for (auto& [day, held] : pendingDeletionSealed_) {
        // A seal let go meanwhile stays gone, and one sealed afresh with the task keeps its own blocks.
        const auto sealed = sealedSchedules.find(day);
        if (sealed == sealedSchedules.end() || held.empty() || firstBlockOf(sealed->second, held.front()->taskID()))
            continue;
        sealed->second.insert(sealed->second.end(), held.begin(), held.end());
        sortByStart(sealed->second);
    }
    pendingDeletionSealed_.clear();
}

void MirnArch::carryOutPendingDeletion()
{
    if (undoDeletedTaskID_)
        softDeleteTask(*undoDeletedTaskID_, pendingDeletionTitle_);
}

void MirnArch::undoPendingDeletion()
{
    if (!undoDeletedTaskID_)
        return;
    const QString taskID = *undoDeletedTaskID_;
    std::vector<ScheduledBlockRef> blocks = ghostBlocks_;
    // A plan made meanwhile already holds the task again.
    if (!firstBlockOf(blocks, taskID)) {
        blocks.insert(blocks.end(), pendingDeletionBlocks_.begin(), pendingDeletionBlocks_.end());
        sortByStart(blocks);
    }
    returnHeldSealedBlocks();
    ++pendingDeletionSerial_;  // the window's end finds nothing to do
    setShowUndoToast(false);
    setUndoDeletedTaskID(std::nullopt);
    deletedBlock.reset();
    pendingDeletionBlocks_.clear();
    pendingDeletionTitle_.clear();
    setGhostBlocks(blocks);
}

void MirnArch::softDeleteTask(const QString& taskID, const QString& title)
{
    const auto clearUndoState = [this] {
        setShowUndoToast(false);
        setUndoDeletedTaskID(std::nullopt);
        deletedBlock.reset();
        pendingDeletionBlocks_.clear();
        pendingDeletionTitle_.clear();
    };
    // The sealed days get their blocks back: a deletion carried out drops them below as it stores
    // the seals, and one not carried out leaves them where they were.
    returnHeldSealedBlocks();
    // Cancelled (or replaced by a later deletion) within the window.
    if (undoDeletedTaskID_ != std::optional<QString>(taskID)) {
        clearUndoState();
        return;
    }

    const platform::Date now = clock().now();
    HistoryEntry entry;
    entry.title = title;
    entry.date = now;
    if (const UnifiedTask* task = findTask(unifiedTasks_, taskID)) {
        entry = historyEntry(*task->reminder(), task->meta().get(), now);
        platform::Reminder reminder = *task->reminder();
        try {
            commitStoreWrite(reminder, StoreWriteOperation::remove);
        } catch (const platform::EventStoreError& error) {
            tasksLogger().error("soft-delete: failed to remove reminder from the calendar folder: %{public}s", error.message());
            if (deletedBlock) {
                std::vector<ScheduledBlockRef> blocks = ghostBlocks_;
                blocks.push_back(deletedBlock);
                setGhostBlocks(blocks);
                sortByStart(blocks);
                setGhostBlocks(blocks);
            }
            showWriteFailureToast(QString::fromLatin1(kWriteFailureMessage), true);
            clearUndoState();
            return;
        }
        // A read of the folder already under way took the task in before it went: it must not bring
        // the task back to the list, where it would be deleted a second time.
        calendarManager().noteReminderRemoved(taskID);
        // The list lets go now: its re-read comes later, and until then the task would show again
        // wherever the pending deletion hid it.
        std::vector<UnifiedTask> tasks = unifiedTasks_;
        std::erase_if(tasks, [&taskID](const UnifiedTask& each) { return each.id() == taskID; });
        setUnifiedTasks(tasks);
    }

    clearSetAside(taskID);
    unlockTask(taskID, std::nullopt);
    std::vector<HistoryEntry> history = deletedHistory_;
    history.insert(history.begin(), entry);
    setDeletedHistory(history);
    saveDeletedHistory();

    // The window took the task's blocks off the plan already: those it held count as the plan's.
    const platform::Date tomorrow = startOfTomorrow();
    const bool heldLater = std::any_of(pendingDeletionBlocks_.begin(), pendingDeletionBlocks_.end(),
                                       [tomorrow](const ScheduledBlockRef& block) { return block->scheduledTime() >= tomorrow; });
    const bool regenerate = dropTaskFromSchedule(taskID) || heldLater;
    calendarManager().removeFocusEvents(taskID);
    if (modelContext_)
        deleteTaskMeta(taskID);
    // A deleted task is no longer owed today nor chosen for tomorrow, and its no-room letter goes:
    // a must-do left behind would keep the day's core wins from ever being done.
    releaseMustDoAndTomorrow(taskID);
    refreshNoRoomLetters({taskID}, now);
    requestTaskChangeFollowUp(TaskChange{TaskChange::Removed{taskID, regenerate}});
    clearUndoState();
}

bool MirnArch::deleteTaskMeta(const QString& taskID)
{
    if (!modelContext_)
        return false;
    std::vector<std::shared_ptr<TaskMeta>> records;
    try {
        records = modelContext_->fetch<TaskMeta>({TaskMeta::Keys::reminderID == taskID});
    } catch (const platform::StoreError&) {
        return false;
    }
    if (records.empty())
        return false;
    modelContext_->remove(records.front());
    try {
        modelContext_->save();
    } catch (const platform::StoreError& error) {
        tasksLogger().error("delete: task removed but its metadata row did not save: %{public}s", error.description());
        return false;
    }
    return true;
}

// ---- Restore of a deleted task

void MirnArch::restoreDeletedTask(const HistoryEntry& entry)
{
    platform::Reminder reminder;
    reminder.title = entry.title;

    const std::vector<platform::StoreCalendar>& lists = calendarManager().userLists();
    const std::vector<ReminderListOption> writable =
        writableListOptions(reminderListOptions(lists, preferences().listColorOverrides));
    if (const std::optional<QString> listID = existingListID(entry.deletedFromCalendarIdentifier, writable)) {
        const auto found = std::find_if(lists.begin(), lists.end(),
                                        [&listID](const platform::StoreCalendar& list) { return list.calendarIdentifier == *listID; });
        if (found != lists.end())
            reminder.calendar = *found;
    }
    if (!reminder.calendar) {
        // The fallback may hand back a read-only list when no list is writable: that is no list here.
        const std::optional<platform::StoreCalendar> fallback = writableReminderList(std::nullopt, lists);
        if (fallback && fallback->allowsContentModifications)
            reminder.calendar = fallback;
    }
    if (!reminder.calendar) {
        tasksLogger().error("restore: no writable list available; cannot recreate task");
        showWriteFailureToast(QString::fromLatin1(kWriteFailureMessage), true);
        return;
    }

    const platform::Calendar current = calendar();
    if (entry.dueDate) {
        reminder.dueDateComponents = platform::DueDateComponents::minuteOf(*entry.dueDate, current);
        if (entry.hadAlarm)
            reminder.alarms.push_back(platform::Alarm{*entry.dueDate, 0.0});
    }
    if (entry.notes && !entry.notes->isEmpty())
        reminder.notes = entry.notes;

    try {
        commitStoreWrite(reminder, StoreWriteOperation::save);
    } catch (const platform::EventStoreError& error) {
        tasksLogger().error("restore: failed to save recreated reminder: %{public}s", error.message());
        showWriteFailureToast(reminderWriteFailureMessage(error), true);
        return;
    }
    const QString newID = reminder.calendarItemIdentifier;

    if (const std::shared_ptr<TaskMeta> meta = ensureTaskMeta(reminder)) {
        if (entry.durationSeconds)
            meta->setEstimatedDuration(*entry.durationSeconds);
        meta->setDurationUserSet(entry.durationUserSet);
        meta->setDurationSource(entry.durationSourceRaw);
        meta->setCognitiveLoad(entry.cognitiveLoad);
        meta->setLoadWasUserSet(entry.cognitiveLoadUserSet);
        meta->setTaskCategoryRaw(entry.taskCategoryRaw);
        if (entry.notes && !entry.notes->isEmpty())
            meta->setNotes(*entry.notes);
        meta->setIntention(entry.intention);
        meta->setPinnedDay(entry.pinnedDay);
        meta->setLockedStartTime(entry.lockedStartTime);
        meta->setLockedDuration(entry.lockedStartTime ? entry.lockedDuration : std::nullopt);
        meta->setNoveltyFlag(entry.noveltyFlag);
        meta->setUrgencyScore(entry.urgencyScore);
        meta->setStakesLevel(entry.stakesLevel);
        meta->setPressureScore(entry.pressureScore);
        meta->setTimeSemanticUserRaw(entry.timeSemanticUserRaw);
        if (modelContext_) {
            try {
                modelContext_->save();
            } catch (const platform::StoreError&) {
                // The record keeps its changes for the next save that succeeds.
            }
        }
    }

    if (entry.isMustDo) {
        const QString listID = reminder.calendar ? reminder.calendar->calendarIdentifier : QString();
        const UserPreferences prefs = preferences();
        const bool nonWork = prefs.justReminderListIDs.contains(listID) || prefs.hiddenTasksPageListIDs.contains(listID);
        if (!nonWork && !mustDoTaskIDs_.contains(newID)) {
            std::set<QString> mustDo = mustDoTaskIDs_;
            mustDo.insert(newID);
            setMustDoTaskIDs(mustDo);
        }
    }
    if (entry.lockedDay) {
        const platform::Date day = current.startOfDay(*entry.lockedDay);
        if (day >= current.startOfDay(clock().now()))
            lockTasks({newID}, day);
    }

    setDeletedHistory(withoutHistoryEntry(deletedHistory_, entry.id));
    saveDeletedHistory();
    requestTaskChangeFollowUp(TaskChange{TaskChange::Restored{newID}});
}

// ---- Undo of a completion

void MirnArch::undoComplete(const HistoryEntry& entry)
{
    if (!entry.taskID)
        return;
    const QString taskID = *entry.taskID;

    std::optional<platform::Reminder> found;
    for (const platform::Reminder& reminder : calendarManager().completedReminders()) {
        if (reminder.calendarItemIdentifier == taskID) {
            found = reminder;
            break;
        }
    }
    if (!found) {
        try {
            found = calendarManager().store().reminder(taskID);
        } catch (const platform::EventStoreError&) {
            // An unreadable item counts as a missing one.
        }
    }
    if (!found) {
        tasksLogger().error("undoComplete: reminder %{public}s not found; leaving history entry in place", taskID);
        showWriteFailureToast(QString::fromLatin1(kWriteFailureMessage), true);
        return;
    }

    platform::Reminder& reminder = *found;
    const bool wasCompleted = reminder.isCompleted;
    const std::optional<platform::Date> completionDate = reminder.completionDate;
    reminder.isCompleted = false;
    reminder.completionDate.reset();  // an open reminder carries no completion date
    if (!saveReminder(reminder, false)) {
        reminder.isCompleted = wasCompleted;
        reminder.completionDate = completionDate;
        return;
    }

    restoreLockTie(taskID, QString::fromLatin1(doneTiesKey));

    std::set<CalendarManager::CompletionStamp> stamps = calendarManager().justCompletedToday();
    std::erase_if(stamps, [&taskID](const CalendarManager::CompletionStamp& stamp) { return stamp.reminderID == taskID; });
    calendarManager().setJustCompletedToday(stamps);
    calendarManager().saveJustCompleted();

    for (const ScheduledBlockRef& block : ghostBlocks_)
        if (block->taskID() == taskID)
            block->isCompleted = false;
    for (auto& [day, blocks] : sealedSchedules)
        for (const ScheduledBlockRef& block : blocks)
            if (block->taskID() == taskID)
                block->isCompleted = false;

    setCompletedHistory(withoutHistoryEntry(completedHistory_, entry.id));
    saveCompletedHistory();
    setCompletedTodayBlocks(withoutTaskBlocks(completedTodayBlocks_, taskID));
    requestTaskChangeFollowUp(TaskChange{TaskChange::Restored{taskID}});
}

}  // namespace mirn
