#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The values the reminders and calendar store hands out and takes back: calendars (reminder lists and
// event calendars), reminders, events, and the predicates that select them.
namespace mirn::platform {

enum class EntityType { event, reminder };

// The raw values are the ones the planner logs ("status=%ld").
enum class AuthorizationStatus { notDetermined = 0, restricted = 1, denied = 2, fullAccess = 3, writeOnly = 4 };

// A calendar colour with components in 0...1. The "color" file keeps 8 bits per channel, so two
// colours are the same calendar colour when their hex texts agree.
struct CalendarColor {
    double red = 0.0;
    double green = 0.0;
    double blue = 0.0;
    double alpha = 1.0;

    bool operator==(const CalendarColor&) const = default;

    // "#RRGGBB" or "#RRGGBBAA" (either case); none for anything else.
    static std::optional<CalendarColor> fromHex(QStringView text);
    // "#RRGGBB" in upper case, with "AA" appended when the colour is not opaque.
    QString hexText() const;
};

// One folder of the store: a reminder list, an event calendar, or both.
struct StoreCalendar {
    QString calendarIdentifier;  // the folder's name; empty until the calendar is saved
    QString title;
    std::optional<CalendarColor> color;
    bool allowsEvents = true;
    bool allowsReminders = false;
    // False for a folder that cannot be written, or that lies outside the store's folder.
    bool allowsContentModifications = true;

    bool allows(EntityType type) const { return type == EntityType::event ? allowsEvents : allowsReminders; }
    bool operator==(const StoreCalendar&) const = default;
};

// The list of a reminder, or none. Reads like std::optional<StoreCalendar>, but copies share one
// value: ten thousand reminders of one list, held by the reader, the calendar manager and the task
// list, keep one calendar between them instead of one each. Values made on one thread one after
// another from the same calendar share it too. A change goes through `edit()`, which gives the
// holder a calendar of its own first, so no other holder sees it.
class SharedCalendar {
public:
    SharedCalendar() = default;
    SharedCalendar(std::nullopt_t) {}
    SharedCalendar(const StoreCalendar& calendar);
    SharedCalendar(const std::optional<StoreCalendar>& calendar);

    SharedCalendar& operator=(std::nullopt_t)
    {
        value_.reset();
        return *this;
    }

    bool has_value() const { return value_ != nullptr; }
    explicit operator bool() const { return has_value(); }
    const StoreCalendar& operator*() const { return *value_; }
    const StoreCalendar* operator->() const { return value_.get(); }
    // Throws std::bad_optional_access without a calendar.
    const StoreCalendar& value() const;
    StoreCalendar value_or(const StoreCalendar& otherwise) const { return value_ ? *value_ : otherwise; }
    operator std::optional<StoreCalendar>() const { return value_ ? std::optional<StoreCalendar>(*value_) : std::nullopt; }
    void reset() { value_.reset(); }
    // The calendar, made this holder's own; a default one when there was none.
    StoreCalendar& edit();

    bool operator==(const SharedCalendar& other) const
    {
        return value_ == other.value_ || (value_ && other.value_ && *value_ == *other.value_);
    }
    bool operator==(std::nullopt_t) const { return !value_; }
    bool operator==(const StoreCalendar& other) const { return value_ && *value_ == other; }

private:
    std::shared_ptr<StoreCalendar> value_;
};

// The due date of a reminder as it was written: a day, optionally a time of day, and the zone that
// time is in. Without a zone the time is floating: it is read in the person's current zone.
struct DueDateComponents {
    DateComponents components;  // year, month, day; hour, minute and second when there is a time
    std::optional<QTimeZone> timeZone;

    bool hasTimeOfDay() const { return components.hour.has_value(); }
    // The moment named, in the components' zone or else in `floatingZone`; none without year, month
    // and day. Fields out of range carry over as Calendar::date has them.
    std::optional<Date> date(const QTimeZone& floatingZone) const;
    // The same, read with `calendar` when the components have no zone of their own or share its zone:
    // its zone rules are then at hand instead of being looked up again.
    std::optional<Date> date(const Calendar& calendar) const;
    // The day and the minute of `date` in the calendar's zone, as a due time is stored.
    static DueDateComponents minuteOf(Date date, const Calendar& calendar);

    bool operator==(const DueDateComponents&) const = default;
};

// An alarm at a moment, or at an offset (seconds, negative = before) from the reminder's due date.
struct Alarm {
    std::optional<Date> absoluteDate;
    TimeInterval relativeOffset = 0.0;

    bool operator==(const Alarm&) const = default;
};

enum class RecurrenceFrequency { secondly, minutely, hourly, daily, weekly, monthly, yearly };

// The part of an iCalendar RRULE the planner works with. A rule that says more (by month day, by set
// position, ...) is kept as written for as long as nobody changes the reminder's rules.
struct RecurrenceRule {
    RecurrenceFrequency frequency = RecurrenceFrequency::daily;
    int interval = 1;
    std::vector<int> daysOfTheWeek;  // 1 = Sunday ... 7 = Saturday
    std::optional<Date> endDate;
    std::optional<int> occurrenceCount;

    bool operator==(const RecurrenceRule&) const = default;
};

// The fields of a reminder (a VTODO). A new reminder has an empty identifier until it is saved.
struct ReminderFields {
    QString calendarItemIdentifier;
    SharedCalendar calendar;  // its list; required to save
    QString title;
    std::optional<QString> notes;
    QUrl url;  // empty when there is none
    int priority = 0;  // 0 none, 1 highest ... 9 lowest
    bool isCompleted = false;
    // Saving a reminder that becomes completed without one stamps the time of the save; an open
    // reminder has none.
    std::optional<Date> completionDate;
    std::optional<Date> creationDate;
    std::optional<Date> lastModifiedDate;
    std::optional<DueDateComponents> dueDateComponents;
    std::vector<Alarm> alarms;
    std::vector<RecurrenceRule> recurrenceRules;

    bool operator==(const ReminderFields&) const = default;
};

struct Reminder : ReminderFields {
    // The fields as the store last read or wrote them. A save writes only the fields changed since,
    // so that another program's edit of other fields in the meantime survives; without it a save
    // writes every field that differs from the file. Not compared.
    std::shared_ptr<const ReminderFields> asRead;
    // The length of work another program gave the task: an estimate property, else DTSTART with a
    // DURATION. Read only: never written back, not compared.
    std::optional<TimeInterval> declaredDuration;

    bool hasRecurrenceRules() const { return !recurrenceRules.empty(); }
    bool hasAlarms() const { return !alarms.empty(); }
    bool operator==(const Reminder& other) const
    {
        return static_cast<const ReminderFields&>(*this) == static_cast<const ReminderFields&>(other);
    }
};

// One event, or one occurrence of a repeating event (all occurrences share the identifier).
struct CalendarEvent {
    QString eventIdentifier;  // empty until saved
    std::optional<StoreCalendar> calendar;  // required to save
    QString title;
    Date startDate;
    Date endDate;  // an all-day event ends at the start of the day after its last day
    bool isAllDay = false;
    std::optional<QString> notes;
    QUrl url;
    bool hasRecurrenceRules = false;
    // The start this occurrence has by its rule (set for every occurrence of a repeating event).
    std::optional<Date> occurrenceDate;
    bool isDetached = false;  // an occurrence moved or changed on its own
    // The event as the store last read or wrote it (set on events that do not repeat). A save writes
    // only the fields changed since, so that another program's edit of other fields in the meantime
    // survives, and reports a conflict when both changed the same field; without it a save writes every
    // field that differs from the file. Not compared.
    std::shared_ptr<const CalendarEvent> asRead;

    bool operator==(const CalendarEvent& other) const
    {
        return eventIdentifier == other.eventIdentifier && calendar == other.calendar && title == other.title
            && startDate == other.startDate && endDate == other.endDate && isAllDay == other.isAllDay && notes == other.notes
            && url == other.url && hasRecurrenceRules == other.hasRecurrenceRules && occurrenceDate == other.occurrenceDate
            && isDetached == other.isDetached;
    }
};

// Which reminders a fetch returns. Without calendar identifiers every reminder list is read; an empty
// list of identifiers reads none. Date ranges include their start and exclude their end.
struct ReminderPredicate {
    enum class Kind { all, incomplete, completed };

    Kind kind = Kind::all;
    std::optional<Date> start;  // due dates (incomplete) or completion dates (completed)
    std::optional<Date> end;
    std::optional<QStringList> calendarIdentifiers;

    static ReminderPredicate remindersInCalendars(std::optional<QStringList> calendarIdentifiers = std::nullopt);
    // With either bound given, only reminders whose due date resolves and lies in the range.
    static ReminderPredicate incompleteReminders(std::optional<Date> dueStart, std::optional<Date> dueEnd,
                                                 std::optional<QStringList> calendarIdentifiers = std::nullopt);
    static ReminderPredicate completedReminders(std::optional<Date> completionStart, std::optional<Date> completionEnd,
                                                std::optional<QStringList> calendarIdentifiers = std::nullopt);
};

// The events (occurrences) that overlap [start, end) in the given calendars (all event calendars
// without identifiers). An event of no length counts when it starts inside the range.
struct EventPredicate {
    Date start;
    Date end;
    std::optional<QStringList> calendarIdentifiers;
};

// What a failed store operation reports; `what()` is the text the callers log.
class EventStoreError : public std::runtime_error {
public:
    enum class Code {
        accessDenied,
        calendarMissing,
        calendarReadOnly,
        wrongEntityType,
        itemMissing,
        invalidItem,
        unsafePath,
        writeFailed,
        unsupported,
        // The item's file changed on disk since it was read, in a way this write would overwrite;
        // nothing was written. Read again and retry.
        conflict,
        // The item's file is larger than any calendar item; it is not read.
        tooLarge,
    };

    // `systemError`: the system's error (errno) behind a failed write; 0 when none is known.
    EventStoreError(Code code, const QString& message, int systemError = 0)
        : std::runtime_error(message.toStdString()), code_(code), systemError_(systemError)
    {
    }
    Code code() const { return code_; }
    QString message() const { return QString::fromStdString(what()); }
    int systemError() const { return systemError_; }

private:
    Code code_;
    int systemError_;
};

// An item file of the tree that is not read because it is larger than any calendar item can be.
struct RefusedItemFile {
    QString path;
    qint64 bytes = 0;
    bool operator==(const RefusedItemFile&) const = default;
};

}  // namespace mirn::platform
