/*
 * Answers questions about days, due dates and seconds of work for the pacing engine, and splits
 * work into shares of a window. While runMemo is set, day and reminder facts are stored at the
 * first ask and read back; a calendar the memo does not hold gets a fresh reckoning that is not
 * stored. Remaining demand starts from the total, then takes off the completed portions and what
 * is planned outside the window. The last three functions work from their arguments alone: a share
 * for a far-off task, one pooled sitting, and a budget cut into daily portions.
 */
#include "scheduling/WeeklyPacingEngine.h"

#include "scheduling/SchedulingEngine.h"
#include "scheduling/WeeklyPacingEngine+Internal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

using namespace pacing_detail;
using platform::Date;

platform::Calendar WeeklyPacingEngine::calendar() const
{
    if (runMemo)
        return runMemo->calendar;
    return schedulingEngine ? schedulingEngine->calendar() : platform::Calendar::current();
}

// The result refers either to the memo's calendar or to the one placed in `own`, so the caller
// must keep both the memo and `own` alive for as long as it uses the reference.
const platform::Calendar& WeeklyPacingEngine::calendarIn(std::optional<platform::Calendar>& own) const
{
    if (runMemo)
        return runMemo->calendar;
    return own.emplace(calendar());
}

bool WeeklyPacingEngine::hasWorkingHours(Date day, const SchedulingPreferencesSnapshot& preferences,
                                         const platform::Calendar& cal) const
{
    auto compute = [&] {
        return !preferences.availability.day(day, preferences.availabilityExceptions, cal).freeIntervals().empty();
    };
    // The table is keyed by day alone, so it answers only for the very preferences object the run
    // began with, compared by address, and for the memo's calendar. That object must not change
    // during the run, or stored answers go stale.
    if (!runMemo || runMemo->preferences != &preferences || !runMemo->holds(cal))
        return compute();
    const auto it = runMemo->workingHours.find(day);
    if (it != runMemo->workingHours.end())
        return it->second;
    return runMemo->workingHours[day] = compute();
}

bool WeeklyPacingEngine::isWeekendDay(Date day, const platform::Calendar& cal) const
{
    if (!runMemo || !runMemo->holds(cal))
        return cal.isDateInWeekend(day);
    const auto it = runMemo->weekend.find(day);
    if (it != runMemo->weekend.end())
        return it->second;
    return runMemo->weekend[day] = cal.isDateInWeekend(day);
}

int WeeklyPacingEngine::dayCount(Date a, Date b, const platform::Calendar& cal) const
{
    if (!runMemo || !runMemo->holds(cal))
        return cal.daysBetween(a, b);
    // Both numbers count from one origin, which cancels out: days 100 and 107 give 7, and swapped
    // they give -7. dayNumber returns none only when the check above fails, so both values are
    // present here.
    return *dayNumber(b, cal) - *dayNumber(a, cal);
}

std::optional<int> WeeklyPacingEngine::dayNumber(Date d, const platform::Calendar& cal) const
{
    if (!runMemo || !runMemo->holds(cal))
        return std::nullopt;
    const auto it = runMemo->dayNumbers.find(d);
    if (it != runMemo->dayNumbers.end())
        return it->second;
    return runMemo->dayNumbers[d] = cal.daysBetween(Date(), d);
}

std::optional<Date> WeeklyPacingEngine::dueDateIn(const platform::Reminder& reminder,
                                                  const platform::Calendar& cal) const
{
    auto compute = [&]() -> std::optional<Date> {
        if (!reminder.dueDateComponents)
            return std::nullopt;
        return reminder.dueDateComponents->date(cal.timeZone());
    };
    if (!runMemo || !runMemo->holds(cal))
        return compute();
    // Entries are found by the reminder's address, so a reminder must stay where it is during the
    // run. The stored value is an optional within an optional: the outer one tells that the
    // question was asked, the inner one whether there is a date.
    RunMemo::ReminderEntry& entry = runMemo->reminders.at(&reminder);
    if (entry.dueDate)
        return *entry.dueDate;
    // Components with a zone of their own stay out of the shared table, whose key has no zone: the
    // same fields in two zones would otherwise yield one moment.
    if (!reminder.dueDateComponents || reminder.dueDateComponents->timeZone)
        return *(entry.dueDate = compute());
    // Without a zone of its own the moment follows from the fields alone (the run's zone is fixed).
    const platform::DateComponents& c = reminder.dueDateComponents->components;
    // Lies below the range of int, so a missing hour cannot be mistaken for hour 0 or for another
    // real value.
    constexpr long long kNone = std::numeric_limits<long long>::min();
    const auto field = [](const std::optional<int>& v) { return v ? static_cast<long long>(*v) : kNone; };
    const std::array<long long, 9> key{field(c.year),   field(c.month),   field(c.day),
                                       field(c.hour),   field(c.minute),  field(c.second),
                                       field(c.weekday), field(c.weekOfYear), field(c.yearForWeekOfYear)};
    auto shared = runMemo->floatingDueDates.find(key);
    if (shared == runMemo->floatingDueDates.end())
        shared = runMemo->floatingDueDates.emplace(key, compute()).first;
    return *(entry.dueDate = shared->second);
}

std::optional<Date> WeeklyPacingEngine::dueDayIn(const platform::Reminder& reminder, const platform::Calendar& cal) const
{
    auto compute = [&]() -> std::optional<Date> {
        const auto due = dueDateIn(reminder, cal);
        if (!due)
            return std::nullopt;
        return cal.startOfDay(*due);
    };
    if (!runMemo || !runMemo->holds(cal))
        return compute();
    if (RunMemo::ReminderEntry& entry = runMemo->reminders.at(&reminder); entry.dueDay)
        return *entry.dueDay;
    // Reckoned before the entry is taken again: the due date's reading may grow the table.
    const std::optional<Date> day = compute();
    return *(runMemo->reminders.at(&reminder).dueDay = day);
}

Date WeeklyPacingEngine::now() const
{
    return schedulingEngine ? schedulingEngine->clock().now() : Date::now();
}

// The first meta asked about with a reminder has its answer in the reminder's entry; further metas
// for the same reminder go to the table keyed by the pair. A null meta counts as a key of its own.
double WeeklyPacingEngine::totalDemandSeconds(const platform::Reminder& reminder, const TaskMeta* meta) const
{
    if (!runMemo)
        return computeTotalDemandSeconds(reminder, meta);
    if (RunMemo::ReminderEntry& entry = runMemo->reminders.at(&reminder); entry.demand && entry.demandMeta == meta)
        return *entry.demand;
    const auto key = std::make_pair(&reminder, meta);
    if (const auto it = runMemo->totalDemand.find(key); it != runMemo->totalDemand.end())
        return it->second;
    const double demand = computeTotalDemandSeconds(reminder, meta);
    // Looked up after the computation and not held through it, since a reference taken earlier
    // could dangle once the table grows.
    RunMemo::ReminderEntry& entry = runMemo->reminders.at(&reminder);
    if (!entry.demand) {
        entry.demandMeta = meta;
        entry.demand = demand;
    } else {
        runMemo->totalDemand[key] = demand;
    }
    return demand;
}

// A finite sum of portions wins outright, without correction. Otherwise the estimate, or 1800
// seconds without meta, may be replaced by the learned correction. If the outcome is not finite, a
// positive finite estimate steps in, then 1800: a NaN correction over an estimate of 3600 gives
// 3600.
double WeeklyPacingEngine::computeTotalDemandSeconds(const platform::Reminder& reminder, const TaskMeta* meta) const
{
    if (meta) {
        const auto portionTotal = meta->portionTotalDuration();
        if (portionTotal && std::isfinite(*portionTotal))
            return *portionTotal;
    }
    const double base = meta ? meta->estimatedDuration() : 1800.0;
    double corrected = base;
    if (schedulingEngine) {
        const LearnedDurationModel* model = learnedDurations ? &*learnedDurations : nullptr;
        if (const auto correction = schedulingEngine->learnedDurationCorrection(reminder, meta, model, base))
            corrected = correction->seconds;
    }
    if (std::isfinite(corrected))
        return corrected;
    return std::isfinite(base) && base > 0.0 ? base : 1800.0;
}

double WeeklyPacingEngine::remainingDemandSeconds(const platform::Reminder& reminder, const TaskMeta* meta) const
{
    const double total = totalDemandSeconds(reminder, meta);
    if (!std::isfinite(total))
        return total;
    const double credited = meta ? meta->portionCompletedSeconds() : 0.0;
    double remaining = SchedulingEngine::remainingAfterSpent(total, credited);
    const double outside = plannedOutsideOf(reminder);
    // A NaN must not get into the subtraction, as std::max below would hand it on. With 5400
    // seconds left after the credit and 1800 planned outside, 3600 remain; with 7200 outside, the
    // result is 0.
    if (std::isfinite(outside))
        remaining -= outside;
    return std::max(remaining, 0.0);
}

double WeeklyPacingEngine::plannedOutsideOf(const platform::Reminder& reminder) const
{
    const QString& id = reminder.calendarItemIdentifier;
    if (!runMemo)
        return entryOr(alreadyPlannedOutsideWindow, id, 0.0);
    // Asked several times of each task: kept with its reminder's other facts after the first.
    RunMemo::ReminderEntry& entry = runMemo->reminders.at(&reminder);
    if (entry.plannedOutside)
        return *entry.plannedOutside;
    // The whole map is hashed once, at the run's first ask, so alreadyPlannedOutsideWindow must be
    // settled by then. An id without an entry is remembered as 0.
    if (!runMemo->plannedOutside) {
        QHash<QString, double>& hashed = runMemo->plannedOutside.emplace();
        hashed.reserve(qsizetype(alreadyPlannedOutsideWindow.size()));
        for (const auto& [key, seconds] : alreadyPlannedOutsideWindow)
            hashed.insert(key, seconds);
    }
    entry.plannedOutside = runMemo->plannedOutside->value(id, 0.0);
    return *entry.plannedOutside;
}

// None means the far-off rule does not apply, while 0.0 means it applies but the share is under
// 900 seconds. With 36000 seconds remaining, a window of 7 days and a due 70 days away, the share
// is 7 * 36000 / 70 * 1.25 = 4500; with 6000 remaining it would be 750 and becomes 0.
std::optional<double> WeeklyPacingEngine::farOffShare(std::optional<Date> due, Date windowStart, int dayCount, bool skip,
                                                      double remaining)
{
    if (skip || !due)
        return std::nullopt;
    if (!(remaining > 0.0) || dayCount <= 0)
        return std::nullopt;
    const double daysToDue = (*due - windowStart) / 86400.0;
    // Days are spans of 86400 seconds with fractions, and a due exactly dayCount days away is not
    // far off.
    if (!(daysToDue > dayCount))
        return std::nullopt;
    const double share = dayCount * remaining / daysToDue * 1.25;
    return share >= 900.0 ? share : 0.0;
}

std::optional<WeeklyPacingEngine::PooledSitting> WeeklyPacingEngine::poolFarOffShares(std::vector<FarOffPoolEntry> entries,
                                                                                     double step)
{
    if (entries.size() < 2)
        return std::nullopt;
    // The order picks the host: the highest pace first, then the earlier due, then the smaller id,
    // so the same entries give the same host in whatever order they arrive.
    std::stable_sort(entries.begin(), entries.end(), [](const FarOffPoolEntry& a, const FarOffPoolEntry& b) {
        if (a.paceSecondsPerDay != b.paceSecondsPerDay)
            return a.paceSecondsPerDay > b.paceSecondsPerDay;
        if (a.dueDate != b.dueDate)
            return a.dueDate < b.dueDate;
        return a.id < b.id;
    });
    double total = 0.0;
    for (const FarOffPoolEntry& entry : entries)
        total += std::max(0.0, entry.budget);
    const FarOffPoolEntry& host = entries.front();
    if (host.remaining < 0.0)
        return std::nullopt;
    // Only the host limits the sitting, through its remaining work and its load. A total of 2500
    // under both limits, with a step of 900, is rounded down to 1800; the check below comes after
    // the rounding because that can push the sitting under the shortest length.
    double sitting = std::min({total, host.remaining, bandLongestForLoad(host.load)});
    if (step > 0.0)
        sitting = std::floor(sitting / step) * step;
    if (!(sitting >= bandShortestForLoad(host.load)))
        return std::nullopt;
    PooledSitting pooled;
    pooled.hostID = host.id;
    pooled.seconds = sitting;
    for (const FarOffPoolEntry& entry : entries)
        if (entry.id != host.id)
            pooled.memberIDs.push_back(entry.id);
    return pooled;
}

std::optional<std::pair<int, double>> WeeklyPacingEngine::demandSpread(std::optional<double> budget, int dayCount,
                                                                       double target, double dailyCap)
{
    if (!budget)
        return std::nullopt;
    if (!(*budget > 0.0) || dayCount <= 0 || !(target > 0.0))
        return std::make_pair(0, 0.0);
    // A budget of 9000 with a target of 3600 gives 2.5, rounded to 3 portions of 3000. With only
    // two days it becomes 2 portions of 4500, and a daily cap of 4000 trims each to 4000, so the
    // portions may add up to less than the budget.
    int portions = boundedCount(std::round(*budget / target));
    portions = std::min(portions, dayCount);
    if (portions < 2)
        portions = 1;
    return std::make_pair(portions, std::min(dailyCap, *budget / portions));
}

}  // namespace mirn
