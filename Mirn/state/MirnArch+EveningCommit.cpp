#include "state/MirnArch.h"

#include "model/IntentBlock.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"
#include "state/DayPlanJob.h"

#include <QPointer>

#include <algorithm>
#include <iterator>
#include <map>

namespace mirn {

void MirnArch::commitEveningPlan(platform::Date day, const std::set<QString>& chosenIDs, bool handPlanned)
{
    const quint64 generation = ++eveningCommitGeneration_;
    eveningCommitPlanning_.reset();
    ChosenDayPlanning planning = chosenDayPlanning(day, chosenIDs);
    if (planning.sealedCopies) {
        sealEveningPlan(*planning.sealedCopies, day, chosenIDs, handPlanned, true);
        return;
    }
    const bool offMain = static_cast<bool>(services_.compositionWorker) && !compositionsStopped_;
    std::shared_ptr<DayPlanJob> job =
        dayPlanJob(planning.dayStart, planning.candidates, std::nullopt, planning.portions, planning.held, offMain);
    if (!job) {
        sealEveningPlan({}, day, chosenIDs, handPlanned, true);
        return;
    }
    eveningCommitPlanning_ = EveningCommitPlanning{generation, day, chosenIDs, handPlanned, eveningCommitMark(planning.dayStart)};
    QPointer<MirnArch> self(this);
    // Not abandoned by the quit: the quit commits in place what is still planning here.
    runDayPlanJob(
        std::move(job), offMain,
        // What it planned from is weighed once, when it lands (not on every turn of the copy).
        [self, generation] {
            return self && self->eveningCommitPlanning_ && self->eveningCommitPlanning_->generation == generation;
        },
        [self, generation, dayStart = planning.dayStart](std::optional<DayPlanLanding> landed) {
            if (!self || !self->eveningCommitPlanning_ || self->eveningCommitPlanning_->generation != generation)
                return;
            const EveningCommitPlanning commit = std::move(*self->eveningCommitPlanning_);
            self->eveningCommitPlanning_.reset();
            if (!landed || !(commit.mark == self->eveningCommitMark(dayStart))) {
                // What it planned from changed meanwhile: the same choice is planned again from what stands now.
                self->commitEveningPlan(commit.day, commit.chosenIDs, commit.handPlanned);
                return;
            }
            self->sealEveningPlan(landed->blocks, commit.day, commit.chosenIDs, commit.handPlanned, true);
        });
}

void MirnArch::commitEveningPlanNow(platform::Date day, const std::set<QString>& chosenIDs, bool handPlanned, bool regenerate)
{
    ++eveningCommitGeneration_;
    eveningCommitPlanning_.reset();
    sealEveningPlan(planChosenDay(day, chosenIDs), day, chosenIDs, handPlanned, regenerate);
}

void MirnArch::sealEveningPlan(const std::vector<ScheduledBlockRef>& blocks, platform::Date day, const std::set<QString>& chosenIDs,
                               bool handPlanned, bool regenerate)
{
    {
        // One commit: a process killed in the middle of it relaunches with all of it or none.
        const platform::DefaultsStore::Group together(defaults());
        // Later days give up what the day's tasks no longer owe before the day is sealed and published, so
        // no plan is ever shown with them planned twice. Not the chosen tasks alone: a task held there (a
        // share locked or pinned on the day) was planned without the time later days hold for it.
        std::set<QString> weighed = chosenIDs;
        for (const ScheduledBlockRef& block : blocks) {
            if (isWorkBlock(*block))
                weighed.insert(block->taskID());
        }
        dropWorkBeyondWhatIsOwed(day, weighed, &blocks);
        sealHandPlannedDay(blocks, day, chosenIDs, handPlanned);
        forgetEveningCommitDue(day, chosenIDs, handPlanned);
        eveningSealedChoice_.emplace(calendar().startOfDay(day), chosenIDs);
        // The lock-in arms the day's task starts; from here on they follow its sealed blocks.
        armTaskStarts({calendar().startOfDay(day)}, false);
    }
    if (regenerate && !setAsideIDs(day).empty())
        forceRegenerateSchedule();
}

void MirnArch::commitEveningPlanAfter(double delay, std::set<QString> chosenIDs, bool handPlanned, std::function<bool()> ready)
{
    if (compositionsStopped_)
        return;
    const quint64 token = ++eveningCommitTokens_;
    // Kept until it lands: a process killed before then finishes it at the next launch.
    keepEveningCommitDue(startOfTomorrow(), chosenIDs, handPlanned);
    eveningCommitsDue_.push_back(DueEveningCommit{token, std::move(chosenIDs), handPlanned, std::move(ready)});
    clock().scheduleAfter(delay, this, [this, token] {
        const auto found = std::find_if(eveningCommitsDue_.begin(), eveningCommitsDue_.end(),
                                        [token](const DueEveningCommit& due) { return due.token == token; });
        if (found == eveningCommitsDue_.end())
            return;
        const DueEveningCommit due = std::move(*found);
        eveningCommitsDue_.erase(found);
        if (!due.ready || due.ready())
            commitEveningPlan(startOfTomorrow(), due.chosenIDs, due.handPlanned);
        else
            forgetEveningCommitDue(startOfTomorrow(), due.chosenIDs, due.handPlanned);
    });
}

void MirnArch::settleEveningCommits()
{
    // Only the latest request is committed: it is the one that would have sealed last. No regeneration
    // is asked for; the next launch plans anew.
    struct Request {
        platform::Date day;
        std::set<QString> chosenIDs;
        bool handPlanned = false;
    };
    // What the quit commits stands in for every commit this session asked for; one an earlier session
    // left, which the launch has not reached yet, waits for the next launch.
    const platform::DefaultsStore::Group together(defaults());
    if (eveningCommitDue_)
        dropEveningCommitDue();
    std::optional<Request> last;
    if (eveningCommitPlanning_)
        last = Request{eveningCommitPlanning_->day, eveningCommitPlanning_->chosenIDs, eveningCommitPlanning_->handPlanned};
    ++eveningCommitGeneration_;
    eveningCommitPlanning_.reset();
    std::vector<DueEveningCommit> due = std::move(eveningCommitsDue_);
    eveningCommitsDue_.clear();
    for (const DueEveningCommit& request : due) {
        if (!request.ready || request.ready())
            last = Request{startOfTomorrow(), request.chosenIDs, request.handPlanned};
    }
    // The ritual still on screen closes with the window, after the quit.
    if (eveningRitualChoice) {
        if (std::optional<std::set<QString>> choice = eveningRitualChoice())
            last = Request{startOfTomorrow(), std::move(*choice), true};
    }
    // A choice already sealed is not sealed again: the day may have been changed by hand since.
    const bool sealedAlready = last && eveningSealedChoice_ && eveningSealedChoice_->first == calendar().startOfDay(last->day)
                               && eveningSealedChoice_->second == last->chosenIDs && sealedSchedules.contains(eveningSealedChoice_->first);
    if (last && !sealedAlready)
        commitEveningPlanNow(last->day, last->chosenIDs, last->handPlanned, false);
}

void MirnArch::keepEveningCommitDue(platform::Date day, const std::set<QString>& chosenIDs, bool handPlanned)
{
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(day);
    EveningCommitDue due{current.dayKey(dayStart), chosenIDs, {}, handPlanned};
    if (tasksAddedByHandDay && current.isSameDay(*tasksAddedByHandDay, dayStart))
        due.byHandIDs = tasksAddedByHandForTomorrow;
    if (eveningCommitDue_ == due)
        return;
    eveningCommitDue_ = std::move(due);
    defaults().setData(QString::fromLatin1(eveningCommitDueKey), eveningCommitDue_->encoded());
}

void MirnArch::forgetEveningCommitDue(platform::Date day, const std::set<QString>& chosenIDs, bool handPlanned)
{
    // A later request kept in its place waits for its own commit.
    if (eveningCommitDue_ && eveningCommitDue_->dayKey == calendar().dayKey(day) && eveningCommitDue_->chosenIDs == chosenIDs
        && eveningCommitDue_->handPlanned == handPlanned)
        dropEveningCommitDue();
}

void MirnArch::dropEveningCommitDue()
{
    eveningCommitDue_.reset();
    const QString key = QString::fromLatin1(eveningCommitDueKey);
    if (defaults().object(key))
        defaults().remove(key);
}

void MirnArch::finishEveningCommitLeftDue()
{
    const std::optional<QByteArray> data = defaults().data(QString::fromLatin1(eveningCommitDueKey));
    if (!data)
        return;
    const std::optional<EveningCommitDue> due = EveningCommitDue::decoded(*data);
    const platform::Calendar current = calendar();
    const platform::Date tomorrow = current.startOfDay(startOfTomorrow());
    if (!due || due->dayKey != current.dayKey(tomorrow)) {
        schedulingLogger().notice("evening-commit: let go of the commit left due: %{public}s", due ? "its day is no longer tomorrow" : "unreadable");
        const platform::DefaultsStore::Group together(defaults());
        dropEveningCommitDue();
        // Without the commit it asked for, a lock of tomorrow would say what never happened.
        const std::optional<platform::Date> locked = explicitlyLockedPlanDay();
        if (locked && current.isSameDay(*locked, tomorrow) && !sealedSchedules.contains(tomorrow))
            setExplicitlyLockedPlanDay(std::nullopt);
        return;
    }
    schedulingLogger().notice("evening-commit: finishing the commit left due: day=%{public}s tasks=%{public}ld handPlanned=%{bool,public}d",
                              due->dayKey, static_cast<qint64>(due->chosenIDs.size()), due->handPlanned);
    eveningCommitDue_ = due;
    // As the commit would have run: the ritual's choice standing, the tasks added to it by hand, and a
    // lock-in's choice made the must-do set first.
    setLockedInForTomorrow(due->chosenIDs);
    if (!due->byHandIDs.empty()) {
        tasksAddedByHandForTomorrow = due->byHandIDs;
        tasksAddedByHandDay = tomorrow;
    }
    if (!due->handPlanned)
        setMustDoTaskIDs(due->chosenIDs);
    commitEveningPlan(tomorrow, due->chosenIDs, due->handPlanned);
}

MirnArch::EveningCommitMark MirnArch::eveningCommitMark(platform::Date dayStart)
{
    EveningCommitMark mark;
    mark.tasks = unifiedTasksRevision;
    mark.compositions = compositionsAdopted_;
    mark.schedule = scheduleRevision_;
    if (const auto sealed = sealedSchedules.find(dayStart); sealed != sealedSchedules.end())
        mark.sealedDay = sealed->second;
    mark.aside = setAsideDaysByTask();
    mark.locked = lockedDayByTask();
    mark.mustDo = mustDoTaskIDs_;
    mark.byHand = tasksAddedByHandForTomorrow;
    mark.refining = refiningTaskIDs_;
    for (const std::shared_ptr<IntentBlock>& intent : intentBlocks(dayStart)) {
        if (intent)
            mark.intents.emplace_back(intent->id(), intent->durationMinutes());
    }
    return mark;
}

void MirnArch::dropWorkBeyondWhatIsOwed(platform::Date day, const std::set<QString>& taskIDs,
                                         const std::vector<ScheduledBlockRef>* dayBlocks)
{
    // The day just planned took work that later days still held: a later block stays only while the
    // task still owes it, so no task is planned twice until the next regeneration.
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(day);
    const platform::Date dayEnd = current.startOfDay(current.addingDays(1, dayStart));
    const platform::Date now = clock().now();
    // A task the person added by hand to the day was asked for there: what the days before still
    // hold of it, not yet begun, goes once the day holds its work.
    std::set<QString> handAdded;
    if (dayBlocks && tasksAddedByHandDay && current.isSameDay(*tasksAddedByHandDay, dayStart)) {
        for (const ScheduledBlockRef& block : *dayBlocks) {
            if (isWorkBlock(*block) && tasksAddedByHandForTomorrow.contains(block->taskID()))
                handAdded.insert(block->taskID());
        }
    }
    const auto movedToTheDay = [&](const ScheduledBlock& block) {
        return handAdded.contains(block.taskID()) && block.scheduledTime() < dayStart && !(block.scheduledTime() < now)
            && !block.isPinned && !block.isLockedToTime && !block.isCompleted;
    };
    std::optional<LearnedDurationModel> learned;
    if (const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile())
        learned = profile->learnedDurationModel(clock().now());
    std::map<QString, double> left;
    for (const QString& id : taskIDs) {
        const UnifiedTask* task = firstListedTask(id);
        if (!task)
            continue;
        const TaskMeta* meta = task->meta().get();
        left[id] = std::max(schedulingEngine_->remainingWork(*task->reminder(), meta, {}),
                            schedulingEngine_->remainingSeconds(*task->reminder(), meta, learned ? &*learned : nullptr));
    }
    const auto owedWork = [&](const ScheduledBlockRef& block) {
        return left.contains(block->taskID()) && isWorkBlock(*block) && !block->isCompleted;
    };
    if (left.empty())
        return;
    // Only the chosen tasks' work is weighed: the rest of the plan is neither copied nor sorted.
    std::vector<ScheduledBlockRef> ordered;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (owedWork(block) && !(dayBlocks && current.isSameDay(block->scheduledTime(), day)))
            ordered.push_back(block);
    }
    if (dayBlocks)
        std::copy_if(dayBlocks->begin(), dayBlocks->end(), std::back_inserter(ordered), owedWork);
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
    std::set<QUuid> dropped;
    for (const ScheduledBlockRef& block : ordered) {
        double& owed = left[block->taskID()];
        if (movedToTheDay(*block))
            dropped.insert(block->id());
        else if (block->scheduledTime() >= dayEnd && !block->isPinned && !block->isLockedToTime && block->duration() > owed + 1.0)
            dropped.insert(block->id());
        else
            owed = std::max(0.0, owed - block->duration());
    }
    bool sealChanged = false;
    for (auto& [sealedDay, sealedBlocks] : sealedSchedules) {
        if (sealedDay < dayStart)
            sealChanged = std::erase_if(sealedBlocks, [&](const ScheduledBlockRef& block) { return movedToTheDay(*block); }) > 0 || sealChanged;
    }
    if (dropped.empty()) {
        if (sealChanged) {
            persistSealedSchedules();
            publishScheduleChange(handAdded, false, ghostBlocks_, ghostBlocks_);
        }
        return;
    }
    const std::vector<ScheduledBlockRef> before = ghostBlocks_;
    std::vector<ScheduledBlockRef> kept;
    for (const ScheduledBlockRef& block : before) {
        if (!dropped.contains(block->id()))
            kept.push_back(block);
    }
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
