#pragma once

#include "model/ReminderListState.h"
#include "model/TaskMeta.h"
#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <concepts>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The maps the planner builds from lists of (key, value) pairs and then reads by key only, and the
// day keys of the stored week plan.
namespace mirn {

// One pass in list order with room for the whole list reserved first (an empty list allocates
// nothing). Keys are expected to be unique; a repeated key never stops the program: the first pair
// with that key is the one kept, which is also the record that a lookup by key in store order finds.
template <class Value>
QHash<QString, Value> keyedMap(const std::vector<std::pair<QString, Value>>& pairs)
{
    QHash<QString, Value> map;
    if (pairs.empty())
        return map;
    map.reserve(static_cast<qsizetype>(pairs.size()));
    for (const auto& [key, value] : pairs) {
        if (!map.contains(key))
            map.insert(key, value);
    }
    return map;
}

// A run member's placement as the day placement hands it back: the member's task and its share.
template <class Placement>
concept TaskPlacement = requires(const Placement& placement) {
    { placement.task.taskID() } -> std::convertible_to<QString>;
};

// Run placements by the reminder identifier of the member's task.
template <TaskPlacement Placement>
QHash<QString, Placement> runPlacementsByTask(const std::vector<Placement>& placements)
{
    std::vector<std::pair<QString, Placement>> pairs;
    pairs.reserve(placements.size());
    for (const Placement& placement : placements)
        pairs.emplace_back(QString(placement.task.taskID()), placement);
    return keyedMap(pairs);
}

// Task records by `reminderID`, from every record fetched, in fetch order. The store can hold two
// records of one reminder; the first is kept and the repetition is logged.
QHash<QString, std::shared_ptr<TaskMeta>> taskRecordsByReminder(const std::vector<std::shared_ptr<TaskMeta>>& records);

// The due date components of every task before an outside change, absent for a task without one.
template <ListedReminderTask Task>
QHash<QString, std::optional<platform::DateComponents>> dueDatesByReminder(const std::vector<Task>& tasks)
{
    std::vector<std::pair<QString, std::optional<platform::DateComponents>>> pairs;
    pairs.reserve(tasks.size());
    for (const Task& task : tasks)
        pairs.emplace_back(QString(task.taskID()), task.dueDateComponents());
    return keyedMap(pairs);
}

// The key of a day in the stored week plan and the sealed schedules: the day's instant in seconds
// since 1970 as the shortest text that reads back to the same double, with at least one digit after
// the point ("1767222000.0", "1767222000.5").
QString epochDayKey(platform::Date day);

// The week plan as stored: one JSON object from day key to the day's task identifiers in plan
// order ("{}" for an empty plan). A day whose instant is not finite has no key; it is left out and
// logged.
QByteArray encodeKanbanWeekPlan(const std::map<platform::Date, std::vector<QString>>& plan);

}  // namespace mirn
