/*
 * Moves pinned tasks from the day they were dealt to onto their pinned day, where that day can
 * take them. The dealt lists are first gathered by window day, then one dealt copy of each pinned
 * task is chosen to move, and a last pass keeps, moves or reports each copy. Decisions are made
 * against the lists as dealt, and the moved tasks are added afterwards, so earlier moves do not
 * influence later ones.
 */
#include "scheduling/SchedulingEngine.h"

#include "scheduling/PinDisplacementReason.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace mirn {

namespace {

// The plain estimate, without the learned ratio that pacing applies.
double pinEstimate(const UnifiedTask& task)
{
    return task.meta() ? task.meta()->estimatedDuration() : SchedulingEngine::kDefaultEstimate;
}

}  // namespace

std::optional<platform::Date> SchedulingEngine::pinnedDay(const UnifiedTask& task) const
{
    // A pin that is not a finite moment counts as no pin; others are reduced to the start of their
    // day so they can be compared with window days.
    const std::optional<Date> pin = anchoredDay(task);
    if (!pin || !pin->isFinite())
        return std::nullopt;
    return calendar().startOfDay(*pin);
}

bool SchedulingEngine::pinnedDayCanHold(Date pinnedDay, const UnifiedTask& task,
                                        const SchedulingPreferencesSnapshot& preferences) const
{
    const platform::Calendar current = calendar();
    const DayAvailability hours = preferences.availability.day(pinnedDay, preferences.availabilityExceptions, current);
    // An open day accepts the pin at once. A closed one still does when the task's anchored start
    // falls within that day's work window, or when the task is due that very day.
    if (!hours.isClosed())
        return true;
    const std::optional<Date> anchored = anchoredStart(task);
    if (anchored && preferences.isWithinWorkWindow(*anchored, pinnedDay, current))
        return true;
    const std::optional<Date> due = dueDate(*task.reminder());
    return due && current.isSameDay(*due, pinnedDay);
}

bool SchedulingEngine::isDue(const UnifiedTask& task, Date onOrBefore, const platform::Calendar& calendar) const
{
    const std::optional<Date> due = dueDate(*task.reminder());
    // The due moment is reduced to its day start, so the limit should be a day start too: a task
    // due at 17:00 then counts on that day, as does an overdue one.
    return due && calendar.startOfDay(*due) <= onOrBefore;
}

std::optional<UnifiedTask> SchedulingEngine::pinDisplacer(const UnifiedTask& task, Date pinnedDay,
                                                          const CapacityByDay& capacityByDay,
                                                          const platform::Calendar& calendar, Date reference,
                                                          const DayAssignments& assignments,
                                                          const std::set<QString>& protectedIDs) const
{
    // Without a capacity entry or a dealt list for the pinned day there is nothing to weigh, and
    // the pin goes through.
    const auto capacity = capacityByDay.find(pinnedDay);
    if (capacity == capacityByDay.end())
        return std::nullopt;
    const auto listed = assignments.find(pinnedDay);
    if (listed == assignments.end())
        return std::nullopt;
    const Date today = calendar.startOfDay(reference);
    const QString pinnedID = task.id();
    for (const UnifiedTask& other : listed->second) {
        if (other.id() == pinnedID)
            continue;
        // Just protected tasks and those due by the reference day can hold a pin off; a task due
        // later, even on the pinned day itself, gives way.
        if (!protectedIDs.contains(other.id()) && !isDue(other, today, calendar))
            continue;
        // Each rival is weighed alone against the pinned task, not together with the rest of the
        // day. With 7200 s of capacity, 3600 and 3600 fit, while 3600 and 5400 do not. The first
        // rival in list order that does not fit is returned.
        const double together = pinEstimate(task) + pinEstimate(other);
        // A capacity or estimate that is not a number cannot vouch for room.
        if (capacity->second >= together)
            continue;
        return other;
    }
    return std::nullopt;
}

SchedulingEngine::PinnedDays SchedulingEngine::applyPinnedDays(const DayAssignments& assignments, Date windowStart,
                                                               int dayCount, const CapacityByDay& capacityByDay,
                                                               const std::set<QString>& protectedIDs, Date reference,
                                                               const SchedulingPreferencesSnapshot& preferences,
                                                               std::optional<bool> weekendOverride) const
{
    const platform::Calendar current = calendar();
    std::vector<Date> windowDays;
    for (int offset = 0; offset < dayCount; ++offset) {
        const Date day = current.startOfDay(current.addingDays(offset, windowStart));
        if (day.isFinite())
            windowDays.push_back(day);
    }
    const std::set<Date> windowDaySet(windowDays.begin(), windowDays.end());

    PinnedDays result;
    // Indexing creates the entry, so each window day appears in the result even when nothing lands
    // on it.
    for (const Date day : windowDays)
        result.assignments[day];
    // Each window day's list as dealt. A list filed under another moment of a window day joins that day
    // after the list under its start, so no dealt task is lost.
    DayAssignments working;
    for (const Date day : windowDays) {
        if (const auto found = assignments.find(day); found != assignments.end())
            working[day] = found->second;
    }
    for (const auto& entry : assignments) {
        const Date day = entry.first.isFinite() ? current.startOfDay(entry.first) : entry.first;
        // Days outside the window pass through unchanged. A key that is not finite is kept as it
        // is and lands here, since the window holds finite days alone.
        if (!windowDaySet.contains(day)) {
            result.assignments[entry.first] = entry.second;
        } else if (day != entry.first) {
            std::vector<UnifiedTask>& list = working[day];
            list.insert(list.end(), entry.second.begin(), entry.second.end());
        }
    }

    const SchedulingPreferencesSnapshot effective =
        weekendOverride && *weekendOverride != preferences.weekendSchedulingEnabled
            ? preferences.withWeekendScheduling(*weekendOverride, current)
            : preferences;

    // Each dealt task's pinned day, read once for both passes below, by day and place in the day's list.
    std::vector<std::vector<std::optional<Date>>> pins(windowDays.size());
    for (std::size_t d = 0; d < windowDays.size(); ++d) {
        // Pins are matched to tasks by position, so these lists must not change from here on.
        // Indexing also gives a window day without tasks its empty list.
        const std::vector<UnifiedTask>& dealt = working[windowDays[d]];
        pins[d].reserve(dealt.size());
        for (const UnifiedTask& task : dealt)
            pins[d].push_back(pinnedDay(task));
    }

    // For each pinned task, its pinned day when it was dealt there, else the dealt day nearest to it.
    std::map<QString, Date> nearest;
    for (std::size_t d = 0; d < windowDays.size(); ++d) {
        const Date day = windowDays[d];
        const std::vector<UnifiedTask>& dealt = working[day];
        for (std::size_t k = 0; k < dealt.size(); ++k) {
            const UnifiedTask& task = dealt[k];
            const std::optional<Date>& pin = pins[d][k];
            if (!pin || !windowDaySet.contains(*pin))
                continue;
            const auto known = nearest.find(task.id());
            if (known == nearest.end()) {
                // A task split over several days has several copies, and this picks the one that
                // may move. Days run forward and the distance test is strict, so on equal distance
                // the earlier day stays: pinned to Wednesday and dealt on Monday and Friday,
                // Monday is kept. A copy already on the pinned day beats all others, and then none
                // moves.
                nearest.emplace(task.id(), day);
            } else if (known->second != *pin
                       && (day == *pin || std::abs(day - *pin) < std::abs(known->second - *pin))) {
                known->second = day;
            }
        }
    }

    std::set<QString> moved;
    std::map<Date, std::vector<UnifiedTask>> additions;
    for (std::size_t d = 0; d < windowDays.size(); ++d) {
        const Date day = windowDays[d];
        std::vector<UnifiedTask>& stays = result.assignments[day];
        const std::vector<UnifiedTask>& dealt = working[day];
        for (std::size_t k = 0; k < dealt.size(); ++k) {
            const UnifiedTask& task = dealt[k];
            const std::optional<Date>& pin = pins[d][k];
            // The copy stays when there is no pin, the pin lies outside the window, it is already
            // on its day, or the day cannot hold it.
            if (!pin || !windowDaySet.contains(*pin) || *pin == day || !pinnedDayCanHold(*pin, task, effective)) {
                stays.push_back(task);
                continue;
            }
            // Rivals are looked up in the lists as dealt, so tasks moved in this pass are not
            // weighed. A blocked task keeps its dealt day and the reason is reported.
            if (const std::optional<UnifiedTask> competitor =
                    pinDisplacer(task, *pin, capacityByDay, current, reference, working, protectedIDs)) {
                result.displacements.push_back(PinDisplacement{
                    task.id(), *pin, pinDisplacementReason(*pin, competitor->title(), reference, current)});
                stays.push_back(task);
                continue;
            }
            const auto known = nearest.find(task.id());
            // The set of moved tasks covers a task listed twice on the same day: the first copy
            // moves and the second stays.
            if (known != nearest.end() && known->second == day && !moved.contains(task.id())) {
                moved.insert(task.id());
                additions[*pin].push_back(task);
            } else {
                stays.push_back(task);
            }
        }
    }

    // Added after the pass, and just the days that gained a task are put in creation order; the
    // others keep the order in which they were dealt.
    for (auto& entry : additions) {
        std::vector<UnifiedTask>& list = result.assignments[entry.first];
        list.insert(list.end(), entry.second.begin(), entry.second.end());
        std::stable_sort(list.begin(), list.end(), [](const UnifiedTask& a, const UnifiedTask& b) {
            return creationOrder(*a.reminder(), *b.reminder());
        });
    }
    return result;
}

}  // namespace mirn
