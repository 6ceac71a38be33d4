#include "scheduling/WeeklyPacingEngine.h"

#include "scheduling/WeeklyPacingEngine+Internal.h"

#include <algorithm>
#include <cmath>

namespace mirn {

using namespace pacing_detail;
using platform::Date;

namespace {

// A day that can take a sitting of `length`: capacity left for it, novel room, and a long enough stretch.
bool choosersEligible(Date day, const WeeklyPacingEngine::ChooserMaps& maps, double length, double shortest,
                      double novelCap, bool novel)
{
    const auto remaining = entryOf(*maps.remaining, day);
    if (!remaining || !(*remaining >= length))
        return false;
    if (novel && maps.novel && !(entryOr(*maps.novel, day, 0.0) + length <= novelCap))
        return false;
    const double stretch = maps.longestFree ? entryOr(*maps.longestFree, day, *remaining) : *remaining;
    return stretch >= std::min(length, shortest);
}

std::vector<Date> choosersSorted(std::vector<Date> days)
{
    std::sort(days.begin(), days.end());
    return days;
}

}  // namespace

std::set<Date> WeeklyPacingEngine::daysHoldingSeconds(const DayMap& taskDaySeconds)
{
    std::set<Date> days;
    for (const auto& [day, seconds] : taskDaySeconds)
        if (seconds > 0.0)
            days.insert(day);
    return days;
}

std::optional<Date> WeeklyPacingEngine::dayBeforeDue(const std::vector<Date>& candidates, Date dueDay,
                                                     const ChooserMaps& maps, double length, double shortest,
                                                     double halfFree, double novelCap, int lookBack,
                                                     std::optional<Date> today, bool novel)
{
    const DayMap& whole = *maps.wholeDayPaced;
    if (whole.empty() || !(length > 0.0) || !(halfFree > 0.0))
        return std::nullopt;
    std::vector<Date> before = choosersSorted(candidates);
    before.erase(std::upper_bound(before.begin(), before.end(), dueDay), before.end());
    if (before.empty())
        return std::nullopt;
    const Date last = before.back();
    const Date target = dueTargetDay(whole, dueDay, lookBack).value_or(last);

    auto eligible = [&](Date day) { return choosersEligible(day, maps, length, shortest, novelCap, novel); };
    auto wholeOf = [&](Date day) { return entryOr(whole, day, 0.0); };

    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        const Date day = *it;
        if (day > target || !(wholeOf(day) > 0.0) || !eligible(day))
            continue;
        if ((today && day == *today) || entryOr(*maps.remaining, day, 0.0) > (1.0 - halfFree) * wholeOf(day))
            return day;
    }
    if (wholeOf(last) > 0.0 && eligible(last))
        return last;

    std::optional<Date> best;
    double bestBooked = 0.0;
    for (Date day : before) {
        if (!(wholeOf(day) > 0.0) || !eligible(day))
            continue;
        const double booked = entryOr(*maps.paced, day, 0.0) - entryOr(*maps.remaining, day, 0.0);
        if (!best || booked < bestBooked) {
            best = day;
            bestBooked = booked;
        }
    }
    return best;
}

std::optional<Date> WeeklyPacingEngine::dueTargetDay(const DayMap& wholeDayPaced, Date dueDay, int lookBack)
{
    // The days with capacity up to the due day, counted; only the last three are ever answered.
    int n = 0;
    Date last[3];
    for (const auto& [day, seconds] : wholeDayPaced) {
        if (day > dueDay)
            break;
        if (!(seconds > 0.0))
            continue;
        last[2] = last[1];
        last[1] = last[0];
        last[0] = day;
        ++n;
    }
    if (n == 1)
        return last[0];
    if (n >= 2 && n <= lookBack + 1)
        return last[1];
    if (n > lookBack + 1 && n >= 3)
        return last[2];
    return std::nullopt;
}

std::map<QString, WeeklyPacingEngine::DayMap>
WeeklyPacingEngine::farOffHolds(const std::vector<UnifiedTask>& ordered, const std::vector<Date>& windowDays,
                                const DayMap& wholeDayPaced, const std::set<QString>& excludedIDs,
                                const std::function<bool(const UnifiedTask&)>& managed) const
{
    // Far-off work is dealt after nearer work, which would otherwise take the days near its due that it
    // needs and push it to today or to its due day.
    std::map<QString, DayMap> holds;
    if (windowDays.empty())
        return holds;
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    const Date today = now();
    for (const UnifiedTask& task : ordered) {
        if (excludedIDs.count(task.id()) || task.hasDateConstraint(today, cal) || managed(task))
            continue;
        const auto due = dueDate(*task.reminder());
        if (!due || dayCount(today, *due, cal) <= 7)
            continue;
        const Date dueDay = *dueDayIn(*task.reminder(), cal);
        if (!(dueDay > windowDays.front()) || dueDay > windowDays.back())
            continue;
        const double need = remainingDemandSeconds(*task.reminder(), task.meta().get());
        if (!(need > 0.0) || need > 7200.0)
            continue;
        if (const auto target = dueTargetDay(wholeDayPaced, dueDay, 3))
            holds[task.id()][*target] += need;
    }
    return holds;
}

std::optional<Date> WeeklyPacingEngine::spreadDay(const std::vector<Date>& candidates, const std::set<Date>& usedDays,
                                                  const std::set<Date>& holding, const ChooserMaps& maps, double length,
                                                  double shortest, double halfFree, double novelCap, int lookAhead,
                                                  bool novel)
{
    const DayMap& whole = *maps.wholeDayPaced;
    if (whole.empty() || !(length > 0.0) || !(halfFree > 0.0) || lookAhead <= 0)
        return std::nullopt;
    std::vector<Date> withCapacity = choosersSorted(candidates);
    withCapacity.erase(std::remove_if(withCapacity.begin(), withCapacity.end(),
                                      [&](Date day) { return !(entryOr(whole, day, 0.0) > 0.0); }),
                       withCapacity.end());
    if (withCapacity.empty())
        return std::nullopt;

    const std::size_t ahead = std::min(withCapacity.size(), static_cast<std::size_t>(lookAhead));
    std::vector<Date> list(withCapacity.begin(), withCapacity.begin() + static_cast<std::ptrdiff_t>(ahead));
    const bool frontHasRoom = std::any_of(list.begin(), list.end(), [&](Date day) {
        return entryOr(*maps.remaining, day, 0.0) > (1.0 - halfFree) * entryOr(whole, day, 0.0);
    });
    if (!frontHasRoom)
        list = withCapacity;

    std::vector<Date> eligible;
    for (Date day : list)
        if (!usedDays.count(day) && choosersEligible(day, maps, length, shortest, novelCap, novel))
            eligible.push_back(day);

    auto position = [&](Date day) -> long {
        const auto it = std::find(withCapacity.begin(), withCapacity.end(), day);
        return it == withCapacity.end() ? -1 : static_cast<long>(it - withCapacity.begin());
    };
    std::vector<long> usedPositions;
    for (Date day : holding)
        if (const long p = position(day); p >= 0)
            usedPositions.push_back(p);
    if (!usedPositions.empty()) {
        std::vector<Date> adjacent;
        for (Date day : eligible) {
            const long p = position(day);
            if (std::any_of(usedPositions.begin(), usedPositions.end(), [p](long u) { return std::labs(p - u) == 1; }))
                adjacent.push_back(day);
        }
        if (!adjacent.empty())
            eligible = std::move(adjacent);
    }

    std::optional<Date> best;
    double bestRemaining = 0.0;
    for (Date day : eligible) {
        const double remaining = entryOr(*maps.remaining, day, 0.0);
        if (!best || remaining > bestRemaining) {
            best = day;
            bestRemaining = remaining;
        }
    }
    return best;
}

std::optional<Date> WeeklyPacingEngine::bestScoredDay(const UnifiedTask& task, const std::vector<Date>& days,
                                                      const DayMap& remaining, const DayMap& paced, Date windowStart,
                                                      const std::set<Date>& holding, const DayMap& usedFree,
                                                      const DayMap& freeSeconds, const DayMap& longestFree) const
{
    if (days.empty())
        return std::nullopt;
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    const std::optional<Date> dueDay = dueDayIn(*task.reminder(), cal);
    const double length = sittingLength(task);
    const double shortest = bandShortest(task.meta().get());
    // During a run the window start's and the due day's numbers are read once, not for every day.
    const std::optional<int> startNumber = dayNumber(windowStart, cal);
    const std::optional<int> dueNumber = startNumber && dueDay ? dayNumber(*dueDay, cal) : std::nullopt;

    auto score = [&](Date day) {
        const double rem = entryOr(remaining, day, 0.0);
        const double cap = entryOr(paced, day, 1.0);
        const double share = cap >= 1.0 ? rem / cap : rem;
        const double fit = rem >= length ? 20.0 : rem >= shortest ? 10.0 : -40.0;
        const std::optional<int> number = startNumber ? dayNumber(day, cal) : std::nullopt;
        const int index = number ? *number - *startNumber : dayCount(windowStart, day, cal);
        double dueTerm = 0.0;
        double closeness = 0.0;
        if (dueDay) {
            const int k = number && dueNumber ? *dueNumber - *number : dayCount(day, *dueDay, cal);
            if (k == 1) {
                dueTerm = -3.0;
            } else if (k == 0) {
                dueTerm = -10.0;
            } else if (k < 0) {
                dueTerm = -200.0 * index;
                const double used = std::max(0.0, entryOr(usedFree, day, 0.0));
                const double ceiling = entryOf(freeSeconds, day).value_or(cap > 0.0 ? cap / 0.6 : 0.0);
                bool room = std::max(0.0, ceiling - used) >= length;
                if (const auto longest = entryOf(longestFree, day))
                    room = room && std::max(0.0, *longest - used) >= length;
                if (!room)
                    dueTerm -= 1000000.0;
            }
        } else if (!holding.empty()) {
            int nearest = std::numeric_limits<int>::max();
            for (Date held : holding)
                nearest = std::min(nearest, std::abs(dayCount(day, held, cal)));
            closeness = -12.0 * std::min(3, std::max(0, nearest - 1));
        }
        return fit + 100.0 * share - 0.5 * index + dueTerm + closeness;
    };

    std::optional<Date> best;
    double bestScore = 0.0;
    for (Date day : days) {
        const double s = score(day);
        if (!best || s > bestScore) {
            best = day;
            bestScore = s;
        }
    }
    return best;
}

std::optional<double> WeeklyPacingEngine::effortCap(const TaskMeta* meta, Date day) const
{
    if (!meta)
        return std::nullopt;
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    const auto cap = meta->effortCapSeconds(day, cal);
    if (cap && *cap < 0.0)
        pacingLogger().info("effortCap: negative cap %{public}fs on day %{public}s treated as zero (corrupt input)", *cap,
                            cal.dayKey(day));
    return cap;
}

std::optional<double> WeeklyPacingEngine::remainingEffortCap(Date day, const TaskMeta* meta,
                                                             const DayMap& taskDaySeconds) const
{
    const auto cap = effortCap(meta, day);
    if (!cap)
        return std::nullopt;
    return std::max(*cap - entryOr(taskDaySeconds, day, 0.0), 0.0);
}

std::optional<Date> WeeklyPacingEngine::firstDayWithRoom(const std::vector<Date>& days, const DayMap& capacity,
                                                         const TaskMeta* meta) const
{
    for (Date day : days) {
        if (!(entryOr(capacity, day, 0.0) > 0.0))
            continue;
        const auto cap = effortCap(meta, day);
        if (cap && !(*cap > 0.0))
            continue;
        return day;
    }
    return std::nullopt;
}

}  // namespace mirn
