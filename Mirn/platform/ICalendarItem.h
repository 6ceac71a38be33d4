#pragma once

#include "platform/EventStoreItems.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <memory>
#include <optional>
#include <vector>

#include <libical/ical.h>

// Reading and writing the items of one iCalendar file with libical. Everything here works on one
// parsed tree and is used from the thread that owns the store.
namespace mirn::platform::ical {

struct ComponentDeleter {
    void operator()(icalcomponent* component) const;
};
using ComponentPtr = std::unique_ptr<icalcomponent, ComponentDeleter>;

// A parsed file whose top is one VCALENDAR (a bare VTODO or VEVENT is wrapped in one). None when the
// text holds no single calendar.
ComponentPtr parseCalendar(const QByteArray& text);
// The same for reading only: time-zone definitions of zones the system knows are skipped (times in
// them are read through the system's zone anyway), which spares most of a typical file's parse. Not
// for writing back.
ComponentPtr parseCalendarForReading(const QByteArray& text);
QByteArray serialize(icalcomponent* calendar);
// The calendar as text, with everything that did not change since `original` (the file's text as read)
// written back as it was read, line for line: parameters, escapes, folding and multi-valued lines such
// as "CATEGORIES:home,errands" stay. Changed and new properties take the place of the line they
// replace; anything libical cannot match is written as libical writes it. Plain serialization when the
// original is not one VCALENDAR.
QByteArray serializeKeepingForm(icalcomponent* calendar, const QByteArray& original);
// A new VCALENDAR with the program's PRODID.
ComponentPtr newCalendar();

// The items of a file: a master component and the overrides of single occurrences (same UID, with a
// RECURRENCE-ID). Components without a UID are items of their own.
struct FileItem {
    icalcomponent_kind kind = ICAL_NO_COMPONENT;  // ICAL_VTODO_COMPONENT or ICAL_VEVENT_COMPONENT
    QString uid;
    icalcomponent* master = nullptr;  // may be missing when the file holds overrides only
    std::vector<icalcomponent*> overrides;
};
std::vector<FileItem> fileItems(icalcomponent* calendar);

// ---- What reading uses of an item, decoded ----------------------------------------------------
// Reading works on these records, made from a libical tree here or straight from the text by the quick
// reader (VdirItemReader), which gives the same records for every file it takes.

// A DATE or DATE-TIME value: its fields (no zone attached except UTC) and its TZID parameter. The
// fields are packed (a tree's records hold tens of thousands); time() gives them as libical's.
struct TimeValue {
    TimeValue() = default;
    TimeValue(const icaltimetype& time, QByteArray tzid = {});
    icaltimetype time() const;
    bool isDate() const { return isDate_; }

    QByteArray tzid;

private:
    int year_ = 0;
    short month_ = 0;
    short day_ = 0;
    short hour_ = 0;
    short minute_ = 0;
    short second_ = 0;
    bool isDate_ = false;
    bool isUtc_ = false;
};
bool operator==(const TimeValue& a, const TimeValue& b);

// The first TRIGGER of one VALARM: a moment, or an offset in seconds.
struct AlarmTrigger {
    std::optional<TimeValue> at;
    int offset = 0;
    bool operator==(const AlarmTrigger&) const = default;
};

// The first of each property reading looks at (every RRULE, RDATE and EXDATE value), as libical gives
// it. A property that is missing is empty; one libical could not read is missing too.
struct ComponentFields {
    QString uid;
    std::optional<TimeValue> recurrenceId;  // set: the component overrides one occurrence
    std::optional<QString> summary;
    std::optional<QString> description;
    std::optional<QString> url;
    std::optional<int> priority;
    std::optional<icalproperty_status> status;
    std::optional<TimeValue> start;
    std::optional<TimeValue> end;
    std::optional<int> durationSeconds;
    // ESTIMATED-DURATION (or X-ESTIMATED-DURATION), the work estimate task programs write.
    std::optional<int> estimatedDurationSeconds;
    std::optional<TimeValue> due;
    std::optional<TimeValue> completed;
    std::optional<TimeValue> created;
    std::optional<TimeValue> lastModified;
    // The first 17 rules (reading uses 16 and notes that there were more). Their RSCALE texts belong
    // to the tree they were read from (none from the quick reader).
    std::vector<icalrecurrencetype> rules;
    std::vector<TimeValue> extraDates;
    std::vector<TimeValue> excludedDates;
    std::vector<AlarmTrigger> alarms;
};
bool operator==(const ComponentFields& a, const ComponentFields& b);

// An item of a file (see FileItem) as records.
struct ItemRecord {
    icalcomponent_kind kind = ICAL_NO_COMPONENT;
    QString uid;
    std::optional<ComponentFields> master;
    std::vector<ComponentFields> overrides;
    bool operator==(const ItemRecord&) const = default;
};
ComponentFields decodeComponent(icalcomponent* component);
// Whether a TZID names a zone of the system (times in it are read through the system's zone).
bool isSystemZone(const QByteArray& tzid);
ItemRecord decodeItem(const FileItem& item);

// Field reading, with floating times in `floatingZone`. The identifier and calendar are the store's
// to fill in. `calendar` holds the file's own time-zone definitions; without one (the quick reader's
// records, which never name such a zone) times are read without them.
Reminder readReminder(const ComponentFields& todo, icalcomponent* calendar, const QTimeZone& floatingZone);
Reminder readReminder(icalcomponent* todo, icalcomponent* calendar, const QTimeZone& floatingZone);
// The first occurrence of an event as stored (the master, or the first override without one).
CalendarEvent readEvent(const ItemRecord& item, icalcomponent* calendar, const QTimeZone& floatingZone);
CalendarEvent readEvent(const FileItem& item, icalcomponent* calendar, const QTimeZone& floatingZone);
bool repeats(const ItemRecord& item);
bool repeats(const FileItem& item);
// The work one read may spend on expanding repeating events (steps of rule iteration), shared by the
// items it reads; `exhausted` tells that some series were cut short.
struct ExpansionBudget {
    long steps = 1000000;
    bool exhausted = false;
};

// The starts one rule gives a series, as wall-clock times of its first start (no zone), in order.
// DAILY and WEEKLY rules with nothing beyond INTERVAL, COUNT and (at an interval of 1, with the first
// start among its days) plain BYDAY days are counted out directly; any other goes through libical's
// iterator, which builds a calendar for each series. Both give the same starts. The rule's UNTIL is
// the caller's to apply.
class RuleWalk {
public:
    enum class Way { fastest, libicalOnly };
    RuleWalk(const icalrecurrencetype& rule, icaltimetype start, Way way = Way::fastest);
    ~RuleWalk();
    RuleWalk(const RuleWalk&) = delete;
    RuleWalk& operator=(const RuleWalk&) = delete;

    bool valid() const { return direct_ || iterator_; }
    bool direct() const { return direct_; }
    // Skips ahead to the starts from `from` on (libical may still give a few before it); only for
    // rules without COUNT.
    void skipTo(icaltimetype from);
    // The next start; the null time past the last.
    icaltimetype next();

private:
    icalrecur_iterator* iterator_ = nullptr;
    bool direct_ = false;
    icaltimetype start_ = icaltime_null_time();
    qint64 firstDay_ = 0;  // Julian day of the first start
    qint64 day_ = 0;  // of the next start
    int stepDays_ = 1;
    int weekdays_ = 0;  // bit per ISO weekday (1 = Monday); 0: every step
    int count_ = 0;  // starts left when the rule has a COUNT
};

// The occurrences that overlap [start, end), recurring events expanded, overrides applied, cancelled
// overrides and excluded dates left out. Unordered. Rules are walked from near `start`; at most 16
// rules of an item are read, and each rule's walk and the whole `budget` are bounded.
std::vector<CalendarEvent> occurrences(const ItemRecord& item, icalcomponent* calendar, Date start, Date end,
                                       const QTimeZone& floatingZone, ExpansionBudget* budget = nullptr);
std::vector<CalendarEvent> occurrences(const FileItem& item, icalcomponent* calendar, Date start, Date end,
                                       const QTimeZone& floatingZone, ExpansionBudget* budget = nullptr);

// What completing a repeating reminder does to it: a stored series moves on to its next occurrence,
// as task programs that share these files expect; a new item is simply written completed.
enum class RepeatingCompletion { movesOn, completes };

// Write into the component each field on which `updated` differs from `original` (every field for a
// new item: a default reminder, or no event), and stamp DTSTAMP and LAST-MODIFIED with `now`. Throw
// EventStoreError (invalidItem) for fields that cannot be written.
// A repeating reminder with a due date that becomes completed moves on instead (with `movesOn`): its
// DTSTART and DUE go to the rule's next occurrence after the completed one and it stays open; it is
// completed when the rule has none. Returns true when it moved on.
// An existing item (not `isNew`) that changed gets its SEQUENCE raised.
bool writeReminder(icalcomponent* todo, icalcomponent* calendar, const ReminderFields& original, const ReminderFields& updated,
                   Date now, const QTimeZone& floatingZone, RepeatingCompletion completion = RepeatingCompletion::movesOn,
                   bool isNew = false);

// Moves a repeating VTODO on to the occurrence after the one its DTSTART (else its DUE) names:
// EXDATEs skipped, UNTIL applied, a COUNT lowered by the occurrences passed; DUE keeps its distance
// from DTSTART and the item is reopened. False, and nothing changed, when the rules give no later
// occurrence or the item has no DUE.
bool moveOnToNextOccurrence(icalcomponent* todo, icalcomponent* calendar, const QTimeZone& floatingZone);
void writeEvent(icalcomponent* event, const CalendarEvent* original, const CalendarEvent& updated, Date now,
                const QTimeZone& floatingZone);
// A new VTODO or VEVENT with a UID and CREATED/DTSTAMP set to `now`.
icalcomponent* newItemComponent(icalcomponent_kind kind, const QString& uid, Date now);

// Leaves one occurrence of a repeating event out: an EXDATE on the master (its SEQUENCE raised) and
// no override for it.
void excludeOccurrence(FileItem& item, icalcomponent* calendar, Date occurrenceDate, const QTimeZone& floatingZone);

// Copies the VTIMEZONE definitions the item's components refer to from one calendar to another.
void copyTimeZones(const FileItem& item, icalcomponent* from, icalcomponent* to);

}  // namespace mirn::platform::ical
