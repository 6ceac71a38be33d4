/*
 * Decides when the plan is laid again and tends to what surrounds such a pass. Triggers go through
 * a gate and a folding of bursts before a pass runs. Around the passes, started work is cut where
 * a locked time begins, and tasks that could not keep their time are added to the list of unplaced
 * ones. Today's sealed schedule can be checked against work owed now and, if it is out of order,
 * planned and sealed again. The methods share the unified tasks, the planned blocks, the sealed
 * days and the unplaced list.
 */
#include "state/MirnArch.h"

#include "app/LaunchSequence.h"
#include "letters/LetterboxStore.h"
#include "model/ReminderListState.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayOrder.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <set>
#include <utility>

namespace mirn {

namespace {

constexpr platform::TimeInterval kReplanCoalesceSeconds = 0.6;

QString replanShortID(const QString& taskID)
{
    return taskID.left(8);
}

}  // namespace

std::set<QString> MirnArch::nonWorkTaskIDs() const
{
    const UserPreferences prefs = preferences();
    std::set<QString> lists = prefs.justReminderListIDs;
    lists.insert(prefs.hiddenTasksPageListIDs.begin(), prefs.hiddenTasksPageListIDs.end());
    // With no such lists there is nothing to look up, and the tasks need no scan.
    if (lists.empty())
        return {};
    return ReminderListSets::taskIDs(unifiedTasks_, lists);
}

FreeTimeModel MirnArch::freeTimeOf(const std::set<platform::Date>& days, const SchedulingPreferencesSnapshot& preferences,
                                   const std::vector<CalendarEventSnapshot>& events, const std::vector<ScheduledBlockRef>& shown,
                                   const std::map<platform::Date, std::vector<DateInterval>>& held) const
{
    // Only open work of the work lists holds a fixed time.
    const std::set<QString> nonWork = nonWorkTaskIDs();
    std::vector<UnifiedTask> open;
    for (const UnifiedTask& task : unifiedTasks_) {
        if (task.meta() && !task.isCompleted() && !nonWork.contains(task.id()))
            open.push_back(task);
    }
    const std::vector<WindowCompositionInput::PreviousWork> previous = WindowComposer::previousWorkOf(shown);
    FreeTimeModel::Sources sources;
    // The sources point at this method's arguments and locals, and the lambda below refers to a
    // local too, so they must not be used once it returns.
    sources.preferences = &preferences;
    sources.events = &events;
    sources.busyIntervalsByDay = &held;
    sources.tasks = &open;
    sources.heldSpan = [&previous](const QString& taskID, platform::Date start) -> std::optional<DateInterval> {
        for (const WindowCompositionInput::PreviousWork& work : previous) {
            // The start must match exactly and the work must carry a share; otherwise the task
            // holds no span at that time.
            if (work.share && work.span.start == start && work.taskID == taskID)
                return work.span;
        }
        return std::nullopt;
    };
    return FreeTimeModel::build(*schedulingEngine_, sources, std::vector<std::optional<platform::Date>>(days.begin(), days.end()));
}

void MirnArch::replan(const ReplanTrigger& trigger, bool coalesce, bool persist)
{
    // 1. Gate: small early finishes and edits that change nothing of the placement start no pass.
    if (const auto* early = std::get_if<ReplanTrigger::TaskCompletedEarly>(&trigger.value); early && early->minutesSaved < 5.0)
        return;
    if (const auto* edit = std::get_if<ReplanTrigger::TaskMetaEdited>(&trigger.value); edit && !edit->scheduleRelevantChanged)
        return;
    // A trigger of the task's own (edited, finished, removed) says its record changed in place: a plan
    // composed from it as it was is stale, whichever days it changes.
    if (!trigger.ownTaskIDs().empty())
        ++taskEditSerial;

    // 2. A burst for one task folds into this pass and one trailing pass 0.6 s later.
    if (const std::optional<QString> taskID = coalesce ? trigger.coalescedTaskID() : std::nullopt) {
        const platform::Date moment = clock().now();
        // One task is remembered at a time. Triggers for A, B and A in quick succession each run
        // at once, because B has replaced A by the time A returns.
        if (lastNewTaskReplanID == *taskID && lastNewTaskReplanAt
            && moment.timeIntervalSince(*lastNewTaskReplanAt) < kReplanCoalesceSeconds) {
            // With triggers at 0.0, 0.2 and 0.4 s, the first runs, the second books a pass for 0.8
            // s and the third ends here. The booked pass keeps the trigger and the persist flag of
            // the call that booked it.
            if (newTaskReplanTrailingPending.contains(*taskID))
                return;
            newTaskReplanTrailingPending.insert(*taskID);
            clock().scheduleAfter(kReplanCoalesceSeconds, this,
                                  [self = QPointer<MirnArch>(this), trigger, persist, id = *taskID] {
                                      // The mark is cleared before replanning. If another pass for
                                      // the task ran shortly before, the call below folds again
                                      // and must be free to book a new trailing pass.
                                      if (!self || self->newTaskReplanTrailingPending.erase(id) == 0)
                                          return;
                                      self->replan(trigger, true, persist);
                                  });
            return;
        }
        lastNewTaskReplanID = *taskID;
        lastNewTaskReplanAt = moment;
    }
    runReplanPass(trigger, persist);
}

// Shortens the running work block so that it ends where the next locked time of another task
// begins, and returns the running task's identifier. Nothing changes when no work is running, the
// block is not among today's, or no lock falls inside it.
std::optional<QString> MirnArch::cutStartedBlockAtNextLock(std::vector<ScheduledBlockRef>& todayBlocks, platform::Date now)
{
    const ScheduledBlockRef started = activeTimerBlock_;
    if (!started || !isWorkBlock(*started) || started->isCompleted || !(started->scheduledTime() < now))
        return std::nullopt;
    const auto slot = std::find(todayBlocks.begin(), todayBlocks.end(), started);
    if (slot == todayBlocks.end())
        return std::nullopt;
    // Started work brought to now would otherwise push the lock off the time the person gave it.
    std::optional<platform::Date> lock;
    for (const UnifiedTask& task : unifiedTasks_) {
        const std::optional<platform::Date> at = task.meta() ? task.meta()->lockedStartTime() : std::nullopt;
        // The lock must lie strictly between now and the block's end. For a block from 9:00 to
        // 10:00 at 9:20, locks at 9:30 and 9:45 both qualify; the earlier wins and the block is
        // cut to 30 minutes.
        if (!at || task.id() == started->taskID() || task.reminder()->isCompleted || !(*at > now) || !(*at < started->endTime()))
            continue;
        if (!lock || *at < *lock)
            lock = *at;
    }
    if (!lock)
        return std::nullopt;
    const ScheduledBlockRef cut = started->copy(*lock - started->scheduledTime());
    *slot = cut;
    // The day's list and the running timer get the same cut block, so neither goes on with the old
    // length. The local reference still holds the uncut one, which the log needs for the seconds
    // taken off: 1800 in the example above.
    setActiveTimerBlock(cut);
    schedulingLogger().notice("started block cut at a lock: task=%{public}s seconds=%{public}ld", replanShortID(started->taskID()),
                              static_cast<qint64>(started->endTime() - *lock));
    return started->taskID();
}

void MirnArch::nameWorkMovedOffItsTime(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<QString> named = lastUnplacedTaskIDs_;
    nameMovedOffItsTime(named, blocks);
    // The list is set again only when its length has changed, which spares a needless update.
    if (named.size() != lastUnplacedTaskIDs_.size())
        setLastUnplacedTaskIDs(named);
}

void MirnArch::nameTimeLocksNotKept(const std::vector<ScheduledBlockRef>& blocks)
{
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    // Locks count from just after now until the start of the day 14 days after today. On the 1st,
    // a lock late on the 14th is checked and one at midnight on the 15th is not.
    const platform::Date horizon = current.addingDays(14, current.startOfDay(now));
    // Looked up per locked task: a scan of the plan and of the named list for each would grow with
    // the square of the tasks.
    std::optional<QHash<QString, std::vector<platform::Date>>> workStarts;
    std::optional<QSet<QString>> seen;
    std::vector<QString> named = lastUnplacedTaskIDs_;
    for (const UnifiedTask& task : unifiedTasks_) {
        const std::optional<platform::Date> lock = task.meta() ? task.meta()->lockedStartTime() : std::nullopt;
        if (!lock || !(*lock > now) || !(*lock < horizon) || task.reminder()->isCompleted)
            continue;
        // The tables are filled at the first lock that qualifies, so a plan with no such lock
        // costs no more than the walk over the tasks.
        if (!workStarts) {
            workStarts.emplace();
            for (const ScheduledBlockRef& block : blocks) {
                if (isWorkBlock(*block))
                    (*workStarts)[block->taskID()].push_back(block->scheduledTime());
            }
            seen.emplace(named.begin(), named.end());
        }
        const auto starts = workStarts->constFind(task.id());
        // Kept means that a work block of the task starts at exactly the locked time; one that
        // starts a minute later does not count.
        const bool kept = starts != workStarts->cend() && std::find(starts->begin(), starts->end(), *lock) != starts->end();
        if (!kept && !seen->contains(task.id())) {
            seen->insert(task.id());
            named.push_back(task.id());
        }
    }
    if (named.size() != lastUnplacedTaskIDs_.size())
        setLastUnplacedTaskIDs(named);
}

// Lays a sealed today again when work in it stands ahead of work owed now, and tells whether it
// did. Blocks that have ended or are not plain work are left out of the comparison, while a single
// task locked to today leaves the whole day as it is.
bool MirnArch::putSealedTodayInOrder(platform::Date today)
{
    const auto sealed = sealedSchedules.find(today);
    if (sealed == sealedSchedules.end())
        return false;
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    std::vector<ScheduledBlockRef> rest;
    for (const ScheduledBlockRef& block : sealed->second) {
        if (!isPlainWorkBlock(*block) || !(block->endTime() > now))
            continue;
        // What the person locked in for today stands as they chose it.
        if (const std::optional<platform::Date> locked = lockedDay(block->taskID()); locked && current.isSameDay(*locked, today))
            return false;
        rest.push_back(block);
    }
    const double ahead = secondsAheadOfOwedNow(rest, today, current);
    // Zero seconds ahead means the order already holds, so the seal stays.
    if (!(ahead > 0.0))
        return false;
    schedulingLogger().notice("sealed today: %{public}ld s of work ahead of work owed now, laid again", static_cast<qint64>(ahead));
    replanToday(ReplanTrigger::staleTodayReflow());
    return true;
}

void MirnArch::replanToday(const ReplanTrigger& trigger)
{
    // The planned blocks are read after this call, so that the seal below takes today as the pass
    // left it. When the gate or the folding ends the call early, today is sealed with the blocks
    // as they stand.
    replan(trigger, true, false);
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    std::vector<ScheduledBlockRef> todays;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (current.isSameDay(block->scheduledTime(), today))
            todays.push_back(block);
    }
    sealDay(todays, today, std::nullopt, true);
}

}  // namespace mirn
