#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"
#include "state/Orderings.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cmath>
#include <utility>

namespace mirn {

// One run of passes: who waits for its end, and whether the pass under way has already finished
// (a pass may finish before the call that started it returns).
struct MirnArch::RegenerationRun {
    std::function<void()> done;
    bool inPass = false;
    bool passFinished = false;
};

void MirnArch::forceRegenerateSchedule(std::function<void()> done)
{
    const platform::Date now = clock().now();
    noteCompositionRequest();
    if (regenInFlight || regenTrailingPending) {
        regenTrailingPending = true;
        schedulingLogger().debug("forceRegenerateSchedule: coalesced (in-flight/trailing)");
        if (done)
            done();
        return;
    }
    if (!lastRegenCompletion) {
        runRegenerationLoop(std::move(done));
        return;
    }
    const platform::TimeInterval elapsed = now - *lastRegenCompletion;
    if (elapsed >= 0.0 && elapsed < kRegenerationSpacing) {
        regenTrailingPending = true;
        schedulingLogger().debug("forceRegenerateSchedule: coalesced (deferred to trailing run)");
        // The run starts at the spacing mark unless one is already running by then; requests until
        // then fold into it.
        clock().scheduleAfter(std::max(0.0, kRegenerationSpacing - elapsed), this, [this] {
            if (regenTrailingPending && !regenInFlight)
                runRegenerationLoop({});
        });
        if (done)
            done();
        return;
    }
    // Spaced far enough, or the clock was set back past the last completion.
    runRegenerationLoop(std::move(done));
}

void MirnArch::runRegenerationLoop(std::function<void()> done)
{
    regenInFlight = true;
    setIsSettling(true);
    regenTrailingPending = false;
    auto run = std::make_shared<RegenerationRun>();
    run->done = std::move(done);
    runPasses(run);
}

void MirnArch::runPasses(const std::shared_ptr<RegenerationRun>& run)
{
    // Passes that finish at once are run in this loop rather than by recursion, so a long series of
    // discarded passes cannot exhaust the stack.
    QPointer<MirnArch> self(this);
    for (;;) {
        run->inPass = true;
        run->passFinished = false;
        regenerateOnce([self, run] {
            run->passFinished = true;
            if (!self || run->inPass)
                return;
            if (self->continueAfterPass(run))
                self->runPasses(run);
        });
        run->inPass = false;
        if (!run->passFinished || !continueAfterPass(run))
            return;
    }
}

bool MirnArch::continueAfterPass(const std::shared_ptr<RegenerationRun>& run)
{
    if (regenTrailingPending) {
        regenTrailingPending = false;
        return true;
    }
    regenInFlight = false;
    setIsSettling(false);
    lastRegenCompletion = clock().now();
    if (auto done = std::move(run->done))
        done();
    std::vector<std::function<void()>> waiters;
    waiters.swap(regenRunWaiters);
    for (auto& waiter : waiters)
        waiter();
    return false;
}

void MirnArch::regenerateOnce(std::function<void()> done)
{
    if (services_.recordBreadcrumb)
        services_.recordBreadcrumb(QStringLiteral("schedule regenerate started"), clock().now());
    regenStartEpoch = scheduleEditEpoch;
    QElapsedTimer timer;
    timer.start();
    regenPerformInProgress = true;
    regenHasCommitted = false;

    QPointer<MirnArch> self(this);
    auto compose = [self, timer, done = std::move(done)]() mutable {
        if (!self)
            return;
        self->passTasksRevision = self->unifiedTasksRevision;
        self->passTaskEditSerial = self->taskEditSerial;
        self->passAccessMask = self->accessMask();
        schedulingLogger().info("regen: pass composes %{public}ld tasks", static_cast<qint64>(self->unifiedTasks_.size()));
        self->composeAndSealWindow(kRegenerationWindowDays, [self, timer, done = std::move(done)](std::vector<ScheduledBlockRef> blocks) mutable {
            if (!self)
                return;
            if (self->lastCompositionDropped) {
                // A newer request came while the window was composed off the main thread: its pass
                // composes again from the newer state. When quitting, nothing follows.
                self->lastWindowPlanningFacts.reset();
                if (self->compositionsStopped_)
                    self->regenTrailingPending = false;
                schedulingLogger().notice("regen-discarded: a newer request came mid-run");
            } else if (self->taskEditSerial != self->passTaskEditSerial) {
                // The tasks changed after the composition read them, perhaps only on later days, which
                // today's plan does not show: the run composes again from them as they are now.
                self->lastWindowPlanningFacts.reset();
                self->regenTrailingPending = true;
                schedulingLogger().notice("regen-discarded: the tasks changed mid-run");
            } else if (self->scheduleEditEpoch == self->regenStartEpoch) {
                self->commitPass(blocks, [self, timer, done = std::move(done)] {
                    if (!self)
                        return;
                    self->regenPerformInProgress = false;
                    schedulingLogger().notice("regen-time: ms=%{public}ld", static_cast<qint64>(timer.elapsed()));
                    if (done)
                        done();
                });
                return;
            } else {
                // Publishing would undo the edit made while composing; the edit's own request
                // composes again with it included.
                self->lastWindowPlanningFacts.reset();
                self->regenTrailingPending = true;
                schedulingLogger().notice("regen-discarded: today changed mid-run");
            }
            self->regenPerformInProgress = false;
            schedulingLogger().notice("regen-time: ms=%{public}ld", static_cast<qint64>(timer.elapsed()));
            if (done)
                done();
        });
    };
    if (unifiedTasks_.empty())
        fetchUnifiedTasks(std::move(compose));
    else if (fetchTasksInFlight)
        awaitTaskList(std::move(compose));  // a task just added is in the list being read, not yet in this one
    else
        compose();
}

void MirnArch::commitPass(const std::vector<ScheduledBlockRef>& blocks, std::function<void()> then)
{
    bannedArrivalSecondsByTask.clear();
    publishPlannedBlocks(blocks);
    regenHasCommitted = true;
    committedTasksRevision = passTasksRevision;
    committedAccessMask = passAccessMask;

    // Re-pours recorded at or before this pass's start are settled by it; later ones wait for a later
    // pass. The audit hears of the settled ones so that their shortfall letters are written afresh.
    const std::map<QString, int> settledEpochs = repourEpochsSettled(repouringTaskEpochs);
    repouringTaskEpochs = repourEpochsPending(repouringTaskEpochs);
    std::set<QString> settled;
    for (const auto& entry : settledEpochs)
        settled.insert(entry.first);
    QPointer<MirnArch> self(this);
    auto audit = [self, blocks, settled = std::move(settled), days = blocksForNextDays(), then = std::move(then)]() mutable {
        if (!self)
            return;
        self->auditDeadlineShortfall(days, settled, [self, blocks, then = std::move(then)] {
            if (!self)
                return;
            self->finishCommittedPass(blocks);
            then();
        });
    };
    if (unifiedTasks_.size() < kDeferredShortfallAuditTasks || !services_.compositionWorker) {
        audit();
        return;
    }
    // Over a long task list the publication and the audit take a turn each. The audit weighs the plan
    // as published and the facts of this pass's composition, which are kept aside until then. It is
    // queued from the next turn, so that the screens' refreshes the publication queued have that turn
    // to themselves.
    platform::nextTurn(this, [self, facts = std::exchange(lastWindowPlanningFacts, std::nullopt), audit = std::move(audit)]() mutable {
        if (!self)
            return;
        platform::nextTurn(self.data(), [self, facts = std::move(facts), audit = std::move(audit)]() mutable {
            if (!self)
                return;
            self->lastWindowPlanningFacts = std::move(facts);
            audit();
        });
    });
}

void MirnArch::finishCommittedPass(const std::vector<ScheduledBlockRef>& blocks)
{
    lastScheduleRefresh = clock().now();
    const auto calendarBlocks = std::count_if(blocks.begin(), blocks.end(), [](const ScheduledBlockRef& b) { return b->isCalendarEvent; });
    const auto habitBlocks = std::count_if(blocks.begin(), blocks.end(), [](const ScheduledBlockRef& b) { return b->isHabitBlock; });
    schedulingLogger().info("forceRegenerateSchedule done: %{public}ld blocks (%{public}ld cal, %{public}ld habit)",
                            static_cast<qint64>(blocks.size()), static_cast<qint64>(calendarBlocks),
                            static_cast<qint64>(habitBlocks));
    if (services_.recordBreadcrumb) {
        services_.recordBreadcrumb(QStringLiteral("schedule regenerate done: %1 blocks").arg(blocks.size()), clock().now());
    }

    const platform::Date todayStart = calendar().startOfDay(clock().now());
    QStringList entries;
    for (const ScheduledBlockRef& block : todayOpenWorkBlocks()) {
        const double minutes = (block->scheduledTime() - todayStart) / 60.0;
        entries.append(QStringLiteral("%1:%2m").arg(block->taskID().left(8)).arg(static_cast<qint64>(std::trunc(minutes))));
    }
    schedulingLogger().info("today-blocks: %{public}s", entries.join(QLatin1Char(' ')));

    keepRunningBlockInPlan();
    reflowStaleToday();
}

void MirnArch::keepRunningBlockInPlan()
{
    const ScheduledBlockRef running = activeTimerBlock_;
    if (!running || !isWorkBlock(*running) || running->isCompleted)
        return;
    // Under way until the person ends it, past its planned end too.
    if (!calendar().isSameDay(running->scheduledTime(), clock().now()))
        return;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (block == running)
            return;
        if (isRunningTimerBlock(*block, running) && std::abs(block->duration() - running->duration()) < 1.0) {
            // Today's plan was taken over as copies: the timer follows the copy at its place.
            setActiveTimerBlock(block);
            return;
        }
    }
    // A plan made from now has no place for the sitting under way. The person is working on it: it
    // stays where it is, and the rest of today is dealt around it as a start of the timer deals it.
    // The plan dealt the task's work afresh from now; the sitting's minutes are already in the running
    // block, so they come off the task's first open pieces and are not counted twice.
    std::vector<ScheduledBlockRef> blocks = ghostBlocks_;
    stableSort(blocks, [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return startOrder(a, b); });
    // Open pieces go first; a locked or pinned piece gives way only when they do not cover the sitting
    // (the person started that very work early, so it is the sitting under way).
    double owedBack = running->duration();
    for (const bool heldToo : {false, true}) {
        for (ScheduledBlockRef& block : blocks) {
            if (owedBack <= 0.0)
                break;
            if (!block || block->taskID() != running->taskID() || !isWorkBlock(*block) || block->isCompleted
                || block->timerProgressLogged > 0.0 || (block->isLockedToTime || block->isPinned) != heldToo)
                continue;
            const double left = block->duration() - owedBack;
            owedBack -= block->duration();
            block = left >= 60.0 ? block->copy(left) : nullptr;
        }
    }
    std::erase(blocks, nullptr);
    blocks.push_back(running);
    stableSort(blocks, [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return startOrder(a, b); });
    setGhostBlocks(blocks);
    schedulingLogger().notice("running block kept through a regeneration: task=%{public}s", running->taskID().left(8));
    replan(ReplanTrigger{ReplanTrigger::CalendarEventChanged{}}, false, true);
}

std::vector<ScheduledBlockRef> MirnArch::todayOpenWorkBlocks() const
{
    const platform::Calendar current = calendar();
    const platform::Date todayStart = current.startOfDay(clock().now());
    std::vector<ScheduledBlockRef> today;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (!block->isCompleted && isWorkBlock(*block) && current.isSameDay(block->scheduledTime(), todayStart))
            today.push_back(block);
    }
    stableSort(today, [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return startOrder(a, b); });
    return today;
}

QString MirnArch::todayPlanFingerprint() const
{
    const platform::Calendar current = calendar();
    const platform::Date todayStart = current.startOfDay(clock().now());
    std::vector<ScheduledBlockRef> blocks;
    if (const auto sealed = sealedSchedules.find(todayStart); sealed != sealedSchedules.end()) {
        blocks = sealed->second;
    } else {
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            if (current.isSameDay(block->scheduledTime(), todayStart))
                blocks.push_back(block);
        }
    }
    // Sorted lines, so that a reordering alone is no edit; whole numbers truncate toward zero.
    const auto whole = [](double value) { return std::isfinite(value) ? QString::number(static_cast<qint64>(value)) : QStringLiteral("0"); };
    const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    QStringList lines;
    for (const ScheduledBlockRef& block : blocks) {
        lines.append(QStringList{block->taskID(), whole(block->scheduledTime().timeIntervalSince1970()), whole(block->duration()),
                                 flag(block->isMustDo), flag(block->isCompleted),
                                 block->cognitiveLoad ? whole(*block->cognitiveLoad) : QStringLiteral("-1"),
                                 flag(block->isLockedToTime), flag(block->isPinned)}
                         .join(QLatin1Char('|')));
    }
    lines.sort();
    return lines.join(QLatin1Char(','));
}

void MirnArch::bumpScheduleEditEpoch()
{
    ++scheduleEditEpoch;
    noteCompositionRequest();
    // Only an edit during a pass's composition needs another pass: after the commit the edit applies
    // on top of the published plan.
    if (regenPerformInProgress && !regenHasCommitted)
        regenTrailingPending = true;
}

void MirnArch::noteTodayEdit(const QString& fingerprintBefore)
{
    if (todayPlanFingerprint() != fingerprintBefore)
        bumpScheduleEditEpoch();
}

void MirnArch::reflowStaleToday()
{
    const platform::Date now = clock().now();
    const bool anyStale = std::any_of(ghostBlocks_.begin(), ghostBlocks_.end(),
                                      [&](const ScheduledBlockRef& block) { return isStaleBlock(*block, now); });
    if (anyStale)
        replanToday(ReplanTrigger::staleTodayReflow());
}

void MirnArch::ensureTodayScheduled(std::function<void()> done)
{
    QPointer<MirnArch> self(this);
    auto afterFetch = [self, done = std::move(done)]() mutable {
        if (!self)
            return;
        MirnArch& arch = *self;
        if (arch.unifiedTasks_.empty()) {
            if (done)
                done();
            return;
        }
        const auto hasWork = [](const std::vector<ScheduledBlockRef>& blocks) {
            return std::any_of(blocks.begin(), blocks.end(), [](const ScheduledBlockRef& b) { return isWorkBlock(*b); });
        };
        if (hasWork(arch.ghostBlocks_)) {
            arch.reflowStaleToday();
            if (arch.calendarManager().isCalendarAuthorized())
                arch.refreshGhostWeekForCalendar(std::move(done));
            else if (done)
                done();
            return;
        }
        const platform::Calendar current = arch.calendar();
        const platform::Date todayStart = current.startOfDay(arch.clock().now());
        const auto sealed = arch.sealedSchedules.find(todayStart);
        if (sealed == arch.sealedSchedules.end()) {
            arch.composeAndAdopt(false, std::move(done));
            return;
        }
        if (!hasWork(sealed->second)) {
            arch.forceRegenerateSchedule(std::move(done));
            return;
        }
        if (arch.calendarManager().isCalendarAuthorized()) {
            const DateInterval span = arch.schedulingPreferences().daySpan(todayStart, current);
            if (timedEventsOverlap(arch.fetchEvents(span), sealed->second)) {
                arch.forceRegenerateSchedule(std::move(done));
                return;
            }
        }
        arch.composeAndAdopt(true, std::move(done));
    };
    if (fetchTasksInFlight) {
        // A load under way is awaited, and the decision waits until everyone else waiting for it has
        // gone on: a pass one of them asks for makes composing here needless.
        awaitTaskList([self, afterFetch = std::move(afterFetch)]() mutable {
            if (self)
                platform::postTo(self.data(), std::move(afterFetch));
        });
        return;
    }
    if (unifiedTasks_.empty())
        fetchUnifiedTasks(std::move(afterFetch));
    else
        afterFetch();
}

void MirnArch::composeAndAdopt(bool reflow, std::function<void()> done)
{
    if (regenInFlight) {
        // The pass under way publishes the whole window, today included: its plan is this one.
        if (done)
            regenRunWaiters.push_back(std::move(done));
        return;
    }
    // The same protection a regeneration pass has: an edit of today's plan made while the window was
    // composing must not be overwritten by the older composition.
    const int startEpoch = scheduleEditEpoch;
    const quint64 startTaskEdits = taskEditSerial;
    QPointer<MirnArch> self(this);
    composeAndSealWindow(kRegenerationWindowDays, [self, startEpoch, startTaskEdits, reflow,
                                                   done = std::move(done)](std::vector<ScheduledBlockRef> blocks) mutable {
        if (!self)
            return;
        if (!self->lastCompositionDropped && !self->compositionsStopped_ && self->taskEditSerial != startTaskEdits) {
            // Composed from tasks that have changed since: composed again from them as they are.
            schedulingLogger().notice("ensureTodayScheduled: composing again, the tasks changed mid-compose");
            self->composeAndAdopt(reflow, std::move(done));
            return;
        }
        if (self->lastCompositionDropped)
            schedulingLogger().notice("ensureTodayScheduled: discarded, a newer request came mid-compose");
        else if (self->scheduleEditEpoch != startEpoch)
            schedulingLogger().notice("ensureTodayScheduled: discarded, today changed mid-compose");
        else
            self->adoptComposedWindow(blocks, reflow);
        if (done)
            done();
    });
}

void MirnArch::adoptComposedWindow(const std::vector<ScheduledBlockRef>& blocks, bool reflow)
{
    const std::vector<ScheduledBlockRef> previous = ghostBlocks_;
    setGhostBlocks(blocks);
    setGeneticResults({{ScheduleSpecies::balanced, blocks}});
    lastScheduleRefresh = clock().now();
    auditDeadlineShortfall(blocksForNextDays(), {});
    publishScheduleChange({}, false, previous, blocks);
    keepRunningBlockInPlan();
    // A timer saved before the quit needs its block in the plan, which exists only from here.
    restoreFocusTimer();
    if (reflow)
        reflowStaleToday();
}

}  // namespace mirn
