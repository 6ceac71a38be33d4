#pragma once

// Shared by the WeeklyPacingEngine*.cpp files only.

#include "model/TaskMeta.h"
#include "platform/Logger.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <cmath>
#include <limits>
#include <map>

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
    platform::Calendar calendar;
    const SchedulingPreferencesSnapshot* preferences = nullptr;
    std::map<platform::Date, bool> workingHours;
    std::map<platform::Date, bool> weekend;
    std::map<const platform::Reminder*, std::optional<platform::Date>> dueDates;
    std::map<platform::Date, int> dayNumbers;  // days from a fixed reference day
};

}  // namespace mirn
