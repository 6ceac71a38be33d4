/*
 * Keeps per-date overrides of the weekly hours in the defaults store and answers questions about
 * them. Loading goes from the stored bytes through fromJson to pruned, so days before today are
 * left out of the result; saving goes through toJson to the store. Decoding and encoding errors
 * are caught and logged here, so callers see an empty set or false instead of an exception. The
 * text day key serves both as the map's sort order and as the source of the calendar date.
 */
#include "model/AvailabilityExceptions.h"

#include "model/WeeklyAvailability.h"
#include "platform/Json.h"
#include "platform/Logger.h"

#include <limits>

namespace mirn {

namespace json = platform::json;

namespace {

// A function-local static is constructed on first use, so it does not depend on the order in which
// globals of different source files are initialized.
const platform::Logger& availabilityExceptionsLog()
{
    static const platform::Logger instance(QStringLiteral("Availability"));
    return instance;
}

// An optional sign and decimal digits that fit a 64-bit integer; anything else is no integer.
std::optional<qint64> decimalInteger(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    const bool negative = text[0] == QLatin1Char('-');
    if (text[0] == QLatin1Char('+') || negative)
        ++i;
    // A sign with no digit after it is no number.
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests for overflow before multiplying, since signed overflow is undefined. With value
        // 922337203685477580 a digit 7 still fits and gives the largest qint64, while for a digit
        // 8 the limit drops to 922337203685477579 and the text is refused.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

std::optional<int> asInt(qint64 value)
{
    // Without this check the cast would turn a large number into a different, plausible-looking
    // int.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

const AvailabilityExceptions& AvailabilityExceptions::empty()
{
    static const AvailabilityExceptions none;
    return none;
}

AvailabilityExceptions AvailabilityExceptions::load(platform::Date today, const platform::Calendar& calendar,
                                                    const platform::DefaultsStore& store)
{
    const QString key = QString::fromLatin1(kDefaultsKey);
    const std::optional<QByteArray> data = store.data(key);
    if (!data)
        return empty();
    try {
        bool bounded = false;
        AvailabilityExceptions exceptions = fromJson(json::parse(*data), {}, &bounded);
        // Bounded minutes do not make the load fail: the corrected overrides are used and the log
        // records that it happened.
        if (bounded)
            availabilityExceptionsLog().error("load: minutes outside the day range were bounded key=%{public}s", key);
        // Pruning affects the returned copy; the store keeps the older days until a later save
        // replaces them.
        return exceptions.pruned(calendar.dayKey(today));
    } catch (const json::DecodingError& error) {
        availabilityExceptionsLog().error("load: undecodable, using none key=%{public}s reason=%{public}s", key, error.description());
        return empty();
    }
}

bool AvailabilityExceptions::save(platform::DefaultsStore& store) const
{
    try {
        // The JSON is produced before setData is entered, so an encoding error leaves the
        // previously stored value in place.
        store.setData(QString::fromLatin1(kDefaultsKey), json::serialize(toJson()));
        return true;
    } catch (const json::EncodingError& error) {
        availabilityExceptionsLog().error("save: cannot encode the exceptions reason=%{public}s", error.description());
        return false;
    }
}

AvailabilityExceptions AvailabilityExceptions::pruned(const QString& dayKey) const
{
    AvailabilityExceptions kept;
    // Text order equals date order because the keys are zero-padded: "2024-09-30" sorts before
    // "2024-10-01", whereas "2024-9-30" would sort after it. An entry for dayKey itself is kept.
    for (auto it = days.lower_bound(dayKey); it != days.end(); ++it)
        kept.days.insert(*it);
    return kept;
}

std::optional<platform::Date> AvailabilityExceptions::date(const QString& dayKey, const platform::Calendar& calendar)
{
    std::vector<qint64> numbers;
    for (QStringView field : QStringView(dayKey).split(QLatin1Char('-'), Qt::SkipEmptyParts)) {
        // A field that is no integer adds nothing, so "2024-03-xx" yields two numbers and fails
        // the count check below.
        if (auto number = decimalInteger(field))
            numbers.push_back(*number);
    }
    if (numbers.size() != 3)
        return std::nullopt;
    const std::optional<int> year = asInt(numbers[0]);
    const std::optional<int> month = asInt(numbers[1]);
    const std::optional<int> day = asInt(numbers[2]);
    if (!year || !month || !day)
        return std::nullopt;
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    return calendar.date(components);
}

bool AvailabilityExceptions::differsFromWeek(const QString& dayKey, const DayAvailability& day, const WeeklyAvailability& week,
                                             const platform::Calendar& calendar)
{
    // The qualified name is needed because the local variable `date` already hides the static
    // function inside its own initializer.
    const std::optional<platform::Date> date = AvailabilityExceptions::date(dayKey, calendar);
    if (!date)
        return false;
    return day != week.days[static_cast<std::size_t>(WeeklyAvailability::index(calendar.weekday(*date)))];
}

AvailabilityExceptions AvailabilityExceptions::settingEdge(qint64 edgeMinute, platform::Date date,
                                                           const platform::Calendar& calendar) const
{
    AvailabilityExceptions result = *this;
    // find is used because operator[] would add an override for a date that has none. With no
    // entry, or an entry without an edge, the copy is returned unchanged.
    const auto found = result.days.find(calendar.dayKey(date));
    if (found != result.days.end() && found->second.edgeMinute)
        found->second.edgeMinute = edgeMinute;
    return result;
}

QJsonObject AvailabilityExceptions::toJson() const
{
    QJsonObject dayObjects;
    for (const auto& [key, day] : days)
        dayObjects.insert(key, day.toJson());
    QJsonObject object;
    object.insert(QStringLiteral("days"), dayObjects);
    return object;
}

AvailabilityExceptions AvailabilityExceptions::fromJson(const QJsonValue& value, const QString& codingPath, bool* bounded)
{
    const json::ObjectReader reader = json::ObjectReader::of(value, codingPath);
    const json::ObjectReader dayReader = reader.nested(QStringLiteral("days"));
    AvailabilityExceptions exceptions;
    const QJsonObject& dayObjects = dayReader.object();
    for (auto it = dayObjects.begin(); it != dayObjects.end(); ++it)
        exceptions.days.emplace(it.key(), DayAvailability::fromJson(it.value(), dayReader.pathOf(it.key()), bounded));
    return exceptions;
}

}  // namespace mirn
