#pragma once

// Shared by the WeeklyPacingEngine*.cpp files only.

#include "model/TaskMeta.h"
#include "platform/Logger.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <unordered_map>
#include <utility>

namespace mirn::pacing_detail {

// The log of the pacing file, created on first use.
inline const platform::Logger& pacingLogger()
{
    static const platform::Logger logger(QStringLiteral("Scheduling"));
    return logger;
}

// A task's cognitive load: 0.5 without a record, without a load or for a value that is not a number.
inline double bandLoad(const TaskMeta* meta)
{
    if (!meta)
        return 0.5;
    const auto load = meta->cognitiveLoad();
    return load && std::isfinite(*load) ? *load : 0.5;
}

// Longest sitting of the load band; also the daily cap of one demand-paced portion.
inline double bandLongest(const TaskMeta* meta)
{
    const double load = bandLoad(meta);
    return load >= 0.7 ? 7200.0 : load >= 0.3 ? 10800.0 : 14400.0;
}

inline double bandShortest(const TaskMeta* meta)
{
    const double load = bandLoad(meta);
    return load >= 0.7 ? 2700.0 : load >= 0.3 ? 1500.0 : 900.0;
}

inline double bandLongestForLoad(double load)
{
    return load >= 0.7 ? 7200.0 : load >= 0.3 ? 10800.0 : 14400.0;
}

inline double bandShortestForLoad(double load)
{
    return load >= 0.7 ? 2700.0 : load >= 0.3 ? 1500.0 : 900.0;
}

template <class Map, class Key>
std::optional<double> entryOf(const Map& map, const Key& key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

template <class Map, class Key>
double entryOr(const Map& map, const Key& key, double fallback)
{
    const auto it = map.find(key);
    return it == map.end() ? fallback : it->second;
}

// Whole numbers from doubles that may be huge: counts never go past this bound.
inline int boundedCount(double value)
{
    constexpr double kMaxCount = 3660.0;
    if (!(value > 0.0))
        return 0;
    return static_cast<int>(std::min(value, kMaxCount));
}

inline constexpr double kInfinity = std::numeric_limits<double>::infinity();

}  // namespace mirn::pacing_detail

namespace mirn {

struct WeeklyPacingEngine::RunMemo {
    // Day starts are whole seconds apart by days: the bits of the instant, mixed, spread them well enough.
    struct DateHash {
        std::size_t operator()(platform::Date date) const
        {
            const double seconds = date.timeIntervalSinceReferenceDate() + 0.0;  // -0 and +0 are one key
            const auto bits = std::bit_cast<std::uint64_t>(seconds);
            return static_cast<std::size_t>((bits ^ (bits >> 29)) * 0x9E3779B97F4A7C15ull >> 16);
        }
    };
    struct DemandKeyHash {
        std::size_t operator()(const std::pair<const platform::Reminder*, const TaskMeta*>& key) const
        {
            return std::hash<const void*>{}(key.first) * 31u + std::hash<const void*>{}(key.second);
        }
    };

    platform::Calendar calendar;
    const SchedulingPreferencesSnapshot* preferences = nullptr;
    std::unordered_map<platform::Date, bool, DateHash> workingHours;
    std::unordered_map<platform::Date, bool, DateHash> weekend;
    std::unordered_map<const platform::Reminder*, std::optional<platform::Date>> dueDates;
    std::unordered_map<const platform::Reminder*, std::optional<platform::Date>> dueDays;
    std::unordered_map<platform::Date, int, DateHash> dayNumbers;  // days from a fixed reference day
    // The total demand of each task: the learned correction reads the title's keywords.
    std::unordered_map<std::pair<const platform::Reminder*, const TaskMeta*>, double, DemandKeyHash> totalDemand;

    // Whether facts reckoned with `cal` may be kept: the run's own calendar, or one equal to it.
    bool holds(const platform::Calendar& cal) const { return &cal == &calendar || cal == calendar; }
};

}  // namespace mirn
