#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/StoreError.h"

#include <QMetaObject>

namespace mirn {

void MirnArch::applyOverflowMove(const PlanOverflow::Move::Kind& kind)
{
    if (const auto* push = std::get_if<PlanOverflow::Move::PushDeadline>(&kind))
        moveDeadline(push->taskID, push->to);
    else if (const auto* anyway = std::get_if<PlanOverflow::Move::DoItAnyway>(&kind))
        grantExtraSession(anyway->taskID);
    // Picking a new deadline by hand happens in the task's edit panel, which the week view opens.
}

void MirnArch::grantExtraSession(const QString& taskID)
{
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    if (!task || !task->meta())
        return;
    const std::shared_ptr<TaskMeta> meta = task->meta();
    meta->setUserGrantedExtraSessions(meta->userGrantedExtraSessions().value_or(0) + 1);
    if (modelContext_) {
        try {
            modelContext_->save();
        } catch (const platform::StoreError&) {
            // The grant stays in the context and reaches the file with its next save.
        }
    }
    schedulingLogger().debug("granted one extra session for task id %s", taskID);
    // The extra sitting is planned by a regeneration of its own, after this call has returned.
    QMetaObject::invokeMethod(this, [this] { forceRegenerateSchedule(); }, Qt::QueuedConnection);
}

void MirnArch::moveDeadline(const QString& taskID, platform::Date to)
{
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    if (!task || !to.isFinite())
        return;
    const std::shared_ptr<platform::Reminder> reminder = task->reminder();
    const std::shared_ptr<TaskMeta> meta = task->meta();
    const platform::Calendar current = calendar();

    // The old clock time on the new day; a due date without a time reads as 00:00.
    const platform::Date newDay = current.startOfDay(to);
    platform::Date newDue = newDay;
    if (const std::optional<platform::Date> oldDue = reminderDueDate(*reminder); oldDue && oldDue->isFinite()) {
        const platform::DateComponents old = current.components(*oldDue);
        newDue = current.dateBySettingTime(*old.hour, *old.minute, 0, newDay).value_or(newDay);
    }
    const platform::DueDateComponents due = platform::DueDateComponents::minuteOf(newDue, current);

    commitTaskEdit(*reminder, meta, true, [due, newDue](platform::Reminder& edited) {
        edited.dueDateComponents = due;
        edited.alarms.clear();
        edited.alarms.push_back(platform::Alarm{newDue, 0.0});
    });
}

}  // namespace mirn
