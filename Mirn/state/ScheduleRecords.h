#pragma once

#include "model/DateInterval.h"
#include "model/ReminderListState.h"
#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"
#include "state/Orderings.h"

#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

// The small records the central state's topics pass to each other about today, the planned window,
// the mirror of sealed days in the own calendar and outside changes to the reminders store.
namespace mirn {

// The user-visible fields of one reminder taken just before the program writes it, so that a failed
// save can put the reminder back as it was. Never compared.
struct ReminderFieldSnapshot {
    bool isCompleted = false;
    std::optional<platform::Date> completionDate;
    std::optional<platform::DueDateComponents> dueDateComponents;
    QString title;
    std::optional<QString> notes;
    QUrl url;  // empty when there is none
    int priority = 0;
    std::optional<platform::StoreCalendar> calendar;

    explicit ReminderFieldSnapshot(const platform::Reminder& reminder);

    // Every field back onto the reminder, absent values clearing theirs; the list only when the
    // snapshot holds one.
    void apply(platform::Reminder& reminder) const;
};

// The notes a reminder with a link is saved with, since the link field does not travel: the notes
// followed by a blank line and "Link: <url>", trimmed, unless they already hold the link's text.
std::optional<QString> notesWithLink(const std::optional<QString>& notes, const QUrl& url);

// One item of today's required work on the Now screen, identified by the task identifier.
struct TodayRequiredWork {
    QString id;
    bool isComplete = false;
    std::optional<platform::Date> completedAt;

    bool operator==(const TodayRequiredWork&) const = default;
};

// For every required task with a completed block among `blocks`, the latest end of those blocks.
std::map<QString, platform::Date> requiredCompletionMoments(const std::set<QString>& requiredIDs,
                                                            const std::vector<ScheduledBlockRef>& blocks);
// The items of the required tasks in ascending identifier order. A task is complete when its
// reminder is (`completedReminderIDs`), or when it has a completed block and no open one in `blocks`.
std::vector<TodayRequiredWork> todayRequiredWorkItems(const std::set<QString>& requiredIDs,
                                                      const std::vector<ScheduledBlockRef>& blocks,
                                                      const std::set<QString>& completedReminderIDs);

// The comparable fingerprint of one planned block, by which a schedule change finds the tasks it
// touched.
struct ScheduleBlockSnapshot {
    platform::Date scheduledTime;
    platform::TimeInterval duration = 0.0;
    std::optional<QString> title;
    std::optional<QString> portionLabel;
    bool isCompleted = false;

    static ScheduleBlockSnapshot of(const ScheduledBlock& block);

    // All five fields equal; a NaN duration or start equals nothing.
    bool operator==(const ScheduleBlockSnapshot&) const = default;

    static bool canonicalOrder(const ScheduleBlockSnapshot& a, const ScheduleBlockSnapshot& b)
    {
        return blockSnapshotOrder(a, b);
    }
};

// The tasks whose work blocks differ between two plans: breaks, breathing room and calendar events
// left out, each task's fingerprints put in canonical order and compared one by one. A task on one
// side only is always changed.
std::set<QString> changedTaskIDs(const std::vector<ScheduledBlockRef>& previous, const std::vector<ScheduledBlockRef>& next);

// One sealed block as its shadow event in the own calendar should be.
struct MirnFocusBlockSnapshot {
    QString taskID;
    QString title;
    platform::Date startDate;
    platform::Date endDate;

    bool operator==(const MirnFocusBlockSnapshot&) const = default;
};

// One change to the shadow events of the own calendar.
struct MirnFocusSyncAction {
    struct Create {
        MirnFocusBlockSnapshot snapshot;
        bool operator==(const Create&) const = default;
    };
    struct Update {
        QString eventIdentifier;
        MirnFocusBlockSnapshot snapshot;
        bool operator==(const Update&) const = default;
    };
    struct Delete {
        QString eventIdentifier;
        bool operator==(const Delete&) const = default;
    };
    std::variant<Create, Update, Delete> value;

    static MirnFocusSyncAction create(MirnFocusBlockSnapshot snapshot) { return {Create{std::move(snapshot)}}; }
    static MirnFocusSyncAction update(QString eventIdentifier, MirnFocusBlockSnapshot snapshot)
    {
        return {Update{std::move(eventIdentifier), std::move(snapshot)}};
    }
    static MirnFocusSyncAction remove(QString eventIdentifier) { return {Delete{std::move(eventIdentifier)}}; }

    bool operator==(const MirnFocusSyncAction&) const = default;
};

// Where the follow-up after a task capture or edit takes the task's due date from: a date the
// caller knows (absent: no due date), or the reminder read by identifier when the follow-up runs.
struct ReplanDueDateSource {
    struct Known {
        std::optional<platform::Date> dueDate;
        bool operator==(const Known&) const = default;
    };
    struct LookUpByIdentifier {
        bool operator==(const LookUpByIdentifier&) const = default;
    };
    std::variant<Known, LookUpByIdentifier> value;

    static ReplanDueDateSource known(std::optional<platform::Date> dueDate) { return {Known{dueDate}}; }
    static ReplanDueDateSource lookUpByIdentifier() { return {LookUpByIdentifier{}}; }

    bool operator==(const ReplanDueDateSource&) const = default;
};

// A later day that work pushed off a drag target could move to: its work window (ending no later
// than the next day's start) and the intervals already taken, staying blocks first, then the gaps.
struct DragOverflowDay {
    DateInterval window;
    std::vector<DateInterval> occupied;

    bool operator==(const DragOverflowDay&) const = default;
};

// The complete result of planning a window of days. The parts that come from the weekly pacing, the
// week shortfall read-out, the day placement's pinned-task report and the minute conservation check
// are those subsystems' own types, given as the parameters.
template <class AssignmentResult, class WeekSurface, class PinDisplacement, class ConservationResult>
struct BasicWindowComposition {
    std::vector<ScheduledBlockRef> blocks;
    std::map<platform::Date, std::vector<ScheduledBlockRef>> blocksByDay;  // by start of day
    AssignmentResult assignmentResult;
    std::vector<PinDisplacement> pinDisplacements;
    std::optional<WeekSurface> weekShortfallSurface;
    std::optional<WeekSurface> weekShortfallMarkSurface;
    QStringList windowShortfallIDs;
    QStringList unplacedIDs;
    QStringList engineUnplacedIDs;
    QStringList engineEdgeDeferredIDs;
    QStringList engineCapDeferredIDs;
    QStringList engineSessionCeilingDeferredIDs;
    std::map<QString, double> engineLaterWeekPlannedSeconds;
    std::map<QString, double> engineAllocatorCarrySeconds;
    std::optional<QStringList> todayEdgeDeferredSnapshot;
    ConservationResult conservation;
};

// The counts of one run of the background load sweep.
struct LoadSweepOutcome {
    qint64 scanned = 0;
    qint64 classified = 0;
    qint64 moved = 0;
    qint64 reconciled = 0;
    bool didReplan = false;
    bool reconcileSawTitles = false;

    bool operator==(const LoadSweepOutcome&) const = default;
};

// The one reaction to a change the reminders store reports from outside the program.
struct ExternalChangeAction {
    struct PlaceAdded {
        QString taskID;
        bool operator==(const PlaceAdded&) const = default;
    };
    struct RemoveGone {
        QString taskID;
        bool operator==(const RemoveGone&) const = default;
    };
    struct ReplanEdited {
        std::vector<QString> taskIDs;
        bool operator==(const ReplanEdited&) const = default;
    };
    struct EventsOnly {
        bool operator==(const EventsOnly&) const = default;
    };
    std::variant<PlaceAdded, RemoveGone, ReplanEdited, EventsOnly> value;

    static ExternalChangeAction placeAdded(QString taskID) { return {PlaceAdded{std::move(taskID)}}; }
    static ExternalChangeAction removeGone(QString taskID) { return {RemoveGone{std::move(taskID)}}; }
    static ExternalChangeAction replanEdited(std::vector<QString> taskIDs) { return {ReplanEdited{std::move(taskIDs)}}; }
    static ExternalChangeAction eventsOnly() { return {EventsOnly{}}; }

    // The case and its payload for the "external-change" log line: "placeAdded(<id>)",
    // "removeGone(<id>)", "replanEdited(<id>,<id>)" or "eventsOnly".
    QString description() const;

    bool operator==(const ExternalChangeAction&) const = default;
};

// "<year>-<month>-<day>T<hour>:<minute>|<title>|<true|false>", -1 for each missing due component.
QString reminderFingerprint(const std::optional<platform::DateComponents>& due, const QString& title, bool isCompleted);

// The fingerprints of the tasks of work lists (lists not in `nonWorkLists`), by task identifier.
template <ListedReminderTask Task>
QHash<QString, QString> reminderFingerprints(const std::vector<Task>& tasks, const std::set<QString>& nonWorkLists)
{
    QHash<QString, QString> fingerprints;
    const std::vector<Task> work = ReminderListSets::workTasks(tasks, nonWorkLists);
    if (!work.empty())
        fingerprints.reserve(static_cast<qsizetype>(work.size()));
    for (const Task& task : work) {
        fingerprints.insert(QString(task.taskID()),
                            reminderFingerprint(task.dueDateComponents(), QString(task.title()), bool(task.isCompleted())));
    }
    return fingerprints;
}

// Every identifier that appeared, vanished or changed its fingerprint between two maps, each list in
// ascending text order.
struct ReminderFingerprintDiff {
    std::vector<QString> added;
    std::vector<QString> removed;
    std::vector<QString> edited;

    bool operator==(const ReminderFingerprintDiff&) const = default;
};

ReminderFingerprintDiff diffReminderFingerprints(const QHash<QString, QString>& before, const QHash<QString, QString>& after);

// One reminder list offered in the pickers, identified by the list's calendar identifier.
struct ReminderListOption {
    QString id;
    QString title;
    QColor color;
    bool isWritable = false;

    bool operator==(const ReminderListOption&) const = default;
};

// Day and date tests the topics borrow from the central state. A date that is not finite lies on
// no calendar day.

// A lock day is present and on another calendar day than the drop day.
bool isLockDayElsewhere(const std::optional<platform::Date>& lockDay, platform::Date dropDay, const platform::Calendar& calendar);
// The day a task was added by hand for is present and the same calendar day as `day`.
bool isHandAddedDay(const std::optional<platform::Date>& addedFor, platform::Date day, const platform::Calendar& calendar);
// A day start strictly after the start of today and strictly before today plus `days` days.
bool isDayAhead(platform::Date dayStart, platform::Date now, int days, const platform::Calendar& calendar);
// The date is on or after the reference, equality included.
bool isOnOrAfter(platform::Date date, platform::Date reference);
// The instant a stored day key names: the whole text reads as a finite decimal number of seconds
// since 1970 ("1767222000.0", "-3600", "1.5e9"); none for white space anywhere, "nan", "inf" or any
// other text.
std::optional<platform::Date> epochDayKeyDate(const QString& key);

}  // namespace mirn
