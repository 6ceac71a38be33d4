#pragma once

// Shared by the WeeklyPacingEngine*.cpp files only.

#include "model/TaskMeta.h"
#include "platform/Logger.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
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

// The days of a run's window by their place in it. Day starts lie a day apart (an hour more or less
// across a change of offset), so a day's place is worked out and checked against the list; a list that
// lost a repeated day is searched.
struct WindowPlaces {
    std::vector<platform::Date> days;      // ascending
    std::vector<std::optional<int>> numbers;  // each day's number while a run is on, when known

    int of(platform::Date day) const
    {
        const std::size_t n = days.size();
        if (n == 0)
            return -1;
        const double offset = (day - days.front()) * (1.0 / 86400.0) + 0.5;
        if (offset >= 0.0 && offset < static_cast<double>(n)) {
            const auto i = static_cast<std::size_t>(offset);
            if (days[i] == day)
                return static_cast<int>(i);
        }
        return search(day);
    }
    // Kept out of line, so that `of` stays small enough to be inlined where the choosers read.
    int search(platform::Date day) const;
};

// A day map as the choosers read it: its values on the window's days copied out by place (kept in step
// by the run that writes the map), every other day read from the map itself. Without places, the map.
struct DayColumn {
    const WeeklyPacingEngine::DayMap* map = nullptr;
    std::vector<std::optional<double>> values;

    DayColumn() = default;
    explicit DayColumn(const WeeklyPacingEngine::DayMap* source) : map(source) {}

    void load(const WeeklyPacingEngine::DayMap& source, const WindowPlaces& places)
    {
        map = &source;
        values.assign(places.days.size(), std::nullopt);
        for (std::size_t i = 0; i < places.days.size(); ++i)
            values[i] = entryOf(source, places.days[i]);
    }
    // After the map's entry for a window day changed.
    void refresh(int place, platform::Date day)
    {
        if (place >= 0 && !values.empty())
            values[static_cast<std::size_t>(place)] = entryOf(*map, day);
    }
    // After the map's entry for a window day was set to `value` by the caller.
    void set(int place, double value)
    {
        if (place >= 0 && !values.empty())
            values[static_cast<std::size_t>(place)] = value;
    }
    std::optional<double> at(int place, platform::Date day) const
    {
        if (place >= 0 && !values.empty())
            return values[static_cast<std::size_t>(place)];
        return mapAt(day);
    }
    std::optional<double> mapAt(platform::Date day) const;
    double atOr(int place, platform::Date day, double fallback) const { return at(place, day).value_or(fallback); }
};

// What the day choice reads: the chooser maps, and for the scoring the used and free seconds. A missing
// column (no map) reads as absent; `whole` must have its map, as the due target walks it.
struct DayReads {
    const WindowPlaces* places = nullptr;
    DayColumn const* remaining = nullptr;
    DayColumn const* paced = nullptr;
    DayColumn const* whole = nullptr;
    DayColumn const* longest = nullptr;
    DayColumn const* novel = nullptr;
    DayColumn const* usedFree = nullptr;
    DayColumn const* free = nullptr;

    int place(platform::Date day) const { return places ? places->of(day) : -1; }
    static bool has(const DayColumn* column) { return column && column->map; }
};

std::optional<platform::Date> dayBeforeDueIn(const std::vector<platform::Date>& candidates, platform::Date dueDay,
                                             const DayReads& reads, double length, double shortest, double halfFree,
                                             double novelCap, int lookBack, std::optional<platform::Date> today,
                                             bool novel);
// `usedDays` and `holding` ascending.
std::optional<platform::Date> spreadDayIn(const std::vector<platform::Date>& candidates,
                                          const std::vector<platform::Date>& usedDays,
                                          const std::vector<platform::Date>& holding, const DayReads& reads,
                                          double length, double shortest, double halfFree, double novelCap,
                                          int lookAhead, bool novel);
std::optional<platform::Date> bestScoredDayIn(const WeeklyPacingEngine& engine, const UnifiedTask& task,
                                              const std::vector<platform::Date>& days, const DayReads& reads,
                                              platform::Date windowStart, const std::vector<platform::Date>& holding);
// What the scoring reads of the task, for a caller that has it at hand. `dayPlaces`, when given, holds
// each day's place in the window (as DayReads::place answers it).
struct ScoredTask {
    std::optional<platform::Date> dueDay;
    double length = 0.0;    // WeeklyPacingEngine::sittingLength
    double shortest = 0.0;  // the load band's shortest sitting
};
std::optional<platform::Date> bestScoredDayIn(const WeeklyPacingEngine& engine, const ScoredTask& task,
                                              const std::vector<platform::Date>& days, const DayReads& reads,
                                              platform::Date windowStart, const std::vector<platform::Date>& holding,
                                              const std::vector<int>* dayPlaces = nullptr);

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

    // What is remembered of one reminder: its due date and due day, and its total demand with the record
    // it was reckoned with.
    struct ReminderEntry {
        const platform::Reminder* reminder = nullptr;
        std::optional<std::optional<platform::Date>> dueDate;
        std::optional<std::optional<platform::Date>> dueDay;
        const TaskMeta* demandMeta = nullptr;
        std::optional<double> demand;
        // The seconds planned outside the window under its id.
        std::optional<double> plannedOutside;
    };
    // The entries by reminder in one open-addressed array: every task is asked for, so a node per task
    // and per fact (and freeing them all at the end) cost more than the facts themselves.
    struct ReminderTable {
        std::vector<ReminderEntry> cells;
        std::size_t used = 0;

        void reserve(std::size_t count)
        {
            std::size_t size = 16;
            while (size < 2 * count)
                size *= 2;
            if (size > cells.size())
                grow(size);
        }
        ReminderEntry& at(const platform::Reminder* reminder)
        {
            if (2 * (used + 1) > cells.size())
                grow(std::max<std::size_t>(16, 2 * cells.size()));
            ReminderEntry& entry = probe(reminder);
            if (!entry.reminder) {
                entry.reminder = reminder;
                ++used;
            }
            return entry;
        }

    private:
        ReminderEntry& probe(const platform::Reminder* reminder)
        {
            const std::size_t mask = cells.size() - 1;
            std::size_t i = (reinterpret_cast<std::uintptr_t>(reminder) >> 4) * 0x9E3779B97F4A7C15ull >> 20 & mask;
            while (cells[i].reminder && cells[i].reminder != reminder)
                i = (i + 1) & mask;
            return cells[i];
        }
        void grow(std::size_t size)
        {
            std::vector<ReminderEntry> old = std::move(cells);
            cells.assign(size, ReminderEntry{});
            for (ReminderEntry& entry : old)
                if (entry.reminder)
                    probe(entry.reminder) = std::move(entry);
        }
    };

    platform::Calendar calendar;
    const SchedulingPreferencesSnapshot* preferences = nullptr;
    std::unordered_map<platform::Date, bool, DateHash> workingHours;
    std::unordered_map<platform::Date, bool, DateHash> weekend;
    ReminderTable reminders;
    // The moments of due components without a zone of their own, by their fields: thousands of tasks
    // share a few hundred due times, and each reading is zone arithmetic.
    std::map<std::array<long long, 9>, std::optional<platform::Date>> floatingDueDates;
    std::unordered_map<platform::Date, int, DateHash> dayNumbers;  // days from a fixed reference day
    // The total demand of each task: the learned correction reads the title's keywords. A reminder asked
    // with another record than its first is kept here.
    std::unordered_map<std::pair<const platform::Reminder*, const TaskMeta*>, double, DemandKeyHash> totalDemand;
    // The seconds planned outside the window by task id, hashed once from the engine's ordered map: each
    // task asks it several times, and a walk down tens of thousands of ids compares long common starts.
    std::optional<QHash<QString, double>> plannedOutside;

    // The run's window as the candidate days read it: which of its days serve any task (their working
    // hours, or the weekend override), and the paced and stretch capacities on them.
    struct Window {
        const std::vector<platform::Date>* days = nullptr;
        const SchedulingPreferencesSnapshot* preferences = nullptr;
        std::optional<bool> weekendOverride;
        std::vector<char> open;
        // Each day's working hours and start, as a locked start's day is found among them.
        std::vector<std::optional<DateInterval>> workWindows;
        std::vector<platform::Date> starts;
        pacing_detail::DayColumn paced;
        pacing_detail::DayColumn stretch;
        // Each day's room for the floor test: its stretch, else its paced seconds (else none).
        std::vector<double> floorRoom;
    };
    std::optional<Window> window;

    // Whether facts reckoned with `cal` may be kept: the run's own calendar, or one equal to it.
    bool holds(const platform::Calendar& cal) const { return &cal == &calendar || cal == calendar; }
};

}  // namespace mirn
