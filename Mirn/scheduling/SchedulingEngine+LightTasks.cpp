/*
 * Measures how much time is left before the nearest deadline and picks one low-load task for a
 * short slot. deadlineSlack compares the time up to the earliest due date with the paced work of
 * the listed tasks. pickLightTask first filters by load and length, then scores the rest by
 * lightness, list and closeness to the target length.
 */
#include "scheduling/SchedulingEngine.h"

#include <algorithm>
#include <cmath>

namespace mirn {

double SchedulingEngine::deadlineSlack(Date from, const std::vector<UnifiedTask>& tasks, Date day)
{
    std::vector<const UnifiedTask*> listed;
    listed.reserve(tasks.size());
    // Only pointers into the caller's vector are passed on, so nothing is copied and they need to
    // last no longer than this call.
    for (const UnifiedTask& task : tasks)
        listed.push_back(&task);
    return deadlineSlack(from, listed, day);
}

double SchedulingEngine::deadlineSlack(Date from, const std::vector<const UnifiedTask*>& tasks, Date day)
{
    // Without any due date the distant future stands, so the slack comes out huge.
    Date earliest = Date::distantFuture();
    for (const UnifiedTask* task : tasks)
        if (const std::optional<Date> due = dueDate(*task->reminder()))
            earliest = std::min(earliest, *due);
    const LearnedDurationModel* model = learnedDurations ? &*learnedDurations : nullptr;
    double work = 0.0;
    for (const UnifiedTask* task : tasks)
        work += pacedSecondsForDay(*task->reminder(), task->meta().get(), day, nullptr, model);
    // Work is summed over all listed tasks, also those due later or not at all. Five hours to the
    // earliest due date with two hours of work leave three; a negative result means the work is
    // longer than the time.
    return (earliest - from) - work;
}

std::optional<UnifiedTask> SchedulingEngine::pickLightTask(const std::vector<UnifiedTask>& tasks,
                                                          const std::optional<QString>& listID,
                                                          const std::function<double(const UnifiedTask&)>& duration,
                                                          double target, double ceiling)
{
    // The caller's function wins when given. Otherwise the estimate counts, and one that is
    // missing, not finite or not above zero is replaced by the default.
    auto lengthOf = [&](const UnifiedTask& task) {
        if (duration)
            return duration(task);
        const TaskMeta* meta = task.meta().get();
        const double estimate = meta ? meta->estimatedDuration() : 0.0;
        return std::isfinite(estimate) && estimate > 0.0 ? estimate : kDefaultEstimate;
    };
    struct LightTask {
        const UnifiedTask* task;
        double length;
    };
    std::vector<LightTask> light;
    for (const UnifiedTask& task : tasks) {
        const TaskMeta* meta = task.meta().get();
        // A task without a known load is left out and not taken for a light one.
        const std::optional<double> load = meta ? meta->cognitiveLoad() : std::nullopt;
        if (!load || !std::isfinite(*load) || *load > activeRecoveryLoadCeiling)
            continue;
        const double length = lengthOf(task);
        if (length > 0.0)
            light.push_back({&task, length});
    }
    if (light.empty())
        return std::nullopt;
    // The ceiling binds only if some task keeps to it. When all are longer they all compete, and
    // the one nearest the target tends to win.
    const bool anyFits =
        std::any_of(light.begin(), light.end(), [&](const LightTask& t) { return t.length <= ceiling; });
    const double scale = anyFits ? std::max(target, ceiling) : target;
    const LightTask* best = nullptr;
    double bestScore = 0.0;
    for (const LightTask& candidate : light) {
        if (anyFits && !(candidate.length <= ceiling))
            continue;
        const double load = std::clamp(*candidate.task->meta()->cognitiveLoad(), 0.0, 1.0);
        const platform::Reminder& reminder = *candidate.task->reminder();
        const double listFactor =
            listID && reminder.calendar && reminder.calendar->calendarIdentifier == *listID ? 1.2 : 1.0;
        // With target 600, ceiling 900 and length 300, the fit is 1 - 300/900, about 0.67. A load
        // of 0.2 makes the score about 0.53, or 0.64 when the task is in the wanted list.
        const double fit = std::max(0.0, 1.0 - std::abs(candidate.length - target) / scale);
        const double score = (1.0 - load) * listFactor * fit;
        // The first candidate is taken even at score 0, so a non-empty light list yields a task;
        // on a tie the earlier one stays.
        if (!best || score > bestScore) {
            best = &candidate;
            bestScore = score;
        }
    }
    return best ? std::optional<UnifiedTask>(*best->task) : std::nullopt;
}

}  // namespace mirn
