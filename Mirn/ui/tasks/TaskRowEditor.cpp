/*
 * Keeps the working copy of a row's fields and turns changes into writes on the task's reminder
 * and its record. loadEditState fills the copy; later edits either raise isDirty and wait for
 * commitPendingEdits, which compares them with the stored values, or go through commitDueDate and
 * chooseEffort straight away. Record changes are saved before the matching commit is handed to
 * MirnArch. The task must carry a reminder, while its record may be absent.
 */
#include "ui/tasks/TaskRowEditor.h"

#include "model/TaskMeta.h"
#include "platform/ModelContext.h"
#include "platform/StoreError.h"
#include "state/MirnArch.h"

#include <cmath>

namespace mirn {

TaskRowEditor::TaskRowEditor(MirnArch& arch, UnifiedTask task) : arch_(arch), task_(std::move(task)) {}

platform::Calendar TaskRowEditor::calendar() const
{
    return arch_.calendar();
}

void TaskRowEditor::saveContext()
{
    // A failed save of the record is not reported: the reminder write that follows still runs.
    if (platform::ModelContext* context = arch_.modelContext()) {
        try {
            context->save();
        } catch (const platform::StoreError&) {
        }
    }
}

void TaskRowEditor::loadEditState()
{
    const platform::Reminder& reminder = *task_.reminder();
    const TaskMeta* meta = task_.meta().get();
    editTitle = reminder.title;
    const SpeedHint hint = arch_.speedHint(reminder.title, meta);
    // Lengths under 6 minutes become 5: a hint of 3 gives 5, a hint of 25 stays 25. The result is
    // also the baseline that commitPendingEdits compares with.
    editDurationMinutes = hint.minutes >= 6 ? hint.minutes : 5;
    openedDurationMinutes = editDurationMinutes;
    durationWhisper = hint.hint;
    durationEdited = false;
    // With a record its notes win, even when they are empty; the reminder's own notes count only
    // without one.
    editNotes = meta ? meta->notes() : reminder.notes.value_or(QString());
    editLoad = meta ? meta->cognitiveLoad() : std::nullopt;
    if (const std::optional<platform::Date> due = reminderDueDate()) {
        editHasDueDate = true;
        editDueDate = *due;
    } else {
        editHasDueDate = false;
        // Midnight today is held ready for openDueDate; editDueDateHasTime reads it as a date
        // without a time.
        editDueDate = calendar().startOfDay(arch_.clock().now());
    }
    isDirty = false;
}

std::optional<QString> TaskRowEditor::reclassifiableTitle(const QString& current, const QString& edited)
{
    const QString trimmedEdited = edited.trimmed();
    // Outer spaces do not count as a change: "Buy milk " against "Buy milk" gives nothing, and
    // neither does a title of blanks.
    if (trimmedEdited.isEmpty() || trimmedEdited == current.trimmed())
        return std::nullopt;
    return trimmedEdited;
}

void TaskRowEditor::applyDue(platform::Reminder& reminder, std::optional<platform::Date> date, const platform::Calendar& calendar)
{
    if (!date) {
        reminder.dueDateComponents.reset();
        return;
    }
    reminder.dueDateComponents = platform::DueDateComponents::minuteOf(*date, calendar);
}

void TaskRowEditor::commitPendingEdits()
{
    if (!isDirty)
        return;
    platform::Reminder& reminder = *task_.reminder();
    const std::shared_ptr<TaskMeta>& meta = task_.meta();
    const platform::Calendar current = calendar();
    // Copied now, because commitTaskEdit is handed this reminder to edit and the reclassify test
    // below needs the title from before.
    const QString titleBefore = reminder.title;

    const std::optional<platform::Date> storedDue = reminderDueDate();
    std::optional<platform::Date> newDue;
    if (editHasDueDate) {
        // Compared at minute precision: 14:30:45 becomes 14:30:00. The weekday and week fields are
        // cleared so that they cannot compete with year, month and day when the date is rebuilt.
        platform::DateComponents parts = current.components(editDueDate);
        parts.second = 0;
        parts.weekday.reset();
        parts.weekOfYear.reset();
        parts.yearForWeekOfYear.reset();
        newDue = current.date(parts);
    }
    const bool dueChanged = storedDue != newDue;
    const bool durationChanged = durationEdited && editDurationMinutes != openedDurationMinutes;
    const bool titleChanged = editTitle != reminder.title;
    const QString storedNotes = meta ? meta->notes() : reminder.notes.value_or(QString());
    const bool notesChanged = editNotes != storedNotes;

    if (dueChanged || durationChanged || titleChanged || notesChanged) {
        if (meta) {
            if (durationChanged) {
                // The record takes seconds, so 45 minutes become 2700.
                meta->setEstimatedDuration(editDurationMinutes * 60.0);
                meta->setDurationUserSet(true);
            }
            meta->setNotes(editNotes);
            saveContext();
        }
        const QString title = editTitle;
        const std::optional<platform::Date> due = editHasDueDate ? std::optional<platform::Date>(editDueDate) : std::nullopt;
        // The edit captures its values by copy and so does not depend on this object's fields when
        // it runs. The flag is true for a changed length or due date, not for title or notes
        // alone.
        arch_.commitTaskEdit(reminder, meta, durationChanged || dueChanged, [title, due, current](platform::Reminder& edited) {
            edited.title = title;
            applyDue(edited, due, current);
        });
        if (const std::optional<QString> reclassify = reclassifiableTitle(titleBefore, editTitle))
            arch_.reclassifyTask(reminder.calendarItemIdentifier, *reclassify,
                                 editNotes.isEmpty() ? std::nullopt : std::optional<QString>(editNotes), newDue);
    }
    isDirty = false;
    if (durationEdited) {
        // The written length becomes the new baseline: after 30 was changed to 45 and flushed,
        // going back to 30 counts as a change again.
        openedDurationMinutes = editDurationMinutes;
        durationEdited = false;
    }
}

void TaskRowEditor::collapsed()
{
    if (isDirty && !isCompleting)
        commitPendingEdits();
}

void TaskRowEditor::detailDisappeared()
{
    arch_.markLoggedSecondsSeen(task_.id());
    if (isDirty && !isCompleting)
        commitPendingEdits();
}

void TaskRowEditor::commitPendingEditsReceived()
{
    if (isDirty && !isCompleting)
        commitPendingEdits();
}

void TaskRowEditor::durationCommitted(int minutes)
{
    if (minutes == editDurationMinutes)
        return;
    // Going from 30 to 45 and back to 30 leaves durationEdited set, but the flush then finds the
    // opened value and writes no length.
    editDurationMinutes = minutes;
    isDirty = true;
    durationEdited = true;
    durationWhisper.reset();
}

void TaskRowEditor::durationFinished()
{
    if (isDirty && !isCompleting)
        commitPendingEdits();
}

bool TaskRowEditor::effortSelected(std::optional<double> load, double value)
{
    // A load need not match a choice exactly: 0.6 selects 0.5 (0.1 away) but not 0.85 (0.25 away).
    // An unset load selects nothing.
    return load && std::abs(*load - value) < 0.2;
}

void TaskRowEditor::chooseEffort(double value)
{
    if (editLoad == value)
        return;
    editLoad = value;
    const std::shared_ptr<TaskMeta>& meta = task_.meta();
    // The shown load is already updated here; the write needs a record whose stored load differs.
    if (!meta || meta->cognitiveLoad() == editLoad)
        return;
    platform::Reminder& reminder = *task_.reminder();
    arch_.setUserLoad(editLoad, *meta, reminder.title);
    saveContext();
    arch_.commitTaskRecordEdit(reminder, meta, true);
}

std::optional<platform::Date> TaskRowEditor::reminderDueDate() const
{
    return arch_.reminderDueDate(*task_.reminder());
}

bool TaskRowEditor::reminderHasTimeOfDay() const
{
    const auto& due = task_.reminder()->dueDateComponents;
    if (!due || !due->components.hour || !due->components.minute)
        return false;
    // Midnight stands for a date without a time: 0:00 gives false, 0:30 and 17:00 give true.
    return !(*due->components.hour == 0 && *due->components.minute == 0);
}

bool TaskRowEditor::editDueDateHasTime() const
{
    const platform::Calendar current = calendar();
    return current.hour(editDueDate) != 0 || current.minute(editDueDate) != 0;
}

std::optional<TaskAnchor> TaskRowEditor::anchor() const
{
    return arch_.taskAnchor(*task_.reminder(), task_.meta().get());
}

void TaskRowEditor::openDueDate()
{
    if (editHasDueDate)
        return;
    editHasDueDate = true;
    // The date is whatever editDueDate last held: midnight today after loading an undated task, or
    // the earlier date after clearDueDate, which leaves it in place.
    commitDueDate(editDueDate);
}

void TaskRowEditor::addTime()
{
    const platform::Calendar current = calendar();
    editDueDate = current.dateBySettingTime(17, 0, 0, current.startOfDay(editDueDate)).value_or(editDueDate);
    commitDueDate(editDueDate);
}

void TaskRowEditor::removeTime()
{
    editDueDate = calendar().startOfDay(editDueDate);
    commitDueDate(editDueDate);
}

void TaskRowEditor::clearDueDate()
{
    editHasDueDate = false;
    commitDueDate(std::nullopt);
}

void TaskRowEditor::pickDueDate(platform::Date date)
{
    if (date == editDueDate)
        return;
    editDueDate = date;
    commitDueDate(date);
}

void TaskRowEditor::toggleTimeMeaning()
{
    const std::optional<TaskAnchor> current = anchor();
    const std::shared_ptr<TaskMeta>& meta = task_.meta();
    if (!current || !meta)
        return;
    meta->setTimeSemanticUserRaw(current->contract == TaskAnchor::TimeContract::doneBy ? QStringLiteral("done_around")
                                                                                       : QStringLiteral("done_by"));
    saveContext();
    arch_.commitTaskRecordEdit(*task_.reminder(), meta, true);
}

void TaskRowEditor::commitDueDate(std::optional<platform::Date> date)
{
    const platform::Calendar current = calendar();
    if (date) {
        // Seconds are dropped as in commitPendingEdits, so both paths compare equal minutes. If no
        // date can be built from the parts, the given one is kept.
        platform::DateComponents parts = current.components(*date);
        parts.second = 0;
        parts.weekday.reset();
        parts.weekOfYear.reset();
        parts.yearForWeekOfYear.reset();
        date = current.date(parts).value_or(*date);
    }
    // Two absent dates are equal too, so clearing a task that has no due date writes nothing.
    if (reminderDueDate() == date)
        return;
    arch_.commitTaskEdit(*task_.reminder(), task_.meta(), true,
                         [date, current](platform::Reminder& reminder) { applyDue(reminder, date, current); });
}

QString TaskRowEditor::relativeDayLabel(platform::Date date, platform::Date now, const platform::Calendar& calendar,
                                        const QLocale& locale)
{
    // Both dates are cut to their day first, so 23:50 to 00:10 is "tomorrow" although only 20
    // minutes lie between. Seven days ahead and past days fall through to the month form, as the
    // weekday alone would be ambiguous.
    const platform::Date today = calendar.startOfDay(now);
    const platform::Date day = calendar.startOfDay(date);
    if (day == today)
        return QStringLiteral("today");
    if (calendar.addingDays(1, today) == day)
        return QStringLiteral("tomorrow");
    const int days = calendar.daysBetween(today, day);
    // Converted to the calendar's zone, so the printed day is the same one the comparisons above
    // used.
    const QDateTime local = date.toQDateTime().toTimeZone(calendar.timeZone());
    if (days >= 2 && days <= 6)
        return locale.toString(local, QStringLiteral("dddd"));
    return locale.toString(local, QStringLiteral("MMM d"));
}

void TaskRowEditor::moveTo(const platform::StoreCalendar& list)
{
    arch_.moveTask(*task_.reminder(), list);
}

}  // namespace mirn
