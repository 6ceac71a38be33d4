#include "state/MirnArch.h"

#include "model/TaskMeta.h"

namespace mirn {

// The Tasks page's completion of one task from its row or its menu: the task's pending block is
// completed (and with it the task), or, without one, the task alone. A refused save leaves the task
// open (the save reports it). A kept completion refreshes the task list so that the row leaves.
void MirnArch::completeTask(const UnifiedTask& task)
{
    const std::shared_ptr<platform::Reminder> reminder = task.reminder();
    if (reminder->isCompleted)
        return;
    const QString id = reminder->calendarItemIdentifier;
    if (const ScheduledBlockRef block = preferredPendingBlock(id))
        completeBlock(block);
    else
        completeTaskWithoutBlock(*reminder, task.meta());
    if (reminder->isCompleted)
        requestTaskChangeFollowUp(TaskChange{TaskChange::Completed{id}});
}

}  // namespace mirn
