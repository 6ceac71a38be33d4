#include "state/MirnArch.h"

#include "model/LearnedLoadModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "platform/TestHost.h"
#include "reading/FastParser.h"
#include "reading/TaskParseResult.h"
#include "scheduling/BlockPredicates.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <unordered_set>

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
        self->fetchTasksReadAuthorized = self->calendarManager().isRemindersAuthorized();
        QElapsedTimer timer;
        timer.start();
        self->calendarManager().fetchReminders([self, keep, finish, timer] {
            if (!self)
                return;
            const qint64 readMs = timer.elapsed();
            self->loadUnifiedTasks([self, keep, finish, timer, readMs] {
                if (!self)
                    return;
                schedulingLogger().info("task list: read in %{public}ld ms, listed %{public}ld tasks %{public}ld ms later",
                                        readMs, static_cast<qint64>(self->unifiedTasks_.size()), timer.elapsed() - readMs);
                if (self->fetchTasksTrailingPending) {
                    (*keep)();
                    return;
                }
                self->fetchTasksInFlight = false;
                self->resumeFetchWaiters();
                if (*finish)
                    (*finish)();
            });
        });
    };
    (*pass)();
}

void MirnArch::awaitTaskList(std::function<void()> done)
{
    // A read made with access lists what a new one would; only a change seen since asks for another.
    if (fetchTasksInFlight && fetchTasksReadAuthorized) {
        fetchTasksWaiters.push_back(std::move(done));
        return;
    }
    fetchUnifiedTasks(std::move(done));
}

int MirnArch::accessMask() const
{
    return (calendarManager().isCalendarAuthorized() ? 1 : 0) | (calendarManager().isRemindersAuthorized() ? 2 : 0);
}

void MirnArch::resumeFetchWaiters()
{
    std::vector<std::function<void()>> waiters;
    waiters.swap(fetchTasksWaiters);
    for (auto& waiter : waiters)
        waiter();
}

// One load of the task list: the reminders of the read, the store's records, and the list built so far.
struct MirnArch::TaskListLoad {
    std::vector<std::shared_ptr<platform::Reminder>> plannable;
    // Tens of thousands of records, each looked up once or twice: hashed rather than ordered.
    std::unordered_map<QString, std::shared_ptr<TaskMeta>> records;
    // Every record the store held as the load read it (empty when the read failed): the orphan sweep
    // that follows the list judges these rather than reading the whole table again.
    std::vector<std::shared_ptr<TaskMeta>> fetched;
    std::optional<LearnedLoadModel> learnedLoads;
    bool recordsComplete = true;
    platform::ModelContext* context = nullptr;
    std::size_t next = 0;
    std::unique_ptr<FastParser> parser;
    UnifiedTaskBuild build;
    qint64 savedTitleChanges = 0;
    std::size_t savedFirstSight = 0;
    std::function<void()> then;
    // Records of first-seen reminders made on the first-sight workers, by index into `plannable`
    // (empty when every record is made in the slices), with the title each was classified by.
    struct MadeRecord {
        std::shared_ptr<TaskMeta> record;
        std::optional<QString> learning;
    };
    std::vector<MadeRecord> made;
    // The first-seen tasks marked as refining so far, their refinements, and the revision of the list
    // that met them.
    std::size_t refinementsMarked = 0;
    std::vector<FirstSightRefinement> refinements;
    quint64 listedRevision = 0;
    // The reminders sought among the records so far, and those of them that have none.
    bool matchStarted = false;
    std::size_t matched = 0;
    std::vector<std::size_t> unseen;
};

void MirnArch::loadUnifiedTasks(std::function<void()> then)
{
    // The open reminders of the calendar manager's last read; a failed read kept the one before.
    const platform::Date now = clock().now();
    const std::set<CalendarManager::CompletionStamp>& stamps = calendarManager().justCompletedToday();
    const platform::Date today = calendar().startOfDay(now);
    auto load = std::make_shared<TaskListLoad>();
    load->then = std::move(then);
    // The read's own copies are kept, without what is not plannable, and become the tasks' reminders.
    load->plannable = calendarManager().takeIncompleteReminders();
    std::erase_if(load->plannable, [&](const std::shared_ptr<platform::Reminder>& shared) {
        const platform::Reminder& reminder = *shared;
        // Only a reminder completed here today needs the closer look.
        return stamps.contains(CalendarManager::CompletionStamp{reminder.calendarItemIdentifier, today})
            && !isPlannable(reminder, stamps, now);
    });
    if (!modelContext_) {
        load->then();
        return;
    }
    load->context = modelContext_;
    readTaskRecordPage(load, std::nullopt);
}

void MirnArch::readTaskRecordPage(const std::shared_ptr<TaskListLoad>& load, std::optional<qint64> after)
{
    if (modelContext_ != load->context) {
        // The store changed under the load: the list stays as it was.
        load->then();
        return;
    }
    // A long table is read a page a turn: tens of thousands of records made in one turn held the
    // window for half a second.
    try {
        platform::ModelContext::Page<TaskMeta> page = modelContext_->fetchPage<TaskMeta>(after, kTaskRecordPage);
        // Each page is indexed as it comes, so that no one turn hashes the whole table; room for about
        // as many records as reminders is made once, since growing the index hashes every id again.
        if (!after)
            load->records.reserve(std::max(load->plannable.size(), page.records.size()));
        // Should the store hold two records of one reminder, the first one read is the one used.
        for (const auto& record : page.records)
            load->records.try_emplace(record->reminderID(), record);
        load->fetched.insert(load->fetched.end(), std::make_move_iterator(page.records.begin()),
                             std::make_move_iterator(page.records.end()));
        if (page.next) {
            QPointer<MirnArch> self(this);
            platform::nextTurn(this, [self, load, next = *page.next] {
                if (self)
                    self->readTaskRecordPage(load, next);
            });
            return;
        }
    } catch (const platform::StoreError&) {
        load->fetched.clear();  // a failed read counts as no records
        load->records.clear();
        load->recordsComplete = false;
    }
    if (load->plannable.size() < kDeferredListFollowUpTasks) {
        startTaskListBuild(load);
        return;
    }
    // Over a long list the reminders are matched with their records in a turn of their own rather
    // than the one that read the last page.
    QPointer<MirnArch> self(this);
    platform::nextTurn(this, [self, load] {
        if (self)
            self->startTaskListBuild(load);
    });
}

void MirnArch::startTaskListBuild(const std::shared_ptr<TaskListLoad>& load)
{
    if (modelContext_ != load->context) {
        // The store changed under the load: the list stays as it was.
        load->then();
        return;
    }
    if (!load->matchStarted) {
        load->matchStarted = true;
        if (const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile())
            load->learnedLoads = profile->learnedLoadModel();
        load->build.tasks.reserve(load->plannable.size());
    }
    if (services_.firstSightWorker && load->recordsComplete) {
        // Tens of thousands of reminders are sought among the records a share a turn.
        constexpr std::size_t kMatchSlice = 8000;
        const std::size_t to = std::min(load->plannable.size(), load->matched + kMatchSlice);
        for (; load->matched < to; ++load->matched) {
            if (!load->records.contains(load->plannable[load->matched]->calendarItemIdentifier))
                load->unseen.push_back(load->matched);
        }
        if (load->matched < load->plannable.size()) {
            QPointer<MirnArch> self(this);
            platform::nextTurn(this, [self, load] {
                if (self)
                    self->startTaskListBuild(load);
            });
            return;
        }
        if (load->unseen.size() >= kOffMainFirstSights) {
            makeFirstSightRecordsOffMain(load, std::exchange(load->unseen, {}));
            return;
        }
        load->unseen = {};
    }
    continueTaskListLoad(load);
}

void MirnArch::makeFirstSightRecordsOffMain(const std::shared_ptr<TaskListLoad>& load, std::vector<std::size_t> unseen)
{
    // The shares take chunks of the first-seen reminders in turn; each reads only the load's reminders
    // and learned loads and writes only its own entries of `made`. The main thread leaves the load
    // alone until the last share hands it back.
    struct Shares {
        std::vector<std::size_t> unseen;
        std::atomic<std::size_t> next{0};
        std::atomic<int> running{0};
        platform::Date now;
        platform::Calendar calendar;
    };
    auto shares = std::make_shared<Shares>();
    shares->unseen = std::move(unseen);
    shares->now = clock().now();
    shares->calendar = calendar();
    load->made.resize(load->plannable.size());
    // The composition worker and the reading thread keep cores of their own.
    const int count = std::clamp(QThread::idealThreadCount() - 2, 1, 4);
    shares->running.store(count);
    QPointer<MirnArch> self(this);
    for (int i = 0; i < count; ++i) {
        services_.firstSightWorker([self, load, shares] {
            const platform::ManualClock stopped(shares->now);
            const FastParser parser(nullptr, nullptr, nullptr, stopped, shares->calendar);
            const LearnedLoadModel* learnedLoads = load->learnedLoads ? &*load->learnedLoads : nullptr;
            constexpr std::size_t kChunk = 64;
            for (;;) {
                const std::size_t from = shares->next.fetch_add(kChunk);
                if (from >= shares->unseen.size())
                    break;
                const std::size_t to = std::min(from + kChunk, shares->unseen.size());
                for (std::size_t k = from; k < to; ++k) {
                    const std::size_t index = shares->unseen[k];
                    const platform::Reminder& reminder = *load->plannable[index];
                    TaskListLoad::MadeRecord& made = load->made[index];
                    made.record = unattachedTaskRecord(reminder);
                    const TaskParseResult parse = parser.parse(reminder.title, reminder.notes);
                    QString learning = parse.cleanTitle.isEmpty() ? reminder.title : parse.cleanTitle;
                    const std::optional<double> learnedLoad = learnedLoads ? learnedLoads->load(learning) : std::nullopt;
                    if (classifyOnFirstSight(*made.record, parse, reminder.notes, learnedLoad, reminder.declaredDuration))
                        made.learning = std::move(learning);
                }
            }
            if (shares->running.fetch_sub(1) != 1)
                return;
            auto resume = [self, load] {
                if (self)
                    self->continueTaskListLoad(load);
            };
            QCoreApplication* const application = QCoreApplication::instance();
            if (!application || QThread::currentThread() == application->thread())
                resume();
            else
                QMetaObject::invokeMethod(application, std::move(resume), Qt::QueuedConnection);
        });
    }
}

void MirnArch::continueTaskListLoad(const std::shared_ptr<TaskListLoad>& load)
{
    if (modelContext_ != load->context) {
        // The store changed under the load: the list stays as it was.
        load->then();
        return;
    }
    const bool built = buildUnifiedTaskSlice(*load);
    const bool unsaved = load->build.titleChanges != load->savedTitleChanges || load->build.firstSight.size() != load->savedFirstSight;
    // Over a long list the last slice's records are saved in a turn of their own too, rather than in
    // the turn that publishes the list.
    if (!built || (unsaved && load->build.tasks.size() >= kDeferredListFollowUpTasks)) {
        // What this slice made is saved in a turn of its own, so that no one save holds the whole
        // import and no turn both makes and saves.
        QPointer<MirnArch> self(this);
        const auto save = [self, load, built] {
            if (!self)
                return;
            if (self->modelContext_ == load->context
                && (load->build.titleChanges != load->savedTitleChanges || load->build.firstSight.size() != load->savedFirstSight)) {
                load->savedTitleChanges = load->build.titleChanges;
                load->savedFirstSight = load->build.firstSight.size();
                try {
                    self->modelContext_->save();
                } catch (const platform::StoreError&) {
                    // Unsaved records stay in the context and reach the file with a later save.
                }
            }
            const auto next = [self, load] {
                if (self)
                    self->continueTaskListLoad(load);
            };
            if (built)
                platform::nextTurn(self.data(), next);
            else
                platform::postTo(self.data(), next);
        };
        if (built)
            platform::nextTurn(this, save);
        else
            platform::postTo(this, save);
        return;
    }
    finishTaskListLoad(*load);
    if (unifiedTasks_.size() < kDeferredListFollowUpTasks) {
        settleTaskList(*load);
        while (!markFirstSightRefinements(*load)) {
        }
        followUpTaskList(*load);
        load->then();
        return;
    }
    // Over a long list the first-seen tasks are marked as refining a slice a turn, then the sweeps
    // and what waits for the list each take a turn of their own, one after the other, rather than the
    // turn that published the list. The sweeps see every refining task.
    QPointer<MirnArch> self(this);
    auto step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakStep = step;
    *step = [self, load, weakStep] {
        if (!self)
            return;
        if (!self->markFirstSightRefinements(*load)) {
            if (std::shared_ptr<std::function<void()>> again = weakStep.lock())
                platform::nextTurn(self.data(), [again] { (*again)(); });
            return;
        }
        platform::nextTurn(self.data(), [self, load] {
            if (!self)
                return;
            self->followUpTaskList(*load);
            platform::nextTurn(self.data(), [self, load] {
                if (self)
                    load->then();
            });
        });
    };
    // The list is settled (its log lines, the credited work, the plan weeded) in the turn after the one
    // that published it.
    platform::nextTurn(this, [self, load, step] {
        if (!self)
            return;
        self->settleTaskList(*load);
        platform::nextTurn(self.data(), [step] { (*step)(); });
    });
}

bool MirnArch::buildUnifiedTaskSlice(TaskListLoad& load)
{
    const LearnedLoadModel* learnedLoads = load.learnedLoads ? &*load.learnedLoads : nullptr;
    std::size_t firstSights = 0;
    // A slice also ends on time, so that a slow machine (or long titles) keeps the window answering;
    // a small list is still made in one go.
    QElapsedTimer sliceTime;
    sliceTime.start();
    if (!load.made.empty())
        return insertMadeRecordSlice(load);
    std::size_t known = 0;
    for (; load.next < load.plannable.size(); ++load.next) {
        const auto found = load.records.find(load.plannable[load.next]->calendarItemIdentifier);
        if (found == load.records.end() && firstSights >= kFirstSightSliceMinimum
            && (firstSights == kFirstSightSlice || sliceTime.elapsed() >= kFirstSightSliceMilliseconds))
            return false;
        if (found != load.records.end() && known == kKnownTaskSlice)
            return false;
        // The read's copy moves into the list rather than being copied once more.
        std::shared_ptr<platform::Reminder> shared = std::move(load.plannable[load.next]);
        const platform::Reminder& reminder = *shared;
        if (found != load.records.end()) {
            const std::shared_ptr<TaskMeta>& record = found->second;
            if (!reminder.title.isEmpty() && record->cachedTitle() != std::optional<QString>(reminder.title)) {
                record->setCachedTitle(reminder.title);
                ++load.build.titleChanges;
            }
            load.build.tasks.emplace_back(std::move(shared), record);
            ++known;
            continue;
        }
        ++firstSights;
        const std::shared_ptr<TaskMeta> record = load.recordsComplete ? newTaskRecord(reminder) : ensureTaskMeta(reminder);
        if (record) {
            if (!load.parser)
                load.parser = std::make_unique<FastParser>(nullptr, nullptr, nullptr, clock(), calendar());
            const TaskParseResult parse = load.parser->parse(reminder.title, reminder.notes);
            const QString learning = parse.cleanTitle.isEmpty() ? reminder.title : parse.cleanTitle;
            const std::optional<double> learnedLoad = learnedLoads ? learnedLoads->load(learning) : std::nullopt;
            if (classifyOnFirstSight(*record, parse, reminder.notes, learnedLoad, reminder.declaredDuration))
                load.build.firstSight.push_back({reminder.calendarItemIdentifier, learning, reminder.notes});
        }
        load.build.tasks.emplace_back(std::move(shared), record);
    }
    return true;
}

bool MirnArch::insertMadeRecordSlice(TaskListLoad& load)
{
    std::size_t inserted = 0;
    for (; load.next < load.plannable.size(); ++load.next) {
        TaskListLoad::MadeRecord& made = load.made[load.next];
        if (made.record && inserted == kMadeRecordSlice)
            return false;
        std::shared_ptr<platform::Reminder> shared = std::move(load.plannable[load.next]);
        const platform::Reminder& reminder = *shared;
        if (made.record) {
            ++inserted;
            try {
                modelContext_->insert(made.record);
            } catch (const platform::StoreError&) {
                // Not kept by the store: the task is still listed with it for this pass.
            }
            loadSweepConverged = false;
            if (made.learning)
                load.build.firstSight.push_back({reminder.calendarItemIdentifier, std::move(*made.learning), reminder.notes});
            load.build.tasks.emplace_back(std::move(shared), std::move(made.record));
            continue;
        }
        const std::shared_ptr<TaskMeta>& record = load.records.at(reminder.calendarItemIdentifier);
        if (!reminder.title.isEmpty() && record->cachedTitle() != std::optional<QString>(reminder.title)) {
            record->setCachedTitle(reminder.title);
            ++load.build.titleChanges;
        }
        load.build.tasks.emplace_back(std::move(shared), record);
    }
    return true;
}

void MirnArch::finishTaskListLoad(TaskListLoad& load)
{
    const UnifiedTaskBuild& build = load.build;
    setUnifiedTasks(build.tasks);
    resetMovedOnOccurrences();

    if (build.titleChanges > 0 || !build.firstSight.empty()) {
        loadSweepConverged = false;
        if (build.titleChanges != load.savedTitleChanges || build.firstSight.size() != load.savedFirstSight) {
            try {
                modelContext_->save();
            } catch (const platform::StoreError&) {
                // Unsaved records stay in the context and reach the file with its next save.
            }
        }
    }
    // The first-seen tasks are marked as refining later (markFirstSightRefinements), by the list's revision.
    load.listedRevision = unifiedTasksRevision;
}

void MirnArch::settleTaskList(const TaskListLoad& load)
{
    const UnifiedTaskBuild& build = load.build;
    if (!build.firstSight.empty()) {
        // A large first import names its first ids only: a line of ten thousand ids held the main
        // thread about as long as a slice of the import.
        constexpr std::size_t kNamedIDs = 50;
        QStringList ids;
        for (std::size_t i = 0; i < std::min(build.firstSight.size(), kNamedIDs); ++i)
            ids.push_back(build.firstSight[i].taskID);
        const QString more = build.firstSight.size() > kNamedIDs
            ? QStringLiteral(" (and %1 more)").arg(build.firstSight.size() - kNamedIDs)
            : QString();
        schedulingLogger().notice("import bootstrap: %{public}ld first-sight ids=%{public}s%{public}s",
                                  static_cast<qint64>(build.firstSight.size()), ids.join(QLatin1Char(',')), more);
    }
    reconcileDurationMarks();

    // Planned work of tasks that are gone or done leaves the plan; breaks, events, practice, recovery
    // and intent blocks stay.
    // (Without a plan yet, as at launch, there is nothing to weed and no index of the list to make.)
    std::vector<ScheduledBlockRef> kept;
    if (!ghostBlocks_.empty()) {
        // The plan's few task ids are sought in the list, rather than the list's every id gathered into
        // a set: what is left unfound is gone.
        std::unordered_set<QString> missing;
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            if (isPlainWorkBlock(*block) && !block->isCompleted)
                missing.insert(block->taskID());
        }
        for (auto task = unifiedTasks_.begin(); task != unifiedTasks_.end() && !missing.empty(); ++task)
            missing.erase(task->id());
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            if (isPlainWorkBlock(*block) && (block->isCompleted || missing.contains(block->taskID())))
                continue;
            kept.push_back(block);
        }
    }
    setGhostBlocks(kept);
}

bool MirnArch::markFirstSightRefinements(TaskListLoad& load)
{
    std::vector<FirstSightEntry>& entries = load.build.firstSight;
    if (load.refinementsMarked >= entries.size())
        return true;
    if (load.refinementsMarked == 0) {
        load.refinements.reserve(entries.size());
        refineGeneration.reserve(refineGeneration.size() + entries.size());
    }
    const std::size_t to = std::min(entries.size(), load.refinementsMarked + std::max<std::size_t>(1, refinementSlice));
    // The set is changed in place: copying a whole import's set for each slice would cost more than
    // the slice.
    bool announced = false;
    for (std::size_t i = load.refinementsMarked; i < to; ++i) {
        FirstSightEntry& entry = entries[i];
        const int generation = ++refineGeneration[entry.taskID];
        const auto at = refiningTaskIDs_.lower_bound(entry.taskID);
        if (at == refiningTaskIDs_.end() || *at != entry.taskID) {
            if (!announced) {
                announceChange();
                announced = true;
            }
            refiningTaskIDs_.emplace_hint(at, entry.taskID);
        }
        load.refinements.push_back({entry.taskID, generation, std::move(entry.learningTitle), std::move(entry.notes)});
    }
    load.refinementsMarked = to;
    if (announced)
        Q_EMIT refiningTaskIDsChanged();
    if (to < entries.size())
        return false;
    QPointer<MirnArch> self(this);
    platform::postTo(this, [self, refinements = std::move(load.refinements), listed = load.listedRevision] {
        if (self)
            self->refineFirstSightTasks(refinements, listed);
    });
    return true;
}

void MirnArch::followUpTaskList(const TaskListLoad& load)
{
    if (modelContext_ && load.recordsComplete && load.context == modelContext_)
        sweepOrphanTaskMeta(*modelContext_, load.fetched);
    else if (modelContext_)
        sweepOrphanTaskMeta(*modelContext_);
    if (!hasQueuedFirstLoadSweep && !load.plannable.empty() && !platform::isTestHost()) {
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

std::shared_ptr<TaskMeta> MirnArch::unattachedTaskRecord(const platform::Reminder& reminder)
{
    auto record = std::make_shared<TaskMeta>(reminder.calendarItemIdentifier, 1800.0, false, QString());
    record->setCachedTitle(reminder.title.isEmpty() ? std::nullopt : std::optional<QString>(reminder.title));
    record->setSourceListID(reminder.calendar ? std::optional<QString>(reminder.calendar->calendarIdentifier) : std::nullopt);
    return record;
}

std::shared_ptr<TaskMeta> MirnArch::newTaskRecord(const platform::Reminder& reminder)
{
    if (!modelContext_)
        return nullptr;
    std::shared_ptr<TaskMeta> record = unattachedTaskRecord(reminder);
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
    // Ten thousand records each keeping room for a few more values add up.
    meta.squeezeValues();
    return true;
}

}  // namespace mirn
