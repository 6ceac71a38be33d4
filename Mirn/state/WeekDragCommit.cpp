// The week drag's commit: a drop laid into its day, what it pushes, the undo it offers.
#include "state/MirnArch.h"

#include "app/LaunchSequence.h"
#include "model/AvailabilityGap.h"
#include "model/LearnedDurationModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "scheduling/DayPlacement.h"
#include "state/DragPushPlanner.h"

#include <algorithm>
#include <cmath>

namespace mirn {

using platform::Date;

namespace {

constexpr int kDragOverflowDays = 14;
constexpr platform::TimeInterval kUndoToastSeconds = 5.0;
constexpr platform::TimeInterval kDueTodayUndoToastSeconds = 10.0;

bool hasBlockOfTask(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID)
{
    return std::any_of(blocks.begin(), blocks.end(), [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID; });
}

ScheduledBlockRef taskBlockStartingAt(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID, Date start)
{
    const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& block) {
        return block->taskID() == taskID && block->scheduledTime() == start;
    });
    return found == blocks.end() ? nullptr : *found;
}

// The block the drop moves: the planned occurrence it was picked up at, else the task's block on the
// day it left, else any of its blocks.
ScheduledBlockRef dragOriginBlock(const std::vector<ScheduledBlockRef>& schedule, const QString& taskID, Date sourceDayStart,
                                  std::optional<Date> preDragTime, const platform::Calendar& calendar)
{
    if (preDragTime) {
        if (ScheduledBlockRef origin = taskBlockStartingAt(schedule, taskID, *preDragTime))
            return origin;
    }
    const auto onSource = std::find_if(schedule.begin(), schedule.end(), [&](const ScheduledBlockRef& block) {
        return block->taskID() == taskID && calendar.isSameDay(block->scheduledTime(), sourceDayStart);
    });
    if (onSource != schedule.end())
        return *onSource;
    const auto anywhere = std::find_if(schedule.begin(), schedule.end(),
                                       [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID; });
    return anywhere == schedule.end() ? nullptr : *anywhere;
}

// The overflow days of the drop as the free-time model has them.
std::vector<DragOverflowDay> dragOverflowDays(MirnArch& arch, const MirnArch::DragOverflowContext& context)
{
    std::vector<DragOverflowDay> days;
    for (int offset = 1; offset <= kDragOverflowDays; ++offset) {
        const Date day = context.calendar.startOfDay(context.calendar.addingDays(offset, context.targetDay));
        if (!day.isFinite())
            continue;
        const std::optional<DayFreeTime> free = arch.dragDayFreeTime(day, context.preferences);
        if (std::optional<DragOverflowDay> overflow = free ? MirnArch::overflowDay(*free, context) : std::nullopt)
            days.push_back(std::move(*overflow));
    }
    return days;
}

// The ghost schedule with the moved occurrence and the target day's pushed blocks replaced by the push's.
std::vector<ScheduledBlockRef> mergedAfterDrop(const std::vector<ScheduledBlockRef>& ghost, const DragPushOutcome& pushed,
                                               const QString& taskID, Date sourceDayStart, Date targetDayStart,
                                               std::optional<Date> preDragTime, const platform::Calendar& calendar)
{
    std::set<QString> pushedTaskIDs;
    for (const ScheduledBlockRef& block : pushed.blocks)
        pushedTaskIDs.insert(block->taskID());
    std::vector<ScheduledBlockRef> merged;
    for (const ScheduledBlockRef& block : ghost) {
        const bool movedOccurrence = block->taskID() == taskID && calendar.isSameDay(block->scheduledTime(), sourceDayStart)
                                     && (!preDragTime || block->scheduledTime() == *preDragTime);
        const bool replacedOnTarget =
            calendar.isSameDay(block->scheduledTime(), targetDayStart) && pushedTaskIDs.contains(block->taskID());
        if (!movedOccurrence && !replacedOnTarget)
            merged.push_back(block);
    }
    merged.insert(merged.end(), pushed.blocks.begin(), pushed.blocks.end());
    std::stable_sort(merged.begin(), merged.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
    return merged;
}

// Whether the task's work comes in sittings, and how much of it is left.
std::pair<bool, double> dragSittingWork(const std::shared_ptr<TaskMeta>& meta)
{
    double total = 1800.0;
    double load = 0.5;
    if (meta) {
        total = meta->portionTotalDuration().value_or(meta->estimatedDuration());
        load = meta->cognitiveLoad().value_or(0.5);
    }
    const bool splits = total > 0.0 && std::isfinite(total) && SchedulingEngine::splitIntoSittings(total, load).size() >= 2;
    const bool multiSitting =
        meta ? (meta->portionTotalDuration().has_value() || splits || meta->userGrantedExtraSessions().value_or(0) > 0) : splits;
    const double remaining = std::max(0.0, total - (meta ? meta->portionCompletedSeconds() : 1800.0));
    return {multiSitting, remaining};
}

// A day the drop put work on: a break there ends by the end of the day's hours as the free-time model
// has them (no later than the next midnight); a closed day takes none.
DragPushPlanner::BreakRoom breakRoomOf(Date day, const std::optional<DayFreeTime>& free, const platform::Calendar& calendar)
{
    Date next = calendar.startOfDay(calendar.addingDays(1, day));
    if (!(next > day))
        next = day + 86400.0;
    const std::optional<DateInterval> hours = free ? MirnArch::dragDayHours(*free) : std::nullopt;
    return {DateInterval{day, next}, hours ? std::min(hours->end, next) : day};
}

// The push ignores breaks, and a replan of today never reaches a later day: the breaks the drop's work
// now covers are laid again after it, on every day the drop put work on.
std::vector<ScheduledBlockRef> breaksLaidAfterDrop(const std::vector<ScheduledBlockRef>& merged,
                                                   const std::vector<DragPushPlanner::BreakRoom>& breakRooms)
{
    std::vector<ScheduledBlockRef> laid = DragPushPlanner::breaksClearOfWork(merged, breakRooms);
    std::stable_sort(laid.begin(), laid.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
    return laid;
}

}  // namespace

ScheduledBlockRef MirnArch::draggedTemplateBlock(const std::vector<ScheduledBlockRef>& previewBlocks,
                                                 const std::vector<ScheduledBlockRef>& previousSchedule, const QString& taskID,
                                                 std::optional<Date> preDragTime)
{
    if (preDragTime) {
        if (ScheduledBlockRef origin = taskBlockStartingAt(previousSchedule, taskID, *preDragTime))
            return origin;
    }
    const auto found = std::find_if(previewBlocks.begin(), previewBlocks.end(),
                                    [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID; });
    return found == previewBlocks.end() ? nullptr : *found;
}
// One committed drop, step by step: what it read and decided, handed from step to step.
struct MirnArch::WeekDragCommit {
    WeekDragCommit(MirnArch& arch, const UnifiedTask& task, Date sourceDay, Date targetDay, const DragSchedulePreview& preview,
                   std::optional<Date> lockedStartTime, std::optional<Date> sourceScheduledTime);

    void recordBefore();
    void pinToTarget();
    void placeTargetDay();
    void push();
    void merge();
    void publish();
    void offerUndo();

    MirnArch& arch;
    const UnifiedTask task;  // the list may be replaced while the commit runs
    const QString taskID;
    const std::shared_ptr<TaskMeta> meta;
    const DragSchedulePreview& preview;
    const std::optional<Date> lockedStartTime;
    const std::optional<Date> sourceScheduledTime;
    const platform::Calendar current;
    const Date targetDayStart;
    const Date sourceDayStart;
    Date nextDayStart;
    const SchedulingPreferencesSnapshot preferences;

    std::optional<Date> previousLockedDay;
    std::vector<ScheduledBlockRef> previousSchedule;
    std::optional<Date> previousPinnedDay;
    std::optional<Date> previousLockedStartTime;
    std::optional<double> previousLockedDuration;
    std::optional<Date> preDragTime;
    std::optional<Date> originTime;
    std::optional<double> originDuration;
    Date requestedStart;
    std::optional<DayFreeTime> targetFree;
    std::vector<ScheduledBlockRef> placedDay;
    ScheduledBlockRef draggedCopy;
    DragPushOutcome pushResult;
    Date landedStart;
    std::vector<ScheduledBlockRef> pushedOff;
    std::map<QString, Date> releasedTies;
    std::vector<ScheduledBlockRef> merged;
    std::vector<ScheduledBlockRef> addedToStoredPages;
};

MirnArch::WeekDragCommit::WeekDragCommit(MirnArch& arch, const UnifiedTask& task, Date sourceDay, Date targetDay,
                                         const DragSchedulePreview& preview, std::optional<Date> lockedStartTime,
                                         std::optional<Date> sourceScheduledTime)
    : arch(arch), task(task), taskID(task.id()), meta(task.meta()), preview(preview), lockedStartTime(lockedStartTime),
      sourceScheduledTime(sourceScheduledTime), current(arch.calendar()), targetDayStart(current.startOfDay(targetDay)),
      sourceDayStart(current.startOfDay(sourceDay)), nextDayStart(current.startOfDay(current.addingDays(1, targetDayStart))),
      preferences(arch.schedulingPreferences())
{
    if (!(nextDayStart > targetDayStart))
        nextDayStart = targetDayStart + 86400.0;
}

bool MirnArch::commitWeekDrag(const QString& taskID, Date sourceDay, Date targetDay, const DragSchedulePreview& preview,
                              std::optional<Date> lockedStartTime, std::optional<Date> sourceScheduledTime,
                              std::function<void(Date)> onLanded)
{
    if (!hasBlockOfTask(preview.blocks, taskID))
        return false;
    const auto entry = std::find_if(unifiedTasks_.begin(), unifiedTasks_.end(), [&taskID](const UnifiedTask& candidate) {
        return candidate.id() == taskID && !candidate.isCompleted();
    });
    if (entry == unifiedTasks_.end())
        return false;
    const QString beforeFingerprint = todayPlanFingerprint();
    WeekDragCommit commit(*this, *entry, sourceDay, targetDay, preview, lockedStartTime, sourceScheduledTime);
    commit.recordBefore();
    commit.pinToTarget();
    commit.placeTargetDay();
    commit.push();
    commit.merge();
    if (onLanded)
        onLanded(commit.landedStart);
    commit.publish();
    commit.offerUndo();
    noteTodayEdit(beforeFingerprint);
    return true;
}

// The day lock follows the task (a task without one gets none), and what the undo gives back is kept:
// the plan, the pin and lock as they stood, and the occurrence the drop picked up.
void MirnArch::WeekDragCommit::recordBefore()
{
    previousLockedDay = arch.carryDayTiesToDrop(taskID, targetDayStart);
    previousSchedule = SchedulingEngine::copies(arch.ghostBlocks_);
    previousPinnedDay = meta ? meta->pinnedDay() : std::nullopt;
    previousLockedStartTime = meta ? meta->lockedStartTime() : std::nullopt;
    previousLockedDuration = meta ? meta->lockedDuration() : std::nullopt;
    // The carry lifted the lock of the block it picked up: that lock is the one before the move.
    const std::optional<SuspendedLock>& suspended = arch.suspendedLock;
    if (suspended && suspended->taskID == taskID && !previousLockedStartTime && meta && sourceScheduledTime == suspended->start) {
        previousLockedStartTime = suspended->start;
        previousLockedDuration = suspended->length;
    }
    arch.suspendedLock.reset();

    if (sourceScheduledTime && taskBlockStartingAt(previousSchedule, taskID, *sourceScheduledTime))
        preDragTime = sourceScheduledTime;
    const ScheduledBlockRef origin = dragOriginBlock(previousSchedule, taskID, sourceDayStart, preDragTime, current);
    originTime = origin ? std::optional<Date>(origin->scheduledTime()) : std::nullopt;
    originDuration = origin ? std::optional<double>(origin->duration()) : std::nullopt;
    requestedStart = lockedStartTime.value_or(preview.scheduledTime);
}

// The task is pinned to the target day, and locked to the exact start the person gave.
void MirnArch::WeekDragCommit::pinToTarget()
{
    if (meta)
        meta->setPinnedDay(targetDayStart);
    if (arch.modelContext_) {
        try {
            arch.modelContext_->save();
        } catch (const platform::StoreError&) {
            // The pinned day reaches the file with the next save.
        }
    }
    if (lockedStartTime)
        arch.lockToTimeOnDrop(taskID, *lockedStartTime, originTime);
}

// The target day as the free-time model has it, and as the day placer would lay it; only the advisory
// reads the placed day.
void MirnArch::WeekDragCommit::placeTargetDay()
{
    targetFree = arch.dragDayFreeTime(targetDayStart, preferences);
    if (!targetFree)
        return;
    const DayPlacementRequest placement =
        arch.dragPlacementRequest(*targetFree, arch.targetDayBlocks(targetDayStart, task.reminder(), meta), preferences);
    placedDay = arch.schedulingEngine_->placeDay(targetFree->events, placement);
}

// The dragged block lands and pushes the work it covers on; the ties of the work pushed off the day are
// released, and the task is locked where it landed.
void MirnArch::WeekDragCommit::push()
{
    draggedCopy = draggedTemplateBlock(preview.blocks, previousSchedule, taskID, preDragTime)->copy();
    DragPushRequest request;
    for (const ScheduledBlockRef& block : previousSchedule) {
        if (!current.isSameDay(block->scheduledTime(), targetDayStart))
            continue;
        request.dayBlocks.push_back(block->copy());
        // The person is at work on the block under way, ahead of its planned start too: a drop goes round it.
        if (isRunningTimerBlock(*block, arch.activeTimerBlock_))
            request.underWay = request.dayBlocks.back();
    }
    // Meetings and other tasks' fixed times stand as the free-time model has them, shown or not.
    request.taken = targetFree ? dragTakenTimes(*targetFree, taskID) : std::vector<DateInterval>{};
    request.dragged = draggedCopy;
    request.taskID = taskID;
    request.requestedStart = requestedStart;
    request.originDuration = originDuration;
    request.preDragTime = preDragTime;
    // A landing snapped away from a busy time, and what the drop pushes on, stay while the person is
    // awake; only a drop put in the night hours itself goes there.
    const Date wake = dayMinuteDate(preferences.wakeMinute(), targetDayStart, current);
    const Date bedtime = dayMinuteDate(preferences.bedMinute(), targetDayStart, current);
    const Date droppedEnd = requestedStart + originDuration.value_or(draggedCopy->duration());
    request.now = std::max(arch.clock().now(), std::min(wake, requestedStart));
    request.dayEnd = std::min(nextDayStart, std::max(bedtime, droppedEnd));
    if (!(request.dayEnd > request.now))
        request.dayEnd = nextDayStart;
    const DragOverflowContext overflowContext{targetDayStart,   current, arch.committedDaysAhead(), preferences,
                                              previousSchedule, taskID,  sourceDayStart,            preDragTime};
    request.overflowDays = dragOverflowDays(arch, overflowContext);
    pushResult = planDragPush(request);
    landedStart = pushResult.landed->scheduledTime();

    for (const ScheduledBlockRef& block : pushResult.blocks) {
        if (!current.isSameDay(block->scheduledTime(), targetDayStart))
            pushedOff.push_back(block);
    }
    releasedTies = arch.releaseTiesPushedOff(pushedOff, taskID, targetDayStart);
    if (landedStart != lockedStartTime.value_or(requestedStart))
        arch.lockToTimeOnDrop(taskID, landedStart, lockedStartTime ? lockedStartTime : originTime);
}

// The plan after the drop: the push merged in, the task's sittings trimmed to what it owes, and the
// breaks its work now covers laid again.
void MirnArch::WeekDragCommit::merge()
{
    merged = mergedAfterDrop(arch.ghostBlocks_, pushResult, taskID, sourceDayStart, targetDayStart, preDragTime, current);
    const auto [multiSitting, remaining] = dragSittingWork(meta);
    const auto underWay = std::find_if(merged.begin(), merged.end(),
                                       [&](const ScheduledBlockRef& block) { return isRunningTimerBlock(*block, arch.activeTimerBlock_); });
    merged = arch.trimSittingsAfterDrag(merged, taskID, landedStart, multiSitting, remaining,
                                        underWay != merged.end() ? *underWay : nullptr);
    std::set<Date> daysWithNewWork{targetDayStart};
    for (const ScheduledBlockRef& block : pushedOff)
        daysWithNewWork.insert(current.startOfDay(block->scheduledTime()));
    std::vector<DragPushPlanner::BreakRoom> breakRooms;
    for (const Date day : daysWithNewWork)
        breakRooms.push_back(breakRoomOf(day, day == targetDayStart ? targetFree : arch.dragDayFreeTime(day, preferences), current));
    merged = breaksLaidAfterDrop(merged, breakRooms);
}

// The new plan is written, the two days re-sealed, the blocks pushed onto other sealed days stored, and
// the change announced.
void MirnArch::WeekDragCommit::publish()
{
    // Marked before the plan is written, so no observer of the new plan takes the drop for the plan's own.
    if (arch.weekViewIsVisible_)
        arch.pendingUserDragTaskID = taskID;
    arch.setGhostBlocks(merged);
    arch.resealDays({sourceDayStart, targetDayStart}, merged);
    std::vector<ScheduledBlockRef> toStoredPages;
    for (const ScheduledBlockRef& block : pushedOff) {
        const Date day = current.startOfDay(block->scheduledTime());
        if (day != sourceDayStart && day != targetDayStart)
            toStoredPages.push_back(block);
    }
    addedToStoredPages = arch.insertPushedBlocks(toStoredPages);

    arch.setGeneticResults({{ScheduleSpecies::balanced, merged}});
    arch.setReplanCount(arch.replanCount_ + 1);
    arch.setAffectedReplanTaskIDs({taskID});
    const bool placedOnTargetDay = std::any_of(merged.begin(), merged.end(), [&](const ScheduledBlockRef& block) {
        return block->taskID() == taskID && current.isSameDay(block->scheduledTime(), targetDayStart);
    });
    arch.schedulingLogger().debug(
        "commitWeekDrag: task=%{public}s placedOnTargetDay=%{bool,public}d ghost=%{public}ld weekVisible=%{bool,public}d "
        "stampSet=%{bool,public}d",
        taskID, placedOnTargetDay, static_cast<qint64>(merged.size()), arch.weekViewIsVisible_, arch.weekViewIsVisible_);

    std::set<QString> affected = changedTaskIDs(previousSchedule, merged);
    affected.insert(taskID);
    arch.publishScheduleChange(affected, false, previousSchedule, merged);
}

// The undo record with its toast, longer when the move costs the due, then the drop's feedback.
void MirnArch::WeekDragCommit::offerUndo()
{
    const std::optional<Date> dueDate = arch.reminderDueDate(*task.reminder());
    // Offered back only when the move costs the due: work moved earlier, or still ending by its due, is
    // in no conflict.
    const bool dueOnSourceDay = dueDate && !current.isSameDay(sourceDayStart, targetDayStart)
                                && current.isSameDay(*dueDate, sourceDayStart) && pushResult.landed->endTime() > *dueDate;
    const platform::TimeInterval dismissAfter = dueOnSourceDay ? kDueTodayUndoToastSeconds : kUndoToastSeconds;

    arch.offerMoveUndo(MoveUndoState{taskID, previousSchedule, previousPinnedDay, previousLockedStartTime, originTime,
                                     PushedByDrag{addedToStoredPages, releasedTies}, previousLockedDay, previousLockedDuration},
                       dismissAfter);

    const std::optional<Date> edge = targetFree ? targetFree->edge : std::nullopt;
    arch.giveDragCommitFeedback(DragCommitFeedback{taskID, targetDayStart, requestedStart, landedStart, pushResult.displacedCount,
                                                   draggedCopy->duration(), edge, placedDay, dueOnSourceDay});
}

}  // namespace mirn
