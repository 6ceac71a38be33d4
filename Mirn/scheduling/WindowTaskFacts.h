#pragma once

// Shared by the window composition's day loop and its dated-work ledger only.

#include "platform/Calendar.h"
#include "platform/Date.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WindowComposer+Internal.h"
#include "scheduling/WindowComposer.h"

#include <QHash>
#include <QString>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace mirn::window_detail {

using platform::Date;

// The day starts a window's dues ask for, each worked out once: the window's tasks share few due
// moments, and working one out reads the zone's rules.
class DueDays {
public:
    explicit DueDays(const platform::Calendar& calendar) : calendar_(calendar) {}

    // The start of the due's day.
    Date dayOf(Date due) { return entry(due).day; }
    // When a due without a time of day has passed: the start of the next day.
    Date endOfDay(Date due)
    {
        Entry& found = entry(due);
        if (!found.next)
            found.next = calendar_.startOfDay(calendar_.addingDays(1, found.day));
        return *found.next;
    }
    // The deadline of a finite due: the moment itself with a time of day, else the end of its day.
    Date deadline(Date due, bool hasTime) { return hasTime ? due : endOfDay(due); }

private:
    struct Entry {
        Date day;
        std::optional<Date> next;
    };
    Entry& entry(Date due)
    {
        const auto [found, added] = entries_.try_emplace(due.timeIntervalSinceReferenceDate());
        if (added)
            found->second.day = calendar_.startOfDay(due);
        return found->second;
    }

    const platform::Calendar& calendar_;
    std::unordered_map<double, Entry> entries_;
};


// What the day loop knows of each task of the window, worked out once per composition: the day loop
// meets most tasks on every day, and looking them up by id text each time cost more than the days' work.
class WindowTaskFacts {
public:
    using DayMap = std::map<Date, double>;
    struct Task {
        QString id;
        std::size_t index = 0;  // its place among the tasks, in the order the facts met them
        const std::set<Date>* setAside = nullptr;
        std::optional<Date> lockedDay;
        DayMap* reserved = nullptr;                 // the task's entry of the window's reservations
        // The day (its position) each mark was last set on.
        int listedOn = -1;
        int hereOn = -1;
        int datedOn = -1;
        int placedOn = -1;
        int capDeferredOn = -1;
        int edgeDeferredOn = -1;
        int carriedOn = -1;  // undated work a day turned away, carried to this day
        // The task's entry of the window's planned seconds, once looked up (the window's own additions
        // to that map set it).
        double* plannedEntry = nullptr;
        bool plannedLookedUp = false;
        // The engine lists (bits of WindowComposer's list order) that named the task already.
        unsigned listedIn = 0;
        Date dueDayHere;
        double placedToday = 0.0;
        bool deferredDated = false;
        // In the window's exempt set for a day's own reason (not as deferred dated work), last on this day.
        bool exemptHeld = false;
        int exemptOn = -1;
        // The days the plan on screen gave the task (none: none).
        std::set<Date>* previousDays = nullptr;
        // The days pacing dealt it, while they are gathered.
        std::vector<Date> pacingDays;
        // The last of them, kept once they are handed to the day loop.
        std::optional<Date> lastDealtDay;
        // Whether a fixed time, a lock's rest or the horizon's portions carry the task by its own rule (none:
        // not looked up yet).
        std::optional<bool> hasOwnCarry;
    };
    // A reservation entry of the window with its task (none for an id the window does not deal).
    struct Reserved {
        const QString* id;
        DayMap* byDay;
        const Task* task;
    };

    // `reserved` is the window's reservations map: only `reservedOf` adds entries to it while these
    // facts are in use (moving the map keeps its entries where they are).
    WindowTaskFacts(platform::Calendar calendar, const WindowCompositionInput& input,
                    std::map<QString, DayMap>& reserved)
        : calendar_(std::move(calendar)), input_(input), reserved_(reserved)
    {
        readings_.reserve(input.tasks.size());
        byID_.reserve(qsizetype(input.tasks.size()));
        byText_.reserve(input.tasks.size());
        idAt_.reserve(input.tasks.size());
        for (const UnifiedTask& task : input.tasks)
            idAt_.push_back(of(task).index);
        inputTasks_ = tasks_.size();
        rebuildOrder();
    }

    // What is read of one reminder: its task's facts and its due date (worked out once per reminder:
    // working it out reads the zone's rules).
    struct Reading {
        // Its task's facts (a deque's elements stay where they are as it grows at the back).
        Task* task = nullptr;
        std::optional<Date> due;
        std::optional<Date> dueDay;
        // What credited work leaves of the reminder's planned seconds with no learned model in force,
        // and the record it was read with.
        std::optional<double> owedBeforePlaced;
        const TaskMeta* plannedMeta = nullptr;
        // The copy of the task the window last carried to a later day.
        const UnifiedTask* carried = nullptr;
        // The place of its due day among the window's due days (-1: not placed).
        int dueRank = -1;
    };

    Task& of(const UnifiedTask& task) { return *reading(task).task; }
    Task& of(const Reading& read) { return *read.task; }
    // The reading of the task's reminder (it stays where it is while these facts are in use).
    Reading& reading(const UnifiedTask& task)
    {
        const auto [found, added] = readings_.try_emplace(task.reminder().get());
        if (added) {
            found->second.due = task.dueDate(calendar_);
            found->second.task = &tasks_[taskFor(task.id())];
        }
        return found->second;
    }
    Task* find(const QString& id)
    {
        // The engine's lists mostly hold copies of the tasks' own id texts: the text's storage names the
        // task without reading the text (the tasks keep their texts alive, so a storage seen is theirs).
        if (const auto shared = byText_.find(id.constData()); shared != byText_.end() && tasks_[shared->second].id.size() == id.size())
            return &tasks_[shared->second];
        const auto found = byID_.constFind(id);
        return found == byID_.constEnd() ? nullptr : &tasks_[*found];
    }
    // The start of the due's day; asked only of a finite due.
    Date dueDay(Reading& found)
    {
        if (!found.dueDay)
            found.dueDay = dueDays_.dayOf(*found.due);
        return *found.dueDay;
    }
    // The task's reservations, an empty entry made when it has none.
    DayMap* reservedOf(Task& task)
    {
        if (!task.reserved) {
            const auto [entry, added] = reserved_.try_emplace(task.id);
            task.reserved = &entry->second;
            if (added && !stale_) {
                const auto at = std::lower_bound(order_.begin(), order_.end(), task.id,
                                                 [](const Reserved& e, const QString& id) { return *e.id < id; });
                order_.insert(at, Reserved{&entry->first, &entry->second, &task});
            }
        }
        return task.reserved;
    }
    // Calls `visit(reading)` for each reading made so far, in no order.
    template <class Visit>
    void forEachReading(Visit&& visit)
    {
        for (auto& entry : readings_)
            visit(entry.second);
    }
    // Calls `visit(task)` for each task, in the order the facts first met them.
    template <class Visit>
    void forEachTask(Visit&& visit)
    {
        for (Task& task : tasks_)
            visit(task);
    }
    // The ids of the input's tasks as hashed here, for the accounting: none once the facts have met a
    // task of an id no input task has. The facts find no task by id after.
    std::optional<WindowIDIndex> takeIDIndex()
    {
        if (tasks_.size() != inputTasks_ || idAt_.size() != input_.tasks.size())
            return std::nullopt;
        return WindowIDIndex{std::move(byID_), std::move(byText_), std::move(idAt_)};
    }
    // The window's reservations in the map's order (by id), each with its task.
    const std::vector<Reserved>& reservedInOrder()
    {
        if (stale_)
            rebuildOrder();
        return order_;
    }

private:
    std::size_t taskFor(const QString& id)
    {
        const qsizetype before = byID_.size();
        std::size_t& slot = byID_[id];
        if (byID_.size() == before)
            return slot;
        slot = tasks_.size();
        Task& task = tasks_.emplace_back();
        task.id = id;
        task.index = slot;
        if (const auto aside = input_.setAsideDaysByTask.find(id); aside != input_.setAsideDaysByTask.end())
            task.setAside = &aside->second;
        if (const auto locked = input_.lockedDayByTask.find(id); locked != input_.lockedDayByTask.end())
            task.lockedDay = locked->second;
        // Made with the facts, a task learns its reservations as the order is first built.
        if (!stale_) {
            if (const auto entry = reserved_.find(id); entry != reserved_.end()) {
                task.reserved = &entry->second;
                stale_ = true;
            }
        }
        byText_.emplace(task.id.constData(), tasks_.size() - 1);
        return tasks_.size() - 1;
    }
    void rebuildOrder()
    {
        order_.clear();
        order_.reserve(reserved_.size());
        for (auto& [id, byDay] : reserved_) {
            Task* task = find(id);
            if (task)
                task->reserved = &byDay;
            order_.push_back({&id, &byDay, task});
        }
        stale_ = false;
    }

    platform::Calendar calendar_;
    DueDays dueDays_{calendar_};
    const WindowCompositionInput& input_;
    std::map<QString, DayMap>& reserved_;
    std::unordered_map<const platform::Reminder*, Reading> readings_;
    QHash<QString, std::size_t> byID_;
    std::unordered_map<const QChar*, std::size_t> byText_;
    std::vector<std::size_t> idAt_;  // by the input task's position, its task's index
    std::size_t inputTasks_ = 0;     // the tasks the input's tasks made
    std::deque<Task> tasks_;
    std::vector<Reserved> order_;
    bool stale_ = true;
};


}  // namespace mirn::window_detail
