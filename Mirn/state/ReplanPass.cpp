#include "state/MirnArch.h"

#include "app/LaunchSequence.h"
#include "calendar/CalendarEventSnapshot.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/HorizonAllocator.h"

#include <QSet>

#include <algorithm>
#include <set>
#include <utility>

namespace mirn {

namespace {

constexpr double kMinimumPinnedPortionSeconds = 300.0;
constexpr std::size_t kRecentDecisionCount = 5;

QString replanPassShortID(const QString& taskID)
{
    return taskID.left(8);
}

}  // namespace

// One pass of the replan over the rest of today: what it read, chose and placed, handed from stage
// to stage. Each stage does one job and the pass runs them in order.
struct MirnArch::ReplanPass {
    ReplanPass(MirnArch& arch, const ReplanTrigger& trigger, bool persist) : arch(arch), trigger(trigger), persist(persist) {}

    void dropNonWorkTasks();
    void takeSnapshot();
    void readDay();
    void splitToday();
    void holdBlockUnderWay();
    void dropLapsedWork();
    void expirePassedLocks();
    void chooseScope();
    void handTasks();
    void readFreeTime();
    void holdProjectPortions();
    std::map<QString, double> heldOnLaterDays() const;
    void placeRestOfToday();
    void keepOtherDays();
    bool carriedThrough(const ScheduledBlock& block) const;
    void carryThroughToday();
    void conserve();
    void storePlan();
    void writeNoRoomLetters();
    void sealToday();
    void publish();

    MirnArch& arch;
    const ReplanTrigger& trigger;
    const bool persist;

    std::set<QString> nonWork;
    QString fingerprintBefore;
    std::vector<ScheduledBlockRef> before;
    platform::Calendar current;
    platform::Date today;
    platform::Date now;
    SchedulingPreferencesSnapshot snapshot;
    std::vector<CalendarEventSnapshot> events;  // today's and tomorrow's, from one read
    FreeTimeModel freeTime;
    std::vector<ScheduledBlockRef> todayBlocks;
    std::vector<ScheduledBlockRef> otherDayBlocks;
    std::set<QString> lapsed;
    std::optional<QString> cutTaskID;
    std::set<QString> plannedToday;
    std::set<QString> scope;
    std::vector<UnifiedTask> handed;
    std::set<QString> handedIDs;
    std::optional<LearnedDurationModel> learned;
    std::map<QString, SchedulingEngine::PinnedPortion> pinnedPortions;
    std::map<QString, double> weekShares;
    IntraDayReplanEngine::Result answer;
    std::vector<ScheduledBlockRef> plan;
    std::set<QString> portioned;
    std::set<QString> otherDayTaskIDs;
    std::set<QString> keptOtherDayTaskIDs;
    std::set<QString> ownTaskIDs;
    ReplanConservation conservation;
    std::vector<QString> unplaced;
    std::shared_ptr<ReplanNoRoomLetters> letters;
    std::optional<ReplanLetterRecord> letterRecord;
    bool sealChanged = false;
    std::set<QString> affected;
};

void MirnArch::runReplanPass(const ReplanTrigger& trigger, bool persist)
{
    ReplanPass pass(*this, trigger, persist);
    pass.dropNonWorkTasks();
    pass.takeSnapshot();
    pass.readDay();
    pass.splitToday();
    pass.dropLapsedWork();
    pass.expirePassedLocks();
    pass.chooseScope();
    pass.handTasks();
    pass.readFreeTime();
    pass.holdProjectPortions();
    pass.placeRestOfToday();
    pass.keepOtherDays();
    pass.carryThroughToday();
    pass.conserve();
    pass.storePlan();
    pass.writeNoRoomLetters();
    pass.sealToday();
    pass.publish();
}

// Tasks of lists that are not work lists leave the plan.
void MirnArch::ReplanPass::dropNonWorkTasks()
{
    nonWork = arch.nonWorkTaskIDs();
    for (const QString& taskID : nonWork) {
        const auto ofTask = [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID; };
        bool planned = std::any_of(arch.ghostBlocks_.begin(), arch.ghostBlocks_.end(), ofTask);
        for (const auto& [day, blocks] : arch.sealedSchedules)
            planned = planned || std::any_of(blocks.begin(), blocks.end(), ofTask);
        if (!planned)
            continue;
        arch.dropTaskFromSchedule(taskID);
        arch.schedulingLogger().notice("marker-unschedule: task=%{public}s", replanPassShortID(taskID));
    }
}

// The plan as it stood, for the conservation, the publication and the edit count.
void MirnArch::ReplanPass::takeSnapshot()
{
    fingerprintBefore = arch.todayPlanFingerprint();
    arch.preReplanSnapshot = arch.ghostBlocks_;
    arch.noRoomLettersWrittenByThisReplan = ReplanLetterRecord{};
    before = arch.ghostBlocks_;
    arch.lastReplanConservationSummary.clear();
}

// Today, the preferences and the events; now is taken once, after the events were read.
void MirnArch::ReplanPass::readDay()
{
    current = arch.calendar();
    today = current.startOfDay(arch.clock().now());
    snapshot = arch.schedulingPreferences();
    // Today's and tomorrow's events come from one read: the conservation plans tomorrow, and a second
    // read over another span would work out every event file's occurrences again.
    const DateInterval todaySpan = snapshot.daySpan(today, current);
    const DateInterval tomorrowSpan = snapshot.daySpan(current.startOfDay(current.addingDays(1, today)), current);
    for (const platform::CalendarEvent& event :
         arch.fetchEvents(DateInterval{todaySpan.start, std::max(todaySpan.end, tomorrowSpan.end)}))
        events.push_back(CalendarEventSnapshot::of(event));
    now = arch.clock().now();
}

// Today's blocks and the other days' blocks; started work gives way to a lock later today.
void MirnArch::ReplanPass::splitToday()
{
    for (const ScheduledBlockRef& block : arch.ghostBlocks_)
        (current.isSameDay(block->scheduledTime(), today) ? todayBlocks : otherDayBlocks).push_back(block);
    holdBlockUnderWay();
    cutTaskID = arch.cutStartedBlockAtNextLock(todayBlocks, now);
}

// A plan put back from a copy (an undo, a seal read again) holds the block under way as a copy with
// another id: the timer's own block stands in its place, so the pass keeps it as the work under way.
void MirnArch::ReplanPass::holdBlockUnderWay()
{
    const ScheduledBlockRef& running = arch.activeTimerBlock_;
    if (!running || std::find(todayBlocks.begin(), todayBlocks.end(), running) != todayBlocks.end())
        return;
    const auto copy = std::find_if(todayBlocks.begin(), todayBlocks.end(),
                                   [&](const ScheduledBlockRef& block) { return isRunningTimerBlock(*block, running); });
    if (copy != todayBlocks.end())
        *copy = running;
}

// Untouched work whose start has passed leaves today's blocks.
void MirnArch::ReplanPass::dropLapsedWork()
{
    std::erase_if(todayBlocks, [&](const ScheduledBlockRef& block) {
        const bool untouched = !block->isCompleted && isWorkBlock(*block) && !block->isHabitBlock
            && !(arch.activeTimerBlock_ && arch.activeTimerBlock_->id() == block->id()) && block->timerProgressLogged == 0.0
            && block->scheduledTime() < now;
        if (untouched)
            lapsed.insert(block->taskID());
        return untouched;
    });
}

// A lock whose time has passed expires with its lapsed block.
void MirnArch::ReplanPass::expirePassedLocks()
{
    int expired = 0;
    for (const QString& taskID : lapsed) {
        const UnifiedTask* task = findTask(arch.unifiedTasks_, taskID);
        TaskMeta* meta = task ? task->meta().get() : nullptr;
        if (!meta || !meta->lockedStartTime() || !(*meta->lockedStartTime() < now))
            continue;
        meta->setLockedStartTime(std::nullopt);
        const auto unlock = [&taskID](const std::vector<ScheduledBlockRef>& blocks) {
            for (const ScheduledBlockRef& block : blocks) {
                if (block->taskID() == taskID)
                    block->isLockedToTime = false;
            }
        };
        unlock(arch.ghostBlocks_);
        for (auto& [day, blocks] : arch.sealedSchedules)
            unlock(blocks);
        arch.schedulingLogger().notice("lock-expire: task=%{public}s", replanPassShortID(taskID));
        ++expired;
    }
    if (expired > 0 && arch.modelContext_) {
        try {
            arch.modelContext_->save();
        } catch (const platform::StoreError&) {
            // The cleared locks stay pending in the context; the pass goes on.
        }
    }
}

// The scope: what lapsed, and the trigger's tasks when they matter for today.
void MirnArch::ReplanPass::chooseScope()
{
    std::set<QString> plannedAnywhere;
    for (const ScheduledBlockRef& block : arch.ghostBlocks_) {
        if (isWorkBlock(*block))
            plannedAnywhere.insert(block->taskID());
    }
    for (const ScheduledBlockRef& block : todayBlocks) {
        if (isWorkBlock(*block))
            plannedToday.insert(block->taskID());
    }
    // Due by today: asked only of the trigger's tasks, not worked out for each of thousands.
    const auto dueByToday = [&](const QString& taskID) {
        return std::any_of(arch.unifiedTasks_.begin(), arch.unifiedTasks_.end(), [&](const UnifiedTask& task) {
            if (task.id() != taskID)
                return false;
            const std::optional<platform::Date> due = task.dueDate(current);
            return due && !(current.startOfDay(*due) > today);
        });
    };
    const auto mattersToday = [&](const QString& taskID) {
        return plannedToday.contains(taskID) || !plannedAnywhere.contains(taskID) || dueByToday(taskID);
    };
    scope = lapsed;
    // A typed time started early and cut at a lock goes back to its time with its rest.
    if (cutTaskID) {
        const UnifiedTask* task = findTask(arch.unifiedTasks_, *cutTaskID);
        const std::optional<platform::Date> typed = task ? task->doneAtStart(now, current) : std::nullopt;
        if (typed && current.isSameDay(*typed, today))
            scope.insert(*cutTaskID);
    }
    if (const std::optional<QString> taskID = trigger.coalescedTaskID(); taskID && mattersToday(*taskID))
        scope.insert(*taskID);
    if (const auto* added = std::get_if<ReplanTrigger::NewTaskAdded>(&trigger.value)) {
        for (const QString& taskID : added->alongWith) {
            if (mattersToday(taskID))
                scope.insert(taskID);
        }
    }
}

// The handed tasks: the scope and today's untouched work, less what is set aside for today, not work,
// or tied to a later day (its own time, a pinned day, a locked start or a day lock): a pass over today
// never takes that in.
void MirnArch::ReplanPass::handTasks()
{
    std::set<QString> asideToday;
    for (const auto& [taskID, days] : arch.setAsideDaysByTask()) {
        if (days.contains(today))
            asideToday.insert(taskID);
    }
    const auto tiedElsewhere = [&](const UnifiedTask& task) {
        const auto elsewhere = [&](std::optional<platform::Date> day) { return day && current.startOfDay(*day) > today; };
        const TaskMeta* meta = task.meta().get();
        return elsewhere(arch.schedulingEngine_->anchoredDay(task)) || elsewhere(meta ? meta->lockedStartTime() : std::nullopt)
            || elsewhere(arch.lockedDay(task.id()));
    };
    // Only the scope and today's planned work can be handed: the others are not weighed further. Asked
    // of each of tens of thousands of tasks, so hashed once.
    QSet<QString> mayBeHanded(scope.begin(), scope.end());
    mayBeHanded.unite(QSet<QString>(plannedToday.begin(), plannedToday.end()));
    for (const UnifiedTask& task : arch.unifiedTasks_) {
        const QString id = task.id();
        if (!mayBeHanded.contains(id) || asideToday.contains(id) || nonWork.contains(id) || tiedElsewhere(task))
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
}

// Today's and tomorrow's free time, built as the window composition builds it, with the work this
// pass holds through today taken out; the days of lapsed work are read too, for the conservation.
// Built after the passed locks expired: a lapsed lock holds no time.
void MirnArch::ReplanPass::readFreeTime()
{
    std::set<platform::Date> days{today, current.startOfDay(current.addingDays(1, today))};
    for (const ScheduledBlockRef& block : before) {
        if (block->scheduledTime() < today && block->scheduledTime().isFinite())
            days.insert(current.startOfDay(block->scheduledTime()));
    }
    std::map<platform::Date, std::vector<DateInterval>> heldThrough;
    for (const ScheduledBlockRef& block : todayBlocks) {
        if (carriedThrough(*block))
            heldThrough[today].push_back(DateInterval{block->scheduledTime(), block->endTime()});
    }
    freeTime = arch.freeTimeOf(days, snapshot, events, before, heldThrough);
}

// Project tasks keep the week share their first block of today held, with the learned durations
// that measure what they still owe.
void MirnArch::ReplanPass::holdProjectPortions()
{
    if (const std::shared_ptr<PersonalSpeedProfile> profile = arch.ensurePersonalSpeedProfile())
        learned = profile->learnedDurationModel(now);
    for (const UnifiedTask& task : handed) {
        const TaskMeta* meta = task.meta().get();
        if (!HorizonAllocator::isProjectTask(*task.reminder(), meta, current) || arch.mustDoTaskIDs_.contains(task.id()))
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
        const double remaining = arch.schedulingEngine_->remainingSeconds(*task.reminder(), meta, learned ? &*learned : nullptr);
        const double portion = std::min(*share, remaining);
        if (portion >= kMinimumPinnedPortionSeconds) {
            pinnedPortions[task.id()] = SchedulingEngine::PinnedPortion{portion, sitting};
            weekShares[task.id()] = *share;
        }
    }
}

// The open work a handed task outside the scope holds on later days at a time the person fixed: the
// plan keeps it there whatever today takes, so today is placed only for the rest of the task.
std::map<QString, double> MirnArch::ReplanPass::heldOnLaterDays() const
{
    const platform::Date tomorrow = current.startOfDay(current.addingDays(1, today));
    std::map<QString, double> held;
    for (const ScheduledBlockRef& block : otherDayBlocks) {
        const QString& id = block->taskID();
        if (handedIDs.contains(id) && !scope.contains(id) && isWorkBlock(*block) && !block->isCompleted
            && (block->isLockedToTime || block->isPinned) && !(block->scheduledTime() < tomorrow))
            held[id] += block->duration();
    }
    return held;
}

// The engine re-places the rest of today; week shares come back onto today's new work blocks.
void MirnArch::ReplanPass::placeRestOfToday()
{
    arch.replanEngine_->setComposeRuns(composeRunsEnabled());
    const std::optional<QUuid> underWay = arch.activeTimerBlock_ ? std::optional<QUuid>(arch.activeTimerBlock_->id()) : std::nullopt;
    answer = arch.replanEngine_->replanRestOfDay(todayBlocks, handed, trigger, *freeTime.day(today), now, snapshot, learned,
                                                 pinnedPortions, heldOnLaterDays(), underWay);
    for (const ScheduledBlockRef& block : answer.blocks) {
        const auto share = weekShares.find(block->taskID());
        if (share != weekShares.end() && isWorkBlock(*block) && current.isSameDay(block->scheduledTime(), today))
            block->weekShareSeconds = share->second;
    }
    arch.todayEdgeDeferredSnapshot = std::vector<QString>(answer.deferredByEdgeIDs.begin(), answer.deferredByEdgeIDs.end());
}

// Other days keep their blocks unless the work of a scoped task moved to today; a portioned task
// keeps them in every case.
void MirnArch::ReplanPass::keepOtherDays()
{
    std::set<QString> placedToday;
    for (const ScheduledBlockRef& block : answer.blocks)
        placedToday.insert(block->taskID());
    // Whether a task is portioned is asked only of the tasks with blocks in this plan: their records
    // alone are read, not those of every listed task.
    QSet<QString> withBlocks;
    for (const std::vector<ScheduledBlockRef>* blocks : {&std::as_const(answer.blocks), &std::as_const(otherDayBlocks)}) {
        for (const ScheduledBlockRef& block : *blocks)
            withBlocks.insert(block->taskID());
    }
    for (const UnifiedTask& task : arch.unifiedTasks_) {
        const TaskMeta* meta = task.meta().get();
        if (meta && withBlocks.contains(task.id())
            && (meta->portionTotalDuration() || meta->userGrantedExtraSessions().value_or(0) > 0))
            portioned.insert(task.id());
    }
    plan = answer.blocks;
    for (const ScheduledBlockRef& block : otherDayBlocks) {
        const QString& id = block->taskID();
        otherDayTaskIDs.insert(id);
        if (portioned.contains(id) || !(scope.contains(id) && placedToday.contains(id))) {
            plan.push_back(block);
            keptOtherDayTaskIDs.insert(id);
        }
    }
}

// Today's work of a task this pass does not hand over: it stays as it was.
bool MirnArch::ReplanPass::carriedThrough(const ScheduledBlock& block) const
{
    const QString& id = block.taskID();
    return isWorkBlock(block) && !handedIDs.contains(id) && !nonWork.contains(id) && findTask(arch.unifiedTasks_, id);
}

// Today's work of tasks this pass did not hand over stays as it was.
void MirnArch::ReplanPass::carryThroughToday()
{
    std::set<QUuid> inPlan;
    for (const ScheduledBlockRef& block : plan)
        inPlan.insert(block->id());
    qint64 carried = 0;
    for (const ScheduledBlockRef& block : todayBlocks) {
        if (!carriedThrough(*block) || inPlan.contains(block->id()))
            continue;
        plan.push_back(block);
        inPlan.insert(block->id());
        ++carried;
    }
    if (carried > 0)
        arch.schedulingLogger().notice("replan carry-through: %{public}ld today block(s) kept for task(s) this pass did not replan",
                                       carried);
}

// Nothing vanishes: what the pass took away is re-homed, refilled, kept or reported; the tasks that
// found no room anywhere are named.
void MirnArch::ReplanPass::conserve()
{
    ownTaskIDs = trigger.ownTaskIDs();
    ReplanConservationInput input;
    input.before = &before;
    input.handedIDs = handedIDs;
    input.ownTaskIDs = ownTaskIDs;
    input.otherDayTaskIDs = otherDayTaskIDs;
    input.keptOtherDayTaskIDs = keptOtherDayTaskIDs;
    input.nonWorkTaskIDs = nonWork;
    input.today = today;
    input.now = now;
    input.freeTime = &freeTime;
    input.preferences = &snapshot;
    input.learned = &learned;
    input.todayDeferredByEdge = answer.deferredByEdgeIDs;
    conservation = arch.conserveReplan(plan, input);

    std::set<QString> withWork;
    for (const ScheduledBlockRef& block : plan) {
        if (isWorkBlock(*block))
            withWork.insert(block->taskID());
    }
    for (const QString& id : conservation.unplaceable) {
        if (!withWork.contains(id) && !ownTaskIDs.contains(id) && !nonWork.contains(id))
            unplaced.push_back(id);
    }
}

// The new plan. A task moved off the time the person gave it is named as not fitting there, and work
// this pass gave today that later days still held leaves those days beyond what is owed (a portioned
// task keeps its other days).
void MirnArch::ReplanPass::storePlan()
{
    std::stable_sort(plan.begin(), plan.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    arch.setGhostBlocks(plan);
    // A sealed today follows the new plan before anything publishes it (the drop below can).
    if (const auto sealed = arch.sealedSchedules.find(today); sealed != arch.sealedSchedules.end()) {
        std::vector<ScheduledBlockRef> todays;
        for (const ScheduledBlockRef& block : arch.ghostBlocks_) {
            if (current.isSameDay(block->scheduledTime(), today))
                todays.push_back(block);
        }
        sealed->second = todays;
        sealChanged = true;
    }
    arch.nameWorkMovedOffItsTime(answer.blocks);
    std::set<QString> drawnToday;
    for (const ScheduledBlockRef& block : answer.blocks) {
        if (handedIDs.contains(block->taskID()) && !portioned.contains(block->taskID()) && isWorkBlock(*block) && !block->isCompleted
            && current.isSameDay(block->scheduledTime(), today))
            drawnToday.insert(block->taskID());
    }
    // Only work on a later day can be beyond what is owed: without any, the owed work is not weighed.
    const platform::Date tomorrow = current.startOfDay(current.addingDays(1, today));
    const bool laterWork = std::any_of(arch.ghostBlocks_.begin(), arch.ghostBlocks_.end(), [&](const ScheduledBlockRef& block) {
        return drawnToday.contains(block->taskID()) && isWorkBlock(*block) && !block->isCompleted && block->scheduledTime() >= tomorrow;
    });
    if (laterWork)
        arch.dropWorkBeyondWhatIsOwed(today, drawnToday);
}

// The no-room letters follow what is still short or unplaced. Over a long list they (a walk of every
// open task and standing letter) take a turn of their own after the plan; a short list's are written
// with it.
void MirnArch::ReplanPass::writeNoRoomLetters()
{
    std::set<QString> flagged(unplaced.begin(), unplaced.end());
    for (const auto& [id, seconds] : conservation.remainingShortfall) {
        if (seconds > 0.0)
            flagged.insert(id);
    }
    std::set<QString> considered = handedIDs;
    considered.insert(conservation.deferSet.begin(), conservation.deferSet.end());
    letters = std::make_shared<ReplanNoRoomLetters>();
    letters->flagged.assign(flagged.begin(), flagged.end());
    letters->shortfall = conservation.remainingShortfall;
    letters->considered = std::move(considered);
    letters->blocks = arch.ghostBlocks_;
    letters->now = now;
    letters->pastEdge = arch.isPastEdge(now, snapshot);
    letters->preferences = snapshot;
    if (arch.unifiedTasks_.size() < kDeferredShortfallAuditTasks)
        letterRecord = arch.runReplanNoRoomLetters(*letters);
}

// The sealed days are written when one changed: today when it is sealed, tomorrow when it followed.
void MirnArch::ReplanPass::sealToday()
{
    sealChanged = sealChanged || conservation.tomorrowSealChanged;
    arch.noteTodayEdit(fingerprintBefore);
    if (persist && sealChanged)
        arch.persistSealedSchedules();
}

// The tasks whose blocks changed, the surprising decisions explained on the plan, and the change
// published; the letters' record is set after the plan's assignment, whose observer empties it.
void MirnArch::ReplanPass::publish()
{
    arch.setAffectedReplanTaskIDs({});
    affected = answer.newlyPlacedTaskIDs;
    const std::set<QString> changed = changedTaskIDs(before, arch.ghostBlocks_);
    affected.insert(changed.begin(), changed.end());
    arch.setAffectedReplanTaskIDs(affected);
    arch.setReplanCount(arch.replanCount_ + 1);

    for (const SurprisingDecision& decision : answer.decisions) {
        const auto first = std::find_if(arch.ghostBlocks_.begin(), arch.ghostBlocks_.end(),
                                        [&decision](const ScheduledBlockRef& block) { return block->taskID() == decision.taskID; });
        if (first != arch.ghostBlocks_.end())
            explainBlock(**first, decision.explanation);
    }
    std::vector<SurprisingDecision> recent = answer.decisions;
    recent.insert(recent.end(), arch.recentSurprisingDecisions_.begin(), arch.recentSurprisingDecisions_.end());
    if (recent.size() > kRecentDecisionCount)
        recent.resize(kRecentDecisionCount);
    arch.setRecentSurprisingDecisions(recent);

    arch.publishScheduleChange(affected, trigger.isTimeDriven(), before, arch.ghostBlocks_);
    if (letterRecord) {
        arch.noRoomLettersWrittenByThisReplan = std::move(*letterRecord);
    } else {
        letters->published = arch.ghostBlocks_;
        arch.deferReplanNoRoomLetters(std::move(letters));
    }
    arch.schedulingLogger().debug("replan: %{public}s → %ld tasks rescheduled (today-scoped)", trigger.description(),
                                  static_cast<qint64>(affected.size()));
}

}  // namespace mirn
