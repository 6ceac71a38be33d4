#include "state/MirnArch.h"

#include "letters/NotificationScheduler.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"

#include <algorithm>
#include <map>

namespace mirn {

void MirnArch::commitEveningPlan(platform::Date day, const std::set<QString>& chosenIDs, bool handPlanned)
{
    const std::vector<ScheduledBlockRef> blocks = planChosenDay(day, chosenIDs);
    // Later days give up what the chosen tasks no longer owe before the day is sealed and published,
    // so no plan is ever shown with them planned twice.
    dropWorkBeyondWhatIsOwed(day, chosenIDs, &blocks);
    sealHandPlannedDay(blocks, day, chosenIDs, handPlanned);
    // Task-start notifications follow the blocks just sealed, and only from here.
    if (NotificationScheduler* scheduler = activeNotificationScheduler())
        scheduler->scheduleTaskStarts(blocks, day, doneByTaskIDs(blocks));
    if (!setAsideIDs(day).empty())
        forceRegenerateSchedule();
}

void MirnArch::dropWorkBeyondWhatIsOwed(platform::Date day, const std::set<QString>& taskIDs,
                                         const std::vector<ScheduledBlockRef>* dayBlocks)
{
    // The day just planned took work that later days still held: a later block stays only while the
    // task still owes it, so no task is planned twice until the next regeneration.
    const platform::Calendar current = calendar();
    const platform::Date dayEnd = current.startOfDay(current.addingDays(1, current.startOfDay(day)));
    std::optional<LearnedDurationModel> learned;
    if (const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile())
        learned = profile->learnedDurationModel(clock().now());
    std::map<QString, double> left;
    for (const QString& id : taskIDs) {
        const UnifiedTask* task = findTask(unifiedTasks_, id);
        if (!task)
            continue;
        const TaskMeta* meta = task->meta().get();
        left[id] = std::max(schedulingEngine_->remainingWork(*task->reminder(), meta, {}),
                            schedulingEngine_->remainingSeconds(*task->reminder(), meta, learned ? &*learned : nullptr));
    }
    const auto owedWork = [&](const ScheduledBlockRef& block) {
        return left.contains(block->taskID()) && isWorkBlock(*block) && !block->isCompleted;
    };
    std::vector<ScheduledBlockRef> ordered = ghostBlocks_;
    if (dayBlocks) {
        std::erase_if(ordered, [&](const ScheduledBlockRef& block) { return current.isSameDay(block->scheduledTime(), day); });
        ordered.insert(ordered.end(), dayBlocks->begin(), dayBlocks->end());
    }
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
    std::set<QUuid> dropped;
    for (const ScheduledBlockRef& block : ordered) {
        if (!owedWork(block))
            continue;
        double& owed = left[block->taskID()];
        if (block->scheduledTime() >= dayEnd && !block->isPinned && !block->isLockedToTime && block->duration() > owed + 1.0)
            dropped.insert(block->id());
        else
            owed = std::max(0.0, owed - block->duration());
    }
    if (dropped.empty())
        return;
    const std::vector<ScheduledBlockRef> before = ghostBlocks_;
    std::vector<ScheduledBlockRef> kept;
    for (const ScheduledBlockRef& block : before) {
        if (!dropped.contains(block->id()))
            kept.push_back(block);
    }
    bool sealChanged = false;
    for (auto& [sealedDay, sealedBlocks] : sealedSchedules) {
        if (!(sealedDay >= dayEnd))
            continue;
        const auto count = sealedBlocks.size();
        std::erase_if(sealedBlocks, [&](const ScheduledBlockRef& block) {
            return owedWork(block) && !block->isPinned && !block->isLockedToTime
                && std::none_of(kept.begin(), kept.end(), [&](const ScheduledBlockRef& other) {
                       return other->taskID() == block->taskID() && other->scheduledTime() == block->scheduledTime();
                   });
        });
        sealChanged = sealChanged || sealedBlocks.size() != count;
    }
    setGhostBlocks(kept);
    publishScheduleChange(changedTaskIDs(before, kept), false, before, kept);
    if (sealChanged)
        persistSealedSchedules();
}

}  // namespace mirn
