/*
 * Reads iCalendar text straight into item records in one pass, without building libical's
 * component tree. The result is all or nothing: the first line that cannot be read exactly makes
 * quickItems return none. It unfolds each line, splitLine cuts it up, and a small stack of open
 * components decides whether readItemLine or readAlarmLine takes it; at the item's END the
 * gathered fields become a master or an override. Libical still parses durations and recurrence
 * rules, after a stricter check of their text here. Lines are handled as views, so whatever
 * outlives a line has to be copied out of it.
 */
#include "platform/VdirItemReader.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace mirn::platform::ical {

namespace {

// Everything here declines by returning false or none; the caller falls back to libical.

// Where `c` first is from `from` on, or -1: memchr straight, for the scans of every line.
qsizetype findChar(QByteArrayView text, char c, qsizetype from)
{
    // A start at or past the end is a plain miss, so callers need not test for it. The index
    // returned counts from the start of the text, not from `from`.
    if (from >= text.size())
        return -1;
    const void* found = std::memchr(text.data() + from, c, static_cast<std::size_t>(text.size() - from));
    return found ? static_cast<const char*>(found) - text.data() : -1;
}

bool isDigits(QByteArrayView text)
{
    // Empty text is not a number: without this test all_of would accept it.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int number(QByteArrayView digits)
{
    // There is no check for overflow. Callers test the digits first and pass four at most.
    int value = 0;
    for (char c : digits)
        value = value * 10 + (c - '0');
    return value;
}

// One content line, unfolded: the name, the parameters as written and the value.
struct QuickLine {
    // These are views into the line given to splitLine and last no longer than its bytes.
    QByteArrayView name;
    QByteArrayView parameters;  // from the first ';' up to the value's ':' (empty without)
    QByteArrayView value;
};

bool isNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Splits a line into name, parameters and value. Parameter values may be quoted (and then hold ':'
// and ';'). Names in lower case are declined (libical reads them without regard to case).
bool splitLine(QByteArrayView line, QuickLine& out)
{
    // For example, DTSTART;TZID=Europe/Berlin:20240105T090000 gives the name DTSTART, the
    // parameters ";TZID=Europe/Berlin" and the value 20240105T090000. The leading ';' stays, as
    // readParameters expects it.
    qsizetype at = 0;
    while (at < line.size() && isNameChar(line[at]))
        ++at;
    if (at == 0 || at >= line.size() || (line[at] != ';' && line[at] != ':'))
        return false;
    out.name = line.first(at);
    const qsizetype parametersStart = at;
    while (at < line.size() && line[at] == ';') {
        ++at;
        const qsizetype nameStart = at;
        while (at < line.size() && isNameChar(line[at]))
            ++at;
        if (at == nameStart || at >= line.size() || line[at] != '=')
            return false;
        ++at;
        // One parameter may have several values separated by commas; each turn reads one of them,
        // quoted or plain.
        for (;;) {
            if (at < line.size() && line[at] == '"') {
                const qsizetype close = line.indexOf('"', at + 1);
                if (close < 0)
                    return false;
                // Jumps over the quoted text in one step, so that a ':' in it does not end the
                // parameters.
                at = close + 1;
            } else {
                while (at < line.size() && line[at] != ';' && line[at] != ':' && line[at] != ',' && line[at] != '"')
                    ++at;
            }
            if (at < line.size() && line[at] == ',') {
                ++at;
                continue;
            }
            break;
        }
        // A quoted value has to end its part: "a"b stops at the b and declines, and so does a
        // quote in the middle of a plain value.
        if (at >= line.size() || (line[at] != ';' && line[at] != ':'))
            return false;
    }
    if (at >= line.size() || line[at] != ':')
        return false;
    out.parameters = line.sliced(parametersStart, at - parametersStart);
    out.value = line.sliced(at + 1);
    return true;
}

// The parameters a read property may carry, by name: TZID and VALUE are returned, a few others that
// change nothing in reading are let through, anything else declines.
struct ReadParameters {
    QByteArrayView tzid;
    QByteArrayView value;
};

bool readParameters(QByteArrayView parameters, ReadParameters& out)
{
    // Relies on splitLine: each parameter has its '=' and quotes are closed, so the searches below
    // need no test for -1. In ";TZID=Europe/Berlin;VALUE=DATE-TIME" the first turn finds '=' at 5
    // and the next ';' at 19, where the second turn starts.
    qsizetype at = 0;
    bool sawTzid = false;
    bool sawValue = false;
    while (at < parameters.size()) {
        // parameters[at] == ';'
        const qsizetype equals = parameters.indexOf('=', at);
        const QByteArrayView name = parameters.sliced(at + 1, equals - at - 1);
        qsizetype end = equals + 1;
        bool quoted = false;
        while (end < parameters.size() && parameters[end] != ';') {
            if (parameters[end] == '"') {
                quoted = true;
                // Goes to the closing quote, and the step below passes it, so a ';' between quotes
                // does not end the value.
                end = parameters.indexOf('"', end + 1);
            }
            ++end;
        }
        const QByteArrayView value = parameters.sliced(equals + 1, end - equals - 1);
        if (name == "TZID") {
            // A second TZID, a quoted one or an empty one declines. An empty `tzid` in the result
            // therefore means that the line had none.
            if (sawTzid || quoted || value.isEmpty())
                return false;
            sawTzid = true;
            out.tzid = value;
        } else if (name == "VALUE") {
            if (sawValue || quoted)
                return false;
            sawValue = true;
            out.value = value;
        } else if (name != "LANGUAGE" && name != "ALTREP" && name != "RELATED" && name != "RANGE" && name != "CN"
                   && !name.startsWith("X-")) {
            return false;
        }
        at = end;
    }
    return true;
}

// RFC 5545 text: "\\", "\;", "\,", "\n" and "\N" are read; any other escape declines.
std::optional<QString> unescapedText(QByteArrayView value)
{
    // An empty value declines too, so a bare "SUMMARY:" sends the whole text to the fallback.
    if (value.isEmpty())
        return std::nullopt;
    // The usual case: with no escape in it, the value is decoded without a copy of its bytes.
    if (findChar(value, '\\', 0) < 0)
        return QString::fromUtf8(value);
    // Escapes are resolved on bytes, before decoding. That works because in UTF-8 a backslash byte
    // is never part of a longer character.
    QByteArray plain;
    plain.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            plain += value[i];
            continue;
        }
        // A backslash at the very end escapes nothing and declines.
        if (++i >= value.size())
            return std::nullopt;
        switch (value[i]) {
        case '\\':
        case ';':
        case ',':
            plain += value[i];
            break;
        case 'n':
        case 'N':
            plain += '\n';
            break;
        default:
            return std::nullopt;
        }
    }
    return QString::fromUtf8(plain);
}

// "YYYYMMDD" or "YYYYMMDDTHHMMSS" with an optional "Z", in ranges libical takes without a second look.
std::optional<icaltimetype> timeText(QByteArrayView value)
{
    // The length alone tells the three forms apart: 8 for a date, 15 for a date-time, 16 for one
    // with "Z". It has to be settled first, since the fixed positions read below depend on it.
    const bool isDate = value.size() == 8;
    const bool isUtc = value.size() == 16 && value[15] == 'Z';
    if (!isDate && value.size() != 15 && !isUtc)
        return std::nullopt;
    if (!isDigits(value.first(8)) || (!isDate && (value[8] != 'T' || !isDigits(value.sliced(9, 6)))))
        return std::nullopt;
    const int month = number(value.sliced(4, 2));
    const int day = number(value.sliced(6, 2));
    if (number(value.first(4)) < 1 || month < 1 || month > 12 || day < 1 || day > 31)
        return std::nullopt;
    // A leap second such as 235960 is out of range here and is left to libical.
    if (!isDate && (number(value.sliced(9, 2)) > 23 || number(value.sliced(11, 2)) > 59 || number(value.sliced(13, 2)) > 59))
        return std::nullopt;
    // The fields icaltime_from_string gives, without its sscanf.
    icaltimetype time = icaltime_null_time();
    time.year = number(value.first(4));
    time.month = month;
    time.day = day;
    if (!isDate) {
        time.hour = number(value.sliced(9, 2));
        time.minute = number(value.sliced(11, 2));
        time.second = number(value.sliced(13, 2));
    }
    time.is_date = isDate ? 1 : 0;
    // A time without "Z" gets no zone in the struct, even when the line has a TZID; timeValueOf
    // keeps that name beside it.
    time.zone = isUtc ? icaltimezone_get_utc_timezone() : nullptr;
    return time;
}

// The TZID as a copy shared with the values read before (most files name the same few zones), when
// the system knows the zone.
std::optional<QByteArray> systemTzid(QByteArrayView tzid)
{
    struct Seen {
        QByteArray tzid;
        bool system = false;
    };
    // One list a thread, so no lock is needed. Unknown zones are remembered as well, which saves
    // asking the system again for each line that names one.
    thread_local std::vector<Seen> seen;
    for (const Seen& known : seen) {
        if (known.tzid == tzid)
            return known.system ? std::optional<QByteArray>(known.tzid) : std::nullopt;
    }
    QByteArray copy = tzid.toByteArray();
    const bool system = isSystemZone(copy);
    // The list is searched from the front, so its length is limited. Zones after the 32nd still
    // get a right answer, but are looked up each time.
    if (seen.size() < 32)
        seen.push_back({copy, system});
    return system ? std::optional<QByteArray>(std::move(copy)) : std::nullopt;
}

// A time property's value with its TZID: a zone the system knows, and never beside a "Z" or on a date.
std::optional<TimeValue> timeValueOf(const QuickLine& line, QByteArrayView value)
{
    // The value is passed apart from the line because addTimeList gives one element of a list at a
    // time, under parameters that hold for the whole list.
    ReadParameters parameters;
    if (!readParameters(line.parameters, parameters))
        return std::nullopt;
    std::optional<icaltimetype> time = timeText(value);
    if (!time)
        return std::nullopt;
    // VALUE must agree with the form of the text: VALUE=DATE with 20240105T090000 declines.
    // Without VALUE, the form decides.
    if (!parameters.value.isEmpty()) {
        const bool wantsDate = parameters.value == "DATE";
        if ((!wantsDate && parameters.value != "DATE-TIME") || wantsDate != (time->is_date != 0))
            return std::nullopt;
    }
    TimeValue result{*time, {}};
    if (!parameters.tzid.isEmpty()) {
        if (time->is_date || icaltime_is_utc(*time))
            return std::nullopt;
        std::optional<QByteArray> tzid = systemTzid(parameters.tzid);
        if (!tzid)
            return std::nullopt;
        result.tzid = std::move(*tzid);
    }
    return result;
}

// "[+-]P" then weeks, or days and a time part, each with digits.
bool isDurationText(QByteArrayView value)
{
    qsizetype at = 0;
    if (at < value.size() && (value[at] == '+' || value[at] == '-'))
        ++at;
    if (at >= value.size() || value[at] != 'P')
        return false;
    ++at;
    if (at >= value.size())
        return false;
    bool inTime = false;
    bool any = false;
    // The units that may still come, in their order; each one read cuts off itself and those
    // before it. In "P1DT2H30M", D leaves none, T brings "HMS", H leaves "MS" and M leaves "S".
    // "PT30M2H" declines, as H is gone by then.
    QByteArrayView units = "WD";
    while (at < value.size()) {
        if (value[at] == 'T') {
            if (inTime || at + 1 >= value.size())
                return false;
            inTime = true;
            units = "HMS";
            ++at;
            continue;
        }
        const qsizetype digitsStart = at;
        while (at < value.size() && value[at] >= '0' && value[at] <= '9')
            ++at;
        // Each unit needs one to six digits before it, and the text may not end in bare digits.
        if (at == digitsStart || at - digitsStart > 6 || at >= value.size())
            return false;
        const qsizetype unit = units.indexOf(value[at]);
        if (unit < 0)
            return false;
        units = units.sliced(unit + 1);
        if (!inTime && value[at] == 'W' && at + 1 != value.size())
            return false;  // weeks stand alone
        any = true;
        ++at;
    }
    return any;
}

std::optional<int> durationOf(const QuickLine& line)
{
    ReadParameters parameters;
    if (!readParameters(line.parameters, parameters) || !parameters.tzid.isEmpty()
        || (!parameters.value.isEmpty() && parameters.value != "DURATION") || !isDurationText(line.value))
        return std::nullopt;
    // Libical takes a C string and the view has no end mark, hence the copy. The result is in
    // seconds: "-PT15M" gives -900.
    const QByteArray terminated = line.value.toByteArray();
    const icaldurationtype duration = icaldurationtype_from_string(terminated.constData());
    if (icaldurationtype_is_bad_duration(duration))
        return std::nullopt;
    return icaldurationtype_as_int(duration);
}

std::optional<icalproperty_status> statusOf(QByteArrayView value)
{
    static constexpr struct {
        const char* text;
        icalproperty_status status;
    } known[] = {
        {"NEEDS-ACTION", ICAL_STATUS_NEEDSACTION}, {"COMPLETED", ICAL_STATUS_COMPLETED}, {"IN-PROCESS", ICAL_STATUS_INPROCESS},
        {"CANCELLED", ICAL_STATUS_CANCELLED},      {"TENTATIVE", ICAL_STATUS_TENTATIVE}, {"CONFIRMED", ICAL_STATUS_CONFIRMED},
    };
    // Compared exactly, in upper case. A status outside this table declines, rather than being
    // dropped without notice.
    for (const auto& entry : known) {
        if (value == entry.text)
            return entry.status;
    }
    return std::nullopt;
}

bool isRuleChar(char c)
{
    return isNameChar(c) || c == '=' || c == ';' || c == ',' || c == '+';
}

std::optional<icalrecurrencetype> ruleOf(const QuickLine& line)
{
    ReadParameters parameters;
    if (!readParameters(line.parameters, parameters) || !parameters.tzid.isEmpty() || !parameters.value.isEmpty())
        return std::nullopt;
    // The text is narrowed before libical sees it: FREQ first, a limited length, and only the
    // characters of isRuleChar, so a rule in lower case declines.
    if (!line.value.startsWith("FREQ=") || line.value.size() > 512 || line.value.contains("RSCALE")
        || !std::all_of(line.value.begin(), line.value.end(), isRuleChar))
        return std::nullopt;
    const QByteArray terminated = line.value.toByteArray();
    const icalrecurrencetype rule = icalrecurrencetype_from_string(terminated.constData());
    // Libical reports a rule it could not parse by a frequency of ICAL_NO_RECURRENCE.
    if (rule.freq == ICAL_NO_RECURRENCE || rule.rscale)
        return std::nullopt;
    return rule;
}

// The values of an RDATE or EXDATE line: dates or date-times, separated by commas.
bool addTimeList(const QuickLine& line, std::vector<TimeValue>& into)
{
    if (line.value.isEmpty())
        return false;
    qsizetype at = 0;
    // "20240101,20240108" has 17 characters: the first comma is at 8, the second value runs from 9
    // to 17, and 18 ends the loop. The "<=" gives a trailing comma its empty last value, which
    // timeText declines.
    while (at <= line.value.size()) {
        qsizetype comma = line.value.indexOf(',', at);
        if (comma < 0)
            comma = line.value.size();
        std::optional<TimeValue> value = timeValueOf(line, line.value.sliced(at, comma - at));
        if (!value)
            return false;
        // Values already added stay in the list when a later one fails; the caller then gives up
        // the whole text, so they are not seen.
        into.push_back(std::move(*value));
        at = comma + 1;
    }
    return true;
}

// What kind of component a line stands in. The STANDARD and DAYLIGHT parts of a time zone count as
// zone too.
enum class Place { calendar, zone, item, alarm };

// The properties of one VTODO or VEVENT (or of one of its alarms) into `fields`.
bool readItemLine(const QuickLine& line, ComponentFields& fields)
{
    const QByteArrayView name = line.name;
    // Fills a slot from the first line of its name. Later ones are passed over unread, so a
    // malformed duplicate does not decline. False means that the first one could not be read.
    auto single = [&line](auto& slot, auto&& read) {
        if (slot)
            return true;  // the first one counts
        auto value = read(line);
        if (!value)
            return false;
        slot = std::move(*value);
        return true;
    };
    auto time = [](const QuickLine& l) { return timeValueOf(l, l.value); };
    auto textOf = [](const QuickLine& l) -> std::optional<QString> {
        ReadParameters parameters;
        if (!readParameters(l.parameters, parameters) || !parameters.tzid.isEmpty() || !parameters.value.isEmpty())
            return std::nullopt;
        return unescapedText(l.value);
    };
    // The first letter narrows the choice, so that a line is compared with a few names instead of
    // the full list. `fields` gathers lines until the item's END.
    switch (name.isEmpty() ? 0 : name[0]) {
    case 'C':
        if (name == "COMPLETED")
            return single(fields.completed, time);
        if (name == "CREATED")
            return single(fields.created, time);
        break;
    case 'D':
        if (name == "DTSTART")
            return single(fields.start, time);
        if (name == "DTEND")
            return single(fields.end, time);
        if (name == "DUE")
            return single(fields.due, time);
        if (name == "DURATION")
            return single(fields.durationSeconds, durationOf);
        if (name == "DESCRIPTION")
            return single(fields.description, textOf);
        break;
    case 'E':
        if (name == "EXDATE")
            return addTimeList(line, fields.excludedDates);
        // Shares its slot with X-ESTIMATED-DURATION below; whichever comes first in the item
        // counts.
        if (name == "ESTIMATED-DURATION")
            return single(fields.estimatedDurationSeconds, durationOf);
        break;
    case 'L':
        if (name == "LAST-MODIFIED")
            return single(fields.lastModified, time);
        break;
    case 'P':
        if (name == "PRIORITY") {
            return single(fields.priority, [](const QuickLine& l) -> std::optional<int> {
                if (!l.parameters.isEmpty() || !isDigits(l.value) || l.value.size() > 3)
                    return std::nullopt;
                return number(l.value);
            });
        }
        break;
    case 'R':
        if (name == "RRULE") {
            std::optional<icalrecurrencetype> rule = ruleOf(line);
            if (!rule || fields.rules.size() >= 16)
                return false;  // more rules than reading takes are libical's to cut
            fields.rules.push_back(*rule);
            return true;
        }
        if (name == "RDATE")
            return addTimeList(line, fields.extraDates);
        if (name == "RECURRENCE-ID")
            return single(fields.recurrenceId, time);
        break;
    case 'S':
        if (name == "SUMMARY")
            return single(fields.summary, textOf);
        if (name == "STATUS") {
            return single(fields.status, [](const QuickLine& l) {
                return l.parameters.isEmpty() ? statusOf(l.value) : std::nullopt;
            });
        }
        break;
    case 'U':
        if (name == "UID") {
            // The UID is a plain string and not an optional, so null stands for "not read yet".
            // That holds because textOf declines an empty value.
            if (!fields.uid.isNull())
                return true;
            std::optional<QString> uid = textOf(line);
            if (!uid)
                return false;
            fields.uid = *uid;
            return true;
        }
        if (name == "URL") {
            return single(fields.url, [](const QuickLine& l) -> std::optional<QString> {
                ReadParameters parameters;
                if (!readParameters(l.parameters, parameters) || !parameters.tzid.isEmpty() || !parameters.value.isEmpty()
                    || l.value.isEmpty())
                    return std::nullopt;
                // Taken as written: a URI value has no backslash escapes to undo, unlike the text
                // properties.
                return QString::fromUtf8(l.value);
            });
        }
        break;
    case 'X':
        if (name == "X-ESTIMATED-DURATION")
            return single(fields.estimatedDurationSeconds, durationOf);
        break;
    // A name without a case ends up with those that broke out above: the property is passed over
    // and the text goes on being read.
    default:
        break;
    }
    // Properties reading does not look at, and ones it does that libical reads as others.
    return !(name == "BEGIN" || name == "END");
}

// The alarm's first TRIGGER: a duration, or a moment with VALUE=DATE-TIME.
bool readAlarmLine(const QuickLine& line, std::optional<AlarmTrigger>& trigger)
{
    // Other properties of the alarm, and triggers after the first, are passed over without being
    // checked.
    if (line.name != "TRIGGER" || trigger)
        return true;
    ReadParameters parameters;
    if (!readParameters(line.parameters, parameters) || !parameters.tzid.isEmpty())
        return false;
    AlarmTrigger read;
    if (parameters.value == "DATE-TIME") {
        std::optional<TimeValue> at = timeValueOf(line, line.value);
        if (!at || at->isDate())
            return false;
        read.at = std::move(*at);
    } else if (parameters.value.isEmpty() || parameters.value == "DURATION") {
        QuickLine plain = line;
        // The parameters were checked above, so durationOf has just the value left to judge.
        plain.parameters = {};
        const std::optional<int> offset = durationOf(plain);
        if (!offset)
            return false;
        read.offset = *offset;
    } else {
        return false;
    }
    trigger = read;
    return true;
}

}  // namespace

std::optional<std::vector<ItemRecord>> quickItems(QByteArrayView text)
{
    // Durations and rules go to libical as C strings, which a zero byte would cut short.
    if (findChar(text, '\0', 0) >= 0)
        return std::nullopt;
    std::vector<ItemRecord> items;
    items.reserve(1);  // one item a file, as a rule
    // What is open, outermost first: at most a calendar, a zone or an item, and one part of it.
    constexpr std::size_t kMaxDepth = 3;
    // The names kept are literals and not views of the line: a folded BEGIN line lives in
    // `unfolded`, which the next folded line overwrites.
    Place open[kMaxDepth] = {};
    QByteArrayView openNames[kMaxDepth];  // literals: the names taken are known
    std::size_t depth = 0;
    ComponentFields fields;
    icalcomponent_kind kind = ICAL_NO_COMPONENT;
    std::vector<AlarmTrigger> alarms;
    std::optional<AlarmTrigger> trigger;
    bool ended = false;
    // Holds the joined text of a folded line, and views of that line point into it. It stays valid
    // until the next folded line is built.
    QByteArray unfolded;

    auto finishItem = [&] {
        fields.alarms = std::move(alarms);
        alarms.clear();
        // As fileItems groups them: overrides join the item with their UID, a second master stands alone.
        const bool isOverride = fields.recurrenceId.has_value();
        // Items without a UID are not joined to one another, and a VTODO does not join a VEVENT of
        // the same UID.
        auto same = std::find_if(items.begin(), items.end(), [&](const ItemRecord& item) {
            return !fields.uid.isEmpty() && item.uid == fields.uid && item.kind == kind;
        });
        if (same == items.end()) {
            items.push_back(ItemRecord{kind, fields.uid, std::nullopt, {}});
            // Adding may have moved the records, so the iterator is taken anew.
            same = items.end() - 1;
        }
        // An override may come before its master: the record then starts with no master, and the
        // master fills it when it is read. An override without a UID has nothing to join and takes
        // the master's place in a record of its own.
        if (isOverride && !fields.uid.isEmpty())
            same->overrides.push_back(std::move(fields));
        else if (!same->master)
            same->master = std::move(fields);
        else
            items.push_back(ItemRecord{kind, fields.uid, std::move(fields), {}});
        // Starts the next item empty; otherwise the first-one-counts rule would keep values of
        // this one.
        fields = ComponentFields();
    };

    qsizetype at = 0;
    while (at < text.size()) {
        // One content line: a physical line and the ones folded onto it.
        qsizetype newline = findChar(text, '\n', at);
        qsizetype next = newline < 0 ? text.size() : newline + 1;
        QByteArrayView line = text.sliced(at, (newline < 0 ? text.size() : newline) - at);
        if (line.endsWith('\r'))
            line.chop(1);
        // A line that starts with a space or tab continues the one before, and just that one
        // character is dropped: "SUMMARY:Buy mi" followed by " lk" reads "SUMMARY:Buy milk".
        if (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
            unfolded = line.toByteArray();
            while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
                newline = findChar(text, '\n', next);
                QByteArrayView more = text.sliced(next + 1, (newline < 0 ? text.size() : newline) - next - 1);
                if (more.endsWith('\r'))
                    more.chop(1);
                unfolded += more;
                next = newline < 0 ? text.size() : newline + 1;
            }
            line = unfolded;
        }
        // Set before the tests below, since several of them go on to the next line with continue.
        at = next;
        // Blank lines are accepted after END:VCALENDAR, but not before it.
        if (line.isEmpty()) {
            if (ended)
                continue;
            return std::nullopt;
        }
        // Content after the calendar's end declines, so a file with two calendars is left to
        // libical. So does a carriage return inside a line.
        if (ended || findChar(line, '\r', 0) >= 0)
            return std::nullopt;

        QuickLine content;
        if (!splitLine(line, content))
            return std::nullopt;
        if (content.name == "BEGIN" || content.name == "END") {
            if (!content.parameters.isEmpty())
                return std::nullopt;
            const QByteArrayView what = content.value;
            // The innermost open component. With nothing open the value is a mere filler, so the
            // branches below test the depth as well.
            const Place inside = depth == 0 ? Place::calendar : open[depth - 1];
            if (content.name == "BEGIN") {
                Place place = Place::calendar;
                QByteArrayView name;
                if (depth == 0) {
                    if (what != "VCALENDAR")
                        return std::nullopt;
                    name = "VCALENDAR";
                } else if (inside == Place::calendar && depth == 1 && (what == "VTODO" || what == "VEVENT")) {
                    // Kept until finishItem reads it at the item's END. One variable is enough,
                    // because no branch lets an item open inside another.
                    kind = what == "VTODO" ? ICAL_VTODO_COMPONENT : ICAL_VEVENT_COMPONENT;
                    place = Place::item;
                    name = what == "VTODO" ? "VTODO" : "VEVENT";
                } else if (inside == Place::calendar && depth == 1 && what == "VTIMEZONE") {
                    place = Place::zone;
                    name = "VTIMEZONE";
                } else if (inside == Place::zone && depth == 2 && (what == "STANDARD" || what == "DAYLIGHT")) {
                    place = Place::zone;
                    name = what == "STANDARD" ? "STANDARD" : "DAYLIGHT";
                } else if (inside == Place::item && depth == 2 && what == "VALARM") {
                    place = Place::alarm;
                    name = "VALARM";
                    // Otherwise an alarm without a trigger would take over the one before it.
                    trigger.reset();
                } else {
                    return std::nullopt;
                }
                // Stays within the arrays: each branch above asks for a depth of 0, 1 or 2.
                open[depth] = place;
                openNames[depth] = name;
                ++depth;
                continue;
            }
            // END: must close what is open, by its name.
            if (depth == 0 || openNames[depth - 1] != what)
                return std::nullopt;
            // `inside` was read before this step, so it still names the component being closed. An
            // alarm that had no trigger is not added.
            --depth;
            if (inside == Place::item)
                finishItem();
            else if (inside == Place::alarm && trigger)
                alarms.push_back(*trigger);
            if (depth == 0)
                ended = true;
            continue;
        }
        // A property before BEGIN:VCALENDAR has no component to belong to.
        if (depth == 0)
            return std::nullopt;
        switch (open[depth - 1]) {
        case Place::item:
            if (!readItemLine(content, fields))
                return std::nullopt;
            break;
        case Place::alarm:
            if (!readAlarmLine(content, trigger))
                return std::nullopt;
            break;
        // Properties of the calendar and of its time zones are not used. Zone rules in the file
        // have no effect, since a TZID is accepted only when the system knows it.
        case Place::calendar:
        case Place::zone:
            break;
        }
    }
    // Text cut off before END:VCALENDAR declines, even if whole items were read. A complete
    // calendar without items gives an empty list, which is not the same as none.
    if (!ended)
        return std::nullopt;
    return items;
}

}  // namespace mirn::platform::ical
