#pragma once

#include "platform/Date.h"

#include <QString>
#include <optional>
#include <variant>

namespace mirn {

struct ReplanTrigger;

// What a task operation hands to the shared follow-up after it changed a task.
struct TaskChange {
    struct Removed {
        QString taskID;
        bool regenerate = false;
        bool operator==(const Removed&) const = default;
    };
    struct Completed {
        QString taskID;
        bool operator==(const Completed&) const = default;
    };
    struct Restored {
        QString taskID;
        bool operator==(const Restored&) const = default;
    };
    struct Edited {
        QString taskID;
        bool scheduleRelevantChanged = false;
        bool operator==(const Edited&) const = default;
    };
    struct RefreshIfStale {
        bool operator==(const RefreshIfStale&) const = default;
    };
    using Kind = std::variant<Removed, Completed, Restored, Edited, RefreshIfStale>;

    Kind kind;

    bool operator==(const TaskChange&) const = default;
    // `edited` gives the task-edit trigger; every other kind none.
    std::optional<ReplanTrigger> replanTrigger() const;
};

}  // namespace mirn
