#pragma once

// The parts of the placement order (SchedulingEngine+Order.cpp) that the day placer's work order
// (+WorkOrder.cpp) keeps from day to day of a composition. Not part of the engine's interface.

#include "model/TaskMeta.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <QString>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <unordered_map>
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
// Sorts `order` (places in `keys`) by `createdBefore`, moving as `std::sort` with it would.
template <typename Index>
void sortByCreation(std::vector<Index>& order, const std::vector<CreationKey>& keys);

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

// Marks each sitting due today or overdue with the latest ceiling it would push past (the day's work due
// at a time taken together, in ceiling order, after the sitting), so that the sitting goes after all
// that work rather than between its parts.
void markCeilingYields(const std::vector<SchedulingEngine::DayShapeRank*>& ranks);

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

// Puts `items` (each with a `due` in seconds) earliest due first, those of one due in the order given:
// what a stable sort by due gives. A day's items share few dues, so they are gathered by due and only
// the distinct dues are sorted.
template <typename Item>
void stableOrderByDue(std::vector<Item>& items)
{
    if (items.size() < 2)
        return;
    const auto byDue = [](const Item& a, const Item& b) { return a.due < b.due; };
    // A due that is no number orders nothing: the sort decides.
    if (std::any_of(items.begin(), items.end(), [](const Item& item) { return std::isnan(item.due); })) {
        std::stable_sort(items.begin(), items.end(), byDue);
        return;
    }
    // Each item's group by due; equal dues (0 and -0 among them) share one.
    std::unordered_map<double, std::uint32_t> groupOfDue;
    std::vector<double> dues;
    std::vector<std::uint32_t> groupAt(items.size());
    std::vector<std::uint32_t> sizes;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const double due = items[i].due;
        std::uint32_t group = 0;
        // Neighbours often share their due.
        if (i > 0 && due == items[i - 1].due) {
            group = groupAt[i - 1];
        } else {
            const auto [entry, fresh] = groupOfDue.try_emplace(due, std::uint32_t(dues.size()));
            if (fresh) {
                dues.push_back(due);
                sizes.push_back(0);
            }
            group = entry->second;
        }
        groupAt[i] = group;
        ++sizes[group];
    }
    if (dues.size() == 1)
        return;
    std::vector<std::uint32_t> groups(dues.size());
    std::iota(groups.begin(), groups.end(), std::uint32_t(0));
    // Distinct numbers: a total order, so any sort gives the one order.
    std::sort(groups.begin(), groups.end(), [&](std::uint32_t a, std::uint32_t b) { return dues[a] < dues[b]; });
    std::vector<std::size_t> next(dues.size());
    std::size_t start = 0;
    for (const std::uint32_t group : groups) {
        next[group] = start;
        start += sizes[group];
    }
    std::vector<Item> ordered(items.size());
    for (std::size_t i = 0; i < items.size(); ++i)
        ordered[next[groupAt[i]]++] = std::move(items[i]);
    items = std::move(ordered);
}

// Answers by a key, each worked out once: a few keys answer a whole day's list, so the last answer of
// each key's slot is looked at before the map.
template <typename Value>
class KeyedAnswers {
public:
    template <typename Make>
    Value of(std::int64_t key, const Make& make)
    {
        Slot& slot = slots_[std::size_t(std::uint64_t(key) % slots_.size())];
        if (slot.filled && slot.key == key)
            return slot.value;
        const auto [entry, fresh] = all_.try_emplace(key);
        if (fresh)
            entry->second = make();
        slot = Slot{key, entry->second, true};
        return slot.value;
    }

private:
    struct Slot {
        std::int64_t key = 0;
        Value value{};
        bool filled = false;
    };
    std::array<Slot, 64> slots_{};
    std::unordered_map<std::int64_t, Value> all_;
};

}  // namespace mirn::placement
