#include "state/MirnArch.h"

#include "app/LaunchSequence.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "scheduling/DayPlacement.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// The dragged task as the placer sees it during a preview: the same reminder with a record of its own
// that is never inserted into the store, carrying no time lock, no user-set duration flag, no extra
// sittings, no effort cap and no time semantic, so none of them steers where the task lands.
UnifiedTask dragScratchTask(const UnifiedTask& task)
{
    const std::shared_ptr<TaskMeta>& stored = task.meta();
    if (!stored)
        return UnifiedTask(task.reminder(), nullptr);
    auto scratch = std::make_shared<TaskMeta>(stored->reminderID(), stored->estimatedDuration(), stored->isLocked(), stored->notes());
    scratch->setLastActualDuration(stored->lastActualDuration());
    scratch->setCompletionHistory(stored->completionHistory());
    scratch->setLearningBias(stored->learningBias());
    scratch->setUrgencyMultiplier(stored->urgencyMultiplier());
    scratch->setCognitiveVector(stored->cognitiveVector());
    scratch->setUserCategory(stored->userCategory());
    scratch->setTotalCognitiveLoad(stored->totalCognitiveLoad());
    scratch->setEstimatedDurationMin(stored->estimatedDurationMin());
    scratch->setEstimatedDurationMax(stored->estimatedDurationMax());
    scratch->setPersonalSpeedRatio(stored->personalSpeedRatio());
    scratch->setTrustPillarIDs(stored->trustPillarIDs());
    scratch->setNeedsReview(stored->needsReview());
    scratch->setIsRestorative(stored->isRestorative());
    scratch->setUrgencyScore(stored->urgencyScore());
    scratch->setStakesLevel(stored->stakesLevel());
    scratch->setPressureScore(stored->pressureScore());
    scratch->setDurationSource(stored->durationSource());
    scratch->setVectorConfidence(stored->vectorConfidence());
    scratch->setCognitiveLoad(stored->cognitiveLoad());
    scratch->setTaskCategoryRaw(stored->taskCategoryRaw());
    scratch->setLoadConfidence(stored->loadConfidence());
    scratch->setListId(stored->listId());
    scratch->setNoveltyFlag(stored->noveltyFlag());
    scratch->setPortionTotalDuration(stored->portionTotalDuration());
    scratch->setPortionCompletedSessions(stored->portionCompletedSessions());
    scratch->setPortionCompletedSeconds(stored->portionCompletedSeconds());
    scratch->setLoggedSeconds(stored->loggedSeconds());
    scratch->setLoggedSecondsSeen(stored->loggedSecondsSeen());
    scratch->setPinnedTime(stored->pinnedTime());
    scratch->setPinnedDay(stored->pinnedDay());
    scratch->setLockedStartTime(std::nullopt);
    scratch->setEnergyTag(stored->energyTag());
    scratch->setTagSourceRaw(stored->tagSourceRaw());
    scratch->setUserCorrectionCount(stored->userCorrectionCount());
    scratch->setDraftStateRaw(stored->draftStateRaw());
    scratch->setChronotypeSlot(stored->chronotypeSlot());
    scratch->setAssociatedAppBundleIDs(stored->associatedAppBundleIDs());
    scratch->setShadowEventID(stored->shadowEventID());
    return UnifiedTask(task.reminder(), scratch);
}

}  // namespace

std::optional<DragSchedulePreview> MirnArch::previewWeekDrag(const QString& taskID, platform::Date day)
{
    const auto dragged = std::find_if(unifiedTasks_.begin(), unifiedTasks_.end(), [&](const UnifiedTask& task) {
        return task.id() == taskID && !task.isCompleted();
    });
    if (dragged == unifiedTasks_.end())
        return std::nullopt;
    // Held by value, so nothing below depends on the task list staying as it is.
    const UnifiedTask draggedTask = *dragged;
    const UnifiedTask scratch = dragScratchTask(draggedTask);

    const platform::Calendar current = calendar();
    const SchedulingPreferencesSnapshot preferences = schedulingPreferences();
    const platform::Date dayStart = current.startOfDay(day);

    // The day as the plan's free-time model has it: its events and the times fixed for other tasks.
    const std::optional<DayFreeTime> free = dragDayFreeTime(dayStart, preferences);
    if (!free)
        return std::nullopt;

    // Another task locked to a time outside this day's hours belongs elsewhere.
    std::vector<UnifiedTask> tasks;
    for (const UnifiedTask& task : targetDayBlocks(dayStart, scratch.reminder(), scratch.meta())) {
        const std::optional<platform::Date> locked = task.meta() ? task.meta()->lockedStartTime() : std::nullopt;
        if (task.id() == taskID || !locked || free->inHours(*locked))
            tasks.push_back(task);
    }
    if (std::none_of(tasks.begin(), tasks.end(), [&](const UnifiedTask& task) { return task.id() == taskID; }))
        tasks.push_back(scratch);

    // From the day just read: reading it again took as long as the placing.
    const DayPlacementRequest request = dragPlacementRequest(*free, std::move(tasks), preferences);
    const std::vector<ScheduledBlockRef> placed = schedulingEngine()->placeDay(free->events, request);

    DragSchedulePreview preview;
    preview.taskID = taskID;
    preview.day = dayStart;
    preview.blocks = placed;
    const auto landed = std::find_if(placed.begin(), placed.end(), [&](const ScheduledBlockRef& block) { return block->taskID() == taskID; });
    if (landed != placed.end()) {
        preview.scheduledTime = (*landed)->scheduledTime();
        preview.duration = (*landed)->duration();
        preview.isFull = false;
        return preview;
    }
    // No room: shown against the end of the day's work.
    const std::shared_ptr<TaskMeta>& stored = draggedTask.meta();
    preview.duration = DragSchedulePreview::kDefaultDuration;
    if (stored && std::isfinite(stored->estimatedDuration()) && stored->estimatedDuration() > 0.0)
        preview.duration = stored->estimatedDuration();
    preview.scheduledTime = preferences.workEnd(dayStart, current) - preview.duration;
    preview.isFull = true;
    return preview;
}

}  // namespace mirn
