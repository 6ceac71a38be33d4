/*
 * Turns pasted JSON into task drafts. parse finds the array of items and passes each one to draft,
 * which looks up members through the alias lists, takes minutes from intValue and hands a due text
 * to parseDate. A due text that is no date is kept as a phrase instead of being lost. Items that
 * give no draft are skipped, and a paste without a single draft yields nothing, so callers never
 * get an empty list.
 */
#include "reading/QuickAddJSONImport.h"

#include "reading/RuleText.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QVariant>

#include <algorithm>
#include <cmath>

namespace mirn::QuickAddJSONImport {

using platform::Date;

namespace {

// The order of an alias list is its priority: "title" wins over "task" when both hold usable text.
const QStringList& titleKeys()
{
    static const QStringList keys{QStringLiteral("title"), QStringLiteral("task"), QStringLiteral("name"),
                                  QStringLiteral("text")};
    return keys;
}

const QStringList& notesKeys()
{
    static const QStringList keys{QStringLiteral("notes"), QStringLiteral("note"), QStringLiteral("description"),
                                  QStringLiteral("details")};
    return keys;
}

const QStringList& minutesKeys()
{
    static const QStringList keys{QStringLiteral("minutes"),          QStringLiteral("duration"),
                                  QStringLiteral("durationMinutes"),  QStringLiteral("duration_minutes"),
                                  QStringLiteral("mins"),             QStringLiteral("estimate")};
    return keys;
}

const QStringList& dueKeys()
{
    static const QStringList keys{QStringLiteral("due"),      QStringLiteral("dueDate"), QStringLiteral("due_date"),
                                  QStringLiteral("deadline"), QStringLiteral("date"),    QStringLiteral("when")};
    return keys;
}

// The first alias whose value is a string with something left after trimming spaces and tabs.
std::optional<QString> firstText(const QJsonObject& object, const QStringList& keys)
{
    // A blank or non-string value does not end the search: a title of two spaces beside a task
    // "Call" gives "Call". The text is returned untrimmed.
    for (const QString& key : keys) {
        const QJsonValue value = object.value(key);
        if (value.isString() && !rules::trimmedSpacesAndTabs(value.toString()).isEmpty())
            return value.toString();
    }
    return std::nullopt;
}

// A group that does not read as an int becomes -1, which the range checks on hours, minutes and
// seconds reject.
int number(const QRegularExpressionMatch& match, int group)
{
    return rules::readInt(match.capturedView(group)).value_or(-1);
}

bool validTime(int hour, int minute, int second)
{
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Seconds since 1970 of a wall-clock time at a fixed offset from UTC.
std::optional<Date> atOffset(const QDate& day, int hour, int minute, int second, double fraction, int offsetSeconds)
{
    if (!day.isValid() || !validTime(hour, minute, second))
        return std::nullopt;
    // Counts whole days from 1970 and subtracts the offset, since a zone ahead of UTC reaches the
    // same wall-clock time earlier. For 1970-01-02 01:00:00 at +01:00 this is 86400 + 3600 - 3600
    // = 86400.
    const qint64 days = day.toJulianDay() - QDate(1970, 1, 1).toJulianDay();
    const double seconds = static_cast<double>(days) * 86400.0 + hour * 3600.0 + minute * 60.0 + second + fraction
        - offsetSeconds;
    return Date::fromTimeIntervalSince1970(seconds);
}

std::optional<Date> internetDateTime(QStringView text, bool fractional)
{
    static const rules::Pattern whole(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})"
                       "(?:Z|([+-])([0-9]{2}):?([0-9]{2}))$"),
        false);
    static const rules::Pattern withFraction(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(\\.[0-9]+)"
                       "(?:Z|([+-])([0-9]{2}):?([0-9]{2}))$"),
        false);
    const QRegularExpressionMatch match = (fractional ? withFraction : whole).match(text);
    if (!match.hasMatch())
        return std::nullopt;
    // The fraction takes group 7 in its pattern and pushes the zone sign to 8. With "Z" the sign
    // group captures nothing and the offset stays 0.
    const int zoneGroup = fractional ? 8 : 7;
    int offset = 0;
    if (match.hasCaptured(zoneGroup)) {
        const int hours = number(match, zoneGroup + 1);
        const int minutes = number(match, zoneGroup + 2);
        if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59)
            return std::nullopt;
        // "-05:30" gives -(18000 + 1800) = -19800 seconds.
        offset = (hours * 3600 + minutes * 60) * (match.capturedView(zoneGroup) == u"-" ? -1 : 1);
    }
    const double fraction = fractional ? rules::readRealNumber(match.capturedView(7)).value_or(0.0) : 0.0;
    return atOffset(QDate(number(match, 1), number(match, 2), number(match, 3)), number(match, 4), number(match, 5),
                    number(match, 6), fraction, offset);
}

std::optional<Date> localDateTime(QStringView text, const platform::Calendar& calendar)
{
    // The patterns are anchored at both ends, so at most one shape fits a text. One-digit parts
    // are accepted, as in "2024-3-5".
    static const rules::Pattern formats[] = {
        rules::Pattern(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})T([0-9]{1,2}):([0-9]{1,2}):([0-9]{1,2})$"),
                       false),
        rules::Pattern(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2}) ([0-9]{1,2}):([0-9]{1,2})$"), false),
        rules::Pattern(QStringLiteral("^([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})$"), false),
    };
    for (const rules::Pattern& format : formats) {
        const QRegularExpressionMatch match = format.match(text);
        if (!match.hasMatch())
            continue;
        const QDate day(number(match, 1), number(match, 2), number(match, 3));
        // The group count (6, 5 or 3) tells which shape matched; parts it does not have become 0,
        // so a bare date means midnight.
        const int groups = format.expression().captureCount();
        const int hour = groups >= 4 ? number(match, 4) : 0;
        const int minute = groups >= 5 ? number(match, 5) : 0;
        const int second = groups >= 6 ? number(match, 6) : 0;
        // The calendar would carry 30 February into March; such a text is no date.
        if (!day.isValid() || !validTime(hour, minute, second))
            return std::nullopt;
        platform::DateComponents components;
        components.year = day.year();
        components.month = day.month();
        components.day = day.day();
        components.hour = hour;
        components.minute = minute;
        components.second = second;
        return calendar.date(components);
    }
    return std::nullopt;
}

}  // namespace

std::optional<Date> parseDate(const QString& text, const platform::Calendar& calendar)
{
    // Texts with a zone are tried first and do not depend on the calendar. Without "Z" or an
    // offset, "2024-03-05T10:00:00" fails both and is read in the calendar's zone.
    const QStringView value = rules::trimmedSpacesAndTabs(text);
    if (auto date = internetDateTime(value, false))
        return date;
    if (auto date = internetDateTime(value, true))
        return date;
    return localDateTime(value, calendar);
}

std::optional<qint64> intValue(const QJsonObject& object, const QStringList& keys)
{
    // 2^63 as a double; a float at or beyond it (or below its negative) is outside the integer range.
    constexpr double kIntegerLimit = 9223372036854775808.0;
    for (const QString& key : keys) {
        const QJsonValue value = object.value(key);
        if (value.isDouble()) {
            const QVariant number = value.toVariant();
            // An integer is returned directly, because going through a double would lose exactness
            // above 2^53.
            if (number.typeId() == QMetaType::LongLong)
                return number.toLongLong();
            const double real = std::trunc(value.toDouble());
            // The upper bound is exclusive because 2^63 does not fit a qint64, while -2^63 does. A
            // value outside the range falls through to the next alias; 25.9 has already been
            // truncated to 25.
            if (std::isfinite(real) && real >= -kIntegerLimit && real < kIntegerLimit)
                return static_cast<qint64>(real);
        } else if (value.isString()) {
            if (const auto whole = rules::readWholeNumber(value.toString()))
                return whole;
        }
    }
    return std::nullopt;
}

std::optional<Draft> draft(const QJsonValue& item, const platform::Calendar& calendar)
{
    if (item.isString()) {
        const QString title = item.toString().trimmed();
        if (title.isEmpty())
            return std::nullopt;
        return Draft{title, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    }
    if (!item.isObject())
        return std::nullopt;

    const QJsonObject object = item.toObject();
    const auto rawTitle = firstText(object, titleKeys());
    if (!rawTitle)
        return std::nullopt;
    Draft result;
    result.title = rawTitle->trimmed();
    if (result.title.isEmpty())
        return std::nullopt;  // spaces and line breaks only; later aliases are not tried
    result.notes = firstText(object, notesKeys());
    // The clamp runs on the 64-bit value before the cast, so a huge number cannot overflow the
    // int: 5000 becomes 3000. Zero and negative values leave the minutes unset.
    if (const auto minutes = intValue(object, minutesKeys()); minutes && *minutes > 0)
        result.minutes = static_cast<int>(std::min<qint64>(*minutes, kMaxMinutes));
    if (const auto due = firstText(object, dueKeys())) {
        // Only one of the two fields is set: "2024-03-05" becomes a date, "next week" stays a
        // phrase.
        if (const auto date = parseDate(*due, calendar))
            result.due = date;
        else
            result.trailingDuePhrase = due;
    }
    return result;
}

std::optional<std::vector<Draft>> parse(const QString& text, const platform::Calendar& calendar)
{
    const QString trimmed = text.trimmed();
    // Ordinary typed lines leave here without reaching the JSON parser.
    if (!trimmed.startsWith(u'[') && !trimmed.startsWith(u'{'))
        return std::nullopt;

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return std::nullopt;

    QJsonArray items;
    if (document.isArray()) {
        items = document.array();
    } else if (document.isObject()) {
        const QJsonObject object = document.object();
        bool found = false;
        // The first key in this order that holds an array wins; a key with another kind of value
        // is passed over. An object without such a key is refused, even if it looks like a single
        // task.
        for (const char* key : {"tasks", "items", "list", "todos"}) {
            const QJsonValue value = object.value(QLatin1StringView(key));
            if (value.isArray()) {
                items = value.toArray();
                found = true;
                break;
            }
        }
        if (!found)
            return std::nullopt;
    } else {
        return std::nullopt;
    }

    std::vector<Draft> drafts;
    for (const QJsonValue& item : items) {
        // The cap counts drafts made, not items visited, so unusable items do not use it up.
        if (static_cast<int>(drafts.size()) >= kMaxDrafts)
            break;
        if (auto made = draft(item, calendar))
            drafts.push_back(std::move(*made));
    }
    if (drafts.empty())
        return std::nullopt;
    return drafts;
}

}  // namespace mirn::QuickAddJSONImport
