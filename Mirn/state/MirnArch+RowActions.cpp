#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "state/HistoryEntry.h"

namespace mirn {

// The Tasks page's completion of one task from its row or its menu: the reminder is marked done and
// saved; a refused save puts the flag back (the save reports it). A kept completion goes into the
// completed history, the task's set-asides, locks and must-do mark are released, and the task list
// is refreshed so that the task leaves the open tasks.
void MirnArch::completeTask(const UnifiedTask& task)
{
    platform::Reminder& reminder = *task.reminder();
    if (reminder.isCompleted)
        return;
    reminder.isCompleted = true;
    if (!saveReminder(reminder, false)) {
        reminder.isCompleted = false;
        return;
    }
    const QString id = reminder.calendarItemIdentifier;
    std::vector<HistoryEntry> history = completedHistory_;
    history.insert(history.begin(), historyEntry(reminder, task.meta().get(), clock().now()));
    setCompletedHistory(history);
    defaults().setData(QString::fromLatin1(completedHistoryKey), encodeHistory(completedHistory_));
    clearSetAside(id);
    unlockTask(id, std::nullopt);
    std::set<QString> mustDo = mustDoTaskIDs_;
    if (mustDo.erase(id) > 0)
        setMustDoTaskIDs(mustDo);
    dropTaskFromSchedule(id);
    refreshNoRoomLetters({id}, clock().now());
    requestTaskChangeFollowUp(TaskChange{TaskChange::Completed{id}});
}

}  // namespace mirn
