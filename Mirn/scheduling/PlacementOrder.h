#pragma once

// The parts of the placement order (SchedulingEngine+Order.cpp) that the day placer's work order
// (+WorkOrder.cpp) keeps from day to day of a composition. Not part of the engine's interface.

#include "model/TaskMeta.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace mirn::placement {

// A task's creation order key: what `SchedulingEngine::creationOrder` compares, with the texts already in
// canonical form.
struct CreationKey {
    double created = 0.0;
    QString title;
    QString id;
    // Neither text holds a surrogate: their UTF-16 order is their scalar order.
    bool plain = true;
};
CreationKey creationKey(const platform::Reminder& reminder);
bool createdBefore(const CreationKey& a, const CreationKey& b);

// A task's sort key, its creation order given as a number: equal numbers for equal creation keys, a
// smaller number for an earlier one.
struct Key {
    const SchedulingEngine::DayShapeRank* rank = nullptr;
    int tier = 3;
    double priority = 0.0;
    double due = 0.0;
    double load = 0.5;
    std::int64_t created = 0;
};
// The positions of `keys` in placement order, as `SchedulingEngine::sortByPlacementOrder` puts their
// tasks whatever order they are given in. `hints`, where given, holds each task's place in an earlier
// such order plus one (0: none); it only speeds the sort when the order has changed little since.
std::vector<std::size_t> sequence(const std::vector<Key>& keys, const std::vector<std::uint32_t>* hints = nullptr);

// The weekly pacing engine that answers the pacing tier with `engine`'s clock and calendar; it must not
// outlive `engine`.
WeeklyPacingEngine tierEngine(const SchedulingEngine& engine);

// The part of a task's urgency that does not depend on the day: the sittings it needs and, for a long
// dated task, the start of the day from which its urgency is at least 0.6.
struct UrgencyFloor {
    int sittings = 0;
    std::optional<platform::Date> from;
};
UrgencyFloor urgencyFloor(const SchedulingEngine& engine, const TaskMeta* meta, const std::optional<platform::Date>& due);
double flooredUrgency(double urgency, const UrgencyFloor& floor, platform::Date day);
// The stated pressure, 0 when there is none or it is no number.
double statedPressure(const TaskMeta* meta);
// 40 × urgency + 25 × pressure.
double basePriority(double urgency, double pressure);

}  // namespace mirn::placement
