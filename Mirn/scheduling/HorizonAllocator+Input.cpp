/*
 * Turns tasks, a per-day capacity map and the preferences into the input the allocator works on.
 * makeInput lays out the days first, takes its projects from makeProjects, and last lengthens the
 * day list toward the farthest deadline. Capacities and demands are read in seconds and stored in
 * hours. With no day asked for or no project left, there is nothing to allocate and the result is
 * empty.
 */
#include "scheduling/HorizonAllocator.h"

#include "model/SchedulingPreferencesSnapshot.h"
#include "model/TaskMeta.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <algorithm>
#include <cmath>

namespace mirn {

std::vector<AllocatorProject> HorizonAllocator::makeProjects(const std::vector<UnifiedTask>& tasks,
                                                             const platform::Calendar& calendar,
                                                             const std::set<QString>& horizonExcludedIDs,
                                                             const HorizonAllocatorParameters& parameters,
                                                             const WeeklyPacingEngine& engine,
                                                             const std::vector<char>* mayBeProject)
{
    // A mask is matched to the tasks by position, so one of another length is ignored and each
    // task takes the full test below. With a matching mask that test is skipped, as the mask
    // already stands for it.
    const bool known = mayBeProject && mayBeProject->size() == tasks.size();
    std::vector<AllocatorProject> projects;
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        if (known && !(*mayBeProject)[i])
            continue;
        const UnifiedTask& task = tasks[i];
        const platform::Reminder& reminder = *task.reminder();
        const TaskMeta* meta = task.meta().get();
        // The project test, with the due date formed once.
        const auto due = engine.dueDateIn(reminder, calendar);
        if (!due)
            continue;
        if (!known) {
            if (!isProjectWork(meta) || horizonExcludedIDs.count(task.id()))
                continue;
            if (meta && (meta->pinnedDay() || meta->pinnedTime() || meta->lockedStartTime() || meta->todayEffortCapDay()))
                continue;
        }
        if (!std::isfinite(engine.totalDemandSeconds(reminder, meta)))
            continue;
        const double remaining = engine.remainingDemandSeconds(reminder, meta) / 3600.0;
        // Written as a negation so that a NaN remainder is dropped too, along with zero, negative
        // and epsilon-sized ones.
        if (!(remaining > parameters.epsilon))
            continue;
        const auto load = meta ? meta->cognitiveLoad() : std::nullopt;
        // The deadline is the start of the due day, so tasks due at different hours of one day tie
        // on it and fall back to id order in the sort below. A task with no cognitive load counts
        // as 0.6.
        projects.push_back({task.id(), remaining, calendar.startOfDay(*due), load.value_or(0.6), 1.0,
                            parameters.gammaSeed, 0});
    }
    std::stable_sort(projects.begin(), projects.end(), [](const AllocatorProject& a, const AllocatorProject& b) {
        if (a.deadline != b.deadline)
            return a.deadline < b.deadline;
        return a.id < b.id;
    });
    return projects;
}

std::optional<AllocatorInput> HorizonAllocator::makeInput(const std::vector<UnifiedTask>& tasks, platform::Date now,
                                                          int dayCount, const std::map<platform::Date, double>& capacity,
                                                          const SchedulingPreferencesSnapshot& preferences,
                                                          std::optional<bool> weekendOverride,
                                                          const std::set<QString>& horizonExcludedIDs,
                                                          const HorizonAllocatorParameters& parameters,
                                                          const WeeklyPacingEngine& engine,
                                                          const std::vector<char>* mayBeProject)
{
    if (dayCount < 1)
        return std::nullopt;
    AllocatorInput input;
    input.calendar = engine.calendar();
    const platform::Calendar& cal = input.calendar;
    input.today = cal.startOfDay(now);
    input.parameters = parameters;

    // Days past the horizon limit would be dropped again, so they are never built.
    const int limit = std::max(parameters.maxHorizonWeeks * 7, 1);
    const int built = std::min(dayCount, limit);
    for (int i = 0; i < built; ++i) {
        // The capacity lookup needs the exact key, so the moment is brought back to the start of
        // its day after the days are added.
        const platform::Date day = cal.startOfDay(cal.addingDays(i, input.today));
        const auto entry = capacity.find(day);
        const double seconds = entry == capacity.end() ? 0.0 : entry->second;
        double hours = 0.0;
        // A closed day gets no hours even when the map holds some for it. A day absent from the
        // map, a negative figure and one that is not finite also read as 0, and a day without
        // hours gets no novel hours either.
        if (engine.isOpenForHorizon(day, preferences, weekendOverride, cal))
            hours = std::isfinite(seconds) ? std::max(seconds, 0.0) / 3600.0 : 0.0;
        input.days.push_back({hours, 6.0, hours > 0.0 ? parameters.novelHoursCap : 0.0});
    }
    if (input.days.empty())
        return std::nullopt;
    input.projects = makeProjects(tasks, cal, horizonExcludedIDs, parameters, engine, mayBeProject);
    if (input.projects.empty())
        return std::nullopt;

    // Days from today to the farthest deadline. The first project sets it as it stands, so it is
    // negative when every project is overdue; the built days then decide the length below.
    int far = 0;
    bool anyProject = false;
    for (const AllocatorProject& project : input.projects) {
        const int days = engine.dayCount(input.today, project.deadline, cal);
        far = anyProject ? std::max(far, days) : days;
        anyProject = true;
    }
    const int total = std::min(std::max(far + 1, built), limit);
    if (total > built) {
        // The estimate reads the days built so far, so it is taken before the list grows. With 14
        // days built, a farthest deadline 20 days off and a limit of 84, the total is 21 and days
        // 14 to 20 each get a seventh of the estimated week.
        const double share = std::max(weeklyCapacityEstimate(input) / 7.0, 0.0);
        input.days.resize(static_cast<std::size_t>(total),
                          AllocatorDay{share, 6.0, share > 0.0 ? parameters.novelHoursCap : 0.0});
    }
    // The estimated days stay outside placement: the list only grows when the limit did not cut
    // `built`, and then dayCount equals `built`.
    input.placementDayCount = std::min(total, dayCount);
    return input;
}

}  // namespace mirn
