/*
 * Carries a task's edits through to the saved reminder, its metadata record and the plan. The
 * three commit methods share one pass, which changes the live task, saves it and then picks the
 * follow-up that fits the change. Reclassification parses the title again, writes the values the
 * person has not set by hand and queues a refinement. A hand-set load marks the record so that
 * later parses leave it alone, and teaches the speed profile.
 */
#include "state/MirnArch.h"

#include "model/LearnedLoadModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "platform/StoreError.h"
#include "reading/FastParser.h"
#include "reading/TaskParseResult.h"

#include <QPointer>

#include <cmath>

namespace mirn {

namespace {

// Says how the pass changes the reminder: by the caller's function, not at all because it is only
// to be saved and followed up, or by flipping its completion.
enum class TaskEditKind { apply, recordOnly, toggleCompletion };

}  // namespace

// ---- Committing edits

namespace {

// Order matters here: the old due date is read, the edit made, the reminder saved, and only then
// is the plan followed up, because the follow-up compares and uses the edited values. When the
// list holds no task with this ID, the reminder and metadata passed in are used instead.
void commitTaskEditPass(MirnArch& arch, platform::Reminder& given, const std::shared_ptr<TaskMeta>& givenMeta,
                        bool scheduleRelevant, TaskEditKind kind, const std::function<void(platform::Reminder&)>& apply)
{
    const QString id = given.calendarItemIdentifier;
    // The live task of the list is the one edited, so that every holder sees the change.
    platform::Reminder* reminder = &given;
    std::shared_ptr<TaskMeta> meta = givenMeta;
    if (const UnifiedTask* live = findTask(arch.unifiedTasks(), id)) {
        reminder = live->reminder().get();
        meta = live->meta();
    }
    // Read before the switch, since the edit changes the reminder in place and the old date could
    // not be recovered afterwards.
    const std::optional<platform::Date> previousDue = arch.reminderDueDate(*reminder);
    switch (kind) {
    case TaskEditKind::apply:
        if (apply)
            apply(*reminder);
        break;
    case TaskEditKind::recordOnly:
        break;
    case TaskEditKind::toggleCompletion:
        reminder->isCompleted = !reminder->isCompleted;
        break;
    }
    // A refused save is reported by the save itself; the follow-up runs with the edited values.
    arch.saveReminder(*reminder, false);

    // An edit that does not bear on the schedule only queues an Edited change with its flag false;
    // no due date is compared and the task is not poured again.
    if (!scheduleRelevant) {
        arch.requestTaskChangeFollowUp(TaskChange{TaskChange::Edited{id, false}});
        return;
    }
    const std::optional<platform::Date> newDue = arch.reminderDueDate(*reminder);
    // A list marked as just reminders, or hidden from the Tasks page, is not a work list.
    const UserPreferences prefs = arch.preferences();
    const QString listID = reminder->calendar ? reminder->calendar->calendarIdentifier : QString();
    const bool inNonWorkList = reminder->calendar
        && (prefs.justReminderListIDs.contains(listID) || prefs.hiddenTasksPageListIDs.contains(listID));
    // Open tasks on a work list are poured again with their old and new due dates. Completed tasks
    // and those on a non-work list take the general follow-up below. A reminder without a calendar
    // counts as work.
    if (!reminder->isCompleted && !inNonWorkList) {
        const bool dueChanged = previousDue != newDue;
        if (dueChanged)
            arch.stampDoneWorkOccurrence(*reminder, meta.get());
        arch.repourEditedTask(*reminder, meta, dueChanged, previousDue);
        return;
    }
    arch.followUpTaskChange(id, newDue, false);
}

}  // namespace

void MirnArch::commitTaskEdit(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool scheduleRelevant,
                              const std::function<void(platform::Reminder&)>& apply)
{
    commitTaskEditPass(*this, reminder, meta, scheduleRelevant, TaskEditKind::apply, apply);
}

void MirnArch::commitTaskRecordEdit(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool scheduleRelevant)
{
    commitTaskEditPass(*this, reminder, meta, scheduleRelevant, TaskEditKind::recordOnly, {});
}

void MirnArch::commitCompletionToggle(platform::Reminder& reminder, const std::shared_ptr<TaskMeta>& meta, bool scheduleRelevant)
{
    commitTaskEditPass(*this, reminder, meta, scheduleRelevant, TaskEditKind::toggleCompletion, {});
}

// Stores, under the task's ID, the start of the day its current occurrence is due, in seconds
// since 1970. Due times of 09:00 and 15:00 on one day therefore give the same stamp. Tasks that do
// not repeat or have no due date are left out.
void MirnArch::stampDoneWorkOccurrence(const platform::Reminder& reminder, const TaskMeta* meta)
{
    if (!reminder.hasRecurrenceRules())
        return;
    const std::optional<platform::Date> due = reminderDueDate(reminder);
    if (!due)
        return;
    const double occurrence = calendar().startOfDay(*due).timeIntervalSince1970();
    const QString key = QString::fromLatin1(kDoneWorkOccurrenceKey);
    QVariantMap map;
    if (const auto stored = defaults().dictionary(key)) {
        bool numbers = true;
        // A single value that is neither a double nor a 64-bit integer disqualifies the whole map,
        // and a write further down then replaces it with this task's entry alone.
        for (auto it = stored->cbegin(); it != stored->cend(); ++it)
            numbers = numbers && (it.value().typeId() == QMetaType::Double || it.value().typeId() == QMetaType::LongLong);
        if (numbers)
            map = *stored;  // a map of another shape counts as empty
    }
    const QString id = reminder.calendarItemIdentifier;
    // A stamp is written only for a task that already has one or whose metadata shows some
    // finished work; for others there is nothing to tie to an occurrence.
    if (!map.contains(id) && !(meta && meta->portionCompletedSeconds() > 0.0))
        return;
    map.insert(id, occurrence);
    defaults().set(key, map);
}

// ---- Reclassification and the hand-set load

QString MirnArch::learningTitle(const QString& title) const
{
    const FastParser parser(nullptr, nullptr, nullptr, clock(), calendar());
    const QString clean = parser.parse(title).cleanTitle;
    // A title that cleans down to nothing is learned as typed. reclassifyTask falls back the same
    // way when it looks a learned load up.
    return clean.isEmpty() ? title : clean;
}

// Copies a parse into the record but skips duration, load, category and novelty wherever the
// person set them; a duration whose source is "explicit" is kept too. The result tells whether the
// estimate, load, category, novelty or one of the three scores took a new value.
bool MirnArch::applyParseResult(const TaskParseResult& parse, TaskMeta& meta, std::optional<double> learnedLoad)
{
    bool changed = false;
    if (!meta.durationUserSet() && meta.durationSource() != QStringLiteral("explicit")) {
        const ClosedRange<int>& range = parse.estimatedDurationRange;
        // The midpoint is taken in whole minutes and then turned into seconds: a range of 25 to 50
        // gives 75 / 2 = 37 minutes, stored as 2220.
        const double estimate = static_cast<double>((range.lowerBound + range.upperBound) / 2) * 60.0;
        changed = changed || estimate != meta.estimatedDuration();
        meta.setEstimatedDuration(estimate);
        meta.setEstimatedDurationMin(range.lowerBound);
        meta.setEstimatedDurationMax(range.upperBound);
        meta.setDurationSource(toRaw(parse.durationSource));
    }
    if (meta.loadWasUserSet() != true) {
        // A load learned from the person's own ratings goes before the parser's guess.
        const double load = learnedLoad ? *learnedLoad : parse.cognitiveLoad;
        changed = changed || meta.cognitiveLoad() != std::optional<double>(load);
        meta.setCognitiveLoad(load);
    }
    if (!meta.userCategory()) {
        const std::optional<QString> category =
            parse.taskCategory ? std::optional<QString>(toRaw(*parse.taskCategory)) : std::nullopt;
        changed = changed || meta.taskCategoryRaw() != category;
        meta.setTaskCategoryRaw(category);
    }
    if (meta.noveltyWasUserSet() != true) {
        changed = changed || meta.noveltyFlag() != std::optional<bool>(parse.noveltyFlag);
        meta.setNoveltyFlag(parse.noveltyFlag);
    }
    // Zero scores are stored as absent. Urgency 0.5 and stakes 0.4 give a pressure of 0.2; if
    // either is zero, there is no pressure at all.
    const std::optional<double> urgency = parse.urgencyScore > 0.0 ? std::optional<double>(parse.urgencyScore) : std::nullopt;
    const std::optional<double> stakes = parse.stakesLevel > 0.0 ? std::optional<double>(parse.stakesLevel) : std::nullopt;
    const double product = parse.urgencyScore * parse.stakesLevel;
    const std::optional<double> pressure = product > 0.0 ? std::optional<double>(product) : std::nullopt;
    changed = changed || meta.urgencyScore() != urgency || meta.stakesLevel() != stakes || meta.pressureScore() != pressure;
    meta.setUrgencyScore(urgency);
    meta.setStakesLevel(stakes);
    meta.setPressureScore(pressure);
    // Confidence and the review mark are written without counting as a change, so a parse that
    // differs only here starts no refinement.
    meta.setLoadConfidence(parse.loadConfidence);
    meta.setNeedsReview(parse.loadConfidence < 0.3);
    return changed;
}

// Returns true only when the new parse changed the record, in which case a refinement has been
// queued. Without a model context or a record for the task nothing is touched. An unchanged parse
// still saves the cached title.
bool MirnArch::reclassifyTask(const QString& taskID, const QString& title, const std::optional<QString>& notes,
                              std::optional<platform::Date> dueDate)
{
    if (!modelContext_)
        return false;
    const std::shared_ptr<TaskMeta> record = taskMetaRecord(taskID);
    if (!record)
        return false;
    const FastParser parser(nullptr, nullptr, nullptr, clock(), calendar());
    const TaskParseResult parse = parser.parse(title, notes);
    const QString classificationTitle = parse.cleanTitle.isEmpty() ? title : parse.cleanTitle;
    std::optional<double> learnedLoad;
    if (const auto profile = ensurePersonalSpeedProfile())
        learnedLoad = profile->learnedLoadModel().load(classificationTitle);
    record->setCachedTitle(title);
    const bool changed = applyParseResult(parse, *record, learnedLoad);
    if (changed)
        record->setClassificationSource(QStringLiteral("embedding"));
    try {
        modelContext_->save();
    } catch (const platform::StoreError&) {
        // Kept in the context for the next save.
    }
    if (!changed)
        return false;
    // Each reclassification of a task takes the next number and hands it to the refinement, which
    // ties that refinement to the request it came from.
    const int generation = refineGeneration[taskID] + 1;
    refineGeneration[taskID] = generation;
    std::set<QString> refining = refiningTaskIDs_;
    refining.insert(taskID);
    setRefiningTaskIDs(refining);
    // The queued call may run after this object is gone, so it holds a guarded pointer and tests
    // it first.
    QPointer<MirnArch> self(this);
    platform::postTo(this, [self, taskID, generation, classificationTitle, notes, dueDate] {
        if (self)
            self->refineCapturedTask(taskID, generation, classificationTitle, notes, true, ReplanDueDateSource::known(dueDate));
    });
    return true;
}

// Passing no load clears the value and the hand-set mark, which lets the next parse fill it in
// again. A present load is also recorded in the speed profile under the cleaned title, provided
// there is a title. The record is changed in memory only; saving is up to the caller.
void MirnArch::setUserLoad(std::optional<double> load, TaskMeta& meta, const std::optional<QString>& title)
{
    meta.setCognitiveLoad(load);
    meta.setLoadWasUserSet(load.has_value());
    if (!load || !title || title->isEmpty())
        return;
    if (const auto profile = ensurePersonalSpeedProfile()) {
        const platform::Date now = clock().now();
        profile->recordLoad(learningTitle(*title), true, now, *load, now);
    }
}

}  // namespace mirn
