/*
 * Works out practice portions for a run of days in two steps. `paced` deals the open work over the
 * days, turns the dealt tasks into a load per day and lets the pacer fit the practices around it;
 * `withoutKept` then takes out the practices a day already holds. They are separate so that a
 * caller can keep the full portions as well as the reduced ones without pacing twice.
 */
#include "state/CultivationJob.h"

#include "model/TaskMeta.h"
#include "practices/CultivationPortions.h"
#include "scheduling/SchedulingEngine.h"
#include "state/MirnArch.h"

#include <QLocale>

namespace mirn {

std::map<platform::Date, CultivationJob::Portions> CultivationJob::paced(const std::vector<UnifiedTask>& work) const
{
    // Without a paced practice there is nothing to deal the work for: the pacer would give no portion.
    if (practices.empty() || !engine)
        return {};
    const WeeklyPacingEngine::DayCapacities capacities = capacityEngine.dayCapacities(dayStart, dayCount, preferences);
    // These are the paced seconds, not `capacities.freeSeconds`, which goes to the dealing as its
    // last argument. The dealing, each task's seconds and the pacer all read this one map, so they
    // reckon with the same room.
    const WeeklyPacingEngine::DayMap& freeSeconds = capacities.pacedSeconds;
    const WeeklyPacingEngine::AssignmentResult assignment =
        pacing.assignTasks(work, dayStart, dayCount, freeSeconds, preferences, weekendOverride, {}, {}, true, true,
                           capacities.longestFreeSeconds, capacities.freeSeconds);

    std::map<Date, std::vector<CultivationDealtTask>> dealt;
    for (const auto& [assignedDay, tasks] : assignment.assignments) {
        std::vector<CultivationDealtTask>& list = dealt[calendar.startOfDay(assignedDay)];
        for (const UnifiedTask& task : tasks) {
            const TaskMeta* meta = task.meta().get();
            const double seconds = engine->pacedSecondsForDay(*task.reminder(), meta, assignedDay, &freeSeconds, &learned);
            // A task with no record or no cognitive load counts as 0.5: 1800 s of it enters the
            // day's load as {1800, 0.5}.
            list.push_back(CultivationDealtTask{seconds, meta && meta->cognitiveLoad() ? *meta->cognitiveLoad() : 0.5});
        }
    }
    const CultivationWorkLoad load = cultivationWorkLoad(dealt);
    return pacer.portionsByDay(practices, load.committedCU, freeSeconds, load.plannedMinutes, calendar);
}

std::map<platform::Date, CultivationJob::Portions> CultivationJob::withoutKept(const std::map<Date, Portions>& pacedByDay) const
{
    std::map<Date, Portions> byDay;
    for (int offset = 0; offset < dayCount; ++offset) {
        const Date shifted = calendar.addingDays(offset, dayStart);
        if (!shifted.isFinite())
            continue;
        // Both maps are looked up by the start of the day, so the shifted moment is brought back
        // to it first.
        const Date each = calendar.startOfDay(shifted);
        const auto keptHere = keptByDay.find(each);
        // Gives the reference below a living empty set to bind to on days that keep nothing.
        const std::set<QString> none;
        const std::set<QString>& kept = keptHere == keptByDay.end() ? none : keptHere->second;
        const auto entry = pacedByDay.find(each);
        Portions portions = entry == pacedByDay.end() ? Portions{} : portionsWithoutKept(entry->second, kept);
        if (offset == 0 && logsFirstDay) {
            const QString dayText = QLocale().toString(each.toQDateTime().toTimeZone(calendar.timeZone()), QStringLiteral("MMM d"));
            MirnArch::schedulingLogger().info("cultivation: day=%{public}s habits=%{public}ld portions=%{public}ld kept=%{public}ld", dayText,
                                    static_cast<qint64>(practiceCount), static_cast<qint64>(portions.size()),
                                    static_cast<qint64>(kept.size()));
        }
        // A day left with no portions gets no entry, so readers must take a missing day as an
        // empty one.
        if (!portions.empty())
            byDay[each] = std::move(portions);
    }
    return byDay;
}

}  // namespace mirn
