/*
 * Turns the VTODO and VEVENT components of an iCalendar text into reminders, events and dated
 * occurrences, and writes edits back into the same libical tree. Reading runs from parsed text
 * through fileItems, which groups a series with its overrides, and decodeComponent, which copies
 * the fields out, to functions that interpret them against a caller's floating zone. Writing
 * changes properties in place, and serializeKeepingForm then matches the tree against the text it
 * was read from, so that untouched lines go out as they stood. Zone look-ups and wall-clock
 * conversions are remembered in tables shared by the process or kept by a thread. Component
 * pointers handed around are borrowed from the calendar, which must outlive them.
 */
#include "platform/ICalendarItem.h"

#include "platform/Calendar.h"
#include "platform/Logger.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <tuple>

namespace mirn::platform::ical {

namespace {

// A series is walked from near the asked range, so these bound only hostile or pathological items:
// rules per item (RFC 5545 expects one), and steps of one rule (a rule with a count is walked from its
// start; a secondly rule over a long range yields one step a second).
constexpr int kMaxRulesPerItem = 16;
// Also bounds the extra dates taken from an item and the two walks in moveOnToNextOccurrence, so a
// rule that yields nothing usable still ends.
constexpr int kMaxStepsPerRule = 50000;
// How far before the asked range a series is walked for occurrences still under way in it: at most the
// range's own length or a month, whatever the event's length (its first occurrence is always looked
// at). An event lasting centuries would otherwise be walked from its first start.
constexpr double kLongestLeadIn = 31 * 86400.0;
// The occurrences one read takes of a series; more say nothing a plan or a view could use.
constexpr std::size_t kMaxOccurrencesPerItem = 1000;
// Steps through libical's iterator one read may take for an item, all its rules together: each
// costs microseconds, so an item of sixteen minutely or year-one counted rules would hold a read for
// seconds. Rules counted out directly are cheap and keep their own bound.
constexpr int kMaxIteratorStepsPerItem = 5000;

// The logger is made at first use, not at program start, so it doesn't depend on the order in
// which static objects are set up.
const Logger& iCalendarItemLog()
{
    static const Logger instance(QStringLiteral("EventStore"));
    return instance;
}

// libical keeps this switch for the whole process. It has to be off before anything is parsed or
// built, because a fatal setting ends the program on malformed input; parseCalendar and
// newCalendar therefore both call this first.
void useNonFatalErrors()
{
    static std::once_flag once;
    std::call_once(once, [] { icalerror_set_errors_are_fatal(0); });
}

// A null pointer becomes a null string, so callers can pass a libical getter's result straight in.
QString text(const char* value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// Collects the pointers before anyone acts on them. libical keeps its place for this kind of loop
// inside the component, so removing a property, or starting a second look-up on the same
// component, would upset a loop still running. The pointers stay the component's.
std::vector<icalproperty*> properties(icalcomponent* component, icalproperty_kind kind)
{
    std::vector<icalproperty*> found;
    for (icalproperty* p = icalcomponent_get_first_property(component, kind); p;
         p = icalcomponent_get_next_property(component, kind))
        found.push_back(p);
    return found;
}

// Resets the component's own property cursor: calling this inside a get_next_property loop over
// the same component would disturb that loop.
icalproperty* firstProperty(icalcomponent* component, icalproperty_kind kind)
{
    return icalcomponent_get_first_property(component, kind);
}

// Gathers direct children into a list first, so that callers may remove and free them while going
// through the result, as writeReminder does with alarms.
std::vector<icalcomponent*> children(icalcomponent* component, icalcomponent_kind kind)
{
    std::vector<icalcomponent*> found;
    for (icalcompiter it = icalcomponent_begin_component(component, kind); icalcompiter_deref(&it) != nullptr;
         icalcompiter_next(&it))
        found.push_back(icalcompiter_deref(&it));
    return found;
}

// Detaching comes before freeing: a property freed while still attached would leave the component
// with a dangling pointer. Pointers to these properties taken earlier are invalid afterwards.
void removeProperties(icalcomponent* component, icalproperty_kind kind)
{
    for (icalproperty* p : properties(component, kind)) {
        icalcomponent_remove_property(component, p);
        icalproperty_free(p);
    }
}

// Empty when the property carries no TZID, which callers read as floating or UTC. The bytes are
// copied, so the result outlives the property.
QByteArray tzidOf(icalproperty* property)
{
    icalparameter* parameter = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    return parameter ? QByteArray(icalparameter_get_tzid(parameter)) : QByteArray();
}

// ---- Time zones and times ------------------------------------------------------------------

// Qt reads a zone name as a path under the zoneinfo folder, and takes names it cannot find for POSIX
// rules (any word is a valid zone at UTC). So text from a file becomes a zone only when it names a
// known zone, and reaches Qt only when it looks like a zone name: no "..", no leading "/".
std::optional<QTimeZone> zoneNamed(const QByteArray& name)
{
    // One to four parts parted by slashes, the first starting with a letter.
    // "America/Argentina/Buenos_Aires" passes; a name with a dot, a space or a leading slash
    // doesn't.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_+:-]*(/[A-Za-z0-9_+:-]+){0,3}$"));
    if (name.size() > 64 || !pattern.match(QString::fromLatin1(name)).hasMatch())
        return std::nullopt;
    // Names under "Etc/" skip the list of available zones and rely on the validity check below;
    // other names must be in the list.
    if (!QTimeZone::isTimeZoneIdAvailable(name) && !name.startsWith("Etc/"))
        return std::nullopt;
    QTimeZone zone(name);
    return zone.isValid() ? std::optional(zone) : std::nullopt;
}

// The system zone a TZID names: an IANA name, a Windows name, or an IANA name behind a vendor prefix
// ("/freeassociation.sourceforge.net/Europe/Berlin").
std::optional<QTimeZone> systemZone(const QByteArray& tzid)
{
    // Tries the readings from the most to the least literal and remembers the answer, a failure
    // included, so that an unknown TZID repeated through a file is worked out once while the table
    // has room.
    if (tzid.isEmpty())
        return std::nullopt;
    // One table serves all threads, so the lock is held across both the look-up and the search
    // that may fill it.
    static std::mutex mutex;
    static QHash<QByteArray, std::optional<QTimeZone>> known;
    std::lock_guard lock(mutex);
    if (const auto it = known.constFind(tzid); it != known.cend())
        return *it;

    std::optional<QTimeZone> found = zoneNamed(tzid);
    if (!found) {
        // Windows names such as "W. Europe Standard Time" fail the pattern because of their
        // spaces, and are translated here. The translated name still goes through zoneNamed.
        if (const QByteArray iana = QTimeZone::windowsIdToDefaultIanaId(tzid); !iana.isEmpty())
            found = zoneNamed(iana);
    }
    if (!found && tzid.contains('/')) {
        const QList<QByteArray> parts = tzid.split('/');
        // Tries the longest tail first, at most three parts and never the whole name again. A
        // slash, a vendor part with dots, then "Europe/Berlin" splits into four parts: the tail of
        // three fails on the dots, the tail of two is the zone.
        for (qsizetype n = std::min<qsizetype>(3, parts.size() - 1); n >= 1 && !found; --n)
            found = zoneNamed(parts.mid(parts.size() - n).join('/'));
    }
    // Bounded: a hostile file could otherwise grow the table without end.
    if (known.size() < 1024)
        known.insert(tzid, found);
    // Once the table is full, further names still resolve; they are just worked out on each call.
    return found;
}

// QTimeZone::utc() makes a new zone on each call: made once.
const QTimeZone& utcZone()
{
    static const QTimeZone utc = QTimeZone::utc();
    return utc;
}

// Recognises UTC under either usual name or by equality, so that such zones take the arithmetic
// short cut in wallClock and are written with UTC's own form in dueProperty.
bool isUtcZone(const QTimeZone& zone)
{
    const QByteArray id = zone.id();
    return id == "UTC" || id == "Etc/UTC" || zone == utcZone();
}

// The moment at which a clock in the zone shows these fields; none for an impossible date or time
// such as 30 February or 25:00. Nearly every conversion in this code ends here, which is why it is
// worth a memory.
std::optional<Date> wallClock(int year, int month, int day, int hour, int minute, int second, const QTimeZone& zone)
{
    // The seconds are capped for the check too, because QTime refuses 60. A negative second still
    // fails.
    if (!QDate(year, month, day).isValid() || !QTime(hour, minute, std::min(second, 59)).isValid())
        return std::nullopt;
    second = std::min(second, 59);  // a leap second reads as the second before it
    const qint64 secondOfDay = hour * 3600 + minute * 60 + second;
    if (isUtcZone(zone)) {
        // UTC has no offset changes, so counting days is enough: 1970-01-02 01:00:00 is 1 day and
        // 3600 seconds, which gives 90000.
        const qint64 days = QDate(year, month, day).toJulianDay() - QDate(1970, 1, 1).toJulianDay();
        return Date::fromTimeIntervalSince1970(static_cast<double>(days * 86400 + secondOfDay));
    }
    // A zone's conversion costs several look-ups of its rules, and the items of a tree name the same
    // times again and again: each thread remembers the times it converted, a bounded number per zone.
    thread_local QHash<QByteArray, QHash<qint64, Date>> converted;
    // The table belongs to the calling thread, so no lock is needed here.
    QHash<qint64, Date>& ofZone = converted[zone.id()];
    // Packs the fields into one number without collisions: a month is below 16, a day below 32 and
    // a second of the day below 86400, the factors they are multiplied by.
    const qint64 key = ((static_cast<qint64>(year) * 16 + month) * 32 + day) * 86400 + secondOfDay;
    if (const auto known = ofZone.constFind(key); known != ofZone.cend())
        return *known;
    DateComponents fields;
    fields.year = year;
    fields.month = month;
    fields.day = day;
    fields.hour = hour;
    fields.minute = minute;
    fields.second = second;
    const std::optional<Date> date = Calendar(zone).date(fields);
    // Only successful conversions are remembered; a time the calendar can't place is tried again
    // on each call.
    if (date) {
        // At the limit the zone's whole table is dropped and refilled by use, which keeps the
        // memory bounded without tracking ages.
        if (ofZone.size() >= 65536)
            ofZone.clear();
        ofZone.insert(key, *date);
    }
    return date;
}

// The moment an iCalendar time names. Floating times and dates are read in `floatingZone`; a TZID the
// system does not know is read through the file's own VTIMEZONE, and as floating without one.
std::optional<Date> toDate(icaltimetype time, const QByteArray& tzid, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    // The order of the tests below matters: a DATE is read as midnight in the floating zone before
    // its TZID is looked at, and a UTC mark wins over a TZID.
    if (icaltime_is_null_time(time))
        return std::nullopt;
    if (time.is_date)
        return wallClock(time.year, time.month, time.day, 0, 0, 0, floatingZone);
    if (icaltime_is_utc(time))
        return wallClock(time.year, time.month, time.day, time.hour, time.minute, time.second, utcZone());
    if (!tzid.isEmpty()) {
        // A zone the system knows wins over the file's own definition of the same TZID, so the
        // file's VTIMEZONE is consulted only for names systemZone can't resolve.
        if (const std::optional<QTimeZone> zone = systemZone(tzid))
            return wallClock(time.year, time.month, time.day, time.hour, time.minute, time.second, *zone);
        if (icaltimezone* own = calendar ? icalcomponent_get_timezone(calendar, tzid.constData()) : nullptr) {
            // This branch doesn't pass through wallClock, so it has to refuse an impossible date
            // itself.
            if (!QDate(time.year, time.month, time.day).isValid())
                return std::nullopt;
            icaltimetype local = time;
            // The conversion is to go by the zone passed with the call, so a zone libical already
            // attached to the time is taken off first.
            local.zone = nullptr;
            return Date::fromTimeIntervalSince1970(static_cast<double>(icaltime_as_timet_with_zone(local, own)));
        }
    }
    return wallClock(time.year, time.month, time.day, time.hour, time.minute, time.second, floatingZone);
}

// Lets an absent value and an unreadable one come out alike, as no date.
std::optional<Date> valueDate(const std::optional<TimeValue>& value, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    return value ? toDate(value->time(), value->tzid, calendar, floatingZone) : std::nullopt;
}

// Rounds down to a whole second, also before 1970: -0.5 becomes -1, where a plain cast would give
// 0. Fractions of a second are lost in whatever is written.
icaltimetype utcTime(Date date)
{
    const auto seconds = static_cast<time_t>(std::floor(date.timeIntervalSince1970()));
    return icaltime_from_timet_with_zone(seconds, 0, icaltimezone_get_utc_timezone());
}

// Builds a time without a zone; a caller that means UTC sets the zone afterwards. For a DATE the
// clock fields are forced to zero, so that leftovers can't reach a comparison.
icaltimetype fieldsTime(int year, int month, int day, int hour, int minute, int second, bool isDate)
{
    icaltimetype time = icaltime_null_time();
    time.year = year;
    time.month = month;
    time.day = day;
    time.hour = isDate ? 0 : hour;
    time.minute = isDate ? 0 : minute;
    time.second = isDate ? 0 : second;
    time.is_date = isDate ? 1 : 0;
    return time;
}

// The calendar day the moment falls on in that zone; the same moment can give another day in
// another zone.
QDate localDate(Date date, const QTimeZone& zone)
{
    return date.toQDateTime().toTimeZone(zone).date();
}

// Falls back to a default Date when the day is invalid or its midnight can't be converted, so
// callers that need to notice must check the day beforehand.
Date startOfDay(QDate day, const QTimeZone& zone)
{
    return wallClock(day.year(), day.month(), day.day(), 0, 0, 0, zone).value_or(Date());
}

// Adds the definition of a system zone to the calendar so that other programs can read the TZID: only
// from `from` on (the earliest time the item names), not the zone's whole history.
// The earliest wall-clock start among a zone definition's observances; null when it has none.
icaltimetype firstObservance(icalcomponent* definition)
{
    icaltimetype first = icaltime_null_time();
    // Standard and daylight observances are both looked at, since either may be the one that
    // begins first.
    for (icalcomponent_kind kind : {ICAL_XSTANDARD_COMPONENT, ICAL_XDAYLIGHT_COMPONENT}) {
        for (icalcomponent* observance = icalcomponent_get_first_component(definition, kind); observance;
             observance = icalcomponent_get_next_component(definition, kind)) {
            icaltimetype start = icalcomponent_get_dtstart(observance);
            // Zones are taken off so that the fields are compared as written. Starts within a
            // definition are local times of that same zone.
            start.zone = nullptr;
            if (!icaltime_is_null_time(start) && (icaltime_is_null_time(first) || icaltime_compare(start, first) < 0))
                first = start;
        }
    }
    return first;
}

// Adds the zone's definition from `from` on. A definition there already that begins only after
// `from` (written for a later time) is written again from `from`, so that a reader that goes by the
// file's definition reads a time moved earlier as the moment it is.
void includeTimeZone(icalcomponent* calendar, const QByteArray& tzid, Date from)
{
    // Works from libical's built-in definition. Where libical has none for the TZID, nothing is
    // added and a definition already in the calendar stays as it is.
    icaltimezone* builtin = icaltimezone_get_builtin_timezone(tzid.constData());
    icalcomponent* definition = builtin ? icaltimezone_get_component(builtin) : nullptr;
    if (icaltimezone* present = icalcomponent_get_timezone(calendar, tzid.constData())) {
        icalcomponent* existing = icaltimezone_get_component(present);
        const std::optional<QTimeZone> zone = systemZone(tzid);
        // Without a replacement, or without a zone to express `from` in, removing the present
        // definition would lose information, so it is left alone.
        if (!definition || !existing || !zone)
            return;
        const QDateTime wall = from.toQDateTime().toTimeZone(*zone);
        // The moment is turned into the zone's wall clock because firstObservance returns
        // wall-clock times; comparing it in UTC would be off by the zone's offset.
        const icaltimetype fromWall = fieldsTime(wall.date().year(), wall.date().month(), wall.date().day(), wall.time().hour(),
                                                 wall.time().minute(), wall.time().second(), false);
        const icaltimetype first = firstObservance(existing);
        // The present definition already reaches back far enough, which is the usual case on
        // repeated edits.
        if (icaltime_is_null_time(first) || icaltime_compare(fromWall, first) >= 0)
            return;
        // Removed and freed here, then replaced by the copy added at the end, so the calendar
        // doesn't hold two definitions of one TZID.
        icalcomponent_remove_component(calendar, existing);
        icalcomponent_free(existing);
    }
    if (!definition)
        return;
    // The built-in definition belongs to libical and is shared, so the cut and the new name are
    // applied to a clone.
    icalcomponent* copy = icalcomponent_new_clone(definition);
    // The null end time means nothing is cut off at the late end; rules for the future stay.
    icaltimezone_truncate_vtimezone(copy, utcTime(from), icaltime_null_time(), 0);
    // libical names its own definitions with a prefix; the properties use the plain name.
    if (icalproperty* id = firstProperty(copy, ICAL_TZID_PROPERTY))
        icalproperty_set_tzid(id, tzid.constData());
    // The calendar owns the copy from here on.
    icalcomponent_add_component(calendar, copy);
}

// How a time was written: in UTC, floating, or as a wall-clock time in a zone the system knows.
struct TimeForm {
    // The default is UTC, so an empty TimeForm, which timeFormOf returns in several cases, means
    // "write it in UTC".
    enum class Kind { utc, floating, zoned } kind = Kind::utc;
    // Spelled as the file spells it, which may differ from the id of `zone`, for example a Windows
    // name. It is written back unchanged.
    QByteArray tzid;
    QTimeZone zone;
};

// Tells how to write a new time so that it looks like the old one. A missing property, a DATE and
// a UTC time all give the UTC form, so a caller that must keep a DATE has to test for it
// separately.
TimeForm timeFormOf(icalproperty* property)
{
    icalvalue* value = property ? icalproperty_get_value(property) : nullptr;
    if (!value || icalvalue_isa(value) != ICAL_DATETIME_VALUE)
        return {};
    const icaltimetype time = icalvalue_get_datetime(value);
    if (time.is_date || icaltime_is_utc(time))
        return {};
    const QByteArray tzid = tzidOf(property);
    if (tzid.isEmpty())
        return {TimeForm::Kind::floating, {}, {}};
    if (const std::optional<QTimeZone> zone = systemZone(tzid))
        return {TimeForm::Kind::zoned, tzid, *zone};
    return {};  // a zone only the file defines: the moment in UTC
}

// Gives the fields only: for a zoned form the result carries no zone, and the caller must see to
// the TZID parameter, as timedProperty does. Otherwise the time would read as floating.
icaltimetype timeIn(Date date, const TimeForm& form, const QTimeZone& floatingZone)
{
    if (form.kind == TimeForm::Kind::utc)
        return utcTime(date);
    const QDateTime local = date.toQDateTime().toTimeZone(form.kind == TimeForm::Kind::zoned ? form.zone : floatingZone);
    return fieldsTime(local.date().year(), local.date().month(), local.date().day(), local.time().hour(), local.time().minute(),
                      local.time().second(), false);
}

// Builds a date-time property in the given form with its TZID. The caller owns it until it is
// added to a component.
icalproperty* timedProperty(icalproperty_kind kind, Date date, const TimeForm& form, const QTimeZone& floatingZone)
{
    icalproperty* property = icalproperty_new(kind);
    icalproperty_set_value(property, icalvalue_new_datetime(timeIn(date, form, floatingZone)));
    if (form.kind == TimeForm::Kind::zoned)
        icalproperty_add_parameter(property, icalparameter_new_tzid(form.tzid.constData()));
    return property;
}

// A text for telling whether two properties say the same time, TZID included, as
// "Europe/Berlin:20240501T090000". A floating time starts with a bare colon, so it differs from
// the empty text of a missing property.
QByteArray valueText(icalproperty* property)
{
    if (!property)
        return {};
    return tzidOf(property) + ':' + QByteArray(icalproperty_get_value_as_string(property));
}

// ---- Fields ---------------------------------------------------------------------------------

std::optional<DueDateComponents> dueComponents(const std::optional<TimeValue>& value, icalcomponent* calendar,
                                              const QTimeZone& floatingZone)
{
    if (!value)
        return std::nullopt;
    const icaltimetype time = value->time();
    if (icaltime_is_null_time(time) || !QDate(time.year, time.month, time.day).isValid())
        return std::nullopt;

    DueDateComponents due;
    auto setFields = [&due](int y, int mo, int d, int h, int mi, int s) {
        due.components.year = y;
        due.components.month = mo;
        due.components.day = d;
        due.components.hour = h;
        due.components.minute = mi;
        // A zero second is left unset, so 09:00:00 from a file yields the same components as a due
        // date given with hour and minute alone.
        if (s != 0)
            due.components.second = s;
    };
    // The hour stays unset, which marks a due date that is a whole day and has no zone.
    if (time.is_date) {
        due.components.year = time.year;
        due.components.month = time.month;
        due.components.day = time.day;
        return due;
    }
    if (icaltime_is_utc(time)) {
        setFields(time.year, time.month, time.day, time.hour, time.minute, time.second);
        due.timeZone = utcZone();
        return due;
    }
    const QByteArray& tzid = value->tzid;
    if (!tzid.isEmpty()) {
        if (const std::optional<QTimeZone> zone = systemZone(tzid)) {
            // The wall-clock fields are taken over as they stand, with the zone beside them;
            // nothing is converted.
            setFields(time.year, time.month, time.day, time.hour, time.minute, time.second);
            due.timeZone = *zone;
            return due;
        }
        // A zone only the file defines: keep the moment, in UTC. A zone nobody defines floats.
        const bool defined = calendar && icalcomponent_get_timezone(calendar, tzid.constData());
        // toDate would read an undefined TZID in the floating zone and return a moment all the
        // same, so it is asked only when the definition exists.
        if (const std::optional<Date> moment = defined ? toDate(time, tzid, calendar, floatingZone) : std::nullopt) {
            const QDateTime utc = moment->toQDateTime().toUTC();
            setFields(utc.date().year(), utc.date().month(), utc.date().day(), utc.time().hour(), utc.time().minute(),
                      utc.time().second());
            due.timeZone = utcZone();
            return due;
        }
    }
    // Reached by floating times and by a TZID that led nowhere; the zone stays unset in both
    // cases.
    setFields(time.year, time.month, time.day, time.hour, time.minute, time.second);
    return due;
}

// A frequency without a counterpart gives none, and recurrenceRules then leaves that rule out.
std::optional<RecurrenceFrequency> frequency(icalrecurrencetype_frequency value)
{
    switch (value) {
    case ICAL_SECONDLY_RECURRENCE: return RecurrenceFrequency::secondly;
    case ICAL_MINUTELY_RECURRENCE: return RecurrenceFrequency::minutely;
    case ICAL_HOURLY_RECURRENCE: return RecurrenceFrequency::hourly;
    case ICAL_DAILY_RECURRENCE: return RecurrenceFrequency::daily;
    case ICAL_WEEKLY_RECURRENCE: return RecurrenceFrequency::weekly;
    case ICAL_MONTHLY_RECURRENCE: return RecurrenceFrequency::monthly;
    case ICAL_YEARLY_RECURRENCE: return RecurrenceFrequency::yearly;
    default: return std::nullopt;
    }
}

// The reverse of frequency(). The value after the switch covers a number outside the enumeration.
icalrecurrencetype_frequency icalFrequency(RecurrenceFrequency value)
{
    switch (value) {
    case RecurrenceFrequency::secondly: return ICAL_SECONDLY_RECURRENCE;
    case RecurrenceFrequency::minutely: return ICAL_MINUTELY_RECURRENCE;
    case RecurrenceFrequency::hourly: return ICAL_HOURLY_RECURRENCE;
    case RecurrenceFrequency::daily: return ICAL_DAILY_RECURRENCE;
    case RecurrenceFrequency::weekly: return ICAL_WEEKLY_RECURRENCE;
    case RecurrenceFrequency::monthly: return ICAL_MONTHLY_RECURRENCE;
    case RecurrenceFrequency::yearly: return ICAL_YEARLY_RECURRENCE;
    }
    return ICAL_NO_RECURRENCE;
}

// Reduces each rule to frequency, interval, weekdays, end and count. Parts such as BYMONTHDAY or
// BYSETPOS don't come through, which is why writeReminder rewrites the rules only when they were
// edited.
std::vector<RecurrenceRule> recurrenceRules(const ComponentFields& component, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    std::vector<RecurrenceRule> rules;
    for (const icalrecurrencetype& recurrence : component.rules) {
        const std::optional<RecurrenceFrequency> kind = frequency(recurrence.freq);
        if (!kind)
            continue;
        RecurrenceRule rule;
        rule.frequency = *kind;
        // An interval of zero or less reads as 1.
        rule.interval = recurrence.interval > 0 ? recurrence.interval : 1;
        // libical ends these fixed-size lists with a marker value, so the loop stops at the marker
        // or at the array's size.
        for (int i = 0; i < ICAL_BY_DAY_SIZE && recurrence.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
            // An entry packs a position and a weekday together: "2MO" is 2 * 8 + 2 = 18 and yields
            // weekday 2, Monday, as 1 is Sunday. The position is dropped here.
            const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(recurrence.by_day[i]));
            // "1MO,3MO" names Monday twice once the positions are gone, so a weekday already
            // listed is skipped.
            if (weekday >= 1 && weekday <= 7
                && std::find(rule.daysOfTheWeek.begin(), rule.daysOfTheWeek.end(), weekday) == rule.daysOfTheWeek.end())
                rule.daysOfTheWeek.push_back(weekday);
        }
        // UNTIL has no TZID, hence the empty name: it is read as UTC, or as a date or floating
        // time in the floating zone.
        rule.endDate = toDate(recurrence.until, {}, calendar, floatingZone);
        if (recurrence.count > 0)
            rule.occurrenceCount = recurrence.count;
        rules.push_back(rule);
    }
    return rules;
}

// An alarm at a set moment that can't be read is left out; one without a moment keeps its offset
// in seconds.
std::vector<Alarm> alarms(const ComponentFields& component, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    std::vector<Alarm> found;
    for (const AlarmTrigger& trigger : component.alarms) {
        Alarm entry;
        if (trigger.at) {
            entry.absoluteDate = valueDate(trigger.at, calendar, floatingZone);
            if (!entry.absoluteDate)
                continue;
        } else {
            entry.relativeOffset = trigger.offset;
        }
        found.push_back(entry);
    }
    return found;
}

// An item without a STATUS doesn't count as cancelled, as an empty optional is unequal to the
// value.
bool isCancelled(const ComponentFields& component)
{
    return component.status == ICAL_STATUS_CANCELLED;
}

// Title, notes, URL, start and end of one VEVENT; none without a readable start.
std::optional<CalendarEvent> eventFields(const ComponentFields& component, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    const std::optional<Date> start = valueDate(component.start, calendar, floatingZone);
    if (!start)
        return std::nullopt;
    // The start is known to exist here: valueDate returns none for an absent value.
    const icaltimetype startTime = component.start->time();

    CalendarEvent event;
    if (component.summary)
        event.title = *component.summary;
    event.notes = component.description;
    if (component.url)
        event.url = QUrl(*component.url);
    event.startDate = *start;
    event.isAllDay = startTime.is_date != 0;

    const QDate startDay(startTime.year, startTime.month, startTime.day);
    std::optional<Date> end;
    // DTEND is preferred, and DURATION is looked at only when there is no DTEND.
    if (component.end) {
        end = valueDate(component.end, calendar, floatingZone);
    } else if (component.durationSeconds) {
        const int seconds = *component.durationSeconds;
        // All-day lengths are counted in calendar days, not seconds, so that the end falls on
        // midnight even when the clocks change in between: 172800 seconds are two days later. A
        // timed event adds the seconds as they are.
        end = event.isAllDay ? startOfDay(startDay.addDays(seconds / 86400), floatingZone) : *start + seconds;
    }
    // Without a usable end, an all-day event lasts its one day and a timed one has no length. An
    // end that was there but couldn't be read is treated the same way.
    if (!end)
        end = event.isAllDay ? startOfDay(startDay.addDays(1), floatingZone) : *start;
    // An end before the start is pulled up to the start, so the length used by occurrences() is
    // not negative.
    event.endDate = std::max(*end, *start);
    return event;
}

// The getter is passed in so that the different date properties share one way of reading a value
// together with its TZID.
std::optional<TimeValue> timeValue(icalproperty* property, icaltimetype (*get)(const icalproperty*))
{
    if (!property)
        return std::nullopt;
    // Only UTC is kept as a zone: libical may attach a zone it found for the TZID, which reading
    // takes from the TZID itself.
    return TimeValue(get(property), tzidOf(property));
}

// Keeps "no property" apart from "an empty property": the first gives none, the second an empty
// string.
std::optional<QString> textValue(icalproperty* property, const char* (*get)(const icalproperty*))
{
    return property ? std::optional(text(get(property))) : std::nullopt;
}

TimeValue plainTime(icaltimetype time, QByteArray tzid)
{
    return TimeValue(time, std::move(tzid));
}

// Compares field by field, because a byte comparison would also look at padding and at pointers.
// UNTIL goes through TimeValue, which compares its UTC mark instead of a zone pointer, and the
// calendar name is compared by its characters.
bool sameRule(const icalrecurrencetype& a, const icalrecurrencetype& b)
{
    auto sameArray = [](const short* x, const short* y, int size) { return std::equal(x, x + size, y); };
    return a.freq == b.freq && TimeValue{a.until, {}} == TimeValue{b.until, {}} && a.count == b.count && a.interval == b.interval
        && a.week_start == b.week_start && sameArray(a.by_second, b.by_second, ICAL_BY_SECOND_SIZE)
        && sameArray(a.by_minute, b.by_minute, ICAL_BY_MINUTE_SIZE) && sameArray(a.by_hour, b.by_hour, ICAL_BY_HOUR_SIZE)
        && sameArray(a.by_day, b.by_day, ICAL_BY_DAY_SIZE) && sameArray(a.by_month_day, b.by_month_day, ICAL_BY_MONTHDAY_SIZE)
        && sameArray(a.by_year_day, b.by_year_day, ICAL_BY_YEARDAY_SIZE)
        && sameArray(a.by_week_no, b.by_week_no, ICAL_BY_WEEKNO_SIZE) && sameArray(a.by_month, b.by_month, ICAL_BY_MONTH_SIZE)
        && sameArray(a.by_set_pos, b.by_set_pos, ICAL_BY_SETPOS_SIZE) && a.skip == b.skip
        && QByteArray(a.rscale) == QByteArray(b.rscale);
}

// Changes the value of the first such property in place, so that its parameters (LANGUAGE, ALTREP, ...)
// stay; further ones go.
void setTextProperty(icalcomponent* component, icalproperty_kind kind, const std::optional<QString>& value)
{
    std::vector<icalproperty*> existing = properties(component, kind);
    // Stays null when there is no new value, and the loop below then removes the properties of
    // this kind altogether.
    icalproperty* kept = value && !existing.empty() ? existing.front() : nullptr;
    for (icalproperty* p : existing) {
        if (p != kept) {
            icalcomponent_remove_property(component, p);
            icalproperty_free(p);
        }
    }
    if (!value)
        return;
    const QByteArray utf8 = value->toUtf8();
    // The value's type decides how it is written: a URL stored as TEXT would have its commas and
    // semicolons escaped.
    icalvalue* text = kind == ICAL_URL_PROPERTY ? icalvalue_new_uri(utf8.constData()) : icalvalue_new_text(utf8.constData());
    if (kept) {
        // The property takes over the new value, so it isn't freed here.
        icalproperty_set_value(kept, text);
        return;
    }
    icalproperty* property = icalproperty_new(kind);
    icalproperty_set_value(property, text);
    icalcomponent_add_property(component, property);
}

// Replaces both time stamps with the same moment. The writers call it after their edits, and also
// when no field differed, so a write is visible in the file either way.
void stamp(icalcomponent* component, Date now)
{
    removeProperties(component, ICAL_DTSTAMP_PROPERTY);
    removeProperties(component, ICAL_LASTMODIFIED_PROPERTY);
    icalcomponent_add_property(component, icalproperty_new_dtstamp(utcTime(now)));
    icalcomponent_add_property(component, icalproperty_new_lastmodified(utcTime(now)));
}

// Other programs and servers take a raised SEQUENCE as "this is the newer version" (RFC 5545 3.8.7.4).
void raiseSequence(icalcomponent* component)
{
    // A missing SEQUENCE counts as 0, so the first raise gives 1. A negative number is lifted to 0
    // first: -3 becomes 1, not -2.
    if (icalproperty* sequence = firstProperty(component, ICAL_SEQUENCE_PROPERTY))
        icalproperty_set_sequence(sequence, std::max(0, icalproperty_get_sequence(sequence)) + 1);
    else
        icalcomponent_add_property(component, icalproperty_new_sequence(1));
}

// Throws for components that can't be written. dueProperty reads year, month, day and hour without
// testing them, so this has to run first.
void checkDue(const DueDateComponents& due)
{
    const DateComponents& c = due.components;
    // The tests run from left to right, so the fields are read only after they are known to be
    // set.
    const bool dayOk = c.year && c.month && c.day && *c.year >= 1 && *c.year <= 9999 && QDate(*c.year, *c.month, *c.day).isValid();
    const bool timeOk = !c.hour || QTime(*c.hour, c.minute.value_or(0), c.second.value_or(0)).isValid();
    // A minute or second without an hour has no meaning as a time of day and is refused; an hour
    // alone is accepted and counts as on the hour.
    if (!dayOk || !timeOk || (!c.hour && (c.minute || c.second)))
        throw EventStoreError(EventStoreError::Code::invalidItem, QStringLiteral("the due date needs a valid year, month and day"));
    if (due.timeZone && !due.timeZone->isValid())
        throw EventStoreError(EventStoreError::Code::invalidItem, QStringLiteral("the due date's time zone is not valid"));
}

// The DUE property for the components, with the zone's definition added to the calendar.
icalproperty* dueProperty(const DueDateComponents& due, icalcomponent* calendar)
{
    // Needs components that passed checkDue. The caller owns the returned property until it adds
    // it to the item.
    const DateComponents& c = due.components;
    // A whole day is written as a DATE, and a zone it may carry isn't written.
    if (!due.hasTimeOfDay())
        return icalproperty_new_due(fieldsTime(*c.year, *c.month, *c.day, 0, 0, 0, true));
    icaltimetype time = fieldsTime(*c.year, *c.month, *c.day, *c.hour, c.minute.value_or(0), c.second.value_or(0), false);
    // UTC is written with its own mark and not as a TZID, so no zone definition is needed in the
    // file.
    if (due.timeZone && isUtcZone(*due.timeZone)) {
        time.zone = icaltimezone_get_utc_timezone();
        return icalproperty_new_due(time);
    }
    icalproperty* property = icalproperty_new_due(time);
    // Without a zone the property stays as it is: a floating time.
    if (due.timeZone) {
        const QByteArray id = due.timeZone->id();
        icalproperty_add_parameter(property, icalparameter_new_tzid(id.constData()));
        // The definition is added from the due moment on, or extended back to it if the one
        // present begins later.
        if (const std::optional<Date> moment = due.date(*due.timeZone))
            includeTimeZone(calendar, id, *moment);
    }
    return property;
}

// Builds a VALARM that shows a message. Such an alarm must have a DESCRIPTION, hence the text
// passed in. The caller owns the result until it adds it.
icalcomponent* alarmComponent(const Alarm& alarm, const QString& description)
{
    icalcomponent* component = icalcomponent_new(ICAL_VALARM_COMPONENT);
    icalcomponent_add_property(component, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icalcomponent_add_property(component, icalproperty_new_description(description.toUtf8().constData()));
    icaltriggertype trigger;
    // A trigger holds either a moment or an offset. Both are cleared first, so that the one left
    // unset reads as null.
    trigger.time = icaltime_null_time();
    trigger.duration = icaldurationtype_null_duration();
    icalproperty* property = nullptr;
    if (alarm.absoluteDate) {
        trigger.time = utcTime(*alarm.absoluteDate);
        property = icalproperty_new_trigger(trigger);
        // A TRIGGER is taken for a duration unless it says otherwise, so a moment has to name its
        // value type.
        icalproperty_add_parameter(property, icalparameter_new_value(ICAL_VALUE_DATETIME));
    } else {
        // Whole seconds, rounded to the nearest: an offset of -900 is written as fifteen minutes
        // before.
        trigger.duration = icaldurationtype_from_int(static_cast<int>(std::lround(alarm.relativeOffset)));
        property = icalproperty_new_trigger(trigger);
        // A reminder's offsets count from its due date, which is the VTODO's end.
        icalproperty_add_parameter(property, icalparameter_new_related(ICAL_RELATED_END));
    }
    icalcomponent_add_property(component, property);
    return component;
}

// Expresses the reduced rule in libical's form. The starting clear fills the lists with their end
// marker and empties the other fields, so only what is set below is written.
icalproperty* ruleProperty(const RecurrenceRule& rule)
{
    icalrecurrencetype recurrence;
    icalrecurrencetype_clear(&recurrence);
    recurrence.freq = icalFrequency(rule.frequency);
    // libical stores the interval as a short, so it is held to 1 through 32767 instead of wrapping
    // round.
    recurrence.interval = static_cast<short>(std::clamp(rule.interval, 1, 32767));
    int n = 0;
    for (int weekday : rule.daysOfTheWeek) {
        // One slot is kept free so that the list still ends with its marker.
        if (weekday >= 1 && weekday <= 7 && n < ICAL_BY_DAY_SIZE - 1)
            recurrence.by_day[n++] = static_cast<short>(weekday);
    }
    // The end is written as a moment in UTC, whatever form the series' start has.
    if (rule.endDate)
        recurrence.until = utcTime(*rule.endDate);
    if (rule.occurrenceCount && *rule.occurrenceCount > 0)
        recurrence.count = *rule.occurrenceCount;
    return icalproperty_new_rrule(recurrence);
}

// The first estimate property of the component in seconds; none when there is none or it is no duration.
std::optional<int> icalEstimatedDuration(icalcomponent* component)
{
    // Goes through the properties by name because two spellings count, with and without the "X-"
    // prefix, and the first of either decides. A first one that can't be read ends the search; a
    // later one isn't tried.
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        const char* name = icalproperty_get_property_name(p);
        const QByteArray upper = QByteArray(name ? name : "").toUpper();
        if (upper != "ESTIMATED-DURATION" && upper != "X-ESTIMATED-DURATION")
            continue;
        const char* value = icalproperty_get_value_as_string(p);
        if (!value || !*value)
            return std::nullopt;
        const icaldurationtype duration = icaldurationtype_from_string(value);
        if (icaldurationtype_is_bad_duration(duration))
            return std::nullopt;
        return icaldurationtype_as_int(duration);
    }
    return std::nullopt;
}

}  // namespace

// Freeing a component frees what it contains, so a ComponentPtr should hold a root and not a child
// that still has a parent.
void ComponentDeleter::operator()(icalcomponent* component) const
{
    icalcomponent_free(component);
}

// The result is either a VCALENDAR or null, so callers needn't handle other roots. A text holding
// several roots gives null, like one that doesn't parse.
ComponentPtr parseCalendar(const QByteArray& text)
{
    useNonFatalErrors();
    // libical reads up to a zero byte, which a QByteArray made over foreign memory need not have,
    // so one is added.
    const QByteArray terminated = text + '\0';
    ComponentPtr root(icalparser_parse_string(terminated.constData()));
    if (!root)
        return nullptr;
    const icalcomponent_kind kind = icalcomponent_isa(root.get());
    if (kind == ICAL_VCALENDAR_COMPONENT)
        return root;
    // A bare item is put in a calendar of its own. The release hands it to that calendar, which
    // frees it from then on.
    if (kind == ICAL_VTODO_COMPONENT || kind == ICAL_VEVENT_COMPONENT) {
        ComponentPtr calendar = newCalendar();
        icalcomponent_add_component(calendar.get(), root.release());
        return calendar;
    }
    return nullptr;
}

// Cuts out zone definitions the readers wouldn't consult, since toDate and dueComponents ask the
// system zone first, and so spares libical parsing them. The tree then lacks those definitions, so
// it suits reading and not writing back.
ComponentPtr parseCalendarForReading(const QByteArray& text)
{
    static const QByteArray begin = "BEGIN:VTIMEZONE";
    static const QByteArray end = "END:VTIMEZONE";
    if (!text.contains(begin))
        return parseCalendar(text);
    QByteArray kept;
    kept.reserve(text.size());
    // Marks the first byte not yet copied to `kept`; whatever lies between cuts is copied over
    // unchanged.
    qsizetype at = 0;
    for (qsizetype found = text.indexOf(begin); found >= 0; found = text.indexOf(begin, at)) {
        const qsizetype close = text.indexOf(end, found);
        // A definition without an end, or a BEGIN that isn't at the start of a line, stops the
        // cutting. The rest of the text is then copied as it is.
        if (close < 0 || (found > 0 && text[found - 1] != '\n'))
            break;
        qsizetype after = close + end.size();
        while (after < text.size() && (text[after] == '\r' || text[after] == '\n'))
            ++after;
        // The definition's own TZID line; folded or missing, the definition stays.
        const QByteArray block = text.mid(found, after - found);
        // The search text is six bytes long with its line break, which is where the 6 below comes
        // from. A TZID line with parameters doesn't match, and its definition stays.
        const qsizetype id = block.indexOf("\nTZID:");
        const qsizetype idEnd = id < 0 ? -1 : block.indexOf('\n', id + 1);
        QByteArray tzid = idEnd < 0 ? QByteArray() : block.mid(id + 6, idEnd - id - 6);
        if (tzid.endsWith('\r'))
            tzid.chop(1);
        // A next line that begins with a space or tab continues the name, so what was read is only
        // its first part and can't be looked up.
        const bool folded = idEnd >= 0 && idEnd + 1 < block.size() && (block[idEnd + 1] == ' ' || block[idEnd + 1] == '\t');
        kept += text.mid(at, found - at);
        // The definition is dropped only when its name is whole and the system knows the zone;
        // otherwise the readers still need it.
        if (tzid.isEmpty() || folded || !systemZone(tzid))
            kept += block;
        at = after;
    }
    kept += text.mid(at);
    return parseCalendar(kept);
}

// Uses the variant that returns a buffer of the caller's own, which has to be given back to
// libical's allocator after copying. Empty when libical produces no text.
QByteArray serialize(icalcomponent* calendar)
{
    char* text = icalcomponent_as_ical_string_r(calendar);
    if (!text)
        return {};
    QByteArray result(text);
    icalmemory_free_buffer(text);
    return result;
}

// VERSION and PRODID are required of a calendar, so they are there before anything else is added.
ComponentPtr newCalendar()
{
    useNonFatalErrors();
    ComponentPtr calendar(icalcomponent_new(ICAL_VCALENDAR_COMPONENT));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Mirn//Mirn//EN"));
    return calendar;
}

// Groups the calendar's tasks and events by kind and UID into a master and its overrides. The
// order in the file doesn't matter: an override met first makes an item whose master is filled in
// later, or stays empty.
std::vector<FileItem> fileItems(icalcomponent* calendar)
{
    std::vector<FileItem> items;
    for (icalcomponent* component : children(calendar, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(component);
        if (kind != ICAL_VTODO_COMPONENT && kind != ICAL_VEVENT_COMPONENT)
            continue;
        const QString uid = text(icalcomponent_get_uid(component));
        const bool isOverride = firstProperty(component, ICAL_RECURRENCEID_PROPERTY) != nullptr;
        auto same = std::find_if(items.begin(), items.end(), [&](const FileItem& item) {
            // Components without a UID can't be tied to one another, so each becomes an item of
            // its own.
            return !uid.isEmpty() && item.uid == uid && item.kind == kind;
        });
        if (same == items.end()) {
            items.push_back(FileItem{kind, uid, nullptr, {}});
            // Adding to the vector may move its contents, so the iterator is taken anew.
            same = items.end() - 1;
        }
        // An override without a UID can't be tied to a series, so it falls through and is kept as
        // a master.
        if (isOverride && !uid.isEmpty())
            same->overrides.push_back(component);
        else if (!same->master)
            same->master = component;
        else
            items.push_back(FileItem{kind, uid, component, {}});  // a second master with the same UID
    }
    return items;
}

// Copies the fields into smaller members and keeps a zone only as a UTC mark. The value therefore
// doesn't depend on a zone object owned by a calendar; the TZID text is what later leads to the
// zone.
TimeValue::TimeValue(const icaltimetype& time, QByteArray tzid)
    : tzid(std::move(tzid)),
      year_(time.year),
      month_(static_cast<short>(time.month)),
      day_(static_cast<short>(time.day)),
      hour_(static_cast<short>(time.hour)),
      minute_(static_cast<short>(time.minute)),
      second_(static_cast<short>(time.second)),
      isDate_(time.is_date != 0),
      isUtc_(icaltime_is_utc(time) != 0)
{
}

// Rebuilds the libical time. A null time comes back as a null time, since libical knows it by its
// zero fields.
icaltimetype TimeValue::time() const
{
    icaltimetype time = icaltime_null_time();
    time.year = year_;
    time.month = month_;
    time.day = day_;
    time.hour = hour_;
    time.minute = minute_;
    time.second = second_;
    time.is_date = isDate_ ? 1 : 0;
    time.zone = isUtc_ ? icaltimezone_get_utc_timezone() : nullptr;
    return time;
}

// Equal means written alike, not the same moment: 09:00 UTC and 11:00 in Berlin on a summer day
// differ here.
bool operator==(const TimeValue& a, const TimeValue& b)
{
    const icaltimetype x = a.time();
    const icaltimetype y = b.time();
    return x.year == y.year && x.month == y.month && x.day == y.day && x.hour == y.hour && x.minute == y.minute
        && x.second == y.second && x.is_date == y.is_date && icaltime_is_utc(x) == icaltime_is_utc(y) && a.tzid == b.tzid;
}

// A field added to ComponentFields has to be added here and in decodeComponent, or a change in it
// goes unnoticed. The rules need sameRule because libical's type has no comparison of its own, and
// lists of different length are unequal.
bool operator==(const ComponentFields& a, const ComponentFields& b)
{
    return a.uid == b.uid && a.recurrenceId == b.recurrenceId && a.summary == b.summary && a.description == b.description
        && a.url == b.url && a.priority == b.priority && a.status == b.status && a.start == b.start && a.end == b.end
        && a.durationSeconds == b.durationSeconds && a.estimatedDurationSeconds == b.estimatedDurationSeconds
        && a.due == b.due && a.completed == b.completed && a.created == b.created
        && a.lastModified == b.lastModified && a.extraDates == b.extraDates && a.excludedDates == b.excludedDates
        && a.alarms == b.alarms
        && std::equal(a.rules.begin(), a.rules.end(), b.rules.begin(), b.rules.end(), sameRule);
}

bool isSystemZone(const QByteArray& tzid)
{
    return systemZone(tzid).has_value();
}

// Copies out what the readers need without interpreting it: dates stay as wall-clock fields with
// their TZID, because the floating zone isn't known yet and may change between reads. Properties
// that aren't there leave their field unset.
ComponentFields decodeComponent(icalcomponent* component)
{
    ComponentFields fields;
    fields.uid = text(icalcomponent_get_uid(component));
    fields.recurrenceId = timeValue(firstProperty(component, ICAL_RECURRENCEID_PROPERTY), icalproperty_get_recurrenceid);
    fields.summary = textValue(firstProperty(component, ICAL_SUMMARY_PROPERTY), icalproperty_get_summary);
    fields.description = textValue(firstProperty(component, ICAL_DESCRIPTION_PROPERTY), icalproperty_get_description);
    fields.url = textValue(firstProperty(component, ICAL_URL_PROPERTY), icalproperty_get_url);
    if (icalproperty* p = firstProperty(component, ICAL_PRIORITY_PROPERTY))
        fields.priority = icalproperty_get_priority(p);
    if (icalproperty* p = firstProperty(component, ICAL_STATUS_PROPERTY))
        fields.status = icalproperty_get_status(p);
    fields.start = timeValue(firstProperty(component, ICAL_DTSTART_PROPERTY), icalproperty_get_dtstart);
    fields.end = timeValue(firstProperty(component, ICAL_DTEND_PROPERTY), icalproperty_get_dtend);
    if (icalproperty* p = firstProperty(component, ICAL_DURATION_PROPERTY))
        fields.durationSeconds = icaldurationtype_as_int(icalproperty_get_duration(p));
    fields.estimatedDurationSeconds = icalEstimatedDuration(component);
    fields.due = timeValue(firstProperty(component, ICAL_DUE_PROPERTY), icalproperty_get_due);
    fields.completed = timeValue(firstProperty(component, ICAL_COMPLETED_PROPERTY), icalproperty_get_completed);
    fields.created = timeValue(firstProperty(component, ICAL_CREATED_PROPERTY), icalproperty_get_created);
    fields.lastModified = timeValue(firstProperty(component, ICAL_LASTMODIFIED_PROPERTY), icalproperty_get_lastmodified);
    // One past the rules any reading uses: a rule costs kilobytes, and a hostile file may hold many.
    for (icalproperty* p : properties(component, ICAL_RRULE_PROPERTY)) {
        // Stops after 17 rules, not 16: the one beyond the limit lets occurrences() see that there
        // were too many and log it.
        if (fields.rules.size() > static_cast<std::size_t>(kMaxRulesPerItem))
            break;
        fields.rules.push_back(icalproperty_get_rrule(p));
    }
    for (icalproperty* p : properties(component, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(p);
        // An RDATE may hold a period instead of a time; its start is then taken and its length
        // dropped.
        fields.extraDates.push_back(plainTime(icaltime_is_null_time(value.time) ? value.period.start : value.time, tzidOf(p)));
    }
    for (icalproperty* p : properties(component, ICAL_EXDATE_PROPERTY))
        fields.excludedDates.push_back(plainTime(icalproperty_get_exdate(p), tzidOf(p)));
    for (icalcomponent* alarm : children(component, ICAL_VALARM_COMPONENT)) {
        icalproperty* trigger = firstProperty(alarm, ICAL_TRIGGER_PROPERTY);
        // An alarm that doesn't say when it fires has nothing to be read.
        if (!trigger)
            continue;
        const icaltriggertype value = icalproperty_get_trigger(trigger);
        AlarmTrigger entry;
        // libical fills either the moment or the duration, so a null moment means the trigger is
        // an offset.
        if (!icaltime_is_null_time(value.time))
            entry.at = plainTime(value.time, tzidOf(trigger));
        else
            entry.offset = icaldurationtype_as_int(value.duration);
        fields.alarms.push_back(entry);
    }
    return fields;
}

// A record without a master stands for overrides whose series isn't in the calendar; the readers
// treat that case separately.
ItemRecord decodeItem(const FileItem& item)
{
    ItemRecord record{item.kind, item.uid, std::nullopt, {}};
    if (item.master)
        record.master = decodeComponent(item.master);
    for (icalcomponent* component : item.overrides)
        record.overrides.push_back(decodeComponent(component));
    return record;
}

// Interprets decoded fields against the floating zone. Unreadable dates come out unset rather than
// failing the reminder as a whole.
Reminder readReminder(const ComponentFields& todo, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    Reminder reminder;
    if (todo.summary)
        reminder.title = *todo.summary;
    reminder.notes = todo.description;
    if (todo.url)
        reminder.url = QUrl(*todo.url);
    // Held to the range the format allows: 12 reads as 9 and -1 as 0.
    if (todo.priority)
        reminder.priority = std::clamp(*todo.priority, 0, 9);

    // A STATUS decides by itself, so an item marked as needing action is open even if it has a
    // COMPLETED date. That date counts only when there is no STATUS.
    if (todo.status)
        reminder.isCompleted = *todo.status == ICAL_STATUS_COMPLETED;
    else
        reminder.isCompleted = todo.completed.has_value();
    // May stay unset: an item can be completed without saying when.
    if (reminder.isCompleted)
        reminder.completionDate = valueDate(todo.completed, calendar, floatingZone);

    reminder.creationDate = valueDate(todo.created, calendar, floatingZone);
    reminder.lastModifiedDate = valueDate(todo.lastModified, calendar, floatingZone);
    reminder.dueDateComponents = dueComponents(todo.due, calendar, floatingZone);
    reminder.alarms = alarms(todo, calendar, floatingZone);
    reminder.recurrenceRules = recurrenceRules(todo, calendar, floatingZone);
    // An explicit estimate wins. A DURATION is accepted only beside a DTSTART, and in both cases a
    // length of zero or less is ignored.
    if (todo.estimatedDurationSeconds && *todo.estimatedDurationSeconds > 0)
        reminder.declaredDuration = *todo.estimatedDurationSeconds;
    else if (todo.start && todo.durationSeconds && *todo.durationSeconds > 0)
        reminder.declaredDuration = *todo.durationSeconds;
    return reminder;
}

Reminder readReminder(icalcomponent* todo, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    return readReminder(decodeComponent(todo), calendar, floatingZone);
}

// An item with extra dates and no rule is a series too. An item without a master isn't, even if it
// has overrides.
bool repeats(const ItemRecord& item)
{
    return item.master && (!item.master->rules.empty() || !item.master->extraDates.empty());
}

// The same question asked of the libical component directly, which spares decoding the item.
bool repeats(const FileItem& item)
{
    return item.master
        && (firstProperty(item.master, ICAL_RRULE_PROPERTY) != nullptr || firstProperty(item.master, ICAL_RDATE_PROPERTY) != nullptr);
}

// One event standing for the item: the master, or for an item without one the first override that
// has a readable start.
CalendarEvent readEvent(const ItemRecord& item, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    if (item.master) {
        // A master whose start can't be read gives an empty event; the overrides aren't tried in
        // its place.
        CalendarEvent event = eventFields(*item.master, calendar, floatingZone).value_or(CalendarEvent{});
        event.hasRecurrenceRules = repeats(item);
        // The series' own event stands for its first occurrence.
        if (event.hasRecurrenceRules)
            event.occurrenceDate = event.startDate;
        return event;
    }
    for (const ComponentFields& component : item.overrides) {
        if (std::optional<CalendarEvent> event = eventFields(component, calendar, floatingZone)) {
            event->occurrenceDate = valueDate(component.recurrenceId, calendar, floatingZone);
            event->isDetached = true;
            return *event;
        }
    }
    return {};
}

CalendarEvent readEvent(const FileItem& item, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    return readEvent(decodeItem(item), calendar, floatingZone);
}

namespace {

// The end marker in the first slot means the list is empty.
bool noneListed(const short* values)
{
    return values[0] == ICAL_RECURRENCE_ARRAY_MAX;
}

// The plain weekdays of a BYDAY list as ISO weekday bits; none for positions ("2MO") or no list.
std::optional<int> plainWeekdays(const icalrecurrencetype& rule)
{
    // The result lets RuleWalk test a day with a single bit operation. A position makes the whole
    // list unsuitable, as "2MO" depends on the place within a month or year.
    int bits = 0;
    for (int i = 0; i < ICAL_BY_DAY_SIZE && rule.by_day[i] != ICAL_RECURRENCE_ARRAY_MAX; ++i) {
        if (icalrecurrencetype_day_position(rule.by_day[i]) != 0)
            return std::nullopt;
        const int weekday = static_cast<int>(icalrecurrencetype_day_day_of_week(rule.by_day[i]));  // 1 = Sunday
        if (weekday < 1 || weekday > 7)
            return std::nullopt;
        // Turns a count from Sunday = 1 into ISO numbers: Sunday gives (1 + 5) % 7 + 1 = 7, Monday
        // (2 + 5) % 7 + 1 = 1. Bit 0 stays unused.
        bits |= 1 << ((weekday + 5) % 7 + 1);
    }
    return bits == 0 ? std::nullopt : std::optional<int>(bits);
}

// Julian day 0 was a Monday. 1970-01-01 is day 2440588, which leaves 3 when divided by 7 and so
// gives 4, a Thursday. Needs a day number that isn't negative.
int isoWeekday(qint64 julianDay)
{
    return static_cast<int>(julianDay % 7) + 1;
}

}  // namespace

// Chooses between two ways to walk a rule: counting days directly for plain daily and weekly
// rules, or libical's iterator for the rest. Both yield wall-clock times without a zone, in
// ascending order, so callers needn't know which is in use.
RuleWalk::RuleWalk(const icalrecurrencetype& rule, icaltimetype start, Way way) : start_(start)
{
    // The walk happens in the series' own clock. A zone left here would make later comparisons
    // convert the time.
    start_.zone = nullptr;
    start_.is_daylight = 0;
    const QDate first(start.year, start.month, start.day);
    const bool simpleFrequency = rule.freq == ICAL_DAILY_RECURRENCE || rule.freq == ICAL_WEEKLY_RECURRENCE;
    // Any other BY list, or a calendar other than the usual one, changes which days count, so such
    // a rule goes to libical.
    const bool onlyDays = noneListed(rule.by_second) && noneListed(rule.by_minute) && noneListed(rule.by_hour)
        && noneListed(rule.by_month_day) && noneListed(rule.by_year_day) && noneListed(rule.by_week_no)
        && noneListed(rule.by_month) && noneListed(rule.by_set_pos) && (!rule.rscale || !*rule.rscale);
    // Years libical's own walk keeps to; anything near the edges is left to it.
    const bool plainStart = first.isValid() && start.year >= 1900 && start.year <= 2500 && !icaltime_is_null_time(start)
        && QTime::isValid(start.hour, start.minute, start.second);
    // A caller may also ask for libical's walk through `way`, even for a rule that could be
    // counted directly.
    if (way == Way::fastest && simpleFrequency && onlyDays && plainStart && rule.interval >= 1 && rule.interval <= 1000
        && rule.count >= 0) {
        firstDay_ = first.toJulianDay();
        if (noneListed(rule.by_day)) {
            direct_ = true;
            // Every occurrence is this many days after the last: 14 for a weekly rule with
            // interval 2.
            stepDays_ = rule.interval * (rule.freq == ICAL_WEEKLY_RECURRENCE ? 7 : 1);
        } else if (const std::optional<int> days = plainWeekdays(rule);
                   days && rule.interval == 1 && (*days & (1 << isoWeekday(firstDay_)))) {
            direct_ = true;
            weekdays_ = *days;
        }
    }
    if (direct_) {
        day_ = firstDay_;
        // From here on count_ has three meanings: above zero, the occurrences left; zero, no
        // limit; below zero, the walk is over.
        count_ = rule.count;
        return;
    }
    // Can be null for a rule libical refuses, so occurrences() asks valid() before it walks.
    iterator_ = icalrecur_iterator_new(rule, start_);
}

// The iterator is the walk's own and is freed with it; a direct walk has none.
RuleWalk::~RuleWalk()
{
    if (iterator_)
        icalrecur_iterator_free(iterator_);
}

// Moves the walk ahead to the first occurrence not before `from`, without stepping through those
// between. To be called before the first next().
void RuleWalk::skipTo(icaltimetype from)
{
    if (iterator_) {
        icalrecur_iterator_set_start(iterator_, from);
        return;
    }
    // A rule with a count can't skip: the occurrences passed over have to be counted.
    if (!direct_ || count_ > 0)
        return;
    const QDate fromDate(from.year, from.month, from.day);
    if (!fromDate.isValid())
        return;
    qint64 target = fromDate.toJulianDay();
    // A start on that day but before that time falls before `from`.
    if (!start_.is_date && !from.is_date
        && std::tie(start_.hour, start_.minute, start_.second) < std::tie(from.hour, from.minute, from.second))
        ++target;
    // Skipping goes forward only; a target at or before the present day leaves the walk where it
    // is.
    if (target <= day_)
        return;
    if (weekdays_ == 0)
        day_ = firstDay_ + (target - firstDay_ + stepDays_ - 1) / stepDays_ * stepDays_;
    else
        day_ = target;
}

// Returns the next occurrence, or a null time once the rule is used up; after a direct walk has
// ended, further calls keep returning null.
icaltimetype RuleWalk::next()
{
    if (iterator_)
        return icalrecur_iterator_next(iterator_);
    if (!direct_ || count_ < 0)
        return icaltime_null_time();
    if (weekdays_ != 0) {
        // Ends within six steps, because plainWeekdays doesn't return an empty set.
        while (!(weekdays_ & (1 << isoWeekday(day_))))
            ++day_;
    }
    int year = 0;
    int month = 0;
    int day = 0;
    QDate::fromJulianDay(day_).getDate(&year, &month, &day);
    // Gives a direct walk of a rule without a count or end a last year, after which it counts as
    // over.
    if (year > 2582) {
        count_ = -1;
        return icaltime_null_time();
    }
    // Starting from a copy of the series' start keeps its time of day and whether it is a DATE.
    icaltimetype at = start_;
    at.year = year;
    at.month = month;
    at.day = day;
    // For a weekday list one day is enough; the search at the top of the next call finds the
    // listed day.
    day_ += weekdays_ == 0 ? stepDays_ : 1;
    // Zero already means "no limit", so the end is marked with -1: a count of 2 goes to 1, then to
    // -1, and the third call returns null.
    if (count_ > 0 && --count_ == 0)
        count_ = -1;  // that was the last
    return at;
}

// For callers that hold the libical components; the work is done on the decoded record.
std::vector<CalendarEvent> occurrences(const FileItem& item, icalcomponent* calendar, Date start, Date end,
                                       const QTimeZone& floatingZone, ExpansionBudget* budget)
{
    return occurrences(decodeItem(item), calendar, start, end, floatingZone, budget);
}

// Collects candidate starts from DTSTART, the rules and the extra dates as moments, then takes out
// excluded and overridden ones, and adds the overrides with their own times. The budget may be
// null; otherwise it is shared by the calls it is passed to and counted down here.
std::vector<CalendarEvent> occurrences(const ItemRecord& item, icalcomponent* calendar, Date start, Date end,
                                       const QTimeZone& floatingZone, ExpansionBudget* budget)
{
    std::vector<CalendarEvent> found;
    // The range includes its start and not its end. An event that ends exactly at `start` is out,
    // but one without length standing exactly there is in.
    auto overlaps = [&](Date s, Date e) { return s < end && (e > start || (e == s && s >= start)); };

    // Cancelled overrides are listed as well, so that the occurrence they cancel doesn't appear
    // from the series.
    std::vector<Date> overridden;
    for (const ComponentFields& component : item.overrides) {
        if (const std::optional<Date> id = valueDate(component.recurrenceId, calendar, floatingZone))
            overridden.push_back(*id);
    }

    if (!item.master) {
        // Occurrences whose series lives elsewhere (an invitation to single dates).
        for (const ComponentFields& component : item.overrides) {
            std::optional<CalendarEvent> event = eventFields(component, calendar, floatingZone);
            if (!event || isCancelled(component) || !overlaps(event->startDate, event->endDate))
                continue;
            event->occurrenceDate = valueDate(component.recurrenceId, calendar, floatingZone);
            event->isDetached = true;
            found.push_back(*event);
        }
        return found;
    }

    const ComponentFields& master = *item.master;
    // Serves as the pattern that each generated occurrence is copied from; without a readable
    // start there is no series to expand.
    const std::optional<CalendarEvent> base = eventFields(master, calendar, floatingZone);
    if (!base)
        return found;
    if (!repeats(item)) {
        if (overlaps(base->startDate, base->endDate))
            found.push_back(*base);
        return found;
    }

    const icaltimetype firstStart = master.start->time();
    const QByteArray& tzid = master.start->tzid;
    const bool startIsUtc = icaltime_is_utc(firstStart);
    const TimeInterval length = base->endDate - base->startDate;
    const QDate firstDay(firstStart.year, firstStart.month, firstStart.day);
    // An all-day length is kept as a number of days, since a day with a clock change isn't 86400
    // seconds long.
    const qint64 lengthInDays = base->isAllDay ? firstDay.daysTo(localDate(base->endDate, floatingZone)) : 0;

    // An all-day occurrence ends at a midnight counted in days, a timed one after the same elapsed
    // time as the first.
    auto endOf = [&](Date occurrenceStart) {
        return base->isAllDay ? startOfDay(localDate(occurrenceStart, floatingZone).addDays(lengthInDays), floatingZone)
                              : occurrenceStart + length;
    };
    // Occurrences that end before the range cannot overlap it; a margin covers daylight-saving days.
    const Date earliestUseful = start - std::min(length, std::max(end - start, kLongestLeadIn)) - 2 * 86400.0;
    // The same bound as a wall-clock time of the series: a day more covers any zone's offset, so the
    // rule's own times can be compared without a zone conversion for each.
    const icaltimetype walkFrom = [&] {
        icaltimetype from = utcTime(earliestUseful - 86400.0);
        from.zone = nullptr;
        // For a DATE series the bound is made a DATE as well, so the two sides compare as days and
        // a time of day can't push out an occurrence.
        if (firstStart.is_date) {
            from.is_date = 1;
            from.hour = from.minute = from.second = 0;
        }
        return from;
    }();

    // DTSTART is an occurrence even if the rule wouldn't yield it. When the rule does, the
    // duplicate is removed further down.
    std::vector<Date> starts{base->startDate};
    auto instantOf = [&](icaltimetype occurrence) {
        // The walk drops the zone, so a UTC series gets its mark back here; without it the fields
        // would be read in the floating zone.
        if (startIsUtc)
            occurrence.zone = icaltimezone_get_utc_timezone();
        return toDate(occurrence, tzid, calendar, floatingZone);
    };
    const std::vector<icalrecurrencetype>& rules = master.rules;
    if (rules.size() > static_cast<std::size_t>(kMaxRulesPerItem))
        iCalendarItemLog().notice("occurrences: reading only the first rules of an item uid=%{private}s rules=%{public}ld limit=%{public}d",
                        item.uid, static_cast<qint64>(rules.size()), kMaxRulesPerItem);
    // Shared by the item's rules, so one costly rule leaves less for those after it.
    int iteratorStepsLeft = kMaxIteratorStepsPerItem;
    for (std::size_t r = 0; r < rules.size() && r < static_cast<std::size_t>(kMaxRulesPerItem); ++r) {
        icalrecurrencetype rule = rules[r];
        std::optional<Date> until = toDate(rule.until, {}, calendar, floatingZone);
        // A DATE is read as its midnight. For UNTIL=10 June, adding a day less a millisecond moves
        // the end to the last instant of 10 June, so a 09:00 occurrence on that day stays in.
        if (until && rule.until.is_date && !firstStart.is_date)
            until = *until + 86400.0 - 0.001;  // a day as the end of a timed series includes that day
        // The rule ended before anything useful, so it isn't walked at all.
        if (until && *until < earliestUseful)
            continue;
        // The end is compared as a moment below; libical would compare floating with UTC times.
        rule.until = icaltime_null_time();
        icaltimetype walkStart = firstStart;
        walkStart.zone = nullptr;
        RuleWalk walk(rule, walkStart);
        if (!walk.valid())
            continue;
        // A rule with a count must be walked from its first occurrence; any other starts near the range.
        if (rule.count <= 0 && icaltime_compare(walkFrom, walkStart) > 0)
            walk.skipTo(walkFrom);
        int steps = 0;
        bool stopped = false;
        for (;;) {
            // Checked before a step is taken. A direct walk is held by its own limit and the
            // caller's budget, but it doesn't use up the item's iterator steps.
            if (steps >= kMaxStepsPerRule || (budget && budget->steps <= 0) || (!walk.direct() && iteratorStepsLeft <= 0)) {
                stopped = true;
                break;
            }
            ++steps;
            if (!walk.direct())
                --iteratorStepsLeft;
            if (budget)
                --budget->steps;
            const icaltimetype next = walk.next();
            if (icaltime_is_null_time(next))
                break;
            // Compared on plain fields before the zone conversion, which is the dear part. This
            // mostly concerns rules with a count, since those couldn't skip ahead.
            if (icaltime_compare(next, walkFrom) < 0)
                continue;
            const std::optional<Date> instant = instantOf(next);
            // A time that can't be turned into a moment is passed over, and the walk goes on.
            if (!instant)
                continue;
            // Times come in ascending order, so the first one past the end of the rule or of the
            // range finishes the walk.
            if ((until && *instant > *until) || *instant >= end)
                break;
            if (*instant >= earliestUseful)
                starts.push_back(*instant);
        }
        if (stopped) {
            // Tells the caller that the result may be incomplete. It is set for any of the limits,
            // not just for a budget that ran out.
            if (budget)
                budget->exhausted = true;
            iCalendarItemLog().notice("occurrences: stopped expanding a rule at its limit uid=%{private}s steps=%{public}d", item.uid, steps);
        }
    }
    const std::vector<TimeValue>& extraDates = master.extraDates;
    // The extra dates aren't tested against the range here; the overlap test below does that.
    for (std::size_t r = 0; r < extraDates.size() && r < static_cast<std::size_t>(kMaxStepsPerRule); ++r) {
        if (const std::optional<Date> instant = toDate(extraDates[r].time(), extraDates[r].tzid, calendar, floatingZone))
            starts.push_back(*instant);
    }
    std::vector<Date> excluded;
    // Exclusions are matched as moments, so an EXDATE in UTC takes out an occurrence written in a
    // zone.
    for (const TimeValue& value : master.excludedDates) {
        if (const std::optional<Date> instant = toDate(value.time(), value.tzid, calendar, floatingZone))
            excluded.push_back(*instant);
    }
    // The binary search in `listed` needs both lists sorted.
    std::sort(excluded.begin(), excluded.end());
    std::sort(overridden.begin(), overridden.end());
    auto listed = [](const std::vector<Date>& dates, Date date) { return std::binary_search(dates.begin(), dates.end(), date); };

    std::sort(starts.begin(), starts.end());
    // Two rules, or a rule and an extra date, can name the same moment; it is to appear once.
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    for (Date occurrenceStart : starts) {
        if (listed(excluded, occurrenceStart) || listed(overridden, occurrenceStart))
            continue;
        const Date occurrenceEnd = endOf(occurrenceStart);
        if (!overlaps(occurrenceStart, occurrenceEnd))
            continue;
        CalendarEvent event = *base;
        event.startDate = occurrenceStart;
        event.endDate = occurrenceEnd;
        event.hasRecurrenceRules = true;
        event.occurrenceDate = occurrenceStart;
        found.push_back(event);
    }
    if (found.size() > kMaxOccurrencesPerItem) {
        // In order of start: those in the range are kept first, then those begun latest before it.
        const auto firstInRange = std::partition_point(found.begin(), found.end(), [start](const CalendarEvent& e) { return e.startDate < start; });
        const auto inRange = static_cast<std::size_t>(found.end() - firstInRange);
        // With 1500 found and 400 in the range, the last 1000 are kept: 600 from before and the
        // 400. With 1200 in the range, keeping begins at the first of those and the last 200 are
        // dropped.
        const auto keepFrom = inRange >= kMaxOccurrencesPerItem ? firstInRange : found.end() - static_cast<std::ptrdiff_t>(kMaxOccurrencesPerItem);
        iCalendarItemLog().notice("occurrences: kept only some occurrences of a series uid=%{private}s found=%{public}ld limit=%{public}ld",
                                  item.uid, static_cast<qint64>(found.size()), static_cast<qint64>(kMaxOccurrencesPerItem));
        // The tail goes first. Erasing the front first would shift the contents and make keepFrom
        // invalid.
        found.erase(keepFrom + static_cast<std::ptrdiff_t>(kMaxOccurrencesPerItem), found.end());
        found.erase(found.begin(), keepFrom);
    }
    // Overrides are added after the limit was applied and at the end of the list, so the result
    // isn't sorted throughout and callers can't rely on its order.
    for (const ComponentFields& component : item.overrides) {
        std::optional<CalendarEvent> event = eventFields(component, calendar, floatingZone);
        const std::optional<Date> id = valueDate(component.recurrenceId, calendar, floatingZone);
        // An override is judged by its own new time, so one moved into the range appears even if
        // its original date lies outside. An EXDATE for the original date hides it too.
        if (!event || !id || isCancelled(component) || listed(excluded, *id) || !overlaps(event->startDate, event->endDate))
            continue;
        event->hasRecurrenceRules = true;
        event->occurrenceDate = id;
        event->isDetached = true;
        found.push_back(*event);
    }
    return found;
}

// A bare item with the properties common to both kinds; writeReminder or writeEvent fills in the
// rest. The caller owns it until it is added to a calendar.
icalcomponent* newItemComponent(icalcomponent_kind kind, const QString& uid, Date now)
{
    icalcomponent* component = icalcomponent_new(kind);
    icalcomponent_set_uid(component, uid.toUtf8().constData());
    icalcomponent_add_property(component, icalproperty_new_created(utcTime(now)));
    stamp(component, now);
    return component;
}

namespace {

// A time's wall-clock fields without its zone: rules are walked in the clock the series is written in.
icaltimetype seriesFields(icaltimetype time)
{
    time.zone = nullptr;
    time.is_daylight = 0;
    return time;
}

// Wall-clock fields as a UTC date-time, for exact distances in that clock (no daylight saving).
QDateTime seriesClock(const icaltimetype& time)
{
    return QDateTime(QDate(time.year, time.month, time.day), QTime(time.hour, time.minute, time.second), Qt::UTC);
}

// `fields` (a date or date-time) written in the form of `form`: its zone and DATE-ness.
icaltimetype seriesInForm(const QDateTime& fields, const icaltimetype& form)
{
    icaltimetype time = form;
    time.year = fields.date().year();
    time.month = fields.date().month();
    time.day = fields.date().day();
    time.hour = form.is_date ? 0 : fields.time().hour();
    time.minute = form.is_date ? 0 : fields.time().minute();
    time.second = form.is_date ? 0 : fields.time().second();
    return time;
}

// A time together with its TZID text, because the name isn't part of libical's own time value.
struct SeriesTime {
    icaltimetype time;
    QByteArray tzid;
};

// Times written alike can be compared and subtracted field by field, without zones; others have to
// go through toDate.
bool sameSeriesForm(const SeriesTime& a, const SeriesTime& b)
{
    return a.time.is_date == b.time.is_date && icaltime_is_utc(a.time) == icaltime_is_utc(b.time) && a.tzid == b.tzid;
}

// Whether an EXDATE names the occurrence at `start` (in the form of `base`): a DATE names the whole
// day; a time in another form is compared as a moment.
bool seriesExcludes(const SeriesTime& excluded, const icaltimetype& start, const SeriesTime& base, icalcomponent* calendar,
                    const QTimeZone& floatingZone)
{
    // If either side is a DATE, just the day can be compared, and the day is taken as written on
    // both sides.
    if (excluded.time.is_date || start.is_date)
        return excluded.time.year == start.year && excluded.time.month == start.month && excluded.time.day == start.day;
    if (sameSeriesForm(excluded, base))
        return icaltime_compare(seriesFields(excluded.time), seriesFields(start)) == 0;
    const std::optional<Date> a = toDate(excluded.time, excluded.tzid, calendar, floatingZone);
    // The walked start has no zone, so it is given the form of the series' start before it becomes
    // a moment.
    const std::optional<Date> b = toDate(seriesInForm(seriesClock(start), base.time), base.tzid, calendar, floatingZone);
    // When either side can't be read as a moment, the occurrence isn't excluded.
    return a && b && *a == *b;
}

// Whether an occurrence at `start` lies past the rule's UNTIL, compared as moments: the rule's own
// clock and UNTIL's (UTC for zoned series) differ.
bool pastUntil(const icalrecurrencetype& rule, const icaltimetype& start, const SeriesTime& base, icalcomponent* calendar,
               const QTimeZone& floatingZone)
{
    if (icaltime_is_null_time(rule.until))
        return false;
    // An occurrence at any hour of the UNTIL day is still within the rule; only a later day is
    // past it.
    if (rule.until.is_date || start.is_date)
        return QDate(start.year, start.month, start.day) > QDate(rule.until.year, rule.until.month, rule.until.day);
    const std::optional<Date> until = toDate(rule.until, {}, calendar, floatingZone);
    const std::optional<Date> at = toDate(seriesInForm(seriesClock(start), base.time), base.tzid, calendar, floatingZone);
    return until && at && *at > *until;
}

}  // namespace

// Turns a completed repeating task into its next occurrence: finds the next start, reduces the
// counts, and shifts DUE, set alarms and DTSTART. Returns false when there is nothing to move on
// to, so the caller's completion stands. The dates are written last because the steps before still
// read the old ones.
bool moveOnToNextOccurrence(icalcomponent* todo, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    icalproperty* dueLine = firstProperty(todo, ICAL_DUE_PROPERTY);
    icalproperty* startLine = firstProperty(todo, ICAL_DTSTART_PROPERTY);
    const std::vector<icalproperty*> ruleProperties = properties(todo, ICAL_RRULE_PROPERTY);
    if (!dueLine || ruleProperties.empty())
        return false;
    // The series counts from DTSTART; an item without one counts from its due date.
    icalproperty* baseLine = startLine ? startLine : dueLine;
    const SeriesTime base{baseLine == startLine ? icalproperty_get_dtstart(startLine) : icalproperty_get_due(dueLine),
                          tzidOf(baseLine)};
    const SeriesTime due{icalproperty_get_due(dueLine), tzidOf(dueLine)};
    // Either time missing, or a base that isn't a real day, gives nothing to count from.
    if (icaltime_is_null_time(base.time) || icaltime_is_null_time(due.time)
        || !QDate(base.time.year, base.time.month, base.time.day).isValid())
        return false;
    std::vector<SeriesTime> excluded;
    for (icalproperty* p : properties(todo, ICAL_EXDATE_PROPERTY))
        excluded.push_back({icalproperty_get_exdate(p), tzidOf(p)});
    // The completed occurrence is the one DTSTART, or DUE without it, stands at now, since each
    // move rewrites it.
    const icaltimetype completed = seriesFields(base.time);

    // The first occurrence after the completed one that no EXDATE removes, over every rule.
    struct RuleStep {
        // The property is kept with its rule so that the count can be written back to the right
        // line once the next start is known.
        icalproperty* property;
        icalrecurrencetype rule;
    };
    std::vector<RuleStep> rules;
    std::optional<icaltimetype> next;
    for (icalproperty* property : ruleProperties) {
        const icalrecurrencetype rule = icalproperty_get_rrule(property);
        if (rule.freq == ICAL_NO_RECURRENCE)
            continue;
        rules.push_back({property, rule});
        icalrecurrencetype walked = rule;
        walked.until = icaltime_null_time();  // applied here, as a moment
        icalrecur_iterator* iterator = icalrecur_iterator_new(walked, completed);
        if (!iterator)
            continue;
        for (int step = 0; step < kMaxStepsPerRule; ++step) {
            const icaltimetype start = icalrecur_iterator_next(iterator);
            // Past UNTIL, or with nothing left, this rule can't offer a next start; another one
            // still may.
            if (icaltime_is_null_time(start) || pastUntil(rule, start, base, calendar, floatingZone))
                break;
            // An earlier rule already offered a start at least as soon, and this one's times only
            // get later.
            if (next && icaltime_compare(start, *next) >= 0)
                break;
            // The walk may begin with the completed occurrence itself, which must not be chosen
            // again.
            if (icaltime_compare(start, completed) <= 0)
                continue;
            const bool skipped = std::any_of(excluded.begin(), excluded.end(), [&](const SeriesTime& exdate) {
                return seriesExcludes(exdate, start, base, calendar, floatingZone);
            });
            if (!skipped) {
                // For a daily rule from 1 June with an EXDATE on 2 June, this is 3 June.
                next = start;
                break;
            }
        }
        icalrecur_iterator_free(iterator);
    }
    if (!next)
        return false;

    // A COUNT counts from DTSTART: what the move passes is taken off, so the series still ends where it did.
    for (const RuleStep& step : rules) {
        if (step.rule.count <= 0)
            continue;
        icalrecurrencetype walked = step.rule;
        walked.until = icaltime_null_time();
        icalrecur_iterator* iterator = icalrecur_iterator_new(walked, completed);
        // Excluded occurrences count as passed too. With COUNT=5 from 1 June and the next start on
        // 3 June, 1 and 2 June are passed and 3 are left: 3, 4 and 5 June, the same last day as
        // before.
        int passed = 0;
        for (int n = 0; iterator && n < kMaxStepsPerRule; ++n) {
            const icaltimetype start = icalrecur_iterator_next(iterator);
            if (icaltime_is_null_time(start) || icaltime_compare(start, *next) >= 0)
                break;
            ++passed;
        }
        if (iterator)
            icalrecur_iterator_free(iterator);
        icalrecurrencetype rule = step.rule;
        rule.count = step.rule.count - passed;
        if (rule.count <= 0) {
            icalcomponent_remove_property(todo, step.property);  // this rule has nothing left
            icalproperty_free(step.property);
        } else {
            icalproperty_set_rrule(step.property, rule);
        }
    }

    // DUE keeps its distance from the start: in the series' clock when both are written alike, else
    // as moments.
    const QDateTime nextClock = seriesClock(*next);
    icaltimetype newDue;
    if (sameSeriesForm(base, due)) {
        // In the series' own clock the distance is free of clock changes: a start at 09:00 with a
        // due time of 10:00 stays so across the change to summer time. For DATE values whole days
        // are counted.
        newDue = base.time.is_date
            ? seriesInForm(QDateTime(nextClock.date().addDays(seriesClock(base.time).date().daysTo(seriesClock(due.time).date())),
                                     QTime(0, 0), Qt::UTC),
                           due.time)
            : seriesInForm(nextClock.addSecs(seriesClock(base.time).secsTo(seriesClock(due.time))), due.time);
    } else {
        // Written in different forms, the two have no common clock, so the elapsed time between
        // the moments is kept instead.
        const std::optional<Date> from = toDate(base.time, base.tzid, calendar, floatingZone);
        const std::optional<Date> to = toDate(due.time, due.tzid, calendar, floatingZone);
        const std::optional<Date> at = toDate(seriesInForm(nextClock, base.time), base.tzid, calendar, floatingZone);
        if (!from || !to || !at)
            return false;
        const Date moved = *at + (*to - *from);
        if (due.time.is_date) {
            const QDate day = localDate(moved, floatingZone);
            newDue = fieldsTime(day.year(), day.month(), day.day(), 0, 0, 0, true);
        } else {
            // Read from the line while it still holds the old value, as the form is to be carried
            // over.
            const TimeForm form = timeFormOf(dueLine);
            newDue = timeIn(moved, form, floatingZone);
            // A DUE in a zone that only the file defines is rewritten in UTC. The old TZID beside
            // a UTC time would contradict it, so it goes.
            if (form.kind == TimeForm::Kind::utc)
                icalproperty_remove_parameter_by_kind(dueLine, ICAL_TZID_PARAMETER);
        }
    }
    // Alarms at a set moment belong to the completed occurrence: they move as far as the due date.
    const std::optional<Date> dueBefore = toDate(due.time, due.tzid, calendar, floatingZone);
    // The old TZID does no harm if the new value is in UTC: toDate looks at the UTC mark first.
    const std::optional<Date> dueAfter = toDate(newDue, due.tzid, calendar, floatingZone);
    if (dueBefore && dueAfter) {
        for (icalcomponent* alarm : children(todo, ICAL_VALARM_COMPONENT)) {
            for (icalproperty* trigger : properties(alarm, ICAL_TRIGGER_PROPERTY)) {
                icaltriggertype value = icalproperty_get_trigger(trigger);
                if (icaltime_is_null_time(value.time))
                    continue;  // an offset from the due date moves by itself
                if (const std::optional<Date> at = toDate(value.time, tzidOf(trigger), calendar, floatingZone)) {
                    // The shift is measured between moments and the result written in UTC, so the
                    // trigger's TZID has to go as well.
                    value.time = utcTime(*at + (*dueAfter - *dueBefore));
                    icalproperty_remove_parameter_by_kind(trigger, ICAL_TZID_PARAMETER);
                    icalproperty_set_trigger(trigger, value);
                }
            }
        }
    }
    // An item without a DTSTART isn't given one; its DUE goes on serving as the base.
    if (startLine)
        icalproperty_set_dtstart(startLine, seriesInForm(nextClock, base.time));
    icalproperty_set_due(dueLine, newDue);

    // The next occurrence is open and nothing of it is done yet.
    removeProperties(todo, ICAL_STATUS_PROPERTY);
    removeProperties(todo, ICAL_COMPLETED_PROPERTY);
    removeProperties(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
    icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    return true;
}

namespace {

// A floating start kept beside a due that names a moment (in a zone or in UTC) reads as another
// moment once the zone changes, for this program and others alike: it is written again as the same
// moment in the due's form, in its place and with its other parameters. A start that names a moment
// itself (UTC, or a zone of its own) already means the same everywhere and stays as it was written.
void keepStartInDueForm(icalproperty* start, icalproperty* due, icalcomponent* calendar, const QTimeZone& floatingZone)
{
    // Called by writeReminder once the new DUE is in place, for a start that was set apart from
    // it.
    const icaltimetype startTime = icalproperty_get_dtstart(start);
    const icaltimetype dueTime = icalproperty_get_due(due);
    // A DATE on either side names a day and not a moment, so there is nothing to convert.
    if (icaltime_is_null_time(startTime) || startTime.is_date || dueTime.is_date)
        return;
    const TimeForm startForm = timeFormOf(start);
    const TimeForm dueForm = timeFormOf(due);
    if (startForm.kind != TimeForm::Kind::floating || dueForm.kind == TimeForm::Kind::floating)
        return;
    // The floating start is fixed at the moment it means in the current floating zone.
    const std::optional<Date> moment = toDate(startTime, tzidOf(start), calendar, floatingZone);
    if (!moment)
        return;
    icalproperty_remove_parameter_by_kind(start, ICAL_TZID_PARAMETER);
    // Setting the value on the existing property keeps its place and its other parameters.
    icalproperty_set_value(start, icalvalue_new_datetime(timeIn(*moment, dueForm, floatingZone)));
    if (dueForm.kind == TimeForm::Kind::zoned) {
        icalproperty_add_parameter(start, icalparameter_new_tzid(dueForm.tzid.constData()));
        // The start usually lies before the due date, and a definition just written for the due
        // date may begin too late for it; this extends it back.
        includeTimeZone(calendar, dueForm.tzid, *moment);
    }
}

}  // namespace

// Writes the fields in which `updated` differs from `original` and leaves other properties alone,
// so what other programs stored in the item survives. The checks that throw come before the first
// change. Returns whether the completion moved the item on to its next occurrence.
bool writeReminder(icalcomponent* todo, icalcomponent* calendar, const ReminderFields& original, const ReminderFields& updated,
                   Date now, const QTimeZone& floatingZone, RepeatingCompletion completion, bool isNew)
{
    if (updated.dueDateComponents)
        checkDue(*updated.dueDateComponents);
    const bool dueChanged = updated.dueDateComponents != original.dueDateComponents;
    const bool rulesChanged = updated.recurrenceRules != original.recurrenceRules;
    const bool repeating = !updated.recurrenceRules.empty();
    // Asked only when the due date or the rules change, so an item from a file that repeats
    // without a due date can still have, say, its title edited.
    if ((dueChanged || rulesChanged) && repeating && !updated.dueDateComponents)
        throw EventStoreError(EventStoreError::Code::invalidItem, QStringLiteral("a repeating reminder needs a due date"));

    // An empty title removes SUMMARY instead of writing an empty one.
    if (updated.title != original.title)
        setTextProperty(todo, ICAL_SUMMARY_PROPERTY, updated.title.isEmpty() ? std::nullopt : std::optional(updated.title));
    if (updated.notes != original.notes)
        setTextProperty(todo, ICAL_DESCRIPTION_PROPERTY, updated.notes);
    if (updated.url != original.url)
        setTextProperty(todo, ICAL_URL_PROPERTY, updated.url.isEmpty() ? std::nullopt : std::optional(updated.url.toString()));
    if (updated.priority != original.priority) {
        removeProperties(todo, ICAL_PRIORITY_PROPERTY);
        // Priority 0 means none, and is expressed by leaving the property out.
        if (updated.priority > 0)
            icalcomponent_add_property(todo, icalproperty_new_priority(std::clamp(updated.priority, 1, 9)));
    }
    if (updated.isCompleted != original.isCompleted || updated.completionDate != original.completionDate) {
        // The three properties describe one state between them, so they are replaced together; a
        // leftover COMPLETED or percentage would contradict an open status.
        removeProperties(todo, ICAL_STATUS_PROPERTY);
        removeProperties(todo, ICAL_COMPLETED_PROPERTY);
        removeProperties(todo, ICAL_PERCENTCOMPLETE_PROPERTY);
        if (updated.isCompleted) {
            icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_COMPLETED));
            icalcomponent_add_property(todo, icalproperty_new_percentcomplete(100));
            if (updated.completionDate)
                icalcomponent_add_property(todo, icalproperty_new_completed(utcTime(*updated.completionDate)));
        } else {
            icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        }
    }
    // Also entered when the rules alone changed, because a task that begins to repeat needs a
    // DTSTART beside its DUE.
    if (dueChanged || (rulesChanged && repeating)) {
        // Taken before the old DUE is freed: it tells below whether DTSTART was merely following
        // it.
        const QByteArray previousDue = valueText(firstProperty(todo, ICAL_DUE_PROPERTY));
        removeProperties(todo, ICAL_DUE_PROPERTY);
        removeProperties(todo, ICAL_DURATION_PROPERTY);  // DUE and DURATION exclude each other
        if (updated.dueDateComponents) {
            icalproperty* due = dueProperty(*updated.dueDateComponents, calendar);
            icalcomponent_add_property(todo, due);
            // A repeating item counts from DTSTART; keep it with the due date unless it was set apart.
            icalproperty* startProperty = firstProperty(todo, ICAL_DTSTART_PROPERTY);
            // A DTSTART with the same text as the old DUE moves along with it; one that was
            // different was set apart and keeps its time. A missing old DUE gives an empty text,
            // which doesn't match an existing start.
            if (repeating && (!startProperty || valueText(startProperty) == previousDue)) {
                removeProperties(todo, ICAL_DTSTART_PROPERTY);
                icalproperty* dtstart = icalproperty_new_dtstart(icalproperty_get_due(due));
                // The value holds just the clock fields, so without the TZID the start would be
                // floating.
                if (icalparameter* zone = icalproperty_get_first_parameter(due, ICAL_TZID_PARAMETER))
                    icalproperty_add_parameter(dtstart, icalparameter_new_clone(zone));
                icalcomponent_add_property(todo, dtstart);
            } else if (startProperty) {
                keepStartInDueForm(startProperty, due, calendar, floatingZone);
            }
        }
    }
    if (updated.alarms != original.alarms) {
        // The alarms are rewritten as a set, which also drops those written by other programs; for
        // that reason it happens only if the alarms were edited.
        for (icalcomponent* alarm : children(todo, ICAL_VALARM_COMPONENT)) {
            icalcomponent_remove_component(todo, alarm);
            icalcomponent_free(alarm);
        }
        const QString description = updated.title.isEmpty() ? QStringLiteral("Reminder") : updated.title;
        for (const Alarm& alarm : updated.alarms)
            icalcomponent_add_component(todo, alarmComponent(alarm, description));
    }
    // Rules that weren't edited stay as written, with the parts RecurrenceRule can't express.
    if (rulesChanged) {
        removeProperties(todo, ICAL_RRULE_PROPERTY);
        for (const RecurrenceRule& rule : updated.recurrenceRules)
            icalcomponent_add_property(todo, ruleProperty(rule));
    }
    bool movedOn = false;
    // Runs after the due date and the rules were written, as the move reads both from the
    // component. It applies just to the step from open to completed, so saving a completed item
    // again doesn't advance it twice.
    if (completion == RepeatingCompletion::movesOn && updated.isCompleted && !original.isCompleted && repeating
        && updated.dueDateComponents)
        movedOn = moveOnToNextOccurrence(todo, calendar, floatingZone);
    const bool changed = updated.title != original.title || updated.notes != original.notes || updated.url != original.url
        || updated.priority != original.priority || updated.isCompleted != original.isCompleted
        || updated.completionDate != original.completionDate || dueChanged || rulesChanged
        || updated.alarms != original.alarms || movedOn;
    // A new item has no earlier version to supersede, so its SEQUENCE isn't raised.
    if (changed && !isNew)
        raiseSequence(todo);
    stamp(todo, now);
    return movedOn;
}

// Writes the fields that differ from `original`; a null original means a new event, for which all
// of them are written. The check that throws comes before any change.
void writeEvent(icalcomponent* event, const CalendarEvent* original, const CalendarEvent& updated, Date now,
                const QTimeZone& floatingZone)
{
    if (updated.endDate < updated.startDate)
        throw EventStoreError(EventStoreError::Code::invalidItem, QStringLiteral("the event ends before it starts"));
    bool changed = false;
    if (!original || updated.title != original->title) {
        setTextProperty(event, ICAL_SUMMARY_PROPERTY, updated.title.isEmpty() ? std::nullopt : std::optional(updated.title));
        changed = true;
    }
    if (!original || updated.notes != original->notes) {
        setTextProperty(event, ICAL_DESCRIPTION_PROPERTY, updated.notes);
        changed = true;
    }
    if (!original || updated.url != original->url) {
        setTextProperty(event, ICAL_URL_PROPERTY, updated.url.isEmpty() ? std::nullopt : std::optional(updated.url.toString()));
        changed = true;
    }
    if (!original || updated.startDate != original->startDate || updated.endDate != original->endDate
        || updated.isAllDay != original->isAllDay) {
        changed = true;
        icalproperty* oldStart = firstProperty(event, ICAL_DTSTART_PROPERTY);
        icalproperty* oldEnd = firstProperty(event, ICAL_DTEND_PROPERTY);
        const bool hadDuration = firstProperty(event, ICAL_DURATION_PROPERTY) != nullptr;
        // The forms are read before the properties are changed or freed below.
        const TimeForm startForm = timeFormOf(oldStart);
        // Without a DTEND, a new end is written in the form of the start.
        const TimeForm endForm = oldEnd ? timeFormOf(oldEnd) : startForm;
        if (updated.isAllDay) {
            const QDate first = localDate(updated.startDate, floatingZone);
            QDate after = localDate(updated.endDate, floatingZone);
            // DTEND names the first day after the event. An end at 15:00 on the 3rd therefore
            // gives the 4th, while one at midnight beginning the 3rd stays the 3rd.
            if (startOfDay(after, floatingZone) != updated.endDate)
                after = after.addDays(1);  // an end inside a day takes that whole day
            // An all-day event covers at least one day, even if start and end are the same moment.
            if (after <= first)
                after = first.addDays(1);
            removeProperties(event, ICAL_DTSTART_PROPERTY);
            removeProperties(event, ICAL_DTEND_PROPERTY);
            removeProperties(event, ICAL_DURATION_PROPERTY);
            icalcomponent_add_property(event, icalproperty_new_dtstart(fieldsTime(first.year(), first.month(), first.day(), 0, 0, 0, true)));
            icalcomponent_add_property(event, icalproperty_new_dtend(fieldsTime(after.year(), after.month(), after.day(), 0, 0, 0, true)));
        } else if (original && !original->isAllDay && oldStart) {
            // Times keep the form they were written in (zone, floating or UTC) and their parameters.
            icalproperty_set_dtstart(oldStart, timeIn(updated.startDate, startForm, floatingZone));
            // An event that stated its length goes on doing so; it isn't switched to DTEND.
            if (hadDuration && !oldEnd) {
                removeProperties(event, ICAL_DURATION_PROPERTY);
                icalcomponent_add_property(event, icalproperty_new_duration(icaldurationtype_from_int(
                                                      static_cast<int>(std::lround(updated.endDate - updated.startDate)))));
            } else {
                // DTEND and DURATION exclude each other, so the duration goes before an end is
                // written or added.
                removeProperties(event, ICAL_DURATION_PROPERTY);
                if (oldEnd)
                    icalproperty_set_dtend(oldEnd, timeIn(updated.endDate, endForm, floatingZone));
                else
                    icalcomponent_add_property(event, timedProperty(ICAL_DTEND_PROPERTY, updated.endDate, startForm, floatingZone));
            }
        } else {
            // Reached by a new timed event and by one that was all-day until now. Neither has a
            // form to follow, so the times are written in UTC.
            removeProperties(event, ICAL_DTSTART_PROPERTY);
            removeProperties(event, ICAL_DTEND_PROPERTY);
            removeProperties(event, ICAL_DURATION_PROPERTY);
            icalcomponent_add_property(event, icalproperty_new_dtstart(utcTime(updated.startDate)));
            icalcomponent_add_property(event, icalproperty_new_dtend(utcTime(updated.endDate)));
        }
    }
    // As with reminders, a new event or an unchanged one keeps its SEQUENCE.
    if (original && changed)
        raiseSequence(event);
    stamp(event, now);
}

// Takes one occurrence out of a series: its overrides are deleted and an EXDATE is added to the
// master. Without a master there is no series to write the exclusion to, and nothing happens.
void excludeOccurrence(FileItem& item, icalcomponent* calendar, Date occurrenceDate, const QTimeZone& floatingZone)
{
    if (!item.master)
        return;
    for (auto it = item.overrides.begin(); it != item.overrides.end();) {
        const std::optional<TimeValue> id = timeValue(firstProperty(*it, ICAL_RECURRENCEID_PROPERTY), icalproperty_get_recurrenceid);
        // An override whose RECURRENCE-ID can't be read has no date and doesn't match, so it
        // stays.
        if (valueDate(id, calendar, floatingZone) == occurrenceDate) {
            icalcomponent_remove_component(calendar, *it);
            icalcomponent_free(*it);
            // The item's list is kept in step with the calendar, since the component was just
            // freed; the erase returns the iterator to go on with.
            it = item.overrides.erase(it);
        } else {
            ++it;
        }
    }
    // One occurrence fewer is a new version of the series for other programs.
    raiseSequence(item.master);
    icalproperty* startProperty = firstProperty(item.master, ICAL_DTSTART_PROPERTY);
    const icaltimetype firstStart = startProperty ? icalproperty_get_dtstart(startProperty) : icaltime_null_time();
    icaltimetype excluded;
    // A DATE series is excluded by the day; a date-time would not be in the form of its
    // occurrences.
    if (firstStart.is_date) {
        const QDate day = localDate(occurrenceDate, floatingZone);
        excluded = fieldsTime(day.year(), day.month(), day.day(), 0, 0, 0, true);
    } else {
        // In the form of the series' start, so that other programs match it without a zone lookup.
        icalcomponent_add_property(item.master,
                                   timedProperty(ICAL_EXDATE_PROPERTY, occurrenceDate, timeFormOf(startProperty), floatingZone));
        // The EXDATE is already written here; the line after the branch serves the DATE case
        // alone.
        return;
    }
    icalcomponent_add_property(item.master, icalproperty_new_exdate(excluded));
}

// Gives `to` the definitions of the zones an item names, for an item that is to live in another
// calendar. Without them a TZID that only the file defines would read as floating there.
void copyTimeZones(const FileItem& item, icalcomponent* from, icalcomponent* to)
{
    std::vector<icalcomponent*> components = item.overrides;
    if (item.master)
        components.push_back(item.master);
    std::vector<QByteArray> ids;
    for (icalcomponent* component : components) {
        for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
            const QByteArray id = tzidOf(p);
            if (!id.isEmpty() && std::find(ids.begin(), ids.end(), id) == ids.end())
                ids.push_back(id);
        }
    }
    for (const QByteArray& id : ids) {
        // A definition of the same name in the target stays and isn't compared with the one in the
        // source.
        if (icalcomponent_get_timezone(to, id.constData()))
            continue;
        for (icalcomponent* definition : children(from, ICAL_VTIMEZONE_COMPONENT)) {
            icalproperty* tzid = firstProperty(definition, ICAL_TZID_PROPERTY);
            if (tzid && QByteArray(icalproperty_get_tzid(tzid)) == id) {
                // A clone, because the source calendar keeps and later frees its own; the first
                // match is enough.
                icalcomponent_add_component(to, icalcomponent_new_clone(definition));
                break;
            }
        }
    }
}

}  // namespace mirn::platform::ical

// ---- Writing back in the form read ----------------------------------------------------------

namespace mirn::platform::ical {

namespace {

// One content line as it stands in the file (folds and line ends included) and unfolded.
struct RawLine {
    // The raw bytes are what goes back to the file if the line is kept; the unfolded text is what
    // gets parsed and compared.
    QByteArray raw;
    QByteArray unfolded;
};

// A component as it stands in the text. Its own lines and its children are held apart, which loses
// how they were interleaved; `text` holds the whole in the original order.
struct RawComponent {
    QByteArray kind;  // upper case
    QByteArray begin;
    QByteArray end;
    std::vector<RawLine> lines;
    std::vector<RawComponent> children;
    QByteArray text;  // BEGIN to END, as read
};

// Splits the text into logical lines without losing a byte after the first of them: putting the
// raw parts together again gives the text back. Blank lines before the first are dropped.
std::vector<RawLine> contentLines(const QByteArray& text)
{
    std::vector<RawLine> lines;
    qsizetype at = 0;
    while (at < text.size()) {
        qsizetype next = text.indexOf('\n', at);
        next = next < 0 ? text.size() : next + 1;
        const QByteArray physical = text.mid(at, next - at);
        QByteArray content = physical;
        while (content.endsWith('\n') || content.endsWith('\r'))
            content.chop(1);
        if (!lines.empty() && (physical.startsWith(' ') || physical.startsWith('\t'))) {
            lines.back().raw += physical;
            // A fold is a line break and exactly one space or tab, so one byte is taken off:
            // "SUMMARY:Long" followed by " er" reads "SUMMARY:Longer".
            lines.back().unfolded += content.mid(1);
        } else if (!content.isEmpty()) {
            lines.push_back({physical, content});
        } else if (!lines.empty()) {
            lines.back().raw += physical;  // a blank line stays with the line before it
        }
        at = next;
    }
    return lines;
}

// The name behind the keyword in upper case, compared without regard to case; empty when the line
// is something else or has no name.
QByteArray componentKeyword(const QByteArray& unfolded, const char* keyword)
{
    const qsizetype length = static_cast<qsizetype>(qstrlen(keyword));
    if (unfolded.size() <= length || qstrnicmp(unfolded.constData(), keyword, length) != 0)
        return {};
    return unfolded.mid(length).trimmed().toUpper();
}

// None when BEGIN and END lines do not pair up.
std::optional<std::vector<RawComponent>> rawComponents(const QByteArray& text)
{
    std::vector<RawComponent> top;
    // The components begun and not yet ended, the innermost last. A line belongs to the last of
    // them.
    std::vector<RawComponent> open;
    for (RawLine& line : contentLines(text)) {
        if (const QByteArray kind = componentKeyword(line.unfolded, "BEGIN:"); !kind.isEmpty()) {
            RawComponent component;
            component.kind = kind;
            component.begin = line.raw;
            component.text = line.raw;
            open.push_back(std::move(component));
        } else if (const QByteArray ended = componentKeyword(line.unfolded, "END:"); !ended.isEmpty()) {
            // An END that closes nothing, or something other than the innermost component, makes
            // the structure unreliable; the caller then writes the calendar afresh.
            if (open.empty() || open.back().kind != ended)
                return std::nullopt;
            RawComponent done = std::move(open.back());
            open.pop_back();
            done.end = line.raw;
            done.text += line.raw;
            if (open.empty()) {
                top.push_back(std::move(done));
            } else {
                // The child's text is passed up as it closes, so the parent's text is whole when
                // it closes in turn.
                open.back().text += done.text;
                open.back().children.push_back(std::move(done));
            }
        } else if (!open.empty()) {
            // The raw text is appended before the line is moved away, as it is empty afterwards.
            open.back().text += line.raw;
            open.back().lines.push_back(std::move(line));
        }
    }
    // A component left open at the end of the text is refused as well.
    if (!open.empty())
        return std::nullopt;
    return top;
}

// Brings libical's output to one line without its end, so that two texts can be compared
// regardless of where they were folded.
QByteArray unfold(QByteArray text)
{
    text.replace("\r\n ", "").replace("\r\n\t", "").replace("\n ", "").replace("\n\t", "");
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return text;
}

// The property as libical writes it, folded and with its line end, ready to be put in the output.
QByteArray propertyText(icalproperty* property)
{
    char* text = icalproperty_as_ical_string_r(property);
    QByteArray result(text ? text : "");
    if (text)
        icalmemory_free_buffer(text);
    return result;
}

// While parsing, libical adds properties of this kind for what it couldn't read. They weren't in
// the file, so they are neither matched nor written.
bool isParserNote(icalproperty* property)
{
    return icalproperty_isa(property) == ICAL_XLICERROR_PROPERTY;
}

QByteArray propertyName(icalproperty* property)
{
    const char* name = icalproperty_get_property_name(property);
    return QByteArray(name ? name : "").toUpper();
}

// Cuts at the first semicolon or colon: "DTSTART;TZID=Europe/Berlin:..." gives "DTSTART".
QByteArray lineName(const QByteArray& unfolded)
{
    qsizetype end = 0;
    while (end < unfolded.size() && unfolded[end] != ';' && unfolded[end] != ':')
        ++end;
    return unfolded.left(end).trimmed().toUpper();
}

// What libical makes of one line, as the texts it writes for it (one line can become several
// properties, as CATEGORIES with commas does).
std::vector<QByteArray> lineKeys(const QByteArray& kind, const QByteArray& unfolded)
{
    // The line is wrapped in a component of the same kind and parsed by itself, so it goes through
    // the same normalising as the whole file did. Its text can then be compared with that of a
    // property in the tree.
    const QByteArray text = "BEGIN:" + kind + "\r\n" + unfolded + "\r\nEND:" + kind + "\r\n";
    ComponentPtr parsed(icalparser_parse_string(text.constData()));
    std::vector<QByteArray> keys;
    if (!parsed)
        return keys;
    for (icalproperty* p = icalcomponent_get_first_property(parsed.get(), ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(parsed.get(), ICAL_ANY_PROPERTY)) {
        if (!isParserNote(p))
            keys.push_back(unfold(propertyText(p)));
    }
    return keys;
}

// These kinds are recognised by their UID and may be merged line by line; others, such as zone
// definitions, are either copied whole or written anew.
bool isItemKind(const QByteArray& kind)
{
    return kind == "VTODO" || kind == "VEVENT" || kind == "VJOURNAL";
}

// The UID and RECURRENCE-ID of an item, or its whole text for anything else.
QByteArray identity(icalcomponent* component)
{
    // An item is known by UID and RECURRENCE-ID, so it is still found after its fields were
    // edited. Anything else is known by its content, so a changed zone definition doesn't match
    // its old text.
    const QByteArray kind = QByteArray(icalcomponent_kind_to_string(icalcomponent_isa(component))).toUpper();
    if (!isItemKind(kind)) {
        char* text = icalcomponent_as_ical_string_r(component);
        QByteArray result(text ? text : "");
        if (text)
            icalmemory_free_buffer(text);
        return kind + '\n' + result;
    }
    QByteArray key = kind + '\n' + QByteArray(icalcomponent_get_uid(component) ? icalcomponent_get_uid(component) : "");
    if (icalproperty* id = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY))
        key += '\n' + unfold(propertyText(id));
    return key;
}

// Parses the raw text to get a key built the same way as for the tree. Empty when it doesn't
// parse, which matches nothing.
QByteArray rawIdentity(const RawComponent& raw)
{
    ComponentPtr parsed(icalparser_parse_string(raw.text.constData()));
    return parsed ? identity(parsed.get()) : QByteArray();
}

QByteArray componentText(icalcomponent* component)
{
    char* text = icalcomponent_as_ical_string_r(component);
    QByteArray result(text ? text : "");
    if (text)
        icalmemory_free_buffer(text);
    return result;
}

// Writes the component with the original bytes wherever they still hold: first it decides which
// lines to keep, then writes the lines with replacements in their place, then new properties, then
// the children. Nested items go through the same steps.
void writeKeepingForm(const RawComponent& raw, icalcomponent* component, QByteArray& out)
{
    struct Entry {
        icalproperty* property;
        QByteArray key;
        QByteArray name;
        // Set once a property is accounted for, by a kept line or by having been written, so that
        // it doesn't go out twice.
        bool used = false;
    };
    std::vector<Entry> entries;
    for (icalproperty* p = icalcomponent_get_first_property(component, ICAL_ANY_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_ANY_PROPERTY)) {
        if (!isParserNote(p))
            entries.push_back({p, unfold(propertyText(p)), propertyName(p)});
    }
    // A line is kept when everything libical made of it is still there.
    std::vector<bool> kept(raw.lines.size(), false);
    for (std::size_t i = 0; i < raw.lines.size(); ++i) {
        const std::vector<QByteArray> keys = lineKeys(raw.kind, raw.lines[i].unfolded);
        if (keys.empty()) {
            kept[i] = true;  // nothing libical can read: not ours to drop
            continue;
        }
        std::vector<std::size_t> taken;
        for (const QByteArray& key : keys) {
            std::size_t found = entries.size();
            for (std::size_t e = 0; e < entries.size() && found == entries.size(); ++e) {
                // The second test keeps two equal texts from one line from claiming the same
                // property.
                if (!entries[e].used && entries[e].key == key && std::find(taken.begin(), taken.end(), e) == taken.end())
                    found = e;
            }
            if (found == entries.size()) {
                // One missing part spoils the line. If "CATEGORIES:A,B" lost B, the line isn't
                // kept, and A is written again in its place.
                taken.clear();
                break;
            }
            taken.push_back(found);
        }
        if (taken.empty())
            continue;
        // Marked only after the whole line was matched, so a line that failed halfway leaves its
        // properties free for others.
        for (std::size_t index : taken)
            entries[index].used = true;
        kept[i] = true;
    }

    out += raw.begin;
    for (std::size_t i = 0; i < raw.lines.size(); ++i) {
        if (kept[i]) {
            out += raw.lines[i].raw;
            continue;
        }
        // A changed line: its replacement goes where it stood.
        const QByteArray name = lineName(raw.lines[i].unfolded);
        // The first changed line of a name takes in all the unused properties of that name. A line
        // whose property was removed finds none and so disappears.
        for (Entry& entry : entries) {
            if (!entry.used && entry.name == name) {
                entry.used = true;
                out += propertyText(entry.property);
            }
        }
    }
    // What is left has no line of that name to replace: properties new to the component, placed
    // before its children.
    for (Entry& entry : entries) {
        if (!entry.used)
            out += propertyText(entry.property);
    }

    std::vector<bool> usedChildren(raw.children.size(), false);
    // Worked out once beforehand, since each key costs a parse and is compared with many children.
    std::vector<QByteArray> rawKeys;
    rawKeys.reserve(raw.children.size());
    for (const RawComponent& child : raw.children)
        rawKeys.push_back(rawIdentity(child));
    // Follows the tree and not the old text: children deleted from the calendar aren't written,
    // and new ones appear where the tree has them.
    for (icalcomponent* child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        const QByteArray key = identity(child);
        std::size_t match = raw.children.size();
        for (std::size_t i = 0; i < raw.children.size(); ++i) {
            // A raw child serves once, so two children with the same key are paired in order.
            if (!usedChildren[i] && !key.isEmpty() && rawKeys[i] == key) {
                match = i;
                break;
            }
        }
        if (match == raw.children.size()) {
            out += componentText(child);
            continue;
        }
        usedChildren[match] = true;
        if (isItemKind(raw.children[match].kind))
            writeKeepingForm(raw.children[match], child, out);
        else
            out += raw.children[match].text;  // the same text as read
    }
    out += raw.end;
}

}  // namespace

// The counterpart of parseCalendar for saving: `original` should be the text the calendar was read
// from. With other text fewer lines match, and more is written in libical's form.
QByteArray serializeKeepingForm(icalcomponent* calendar, const QByteArray& original)
{
    const std::optional<std::vector<RawComponent>> raw = rawComponents(original);
    // Keeping the form needs exactly one well-paired VCALENDAR on the text's side. A bare item
    // that parseCalendar wrapped, or a broken text, is written by libical instead.
    if (!raw || raw->size() != 1 || raw->front().kind != "VCALENDAR" || icalcomponent_isa(calendar) != ICAL_VCALENDAR_COMPONENT)
        return serialize(calendar);
    QByteArray out;
    // Room for the old text and a few changed lines, which saves growing the buffer repeatedly.
    out.reserve(original.size() + 256);
    writeKeepingForm(raw->front(), calendar, out);
    return out;
}

}  // namespace mirn::platform::ical
