#include "scheduling/DayPlacer.h"

#include <algorithm>
#include <cmath>

namespace mirn {

void DayPlacer::buildWorkOrder()
{
    const SchedulingEngine::TaskSplit split = SchedulingEngine::splitByIDs(rest_, request_.mustDoTaskIDs);
    std::vector<UnifiedTask> pinnedGroup = SchedulingEngine::pinnedTasks(split.matching);
    std::stable_sort(pinnedGroup.begin(), pinnedGroup.end(), SchedulingEngine::pinnedTimeOrder);
    std::vector<UnifiedTask> heavyGroup =
        SchedulingEngine::tasksWithoutDate(split.matching, SchedulingEngine::TaskDateField::pinnedTime);
    std::stable_sort(heavyGroup.begin(), heavyGroup.end(), SchedulingEngine::loadOrder);

    std::vector<SchedulingEngine::PrioritisedTask> ordinary;
    std::vector<std::optional<Date>> dues;
    ordinary.reserve(split.others.size());
    dues.reserve(split.others.size());
    for (const UnifiedTask& task : split.others) {
        dues.push_back(dueOf(task));
        ordinary.push_back(engine_.basePriority(task, day_, dues.back()));
    }

    const std::optional<int> dayOpen =
        free_.empty() ? std::nullopt : std::optional<int>(engine_.startMinute(free_.front()));
    QStringList criticalIDs;
    double criticalSeconds = 0.0;
    double sittingDemand = 0.0;
    for (const SchedulingEngine::PrioritisedTask& prioritised : ordinary) {
        const UnifiedTask& task = prioritised.task;
        const platform::Reminder& reminder = *task.reminder();
        const TaskMeta* meta = task.meta().get();
        SchedulingEngine::DayShapeRank rank;
        rank.load = SchedulingEngine::clampedLoad(meta);
        const SchedulingEngine::SecondsToPlace amount =
            engine_.secondsToPlace(reminder, meta, request_.pinnedPortions, request_.horizonPortions, day_,
                                   request_.reservedSeconds, day_, daySeconds_);
        rank.isProject = amount.isProject;
        rank.seconds = amount.seconds;
        const double unplaced = engine_.unplacedSeconds(reminder, meta, value(windowSeconds_, task.id()));
        const double seconds = amount.seconds;
        rank.isSitting = amount.isProject || rank.load >= 0.7 || seconds > 5400.0 || (seconds == 5400.0 && seconds >= unplaced);
        const bool partial = amount.isProject || seconds < 5400.0 || seconds < unplaced;
        const std::optional<Date> due = dueOf(task);
        const std::optional<int> days = engine_.daysUntilDue(due, day_);
        if (due && days && *days <= 0) {
            const std::optional<TaskAnchor>& anchor = anchorOf(task);
            if (anchor && anchor->contract == TaskAnchor::TimeContract::doneBy)
                rank.doneByCeilingMinutes = anchor->clockMinutes;
            rank.isOverdue = *days < 0;
            rank.isDueToday = *days == 0;
        }
        rank.dayOpenMinutes = dayOpen;
        ranks_[task.id()] = rank;

        double demand = 0.0;
        if (rank.isSitting) {
            const std::size_t sittings =
                request_.splitsIntoSittings ? SchedulingEngine::splitIntoSittings(seconds, rank.load).size() : 1;
            demand = seconds + double(sittings) * breakLength(rank.load);
        }
        const bool allotted = allottedToDay(task);
        if (due && allotted && seconds > 0.0 && seconds <= 5400.0) {
            if (!rank.isSitting) {
                if (unplaced <= 5400.0) {
                    criticalSeconds += seconds;
                    criticalIDs << task.id();
                }
            } else {
                sittingDemand += demand;
                if (unplaced <= 5400.0 && !partial)
                    criticalIDs << task.id();
            }
        } else if (rank.isSitting) {
            sittingDemand += demand;
        }
    }
    const double capacity = SchedulingEngine::capacityBeforeEdge(edge_, free_);
    if (!criticalIDs.isEmpty() && criticalSeconds + sittingDemand > capacity) {
        for (const QString& id : criticalIDs)
            ranks_[id].mustGoFirst = true;
    }
    engine_.sortByPlacementOrder(ordinary, ranks_, request_.mustDoTaskIDs, day_, dues);

    for (const Flagged& entry : SchedulingEngine::flagged(pinnedGroup, true))
        workList_.push_back(entry);
    for (const Flagged& entry : SchedulingEngine::flagged(heavyGroup, true))
        workList_.push_back(entry);
    for (const SchedulingEngine::PrioritisedTask& prioritised : ordinary)
        workList_.push_back({prioritised.task, false});

    workTargetMinutes_ = request_.workTargetSeconds ? *request_.workTargetSeconds / 60.0
                                                    : SchedulingEngine::schedulingTargetUtilization * freeMinutes_;
    workAheadCapMinutes_ = 0.25 * workTargetMinutes_;
}

}  // namespace mirn
