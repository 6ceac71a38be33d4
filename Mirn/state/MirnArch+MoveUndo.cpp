#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "scheduling/BlockPredicates.h"

#include <algorithm>

namespace mirn {

using platform::Date;

namespace {

// The sealed entry a push wrote: the very block, else (the day was copied since) the block of the same
// task with the same start and length.
std::vector<ScheduledBlockRef>::iterator findPushedForUndo(std::vector<ScheduledBlockRef>& day, const ScheduledBlockRef& pushed)
{
    const auto same = std::find(day.begin(), day.end(), pushed);
    if (same != day.end())
        return same;
    return std::find_if(day.begin(), day.end(), [&pushed](const ScheduledBlockRef& sealed) {
        return sealed && sealed->taskID() == pushed->taskID() && sealed->scheduledTime() == pushed->scheduledTime()
            && sealed->duration() == pushed->duration();
    });
}

// The corner card's line for the tasks an undo could not put back, each named by its title.
QString notPutBackLine(const QStringList& titles)
{
    QStringList quoted;
    for (const QString& title : titles)
        quoted << QStringLiteral("\u201c%1\u201d").arg(title);
    if (quoted.size() == 1)
        return QStringLiteral("%1 could not go back: its time was taken since, so it is planned again.").arg(quoted.front());
    const QString last = quoted.takeLast();
    return QStringLiteral("%1 and %2 could not go back: their times were taken since, so they are planned again.")
        .arg(quoted.join(QStringLiteral(", ")), last);
}

}  // namespace

void MirnArch::offerMoveUndo(const MoveUndoState& record, platform::TimeInterval dismissAfter)
{
    moveUndoState = record;
    setUndoMovedTaskID(record.taskID);
    const int generation = ++moveUndoGeneration;
    setShowMoveUndoToast(true);
    schedulingLogger().notice("undoToast SHOW gen=%{public}ld task=%{public}s dismissAfter=%{public}f",
                              static_cast<qint64>(generation), record.taskID, dismissAfter);
    clock().scheduleAfter(dismissAfter, this, [self = QPointer<MirnArch>(this), generation] {
        if (self)
            self->expireMoveUndoToast(generation);
    });
}

void MirnArch::expireMoveUndoToast(int generation)
{
    if (generation != moveUndoGeneration) {
        // A later move showed its own toast; this timer belongs to the one before.
        schedulingLogger().notice("undoToast timer SKIP (superseded) gen=%{public}ld current=%{public}ld", generation,
                                  moveUndoGeneration);
        return;
    }
    schedulingLogger().notice("undoToast timer DISMISS gen=%{public}ld", generation);
    setShowMoveUndoToast(false);
    setUndoMovedTaskID(std::nullopt);
    moveUndoState.reset();
    setDueTodayDragOffer(std::nullopt);
}

void MirnArch::resealBlocksForUndo(const std::vector<ScheduledBlockRef>& blocks)
{
    const platform::Calendar current = calendar();
    bool changed = false;
    for (const ScheduledBlockRef& pushed : blocks) {
        if (!pushed)
            continue;
        const auto entry = sealedSchedules.find(current.startOfDay(pushed->scheduledTime()));
        if (entry == sealedSchedules.end())
            continue;
        const auto found = findPushedForUndo(entry->second, pushed);
        if (found == entry->second.end())
            continue;
        entry->second.erase(found);
        changed = true;
    }
    if (changed)
        persistSealedSchedules();
}

std::vector<ScheduledBlockRef> MirnArch::blocksWhoseTimeIsTaken(const std::vector<ScheduledBlockRef>& blocks)
{
    const platform::Calendar current = calendar();
    const SchedulingPreferencesSnapshot preferences = schedulingPreferences();
    std::map<std::pair<Date, QString>, std::vector<DateInterval>> takenByDayAndTask;
    const auto takenFor = [&](Date day, const QString& taskID) -> const std::vector<DateInterval>& {
        const std::pair<Date, QString> key{day, taskID};
        auto taken = takenByDayAndTask.find(key);
        if (taken == takenByDayAndTask.end())
            taken = takenByDayAndTask.emplace(key, dragTakenTimes(day, preferences, taskID)).first;
        return taken->second;
    };
    const auto overlaps = [](const std::vector<DateInterval>& intervals, const DateInterval& span) {
        return std::any_of(intervals.begin(), intervals.end(),
                           [&span](const DateInterval& interval) { return interval.start < span.end && span.start < interval.end; });
    };
    std::vector<ScheduledBlockRef> covered;
    for (const ScheduledBlockRef& block : blocks) {
        // The block under way is where the person is at work, over a meeting too.
        if (!isWorkBlock(*block) || block->isLockedToTime || !(block->duration() > 0.0) || isRunningTimerBlock(*block, activeTimerBlock_))
            continue;
        const Date day = current.startOfDay(block->scheduledTime());
        const DateInterval span{block->scheduledTime(), block->scheduledTime() + block->duration()};
        const std::vector<DateInterval>& others = takenFor(day, block->taskID());
        if (!overlaps(others, span))
            continue;
        // A block at its own task's fixed time is the person's word: it stays, as a conflict, where they put it.
        std::vector<DateInterval> own;
        for (const DateInterval& interval : takenFor(day, QString())) {
            if (std::find(others.begin(), others.end(), interval) == others.end())
                own.push_back(interval);
        }
        if (!overlaps(own, span))
            covered.push_back(block);
    }
    return covered;
}

bool MirnArch::isStillFree(const DateInterval& span, const QString& taskID)
{
    for (const DateInterval& taken : dragTakenTimes(span.start, schedulingPreferences(), taskID)) {
        if (taken.start < span.end && span.start < taken.end)
            return false;
    }
    return true;
}

void MirnArch::undoLastMove()
{
    if (!moveUndoState)
        return;
    const MoveUndoState record = *moveUndoState;
    schedulingLogger().notice("undoToast UNDO tapped gen=%{public}ld task=%{public}s", moveUndoGeneration, record.taskID);
    const std::optional<Date> lockedStart = giveBackPinAndLock(record);

    const std::vector<ScheduledBlockRef> before = ghostBlocks_;
    std::vector<QString> backToFlow;
    const std::vector<ScheduledBlockRef> restored = weekBeforeMove(record, lockedStart, backToFlow);
    writeUndoneWeek(record, before, restored);

    moveUndoState.reset();
    setShowMoveUndoToast(false);
    setUndoMovedTaskID(std::nullopt);
    setDueTodayDragOffer(std::nullopt);

    QStringList titles;
    for (const QString& id : backToFlow) {
        schedulingLogger().notice("undo: time of %{public}s taken since the move, back to the plan", id);
        // A task deleted meanwhile is not named.
        if (const UnifiedTask* left = findTask(unifiedTasks_, id); left && !left->title().isEmpty())
            titles << left->title();
    }
    if (!titles.isEmpty())
        showWriteFailureToast(notPutBackLine(titles), true);
    replanForReminderDueDates(backToFlow);
}

std::optional<Date> MirnArch::giveBackPinAndLock(const MoveUndoState& record)
{
    const platform::Calendar current = calendar();
    // The pin and lock to give back. A task that had neither is held where it stood, unless its hard
    // clock anchor would not admit that start.
    std::optional<Date> pinnedDay;
    std::optional<Date> lockedStart;
    std::optional<double> lockedLength;
    std::shared_ptr<platform::Reminder> reminder;
    std::shared_ptr<TaskMeta> meta;
    if (const UnifiedTask* task = findTask(unifiedTasks_, record.taskID)) {
        reminder = task->reminder();
        meta = task->meta();
    }
    if (record.previousPinnedDay || record.previousLockedStartTime) {
        pinnedDay = record.previousPinnedDay;
        lockedStart = record.previousLockedStartTime;
        lockedLength = record.previousLockedDuration;
    } else if (record.preDragScheduledTime) {
        const Date before = *record.preDragScheduledTime;
        pinnedDay = current.startOfDay(before);
        lockedStart = before;
        // Held where it stood, at the length it stood there.
        for (const ScheduledBlockRef& block : record.previousSchedule) {
            if (block->taskID() == record.taskID && block->scheduledTime() == before && block->duration() > 0.0) {
                lockedLength = block->duration();
                break;
            }
        }
        const std::optional<TaskAnchor> anchor = reminder ? taskAnchor(*reminder, meta.get()) : std::nullopt;
        if (anchor
            && !anchorAdmitsStart(before, anchor->clockMinutes, anchor->earlyToleranceMin, anchor->hasHardFloor,
                                  anchor->contract == TaskAnchor::TimeContract::doneBy, schedulingPreferences(), current))
            lockedStart.reset();
        // A meeting or a fixed time laid there since the move keeps the start from coming back.
        if (lockedStart && !isStillFree(DateInterval{before, before + lockedLength.value_or(0.0)}, record.taskID))
            lockedStart.reset();
    }
    if (!reminder)
        return std::nullopt;
    if (meta) {
        meta->setPinnedDay(pinnedDay);
        meta->setLockedStartTime(lockedStart);
        meta->setLockedDuration(lockedStart ? lockedLength : std::nullopt);
    }
    if (modelContext_) {
        try {
            modelContext_->save();
        } catch (const platform::StoreError&) {
            // The pin stays in the context and reaches the file with its next save.
        }
    }
    return meta ? lockedStart : std::nullopt;
}

std::vector<ScheduledBlockRef> MirnArch::weekBeforeMove(const MoveUndoState& record, std::optional<Date> lockedStart,
                                                        std::vector<QString>& leftOut)
{
    // The week as it stood, less work finished since.
    std::set<QString> completedIDs;
    for (const UnifiedTask& task : unifiedTasks_) {
        if (task.isCompleted())
            completedIDs.insert(task.id());
    }
    std::vector<ScheduledBlockRef> restored;
    for (const ScheduledBlockRef& block : record.previousSchedule) {
        if (block && !block->isCompleted && !completedIDs.contains(block->taskID()))
            restored.push_back(block);
    }
    // A block whose time a meeting or another task's fixed time has taken since is not put back over
    // it: its task goes back to the plan's flow.
    const std::vector<ScheduledBlockRef> covered = blocksWhoseTimeIsTaken(restored);
    std::erase_if(restored, [&covered](const ScheduledBlockRef& block) {
        return std::find(covered.begin(), covered.end(), block) != covered.end();
    });
    for (const ScheduledBlockRef& block : covered) {
        if (std::find(leftOut.begin(), leftOut.end(), block->taskID()) == leftOut.end())
            leftOut.push_back(block->taskID());
    }
    // The week was copied after the carry had lifted the lock off its blocks: the block at the lock given
    // back is locked again, so no replan moves it.
    if (lockedStart) {
        for (const ScheduledBlockRef& block : restored) {
            if (block->taskID() == record.taskID && block->scheduledTime() == *lockedStart)
                block->isLockedToTime = true;
        }
    }
    return restored;
}

void MirnArch::writeUndoneWeek(const MoveUndoState& record, const std::vector<ScheduledBlockRef>& before,
                               const std::vector<ScheduledBlockRef>& restored)
{
    // The week's sealed days and the day locks the undo gives back are kept together.
    const platform::DefaultsStore::Group together(defaults());
    const QString& taskID = record.taskID;
    const platform::Calendar current = calendar();
    // Marked before the plan is written, as a drop is.
    if (weekViewIsVisible_)
        pendingUserDragTaskID = taskID;
    setGhostBlocks(restored);

    std::set<Date> days;
    const auto addDaysOfTask = [&days, &taskID, &current](const std::vector<ScheduledBlockRef>& list) {
        for (const ScheduledBlockRef& block : list) {
            if (block && block->taskID() == taskID)
                days.insert(current.startOfDay(block->scheduledTime()));
        }
    };
    addDaysOfTask(before);
    addDaysOfTask(restored);
    resealDays(days, restored);
    resealBlocksForUndo(record.pushed.addedToStoredPages);

    // The moved task's own day lock goes back to the day it held before the move.
    if (record.previousLockedDay) {
        const std::optional<Date> now = lockedDay(taskID);
        if (!now || !current.isSameDay(*now, *record.previousLockedDay))
            lockTasks({taskID}, *record.previousLockedDay);
    }
    // Day locks the push released come back, unless the task was locked to a day again meanwhile.
    for (const auto& tie : record.pushed.releasedTies) {
        const auto held = std::find_if(lockedByDay.begin(), lockedByDay.end(),
                                       [&tie](const auto& entry) { return entry.second.contains(tie.first); });
        if (held != lockedByDay.end() && dateForDayKey(held->first, current))
            continue;
        lockTasks({tie.first}, tie.second);
    }

    setGeneticResults({{ScheduleSpecies::balanced, restored}});
    setReplanCount(replanCount_ + 1);
    setAffectedReplanTaskIDs({taskID});
    std::set<QString> affected = changedTaskIDs(before, restored);
    affected.insert(taskID);
    publishScheduleChange(affected, false, before, restored);
}

}  // namespace mirn
