#include "state/MirnArch.h"

#include "model/LearnedLoadModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "platform/TestHost.h"
#include "reading/FastParser.h"
#include "reading/TaskParseResult.h"
#include "scheduling/BlockPredicates.h"

#include <QStringList>
#include <cmath>

namespace mirn {

void MirnArch::fetchUnifiedTasks(std::function<void()> done)
{
    if (fetchTasksInFlight) {
        // One trailing pass serves every request that arrives while a pass runs.
        fetchTasksTrailingPending = true;
        fetchTasksWaiters.push_back(done ? std::move(done) : std::function<void()>([] {}));
        return;
    }
    fetchTasksInFlight = true;
    QPointer<MirnArch> self(this);
    // One pass: the calendar manager reads the reminders away from the main thread, then the task
    // list is rebuilt from what it published. The pending read holds the pass, nothing else does.
    auto pass = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakPass = pass;
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    *pass = [self, weakPass, finish] {
        std::shared_ptr<std::function<void()>> keep = weakPass.lock();
        self->fetchTasksTrailingPending = false;
        self->calendarManager().fetchReminders([self, keep, finish] {
            if (!self)
                return;
            self->loadUnifiedTasks();
            if (!self)
                return;
            if (self->fetchTasksTrailingPending) {
                (*keep)();
                return;
            }
            self->fetchTasksInFlight = false;
            self->resumeFetchWaiters();
            if (*finish)
                (*finish)();
        });
    };
    (*pass)();
}

void MirnArch::resumeFetchWaiters()
{
    std::vector<std::function<void()>> waiters;
    waiters.swap(fetchTasksWaiters);
    for (auto& waiter : waiters)
        waiter();
}

void MirnArch::loadUnifiedTasks()
{
    // The open reminders of the calendar manager's last read; a failed read kept the one before.
    const platform::Date now = clock().now();
    const std::set<CalendarManager::CompletionStamp>& stamps = calendarManager().justCompletedToday();
    std::vector<platform::Reminder> plannable;
    for (platform::Reminder& reminder : calendarManager().incompleteReminders()) {
        if (isPlannable(reminder, stamps, now))
            plannable.push_back(std::move(reminder));
    }
    if (!modelContext_)
        return;

    std::vector<std::shared_ptr<TaskMeta>> records;
    bool fetchedRecords = true;
    try {
        records = modelContext_->fetch<TaskMeta>();
    } catch (const platform::StoreError&) {
        records.clear();  // a failed fetch counts as no records
        fetchedRecords = false;
    }
    // Should the store hold two records of one reminder, the first one fetched is the one used.
    std::map<QString, std::shared_ptr<TaskMeta>> byReminder;
    for (const auto& record : records)
        byReminder.try_emplace(record->reminderID(), record);

    std::optional<LearnedLoadModel> learnedLoads;
    if (const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile())
        learnedLoads = profile->learnedLoadModel();
    const UnifiedTaskBuild build =
        buildUnifiedTasks(plannable, byReminder, learnedLoads ? &*learnedLoads : nullptr, fetchedRecords);
    setUnifiedTasks(build.tasks);
    resetMovedOnOccurrences();

    if (build.titleChanges > 0 || !build.firstSight.empty()) {
        loadSweepConverged = false;
        try {
            modelContext_->save();
        } catch (const platform::StoreError&) {
            // Unsaved records stay in the context and reach the file with its next save.
        }
    }
    if (!build.firstSight.empty()) {
        QStringList ids;
        for (const FirstSightEntry& entry : build.firstSight)
            ids.push_back(entry.taskID);
        schedulingLogger().notice("import bootstrap: %{public}ld first-sight ids=%{public}s", static_cast<qint64>(ids.size()),
                                  ids.join(QLatin1Char(',')));
    }
    reconcileDurationMarks();

    // Planned work of tasks that are gone or done leaves the plan; breaks, events, practice, recovery
    // and intent blocks stay.
    std::set<QString> present;
    for (const UnifiedTask& task : unifiedTasks_)
        present.insert(task.id());
    std::vector<ScheduledBlockRef> kept;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (isPlainWorkBlock(*block) && (block->isCompleted || !present.contains(block->taskID())))
            continue;
        kept.push_back(block);
    }
    setGhostBlocks(kept);

    if (!build.firstSight.empty()) {
        std::set<QString> refining = refiningTaskIDs_;
        std::vector<FirstSightRefinement> refinements;
        refinements.reserve(build.firstSight.size());
        for (const FirstSightEntry& entry : build.firstSight) {
            const int generation = refineGeneration[entry.taskID] + 1;
            refineGeneration[entry.taskID] = generation;
            refining.insert(entry.taskID);
            refinements.push_back({entry.taskID, generation, entry.learningTitle, entry.notes});
        }
        setRefiningTaskIDs(refining);
        QPointer<MirnArch> self(this);
        platform::postTo(this, [self, refinements = std::move(refinements), listed = unifiedTasksRevision] {
            if (self)
                self->refineFirstSightTasks(refinements, listed);
        });
    }
    if (modelContext_)
        sweepOrphanTaskMeta(*modelContext_);
    if (!hasQueuedFirstLoadSweep && !plannable.empty() && !platform::isTestHost()) {
        hasQueuedFirstLoadSweep = true;
        scheduleLoadSweep(!defaults().boolean(QString::fromLatin1(kLoadFamilyReconcileDoneKey)));
    }
}

bool MirnArch::isPlannable(const platform::Reminder& reminder, const std::set<CalendarManager::CompletionStamp>& stamps,
                           platform::Date now) const
{
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(now);
    if (!stamps.contains(CalendarManager::CompletionStamp{reminder.calendarItemIdentifier, today}))
        return true;
    // Completed here today though the store still reads it open: only a series that moved on stays.
    if (!reminder.hasRecurrenceRules())
        return false;
    const std::optional<platform::Date> due = reminderDueDate(reminder);
    return due && current.startOfDay(*due) > today;
}

MirnArch::UnifiedTaskBuild MirnArch::buildUnifiedTasks(const std::vector<platform::Reminder>& reminders,
                                                      const std::map<QString, std::shared_ptr<TaskMeta>>& records,
                                                      const LearnedLoadModel* learnedLoads, bool recordsComplete)
{
    UnifiedTaskBuild build;
    build.tasks.reserve(reminders.size());
    std::unique_ptr<FastParser> parser;
    for (const platform::Reminder& reminder : reminders) {
        auto shared = std::make_shared<platform::Reminder>(reminder);
        if (const auto found = records.find(reminder.calendarItemIdentifier); found != records.end()) {
            const std::shared_ptr<TaskMeta>& record = found->second;
            if (!reminder.title.isEmpty() && record->cachedTitle() != std::optional<QString>(reminder.title)) {
                record->setCachedTitle(reminder.title);
                ++build.titleChanges;
            }
            build.tasks.emplace_back(std::move(shared), record);
            continue;
        }
        const std::shared_ptr<TaskMeta> record = recordsComplete ? newTaskRecord(reminder) : ensureTaskMeta(reminder);
        if (record) {
            if (!parser)
                parser = std::make_unique<FastParser>(nullptr, nullptr, nullptr, clock(), calendar());
            const TaskParseResult parse = parser->parse(reminder.title, reminder.notes);
            const QString learning = parse.cleanTitle.isEmpty() ? reminder.title : parse.cleanTitle;
            const std::optional<double> learnedLoad = learnedLoads ? learnedLoads->load(learning) : std::nullopt;
            if (classifyOnFirstSight(*record, parse, reminder.notes, learnedLoad, reminder.declaredDuration))
                build.firstSight.push_back({reminder.calendarItemIdentifier, learning, reminder.notes});
        }
        build.tasks.emplace_back(std::move(shared), record);
    }
    return build;
}

std::shared_ptr<TaskMeta> MirnArch::newTaskRecord(const platform::Reminder& reminder)
{
    if (!modelContext_)
        return nullptr;
    auto record = std::make_shared<TaskMeta>(reminder.calendarItemIdentifier, 1800.0, false, QString());
    record->setCachedTitle(reminder.title.isEmpty() ? std::nullopt : std::optional<QString>(reminder.title));
    record->setSourceListID(reminder.calendar ? std::optional<QString>(reminder.calendar->calendarIdentifier) : std::nullopt);
    try {
        modelContext_->insert(record);
    } catch (const platform::StoreError&) {
        // Not kept by the store: the task is still listed with it for this pass.
    }
    loadSweepConverged = false;
    return record;
}

bool MirnArch::classifyOnFirstSight(TaskMeta& meta, const TaskParseResult& parse, const std::optional<QString>& notes,
                                    std::optional<double> learnedLoad, std::optional<platform::TimeInterval> declaredDuration)
{
    if (meta.classificationSource())
        return false;
    if (!meta.durationUserSet()) {
        // A length another program stored with the task is the person's own figure, as "1h" typed in a line.
        const bool declared = declaredDuration && std::isfinite(*declaredDuration) && *declaredDuration >= 60.0;
        if (declared) {
            const int minutes = static_cast<int>(std::lround(*declaredDuration / 60.0));
            meta.setEstimatedDuration(static_cast<double>(minutes) * 60.0);
            meta.setEstimatedDurationMin(minutes);
            meta.setEstimatedDurationMax(minutes);
            meta.setDurationSource(QStringLiteral("explicit"));
        } else {
            const ClosedRange<int>& range = parse.estimatedDurationRange;
            meta.setEstimatedDuration(static_cast<double>((range.lowerBound + range.upperBound) / 2) * 60.0);
            meta.setEstimatedDurationMin(range.lowerBound);
            meta.setEstimatedDurationMax(range.upperBound);
            meta.setDurationSource(toRaw(parse.durationSource));
        }
    }
    if (meta.loadWasUserSet() != true)
        meta.setCognitiveLoad(learnedLoad ? *learnedLoad : parse.cognitiveLoad);
    if (!meta.userCategory())
        meta.setTaskCategoryRaw(parse.taskCategory ? std::optional<QString>(toRaw(*parse.taskCategory)) : std::nullopt);
    if (meta.noveltyWasUserSet() != true)
        meta.setNoveltyFlag(parse.noveltyFlag);
    meta.setUrgencyScore(parse.urgencyScore > 0.0 ? std::optional<double>(parse.urgencyScore) : std::nullopt);
    meta.setStakesLevel(parse.stakesLevel > 0.0 ? std::optional<double>(parse.stakesLevel) : std::nullopt);
    const double pressure = parse.urgencyScore * parse.stakesLevel;
    meta.setPressureScore(pressure > 0.0 ? std::optional<double>(pressure) : std::nullopt);
    meta.setLoadConfidence(parse.loadConfidence);
    meta.setNeedsReview(parse.loadConfidence < 0.3);
    if (notes && !notes->isEmpty() && meta.notes().isEmpty())
        meta.setNotes(*notes);
    meta.setClassificationSource(QStringLiteral("embedding"));
    return true;
}

}  // namespace mirn
