/*
 * Writes reminders to the event store and keeps the baseline of known store changes in step with
 * the writes. Saving, moving to another list and unscheduling all go through one commit step,
 * which throws when the store refuses. Saving and moving catch that, put the reminder's fields
 * back and show a toast whose wording depends on the refusal. Unscheduling also cleans up an old
 * link to a calendar event, then saves and asks for a fresh fetch.
 */
#include "state/MirnArch.h"

#include "platform/FileRefusal.h"

#include "model/TaskMeta.h"
#include "reading/TaskParseResult.h"
#include "state/ExternalChange.h"

#include <QRegularExpression>

#include <algorithm>

namespace mirn {

namespace {

constexpr const char* kLegacyLinkPrefix = "wendlemark://metadata/";
constexpr const char* kFocusEventScheme = "mirn-focus";
constexpr const char* kFocusEventNotes = "Mirn Focus Block";

const QRegularExpression& legacyMarker()
{
    // Built once and shared by later calls. The lazy group stops at the first closing bracket, so
    // two markers in one note are matched separately instead of as one long identifier.
    static const QRegularExpression pattern(QStringLiteral("\\[FocusBlockID:(.+?)\\]"));
    return pattern;
}

// The identifier of the event a legacy link names, taking the link off the reminder.
std::optional<QString> takeLegacyLink(platform::Reminder& reminder)
{
    const QString linkText = reminder.url.toString(QUrl::FullyEncoded);
    const QString prefix = QString::fromLatin1(kLegacyLinkPrefix);
    // The link in the URL goes first, and a marker in the notes is left alone when it is found.
    // Both ways change the reminder in memory; saving it is up to the caller.
    if (!reminder.url.isEmpty() && linkText.startsWith(prefix)) {
        reminder.url = QUrl();
        return QString(linkText).remove(prefix);
    }
    if (!reminder.notes)
        return std::nullopt;
    const QRegularExpressionMatch first = legacyMarker().match(*reminder.notes);
    if (!first.hasMatch())
        return std::nullopt;
    // Every marker is removed from the notes, though the identifier returned is that of the first.
    // Notes with nothing else in them become none rather than an empty string.
    const QString notes = QString(*reminder.notes).remove(legacyMarker()).trimmed();
    reminder.notes = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
    return first.captured(1);
}

// An event the program made: in its own calendar, or carrying its focus-block link or notes.
bool isProgramsEvent(const platform::CalendarEvent& event, const CalendarManager& manager)
{
    // One of the three signs is enough. The notes must equal the text once trimmed, so a person's
    // event that merely mentions it does not count.
    return (event.calendar && manager.isOwnCalendar(*event.calendar)) || event.url.scheme() == QLatin1String(kFocusEventScheme)
        || event.notes.value_or(QString()).trimmed() == QLatin1String(kFocusEventNotes);
}

}  // namespace

void MirnArch::commitStoreWrite(platform::Reminder& reminder, StoreWriteOperation operation)
{
    platform::EventStore& store = calendarManager().store();
    if (operation == StoreWriteOperation::remove) {
        store.removeReminder(reminder);
        // The baseline moves after the store call here and in the save below: if the store throws,
        // the baseline still describes what was there before.
        moveStoreChangeBaseline(reminder.calendarItemIdentifier, std::nullopt);
        return;
    }
    store.saveReminder(reminder);
    // A repeating reminder saved done stays open on its next occurrence: the store holds that one,
    // while the value shows the occurrence done.
    std::optional<platform::Reminder> stored;
    if (reminder.isCompleted && reminder.hasRecurrenceRules())
        stored = store.reminder(reminder.calendarItemIdentifier);
    // Should the store have nothing under that identifier, the facts are taken from the reminder
    // just saved.
    moveStoreChangeBaseline(reminder.calendarItemIdentifier, taskChangeFacts(stored ? *stored : reminder));
}

QString MirnArch::reminderWriteFailureMessage(const platform::EventStoreError& error)
{
    // A read-only calendar is known from the error's own code; for other codes the system error
    // decides.
    const platform::FileRefusal refusal = error.code() == platform::EventStoreError::Code::calendarReadOnly
        ? platform::FileRefusal::notWritable
        : platform::fileRefusalOf(error.systemError());
    switch (refusal) {
    case platform::FileRefusal::notWritable:
        return QStringLiteral("Couldn't sync that change: the folder of that list is read-only. It's still here as it was.");
    case platform::FileRefusal::noRoom:
        return QStringLiteral("Couldn't sync that change: the disk is full. It's still here as it was.");
    case platform::FileRefusal::crossDevice:
    case platform::FileRefusal::diskError:
    case platform::FileRefusal::tornReadBack:
    case platform::FileRefusal::other:
        break;
    }
    return QString::fromLatin1(kWriteFailureMessage);
}

bool MirnArch::saveReminder(platform::Reminder& reminder, bool replanAfterSave)
{
    // Taken before the link is folded into the notes, so that a failed save gives back both the
    // URL and the notes as they were handed in.
    const ReminderFieldSnapshot handedIn(reminder);
    if (!reminder.url.isEmpty()) {
        reminder.notes = notesWithLink(reminder.notes, reminder.url);
        reminder.url = QUrl();
    }
    try {
        commitStoreWrite(reminder, StoreWriteOperation::save);
    } catch (const platform::EventStoreError& error) {
        tasksLogger().error("failed to save reminder: %{public}s", error.message());
        handedIn.apply(reminder);
        showWriteFailureToast(reminderWriteFailureMessage(error), true);
        return false;
    }
    // The edit is marked as relevant to the schedule, since replan drops edits that are not.
    if (replanAfterSave)
        replan(ReplanTrigger::taskMetaEdited(reminder.calendarItemIdentifier, true), true, true);
    return true;
}

void MirnArch::moveTask(platform::Reminder& reminder, const platform::StoreCalendar& target)
{
    // Moving to the list it is already in writes nothing and notifies nobody.
    if (reminder.calendar && reminder.calendar->calendarIdentifier == target.calendarIdentifier)
        return;
    const std::optional<platform::StoreCalendar> previous = reminder.calendar;
    reminder.calendar = target;
    try {
        commitStoreWrite(reminder, StoreWriteOperation::save);
    } catch (const platform::EventStoreError& error) {
        tasksLogger().error("moveTask: failed to save reminder list move: %{public}s", error.message());
        if (previous)
            reminder.calendar = previous;
        showWriteFailureToast(reminderWriteFailureMessage(error), true);
        return;
    }
    Q_EMIT objectWillChange();
}

// Builds a rule that repeats at every single interval. A given weekday and the set of working days
// are both weekly rules narrowed by their days, not frequencies of their own.
platform::RecurrenceRule MirnArch::recurrenceRule(const RecurrenceKind& kind)
{
    platform::RecurrenceRule rule;
    rule.interval = 1;
    switch (kind.kind) {
    case RecurrenceKind::Case::daily:
        rule.frequency = platform::RecurrenceFrequency::daily;
        break;
    case RecurrenceKind::Case::weekly:
        rule.frequency = platform::RecurrenceFrequency::weekly;
        break;
    case RecurrenceKind::Case::monthly:
        rule.frequency = platform::RecurrenceFrequency::monthly;
        break;
    case RecurrenceKind::Case::weekday:
        rule.frequency = platform::RecurrenceFrequency::weekly;
        rule.daysOfTheWeek = {kind.weekdayNumber};
        break;
    case RecurrenceKind::Case::everyWeekday:
        rule.frequency = platform::RecurrenceFrequency::weekly;
        rule.daysOfTheWeek = {2, 3, 4, 5, 6};
        break;
    }
    return rule;
}

void MirnArch::unscheduleTask(platform::Reminder& reminder)
{
    // A repeating reminder keeps its due date and loses just its alarms.
    if (!reminder.hasRecurrenceRules())
        reminder.dueDateComponents.reset();
    reminder.alarms.clear();

    // The link has left the reminder by now, so it is gone after the save even if the event no
    // longer exists, is kept, or fails to be deleted. A failed deletion is logged and does not
    // stop the unscheduling.
    if (const std::optional<QString> eventID = takeLegacyLink(reminder)) {
        CalendarManager& manager = calendarManager();
        if (const std::optional<platform::CalendarEvent> event = manager.store().event(*eventID)) {
            // An old link can name any event; only the program's own is the program's to delete.
            if (!isProgramsEvent(*event, manager)) {
                schedulingLogger().notice("unschedule: kept the linked event, it is not Mirn's task=%{public}s",
                                          reminder.calendarItemIdentifier.left(8));
            } else {
                try {
                    manager.store().removeEvent(*event);
                } catch (const platform::EventStoreError& error) {
                    schedulingLogger().error("failed to delete shadow event: %{public}s", error.message());
                }
            }
        }
    }

    saveReminder(reminder, false);
    Q_EMIT objectWillChange();
    QPointer<MirnArch> self(this);
    // The fetch waits for the event loop instead of running inside this call; the guarded pointer
    // covers the object being destroyed in the meantime.
    platform::postTo(this, [self] {
        if (self)
            self->calendarManager().fetchReminders();
    });
}

}  // namespace mirn
