#include "state/MirnArch.h"

#include "app/LaunchSequence.h"
#include "letters/LetterboxStore.h"
#include "model/PersonalSpeedProfile.h"
#include "model/ReminderListState.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/HorizonAllocator.h"

#include <QHash>
#include <QPointer>
#include <QSet>

#include <algorithm>
#include <set>
#include <utility>

namespace mirn {

namespace {

constexpr platform::TimeInterval kReplanCoalesceSeconds = 0.6;
constexpr double kMinimumPinnedPortionSeconds = 300.0;
constexpr std::size_t kRecentDecisionCount = 5;

QString replanShortID(const QString& taskID)
{
    return taskID.left(8);
}

// The task a coalesced trigger is about; none for the triggers that are never coalesced.
std::optional<QString> coalescedTaskID(const ReplanTrigger& trigger)
{
    if (const auto* added = std::get_if<ReplanTrigger::NewTaskAdded>(&trigger.value))
        return added->taskID;
    if (const auto* edited = std::get_if<ReplanTrigger::TaskMetaEdited>(&trigger.value))
        return edited->taskID;
    if (const auto* lapsed = std::get_if<ReplanTrigger::BlockLapsed>(&trigger.value))
        return lapsed->taskID;
    return std::nullopt;
}

// Whether an occurrence from `start` to `end` falls in `span`, as the event store reads a span.
bool occursWithin(platform::Date start, platform::Date end, const DateInterval& span)
{
    return start < span.end && (end > span.start || (end == start && start >= span.start));
}

}  // namespace

void MirnArch::splitEventsByDay(std::vector<platform::CalendarEvent> read, const DateInterval& today, const DateInterval& tomorrow,
                                std::vector<platform::CalendarEvent>& todayEvents, std::vector<platform::CalendarEvent>& tomorrowEvents)
{
    todayEvents.clear();
    tomorrowEvents.clear();
    for (platform::CalendarEvent& event : read) {
        const bool isToday = occursWithin(event.startDate, event.endDate, today);
        const bool isTomorrow = occursWithin(event.startDate, event.endDate, tomorrow);
        if (isToday && isTomorrow)
            todayEvents.push_back(event);
        else if (isToday)
            todayEvents.push_back(std::move(event));
        if (isTomorrow)
            tomorrowEvents.push_back(std::move(event));
    }
}

std::set<QString> MirnArch::nonWorkTaskIDs() const
{
    const UserPreferences prefs = preferences();
    std::set<QString> lists = prefs.justReminderListIDs;
    lists.insert(prefs.hiddenTasksPageListIDs.begin(), prefs.hiddenTasksPageListIDs.end());
    if (lists.empty())
        return {};
    return ReminderListSets::taskIDs(unifiedTasks_, lists);
}

void MirnArch::replan(const ReplanTrigger& trigger, bool coalesce, bool persist)
{
    // 1. Gate: small early finishes and edits that change nothing of the placement start no pass.
    if (const auto* early = std::get_if<ReplanTrigger::TaskCompletedEarly>(&trigger.value); early && early->minutesSaved < 5.0)
        return;
    if (const auto* edit = std::get_if<ReplanTrigger::TaskMetaEdited>(&trigger.value); edit && !edit->scheduleRelevantChanged)
        return;

    // 2. A burst for one task folds into this pass and one trailing pass 0.6 s later.
    if (const std::optional<QString> taskID = coalesce ? coalescedTaskID(trigger) : std::nullopt) {
        const platform::Date moment = clock().now();
        if (lastNewTaskReplanID == *taskID && lastNewTaskReplanAt
            && moment.timeIntervalSince(*lastNewTaskReplanAt) < kReplanCoalesceSeconds) {
            if (newTaskReplanTrailingPending.contains(*taskID))
                return;
            newTaskReplanTrailingPending.insert(*taskID);
            clock().scheduleAfter(kReplanCoalesceSeconds, this,
                                  [self = QPointer<MirnArch>(this), trigger, persist, id = *taskID] {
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

void MirnArch::runReplanPass(const ReplanTrigger& trigger, bool persist)
{
    // 3. Tasks of lists that are not work lists leave the plan.
    const std::set<QString> nonWork = nonWorkTaskIDs();
    for (const QString& taskID : nonWork) {
        const auto ofTask = [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID; };
        bool planned = std::any_of(ghostBlocks_.begin(), ghostBlocks_.end(), ofTask);
        for (const auto& [day, blocks] : sealedSchedules)
            planned = planned || std::any_of(blocks.begin(), blocks.end(), ofTask);
        if (!planned)
            continue;
        dropTaskFromSchedule(taskID);
        schedulingLogger().notice("marker-unschedule: task=%{public}s", replanShortID(taskID));
    }

    // 4. Snapshot.
    const QString fingerprintBefore = todayPlanFingerprint();
    preReplanSnapshot = ghostBlocks_;
    noRoomLettersWrittenByThisReplan = ReplanLetterRecord{};
    const std::vector<ScheduledBlockRef> before = ghostBlocks_;
    lastReplanConservationSummary.clear();

    // 5. Context; now is taken once, after the events were read.
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
    // Today's and tomorrow's events come from one read: the conservation below plans tomorrow, and a
    // second read over another span would work out every event file's occurrences again.
    const DateInterval todaySpan = snapshot.daySpan(today, current);
    const DateInterval tomorrowSpan = snapshot.daySpan(current.startOfDay(current.addingDays(1, today)), current);
    std::vector<platform::CalendarEvent> events;
    std::vector<platform::CalendarEvent> tomorrowEvents;
    splitEventsByDay(fetchEvents(DateInterval{todaySpan.start, std::max(todaySpan.end, tomorrowSpan.end)}), todaySpan, tomorrowSpan,
                     events, tomorrowEvents);
    const platform::Date now = clock().now();

    // 6. Today's blocks and the other days' blocks.
    std::vector<ScheduledBlockRef> todayBlocks;
    std::vector<ScheduledBlockRef> otherDayBlocks;
    for (const ScheduledBlockRef& block : ghostBlocks_)
        (current.isSameDay(block->scheduledTime(), today) ? todayBlocks : otherDayBlocks).push_back(block);
    cutStartedBlockAtNextLock(todayBlocks, now);

    // 7. Untouched work whose start has passed leaves today's blocks.
    std::set<QString> lapsed;
    std::erase_if(todayBlocks, [&](const ScheduledBlockRef& block) {
        const bool untouched = !block->isCompleted && isWorkBlock(*block) && !block->isHabitBlock
            && !(activeTimerBlock_ && activeTimerBlock_->id() == block->id()) && block->timerProgressLogged == 0.0
            && block->scheduledTime() < now;
        if (untouched)
            lapsed.insert(block->taskID());
        return untouched;
    });

    // 8. A lock whose time has passed expires with its lapsed block.
    int expired = 0;
    for (const QString& taskID : lapsed) {
        const UnifiedTask* task = findTask(unifiedTasks_, taskID);
        TaskMeta* meta = task ? task->meta().get() : nullptr;
        if (!meta || !meta->lockedStartTime() || !(*meta->lockedStartTime() < now))
            continue;
        meta->setLockedStartTime(std::nullopt);
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            if (block->taskID() == taskID)
                block->isLockedToTime = false;
        }
        for (auto& [day, blocks] : sealedSchedules) {
            for (const ScheduledBlockRef& block : blocks) {
                if (block->taskID() == taskID)
                    block->isLockedToTime = false;
            }
        }
        schedulingLogger().notice("lock-expire: task=%{public}s", replanShortID(taskID));
        ++expired;
    }
    if (expired > 0 && modelContext_) {
        try {
            modelContext_->save();
        } catch (const platform::StoreError&) {
            // The cleared locks stay pending in the context; the pass goes on.
        }
    }

    // 9. Sets for the scope.
    std::set<QString> plannedAnywhere;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (isWorkBlock(*block))
            plannedAnywhere.insert(block->taskID());
    }
    std::set<QString> plannedToday;
    for (const ScheduledBlockRef& block : todayBlocks) {
        if (isWorkBlock(*block))
            plannedToday.insert(block->taskID());
    }
    // Due by today: asked only of the trigger's tasks, not worked out for each of thousands.
    const auto dueByToday = [&](const QString& taskID) {
        return std::any_of(unifiedTasks_.begin(), unifiedTasks_.end(), [&](const UnifiedTask& task) {
            if (task.id() != taskID)
                return false;
            const std::optional<platform::Date> due = task.dueDate(current);
            return due && !(current.startOfDay(*due) > today);
        });
    };

    // 10. The scope: what lapsed, and the trigger's task when it matters for today.
    std::set<QString> scope = lapsed;
    if (const std::optional<QString> taskID = coalescedTaskID(trigger)) {
        if (plannedToday.contains(*taskID) || !plannedAnywhere.contains(*taskID) || dueByToday(*taskID))
            scope.insert(*taskID);
    }
    if (const auto* added = std::get_if<ReplanTrigger::NewTaskAdded>(&trigger.value)) {
        for (const QString& taskID : added->alongWith) {
            if (plannedToday.contains(taskID) || !plannedAnywhere.contains(taskID) || dueByToday(taskID))
                scope.insert(taskID);
        }
    }

    // 11. Tasks set aside for today.
    std::set<QString> asideToday;
    for (const auto& [taskID, days] : setAsideDaysByTask()) {
        if (days.contains(today))
            asideToday.insert(taskID);
    }

    // 12. The handed tasks. Work tied to a later day (its own time, a pinned day, a locked start or a
    // day lock) is that day's: a pass over today never takes it in.
    const auto tiedElsewhere = [&](const UnifiedTask& task) {
        const auto elsewhere = [&](std::optional<platform::Date> day) { return day && current.startOfDay(*day) > today; };
        const TaskMeta* meta = task.meta().get();
        return elsewhere(schedulingEngine_->anchoredDay(task)) || elsewhere(meta ? meta->lockedStartTime() : std::nullopt)
            || elsewhere(lockedDay(task.id()));
    };
    std::vector<UnifiedTask> handed;
    std::set<QString> handedIDs;
    // Only the scope and today's planned work can be handed: the others are not weighed further. Asked
    // of each of tens of thousands of tasks, so hashed once.
    QSet<QString> mayBeHanded(scope.begin(), scope.end());
    mayBeHanded.unite(QSet<QString>(plannedToday.begin(), plannedToday.end()));
    for (const UnifiedTask& task : unifiedTasks_) {
        const QString id = task.id();
        if (!mayBeHanded.contains(id))
            continue;
        if (asideToday.contains(id) || nonWork.contains(id) || tiedElsewhere(task))
            continue;
        bool untouchedToday = plannedToday.contains(id);
        for (const ScheduledBlockRef& block : todayBlocks) {
            if (block->taskID() == id && (block->isCompleted || block->scheduledTime() < now))
                untouchedToday = false;
        }
        if (scope.contains(id) || untouchedToday) {
            handed.push_back(task);
            handedIDs.insert(id);
        }
    }

    // 13. Learned durations.
    std::optional<LearnedDurationModel> learned;
    if (const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile())
        learned = profile->learnedDurationModel(now);

    // 14. Project tasks keep the week share their first block of today held.
    std::map<QString, SchedulingEngine::PinnedPortion> pinnedPortions;
    std::map<QString, double> weekShares;
    for (const UnifiedTask& task : handed) {
        const TaskMeta* meta = task.meta().get();
        if (!HorizonAllocator::isProjectTask(*task.reminder(), meta, current) || mustDoTaskIDs_.contains(task.id()))
            continue;
        if (meta && (meta->pinnedDay() || meta->pinnedTime() || meta->lockedStartTime() || meta->todayEffortCapDay()))
            continue;
        std::optional<double> share;
        bool sitting = false;
        for (const ScheduledBlockRef& block : before) {
            if (block->taskID() != task.id() || !isWorkBlock(*block) || block->isCompleted
                || !current.isSameDay(block->scheduledTime(), today))
                continue;
            sitting = sitting || block->isProjectSitting;
            if (!share && block->weekShareSeconds)
                share = block->weekShareSeconds;
        }
        if (!share || !(*share > 0.0))
            continue;
        const double remaining = schedulingEngine_->remainingSeconds(*task.reminder(), meta, learned ? &*learned : nullptr);
        const double portion = std::min(*share, remaining);
        if (portion >= kMinimumPinnedPortionSeconds) {
            pinnedPortions[task.id()] = SchedulingEngine::PinnedPortion{portion, sitting};
            weekShares[task.id()] = *share;
        }
    }

    // 15. The engine re-places the rest of today.
    replanEngine_->setComposeRuns(composeRunsEnabled());
    const IntraDayReplanEngine::Result answer =
        replanEngine_->replanRestOfDay(todayBlocks, handed, trigger, events, now, snapshot, learned, pinnedPortions);

    // 16. Week shares come back onto today's new work blocks.
    for (const ScheduledBlockRef& block : answer.blocks) {
        const auto share = weekShares.find(block->taskID());
        if (share != weekShares.end() && isWorkBlock(*block) && current.isSameDay(block->scheduledTime(), today))
            block->weekShareSeconds = share->second;
    }

    // 17.
    todayEdgeDeferredSnapshot = std::vector<QString>(answer.deferredByEdgeIDs.begin(), answer.deferredByEdgeIDs.end());

    // 18. Other days keep their blocks unless the work of a scoped task moved to today.
    std::set<QString> placedToday;
    for (const ScheduledBlockRef& block : answer.blocks)
        placedToday.insert(block->taskID());
    // Whether a task is portioned is asked only of the tasks with blocks in this plan: their records
    // alone are read, not those of every listed task.
    QSet<QString> withBlocks;
    for (const std::vector<ScheduledBlockRef>* blocks : {&answer.blocks, &std::as_const(otherDayBlocks)}) {
        for (const ScheduledBlockRef& block : *blocks)
            withBlocks.insert(block->taskID());
    }
    std::set<QString> portioned;
    for (const UnifiedTask& task : unifiedTasks_) {
        const TaskMeta* meta = task.meta().get();
        if (meta && withBlocks.contains(task.id())
            && (meta->portionTotalDuration() || meta->userGrantedExtraSessions().value_or(0) > 0))
            portioned.insert(task.id());
    }
    std::vector<ScheduledBlockRef> plan = answer.blocks;
    std::set<QString> otherDayTaskIDs;
    std::set<QString> keptOtherDayTaskIDs;
    for (const ScheduledBlockRef& block : otherDayBlocks) {
        const QString& id = block->taskID();
        otherDayTaskIDs.insert(id);
        if (portioned.contains(id) || !(scope.contains(id) && placedToday.contains(id))) {
            plan.push_back(block);
            keptOtherDayTaskIDs.insert(id);
        }
    }

    // 19. Today's work of tasks this pass did not hand over stays as it was.
    std::set<QUuid> inPlan;
    for (const ScheduledBlockRef& block : plan)
        inPlan.insert(block->id());
    qint64 carried = 0;
    for (const ScheduledBlockRef& block : todayBlocks) {
        const QString& id = block->taskID();
        if (!isWorkBlock(*block) || handedIDs.contains(id) || nonWork.contains(id) || !findTask(unifiedTasks_, id)
            || inPlan.contains(block->id()))
            continue;
        plan.push_back(block);
        inPlan.insert(block->id());
        ++carried;
    }
    if (carried > 0)
        schedulingLogger().notice("replan carry-through: %{public}ld today block(s) kept for task(s) this pass did not replan", carried);

    // 20. Nothing vanishes: what the pass took away is re-homed, refilled, kept or reported.
    const std::set<QString> ownTaskIDs = trigger.ownTaskIDs();
    ReplanConservationInput input;
    input.before = &before;
    input.handedIDs = handedIDs;
    input.ownTaskIDs = ownTaskIDs;
    input.otherDayTaskIDs = otherDayTaskIDs;
    input.keptOtherDayTaskIDs = keptOtherDayTaskIDs;
    input.nonWorkTaskIDs = nonWork;
    input.today = today;
    input.now = now;
    input.todayEvents = &events;
    input.tomorrowEvents = &tomorrowEvents;
    input.preferences = &snapshot;
    input.learned = &learned;
    input.todayDeferredByEdge = answer.deferredByEdgeIDs;
    const ReplanConservation conservation = conserveReplan(plan, input);

    // 21. Tasks that found no room anywhere.
    std::set<QString> withWork;
    for (const ScheduledBlockRef& block : plan) {
        if (isWorkBlock(*block))
            withWork.insert(block->taskID());
    }
    std::vector<QString> unplaced;
    for (const QString& id : conservation.unplaceable) {
        if (!withWork.contains(id) && !ownTaskIDs.contains(id) && !nonWork.contains(id))
            unplaced.push_back(id);
    }

    // 22. The new plan.
    std::stable_sort(plan.begin(), plan.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    setGhostBlocks(plan);
    // A task this pass moved off the time the person gave it is named as not fitting there.
    nameWorkMovedOffItsTime(answer.blocks);
    // Work this pass gave today that later days still held leaves those days beyond what is owed
    // (a portioned task keeps its other days, as above).
    std::set<QString> drawnToday;
    for (const ScheduledBlockRef& block : answer.blocks) {
        if (handedIDs.contains(block->taskID()) && !portioned.contains(block->taskID()) && isWorkBlock(*block) && !block->isCompleted
            && current.isSameDay(block->scheduledTime(), today))
            drawnToday.insert(block->taskID());
    }
    // Only work on a later day can be beyond what is owed: without any, the owed work is not weighed.
    const platform::Date tomorrow = current.startOfDay(current.addingDays(1, today));
    const bool laterWork = std::any_of(ghostBlocks_.begin(), ghostBlocks_.end(), [&](const ScheduledBlockRef& block) {
        return drawnToday.contains(block->taskID()) && isWorkBlock(*block) && !block->isCompleted && block->scheduledTime() >= tomorrow;
    });
    if (laterWork)
        dropWorkBeyondWhatIsOwed(today, drawnToday);

    // 23. The no-room letters follow what is still short or unplaced.
    std::set<QString> flagged(unplaced.begin(), unplaced.end());
    for (const auto& [id, seconds] : conservation.remainingShortfall) {
        if (seconds > 0.0)
            flagged.insert(id);
    }
    std::set<QString> considered = handedIDs;
    considered.insert(conservation.deferSet.begin(), conservation.deferSet.end());
    auto letters = std::make_shared<ReplanNoRoomLetters>();
    letters->flagged.assign(flagged.begin(), flagged.end());
    letters->shortfall = conservation.remainingShortfall;
    letters->considered = std::move(considered);
    letters->blocks = ghostBlocks_;
    letters->now = now;
    letters->pastEdge = isPastEdge(now, snapshot);
    letters->preferences = snapshot;
    // Over a long list the letters (a walk of every open task and standing letter) take a turn of their
    // own after the plan; a short list's are written with it.
    const bool lettersLater = unifiedTasks_.size() >= kDeferredShortfallAuditTasks;
    std::optional<ReplanLetterRecord> letterRecord;
    if (!lettersLater)
        letterRecord = runReplanNoRoomLetters(*letters);

    // 24. A sealed today follows the new plan.
    bool sealChanged = conservation.tomorrowSealChanged;
    if (const auto sealed = sealedSchedules.find(today); sealed != sealedSchedules.end()) {
        std::vector<ScheduledBlockRef> todays;
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            if (current.isSameDay(block->scheduledTime(), today))
                todays.push_back(block);
        }
        sealed->second = todays;
        sealChanged = true;
    }

    // 25.
    noteTodayEdit(fingerprintBefore);
    if (persist && sealChanged)
        persistSealedSchedules();

    // 26. The tasks whose blocks changed.
    setAffectedReplanTaskIDs({});
    std::set<QString> affected = answer.newlyPlacedTaskIDs;
    const std::set<QString> changed = changedTaskIDs(before, ghostBlocks_);
    affected.insert(changed.begin(), changed.end());
    setAffectedReplanTaskIDs(affected);
    setReplanCount(replanCount_ + 1);

    // 27. Surprising decisions are explained on the plan.
    for (const SurprisingDecision& decision : answer.decisions) {
        const auto first = std::find_if(ghostBlocks_.begin(), ghostBlocks_.end(),
                                        [&decision](const ScheduledBlockRef& block) { return block->taskID() == decision.taskID; });
        if (first != ghostBlocks_.end())
            (*first)->explanationText = decision.explanation;
    }
    std::vector<SurprisingDecision> recent = answer.decisions;
    recent.insert(recent.end(), recentSurprisingDecisions_.begin(), recentSurprisingDecisions_.end());
    if (recent.size() > kRecentDecisionCount)
        recent.resize(kRecentDecisionCount);
    setRecentSurprisingDecisions(recent);

    // 28.
    publishScheduleChange(affected, trigger.isTimeDriven(), before, ghostBlocks_);

    // 29. Set after the plan's assignment, whose observer empties the record.
    if (letterRecord) {
        noRoomLettersWrittenByThisReplan = std::move(*letterRecord);
    } else {
        letters->published = ghostBlocks_;
        deferReplanNoRoomLetters(std::move(letters));
    }

    // 30.
    schedulingLogger().debug("replan: %{public}s → %ld tasks rescheduled (today-scoped)", trigger.description(),
                             static_cast<qint64>(affected.size()));
}

void MirnArch::cutStartedBlockAtNextLock(std::vector<ScheduledBlockRef>& todayBlocks, platform::Date now)
{
    const ScheduledBlockRef started = activeTimerBlock_;
    if (!started || !isWorkBlock(*started) || started->isCompleted || !(started->scheduledTime() < now))
        return;
    const auto slot = std::find(todayBlocks.begin(), todayBlocks.end(), started);
    if (slot == todayBlocks.end())
        return;
    // Started work brought to now would otherwise push the lock off the time the person gave it.
    std::optional<platform::Date> lock;
    for (const UnifiedTask& task : unifiedTasks_) {
        const std::optional<platform::Date> at = task.meta() ? task.meta()->lockedStartTime() : std::nullopt;
        if (!at || task.id() == started->taskID() || task.reminder()->isCompleted || !(*at > now) || !(*at < started->endTime()))
            continue;
        if (!lock || *at < *lock)
            lock = *at;
    }
    if (!lock)
        return;
    const ScheduledBlockRef cut = started->copy(*lock - started->scheduledTime());
    *slot = cut;
    setActiveTimerBlock(cut);
    schedulingLogger().notice("started block cut at a lock: task=%{public}s seconds=%{public}ld", replanShortID(started->taskID()),
                              static_cast<qint64>(started->endTime() - *lock));
}

void MirnArch::nameWorkMovedOffItsTime(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<QString> named = lastUnplacedTaskIDs_;
    nameMovedOffItsTime(named, blocks);
    if (named.size() != lastUnplacedTaskIDs_.size())
        setLastUnplacedTaskIDs(named);
}

void MirnArch::nameTimeLocksNotKept(const std::vector<ScheduledBlockRef>& blocks)
{
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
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
        if (!workStarts) {
            workStarts.emplace();
            for (const ScheduledBlockRef& block : blocks) {
                if (isWorkBlock(*block))
                    (*workStarts)[block->taskID()].push_back(block->scheduledTime());
            }
            seen.emplace(named.begin(), named.end());
        }
        const auto starts = workStarts->constFind(task.id());
        const bool kept = starts != workStarts->cend() && std::find(starts->begin(), starts->end(), *lock) != starts->end();
        if (!kept && !seen->contains(task.id())) {
            seen->insert(task.id());
            named.push_back(task.id());
        }
    }
    if (named.size() != lastUnplacedTaskIDs_.size())
        setLastUnplacedTaskIDs(named);
}

void MirnArch::replanToday(const ReplanTrigger& trigger)
{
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
