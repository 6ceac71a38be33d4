/*
 * Serves calendar markers per day and switches a task's completion. Chips are indexed for all days
 * at once and then looked up by start of day, so drawing a month builds the index once.
 */
#include "state/MirnArch.h"

#include "model/ReminderListState.h"

namespace mirn {

std::vector<ReminderMarkerSupport::DayChip> MirnArch::markerChips(platform::Date date, const std::set<QString>& listIDs)
{
    const platform::Calendar current = calendar();
    // The key holds the lists and the calendar but not the tasks: a changed unifiedTasks_ shows up
    // here once markerChipIndexCache has been reset.
    const bool valid = markerChipIndexCache && markerChipIndexListIDs == listIDs && markerChipIndexCalendar == current;
    if (!valid) {
        markerChipIndexCache = ReminderMarkerSupport::chipsByDay(unifiedTasks_, listIDs, current);
        markerChipIndexListIDs = listIDs;
        markerChipIndexCalendar = current;
    }
    const auto day = markerChipIndexCache->find(current.startOfDay(date));
    if (day == markerChipIndexCache->end())
        return {};
    return day->second;
}

void MirnArch::toggleTaskCompleted(const QString& id)
{
    const UnifiedTask* task = findTask(unifiedTasks_, id);
    if (!task)
        return;
    // Copies: the edit path finds the live task itself, and a fetch during it may replace the list.
    const std::shared_ptr<platform::Reminder> reminder = task->reminder();
    const std::shared_ptr<TaskMeta> meta = task->meta();
    commitCompletionToggle(*reminder, meta, true);
}

}  // namespace mirn
