#pragma once

#include "platform/Date.h"

#include <QString>
#include <optional>
#include <set>
#include <utility>
#include <variant>
#include <vector>

namespace mirn {

// Why the rest of today is replanned. The cases and their order are fixed; several are vocabulary
// that no operation raises yet.
struct ReplanTrigger {
    struct TaskCompletedEarly {
        QString taskID;
        double minutesSaved = 0.0;
    };
    struct TaskOverrun {
        QString taskID;
        platform::Date nextTaskStartTime;
    };
    struct NewTaskAdded {
        explicit NewTaskAdded(QString id, std::vector<QString> others = {}) : taskID(std::move(id)), alongWith(std::move(others)) {}
        QString taskID;
        // Tasks that arrived with it (an import): the pass takes them in as it takes `taskID`.
        std::vector<QString> alongWith;
    };
    struct TaskMetaEdited {
        QString taskID;
        bool scheduleRelevantChanged = false;
    };
    struct TaskCompleted {
        QString taskID;
    };
    struct TaskRemoved {
        QString taskID;
    };
    struct BlockLapsed {
        QString taskID;
    };
    struct CalendarEventChanged {};
    struct BreakSkipped {};
    struct StaleTodayReflow {};

    using Value = std::variant<TaskCompletedEarly, TaskOverrun, NewTaskAdded, TaskMetaEdited, TaskCompleted, TaskRemoved,
                               BlockLapsed, CalendarEventChanged, BreakSkipped, StaleTodayReflow>;
    Value value;

    static ReplanTrigger staleTodayReflow() { return ReplanTrigger{StaleTodayReflow{}}; }
    static ReplanTrigger newTaskAdded(QString taskID) { return ReplanTrigger{NewTaskAdded{std::move(taskID)}}; }
    static ReplanTrigger newTasksAdded(QString first, std::vector<QString> alongWith)
    {
        return ReplanTrigger{NewTaskAdded{std::move(first), std::move(alongWith)}};
    }
    static ReplanTrigger taskMetaEdited(QString taskID, bool scheduleRelevantChanged)
    {
        return ReplanTrigger{TaskMetaEdited{std::move(taskID), scheduleRelevantChanged}};
    }
    static ReplanTrigger taskRemoved(QString taskID) { return ReplanTrigger{TaskRemoved{std::move(taskID)}}; }

    // The clock caused the change (an early finish, an overrun, a lapsed block, the timer starting,
    // a skipped break).
    bool isTimeDriven() const;
    // The payload's task for an early finish, an edit, a completion and a removal; empty otherwise.
    std::set<QString> ownTaskIDs() const;
    // The task a burst of this trigger is about, folded by the replan's coalescing: an added, edited or
    // lapsed task; none for the triggers that are never coalesced.
    std::optional<QString> coalescedTaskID() const;
    // Whether the replan offers to undo what it changed.
    bool showsUndoBanner() const;
    // The case name with its payload, for the replan's log line ("blockLapsed(taskID: A)").
    QString description() const;
};

}  // namespace mirn
