/*
 * Takes in changes that come from outside the program, to reminders and to calendar events, and
 * adapts the plan to them. A throttled signal starts a pass that copies facts about the old task
 * list, reads the list again, has the two compared and carries out what the comparison names:
 * removals, then additions, then edits. The baseline it compares with also takes in the program's
 * own writes, so that these do not count as outside edits. Everything is chained through
 * callbacks, with a QPointer to notice that the object went away in between. A list that starts or
 * stops counting as work goes through the same dropping and placing.
 */
#include "state/MirnArch.h"

#include "state/ExternalChange.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <memory>
#include <vector>

namespace mirn {

namespace {

using Step = std::function<void(std::function<void()> next)>;

// Runs asynchronous steps one after the other, then `done`.
void runInOrder(std::shared_ptr<std::vector<Step>> steps, std::size_t index, std::function<void()> done)
{
    // Reached at once for an empty list, otherwise after the last step has called its `next`.
    // `done` may be empty.
    if (index >= steps->size()) {
        if (done)
            done();
        return;
    }
    Step step = (*steps)[index];
    // Each step must call `next` exactly once. Without that call the chain stops there and `done`
    // does not run; a second call would run the later steps again, with `done` already moved out.
    // The callback shares ownership of the list, so the steps live as long as one of them is
    // pending.
    step([steps, index, done = std::move(done)]() mutable { runInOrder(steps, index + 1, std::move(done)); });
}

// Shortens an ID for log lines; one with fewer than eight characters comes back whole.
QString shortID(const QString& taskID)
{
    return taskID.left(8);
}

}  // namespace

// ---- Observation and the change pass --------------------------------------------------------

void MirnArch::observeStoreChanges()
{
    // Dropping the earlier connection lets this method run again without each change being
    // reported twice.
    disconnect(calendarChangeObserver);
    calendarChangeThrottle = std::make_unique<platform::Throttler>(
        clock(), kStoreChangeThrottleSeconds, [this] { platform::postTo(this, [this] { runStoreChangePass(); }); }, this);
    // The list as first read is what the first pass compares with.
    disconnect(storeChangeBaselineWatch_);
    // Takes the baseline once only: it does nothing while no list has been read (revision 0) or
    // when a baseline exists. After success it cuts its own connection, so later list changes do
    // not overwrite the baseline; from then on the passes and the program's own writes move it.
    const auto takeBaseline = [this] {
        if (storeChangeBaseline_ || unifiedTasksRevision == 0)
            return;
        storeChangeBaseline_ = std::make_shared<std::vector<TaskChangeFacts>>(taskChangeFacts(unifiedTasks_));
        disconnect(storeChangeBaselineWatch_);
    };
    // Tried at once, since the list may already be loaded; only if it is not does the signal have
    // to bring the baseline later.
    takeBaseline();
    if (!storeChangeBaseline_)
        storeChangeBaselineWatch_ = connect(this, &MirnArch::unifiedTasksChanged, this, takeBaseline);
    // Listeners hear of every change as it comes; only the costly pass goes through the throttle.
    calendarChangeObserver = connect(&calendarManager(), &CalendarManager::calendarDidChange, this, [this] {
        Q_EMIT calendarStoreChanged();
        calendarChangeThrottle->trigger();
    });
}

// Lays a write of the program's own over the stored baseline and over the old facts of every pass
// still reading. Both are needed: a running pass compares with its own copy, so a write put into
// the baseline alone would look like an outside edit to that pass.
void MirnArch::moveStoreChangeBaseline(const QString& taskID, const std::optional<TaskChangeFacts>& written)
{
    if (taskID.isEmpty())
        return;
    if (storeChangeBaseline_)
        applyOwnWrite(*storeChangeBaseline_, taskID, written);
    // The entries are weak and expire with their pass. They are cleared out first so that the
    // check for a read under way, further down, counts live passes only.
    std::erase_if(storeChangePassesReading_, [](const auto& reading) { return reading.expired(); });
    for (const std::weak_ptr<std::vector<TaskChangeFacts>>& reading : storeChangePassesReading_) {
        if (const std::shared_ptr<std::vector<TaskChangeFacts>> before = reading.lock())
            applyOwnWrite(*before, taskID, written);
    }
    // A read under way may have gone by before the write: the pass waits for one after it.
    if (!storeChangePassesReading_.empty())
        fetchUnifiedTasks();
}

void MirnArch::runStoreChangePass(std::function<void()> done)
{
    if (unifiedTasksRevision == 0) {
        // No task list yet to compare with: the first load takes the change in, and the plan that
        // follows it places every task. Counting them all as added would plan them twice.
        fetchUnifiedTasks(std::move(done));
        return;
    }
    // Tasks of lists in either set are not work; the comparison gets both sets as one.
    const UserPreferences current = preferences();
    std::set<QString> nonWork = current.justReminderListIDs;
    nonWork.insert(current.hiddenTasksPageListIDs.begin(), current.hiddenTasksPageListIDs.end());

    // What the comparison needs is copied here, in one turn; the list itself (its reminders and records)
    // is kept for the gone tasks. Held once and shared: the read's callback is copied on its way. The
    // program's own writes while the read runs are laid over the facts as they are made.
    struct ListBefore {
        std::shared_ptr<std::vector<TaskChangeFacts>> facts;
        std::vector<UnifiedTask> tasks;
    };
    // The stored baseline goes before the current list, because another fetch may already have
    // brought an outside edit into `unifiedTasks_`; compared with that list, the edit would show
    // no difference and be missed. The facts are copied, so this pass and the baseline each have
    // their own.
    const auto listBefore = std::make_shared<ListBefore>(ListBefore{
        std::make_shared<std::vector<TaskChangeFacts>>(storeChangeBaseline_ ? *storeChangeBaseline_ : taskChangeFacts(unifiedTasks_)),
        unifiedTasks_});
    // Makes the facts reachable for moveStoreChangeBaseline while the read runs, without keeping
    // them alive.
    storeChangePassesReading_.push_back(listBefore->facts);

    QPointer<MirnArch> self(this);
    fetchUnifiedTasks([self, nonWork, listBefore, done = std::move(done)]() mutable {
        if (!self) {
            if (done)
                done();
            return;
        }
        MirnArch& arch = *self;
        // The read is over, so this pass signs off before its facts are moved out below. Writes
        // made from here on go to the new baseline instead.
        std::erase_if(arch.storeChangePassesReading_, [&listBefore](const auto& reading) {
            return reading.expired() || reading.lock() == listBefore->facts;
        });
        auto facts = std::make_shared<std::pair<std::vector<TaskChangeFacts>, std::vector<TaskChangeFacts>>>(
            std::move(*listBefore->facts), taskChangeFacts(arch.unifiedTasks_));
        // Set before the judgement is in: a pass that starts meanwhile then compares with this
        // list and does not report the same changes a second time.
        arch.storeChangeBaseline_ = std::make_shared<std::vector<TaskChangeFacts>>(facts->second);
        // The new list is copied into the callback, because `unifiedTasks_` may have moved on by
        // the time a worker answers, and the judgement belongs to the list it was made from.
        arch.judgeStoreChange(facts, nonWork,
                              [self, listBefore, afterTasks = arch.unifiedTasks_, done = std::move(done)](
                                  const ExternalChangeJudgement& judgement) mutable {
            if (!self) {
                if (done)
                    done();
                return;
            }
            self->carryOutStoreChange(judgement, listBefore->tasks, afterTasks, std::move(done));
        });
    });
}

void MirnArch::judgeStoreChange(const std::shared_ptr<std::pair<std::vector<TaskChangeFacts>, std::vector<TaskChangeFacts>>>& facts,
                                const std::set<QString>& nonWork, std::function<void(const ExternalChangeJudgement&)> then)
{
    // Here `then` runs before this method returns; on the worker path it runs later. Callers must
    // cope with both.
    if (compositionsStopped_ || !services_.compositionWorker) {
        then(judgeExternalChange(facts->first, facts->second, nonWork));
        return;
    }
    // Over tens of thousands of tasks the signatures and their comparison held the window for a tenth
    // of a second: they are made from the copied facts on a worker. The worker holds values only; what
    // follows (with the tasks and their records) waits here for its answer.
    const quint64 serial = ++storeChangeJudgementSerial_;
    // The callback stays in this map and only its serial travels to the worker. With judgements 7
    // and 8 both waiting, each answer finds its own callback, in whatever order they arrive.
    storeChangeJudgementsAwaited_.emplace(serial, std::move(then));
    QPointer<MirnArch> self(this);
    services_.compositionWorker([self, serial, facts, nonWork] {
        auto judged = std::make_shared<const ExternalChangeJudgement>(judgeExternalChange(facts->first, facts->second, nonWork));
        auto answer = [self, serial, judged] {
            if (!self)
                return;
            // Taking the entry out before calling it means that it runs at most once, and that the
            // callback may itself start another judgement. A serial no longer in the map is passed
            // over.
            auto awaited = self->storeChangeJudgementsAwaited_.extract(serial);
            if (awaited)
                awaited.mapped()(*judged);
        };
        // The answer touches the object and its map, so it is queued to the application's thread
        // unless it is already running there. With no application there is no event loop to queue
        // to, and it runs in place.
        QCoreApplication* const application = QCoreApplication::instance();
        if (!application || QThread::currentThread() == application->thread())
            answer();
        else
            QMetaObject::invokeMethod(application, answer, Qt::QueuedConnection);
    });
}

void MirnArch::carryOutStoreChange(const ExternalChangeJudgement& judgement, const std::vector<UnifiedTask>& beforeTasks,
                                   const std::vector<UnifiedTask>& afterTasks, std::function<void()> done)
{
    const std::vector<ExternalChangeAction>& actions = judgement.actions;
    schedulingLogger().notice("external-change: before=%{public}ld after=%{public}ld action=%{public}s",
                              static_cast<qint64>(judgement.workBefore), static_cast<qint64>(judgement.workAfter),
                              describeExternalChange(actions));
    QPointer<MirnArch> self(this);
    // The first action alone decides whether this is an events-only change, so the judgement must
    // hold at least one action.
    if (std::holds_alternative<ExternalChangeAction::EventsOnly>(actions.front().value)) {
        // Not awaited by the pass: the event check runs on its own.
        platform::postTo(this, [self] {
            if (self)
                self->handleCalendarChange();
        });
        if (done)
            done();
        return;
    }

    // Every reaction of the change, none dropped: gone tasks leave first, so that the placing and
    // replanning that follow do not plan around them.
    std::vector<QString> gone;
    std::vector<QString> added;
    std::vector<QString> edited;
    // A removal or an addition names one task, an edit a whole group. Removing A, placing B and C
    // and editing {D, E} gives three steps: one for A, one for B and C together, one for D and E.
    for (const ExternalChangeAction& action : actions) {
        if (const auto* removal = std::get_if<ExternalChangeAction::RemoveGone>(&action.value))
            gone.push_back(removal->taskID);
        else if (const auto* addition = std::get_if<ExternalChangeAction::PlaceAdded>(&action.value))
            added.push_back(addition->taskID);
        else if (const auto* edit = std::get_if<ExternalChangeAction::ReplanEdited>(&action.value))
            edited.insert(edited.end(), edit->taskIDs.begin(), edit->taskIDs.end());
    }
    auto steps = std::make_shared<std::vector<Step>>();
    for (const QString& id : gone) {
        // A gone task has to be looked up in the old list. The pointer reaches into that list,
        // which may not outlive this call, so the step keeps shared ownership of the reminder and
        // the record instead. Both are null if the old list did not have the task either.
        const UnifiedTask* previous = findTask(beforeTasks, id);
        std::shared_ptr<platform::Reminder> reminder = previous ? previous->reminder() : nullptr;
        std::shared_ptr<TaskMeta> meta = previous ? previous->meta() : nullptr;
        steps->push_back([self, id, reminder, meta](std::function<void()> next) {
            // Even with the object gone the chain goes on, so that `done` is still reached.
            if (!self)
                return next();
            self->handleGoneTask(id, reminder, meta, std::move(next));
        });
    }
    if (!added.empty()) {
        steps->push_back([self, added](std::function<void()> next) {
            if (self) {
                // Every tie is back before the first placement.
                for (const QString& id : added)
                    self->restoreLockTie(id, QString::fromLatin1(MirnArch::doneTiesKey));
                // One pass takes them all in: a folder of thousands of new tasks costs one replan.
                self->replan(ReplanTrigger::newTasksAdded(added.front(), std::vector<QString>(added.begin() + 1, added.end())),
                             true, true);
                self->composeForWorkDueLater(added);
            }
            next();
        });
    }
    if (!edited.empty()) {
        // The old due dates and the new list are copied because the step may run after the
        // judgement and the list passed in are gone.
        steps->push_back([self, edited, dues = judgement.editedDuesBefore, afterTasks](std::function<void()> next) {
            if (self)
                self->handleExternalEdits(edited, dues, afterTasks);
            next();
        });
    }
    runInOrder(steps, 0, std::move(done));
}

// ---- Outside edits ---------------------------------------------------------------------------

std::vector<QString> MirnArch::handleExternalEdits(const std::vector<QString>& taskIDs, const DueDatesByTask& dueBefore,
                                                   const std::vector<UnifiedTask>& tasks)
{
    // The list compared with holds the program's own writes: every edit named is another program's.
    if (taskIDs.empty())
        return {};
    const platform::Date now = clock().now();

    const DueDatesByTask dueAfter = dueDatesByTask(tasks, taskIDs);
    const platform::Calendar current = calendar();
    // A task not in the map, one without a due and a due that gives no finite date all count as
    // having no due date.
    auto dateOf = [&current](const DueDatesByTask& dues, const QString& id) -> std::optional<platform::Date> {
        const auto found = dues.find(id);
        if (found == dues.end() || !found->second)
            return std::nullopt;
        const std::optional<platform::Date> date = found->second->date(current.timeZone());
        return date && date->isFinite() ? date : std::nullopt;
    };
    // Work planned on a later day for a due now on another day is the week's to plan again (a cleared
    // lock's with it): today's replans never reach it, and a closed day it took for the old due keeps it no longer.
    bool freedLater = false;
    const platform::Date today = current.startOfDay(now);
    for (const QString& id : taskIDs) {
        const std::optional<platform::Date> oldDue = dateOf(dueBefore, id);
        const std::optional<platform::Date> newDue = dateOf(dueAfter, id);
        // Only the day matters: a due moved from Monday 09:00 to Monday 17:00 is skipped here and
        // just replanned below, while Monday to Wednesday, or a due gained or lost, goes on.
        if ((!oldDue && !newDue) || (oldDue && newDue && current.isSameDay(*oldDue, *newDue)))
            continue;
        freedLater = freedLater || std::any_of(ghostBlocks_.begin(), ghostBlocks_.end(), [&](const ScheduledBlockRef& block) {
            return block->taskID() == id && current.startOfDay(block->scheduledTime()) > today;
        });
        const UnifiedTask* task = findTask(tasks, id);
        if (!task || !task->meta() || !task->meta()->lockedStartTime())
            continue;
        // A lock that already sits on the new due day stays.
        const bool lockOnNewDay = newDue && current.isSameDay(*task->meta()->lockedStartTime(), *newDue);
        // With the due removed altogether there is no new day to match, so the lock is cleared as
        // well.
        if (!lockOnNewDay && clearStaleLock(id))
            schedulingLogger().notice("external-edit: stale lock cleared task=%{public}s", shortID(id));
    }

    schedulingLogger().notice("external-edit: replan n=%{public}ld", static_cast<qint64>(taskIDs.size()));
    QPointer<MirnArch> self(this);
    // One replan for each edited task, also for those whose due day did not change. The object is
    // checked again each time in case it went away during the replan before.
    for (const QString& id : taskIDs) {
        if (!self)
            break;
        replan(ReplanTrigger::taskMetaEdited(id, true), false, true);
    }
    // Runs once at most, after all the single replans, however many tasks freed a later day. The
    // empty callback means that nobody is told when it ends.
    if (self && freedLater)
        forceRegenerateSchedule({});
    return taskIDs;
}

// Takes the fixed start time off the task's record and the lock mark off its blocks, which are
// shared and so change in place. False means that the task or its record is missing and nothing
// was touched; true does not say that there was a lock, which the caller checks beforehand.
bool MirnArch::clearStaleLock(const QString& taskID)
{
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    if (!task || !task->meta())
        return false;
    task->meta()->setLockedStartTime(std::nullopt);
    auto release = [](ScheduledBlock& block) {
        block.isLockedToTime = false;
        block.conflictingEventName.reset();
    };
    const auto shown = std::find_if(ghostBlocks_.begin(), ghostBlocks_.end(),
                                    [&](const ScheduledBlockRef& block) { return block->taskID() == taskID; });
    if (shown != ghostBlocks_.end())
        release(**shown);
    for (auto& [day, blocks] : sealedSchedules) {
        for (const ScheduledBlockRef& block : blocks) {
            if (block->taskID() == taskID)
                release(*block);
        }
    }
    return true;
}

// ---- Gone tasks and list changes -------------------------------------------------------------

void MirnArch::handleGoneTask(const QString& taskID, const std::shared_ptr<platform::Reminder>& reminder,
                              const std::shared_ptr<TaskMeta>& meta, std::function<void()> done)
{
    clearSetAside(taskID);

    // The calendar manager's fresh read; a reminder it no longer has was deleted.
    const platform::Reminder* fresh = calendarManager().reminder(taskID);
    // A task leaves the open list by being completed or by being deleted; only a fresh reminder
    // marked completed tells the first from the second.
    const bool isDone = fresh && fresh->isCompleted;
    const platform::Date today = calendar().startOfDay(clock().now());
    // A completion the program made itself needs no further reaction. Without this hook every
    // completion found here is treated as an outside one.
    if (isDone && storeChangeSeams.completedByProgram && storeChangeSeams.completedByProgram(taskID, today)) {
        if (done)
            done();
        return;
    }
    // Reporting an outside completion needs the reminder from the old list; without it the task is
    // taken out of the plan like a deleted one. The tie is recorded before the unlocking lets the
    // lock go, under the key that restoreLockTie uses when a task comes back.
    if (isDone && reminder) {
        recordLockTie(taskID, QString::fromLatin1(doneTiesKey));
        unlockTask(taskID);
        if (storeChangeSeams.handleExternalCompletion)
            storeChangeSeams.handleExternalCompletion(UnifiedTask(reminder, meta));
        if (done)
            done();
        return;
    }
    unlockTask(taskID);
    dropGoneTaskFromPlan(taskID, std::move(done));
}

// Also serves tasks that still exist but whose list no longer counts as work.
void MirnArch::dropGoneTaskFromPlan(const QString& taskID, std::function<void()> done)
{
    if (storeChangeSeams.refreshNoRoomLetters)
        storeChangeSeams.refreshNoRoomLetters({taskID}, clock().now());
    // An unset hook counts as nothing removed, which leads to the lighter replan below.
    const bool removed = storeChangeSeams.dropTaskFromSchedule && storeChangeSeams.dropTaskFromSchedule(taskID);

    releaseMustDoAndTomorrow(taskID);
    markerChipIndexCache.reset();

    if (removed) {
        // The regeneration takes over `done`, so the next step in a chain waits for it; after the
        // replan below it is called directly.
        forceRegenerateSchedule(std::move(done));
        return;
    }
    replan(ReplanTrigger::taskRemoved(taskID), true, true);
    if (done)
        done();
}

void MirnArch::applyReminderListChange(ReminderListState state, const QString& listID, std::function<void()> done)
{
    const UserPreferences current = preferences();
    ReminderListSets sets{current.justReminderListIDs, current.hiddenTasksPageListIDs};
    const ReminderListSets before = sets;
    sets.set(state, listID);
    // Ends early both when the choice changes nothing and when there is nowhere to store it; only
    // the second is logged. Neither touches the plan.
    if (sets == before || !storeChangeSeams.setListState) {
        if (sets != before)
            schedulingLogger().error("list-state: no preferences manager to store the change");
        if (done)
            done();
        return;
    }
    storeChangeSeams.setListState(state, listID);
    // Work is what lies in neither set, so each side is compared as the union of the two. A list
    // that only moves from one set to the other leaves the union, and with it the work tasks,
    // unchanged.
    std::set<QString> nonWorkBefore = before.justReminders;
    nonWorkBefore.insert(before.off.begin(), before.off.end());
    std::set<QString> nonWorkAfter = sets.justReminders;
    nonWorkAfter.insert(sets.off.begin(), sets.off.end());
    reconcileWorkListChange(nonWorkBefore, nonWorkAfter, std::move(done));
}

void MirnArch::reconcileWorkListChange(const std::set<QString>& before, const std::set<QString>& after,
                                       std::function<void()> done)
{
    std::set<QString> workBefore;
    for (const UnifiedTask& task : ReminderListSets::workTasks(unifiedTasks_, before))
        workBefore.insert(task.id());
    std::set<QString> workAfter;
    for (const UnifiedTask& task : ReminderListSets::workTasks(unifiedTasks_, after))
        workAfter.insert(task.id());

    std::vector<QString> leaving;
    // set_difference needs sorted input, which std::set provides. With A, B, C as work before and
    // B, C, D after, A is leaving and D is arriving.
    std::ranges::set_difference(workBefore, workAfter, std::back_inserter(leaving));
    std::vector<QString> arriving;
    std::ranges::set_difference(workAfter, workBefore, std::back_inserter(arriving));

    QPointer<MirnArch> self(this);
    // Reached when, for example, the changed list holds no tasks. The plan is still made afresh.
    if (leaving.empty() && arriving.empty()) {
        markerChipIndexCache.reset();
        forceRegenerateSchedule(std::move(done));
        return;
    }
    auto steps = std::make_shared<std::vector<Step>>();
    for (const QString& id : leaving) {
        steps->push_back([self, id](std::function<void()> next) {
            if (!self)
                return next();
            self->dropGoneTaskFromPlan(id, std::move(next));
        });
    }
    // Added after the leaving tasks, so that the new ones are placed once those have gone. With
    // none arriving the step just passes on.
    steps->push_back([self, arriving](std::function<void()> next) {
        if (self && !arriving.empty()) {
            for (const QString& id : arriving)
                self->restoreLockTie(id, QString::fromLatin1(MirnArch::doneTiesKey));
            self->replan(ReplanTrigger::newTasksAdded(arriving.front(), std::vector<QString>(arriving.begin() + 1, arriving.end())),
                         true, true);
        }
        next();
    });
    runInOrder(steps, 0, std::move(done));
}

// ---- Calendar event changes ------------------------------------------------------------------

void MirnArch::handleCalendarChange(std::function<void()> done)
{
    const std::vector<ScheduledBlockRef> blocks = ghostBlocks_;
    if (blocks.empty() || !calendarManager().isCalendarAuthorized()) {
        if (done)
            done();
        return;
    }
    const platform::Calendar current = calendar();
    // Starting from the first block relies on the check for an empty plan above.
    platform::Date earliest = blocks.front()->scheduledTime();
    platform::Date latest = blocks.front()->endTime();
    for (const ScheduledBlockRef& block : blocks) {
        earliest = std::min(earliest, block->scheduledTime());
        latest = std::max(latest, block->endTime());
    }
    QPointer<MirnArch> self(this);
    // The span starts at midnight of the first planned day, not at its first block. Blocks today
    // 09:00 to 10:00 and tomorrow 14:00 to 15:30 ask for events from today 00:00 to tomorrow
    // 15:30.
    fetchEventsInBackground(DateInterval{current.startOfDay(earliest), latest},
                            [self, blocks, done = std::move(done)](std::vector<platform::CalendarEvent> events) mutable {
        const bool rebuild = eventChangeTouchesPlan(blocks, events);
        const auto eventBlocks =
            std::count_if(blocks.begin(), blocks.end(), [](const ScheduledBlockRef& b) { return b->isCalendarEvent; });
        schedulingLogger().notice("calendar-change: rebuild=%{bool,public}d events=%{public}ld eventBlocks=%{public}ld", rebuild,
                                  static_cast<qint64>(events.size()), static_cast<qint64>(eventBlocks));
        // If the object went away during the fetch, a needed rebuild is skipped but `done` is
        // still called below.
        if (rebuild && self) {
            self->forceRegenerateSchedule(std::move(done));
            return;
        }
        if (!rebuild)
            schedulingLogger().debug("calendar change does not intersect the scheduled window; skipping regen");
        if (done)
            done();
    });
}

}  // namespace mirn
