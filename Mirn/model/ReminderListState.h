#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/RawEnum.h"

#include <QString>
#include <algorithm>
#include <concepts>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

namespace mirn {

// What the planner does with a reminder list.
enum class ReminderListState { work, justReminders, off };

template <>
struct RawValues<ReminderListState> {
    static constexpr std::pair<ReminderListState, std::string_view> table[] = {
        {ReminderListState::work, "work"},
        {ReminderListState::justReminders, "justReminders"},
        {ReminderListState::off, "off"},
    };
};

// "Work", "Just reminders", "Off".
QString displayLabel(ReminderListState state);
// The choice offered for the state on the lists page and in onboarding.
QString choiceLabel(ReminderListState state);

// What the list filters and the day chips read of a task: its reminder's list identifier (empty
// text when the reminder has no list), identifier, title, completion and due date components.
template <class Task>
concept ListedReminderTask = requires(const Task& task) {
    { task.listIdentifier() } -> std::convertible_to<QString>;
    { task.taskID() } -> std::convertible_to<QString>;
    { task.title() } -> std::convertible_to<QString>;
    { task.isCompleted() } -> std::convertible_to<bool>;
    { task.dueDateComponents() } -> std::convertible_to<std::optional<platform::DateComponents>>;
};

// The list states of all lists as the two non-work sets; a list in neither set is a work list.
struct ReminderListSets {
    std::set<QString> justReminders;
    std::set<QString> off;

    bool operator==(const ReminderListSets&) const = default;

    ReminderListState state(const QString& listID) const;
    // Moves one list to a state, keeping the two sets disjoint.
    void set(ReminderListState state, const QString& listID);

    // The tasks whose list is not in `excluded`, in their order.
    template <ListedReminderTask Task>
    static std::vector<Task> workTasks(const std::vector<Task>& tasks, const std::set<QString>& excluded)
    {
        std::vector<Task> kept;
        for (const Task& task : tasks) {
            if (!excluded.contains(QString(task.listIdentifier())))
                kept.push_back(task);
        }
        return kept;
    }

    // The identifiers of the tasks whose list is in `lists`.
    template <ListedReminderTask Task>
    static std::set<QString> taskIDs(const std::vector<Task>& tasks, const std::set<QString>& lists)
    {
        std::set<QString> ids;
        for (const Task& task : tasks) {
            if (lists.contains(QString(task.listIdentifier())))
                ids.insert(QString(task.taskID()));
        }
        return ids;
    }
};

namespace ReminderMarkerSupport {

// One "just reminders" reminder shown as a mark on the day it is due; identified by `taskID`.
struct DayChip {
    QString taskID;
    QString title;
    platform::Date dueDate;

    bool operator==(const DayChip&) const = default;
};

// Earlier due date first, then the title by the locale's case-insensitive order; stable otherwise.
void sortChips(std::vector<DayChip>& chips);

// The chips of the open, dated reminders of `listIDs`, under the start of their due day.
template <ListedReminderTask Task>
std::map<platform::Date, std::vector<DayChip>> chipsByDay(const std::vector<Task>& tasks, const std::set<QString>& listIDs,
                                                          const platform::Calendar& calendar)
{
    std::map<platform::Date, std::vector<DayChip>> byDay;
    for (const Task& task : tasks) {
        if (task.isCompleted() || !listIDs.contains(QString(task.listIdentifier())))
            continue;
        const std::optional<platform::DateComponents> components = task.dueDateComponents();
        if (!components)
            continue;
        const std::optional<platform::Date> due = calendar.date(*components);
        if (!due)
            continue;
        byDay[calendar.startOfDay(*due)].push_back(DayChip{QString(task.taskID()), QString(task.title()), *due});
    }
    for (auto& [day, chips] : byDay)
        sortChips(chips);
    return byDay;
}

}  // namespace ReminderMarkerSupport

}  // namespace mirn
