#include "state/MirnArch.h"

#include "model/TaskMeta.h"

namespace mirn {

std::optional<TaskAnchor> MirnArch::taskAnchor(const platform::Reminder& reminder, const TaskMeta* meta) const
{
    const QStringList matches = vectorizer().keywordMatches(reminder.title);
    const std::optional<QString> keyword = matches.isEmpty() ? std::nullopt : std::optional<QString>(matches.first());
    const std::optional<QString> semantic = meta ? meta->timeSemanticUserRaw() : std::nullopt;
    // A due time written in another zone anchors at the wall time its moment has in this one.
    if (const auto& due = reminder.dueDateComponents; due && due->hasTimeOfDay() && due->timeZone) {
        const platform::Calendar current = calendar();
        if (const auto moment = *due->timeZone != current.timeZone() ? due->date(current) : std::nullopt) {
            platform::Reminder seenHere = reminder;
            seenHere.dueDateComponents = platform::DueDateComponents::minuteOf(*moment, current);
            return TaskAnchor::forReminder(seenHere, seenHere.hasRecurrenceRules(), keyword, semantic);
        }
    }
    return TaskAnchor::forReminder(reminder, reminder.hasRecurrenceRules(), keyword, semantic);
}

std::optional<TaskAnchor> MirnArch::taskAnchor(const ScheduledBlock& block) const
{
    // By the list's index: a plan's blocks are each looked up among tens of thousands of tasks.
    if (const UnifiedTask* task = firstListedTask(block.taskID()))
        return taskAnchor(*task->reminder(), task->meta().get());
    return std::nullopt;
}

std::set<QString> MirnArch::doneByTaskIDs(const std::vector<ScheduledBlockRef>& blocks) const
{
    std::set<QString> ids;
    for (const ScheduledBlockRef& block : blocks) {
        const std::optional<TaskAnchor> anchor = taskAnchor(*block);
        if (anchor && anchor->contract == TaskAnchor::TimeContract::doneBy)
            ids.insert(block->taskID());
    }
    return ids;
}

}  // namespace mirn
