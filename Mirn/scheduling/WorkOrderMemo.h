#pragma once

// What the day placer's fixed tasks and work order (+FixedTasks.cpp, +WorkOrder.cpp) keep of each task
// for the whole of a composition. Not part of the engine's interface.

#include "scheduling/DayPlacer.h"
#include "scheduling/PlacementOrder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mirn {

// A task's answers that hold on every day of a composition: its reminder and record stay as they are.
struct DayPlacer::OrderFacts {
    // Whether it may be fixed at a time: a locked start, or done at its due time. None until asked.
    std::optional<bool> mayBeFixed;

    // The work order's facts, filled once `ordered` is set.
    bool ordered = false;
    std::optional<Date> due;
    double dueSeconds = 0.0;
    std::optional<int> dueDay;
    double load = 0.5;
    double pressure = 0.0;
    placement::UrgencyFloor urgencyFloor;
    // The pacing tier follows from the raw due's day and project work alone: not pinned, locked, capped
    // or done at a time, and a raw due that has a day number or none at all.
    bool plainTier = false;
    std::optional<int> tierDueDay;
    bool projectWork = false;
    placement::CreationKey creation;
    std::int64_t created = -1;  // below 0: not numbered yet
    // Its id's number in the placement memo: namesakes share their day-shape rank as they share its id.
    std::size_t idNumber = 0;
};

// The memo of one composition, kept beside its day placement memo.
struct DayPlacer::OrderMemo {
    std::weak_ptr<DayPlacementMemo> owner;
    std::optional<platform::Calendar> calendar;
    std::unordered_map<DayPlacementMemo::Key, OrderFacts, DayPlacementMemo::KeyHash> facts;
    // The numbered facts, earliest created first.
    std::vector<OrderFacts*> byCreation;
};

}  // namespace mirn
