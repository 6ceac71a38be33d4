/*
 * Keeps a copy of a task's values for the history and takes the task's blocks out of the plan. The
 * history entry is filled first from the reminder and then, if there is one, from the metadata
 * record. Removal has to touch two places, the current plan in ghostBlocks_ and the sealed days,
 * since a task may stand in either.
 */
#include "state/MirnArch.h"

#include "calendar/CalendarManager.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"

#include <QPointer>

namespace mirn {

// Without metadata the entry carries only what the reminder and the must-do and locked-day lookups
// give; the remaining fields keep their defaults.
HistoryEntry MirnArch::historyEntry(const platform::Reminder& reminder, const TaskMeta* meta, platform::Date date) const
{
    HistoryEntry entry;
    entry.id = QUuid::createUuid();
    entry.title = reminder.title;
    entry.date = date;
    entry.isMustDo = mustDoTaskIDs_.contains(reminder.calendarItemIdentifier);
    entry.dueDate = reminderDueDate(reminder);
    entry.deletedFromCalendarIdentifier =
        reminder.calendar ? std::optional<QString>(reminder.calendar->calendarIdentifier) : std::nullopt;
    entry.hadAlarm = reminder.hasAlarms();
    entry.lockedDay = lockedDay(reminder.calendarItemIdentifier);
    if (!meta)
        return entry;
    entry.cognitiveLoad = meta->cognitiveLoad();
    entry.listId = meta->listId();
    entry.taskCategoryRaw = meta->taskCategoryRaw();
    entry.durationSeconds = meta->estimatedDuration();
    entry.durationUserSet = meta->durationUserSet();
    entry.durationSourceRaw = meta->durationSource();
    entry.cognitiveLoadUserSet = meta->loadWasUserSet() == true;
    entry.notes = meta->notes().isEmpty() ? std::nullopt : std::optional<QString>(meta->notes());
    entry.intention = meta->intention();
    entry.pinnedDay = meta->pinnedDay();
    entry.lockedStartTime = meta->lockedStartTime();
    entry.lockedDuration = meta->heldLockLength();
    entry.noveltyFlag = meta->noveltyFlag();
    entry.urgencyScore = meta->urgencyScore();
    entry.stakesLevel = meta->stakesLevel();
    entry.pressureScore = meta->pressureScore();
    entry.timeSemanticUserRaw = meta->timeSemanticUserRaw();
    return entry;
}

// Returns true when a removed block lay on tomorrow or later, in the plan or in a sealed day. A
// task with blocks only today gives false, even though they are removed.
bool MirnArch::dropTaskFromSchedule(const QString& taskID)
{
    const platform::Date tomorrow = startOfTomorrow();
    bool result = false;
    std::vector<ScheduledBlockRef> kept;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (block->taskID() == taskID) {
            result = result || block->scheduledTime() >= tomorrow;
            continue;
        }
        kept.push_back(block);
    }
    setGhostBlocks(kept);
    bool changed = false;
    for (auto& [day, blocks] : sealedSchedules) {
        const std::size_t before = blocks.size();
        // A day whose last block goes stays in the map with an empty list, so it still counts as
        // sealed.
        std::erase_if(blocks, [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID; });
        if (blocks.size() == before)
            continue;
        changed = true;
        result = result || day >= tomorrow;
    }
    if (changed)
        persistSealedSchedules();
    return result;
}

}  // namespace mirn
