/*
 * Tries to plan more work into the window, up to a daily target, than a preliminary assignment
 * did. Each day gets a target and a capacity, and a placement run then puts fixed tasks back where
 * they were and places pieces of the others in order of urgency, keeping tallies per day. When a
 * task fails to get its earlier share, a second run in another order is tried and the better one
 * kept. The outcome becomes a new assignment result; if filling is not possible or not worthwhile,
 * the caller keeps the preliminary one.
 */
#include "scheduling/WeeklyPacingEngine.h"

#include "calendar/CalendarEventSnapshot.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/WeeklyPacingEngine+Internal.h"

#include <algorithm>
#include <cmath>

namespace mirn {

using namespace pacing_detail;
using platform::Date;

namespace {

// Minutes of break for one sitting, so a piece split into two sittings at load 0.5 needs 2 * 12 =
// 24 minutes on top of its work.
double fillBreakMinutes(double load)
{
    return load >= 0.7 ? 20.0 : load >= 0.4 ? 12.0 : 4.0;
}

double fillReservedTotal(const std::map<QString, WeeklyPacingEngine::DayMap>& reserved, const QString& id)
{
    double sum = 0.0;
    if (const auto it = reserved.find(id); it != reserved.end())
        for (const auto& entry : it->second)
            sum += entry.second;
    return sum;
}

// The six day tallies one placement run writes.
struct FillState {
    std::map<Date, std::vector<UnifiedTask>> assignments;
    std::map<QString, WeeklyPacingEngine::DayMap> reserved;
    WeeklyPacingEngine::DayMap clock, wall, novel, units;

    // The tallies must change together, since chooseDay reads them to judge the next piece.
    // Nothing is checked here: the day must have been chosen before, or be taken over from the
    // preliminary result.
    void commit(const UnifiedTask& task, Date day, double seconds)
    {
        auto& days = reserved[task.id()];
        // Has to come before the seconds are added, as that creates the day's entry. It lists the
        // task once per day even when several pieces land there.
        if (!days.count(day))
            assignments[day].push_back(task);
        days[day] += seconds;
        clock[day] += seconds;
        const double load = bandLoad(task.meta().get());
        const auto sittings = SchedulingEngine::splitIntoSittings(seconds, load);
        // Wall time is the work plus a break per sitting: 5400 seconds at load 0.5 in two sittings
        // take 5400 + 2 * 720 = 6840. The clock tally counts the 5400 alone.
        wall[day] += seconds + static_cast<double>(sittings.size()) * 60.0 * fillBreakMinutes(load);
        // Hours weighted by load: 5400 seconds at load 0.5 add 0.75 units.
        units[day] += seconds / 3600.0 * load;
        if (task.meta() && task.meta()->noveltyFlag().value_or(false))
            novel[day] += seconds;
    }
};

// Holds references to the caller's objects and must not outlive them. The candidate cache carries
// over from one run to the next, while the day tallies live in the FillState passed in.
struct FillRun {
    const WeeklyPacingEngine& engine;
    const platform::Calendar& cal;
    Date start;
    const std::vector<Date>& windowDays;
    const std::vector<UnifiedTask>& tasks;
    const std::vector<UnifiedTask>& order;
    const std::set<QString>& excluded;
    const WeeklyPacingEngine::AssignmentResult& preliminary;
    const SchedulingPreferencesSnapshot& preferences;
    std::optional<bool> weekendOverride;
    const WeeklyPacingEngine::DayMap& paced;
    const WeeklyPacingEngine::DayMap& longestFree;
    const WeeklyPacingEngine::DayMap& freeSeconds;
    const WeeklyPacingEngine::DayMap& fillTargets;
    const WeeklyPacingEngine::DayMap& freeCapacity;
    std::map<QString, std::set<Date>> candidateCache;

    // Fixed tasks keep their preliminary days and are not placed anew. Besides excluded and
    // date-bound tasks this covers those with granted extra sessions still to be placed: 2 granted
    // and 1 placed leave 1, so the task is fixed.
    bool isFixed(const UnifiedTask& task) const
    {
        if (excluded.count(task.id()) || task.hasDateConstraint(engine.now(), cal))
            return true;
        const TaskMeta* meta = task.meta().get();
        return meta && meta->userGrantedExtraSessions().value_or(0) - meta->extraSessionsAlreadyPlaced() > 0;
    }

    double demandOf(const UnifiedTask& task) const
    {
        return engine.remainingDemandSeconds(*task.reminder(), task.meta().get());
    }

    const std::set<Date>& candidatesOf(const UnifiedTask& task)
    {
        auto it = candidateCache.find(task.id());
        if (it == candidateCache.end()) {
            // The inputs do not depend on the tallies, so the days found for a task hold for later
            // pieces and for the second run.
            const auto days = engine.spreadCandidates(task, windowDays, preferences, weekendOverride, paced, longestFree,
                                                      true, true, true);
            it = candidateCache.emplace(task.id(), std::set<Date>(days.begin(), days.end())).first;
        }
        return it->second;
    }

    // Looks for a day that can take the whole piece and changes no tally; the caller commits. None
    // means that no window day can hold it.
    std::optional<Date> chooseDay(const FillState& state, const UnifiedTask& task, double piece)
    {
        const TaskMeta* meta = task.meta().get();
        const double load = bandLoad(meta);
        const auto sittings = SchedulingEngine::splitIntoSittings(piece, load);
        const double breakSeconds = static_cast<double>(sittings.size()) * 60.0 * fillBreakMinutes(load);
        const Date due = WeeklyPacingEngine::dueDateOrDistantFuture(*task.reminder(), cal);
        const bool dated = due != Date::distantFuture();
        // For an overdue task the limit moves up to the window's start, which leaves it a chance
        // on the first day instead of ruling out the entire window.
        const Date latest = dated ? std::max(start, cal.startOfDay(due)) : Date::distantFuture();
        const auto& components = task.reminder()->dueDateComponents;
        const bool timedDue = dated && components && components->components.hour.has_value();
        const std::set<Date>& candidates = candidatesOf(task);
        const double pieceUnits = piece / 3600.0 * load;
        const bool novel = meta && meta->noveltyFlag().value_or(false);
        const double longest = sittings.empty() ? piece : *std::max_element(sittings.begin(), sittings.end());
        const auto taskDays = state.reserved.find(task.id());

        auto fits = [&](Date day) {
            if (!candidates.count(day))
                return false;
            if (!engine.hasWorkingHours(day, preferences, cal))
                return false;
            if (day > latest)
                return false;
            // Where the day's free time was not measured, a task gets at most one piece there.
            if (!freeSeconds.count(day) && taskDays != state.reserved.end() && taskDays->second.count(day))
                return false;
            // The time limits allow 60 seconds of slack. With a target of 10800 and 5400 already
            // planned, a piece of 5400 fits, while one of 5500 reaches 10900 and does not.
            if (!(entryOr(state.clock, day, 0.0) + piece <= entryOr(fillTargets, day, 0.0) + 60.0))
                return false;
            // The target above limits the work alone; here the breaks count too, because they also
            // need free time.
            if (!(entryOr(state.wall, day, 0.0) + piece + breakSeconds <= entryOr(freeCapacity, day, 0.0) + 60.0))
                return false;
            // On the due day of a task due at a time of day, only the share of the free time before it.
            if (timedDue && day == cal.startOfDay(due)) {
                const DateInterval span = preferences.daySpan(day, cal);
                const double open = span.end - span.start;
                // For a span from 8:00 to 18:00 and a due at 13:00 the share is 0.5, so 14400 free
                // seconds leave room for 7200. A due before the span gives 0, one after it gives
                // 1, and an empty span gives 0 without a division.
                const double before = open > 0.0 ? std::clamp((due - span.start) / open, 0.0, 1.0) : 0.0;
                double room = entryOr(freeCapacity, day, 0.0) * before;
                // With the day's events known, the free time before the due itself.
                if (const auto busy = engine.busyIntervalsByDay.find(day); busy != engine.busyIntervalsByDay.end())
                    room = std::min(room, WeeklyPacingEngine::freeSecondsBetween(span.start, std::min(due, span.end), busy->second));
                // Only this task's own seconds are held against the room before its due; other
                // tasks' work on that day is covered by the day-wide checks.
                const double already = taskDays == state.reserved.end() ? 0.0 : entryOr(taskDays->second, day, 0.0);
                if (!(already + piece <= room + 60.0))
                    return false;
            }
            double stretch = 0.0;
            if (const auto s = entryOf(longestFree, day))
                stretch = *s;
            else
                stretch = entryOr(freeCapacity, day, 0.0);
            // The longest single sitting has to fit into one free stretch, not the whole piece.
            // Where no stretch is known, the day's free capacity stands for it.
            if (!(longest <= stretch + 60.0))
                return false;
            // Caps the load-weighted hours of a day: at load 0.5 a piece of three hours uses 1.5
            // of the 6 units.
            if (!(entryOr(state.units, day, 0.0) + pieceUnits <= 6.0))
                return false;
            // Novel work has a further limit of 12600 seconds, or 3.5 hours, a day, with no slack.
            // Other tasks pass without it.
            return !novel || entryOr(state.novel, day, 0.0) + piece <= 12600.0;
        };
        std::vector<Date> feasible;
        for (Date day : windowDays)
            if (fits(day))
                feasible.push_back(day);
        const Date today = cal.startOfDay(engine.now());
        // Today is a last resort: it is dropped as soon as another day fits, and stays only when
        // it is the sole choice.
        if (std::any_of(feasible.begin(), feasible.end(), [&](Date day) { return !cal.isSameDay(day, today); }))
            feasible.erase(std::remove_if(feasible.begin(), feasible.end(),
                                          [&](Date day) { return cal.isSameDay(day, today); }),
                           feasible.end());
        if (feasible.empty())
            return std::nullopt;
        // Spreading is for tasks with at least 5400 seconds of demand whose due lies further from
        // the start than the window has days, such as 10 days in a window of 7. Others take the
        // earliest feasible day.
        const bool spreadOut = demandOf(task) >= 5400.0 && dated && !windowDays.empty()
            && (due - start) / 86400.0 > static_cast<double>(windowDays.size());
        if (!spreadOut)
            return feasible.front();
        // Compares how full the days are relative to their targets: 5400 of 18000 is 0.3 and beats
        // 3600 of 10800 at 0.33. The lower bound of 1 avoids dividing by a target of 0.
        auto ratio = [&](Date day) {
            const auto target = entryOf(fillTargets, day);
            return entryOr(state.clock, day, 0.0) / (target ? std::max(1.0, *target) : 1.0);
        };
        Date best = feasible.front();
        // The strict comparison keeps the earlier day on a tie.
        for (Date day : feasible)
            if (ratio(day) < ratio(best))
                best = day;
        return best;
    }

    // Goes on placing pieces until at most 60 seconds of the demand are left or a piece finds no
    // day. Such a piece is not cut smaller; the task's turn ends there.
    void extend(FillState& state, const UnifiedTask& task)
    {
        if (!std::isfinite(demandOf(task)))
            return;
        for (int guard = 0; guard < 3660; ++guard) {
            const double rest = demandOf(task) - fillReservedTotal(state.reserved, task.id());
            if (!(rest > 60.0))
                return;
            // Up to 10800 seconds go in one piece, more is taken off in steps of 5400: a demand of
            // 18000 becomes 5400, 5400 and then 7200.
            const double piece = rest <= 10800.0 ? rest : 5400.0;
            const auto day = chooseDay(state, task, piece);
            if (!day)
                return;
            state.commit(task, *day, piece);
        }
    }

    // (met, unmet, total placed).
    std::tuple<int, int, double> run(FillState& state, bool interleaved)
    {
        // Clears the results of an earlier run, so a caller that still needs them must copy the
        // state first. The loop below then gives each window day an entry, even if nothing is
        // placed on it.
        state = FillState{};
        for (Date day : windowDays)
            state.assignments[day];
        // Fixed tasks go first and skip chooseDay, so the others see their time as taken.
        for (const UnifiedTask& task : tasks) {
            if (!isFixed(task))
                continue;
            if (const auto it = preliminary.reservedSeconds.find(task.id()); it != preliminary.reservedSeconds.end())
                for (const auto& [day, seconds] : it->second)
                    state.commit(task, day, seconds);
        }
        int met = 0;
        int unmet = 0;
        for (const UnifiedTask& task : order) {
            if (isFixed(task))
                continue;
            const double reserved = fillReservedTotal(preliminary.reservedSeconds, task.id());
            const double demand = demandOf(task);
            // A demand that is zero, negative or not finite cannot be cut into pieces; the task
            // counts as unmet without an attempt.
            bool failed = !(demand > 0.0) || !std::isfinite(demand);
            for (int guard = 0; !failed && guard < 3660; ++guard) {
                // A task is met once it has its preliminary seconds back, give or take 60, on
                // whichever days. One that had none is met at once.
                if (!(reserved > fillReservedTotal(state.reserved, task.id()) + 60.0))
                    break;
                // Pieces are cut from the whole demand, not from the preliminary share: with 3600
                // reserved and a demand of 9000, a single piece of 9000 is tried, and the task can
                // end up with more than before.
                const double rest = demand - fillReservedTotal(state.reserved, task.id());
                const double piece = rest <= 10800.0 ? rest : 5400.0;
                const auto day = piece > 0.0 ? chooseDay(state, task, piece) : std::nullopt;
                if (!day)
                    failed = true;
                else
                    state.commit(task, *day, piece);
            }
            if (failed)
                ++unmet;
            else
                ++met;
            // Interleaved, a task is topped up before the next one gets its share, so urgent tasks
            // may use up the room. Otherwise the topping up waits until each task in the order has
            // had its turn.
            if (interleaved)
                extend(state, task);
        }
        if (!interleaved)
            for (const UnifiedTask& task : order)
                if (!isFixed(task) && std::isfinite(demandOf(task)))
                    extend(state, task);
        double total = 0.0;
        for (const auto& entry : state.clock)
            total += entry.second;
        return {met, unmet, total};
    }
};

}  // namespace

// A missing due date and components that yield no date both become the distant future, so such
// tasks sort last and chooseDay treats them as undated.
Date WeeklyPacingEngine::dueDateOrDistantFuture(const platform::Reminder& reminder, const platform::Calendar& calendar)
{
    if (!reminder.dueDateComponents)
        return Date::distantFuture();
    return reminder.dueDateComponents->date(calendar.timeZone()).value_or(Date::distantFuture());
}

double WeeklyPacingEngine::healthyWorkTarget(Date day, const SchedulingPreferencesSnapshot& preferences,
                                             const DayMap& wholeDayPacedSeconds) const
{
    if (!schedulingEngine)
        return 0.0;
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    if (!hasWorkingHours(day, preferences, cal))
        return 0.0;
    const double cap = DeadlineFeasibility::pacedCapacity(*schedulingEngine, day, {}, preferences, true);
    // The paced loss caused by events is divided by 0.6 to get back to plain free time. If the cap
    // is 21600 and events lower it to 19440, 2160 / 0.6 = 3600 come off 18000 and the target is
    // 14400. Three hours of events would leave 7200, which is lifted to 10800. A day without an
    // entry counts as having no loss.
    const double taken = cap - entryOr(wholeDayPacedSeconds, day, cap);
    return std::max(10800.0, 18000.0 - std::max(0.0, taken) / 0.6);
}

bool WeeklyPacingEngine::canTakeMoreWork(const UnifiedTask& task, const std::set<QString>& horizonExcludedIDs,
                                         const AssignmentResult& preliminary) const
{
    const TaskMeta* meta = task.meta().get();
    std::optional<platform::Calendar> ownCalendar;
    if (horizonExcludedIDs.count(task.id()) || task.hasDateConstraint(now(), calendarIn(ownCalendar)))
        return false;
    // Tasks with extra sessions open are planned by that count and are not topped up by demand.
    if (meta && meta->extraSessionsRemaining() != 0)
        return false;
    const double remaining = remainingDemandSeconds(*task.reminder(), meta);
    if (!(remaining > fillReservedTotal(preliminary.reservedSeconds, task.id()) + 60.0))
        return false;
    // Unreserved work alone is not enough: pacing must have left the task out or held some of it
    // back, or the horizon allocator must have it among its projects.
    if (preliminary.demandPacedSitOutIDs.count(task.id()) > 0
        || entryOr(preliminary.demandPacedHeldSeconds, task.id(), 0.0) > 0.0)
        return true;
    if (!preliminary.horizonAllocatorAnswer)
        return false;
    const auto& projects = preliminary.horizonAllocatorAnswer->plan.projects;
    return std::any_of(projects.begin(), projects.end(),
                       [&](const AllocatorProjectPlan& project) { return project.projectID == task.id(); });
}

bool WeeklyPacingEngine::fillOrderPrecedes(const UnifiedTask& a, const UnifiedTask& b,
                                           const platform::Calendar& calendar, Date start) const
{
    const Date dueA = dueDateOrDistantFuture(*a.reminder(), calendar);
    const Date dueB = dueDateOrDistantFuture(*b.reminder(), calendar);
    if (dueA != dueB)
        return dueA < dueB;
    auto density = [&](const UnifiedTask& task, Date due) {
        // Less than a day, or a due already past, counts as one day. Both tasks have the same due
        // at this point and share the divisor, so the one with more work remaining goes first.
        const double days = (due - start) / 86400.0;
        return remainingDemandSeconds(*task.reminder(), task.meta().get()) / std::max(1.0, days);
    };
    const double densityA = density(a, dueA);
    const double densityB = density(b, dueB);
    if (densityA != densityB)
        return densityA > densityB;
    // The older task first: ids are drawn at random, so they alone would give the same tasks another order.
    return SchedulingEngine::creationOrder(*a.reminder(), *b.reminder());
}

WeeklyPacingEngine::AssignmentResult
WeeklyPacingEngine::fillHealthyWeek(const AssignmentResult& preliminary, const std::vector<UnifiedTask>& tasks, Date start,
                                    const std::vector<Date>& windowDays, const DayMap& pacedSeconds,
                                    const DayMap& wholeDayPacedSeconds, const DayMap& freeSeconds,
                                    const DayMap& longestFreeSeconds, const SchedulingPreferencesSnapshot& preferences,
                                    const std::set<QString>& horizonExcludedIDs,
                                    std::optional<bool> weekendOverride) const
{
    if (auto filled = healthyWeekFill(preliminary, tasks, start, windowDays, pacedSeconds, wholeDayPacedSeconds,
                                      freeSeconds, longestFreeSeconds, preferences, horizonExcludedIDs, weekendOverride))
        return std::move(*filled);
    return preliminary;
}

std::optional<WeeklyPacingEngine::AssignmentResult>
WeeklyPacingEngine::healthyWeekFill(const AssignmentResult& preliminary, const std::vector<UnifiedTask>& tasks, Date start,
                                    const std::vector<Date>& windowDays, const DayMap& pacedSeconds,
                                    const DayMap& wholeDayPacedSeconds, const DayMap& freeSeconds,
                                    const DayMap& longestFreeSeconds, const SchedulingPreferencesSnapshot& preferences,
                                    const std::set<QString>& horizonExcludedIDs,
                                    std::optional<bool> weekendOverride) const
{
    // None tells the caller to keep the preliminary result. Without whole-day capacities there
    // would be nothing to lower the targets by, and without an engine there are no targets.
    if (wholeDayPacedSeconds.empty() || !schedulingEngine)
        return std::nullopt;
    DayMap targets, freeCapacity, fillTargets;
    for (Date day : windowDays) {
        targets[day] = healthyWorkTarget(day, preferences, wholeDayPacedSeconds);
        double capacity = 0.0;
        if (const auto f = entryOf(freeSeconds, day)) {
            capacity = *f;
        } else if (const auto p = entryOf(pacedSeconds, day)) {
            // Dividing by 0.6 turns a paced figure back into free time, so 6480 becomes 10800.
            // This is used only where the free time itself was not measured.
            capacity = std::isnan(*p) ? 0.0 : std::max(0.0, *p) / 0.6;
        }
        freeCapacity[day] = capacity;
        // A day cannot be filled beyond its free time, so placement uses the smaller value. The
        // uncapped targets are kept apart for the result.
        fillTargets[day] = std::min(capacity, targets[day]);
    }
    double totalReserved = 0.0;
    for (const auto& entry : preliminary.reservedSeconds)
        for (const auto& day : entry.second)
            totalReserved += day.second;
    double totalTarget = 0.0;
    for (const auto& entry : fillTargets)
        totalTarget += entry.second;
    // Stops early unless the targets exceed what is already reserved by more than 60 seconds.
    if (!(totalTarget - 60.0 > totalReserved))
        return std::nullopt;
    if (std::none_of(tasks.begin(), tasks.end(),
                     [&](const UnifiedTask& task) { return canTakeMoreWork(task, horizonExcludedIDs, preliminary); }))
        return std::nullopt;

    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    // A sorted copy: `tasks` keeps its own order, in which fixed tasks are put back and the result
    // is assembled.
    std::vector<UnifiedTask> order = tasks;
    std::stable_sort(order.begin(), order.end(), [&](const UnifiedTask& a, const UnifiedTask& b) {
        return fillOrderPrecedes(a, b, cal, start);
    });
    // Initialised by position, so the values must follow the order in which FillRun declares its
    // members.
    FillRun fill{*this,       cal,          start,         windowDays,         tasks,         order,
                 horizonExcludedIDs, preliminary, preferences, weekendOverride, pacedSeconds, longestFreeSeconds,
                 freeSeconds, fillTargets,  freeCapacity,  {}};
    FillState state;
    auto [met1, unmet1, total1] = fill.run(state, true);
    int unmetKept = unmet1;
    double totalKept = total1;
    // Only a run that left a task unmet is worth repeating. The state is copied first because the
    // second run starts by clearing it.
    if (unmet1 != 0) {
        FillState first = state;
        auto [met2, unmet2, total2] = fill.run(state, false);
        // More met tasks decide, then more seconds placed; on a full tie the first run is
        // restored.
        if (met2 > met1 || (met2 == met1 && total2 > total1)) {
            unmetKept = unmet2;
            totalKept = total2;
        } else {
            state = std::move(first);
        }
    }
    // A fill with unmet tasks is accepted only if it plans about as much as before. Against 36000
    // reserved, 35950 passes and 35900 is turned down.
    if (unmetKept != 0 && !(totalKept + 60.0 >= totalReserved))
        return std::nullopt;

    AssignmentResult result;
    result.assignments = state.assignments;
    result.zeroCandidateIDs = preliminary.zeroCandidateIDs;
    for (const UnifiedTask& task : tasks) {
        const QString id = task.id();
        const auto portions = state.reserved.find(id);
        if (portions == state.reserved.end() || portions->second.empty()) {
            // Applies to each task without a portion, including those the preliminary result had
            // not placed either.
            result.demandPacedSitOutIDs.insert(id);
            continue;
        }
        const double windowSeconds = fillReservedTotal(state.reserved, id);
        if (portions->second.size() == 1)
            result.singleDayAssignedTaskIDs.insert(id);
        // The map is ordered by day, so its first key is the runway's first day. The count is of
        // days with work, which need not be consecutive.
        result.pacingRunways[id] =
            PacingRunway{portions->second.begin()->first, static_cast<int>(portions->second.size()), windowSeconds};
        // Whatever the window does not cover is recorded as held: a demand of 18000 with 12600
        // placed leaves 5400.
        double owed = remainingDemandSeconds(*task.reminder(), task.meta().get()) - windowSeconds;
        if (std::isnan(owed))
            owed = 0.0;
        if (owed > 0.0)
            result.demandPacedHeldSeconds[id] = owed;
    }
    if (preliminary.horizonAllocatorAnswer) {
        // The allocator's answer is rebuilt from the new reservations, so its sittings and labels
        // match the days chosen here and not the preliminary ones.
        result.horizonAllocatorAnswer = makeHorizonAllocatorAnswer(*preliminary.horizonAllocatorAnswer, state.reserved,
                                                                   static_cast<int>(windowDays.size()));
        // A project's remaining hours are the horizon's to carry, not held by pacing.
        for (const AllocatorProject& project : result.horizonAllocatorAnswer->input.projects)
            result.demandPacedHeldSeconds.erase(project.id);
        result.horizonPortions = result.horizonAllocatorAnswer->sittings;
        result.horizonPortionLabels = sittingLabels(result.horizonAllocatorAnswer->sittingIndex);
    }
    // Moved only now, since the loop over the tasks and the allocator's answer still read it.
    result.reservedSeconds = std::move(state.reserved);
    result.healthyWorkTargets = std::move(targets);
    result.filledHealthyWeek = true;
    return result;
}

// Overlapping busy time is counted once. From 9:00 to 12:00 with 9:30 to 10:30 and 10:00 to 11:00
// busy, the second interval adds only its last half hour, so 5400 of 10800 seconds are free.
double WeeklyPacingEngine::freeSecondsBetween(Date from, Date to, const std::vector<DateInterval>& busy)
{
    if (!(to > from))
        return 0.0;
    std::vector<DateInterval> clipped;
    for (const DateInterval& interval : busy) {
        const Date start = std::max(interval.start, from);
        const Date end = std::min(interval.end, to);
        // Drops intervals outside the range as well as empty or reversed ones, which would
        // otherwise subtract from the time taken.
        if (end > start)
            clipped.push_back({start, end});
    }
    std::sort(clipped.begin(), clipped.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
    double taken = 0.0;
    Date reach = from;
    for (const DateInterval& interval : clipped) {
        // `reach` is the end of the busy time counted so far. An interval lying wholly before it
        // adds nothing and leaves it unchanged, which works only because the intervals are sorted
        // by start.
        const Date start = std::max(interval.start, reach);
        if (interval.end > start) {
            taken += interval.end - start;
            reach = interval.end;
        }
    }
    return std::max(0.0, (to - from) - taken);
}

}  // namespace mirn
