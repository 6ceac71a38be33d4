/*
 * Keeps must-do marks and the saved week plan, and filters out finished blocks. A new mark goes
 * into the shared set first and then onto the blocks of today's sealed schedule, which carry a
 * flag of their own. The week plan is stored beside the week start and time zone it was written
 * under.
 */
#include "state/MirnArch.h"

#include "platform/Json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mirn {

using platform::Date;

void MirnArch::markMustDo(const QString& taskID)
{
    const auto task = std::find_if(unifiedTasks_.begin(), unifiedTasks_.end(),
                                   [&](const UnifiedTask& t) { return t.reminder()->calendarItemIdentifier == taskID; });
    // A task not found in the list is still marked; only a known one can be refused for its list.
    if (task != unifiedTasks_.end()) {
        const UserPreferences prefs = preferences();
        const QString listID = task->reminder()->calendar ? task->reminder()->calendar->calendarIdentifier : QString();
        if (prefs.justReminderListIDs.contains(listID) || prefs.hiddenTasksPageListIDs.contains(listID))
            return;
    }
    if (mustDoTaskIDs_.contains(taskID))
        return;
    std::set<QString> marks = mustDoTaskIDs_;
    marks.insert(taskID);
    setMustDoTaskIDs(marks);

    // Taken before the sealed blocks are flagged, so that noteTodayEdit is handed the plan as it
    // stood.
    const QString before = todayPlanFingerprint();
    const Date today = calendar().startOfDay(clock().now());
    if (const auto entry = sealedSchedules.find(today); entry != sealedSchedules.end()) {
        for (const ScheduledBlockRef& block : entry->second) {
            if (block->taskID() == taskID)
                block->isMustDo = true;
        }
        persistSealedSchedules();
    }
    noteTodayEdit(before);
}

Date MirnArch::currentWeekStart() const
{
    const platform::Calendar current = calendar();
    const Date today = current.startOfDay(clock().now());
    const int weekday = *current.components(today).weekday;
    // Weekdays count from Sunday as 1, so Monday (2) goes back 0 days, Wednesday (4) goes back 2
    // and Sunday (1) goes back 6.
    const Date monday = current.startOfDay(current.addingDays(-((weekday + 5) % 7), today));
    return monday.isFinite() ? monday : today;
}

void MirnArch::persistKanbanWeekPlan()
{
    QJsonObject plan;
    for (const auto& [day, ids] : kanbanWeekPlan_) {
        QJsonArray list;
        for (const QString& id : ids)
            list.append(id);
        // JSON object keys must be text, so each day is written as its seconds since 1970.
        plan.insert(platform::json::defaultDoubleText(day.timeIntervalSince1970()), list);
    }
    try {
        defaults().setData(QString::fromLatin1(kanbanPlanKey), platform::json::serialize(plan));
    } catch (const platform::json::EncodingError&) {
        // Only the plan is skipped; the week start and zone are still written.
    }
    defaults().setDouble(QString::fromLatin1(kanbanWeekStartKey), currentWeekStart().timeIntervalSince1970());
    defaults().setString(QString::fromLatin1(kanbanZoneKey), QString::fromUtf8(calendar().timeZone().id()));
}

// Keeps the order given. Breaks and calendar events pass too, unless completed or excluded by
// task.
std::vector<ScheduledBlockRef> MirnArch::openBlocks(const std::vector<ScheduledBlockRef>& blocks, const std::set<QString>& excludingTaskIDs)
{
    std::vector<ScheduledBlockRef> open;
    for (const ScheduledBlockRef& block : blocks) {
        if (!block->isCompleted && !excludingTaskIDs.contains(block->taskID()))
            open.push_back(block);
    }
    return open;
}

}  // namespace mirn
