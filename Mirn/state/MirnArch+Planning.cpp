#include "state/MirnArch.h"

#include "app/LaunchSequence.h"
#include "model/AvailabilityGap.h"
#include "model/IntentBlock.h"
#include "model/ReminderListState.h"
#include "practices/CultivationPortions.h"
#include "practices/HabitStore.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DeadlineShortfallLetters.h"
#include "letters/LetterboxStore.h"
#include "model/PersonalSpeedProfile.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/OverflowNoRoom.h"
#include "scheduling/OverflowPileIntegrity.h"
#include "state/CultivationJob.h"
#include "state/DayPlanJob.h"
#include "state/Orderings.h"
#include "state/WindowCompositionJob.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <iterator>

namespace mirn {

namespace {

std::vector<ScheduledBlockRef> startOrdered(std::vector<ScheduledBlockRef> blocks)
{
    stableSort(blocks, [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return startOrder(a, b); });
    return blocks;
}

// The time the person fixed for the task, if any: its lock, else the time typed with it.
std::optional<platform::Date> fixedStartOf(const UnifiedTask& task, platform::Date now, const platform::Calendar& calendar)
{
    const TaskMeta* meta = task.meta().get();
    if (!meta)
        return std::nullopt;
    if (const std::optional<platform::Date> locked = meta->lockedStartTime())
        return locked;
    return meta->isDoneAtByUser() ? task.doneAtStart(now, calendar) : std::nullopt;
}

// The open work a window plans: all but the excluded tasks, in their order, with exactly its room.
std::vector<UnifiedTask> windowTasksOf(const std::vector<UnifiedTask>& openWork, const std::set<QString>& excludedTaskIDs)
{
    const auto planned = [&excludedTaskIDs](const UnifiedTask& task) { return !excludedTaskIDs.contains(task.id()); };
    std::vector<UnifiedTask> tasks;
    tasks.reserve(static_cast<std::size_t>(std::count_if(openWork.begin(), openWork.end(), planned)));
    std::copy_if(openWork.begin(), openWork.end(), std::back_inserter(tasks), planned);
    return tasks;
}

}  // namespace

void MirnArch::composeAndSealWindow(int days, std::function<void(std::vector<ScheduledBlockRef>)> done)
{
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const platform::Date today = current.startOfDay(now);
    dueTodayCeilingSkippedIDs.clear();
    lastWindowPlanningFacts.reset();
    lastCompositionDropped = false;

    QPointer<MirnArch> self(this);
    const auto sealed = sealedSchedules.find(today);
    if (sealed == sealedSchedules.end()) {
        planWindow(now, days, {}, {}, {}, [self, done = std::move(done)](std::vector<ScheduledBlockRef> blocks) {
            if (!self)
                return;
            std::vector<ScheduledBlockRef> kept = self->filterSetAside(blocks);
            self->nameTimeLocksNotKept(kept);
            done(std::move(kept));
        });
        return;
    }

    // Today is sealed: its blocks stay, and the window after it is planned around them.
    std::vector<ScheduledBlockRef> todayBlocks = sealed->second;
    const auto asideDays = setAsideDaysByTask();
    if (!asideDays.empty()) {
        std::vector<ScheduledBlockRef> kept;
        for (const ScheduledBlockRef& block : todayBlocks) {
            if (blockSurvivesSetAside(*block, asideDays, current))
                kept.push_back(block);
        }
        if (kept.size() != todayBlocks.size()) {
            todayBlocks = kept;
            sealed->second = kept;
            persistSealedSchedules();
        }
    }
    // Today's sealed work that an event now lies under, or that the hours no longer hold, moves before the
    // rest is planned.
    if (moveSealedTodayOffEvents(today))
        todayBlocks = sealed->second;
    if (putSealedTodayInOrder(today))
        todayBlocks = sealedSchedules.at(today);

    auto copiesFrom = [today](const std::vector<ScheduledBlockRef>& blocks) {
        std::vector<ScheduledBlockRef> copies;
        for (const ScheduledBlockRef& block : blocks) {
            if (block->scheduledTime() >= today)
                copies.push_back(block->copy());
        }
        return copies;
    };
    const platform::Date tomorrowShifted = current.addingDays(1, today);
    if (days < 2 || !tomorrowShifted.isFinite()) {
        done(filterSetAside(startOrdered(copiesFrom(todayBlocks))));
        return;
    }
    const platform::Date tomorrow = current.startOfDay(tomorrowShifted);

    std::set<QString> pileTaskIDs;
    for (const ScheduledBlockRef& block : todayBlocks) {
        if (!block->isCalendarEvent && !block->isBreak && block->isBreathingRoom != true)
            pileTaskIDs.insert(block->taskID());
    }
    rescueDueToday(todayBlocks, pileTaskIDs, today,
                   [self, today, tomorrow, days, todayBlocks, copiesFrom, done = std::move(done)](std::vector<ScheduledBlockRef> rescued) mutable {
        if (!self)
            return;
        MirnArch& arch = *self;
        std::set<QString> rescuedIDs;
        for (const ScheduledBlockRef& block : rescued)
            rescuedIDs.insert(block->taskID());
        std::vector<ScheduledBlockRef> todayFinal = todayBlocks;
        if (!rescued.empty() && arch.scheduleEditEpoch == arch.regenStartEpoch) {
            todayFinal = mergeAddedBlocks(todayBlocks, rescued, 300.0);
            arch.sealedSchedules[today] = todayFinal;
            arch.persistSealedSchedules();
        }

        // What today leaves of each task's remaining demand decides whether the later days plan it again.
        const std::map<QString, double> plannedToday = plannedSecondsByTask(todayFinal);
        std::map<QString, double> remaining;
        std::map<QString, double> portion;
        std::optional<WeeklyPacingEngine> pacing;
        if (const auto profile = arch.ensurePersonalSpeedProfile()) {
            pacing.emplace(arch.weeklyEngine_);
            pacing->learnedDurations = profile->learnedDurationModel(arch.clock().now());
        }
        std::set<QString> fixedLater;
        for (const UnifiedTask& task : arch.openWorkTasks()) {
            if (!plannedToday.contains(task.id()))
                continue;
            if (const std::optional<platform::Date> fixed = fixedStartOf(task, arch.clock().now(), arch.calendar()); fixed && !(*fixed < tomorrow))
                fixedLater.insert(task.id());
            if (!pacing)
                continue;
            remaining[task.id()] = pacing->remainingDemandSeconds(*task.reminder(), task.meta().get());
            const std::optional<double> load = task.meta() ? task.meta()->cognitiveLoad() : std::nullopt;
            portion[task.id()] = !load ? 1500.0 : *load >= 0.7 ? 2700.0 : *load >= 0.3 ? 1500.0 : 900.0;
        }
        std::set<QString> covered = coveredTaskIDs(plannedToday, remaining, portion, 60.0);
        // A time the person fixed on a later day, or work a later sealed day holds, stands whatever today
        // holds: its task is planned on.
        for (const QString& id : fixedLater)
            covered.erase(id);
        for (const HardReservation& share : arch.sealedDayShares(arch.schedulingPreferences()))
            covered.erase(share.taskID);
        if (!covered.empty()) {
            const std::vector<UnifiedTask> open = arch.openWorkTasks();
            const auto coveredOpen = std::count_if(open.begin(), open.end(), [&covered](const UnifiedTask& task) { return covered.contains(task.id()); });
            schedulingLogger().info("regen: today's sealed plan covers %{public}ld of the tasks; the days after it compose the rest",
                                    static_cast<qint64>(coveredOpen));
        }
        const std::map<QString, double> plannedOutside = filterKeys(plannedToday, covered, false);
        arch.planWindow(tomorrow, days - 1, {}, covered, plannedOutside,
                        [self, todayFinal, rescuedIDs, copiesFrom, done = std::move(done)](std::vector<ScheduledBlockRef> later) {
            if (!self)
                return;
            std::vector<ScheduledBlockRef> result = copiesFrom(todayFinal);
            result.insert(result.end(), later.begin(), later.end());
            std::vector<ScheduledBlockRef> filtered = self->filterSetAside(startOrdered(std::move(result)));
            if (self->lastWindowPlanningFacts)
                self->lastWindowPlanningFacts->consideredTaskIDs.insert(rescuedIDs.begin(), rescuedIDs.end());
            // Today's work that was moved off the time the person gave it stays named as not fitting there.
            self->nameWorkMovedOffItsTime(todayFinal);
            self->nameTimeLocksNotKept(filtered);
            done(std::move(filtered));
        });
    });
}

// What one window plan carries from step to step: over thousands of tasks its lists are moved on,
// not copied.
struct MirnArch::WindowPlanRequest {
    platform::Date windowStart;
    int days = 0;
    std::set<QString> extraMustDoIDs;
    std::set<QString> excludedTaskIDs;
    std::map<QString, double> plannedOutsideWindow;
    SchedulingPreferencesSnapshot snapshot;
    DateInterval interval;
    std::vector<UnifiedTask> openWork;
    std::vector<UnifiedTask> windowTasks;
    // Until the plan is published, the window's list is known by its size.
    std::size_t windowTaskCount = 0;
    std::shared_ptr<const std::set<QString>> consideredIDs;
    std::optional<LearnedDurationModel> learned;
    // Started when the finished composition comes back; the publication logs how long taking it took.
    QElapsedTimer publishing;
    std::function<void(std::vector<ScheduledBlockRef>)> done;
};

void MirnArch::planWindow(platform::Date anchor, int days, const std::set<QString>& extraMustDoIDs,
                          const std::set<QString>& excludedTaskIDs, const std::map<QString, double>& plannedOutsideWindow,
                          std::function<void(std::vector<ScheduledBlockRef>)> done)
{
    const platform::Calendar current = calendar();
    WindowPlanRequest plan;
    plan.snapshot = schedulingPreferences();
    plan.windowStart = current.startOfDay(anchor);
    plan.days = days;
    plan.extraMustDoIDs = extraMustDoIDs;
    plan.excludedTaskIDs = excludedTaskIDs;
    plan.plannedOutsideWindow = plannedOutsideWindow;
    plan.done = std::move(done);
    plan.openWork = openWorkTasks();
    plan.windowTasks = windowTasksOf(plan.openWork, excludedTaskIDs);
    plan.consideredIDs = windowConsideredIDs(plan.windowTasks);

    const platform::Date lastShifted = current.addingDays(std::max(0, days - 1), plan.windowStart);
    const platform::Date lastDay = lastShifted.isFinite() ? current.startOfDay(lastShifted) : plan.windowStart;
    plan.interval = DateInterval{plan.windowStart, plan.snapshot.daySpan(lastDay, current).end};

    QPointer<MirnArch> self(this);
    auto composition = [self, plan = std::move(plan)]() mutable {
        if (self)
            self->composeWindowPlan(std::move(plan));
    };
    if (services_.compositionRunner)
        services_.compositionRunner(std::move(composition));
    else
        composition();
}

// Pass after pass plans the same thousands of tasks: their ids are sorted into a set once and shared
// while the list stays the same; the plan's facts take a copy of their own when it is published.
std::shared_ptr<const std::set<QString>> MirnArch::windowConsideredIDs(const std::vector<UnifiedTask>& windowTasks)
{
    std::vector<QString> windowIDs;
    windowIDs.reserve(windowTasks.size());
    for (const UnifiedTask& task : windowTasks)
        windowIDs.push_back(task.id());
    if (windowIDs != lastWindowIDs_ || !lastWindowConsideredIDs_) {
        lastWindowConsideredIDs_ = std::make_shared<const std::set<QString>>(windowIDs.begin(), windowIDs.end());
        lastWindowIDs_ = std::move(windowIDs);
    }
    return lastWindowConsideredIDs_;
}

// The learned durations, then the window's events, read off the main thread.
void MirnArch::composeWindowPlan(WindowPlanRequest plan)
{
    const auto profile = ensurePersonalSpeedProfile();
    if (!profile) {
        plan.done({});
        return;
    }
    plan.learned = profile->learnedDurationModel(clock().now());
    QPointer<MirnArch> self(this);
    const DateInterval interval = plan.interval;
    fetchEventSnapshotsInBackground(interval, [self, plan = std::move(plan)](std::vector<CalendarEventSnapshot> events) mutable {
        if (self)
            self->copyWindowPlanTasks(std::move(plan), std::move(events));
    });
}

// The tasks are copied first (a slice a turn over a long list), then the rest the job reads.
void MirnArch::copyWindowPlanTasks(WindowPlanRequest plan, std::vector<CalendarEventSnapshot> events)
{
    plan.windowTaskCount = plan.windowTasks.size();
    std::vector<UnifiedTask> tasks = std::move(plan.windowTasks);
    QPointer<MirnArch> self(this);
    copyTasksForComposition(std::move(tasks), [self, plan = std::move(plan), events = std::move(events)](
                                                  std::optional<std::vector<UnifiedTask>> copies, qint64 copyMs) mutable {
        if (self)
            self->runWindowPlanJob(std::move(plan), events, std::move(copies), copyMs);
    });
}

// Everything the composition reads is copied now; the worker composes from the copies while the main
// thread goes on, and the result is taken only if no newer request came meanwhile.
void MirnArch::runWindowPlanJob(WindowPlanRequest plan, const std::vector<CalendarEventSnapshot>& events,
                                std::optional<std::vector<UnifiedTask>> copies, qint64 copyMs)
{
    if (!copies) {
        schedulingLogger().notice("window composition dropped: a newer request came while its tasks were copied");
        lastCompositionDropped = true;
        plan.done({});
        return;
    }
    QElapsedTimer copying;
    copying.start();
    const std::shared_ptr<WindowCompositionJob> job =
        windowCompositionJob(DetachedTasks{std::move(*copies)}, plan.windowStart, plan.days, plan.extraMustDoIDs, plan.snapshot,
                             *plan.learned, 36000.0, {}, events, plan.plannedOutsideWindow);
    const qint64 snapshotMs = copyMs + copying.elapsed();
    job->measuresCapacities = true;
    job->gathersLetterFacts = true;
    // The job holds its own copies of the window's list: until the plan is published it is known by its
    // size, and made again from the open work for the letters.
    lastCompositionDropped = false;
    if (compositionsStopped_) {
        lastCompositionDropped = true;
        plan.done({});
        return;
    }
    auto abandon = std::make_shared<std::atomic<bool>>(false);
    compositionAbandon_ = abandon;
    job->abandon = abandon;
    const quint64 serial = compositionRequestSerial;
    QPointer<MirnArch> self(this);
    runCompositionJob(job, [self, abandon, serial, snapshotMs, plan = std::move(plan)](WindowCompositionResult& result) mutable {
        if (self)
            self->takeWindowPlan(std::move(plan), result, abandon, serial, snapshotMs);
    });
}

// The finished composition taken into the central state, unless a newer request came while it ran.
void MirnArch::takeWindowPlan(WindowPlanRequest plan, WindowCompositionResult& result,
                              const std::shared_ptr<std::atomic<bool>>& abandon, quint64 serial, qint64 snapshotMs)
{
    plan.publishing.start();
    if (compositionAbandon_ == abandon)
        compositionAbandon_.reset();
    if (result.abandoned || compositionRequestSerial != serial) {
        schedulingLogger().notice("window composition dropped: a newer request came while it ran");
        lastCompositionDropped = true;
        plan.done({});
        return;
    }
    WindowComposition composition = adoptCompositionResult(result);
    setWeekShortfallSurface(composition.weekShortfallSurface);
    setWeekShortfallMarkSurface(composition.weekShortfallMarkSurface);
    lastWindowShortfallIDs.assign(composition.windowShortfallIDs.begin(), composition.windowShortfallIDs.end());
    setLastUnplacedTaskIDs(std::vector<QString>(composition.unplacedIDs.begin(), composition.unplacedIDs.end()));
    if (composition.todayEdgeDeferredSnapshot) {
        todayEdgeDeferredSnapshot =
            std::vector<QString>(composition.todayEdgeDeferredSnapshot->begin(), composition.todayEdgeDeferredSnapshot->end());
    }
    publishWindowPlan(std::move(plan), std::move(composition), snapshotMs, result.composedMs);
}

// The deadline letters written and the plan handed on; over a long list composed on the worker, in
// turns of their own.
void MirnArch::publishWindowPlan(WindowPlanRequest plan, WindowComposition composition, qint64 snapshotMs, qint64 composedMs)
{
    const bool offMain = static_cast<bool>(services_.compositionWorker);
    const bool deferred = offMain && plan.windowTaskCount >= kDeferredPublicationTasks;
    auto composed = std::make_shared<WindowComposition>(std::move(composition));
    if (!deferred)
        updateShortfallLetters(*composed, windowTasksOf(plan.openWork, plan.excludedTaskIDs), plan.openWork, plan.excludedTaskIDs,
                               plan.snapshot);
    // The publication holds the only reference, so that the window's lists are freed where it lets them
    // go: on a pooled thread, not at the end of this turn.
    const WindowComposition* const taken = composed.get();
    QPointer<MirnArch> self(this);
    auto publish = [self, composed = std::move(composed), offMain, snapshotMs, composedMs, publishing = plan.publishing, openWork = plan.openWork,
                    consideredIDs = std::move(plan.consideredIDs), done = std::move(plan.done)]() mutable {
        if (!self)
            return;
        self->lastWindowPlanningFacts = WindowPlanningFacts{std::move(openWork), *consideredIDs};
        // Another composition dropped meanwhile must not mark this one as dropped.
        self->lastCompositionDropped = false;
        done(std::move(composed->blocks));
        schedulingLogger().info("window composition: copied in %{public}ld ms, composed in %{public}ld ms, "
                                "taken in %{public}ld ms",
                                snapshotMs, composedMs, static_cast<qint64>(publishing.elapsed()));
        if (offMain)
            WindowCompositionJob::releaseOffMain(std::move(composed));
    };
    if (!deferred) {
        publish();
        return;
    }
    // Over a long list the composition is taken in, its deadline letters are written and its plan is
    // published in three turns, in that order, before anything else the pass does.
    platform::nextTurn(this, [self, taken, openWork = std::move(plan.openWork), excludedTaskIDs = std::move(plan.excludedTaskIDs),
                              snapshot = plan.snapshot, publish = std::move(publish)]() mutable {
        if (!self)
            return;
        self->updateShortfallLetters(*taken, windowTasksOf(openWork, excludedTaskIDs), openWork, excludedTaskIDs, snapshot);
        platform::nextTurn(self.data(), std::move(publish));
    });
}

std::vector<ScheduledBlockRef> MirnArch::blocks(platform::Date day)
{
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(day);
    const platform::Date todayStart = current.startOfDay(clock().now());

    std::vector<ScheduledBlockRef> list;
    // A sealed entry decides by its presence, also when it is empty.
    if (const auto sealed = sealedSchedules.find(dayStart); sealed != sealedSchedules.end()) {
        for (const ScheduledBlockRef& block : sealed->second) {
            if (!block->isCompleted)
                list.push_back(block);
        }
    } else if (dayStart == todayStart) {
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            if (!block->isCompleted && current.isSameDay(block->scheduledTime(), todayStart))
                list.push_back(block);
        }
    } else {
        const auto& byDay = ghostBlocksByDay(current);
        if (const auto entry = byDay.find(dayStart); entry != byDay.end()) {
            for (const ScheduledBlockRef& block : entry->second) {
                if (!block->isCompleted)
                    list.push_back(block);
            }
        }
    }

    const auto asideDays = setAsideDaysByTask();
    if (!asideDays.empty()) {
        std::erase_if(list, [&](const ScheduledBlockRef& block) { return !blockSurvivesSetAside(*block, asideDays, current); });
    }
    // A past day shows only what can no longer move.
    if (dayStart < todayStart)
        std::erase_if(list, [&](const ScheduledBlockRef& block) { return isDraggable(*block, dayStart); });
    return list;
}

std::vector<ScheduledBlockRef> MirnArch::filterSetAside(const std::vector<ScheduledBlockRef>& blocks)
{
    const auto asideDays = setAsideDaysByTask();
    if (asideDays.empty())
        return blocks;
    const platform::Calendar current = calendar();
    std::vector<ScheduledBlockRef> kept;
    for (const ScheduledBlockRef& block : blocks) {
        if (blockSurvivesSetAside(*block, asideDays, current))
            kept.push_back(block);
    }
    return kept;
}

bool MirnArch::canSetAside(const QString& taskID, platform::Date day) const
{
    const UnifiedTask* task = firstListedTask(taskID);
    if (!task)
        return true;
    const platform::Calendar current = calendar();
    const auto due = task->dueDate(current);
    if (!due)
        return true;
    // Not on or after the due day: the task must still get done in time.
    return current.startOfDay(*due) > current.startOfDay(day);
}

std::map<QString, std::set<platform::Date>> MirnArch::setAsideDaysByTask() const
{
    std::map<QString, std::set<platform::Date>> byTask;
    if (setAsideByDay.empty())
        return byTask;
    const platform::Calendar current = calendar();
    for (const auto& [key, ids] : setAsideByDay) {
        const auto day = dateForDayKey(key, current);
        if (!day)
            continue;
        for (const QString& id : ids) {
            if (canSetAside(id, *day))
                byTask[id].insert(*day);
        }
    }
    return byTask;
}

bool MirnArch::blockSurvivesSetAside(const ScheduledBlock& block, const std::map<QString, std::set<platform::Date>>& asideDays,
                                     const platform::Calendar& calendar)
{
    if (asideDays.empty() || block.isCompleted || !isPlainWorkBlock(block))
        return true;
    const auto entry = asideDays.find(block.taskID());
    if (entry == asideDays.end())
        return true;
    return !entry->second.contains(calendar.startOfDay(block.scheduledTime()));
}

}  // namespace mirn

// ---- The scheduling view of the open tasks and the locks in force

namespace mirn {

namespace {

constexpr double kPlanningDailyCeiling = 36000.0;
constexpr double kLockHoldSeconds = 7200.0;

bool isPlanningTaskBlock(const ScheduledBlock& block)
{
    return isWorkBlock(block) && !block.isCompleted;
}

std::optional<platform::Date> planningHorizonEnd(const platform::Calendar& calendar, platform::Date startOfToday)
{
    const platform::Date end = calendar.addingDays(14, startOfToday);
    if (!end.isFinite())
        return std::nullopt;
    return calendar.startOfDay(end);
}

}  // namespace

std::vector<UnifiedTask> MirnArch::incompleteTasks() const
{
    std::vector<UnifiedTask> open;
    for (const UnifiedTask& task : unifiedTasks_) {
        if (!task.isCompleted())
            open.push_back(task);
    }
    return open;
}

std::vector<UnifiedTask> MirnArch::openWorkTasks() const
{
    const UserPreferences prefs = preferences();
    // The list is held through a whole composition: it is made in one pass, with exactly its room.
    const auto isOpen = [&prefs](const UnifiedTask& task) { return isOpenWork(task, prefs); };
    std::vector<UnifiedTask> open;
    open.reserve(static_cast<std::size_t>(std::count_if(unifiedTasks_.begin(), unifiedTasks_.end(), isOpen)));
    std::copy_if(unifiedTasks_.begin(), unifiedTasks_.end(), std::back_inserter(open), isOpen);
    return open;
}

bool MirnArch::isOpenWork(const UnifiedTask& task, const UserPreferences& prefs)
{
    if (task.isCompleted())
        return false;
    const QString list = task.listIdentifier();
    return !prefs.justReminderListIDs.contains(list) && !prefs.hiddenTasksPageListIDs.contains(list);
}

std::set<platform::Date> MirnArch::committedDaysAhead() const
{
    const platform::Calendar current = calendar();
    const platform::Date startOfToday = current.startOfDay(clock().now());
    std::set<platform::Date> days;
    const auto end = planningHorizonEnd(current, startOfToday);
    if (!end)
        return days;
    for (const auto& [day, blocks] : sealedSchedules) {
        if (!(startOfToday < day && day < *end))
            continue;
        bool counts = !blocks.empty();
        if (!counts) {
            const auto locks = lockedByDay.find(current.dayKey(day));
            counts = locks != lockedByDay.end() && !locks->second.empty();
        }
        if (counts)
            days.insert(current.startOfDay(day));
    }
    return days;
}

std::set<QString> MirnArch::tasksSealedDayKeeps(platform::Date day) const
{
    std::set<QString> keep;
    if (const auto sealed = sealedSchedules.find(day); sealed != sealedSchedules.end()) {
        for (const ScheduledBlockRef& block : sealed->second)
            keep.insert(block->taskID());
    }
    if (const auto locked = lockedByDay.find(calendar().dayKey(day)); locked != lockedByDay.end())
        keep.insert(locked->second.begin(), locked->second.end());
    return keep;
}

std::map<QString, platform::Date> MirnArch::lockedDayByTask() const
{
    std::map<QString, platform::Date> held;
    if (lockedByDay.empty())
        return held;
    const platform::Calendar current = calendar();
    const platform::Date startOfToday = current.startOfDay(clock().now());
    const auto end = planningHorizonEnd(current, startOfToday);
    if (!end)
        return held;
    // Day keys sort as dates, so the earliest lock of a task comes first.
    std::vector<std::pair<platform::Date, const std::set<QString>*>> days;
    QSet<QString> lockedIDs;
    for (const auto& [key, ids] : lockedByDay) {
        const auto parsed = dateForDayKey(key, current);
        if (!parsed)
            continue;
        const platform::Date day = current.startOfDay(*parsed);
        if (day < startOfToday || !(day < *end))
            continue;
        days.emplace_back(day, &ids);
        lockedIDs.unite(QSet<QString>(ids.begin(), ids.end()));
    }
    // The first open task of each locked id, found in one walk: an evening's lock-in holds a few
    // tasks of tens of thousands, and this runs on every pass.
    const UserPreferences prefs = preferences();
    QHash<QString, const UnifiedTask*> tasks;
    for (const UnifiedTask& task : unifiedTasks_) {
        if (lockedIDs.contains(task.id()) && !tasks.contains(task.id()) && isOpenWork(task, prefs))
            tasks.insert(task.id(), &task);
    }
    const auto aside = setAsideDaysByTask();
    for (const auto& [day, ids] : days) {
        for (const QString& id : *ids) {
            if (held.contains(id))
                continue;
            const UnifiedTask* task = tasks.value(id);
            if (!task)
                continue;
            if (const auto asideDays = aside.find(id); asideDays != aside.end() && asideDays->second.contains(day))
                continue;
            if (const auto due = task->dueDate(current); due && current.startOfDay(*due) < day)
                continue;
            if (DeadlineFeasibility::remainingSeconds(*task->reminder(), task->meta().get()) > kLockHoldSeconds)
                continue;
            held[id] = day;
        }
    }
    return held;
}

std::vector<ScheduledBlockRef> MirnArch::blocksForNextDays()
{
    const platform::Calendar current = calendar();
    const platform::Date todayStart = current.startOfDay(clock().now());
    std::vector<ScheduledBlockRef> all;
    for (int offset = 0; offset < 14; ++offset) {
        const platform::Date day = current.addingDays(offset, todayStart);
        if (!day.isFinite())
            continue;
        const std::vector<ScheduledBlockRef> dayBlocks = blocks(current.startOfDay(day));
        all.insert(all.end(), dayBlocks.begin(), dayBlocks.end());
    }
    return all;
}

// ---- Window composition over the central state

MirnArch::WindowComposition MirnArch::composeWindow(const std::vector<UnifiedTask>& tasks, platform::Date windowStart, int days,
                                                    const std::set<QString>& extraMustDoIDs,
                                                    const SchedulingPreferencesSnapshot& preferences,
                                                    const std::optional<LearnedDurationModel>& learnedDurations,
                                                    double dailyCeilingSeconds,
                                                    const WeeklyPacingEngine::DayCapacities& capacities,
                                                    const std::vector<CalendarEventSnapshot>& events,
                                                    const std::map<QString, double>& plannedOutsideWindow)
{
    const std::shared_ptr<WindowCompositionJob> job = windowCompositionJob(
        DetachedTasks{WindowCompositionJob::detachedTasks(tasks)}, windowStart, days, extraMustDoIDs, preferences,
        learnedDurations, dailyCeilingSeconds, capacities, events, plannedOutsideWindow);
    WindowCompositionResult result = job->run();
    return adoptCompositionResult(result);
}

std::shared_ptr<WindowCompositionJob> MirnArch::windowCompositionJob(DetachedTasks tasks, platform::Date windowStart,
                                                                     int days, const std::set<QString>& extraMustDoIDs,
                                                                     const SchedulingPreferencesSnapshot& preferences,
                                                                     const std::optional<LearnedDurationModel>& learnedDurations,
                                                                     double dailyCeilingSeconds,
                                                                     const WeeklyPacingEngine::DayCapacities& capacities,
                                                                     const std::vector<CalendarEventSnapshot>& events,
                                                                     const std::map<QString, double>& plannedOutsideWindow)
{
    auto job = std::make_shared<WindowCompositionJob>();
    WindowCompositionInput& input = job->input;
    input.composeRuns = composeRunsEnabled();
    input.tasks = std::move(tasks.copies);
    input.windowStart = windowStart;
    input.days = days;
    input.extraMustDoIDs = extraMustDoIDs;
    input.preferences = preferences;
    input.learnedDurations = learnedDurations;
    input.dailyCeilingSeconds = dailyCeilingSeconds;
    input.capacities = capacities;
    input.events = events;
    input.plannedOutsideWindow = plannedOutsideWindow;
    input.setAsideDaysByTask = setAsideDaysByTask();
    input.lockedDayByTask = lockedDayByTask();
    input.committedDays = committedDaysAhead();
    for (const platform::Date day : input.committedDays)
        input.tasksKeptOnCommittedDays[day] = tasksSealedDayKeeps(day);
    input.sealedShares = sealedDayShares(preferences);
    input.mustDoTaskIDs = mustDoTaskIDs_;
    input.weekendOverride = weekendOverrideForCurrentWeek_;
    input.workAheadEnabled = workAheadEnabled();
    input.dueTodayCeilingSkippedIDs = dueTodayCeilingSkippedIDs;
    input.previousWork = keptInDayOrder(shownWork());
    // The intent blocks of the window's days, read from the object store here.
    const platform::Calendar current = calendar();
    const platform::Date first = current.startOfDay(windowStart);
    // Practice time comes from the same pacing a single day plan asks, once per calendar week of the
    // window; only paced practices get portions.
    const std::vector<Habit>& practices = habitStore().habits();
    if (std::any_of(practices.begin(), practices.end(), [](const Habit& habit) { return habit.isPaced; })) {
        // The window's events are in hand: the pacing measures its days from them, not from another read.
        const platform::Date lastShifted = current.addingDays(std::max(0, days - 1), first);
        const platform::Date lastDay = lastShifted.isFinite() ? current.startOfDay(lastShifted) : first;
        weeklyEngine_.heldEvents = std::make_shared<const std::vector<CalendarEventSnapshot>>(events);
        weeklyEngine_.heldEventsSpan = DateInterval{first, preferences.daySpan(lastDay, current).end};
        const platform::Date end = current.addingDays(std::max(0, days), first);
        for (platform::Date weekStart = first; weekStart.isFinite() && weekStart < end;) {
            const int count = cultivationDayCount(weekStart, current);
            for (auto& [day, portions] : cultivationPortionsByDay(weekStart, count))
                job->practicePortionsByDay[day] = std::move(portions);
            weekStart = current.startOfDay(current.addingDays(count, weekStart));
        }
        weeklyEngine_.heldEvents.reset();
    }
    for (int i = 0; i < std::max(0, days); ++i) {
        const platform::Date shifted = current.addingDays(i, first);
        if (!shifted.isFinite())
            continue;
        const platform::Date day = current.startOfDay(shifted);
        std::vector<std::shared_ptr<IntentBlock>> copies;
        for (const std::shared_ptr<IntentBlock>& intent : intentBlocks(day))
            copies.push_back(intent ? platform::PersistentModel::detachedCopy(*intent) : nullptr);
        job->intentBlocksByDay[day] = std::move(copies);
    }
    job->engine = std::make_shared<const SchedulingEngine>(*schedulingEngine_);
    job->pacing = weeklyEngine_;
    job->now = clock().now();
    job->calendar = current;
    return job;
}

void MirnArch::copyTasksForComposition(std::vector<UnifiedTask> tasks,
                                       std::function<void(std::optional<std::vector<UnifiedTask>>, qint64)> done)
{
    const std::size_t slice = std::max<std::size_t>(1, compositionCopySlice);
    if (tasks.size() <= slice) {
        QElapsedTimer copying;
        copying.start();
        std::vector<UnifiedTask> copies = WindowCompositionJob::detachedTasks(tasks);
        done(std::move(copies), copying.elapsed());
        return;
    }
    // The slices copy the live reminders and records turn by turn. A change to them meanwhile comes with
    // a request for a new plan, which makes this copy stale as it would make a running composition stale.
    struct Copying {
        std::vector<UnifiedTask> tasks;
        std::vector<UnifiedTask> copies;
        std::size_t next = 0;
        quint64 serial = 0;
        qint64 copyMs = 0;
        std::function<void(std::optional<std::vector<UnifiedTask>>, qint64)> done;
    };
    auto copying = std::make_shared<Copying>();
    copying->copies.reserve(tasks.size());
    copying->tasks = std::move(tasks);
    copying->serial = compositionRequestSerial;
    copying->done = std::move(done);
    QPointer<MirnArch> self(this);
    auto step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakStep = step;
    *step = [self, copying, weakStep, slice] {
        if (!self)
            return;
        if (self->compositionRequestSerial != copying->serial || self->compositionsStopped_) {
            copying->done(std::nullopt, copying->copyMs);
            return;
        }
        QElapsedTimer timer;
        timer.start();
        const std::size_t to = std::min(copying->next + slice, copying->tasks.size());
        WindowCompositionJob::appendDetached(copying->copies, copying->tasks, copying->next, to);
        copying->next = to;
        copying->copyMs += timer.elapsed();
        if (copying->next < copying->tasks.size()) {
            if (std::shared_ptr<std::function<void()>> again = weakStep.lock())
                platform::nextTurn(self.data(), [again] { (*again)(); });
            return;
        }
        copying->tasks = {};
        copying->done(std::move(copying->copies), copying->copyMs);
    };
    (*step)();
}

MirnArch::WindowComposition MirnArch::adoptCompositionResult(WindowCompositionResult& result)
{
    schedulingEngine_->adoptResults(*result.engine);
    ++compositionsAdopted_;
    WindowComposition composition = std::move(result.composition);
    composition.weekShortfallMarkSurface = weekShortfallMark(composition.weekShortfallSurface);
    return composition;
}

void MirnArch::runCompositionJob(std::shared_ptr<WindowCompositionJob> job, std::function<void(WindowCompositionResult&)> finish)
{
    if (!services_.compositionWorker) {
        WindowCompositionResult result = job->run();
        finish(result);
        return;
    }
    QPointer<MirnArch> self(this);
    auto deliver = std::make_shared<std::function<void(WindowCompositionResult&)>>(std::move(finish));
    services_.compositionWorker([self, job = std::move(job), deliver] {
        auto result = std::make_shared<WindowCompositionResult>(job->run());
        auto hand = [self, deliver, result]() mutable {
            if (self)
                (*deliver)(*result);
            // The engine copy and the rest of the result are freed away from the main thread.
            WindowCompositionJob::releaseOffMain(std::move(result));
        };
        // Back to the main thread, unless the job was run there.
        QCoreApplication* const application = QCoreApplication::instance();
        if (!application || QThread::currentThread() == application->thread())
            hand();
        else
            QMetaObject::invokeMethod(application, std::move(hand), Qt::QueuedConnection);
    });
}

void MirnArch::noteCompositionRequest()
{
    ++compositionRequestSerial;
    if (compositionAbandon_)
        compositionAbandon_->store(true);
}

void MirnArch::abandonCompositions()
{
    // What the evening chose holds through the quit: it is committed in place before the plans stop.
    settleEveningCommits();
    compositionsStopped_ = true;
    noteCompositionRequest();
    if (dayPlansAbandon_)
        dayPlansAbandon_->store(true);
}

void MirnArch::updateShortfallLetters(const WindowComposition& composition, const std::vector<UnifiedTask>& windowTasks,
                                      const std::vector<UnifiedTask>& openWork, const std::set<QString>& excludedTaskIDs,
                                      const SchedulingPreferencesSnapshot& preferences)
{
    // A replan's no-room letters still waiting for their turn came before this plan: they are written first.
    flushReplanNoRoomLetters();
    const platform::Date now = clock().now();
    const platform::Calendar current = calendar();
    const auto edge = schedulingEngine_->effectiveEdge(now, preferences, current);
    if (edge && now > *edge)
        return;
    const auto& answer = composition.assignmentResult.horizonAllocatorAnswer;
    LetterboxStore& store = activeLetterbox();
    // Without a shortfall in the forecast and without a deadline line standing there is nothing to write
    // or take down: the plan of the letters is not asked for, nor are thousands of ids gathered for it.
    const QString prefix = QString::fromLatin1(ShortfallLetters::kKeyPrefix);
    const std::vector<Letter>& standing = store.letters();
    if ((!answer || answer->forecast.shortfalls.empty())
        && std::none_of(standing.begin(), standing.end(),
                        [&](const Letter& letter) { return letter.producerKey && letter.producerKey->startsWith(prefix); }))
        return;
    // The letters read the titles of the tasks the forecast's shortfalls name, and whether the tasks of
    // the deadline lines standing were considered and are open: only those are looked for, in one walk of
    // the window's tasks and one of the open work, not every task's id sorted into a set.
    std::set<QString> standingTasks;
    for (const Letter& letter : standing) {
        if (letter.producerKey && letter.producerKey->startsWith(prefix))
            standingTasks.insert(letter.producerKey->mid(prefix.size()));
    }
    // The worker read the titles from the job's copies of these very tasks, in this order: each stands
    // while the task at its index still has that id and that title.
    const WindowLetterFacts* const prepared = composition.letterFacts.get();
    bool titlesHold = prepared && prepared->windowTaskCount == windowTasks.size();
    if (titlesHold) {
        auto index = prepared->indexes.begin();
        for (const auto& [id, title] : prepared->titles) {
            const UnifiedTask& task = windowTasks[*index++];
            if (task.id() != id || task.title() != title) {
                titlesHold = false;
                break;
            }
        }
    }
    QSet<QString> titled;
    if (answer && !titlesHold) {
        for (const auto& shortfall : answer->forecast.shortfalls)
            titled.insert(shortfall.projectID);
    }
    std::map<QString, QString> titles;
    std::optional<std::set<QString>> consideredAsked{std::in_place};
    std::optional<std::set<QString>> openAsked{std::in_place};
    const bool titlesWanted = !titled.isEmpty();
    if (titlesWanted || (answer && !standingTasks.empty())) {
        for (const UnifiedTask& task : windowTasks) {
            if (titlesWanted && titled.contains(task.id()))
                titles.emplace(task.id(), task.title());
            if (answer && !standingTasks.empty() && standingTasks.contains(task.id()))
                consideredAsked->insert(task.id());
        }
    }
    const std::map<QString, QString>& titleByID = titlesHold ? prepared->titles : titles;
    if (!standingTasks.empty()) {
        if (answer) {
            for (const QString& id : excludedTaskIDs) {
                if (standingTasks.contains(id))
                    consideredAsked->insert(id);
            }
        }
        for (const UnifiedTask& task : openWork) {
            if (!task.isCompleted() && standingTasks.contains(task.id()))
                openAsked->insert(task.id());
        }
    }
    ShortfallLetters::Plan changes;
    if (answer)
        changes = ShortfallLetters::plan(answer->forecast.shortfalls, titleByID, standing, now, consideredAsked, openAsked, current);
    else
        changes.removedKeys = ShortfallLetters::takeDownAll(standing, *consideredAsked, openAsked);
    if (!changes.added.empty() || !changes.removedKeys.isEmpty())
        store.merge(changes.added, QSet<QString>(changes.removedKeys.begin(), changes.removedKeys.end()));
}

// ---- The due-today rescue

bool MirnArch::hasNoDayBeforeItsDue(const UnifiedTask& task) const
{
    const platform::Calendar current = calendar();
    const std::optional<platform::Date> due = task.dueDate(current);
    const platform::Date tomorrow = startOfTomorrow();
    if (!due || !due->isFinite() || current.startOfDay(*due) < tomorrow)
        return false;
    // Work with a time or a day of its own is held there, not by today's pile.
    const TaskMeta* meta = task.meta().get();
    if (schedulingEngine_->anchoredDay(task) || (meta && (meta->lockedStartTime() || meta->pinnedDay())) || lockedDay(task.id()))
        return false;
    const std::set<platform::Date> committed = committedDaysAhead();
    const platform::Date dueDay = current.startOfDay(*due);
    for (platform::Date day = tomorrow; !(dueDay < day); day = current.startOfDay(current.addingDays(1, day))) {
        if (!day.isFinite() || !committed.contains(day))
            return false;
        const auto sealed = sealedSchedules.find(day);
        if (sealed != sealedSchedules.end()
            && std::any_of(sealed->second.begin(), sealed->second.end(), [&](const ScheduledBlockRef& block) { return block->taskID() == task.id(); }))
            return false;
    }
    return true;
}

MirnArch::PileFilter MirnArch::sealedPileFilter(const std::vector<UnifiedTask>& candidates, const std::set<QString>& pileTaskIDs,
                                                platform::Date now, const platform::Calendar& calendar,
                                                const std::function<bool(const UnifiedTask&)>& noDayBeforeItsDue)
{
    std::vector<PileIntegrity::Candidate> pileCandidates;
    pileCandidates.reserve(candidates.size());
    for (const UnifiedTask& task : candidates)
        pileCandidates.push_back(PileIntegrity::Candidate::make(task, now, calendar));
    const auto decisions = PileIntegrity::decide(pileCandidates, pileTaskIDs, now, calendar);
    PileFilter result;
    for (const UnifiedTask& task : candidates) {
        const auto decision = decisions.find(task.id());
        if (decision == decisions.end() || decision->second.kind == PileIntegrity::Decision::Case::allowedSilently) {
            result.allowed.push_back(task);
        } else if (decision->second.kind == PileIntegrity::Decision::Case::deferredToTomorrow) {
            if (noDayBeforeItsDue && noDayBeforeItsDue(task))
                result.allowed.push_back(task);
            else
                result.deferredIDs.push_back(task.id());
        } else {
            result.allowed.push_back(task);
            result.names[task.id()] = decision->second.reason;
        }
    }
    return result;
}

// What the rescue of work due today fits and how, gathered on the main thread before the day's events
// are read.
struct MirnArch::DueTodayRescue {
    std::vector<ScheduledBlockRef> todayBlocks;
    platform::Date today;
    std::vector<UnifiedTask> eligible;
    std::set<QString> eligibleIDs;
    std::map<QString, QString> names;  // the pile filter's words for the eligible work
    LearnedDurationModel learned;
    SchedulingPreferencesSnapshot preferences;
    DateInterval span;
    bool workAhead = false;
    // A day closed in the person's hours is forced only what is due on it or what they put on it
    // themselves, as the pacing hands a closed day only that: a timed task missed on an earlier day
    // is not pushed onto it at its old clock time.
    bool closedToday = false;
    std::set<QString> chosenToday;
    // What the sealed days after today hold of each eligible task: that work stands there, so today
    // takes only the rest.
    std::map<QString, double> heldAhead;
};

namespace {

// A forced block of the task at `start`, drafted and marked as the urgent override it is.
ScheduledBlockRef forcedDueTodayBlock(const UnifiedTask& task, platform::Date start, double seconds,
                                      std::optional<platform::Date> due, std::optional<platform::Date> edge)
{
    const platform::Reminder& reminder = *task.reminder();
    const TaskMeta* meta = task.meta().get();
    ScheduledBlockRef block = ScheduledBlock::make(task.id(), start, SchedulingState::suggested, seconds, 100.0,
                                                   QStringLiteral("due-today-force-place"));
    block->setDraftState(DraftState::drafted);
    block->isUrgentOverride = true;
    block->cognitiveLoad = meta ? meta->cognitiveLoad() : std::nullopt;
    block->taskTitle = reminder.title.isEmpty() ? std::nullopt : std::optional<QString>(reminder.title);
    block->dueDate = due;
    block->crossedEdge = edge && start + seconds > *edge;
    return block;
}

}  // namespace

// A day closed in the hours takes, from the placer as from the forcing, only what is due on it or what
// the person put on it; the rest waits for an open day.
void MirnArch::keepWhatAClosedTodayTakes(DueTodayRescue& rescue) const
{
    const platform::Calendar current = calendar();
    std::erase_if(rescue.eligible, [&](const UnifiedTask& task) {
        const std::optional<platform::Date> due = task.dueDate(current);
        const bool kept = (due && current.isSameDay(*due, rescue.today)) || rescue.chosenToday.contains(task.id());
        if (!kept)
            rescue.eligibleIDs.erase(task.id());
        return !kept;
    });
    rescue.names = filterKeys(rescue.names, rescue.eligibleIDs, true);
}

// The open work that may come onto today: not set aside from it, nor tied by the person to a later day
// (a drop there, a pinned day, a day lock).
std::vector<UnifiedTask> MirnArch::dueTodayRescueCandidates(platform::Date today) const
{
    const platform::Calendar current = calendar();
    std::set<QString> asideToday;
    for (const auto& [id, days] : setAsideDaysByTask()) {
        if (days.contains(today))
            asideToday.insert(id);
    }
    std::vector<UnifiedTask> candidates = openWorkTasks();
    const auto laterDay = [&](std::optional<platform::Date> day) { return day && current.startOfDay(*day) > today; };
    std::erase_if(candidates, [&](const UnifiedTask& task) {
        const TaskMeta* meta = task.meta().get();
        return asideToday.contains(task.id()) || laterDay(meta ? meta->lockedStartTime() : std::nullopt)
            || laterDay(meta ? meta->pinnedDay() : std::nullopt) || laterDay(lockedDay(task.id()));
    });
    return candidates;
}

// The work the rescue may fit (through the sealed pile's filter, and what is locked to today) and what it
// reads doing so; none when there is nothing to fit.
std::shared_ptr<const MirnArch::DueTodayRescue> MirnArch::gatherDueTodayRescue(const std::vector<ScheduledBlockRef>& todayBlocks,
                                                                                const std::set<QString>& pileTaskIDs,
                                                                                platform::Date today)
{
    const platform::Calendar current = calendar();
    const std::vector<UnifiedTask> candidates = dueTodayRescueCandidates(today);
    auto rescue = std::make_shared<DueTodayRescue>();
    const PileFilter pile = sealedPileFilter(candidates, pileTaskIDs, clock().now(), current,
                                             [this](const UnifiedTask& task) { return hasNoDayBeforeItsDue(task); });
    for (const UnifiedTask& task : pile.allowed) {
        if (!pileTaskIDs.contains(task.id()) && rescue->eligibleIDs.insert(task.id()).second)
            rescue->eligible.push_back(task);
    }
    rescue->names = filterKeys(pile.names, rescue->eligibleIDs, true);
    std::set<QString> lockedToday;
    for (const auto& [id, day] : lockedDayByTask()) {
        if (current.isSameDay(day, today))
            lockedToday.insert(id);
    }
    for (const UnifiedTask& task : candidates) {
        if (lockedToday.contains(task.id()) && !pileTaskIDs.contains(task.id()) && rescue->eligibleIDs.insert(task.id()).second)
            rescue->eligible.push_back(task);
    }
    const auto profile = rescue->eligible.empty() ? nullptr : ensurePersonalSpeedProfile();
    if (rescue->eligible.empty() || !profile)
        return nullptr;
    rescue->todayBlocks = todayBlocks;
    rescue->today = today;
    rescue->learned = profile->learnedDurationModel(clock().now());
    rescue->preferences = schedulingPreferences();
    rescue->span = rescue->preferences.daySpan(today, current);
    rescue->workAhead = workAheadEnabled();
    rescue->closedToday = rescue->preferences.availability.day(today, rescue->preferences.availabilityExceptions, current).isClosed();
    // A day lock alone opens no closed day, as the week's planning opens none for it: only a time or a
    // pinned day the person set holds one.
    const platform::Date now = clock().now();
    for (const UnifiedTask& task : rescue->eligible) {
        const TaskMeta* meta = task.meta().get();
        const auto onToday = [&](std::optional<platform::Date> day) { return day && current.isSameDay(*day, today); };
        // A time the person set today holds a closed day only while it is ahead: once it has passed,
        // the rest of the work is no longer theirs at a time there.
        const std::optional<platform::Date> start = meta ? meta->lockedStartTime() : std::nullopt;
        const bool chosen = onToday(start) ? *start >= now : meta && onToday(meta->pinnedDay());
        if (chosen)
            rescue->chosenToday.insert(task.id());
    }
    if (rescue->closedToday)
        keepWhatAClosedTodayTakes(*rescue);
    for (const HardReservation& share : sealedDayShares(rescue->preferences)) {
        if (rescue->eligibleIDs.contains(share.taskID))
            rescue->heldAhead[share.taskID] += share.span.duration();
    }
    return rescue->eligible.empty() ? nullptr : rescue;
}

void MirnArch::rescueDueToday(const std::vector<ScheduledBlockRef>& todayBlocks, const std::set<QString>& pileTaskIDs,
                              platform::Date today, std::function<void(std::vector<ScheduledBlockRef>)> done)
{
    const std::shared_ptr<const DueTodayRescue> rescue = gatherDueTodayRescue(todayBlocks, pileTaskIDs, today);
    if (!rescue) {
        done({});
        return;
    }
    QPointer<MirnArch> self(this);
    fetchEventSnapshotsInBackground(rescue->span, [self, rescue, done = std::move(done)](std::vector<CalendarEventSnapshot> events) {
        if (self)
            done(self->placeDueTodayRescue(*rescue, events));
    });
}

// The rescue over today's events: the day placer lays what fits around today's blocks, then what it left
// out and is due is forced into the free time left; the new blocks by start.
std::vector<ScheduledBlockRef> MirnArch::placeDueTodayRescue(const DueTodayRescue& rescue,
                                                             const std::vector<CalendarEventSnapshot>& events)
{
    SchedulingEngine& engine = *schedulingEngine_;
    const WeeklyPacingEngine::DayMap capacities =
        DeadlineFeasibility::dailyCapacities(engine, rescue.today, 1, events, rescue.preferences).pacedSeconds;

    std::vector<DateInterval> busy;
    double used = 0.0;
    for (const ScheduledBlockRef& block : rescue.todayBlocks) {
        if (block->duration() > 0.0 && block->isBreathingRoom != true)
            busy.push_back({block->scheduledTime(), block->scheduledTime() + block->duration()});
        if (!block->isBreak && block->isBreathingRoom != true && !block->isCalendarEvent && !block->isCompleted)
            used += block->duration();
    }

    const QStringList savedEdge = engine.lastDeferredByEdgeIDs;
    DayPlacementRequest request;
    request.tasks = rescue.eligible;
    request.day = rescue.today;
    request.composeRuns = composeRunsEnabled();
    request.extraBusyIntervals = busy;
    request.capacityByDay = capacities;
    request.dailyCeilingSeconds = kPlanningDailyCeiling;
    request.secondsAlreadyUsed = used;
    request.ignoresWorkAheadCap = rescue.workAhead;
    request.preferences = rescue.preferences;
    request.learnedDurations = rescue.learned;
    // The rescued tasks' fixed times stand where the free time holds them, whatever the hours: none is
    // forced elsewhere as ordinary work.
    const std::vector<HardReservation> ahead = fixedTimesAhead(rescue.today, rescue.preferences, events);
    std::vector<HardReservation> fixed = ahead;
    std::erase_if(fixed, [&](const HardReservation& reservation) { return !rescue.eligibleIDs.contains(reservation.taskID); });
    markOverStandingFixedTimes(fixed, ahead);
    request.holdFixedTimes(std::move(fixed));
    for (const auto& [id, seconds] : rescue.heldAhead)
        request.windowSecondsByTask[id] += seconds;
    const std::vector<ScheduledBlockRef> placed = engine.placeDay(events, request);
    engine.lastDeferredByEdgeIDs = savedEdge;

    std::vector<ScheduledBlockRef> result;
    std::set<QString> placedIDs;
    double total = used;
    for (const ScheduledBlockRef& block : placed) {
        if (!rescue.eligibleIDs.contains(block->taskID()))
            continue;
        result.push_back(block);
        placedIDs.insert(block->taskID());
        total += block->duration();
        busy.push_back({block->scheduledTime(), block->scheduledTime() + block->duration()});
    }

    // Force-placement of what the placer left out and is due; it keeps clear of every meeting too,
    // also one added after today was sealed.
    for (const CalendarEventSnapshot& event : events) {
        if (!event.isAllDay && event.endDateValue > event.startDateValue)
            busy.push_back({event.startDateValue, event.endDateValue});
    }
    const int forced = forceDueTodayWork(rescue, capacities, placedIDs, busy, total, result);
    if (!result.empty()) {
        for (const ScheduledBlockRef& block : result) {
            if (const auto name = rescue.names.find(block->taskID()); name != rescue.names.end())
                explainBlock(*block, name->second);
        }
        schedulingLogger().info("due-today pile addition: %{public}ld placed on sealed today (%{public}ld force-placed) of %{public}ld eligible",
                                static_cast<qint64>(result.size()), static_cast<qint64>(forced),
                                static_cast<qint64>(rescue.eligibleIDs.size()));
    }
    return startOrdered(std::move(result));
}

// Forces what the placer left out and is due into the free time left today, under the ten-hour ceiling
// and while the person is awake; names what is due today and found no room. How many it forced.
int MirnArch::forceDueTodayWork(const DueTodayRescue& rescue, const WeeklyPacingEngine::DayMap& capacities,
                                const std::set<QString>& placedIDs, std::vector<DateInterval>& busy, double total,
                                std::vector<ScheduledBlockRef>& result)
{
    SchedulingEngine& engine = *schedulingEngine_;
    const platform::Calendar current = calendar();
    const platform::Date today = rescue.today;
    const SchedulingPreferencesSnapshot& preferences = rescue.preferences;
    // Forced work still goes only while the person is awake: a closed day stored as 0-24 h, or an
    // evening past the work end, is no room after bedtime or before waking.
    const platform::Date wake = dayMinuteDate(preferences.wakeMinute(), today, current);
    const platform::Date bedtime = std::min(rescue.span.end, dayMinuteDate(preferences.bedMinute(), today, current));
    const platform::Date floor = std::max({today, wake, clock().now() + 300.0});
    const std::optional<platform::Date> edge = engine.daylightEdge(today, preferences, current);
    const platform::Date workEnd = std::min(preferences.workEnd(today, current), bedtime);
    int forced = 0;
    int ceilingHits = 0;
    std::vector<QString> surfaced;
    for (const UnifiedTask& task : rescue.eligible) {
        if (placedIDs.contains(task.id()))
            continue;
        const platform::Reminder& reminder = *task.reminder();
        const TaskMeta* meta = task.meta().get();
        const std::optional<TaskAnchor> anchor = taskAnchor(reminder, meta);
        const std::optional<platform::Date> due = task.dueDate(current);
        const auto components = task.dueDateComponents();
        const bool timed = components && components->hour.has_value();
        if (!timed && !(due && current.isSameDay(*due, floor)))
            continue;
        const bool dueToday = due && current.isSameDay(*due, today);
        double seconds = engine.pacedSecondsForDay(reminder, meta, today, &capacities, &rescue.learned);
        if (const auto held = rescue.heldAhead.find(task.id()); held != rescue.heldAhead.end()) {
            const double owed = SchedulingEngine::remainingAfterSpent(engine.plannedDuration(reminder, meta),
                                                                      meta ? meta->portionCompletedSeconds() : 0.0);
            seconds = std::min(seconds, owed - held->second);
            if (!(seconds > 0.0))
                continue;
        }
        std::optional<platform::Date> start;
        if (!(total + seconds > kPlanningDailyCeiling)) {
            platform::Date searchFrom = floor;
            if (anchor && anchor->contract == TaskAnchor::TimeContract::doneAround)
                searchFrom = today + anchor->clockMinutes * 60.0;
            const platform::Date candidate = std::max(searchFrom, floor);
            std::vector<DateInterval> sorted;
            for (const DateInterval& interval : busy) {
                if (interval.end > interval.start)
                    sorted.push_back(interval);
            }
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
            // Bounded by today's span and bedtime: a block that would run into tomorrow is not sealed under today.
            start = DueTodayFit::forceStart(candidate, seconds, floor, workEnd, bedtime, sorted);
        }
        if (!start) {
            ++ceilingHits;
            if (dueToday)
                surfaced.push_back(task.id());
            continue;
        }
        result.push_back(forcedDueTodayBlock(task, *start, seconds, due, edge));
        busy.push_back({*start, *start + seconds});
        total += seconds;
        ++forced;
    }

    dueTodayCeilingSkippedIDs = surfaced;
    if (ceilingHits > 0) {
        schedulingLogger().notice("due-today rescue: %{public}ld left for a later day; today is at the ten-hour ceiling (due-today, surfaced: %{public}ld)",
                                  static_cast<qint64>(ceilingHits), static_cast<qint64>(surfaced.size()));
    }
    return forced;
}

// ---- One day planned alone

// The day's fixed times still ahead, as the free time holds them: the one reading of where the person's
// typed times and locks stand, for a day planned outside the window's composition.
std::vector<HardReservation> MirnArch::fixedTimesAhead(platform::Date dayStart, const SchedulingPreferencesSnapshot& preferences,
                                                       const std::vector<CalendarEventSnapshot>& events) const
{
    const FreeTimeModel freeTime = freeTimeOf({dayStart}, preferences, events, ghostBlocks_, {});
    const DayFreeTime* day = freeTime.day(dayStart);
    if (!day)
        return {};
    std::vector<HardReservation> fixed = day->reservations;
    const platform::Date now = clock().now();
    std::erase_if(fixed, [&](const HardReservation& reservation) { return reservation.span.start < now; });
    return fixed;
}

std::map<QString, double> MirnArch::secondsPlannedOnOtherDays(platform::Date besides, const std::set<QString>& excluding)
{
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(besides);
    const platform::Date today = current.startOfDay(clock().now());
    std::map<QString, double> seconds;
    const auto horizonEnd = planningHorizonEnd(current, today);
    if (!horizonEnd || dayStart < today || !(dayStart < *horizonEnd))
        return seconds;
    // A task the person added by hand to this day is wanted here, not on the days before.
    const bool handAddedHere = tasksAddedByHandDay && current.isSameDay(*tasksAddedByHandDay, dayStart);
    for (int offset = 0; offset < 14; ++offset) {
        const platform::Date shifted = current.addingDays(offset, today);
        if (!shifted.isFinite())
            continue;
        const platform::Date day = current.startOfDay(shifted);
        if (current.isSameDay(day, dayStart))
            continue;
        // A held task gives up what later days hold for it, but the days before keep their work: it
        // is owed there first, so the day planned never takes it again.
        const bool before = day < dayStart;
        for (const ScheduledBlockRef& block : blocks(day)) {
            const QString& id = block->taskID();
            const bool keptBefore = before && !(handAddedHere && tasksAddedByHandForTomorrow.contains(id));
            // A later block pinned or locked at its time is the person's own: it stays where it is.
            const bool keptAfter = !before && (block->isPinned || block->isLockedToTime);
            if (isPlanningTaskBlock(*block) && (keptBefore || keptAfter || !excluding.contains(id)))
                seconds[id] += block->duration();
        }
    }
    return seconds;
}

std::vector<QString> MirnArch::pruneWindowShortfall(const std::vector<QString>& ids, const std::vector<ScheduledBlockRef>& otherDays,
                                                    const std::vector<ScheduledBlockRef>& day, const QHash<QString, double>& owed,
                                                    double tolerance)
{
    if (ids.empty() || owed.isEmpty())
        return ids;
    // Only the listed ids that owe are weighed: the plan's other blocks are not summed.
    QHash<QString, double> covered;
    for (const QString& id : ids) {
        if (owed.contains(id))
            covered.insert(id, 0.0);
    }
    if (covered.isEmpty())
        return ids;
    for (const std::vector<ScheduledBlockRef>* blocks : {&otherDays, &day}) {
        for (const ScheduledBlockRef& block : *blocks) {
            if (!isWorkBlock(*block))
                continue;
            if (const auto slot = covered.find(block->taskID()); slot != covered.end())
                *slot += block->duration();
        }
    }
    std::vector<QString> kept;
    for (const QString& id : ids) {
        const auto owes = owed.constFind(id);
        if (owes == owed.cend() || owes.value() - covered.value(id) > tolerance)
            kept.push_back(id);
    }
    return kept;
}

std::vector<QString> MirnArch::dayUnplacedIDs(const std::vector<QString>& couldntFit, const std::vector<QString>& shortfall,
                                              const QHash<QString, bool>& nameable)
{
    std::vector<QString> ids;
    ids.reserve(couldntFit.size() + shortfall.size());
    ids.insert(ids.end(), couldntFit.begin(), couldntFit.end());
    // The shortfall can list thousands of ids: each is looked up once, by its hash, with room made once.
    QSet<QString> added;
    added.reserve(static_cast<qsizetype>(shortfall.size()));
    for (const QString& id : shortfall) {
        const auto open = nameable.constFind(id);
        if (open == nameable.cend() || !open.value() || added.contains(id))
            continue;
        added.insert(id);
        ids.push_back(id);
    }
    return ids;
}

void MirnArch::nameMovedOffItsTime(std::vector<QString>& named, const std::vector<ScheduledBlockRef>& blocks,
                                   const std::set<QString>* openIDs)
{
    // Made on the first moved block, which most plans never have: the list can hold thousands of ids.
    std::optional<QSet<QString>> seen;
    for (const ScheduledBlockRef& block : blocks) {
        // Work already done is not unplaced, wherever it was put.
        if (block->isCompleted || !isMovedOffItsTime(*block) || (openIDs && !openIDs->contains(block->taskID())))
            continue;
        if (!seen)
            seen.emplace(named.begin(), named.end());
        if (!seen->contains(block->taskID())) {
            seen->insert(block->taskID());
            named.push_back(block->taskID());
        }
    }
}

std::vector<ScheduledBlockRef> MirnArch::planDay(platform::Date day, const std::set<QString>& chosenIDs,
                                                 std::optional<double> edgeHours,
                                                 const std::optional<std::vector<CultivationPacer::CultivationPortion>>& practicePortions,
                                                 const std::set<QString>& heldIDs)
{
    const std::shared_ptr<DayPlanJob> job = dayPlanJob(day, chosenIDs, edgeHours, practicePortions, heldIDs, false);
    if (!job)
        return {};
    DayPlanResult result = job->run();
    return takeDayPlan(*job, result);
}

namespace {
void startDayPlanOnWorker(MirnArch& arch, std::shared_ptr<DayPlanJob> job, std::function<bool()> wanted,
                          std::function<void(std::optional<MirnArch::DayPlanLanding>)> done);
}  // namespace

void MirnArch::planDayOffMain(platform::Date day, const std::set<QString>& chosenIDs, const std::set<QString>& heldIDs,
                              std::function<bool()> wanted,
                              std::function<void(std::optional<DayPlanLanding>)> done)
{
    if (compositionsStopped_)
        return;
    const bool offMain = static_cast<bool>(services_.compositionWorker);
    // The practice portions are paced by the job itself, over the open work it plans.
    std::shared_ptr<DayPlanJob> job =
        dayPlanJob(day, chosenIDs, std::nullopt, std::vector<CultivationPacer::CultivationPortion>{}, heldIDs, offMain);
    if (!job) {
        done({});
        return;
    }
    std::shared_ptr<CultivationJob> cultivation = cultivationJob(day, cultivationDayCount(day, job->calendar), true);
    if (cultivation && offMain) {
        // On the worker it reads the job's engine and held events, never the calendar.
        cultivation->engine = job->engine;
        cultivation->pacing.schedulingEngine = job->engine;
        cultivation->pacing.calendarManager = nullptr;
        cultivation->capacityEngine.schedulingEngine = job->engine;
        cultivation->capacityEngine.calendarManager = nullptr;
        const platform::Calendar& current = job->calendar;
        if (const std::optional<platform::Date> last = WeeklyPacingEngine::windowDay(cultivation->dayCount - 1, current, cultivation->dayStart)) {
            const DateInterval window{cultivation->dayStart, cultivation->preferences.daySpan(*last, current).end};
            if (job->pacing.heldEvents && job->pacing.heldEventsSpan.start <= window.start && window.end <= job->pacing.heldEventsSpan.end) {
                cultivation->capacityEngine.heldEvents = job->pacing.heldEvents;
                cultivation->capacityEngine.heldEventsSpan = job->pacing.heldEventsSpan;
            } else {
                std::vector<CalendarEventSnapshot> snapshots;
                if (weeklyEngine_.calendarManager) {
                    const std::set<QString> selected(cultivation->preferences.selectedCalendarIDs.begin(),
                                                     cultivation->preferences.selectedCalendarIDs.end());
                    for (const platform::CalendarEvent& event : weeklyEngine_.calendarManager->fetchEvents(window, selected))
                        snapshots.push_back(CalendarEventSnapshot::of(event));
                }
                cultivation->capacityEngine.heldEvents = std::make_shared<const std::vector<CalendarEventSnapshot>>(std::move(snapshots));
                cultivation->capacityEngine.heldEventsSpan = window;
            }
        }
    }
    job->cultivation = std::move(cultivation);
    if (offMain) {
        if (!dayPlansAbandon_)
            dayPlansAbandon_ = std::make_shared<std::atomic<bool>>(false);
        job->abandon = dayPlansAbandon_;
    }
    runDayPlanJob(std::move(job), offMain, std::move(wanted), std::move(done));
}

void MirnArch::runDayPlanJob(std::shared_ptr<DayPlanJob> job, bool offMain, std::function<bool()> wanted,
                             std::function<void(std::optional<DayPlanLanding>)> done)
{
    if (!offMain) {
        DayPlanResult result = job->run();
        done(DayPlanLanding{takeDayPlan(*job, result), std::move(result.pacedPractices)});
        return;
    }
    // The open work is copied a slice a turn (thirty thousand tasks in one turn hold the window for
    // well over 100 ms), then planned on the worker.
    struct Copying {
        std::shared_ptr<DayPlanJob> job;
        std::size_t next = 0;
        std::function<bool()> wanted;
        std::function<void(std::optional<DayPlanLanding>)> done;
    };
    auto copying = std::make_shared<Copying>(Copying{std::move(job), 0, std::move(wanted), std::move(done)});
    copying->job->openTasks.reserve(copying->job->liveOpenTasks.size());
    QPointer<MirnArch> self(this);
    auto step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakStep = step;
    *step = [self, copying, weakStep] {
        if (!self || self->compositionsStopped_)
            return;
        if (copying->wanted && !copying->wanted()) {
            copying->done(std::nullopt);
            // The copies made so far are freed away from the main thread.
            WindowCompositionJob::releaseOffMain(std::move(copying->job));
            return;
        }
        DayPlanJob& job = *copying->job;
        const std::size_t to = std::min(copying->next + std::max<std::size_t>(1, self->compositionCopySlice), job.liveOpenTasks.size());
        WindowCompositionJob::appendDetached(job.openTasks, job.liveOpenTasks, copying->next, to);
        copying->next = to;
        if (copying->next < job.liveOpenTasks.size()) {
            if (std::shared_ptr<std::function<void()>> again = weakStep.lock())
                platform::nextTurn(self.data(), [again] { (*again)(); });
            return;
        }
        startDayPlanOnWorker(*self, std::move(copying->job), std::move(copying->wanted), std::move(copying->done));
    };
    (*step)();
}

namespace {

void startDayPlanOnWorker(MirnArch& arch, std::shared_ptr<DayPlanJob> job, std::function<bool()> wanted,
                          std::function<void(std::optional<MirnArch::DayPlanLanding>)> done)
{
    QPointer<MirnArch> self(&arch);
    arch.services().compositionWorker([self, job = std::move(job), wanted = std::move(wanted), done = std::move(done)]() mutable {
        auto result = std::make_shared<DayPlanResult>(job->run());
        auto hand = [self, job = std::move(job), result = std::move(result), wanted = std::move(wanted),
                     done = std::move(done)]() mutable {
            if (self && !result->abandoned && !self->compositionsStopped_) {
                if (wanted && !wanted())
                    done(std::nullopt);
                else
                    done(MirnArch::DayPlanLanding{self->takeDayPlan(*job, *result), std::move(result->pacedPractices)});
            }
            // The copies of the open work and the engine are freed away from the main thread.
            struct Leftovers {
                std::shared_ptr<DayPlanJob> job;
                std::shared_ptr<DayPlanResult> result;
            };
            WindowCompositionJob::releaseOffMain(std::make_shared<Leftovers>(Leftovers{std::move(job), std::move(result)}));
        };
        QCoreApplication* const application = QCoreApplication::instance();
        if (!application || QThread::currentThread() == application->thread())
            hand();
        else
            QMetaObject::invokeMethod(application, std::move(hand), Qt::QueuedConnection);
    });
}

}  // namespace

std::shared_ptr<DayPlanJob> MirnArch::dayPlanJob(platform::Date day, const std::set<QString>& chosenIDs,
                                                 std::optional<double> edgeHours,
                                                 const std::optional<std::vector<CultivationPacer::CultivationPortion>>& practicePortions,
                                                 const std::set<QString>& heldIDs, bool offMain)
{
    auto job = std::make_shared<DayPlanJob>();
    const platform::Calendar current = calendar();
    job->calendar = current;
    job->day = day;
    SchedulingPreferencesSnapshot preferences = schedulingPreferences();
    if (edgeHours)
        preferences = preferences.settingEdge(*edgeHours, day, current);
    const platform::Date dayStart = current.startOfDay(day);
    job->dayStart = dayStart;
    job->asideDays = setAsideDaysByTask();
    for (const auto& [id, days] : job->asideDays) {
        if (days.contains(dayStart))
            job->asideHere.insert(id);
    }
    std::set_difference(chosenIDs.begin(), chosenIDs.end(), job->asideHere.begin(), job->asideHere.end(),
                        std::inserter(job->chosenHere, job->chosenHere.end()));
    const DateInterval span = preferences.daySpan(dayStart, current);
    std::vector<UnifiedTask> openTasks = openWorkTasks();
    std::vector<CalendarEventSnapshot> events;
    for (const platform::CalendarEvent& event : fetchEvents(span)) {
        job->events.push_back(SchedulingEngine::dayEvent(event));
        events.push_back(CalendarEventSnapshot::of(event));
    }
    const platform::Date now = clock().now();
    job->now = now;
    job->fixedTimes = fixedTimesAhead(dayStart, preferences, events);
    job->windowStart = day < now ? dayStart : current.startOfDay(now);

    const auto profile = ensurePersonalSpeedProfile();
    if (!profile)
        return nullptr;
    job->learned = profile->learnedDurationModel(now);
    job->pacing = weeklyEngine_;
    job->pacing.setAsideDaysByTask = job->asideDays;
    job->pacing.lockedDayByTask = lockedDayByTask();
    job->pacing.confirmedDays = committedDaysAhead();
    job->weekendOverride = weekendOverrideForCurrentWeek_;
    job->must = job->chosenHere;
    job->must.insert(mustDoTaskIDs_.begin(), mustDoTaskIDs_.end());
    if (const auto sealed = sealedSchedules.find(dayStart); sealed != sealedSchedules.end() && dayStart == current.startOfDay(now)) {
        std::set<QString> pile;
        for (const ScheduledBlockRef& block : sealed->second) {
            if (isWorkBlock(*block))
                pile.insert(block->taskID());
        }
        job->sealedPile = std::move(pile);
    }
    std::set<QString> heldHere;
    std::set_difference(heldIDs.begin(), heldIDs.end(), job->asideHere.begin(), job->asideHere.end(),
                        std::inserter(heldHere, heldHere.end()));
    job->elsewhere = secondsPlannedOnOtherDays(dayStart, heldHere);

    // Practice portions come from the caller (a day that keeps its practice blocks passes them), else
    // from the cultivation pacer for this day. A practice the day already holds an intent block for is
    // not placed twice.
    job->intents = intentBlocks(dayStart);
    const QStringList intentPracticeIDs = SchedulingEngine::practiceIDs(job->intents);
    const std::set<QString> intentPractices(intentPracticeIDs.begin(), intentPracticeIDs.end());
    for (const CultivationPacer::CultivationPortion& portion : practicePortions ? *practicePortions : cultivationPortions(dayStart)) {
        if (!intentPractices.contains(portion.practiceID))
            job->portions.push_back(portion);
    }
    job->preferences = std::move(preferences);
    job->composeRuns = composeRunsEnabled();
    job->workAhead = workAheadEnabled();
    job->dailyCeilingSeconds = kPlanningDailyCeiling;
    job->lockHoldSeconds = kLockHoldSeconds;
    if (!offMain) {
        job->openTasks = std::move(openTasks);
        job->engine = schedulingEngine_;
        return job;
    }
    job->liveOpenTasks = std::move(openTasks);  // copied into `openTasks` by the caller
    detachDayPlanJob(*job, current);
    return job;
}

// Away from the main thread the job reads only its own copies: of the intent blocks, of the engine on
// a stopped clock, and of the events the window's capacities are measured from.
void MirnArch::detachDayPlanJob(DayPlanJob& job, const platform::Calendar& current) const
{
    for (std::shared_ptr<IntentBlock>& intent : job.intents)
        intent = intent ? platform::PersistentModel::detachedCopy(*intent) : nullptr;
    job.clock = std::make_shared<platform::ManualClock>(job.now);
    job.engine = std::make_shared<SchedulingEngine>(schedulingEngine_->detachedCopy(*job.clock, current));
    const platform::Date first = current.startOfDay(job.windowStart);
    if (const std::optional<platform::Date> last = WeeklyPacingEngine::windowDay(13, current, first)) {
        const DateInterval window{first, job.preferences.daySpan(*last, current).end};
        std::vector<CalendarEventSnapshot> snapshots;
        if (weeklyEngine_.calendarManager) {
            const std::set<QString> selected(job.preferences.selectedCalendarIDs.begin(), job.preferences.selectedCalendarIDs.end());
            for (const platform::CalendarEvent& event : weeklyEngine_.calendarManager->fetchEvents(window, selected))
                snapshots.push_back(CalendarEventSnapshot::of(event));
        }
        job.pacing.heldEvents = std::make_shared<const std::vector<CalendarEventSnapshot>>(std::move(snapshots));
        job.pacing.heldEventsSpan = window;
    }
    job.pacing.calendarManager = nullptr;
    job.pacing.schedulingEngine = job.engine;
}

std::vector<ScheduledBlockRef> MirnArch::takeDayPlan(DayPlanJob& job, DayPlanResult& result)
{
    if (job.engine != schedulingEngine_) {
        schedulingEngine_->lastDeferredByEdgeIDs = result.deferredByEdgeIDs;
        schedulingEngine_->lastUnplacedTaskIDs = result.unplacedIDs;
        schedulingEngine_->lastDeferredByCapIDs = result.deferredByCapIDs;
        schedulingEngine_->lastSessionCeilingDeferredIDs = result.sessionCeilingDeferredIDs;
        schedulingEngine_->lastCalendarOverlapDroppedIDs = result.calendarOverlapDroppedIDs;
    }
    if (!result.pileDeferredIDs.empty()) {
        schedulingLogger().info("sealed-pile filter: %{public}ld deferred to tomorrow ids=%{public}s",
                                static_cast<qint64>(result.pileDeferredIDs.size()),
                                QStringList(result.pileDeferredIDs.begin(), result.pileDeferredIDs.end()).join(QLatin1Char(',')));
    }
    accountDayShortfall(job, result);
    return std::move(result.blocks);
}

void MirnArch::accountDayShortfall(DayPlanJob& job, DayPlanResult& result)
{
    // The walks over the open work and the window's due dates were made with the plan, on the worker
    // when it ran there; what is left reads the central state.
    const platform::Calendar& current = job.calendar;
    const std::vector<ScheduledBlockRef>& dayBlocks = result.blocks;
    const platform::Date dayStart = job.dayStart;
    std::vector<ScheduledBlockRef> otherDays;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (!current.isSameDay(block->scheduledTime(), dayStart))
            otherDays.push_back(block);
    }
    const std::set<QString>& openIDs = result.openIDs;
    lastWindowShortfallIDs = pruneWindowShortfall(lastWindowShortfallIDs, otherDays, dayBlocks, result.owed, 300.0);
    const platform::Date windowEnd = result.windowEnd;
    std::vector<QString> unplaced = dayUnplacedIDs(result.couldntFit, lastWindowShortfallIDs, result.nameable);
    // Work a day moved off the time the person gave it stays named: one day's accounting, or another
    // day's plan, does not take the name away.
    std::vector<ScheduledBlockRef> plan;
    plan.reserve(dayBlocks.size() + otherDays.size());
    plan.insert(plan.end(), dayBlocks.begin(), dayBlocks.end());
    plan.insert(plan.end(), otherDays.begin(), otherDays.end());
    nameMovedOffItsTime(unplaced, plan, &openIDs);
    setLastUnplacedTaskIDs(unplaced);
    nameTimeLocksNotKept(plan);
    // Taken, not copied: thousands of tasks and ids the job and its result no longer need. The facts
    // they replace are let go of away from the main thread.
    if (lastWindowPlanningFacts && lastWindowPlanningFacts->tasks.size() >= kDeferredShortfallAuditTasks)
        WindowCompositionJob::releaseOffMain(std::make_shared<WindowPlanningFacts>(std::move(*lastWindowPlanningFacts)));
    lastWindowPlanningFacts = WindowPlanningFacts{job.liveOpenTasks.empty() ? std::move(job.openTasks) : std::move(job.liveOpenTasks),
                                                  std::move(result.openIDs)};
    if (!unplaced.empty()) {
        const QString end = QDateTime::fromSecsSinceEpoch(static_cast<qint64>(windowEnd.timeIntervalSince1970()), Qt::UTC)
                                .toString(Qt::ISODate);
        // A long list names its first ids only, as the window's does: at 30,000 tasks the whole list made
        // a line of 700 kB, formatted and stored on the main thread at every landing.
        constexpr std::size_t kNamedIDs = 50;
        const std::size_t named = std::min(unplaced.size(), kNamedIDs);
        const QString more = unplaced.size() > kNamedIDs
            ? QStringLiteral(" (and %1 more)").arg(static_cast<qint64>(unplaced.size() - kNamedIDs))
            : QString();
        schedulingLogger().notice("day shortfall: %{public}ld couldn't-fit ids=%{public}s%{public}s windowEnd=%{public}s beyondFiltered=%{public}ld",
                                  static_cast<qint64>(unplaced.size()),
                                  QStringList(unplaced.begin(), unplaced.begin() + static_cast<std::ptrdiff_t>(named)).join(QLatin1Char(',')),
                                  more, end, static_cast<qint64>(result.dueBeyond));
    }
    if (dayStart == current.startOfDay(clock().now()))
        todayEdgeDeferredSnapshot = std::vector<QString>(result.deferredByEdgeIDs.begin(), result.deferredByEdgeIDs.end());
}

// ---- Merge, coverage, re-pour epochs and the anchor test

std::vector<ScheduledBlockRef> MirnArch::mergeAddedBlocks(const std::vector<ScheduledBlockRef>& dayBlocks,
                                                          const std::vector<ScheduledBlockRef>& added, double minimumPieceSeconds)
{
    if (added.empty())
        return dayBlocks;
    std::vector<DateInterval> addedIntervals;
    for (const ScheduledBlockRef& block : added) {
        if (block->duration() > 0.0)
            addedIntervals.push_back({block->scheduledTime(), block->scheduledTime() + block->duration()});
    }
    std::vector<ScheduledBlockRef> merged;
    for (const ScheduledBlockRef& block : dayBlocks) {
        if (block->isBreathingRoom != true || !(block->duration() > 0.0)) {
            merged.push_back(block);
            continue;
        }
        std::vector<DateInterval> pieces{{block->scheduledTime(), block->scheduledTime() + block->duration()}};
        for (const DateInterval& cut : addedIntervals) {
            std::vector<DateInterval> next;
            for (const DateInterval& piece : pieces) {
                if (cut.end <= piece.start || cut.start >= piece.end) {
                    next.push_back(piece);
                    continue;
                }
                if (cut.start > piece.start)
                    next.push_back({piece.start, cut.start});
                if (cut.end < piece.end)
                    next.push_back({cut.end, piece.end});
            }
            pieces = std::move(next);
        }
        for (const DateInterval& piece : pieces) {
            const double length = piece.end - piece.start;
            if (length < minimumPieceSeconds)
                continue;
            ScheduledBlockRef copy = block->copy(length);
            copy->setScheduledTime(piece.start);
            merged.push_back(copy);
        }
    }
    merged.insert(merged.end(), added.begin(), added.end());
    return startOrdered(std::move(merged));
}

std::set<QString> MirnArch::coveredTaskIDs(const std::map<QString, double>& planned, const std::map<QString, double>& remaining,
                                           const std::map<QString, double>& minimumPortion, double floorTolerance)
{
    std::set<QString> covered;
    for (const auto& [id, seconds] : planned) {
        const auto portion = minimumPortion.find(id);
        const double tolerance = std::max(portion == minimumPortion.end() ? 0.0 : portion->second, floorTolerance);
        const auto demand = remaining.find(id);
        const bool short_ = demand != remaining.end() && std::isfinite(demand->second) && demand->second > tolerance
            && seconds < demand->second - tolerance;
        if (!short_)
            covered.insert(id);
    }
    return covered;
}

std::map<QString, double> MirnArch::plannedSecondsByTask(const std::vector<ScheduledBlockRef>& blocks)
{
    std::map<QString, double> seconds;
    for (const ScheduledBlockRef& block : blocks) {
        if (isPlanningTaskBlock(*block))
            seconds[block->taskID()] += block->duration();
    }
    return seconds;
}

std::map<QString, int> MirnArch::repourEpochsSettled(const std::map<QString, int>& epochs) const
{
    std::map<QString, int> settled;
    for (const auto& entry : epochs) {
        if (entry.second <= regenStartEpoch)
            settled.insert(entry);
    }
    return settled;
}

std::map<QString, int> MirnArch::repourEpochsPending(const std::map<QString, int>& epochs) const
{
    std::map<QString, int> pending;
    for (const auto& entry : epochs) {
        if (entry.second > regenStartEpoch)
            pending.insert(entry);
    }
    return pending;
}

bool MirnArch::anchorAdmitsStart(platform::Date start, int clockMinutes, int earlyToleranceMin, bool hasHardFloor, bool isDoneBy,
                                 const SchedulingPreferencesSnapshot& preferences, const platform::Calendar& calendar)
{
    if (!hasHardFloor)
        return true;
    const platform::Date dayStart = calendar.startOfDay(start);
    platform::Date previous = calendar.addingDays(-1, dayStart);
    previous = previous.isFinite() ? calendar.startOfDay(previous) : dayStart;
    const platform::Date reference = start < preferences.workEnd(previous, calendar) ? previous : dayStart;
    const double minute = std::floor((start - reference) / 60.0);
    if (isDoneBy)
        return minute <= clockMinutes;
    return minute >= clockMinutes - earlyToleranceMin;
}

}  // namespace mirn
