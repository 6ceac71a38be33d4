#include "state/MirnArch.h"

#include "model/LearnedLoadModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/EventStore.h"
#include "platform/StoreError.h"
#include "reading/TaskParseResult.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/SchedulingEngine.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace mirn {

namespace {

QString captureCategoryText(GenerableCategory category)
{
    switch (category) {
    case GenerableCategory::deepFocus:
        return toRaw(TaskCategory::deepFocus);
    case GenerableCategory::creativeFlow:
        return toRaw(TaskCategory::creativeFlow);
    case GenerableCategory::quickAdmin:
        break;
    }
    return toRaw(TaskCategory::quickAdmin);
}

QString captureAvailabilityText(const FoundationModelStatus& status)
{
    if (status.isActive())
        return QStringLiteral("available");
    switch (status.reason) {
    case FoundationModelUnavailableReason::deviceNotEligible:
        return QStringLiteral("unavailable(deviceNotEligible)");
    case FoundationModelUnavailableReason::appleIntelligenceNotEnabled:
        return QStringLiteral("unavailable(modelNotEnabled)");
    case FoundationModelUnavailableReason::modelNotReady:
        return QStringLiteral("unavailable(modelNotReady)");
    case FoundationModelUnavailableReason::unknown:
        break;
    }
    return QStringLiteral("unavailable(unknown)");
}

QString captureOptionalNumber(const std::optional<double>& value)
{
    return value ? QString::number(*value) : QStringLiteral("nil");
}

// The estimate of a reading: the middle of its range in whole minutes (halved toward zero) as seconds.
double captureEstimateSeconds(const ClosedRange<int>& range)
{
    return static_cast<double>((range.lowerBound + range.upperBound) / 2) * 60.0;
}

// The reminder's due date (with an alarm when a time was typed), repeat and notes as read.
void fillCapturedReminder(platform::Reminder& reminder, const TaskParseResult& parse, const platform::Calendar& current)
{
    if (parse.resolvedDueDate) {
        const platform::DateComponents parts = current.components(*parse.resolvedDueDate);
        platform::DueDateComponents due;
        due.components.year = parts.year;
        due.components.month = parts.month;
        due.components.day = parts.day;
        if (parse.resolvedDuePhrasing) {
            due.components.hour = parts.hour;
            due.components.minute = parts.minute;
            reminder.alarms.push_back(platform::Alarm{*parse.resolvedDueDate, 0.0});
        }
        due.timeZone = current.timeZone();
        reminder.dueDateComponents = due;
    }
    if (parse.recurrence)
        reminder.recurrenceRules.push_back(MirnArch::recurrenceRule(*parse.recurrence));
    if (parse.notes && !parse.notes->isEmpty())
        reminder.notes = parse.notes;
}

// What a typed due time means for the task, by the word it was typed with.
void setCapturedTimeSemantic(TaskMeta& record, DuePhrasing phrasing)
{
    switch (phrasing) {
    case DuePhrasing::by:
        record.setTimeSemanticUserRaw(QStringLiteral("done_by"));
        break;
    case DuePhrasing::around:
        record.setTimeSemanticUserRaw(QStringLiteral("done_around"));
        break;
    case DuePhrasing::at:
        record.setTimeSemanticUserRaw(QStringLiteral("done_at"));
        break;
    case DuePhrasing::bare:
        // A bare time on work that fits one sitting is when it happens, as the line reads back
        // ("Tomorrow at 10 AM"); longer work keeps the time as its deadline.
        if (record.estimatedDuration() <= SchedulingEngine::longestSitting(record.cognitiveLoad().value_or(SchedulingEngine::kDefaultLoad)))
            record.setTimeSemanticUserRaw(QStringLiteral("done_at"));
        break;
    }
}

// The due-date follow-up of a refinement, from where its source says the due date comes from. A list
// read under way is awaited first: a replan of today over a list without the task would drop it.
void captureDueFollowUp(MirnArch& arch, const QString& taskID, const ReplanDueDateSource& source)
{
    if (arch.fetchTasksInFlight) {
        QPointer<MirnArch> self(&arch);
        // The replan takes a turn of its own: the turn that lands a long list already holds its follow-ups.
        arch.awaitTaskList([self, taskID, source] {
            if (self)
                platform::nextTurn(self.data(), [self, taskID, source] {
                    if (self)
                        captureDueFollowUp(*self, taskID, source);
                });
        });
        return;
    }
    if (const auto* known = std::get_if<ReplanDueDateSource::Known>(&source.value))
        arch.replanForDueDate(taskID, known->dueDate);
    else
        arch.replanForReminderDueDate(taskID);
}

// Whether the pass the capture started (see placeCapturedTaskAtOnce) composes, or composed, from a list
// holding the task: unanswered, the record is as the capture wrote it, so the follow-up would only ask
// for that plan again and throw away the pass under way. Asked once per capture.
bool capturePassHoldsTask(MirnArch& arch, const QString& taskID)
{
    const auto entry = arch.capturePassRevision.find(taskID);
    if (entry == arch.capturePassRevision.end())
        return false;
    const quint64 captured = entry->second;
    arch.capturePassRevision.erase(entry);
    return arch.committedTasksRevision >= captured || (arch.regenInFlight && arch.passTasksRevision >= captured);
}

// The capture's read of the whole list again. The task is in the list already; with a pass started for
// it (see placeCapturedTaskAtOnce) the read waits for that pass, so that thirty thousand files read and
// listed beside it do not slow the pass the person is waiting for.
void captureRefetch(MirnArch& arch)
{
    if (!arch.regenInFlight) {
        arch.fetchUnifiedTasks();
        return;
    }
    QPointer<MirnArch> self(&arch);
    arch.regenRunWaiters.push_back([self] {
        if (self)
            self->fetchUnifiedTasks();
    });
}

// Logs once how long after its capture a typed task's work first stood in the plan on screen: the
// measure of the capture's whole road, which the log of a large tree is read for. Watching ends with
// the log line or after a minute (work that found no room never gets one).
void logWhenCapturedTaskIsPlanned(MirnArch& arch, const QString& taskID, const QElapsedTimer& since)
{
    const auto planned = [&arch, taskID] {
        const std::vector<ScheduledBlockRef>& blocks = arch.ghostBlocks();
        return std::any_of(blocks.begin(), blocks.end(),
                           [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID && isWorkBlock(*block); });
    };
    const auto report = [taskID, since] {
        MirnArch::tasksLogger().notice("typed task: task=%{public}s in the plan %{public}ld ms after its capture",
                                       taskID.left(8), static_cast<qint64>(since.elapsed()));
    };
    if (planned()) {
        report();
        return;
    }
    auto watch = std::make_shared<QMetaObject::Connection>();
    *watch = QObject::connect(&arch, &MirnArch::ghostBlocksChanged, &arch, [watch, planned, report] {
        if (!planned())
            return;
        report();
        QObject::disconnect(*watch);
    });
    QTimer::singleShot(60 * 1000, &arch, [watch] { QObject::disconnect(*watch); });
}

}  // namespace

std::shared_ptr<TaskMeta> MirnArch::taskMetaRecord(const QString& taskID) const
{
    if (!modelContext_)
        return nullptr;
    try {
        auto records = modelContext_->fetch<TaskMeta>({TaskMeta::Keys::reminderID == taskID});
        return records.empty() ? nullptr : records.front();
    } catch (const platform::StoreError&) {
        return nullptr;  // a failed fetch counts as finding none
    }
}

std::shared_ptr<TaskMeta> MirnArch::ensureTaskMeta(const platform::Reminder& reminder)
{
    if (!modelContext_)
        return nullptr;
    const QString key = reminder.calendarItemIdentifier;
    const std::optional<QString> title = reminder.title.isEmpty() ? std::nullopt : std::optional<QString>(reminder.title);
    const std::optional<QString> listID =
        reminder.calendar ? std::optional<QString>(reminder.calendar->calendarIdentifier) : std::nullopt;
    if (auto existing = taskMetaRecord(key)) {
        existing->setCachedTitle(title);
        existing->setSourceListID(listID);
        return existing;
    }
    std::shared_ptr<TaskMeta> record = insertTaskMeta(reminder);
    try {
        modelContext_->save();
    } catch (const platform::StoreError&) {
        // An unsaved record stays in the context and reaches the file with its next save.
    }
    return record;
}

std::shared_ptr<TaskMeta> MirnArch::insertTaskMeta(const platform::Reminder& reminder)
{
    auto record = std::make_shared<TaskMeta>(reminder.calendarItemIdentifier, 1800.0, false, QString());
    if (!reminder.title.isEmpty())
        record->setCachedTitle(reminder.title);
    if (reminder.calendar)
        record->setSourceListID(reminder.calendar->calendarIdentifier);
    modelContext_->insert(record);
    loadSweepConverged = false;
    return record;
}

std::optional<ReminderListOption> MirnArch::defaultCaptureListOption() const
{
    const std::vector<platform::StoreCalendar>& lists = calendarManager().userLists();
    // The store keeps no default list of its own here, so the first writable list stands for it.
    const std::optional<platform::StoreCalendar> list = writableReminderList(std::nullopt, lists);
    if (!list || !list->allowsContentModifications)
        return std::nullopt;
    const std::vector<ReminderListOption> options = reminderListOptions({*list}, preferences().listColorOverrides);
    return options.empty() ? std::nullopt : std::optional<ReminderListOption>(options.front());
}

std::optional<platform::Date> MirnArch::reminderDueDate(const platform::Reminder& reminder) const
{
    if (!reminder.dueDateComponents)
        return std::nullopt;
    return reminder.dueDateComponents->date(calendar().timeZone());
}

bool MirnArch::captureTask(const TaskParseResult& parse)
{
    QElapsedTimer captured;
    captured.start();
    lastCreatedTaskID.reset();
    // Without an object store the task could not be finished: refuse before anything is written, so
    // that no reminder is left without its record.
    if (!modelContext_) {
        tasksLogger().error("capture: no model context; the reminder was not created");
        setLastError(QStringLiteral("Could not finish setting up that task."));
        return false;
    }
    platform::Reminder reminder;
    reminder.title = parse.cleanTitle;
    reminder.calendar = captureList(parse.destinationCalendarIdentifier);
    if (!reminder.calendar) {
        tasksLogger().error("failed to find any calendar; cannot save reminder");
        setLastError(QStringLiteral("No default list found. Check task list permissions."));
        return false;
    }
    fillCapturedReminder(reminder, parse, calendar());

    try {
        commitStoreWrite(reminder, StoreWriteOperation::save);
    } catch (const platform::EventStoreError& error) {
        tasksLogger().error("failed to save reminder: %{public}s", error.message());
        setLastError(QStringLiteral("Failed to save: ") + error.message());
        return false;
    }
    tasksLogger().debug("created task");
    setLastError(std::nullopt);
    const QString taskID = reminder.calendarItemIdentifier;
    lastCreatedTaskID = taskID;

    // A new reminder's record, written whole and saved once: each save waits for the disk.
    const std::shared_ptr<TaskMeta> record = insertTaskMeta(reminder);
    writeCapturedRecord(*record, parse);
    try {
        modelContext_->save();
    } catch (const platform::StoreError&) {
        // The record stays in the context and is written with its next save.
    }
    placeCapturedTaskAtOnce(UnifiedTask(std::make_shared<platform::Reminder>(reminder), record));
    logWhenCapturedTaskIsPlanned(*this, taskID, captured);
    followUpCapture(taskID, parse);
    return true;
}

// The chosen list when it is still there and writable, else the default one.
std::optional<platform::StoreCalendar> MirnArch::captureList(const std::optional<QString>& chosenID)
{
    const std::map<QString, QString> overrides = preferences().listColorOverrides;
    const std::vector<ReminderListOption> writable =
        writableListOptions(reminderListOptions(calendarManager().userLists(), overrides));
    if (const std::optional<QString> chosen = existingListID(chosenID, writable)) {
        const auto& lists = calendarManager().userLists();
        const auto found = std::find_if(lists.begin(), lists.end(),
                                        [&](const platform::StoreCalendar& l) { return l.calendarIdentifier == *chosen; });
        if (found != lists.end())
            return *found;
    }
    if (auto fallback = writableReminderList(std::nullopt, calendarManager().userLists())) {
        tasksLogger().notice("no list chosen, capture landing in '%{private}s'", fallback->title);
        return fallback;
    }
    calendarManager().refreshUserLists();
    return writableReminderList(std::nullopt, calendarManager().userLists());
}

// What the record of a captured task takes from the reading and the learned loads.
void MirnArch::writeCapturedRecord(TaskMeta& record, const TaskParseResult& parse)
{
    const ClosedRange<int>& range = parse.estimatedDurationRange;
    record.setEstimatedDuration(captureEstimateSeconds(range));
    record.setEstimatedDurationMin(range.lowerBound);
    record.setEstimatedDurationMax(range.upperBound);
    record.setDurationUserSet(parse.durationSource == DurationSource::explicit_);
    std::optional<double> learnedLoad;
    if (!parse.cleanTitle.isEmpty()) {
        if (const auto profile = ensurePersonalSpeedProfile())
            learnedLoad = profile->learnedLoadModel().load(parse.cleanTitle);
    }
    record.setCognitiveLoad(learnedLoad ? learnedLoad : std::optional<double>(parse.cognitiveLoad));
    record.setTaskCategoryRaw(parse.taskCategory ? std::optional<QString>(toRaw(*parse.taskCategory)) : std::nullopt);
    record.setListId(parse.listId);
    record.setClassificationSource(QStringLiteral("embedding"));
    record.setUrgencyScore(parse.urgencyScore > 0.0 ? std::optional<double>(parse.urgencyScore) : std::nullopt);
    record.setStakesLevel(parse.stakesLevel > 0.0 ? std::optional<double>(parse.stakesLevel) : std::nullopt);
    const double pressure = parse.urgencyScore * parse.stakesLevel;
    record.setPressureScore(pressure > 0.0 ? std::optional<double>(pressure) : std::nullopt);
    record.setDurationSource(toRaw(parse.durationSource));
    record.setLoadConfidence(parse.loadConfidence);
    if (parse.resolvedDuePhrasing)
        setCapturedTimeSemantic(record, *parse.resolvedDuePhrasing);
    if (parse.dueDayPinned && parse.resolvedDueDate)
        record.setPinnedDay(calendar().startOfDay(*parse.resolvedDueDate));
    record.setNoveltyFlag(parse.noveltyFlag);
    if (parse.loadConfidence < 0.3)
        record.setNeedsReview(true);
    if (parse.notes && !parse.notes->isEmpty())
        record.setNotes(*parse.notes);
}

// After a capture: the lists are read again, and the task's refinement starts as the latest one.
void MirnArch::followUpCapture(const QString& taskID, const TaskParseResult& parse)
{
    QPointer<MirnArch> self(this);
    platform::postTo(this, [self] {
        if (self)
            captureRefetch(*self);
    });
    const int generation = refineGeneration[taskID] + 1;
    refineGeneration[taskID] = generation;
    std::set<QString> refining = refiningTaskIDs_;
    refining.insert(taskID);
    setRefiningTaskIDs(refining);
    const QString title = parse.cleanTitle;
    const std::optional<QString> notes = parse.notes;
    platform::postTo(this, [self, taskID, generation, title, notes] {
        if (self)
            self->refineCapturedTask(taskID, generation, title, notes, true, ReplanDueDateSource::lookUpByIdentifier());
    });
}

// ---- Refinement

void MirnArch::refineCapturedTask(const QString& taskID, int generation, const QString& title,
                                  const std::optional<QString>& notes, bool pauseWhenUnanswered,
                                  const ReplanDueDateSource& dueSource)
{
    tasksLogger().notice("FM availability: %{public}s", captureAvailabilityText(services_.foundationModelStatus()));
    QPointer<MirnArch> self(this);
    foundationClassifier().refineClassification(
        title, notes, [self, taskID, generation, title, pauseWhenUnanswered, dueSource](std::optional<ModelClassification> answer) {
            if (!self)
                return;
            MirnArch& arch = *self;
            const auto isLatest = [&arch, taskID, generation] {
                const auto entry = arch.refineGeneration.find(taskID);
                return entry != arch.refineGeneration.end() && entry->second == generation;
            };
            if (!isLatest()) {
                arch.finishRefinement(taskID, generation);
                return;
            }
            if (!answer) {
                if (!pauseWhenUnanswered) {
                    arch.finishRefinement(taskID, generation);
                    return;
                }
                arch.clock().scheduleAfter(kRefinementPauseSeconds, &arch, [self, taskID, generation, dueSource] {
                    if (!self)
                        return;
                    const auto entry = self->refineGeneration.find(taskID);
                    if (entry != self->refineGeneration.end() && entry->second == generation && !capturePassHoldsTask(*self, taskID))
                        captureDueFollowUp(*self, taskID, dueSource);
                    self->finishRefinement(taskID, generation);
                });
                return;
            }
            // The answer changes the record: its follow-up composes again whatever pass the capture started.
            arch.capturePassRevision.erase(taskID);
            const std::optional<double> previous = arch.storedCognitiveLoad(taskID);
            arch.applyRefinement(*answer, taskID, title, dueSource);
            tasksLogger().notice("FM refine id=%{public}s load %{public}s → %{public}f, novelty %{bool,public}d", taskID,
                               captureOptionalNumber(previous), answer->cognitiveLoad, answer->novelty);
            arch.finishRefinement(taskID, generation);
        });
}

std::optional<double> MirnArch::storedCognitiveLoad(const QString& taskID) const
{
    const auto record = taskMetaRecord(taskID);
    return record ? record->cognitiveLoad() : std::nullopt;
}

void MirnArch::applyRefinement(const ModelClassification& answer, const QString& taskID, const std::optional<QString>& title,
                               const ReplanDueDateSource& dueSource)
{
    if (writeRefinement(answer, taskID, title))
        captureDueFollowUp(*this, taskID, dueSource);
}

bool MirnArch::writeRefinement(const ModelClassification& answer, const QString& taskID, const std::optional<QString>& title)
{
    const auto record = taskMetaRecord(taskID);
    if (!record)
        return false;
    const QString learning = title ? *title : record->cachedTitle().value_or(QString());
    const auto profile = learning.isEmpty() ? nullptr : ensurePersonalSpeedProfile();
    if (profile) {
        LearnedLoadModel model = profile->learnedLoadModel();
        writeModelAnswerLearning(answer, *record, learning, model);
        profile->storeLearnedLoadModel(model, clock().now());
    } else {
        writeModelAnswer(answer, *record);
    }
    try {
        modelContext_->save();
    } catch (const platform::StoreError&) {
        // Kept in the context for the next save.
    }
    return true;
}

void MirnArch::finishRefinement(const QString& taskID, int generation)
{
    const auto entry = refineGeneration.find(taskID);
    if (entry == refineGeneration.end() || entry->second != generation)
        return;
    std::set<QString> refining = refiningTaskIDs_;
    refining.erase(taskID);
    setRefiningTaskIDs(refining);
}

void MirnArch::finishRefinements(std::vector<FirstSightRefinement> finished)
{
    const std::size_t slice = std::max<std::size_t>(1, refinementSlice);
    if (finished.size() <= slice) {
        finishRefinementSlice(finished, 0, finished.size());
        return;
    }
    // Each slice reads the generations as they are in its own turn: a refinement begun meanwhile keeps
    // its task in the set.
    auto batch = std::make_shared<std::vector<FirstSightRefinement>>(std::move(finished));
    auto from = std::make_shared<std::size_t>(0);
    QPointer<MirnArch> self(this);
    auto step = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> weakStep = step;
    *step = [self, batch, from, slice, weakStep] {
        if (!self)
            return;
        const std::size_t to = std::min(batch->size(), *from + slice);
        self->finishRefinementSlice(*batch, *from, to);
        *from = to;
        if (to < batch->size()) {
            if (std::shared_ptr<std::function<void()>> again = weakStep.lock())
                platform::nextTurn(self.data(), [again] { (*again)(); });
        }
    };
    (*step)();
}

void MirnArch::finishRefinementSlice(const std::vector<FirstSightRefinement>& finished, std::size_t from, std::size_t to)
{
    // The set is changed in place rather than copied, and each id is looked up once.
    bool announced = false;
    for (std::size_t i = from; i < to; ++i) {
        const FirstSightRefinement& entry = finished[i];
        const auto latest = refineGeneration.find(entry.taskID);
        if (latest == refineGeneration.end() || latest->second != entry.generation)
            continue;
        const auto refining = refiningTaskIDs_.find(entry.taskID);
        if (refining == refiningTaskIDs_.end())
            continue;
        if (!announced) {
            announceChange();
            announced = true;
        }
        refiningTaskIDs_.erase(refining);
    }
    if (announced)
        Q_EMIT refiningTaskIDsChanged();
}

void MirnArch::refineFirstSightTasks(const std::vector<FirstSightRefinement>& entries, quint64 listedRevision)
{
    if (entries.empty())
        return;
    // What the answers asked for, gathered until the last one is in.
    struct Batch {
        std::size_t waiting = 0;
        std::vector<FirstSightRefinement> written;
        std::vector<FirstSightRefinement> unanswered;
        std::vector<FirstSightRefinement> done;
    };
    auto batch = std::make_shared<Batch>();
    batch->waiting = entries.size();
    const quint64 listed = listedRevision;
    QPointer<MirnArch> self(this);
    const auto settle = [self, batch, listed] {
        MirnArch& arch = *self;
        std::vector<QString> followed;
        for (const FirstSightRefinement& entry : batch->written)
            followed.push_back(entry.taskID);
        if (!followed.empty())
            arch.replanForReminderDueDates(followed);
        arch.finishRefinements(std::move(batch->done));
        if (batch->unanswered.empty())
            return;
        arch.clock().scheduleAfter(kRefinementPauseSeconds, &arch, [self, listed, unanswered = std::move(batch->unanswered)]() mutable {
            if (!self)
                return;
            std::vector<QString> latest;
            for (const FirstSightRefinement& entry : unanswered) {
                const auto found = self->refineGeneration.find(entry.taskID);
                if (found != self->refineGeneration.end() && found->second == entry.generation)
                    latest.push_back(entry.taskID);
            }
            // Unanswered, their records are as that list had them.
            if (!latest.empty())
                self->replanForReminderDueDates(latest, listed);
            self->finishRefinements(std::move(unanswered));
        });
    };
    tasksLogger().notice("FM availability: %{public}s", captureAvailabilityText(services_.foundationModelStatus()));
    if (!foundationClassifier().isAvailable()) {
        // No model to ask: every entry goes unanswered at once, without a request each (an import of
        // thousands held the main thread for a long turn).
        batch->unanswered = entries;
        batch->waiting = 0;
        settle();
        return;
    }
    for (const FirstSightRefinement& entry : entries) {
        foundationClassifier().refineClassification(entry.title, entry.notes, [self, batch, entry, settle](std::optional<ModelClassification> answer) {
            if (!self)
                return;
            MirnArch& arch = *self;
            const auto latest = arch.refineGeneration.find(entry.taskID);
            if (latest == arch.refineGeneration.end() || latest->second != entry.generation) {
                batch->done.push_back(entry);  // a newer refinement owns the task
            } else if (!answer) {
                batch->unanswered.push_back(entry);
            } else {
                const std::optional<double> previous = arch.storedCognitiveLoad(entry.taskID);
                if (arch.writeRefinement(*answer, entry.taskID, entry.title))
                    batch->written.push_back(entry);
                tasksLogger().notice("FM refine id=%{public}s load %{public}s → %{public}f, novelty %{bool,public}d", entry.taskID,
                                     captureOptionalNumber(previous), answer->cognitiveLoad, answer->novelty);
                batch->done.push_back(entry);
            }
            if (--batch->waiting == 0)
                settle();
        });
    }
}

void MirnArch::writeModelAnswer(const ModelClassification& answer, TaskMeta& meta)
{
    if (meta.loadWasUserSet() != true)
        meta.setCognitiveLoad(answer.cognitiveLoad);
    if (meta.noveltyWasUserSet() != true)
        meta.setNoveltyFlag(answer.novelty);
    if (!meta.userCategory())
        meta.setTaskCategoryRaw(captureCategoryText(answer.category));
    meta.setTimeSemanticRaw(toRaw(answer.timeSemantic));
    meta.setClassificationSource(QStringLiteral("foundationModel"));
    meta.setLoadConfidence(0.9);
}

QString MirnArch::learningKey(const QString& title)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return title.toLower().split(spaces, Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

bool MirnArch::writeModelAnswerLearning(const ModelClassification& answer, TaskMeta& meta, const QString& title,
                                        LearnedLoadModel& learnedLoads)
{
    const std::optional<double> old = meta.cognitiveLoad();
    const bool userSet = meta.loadWasUserSet() == true;
    writeModelAnswer(answer, meta);
    const QString key = learningKey(title);
    const platform::Date now = clock().now();
    if (userSet) {
        if (meta.cognitiveLoad() && !key.isEmpty()) {
            LearnedLoadModel::Entry& entry = learnedLoads.entries[key];
            entry.familyKey = LearnedLoadModel::familyKey(title);
            entry.userSet = meta.cognitiveLoad();
            entry.lastUpdated = now;
            learnedLoads = learnedLoads.pruned();
        }
        return false;
    }
    const auto limit = [&old](double value) {
        value = std::clamp(value, 0.0, 1.0);
        if (old)
            value = std::clamp(value, *old - 0.3, *old + 0.3);
        return value;
    };
    const double first = limit(std::isfinite(answer.cognitiveLoad) ? answer.cognitiveLoad : 0.5);
    double next = first;
    if (const std::optional<double> shared = learnedLoads.familyUserSetLoad(title)) {
        next = *shared;
    } else {
        std::vector<double> family = learnedLoads.familyLoads(title, title);
        if (!family.empty()) {
            family.push_back(first);
            next = limit(LearnedLoadModel::median(family).value_or(first));
        }
    }
    meta.setCognitiveLoad(next);
    if (!key.isEmpty()) {
        LearnedLoadModel::Entry& entry = learnedLoads.entries[key];
        entry.familyKey = LearnedLoadModel::familyKey(title);
        entry.inferred = next;
        entry.lastUpdated = now;
        learnedLoads = learnedLoads.pruned();
    }
    return !old || *old != next;
}

}  // namespace mirn
