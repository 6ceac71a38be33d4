/*
 * Holds the latest state of one task edit and passes it to a write callback on request.
 * forReminder seeds it from a reminder and routes the write through deliver, which hands
 * applyPending to commitTaskEdit as the change to make. flush and writeInterim both skip an
 * untouched edit, and once flush has run neither of them writes again.
 */
#include "ui/tasks/TaskEditCommit.h"

#include "model/TaskMeta.h"
#include "platform/EventStoreItems.h"
#include "state/MirnArch.h"

namespace mirn {

TaskEditCommit::TaskEditCommit(Pending pending, Write write) : pending_(std::move(pending)), write_(std::move(write)) {}

std::shared_ptr<TaskEditCommit> TaskEditCommit::forReminder(MirnArch& arch, std::shared_ptr<platform::Reminder> reminder,
                                                            std::shared_ptr<TaskMeta> meta)
{
    Pending initial;
    initial.title = reminder->title;
    initial.dueDate = arch.reminderDueDate(*reminder);
    initial.untouched = true;
    // The write holds the state, the reminder and the record, never the commit itself.
    return std::make_shared<TaskEditCommit>(initial, [&arch, reminder, meta](const Pending& pending) {
        deliver(pending, arch, *reminder, meta);
    });
}

void TaskEditCommit::flush()
{
    if (hasWritten_ || pending_.untouched)
        return;
    // Set first, so a flush reached from inside the write finds the commit closed.
    hasWritten_ = true;
    if (write_)
        write_(pending_);
}

void TaskEditCommit::writeInterim()
{
    if (hasWritten_ || pending_.untouched)
        return;
    if (write_)
        write_(pending_);
}

void TaskEditCommit::deliver(const Pending& pending, MirnArch& arch, platform::Reminder& reminder,
                             const std::shared_ptr<TaskMeta>& meta)
{
    // Calendar and pending edit are captured by value, so the change does not lean on this call's
    // locals.
    const platform::Calendar calendar = arch.calendar();
    arch.commitTaskEdit(reminder, meta, pending.needsReplan,
                        [pending, calendar](platform::Reminder& live) { applyPending(pending, live, calendar); });
}

void TaskEditCommit::applyPending(const Pending& pending, platform::Reminder& reminder, const platform::Calendar& calendar)
{
    reminder.title = pending.title;
    if (!pending.dueDate) {
        reminder.dueDateComponents.reset();
        reminder.alarms.clear();
        return;
    }
    const platform::DueDateComponents due = platform::DueDateComponents::minuteOf(*pending.dueDate, calendar);
    reminder.dueDateComponents = due;
    // Old alarms go first, so writing the same edit twice still leaves one alarm.
    reminder.alarms.clear();
    // If the calendar yields no date for the components, the reminder keeps its due components but
    // ends with no alarm.
    if (const std::optional<platform::Date> at = calendar.date(due.components)) {
        platform::Alarm alarm;
        alarm.absoluteDate = *at;
        reminder.alarms.push_back(alarm);
    }
}

}  // namespace mirn
