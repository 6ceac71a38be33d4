/*
 * Converts property values between their C++ form, JSON text and the stored variant. The
 * ModelCoding specialisations turn lists into JSON arrays and back, the detail functions turn that
 * JSON into column text, and ModelValueTraits in the header joins the two steps. Decoding reports
 * bad data as none and leaves the fallback to the caller. Separate functions supply the value for
 * a property with nothing stored and convert between numeric forms.
 */
#include "platform/ModelValue.h"

#include "platform/Logger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace mirn::platform {

namespace detail {

QString encodeJsonText(const QJsonValue& json)
{
    // QJsonDocument takes only an array or an object as its root, so any other value gives a null
    // string.
    QJsonDocument document;
    if (json.isArray())
        document = QJsonDocument(json.toArray());
    else if (json.isObject())
        document = QJsonDocument(json.toObject());
    else
        return QString();
    return QString::fromUtf8(document.toJson(QJsonDocument::Compact));
}

std::optional<QJsonValue> decodeJsonText(const QString& text)
{
    // Empty text is a parse error too and would be logged; loadIfValid turns it away before
    // calling this.
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        logUndecodable(text);
        return std::nullopt;
    }
    if (document.isArray())
        return QJsonValue(document.array());
    return QJsonValue(document.object());
}

void logUndecodable(const QString& text)
{
    Logger(QStringLiteral("Store")).error("decode: stored value unreadable, using the empty value: %{private}s", text);
}

// QUuid writes lower case by itself. Key comparisons store their operand through this function
// too, so stored and compared UUIDs share one spelling.
QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace detail

namespace {

// All or nothing: a single element that is not a number, or that `read` refuses, rejects the whole
// list. [1, "a"] gives none, while [] gives an empty vector.
template <class T, class Read>
std::optional<std::vector<T>> decodeArray(const QJsonValue& json, Read read)
{
    if (!json.isArray())
        return std::nullopt;
    std::vector<T> values;
    const QJsonArray array = json.toArray();
    values.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& element : array) {
        if (!element.isDouble())
            return std::nullopt;
        auto value = read(element.toDouble());
        if (!value)
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

}  // namespace

QJsonValue ModelCoding<std::vector<double>>::encode(const std::vector<double>& values)
{
    QJsonArray array;
    for (double value : values)
        array.append(value);
    return array;
}

std::optional<std::vector<double>> ModelCoding<std::vector<double>>::decode(const QJsonValue& json)
{
    return decodeArray<double>(json, [](double value) { return std::optional<double>(value); });
}

QJsonValue ModelCoding<std::vector<qint64>>::encode(const std::vector<qint64>& values)
{
    QJsonArray array;
    for (qint64 value : values)
        array.append(value);
    return array;
}

std::optional<std::vector<qint64>> ModelCoding<std::vector<qint64>>::decode(const QJsonValue& json)
{
    return decodeArray<qint64>(json, [](double value) -> std::optional<qint64> {
        // Only integral numbers read as integers.
        if (std::trunc(value) != value || std::abs(value) > 9007199254740992.0)
            return std::nullopt;
        // The checks above make this cast exact: 3.0 becomes 3, while 2.5 and magnitudes beyond
        // 2^53, where doubles start to skip integers, have already been refused.
        return static_cast<qint64>(value);
    });
}

QJsonValue ModelCoding<std::vector<Date>>::encode(const std::vector<Date>& values)
{
    // Each date becomes its number of seconds, the same form a single date attribute is stored in.
    QJsonArray array;
    for (Date value : values)
        array.append(value.timeIntervalSinceReferenceDate());
    return array;
}

std::optional<std::vector<Date>> ModelCoding<std::vector<Date>>::decode(const QJsonValue& json)
{
    return decodeArray<Date>(json, [](double value) { return std::optional<Date>(Date(value)); });
}

QJsonValue ModelCoding<QStringList>::encode(const QStringList& values)
{
    return QJsonArray::fromStringList(values);
}

std::optional<QStringList> ModelCoding<QStringList>::decode(const QJsonValue& json)
{
    if (!json.isArray())
        return std::nullopt;
    QStringList values;
    for (const QJsonValue& element : json.toArray()) {
        if (!element.isString())
            return std::nullopt;
        values.append(element.toString());
    }
    return values;
}

ModelValue emptyValue(AttributeType type, bool isOptional)
{
    if (isOptional || type == AttributeType::toOne)
        return {};
    switch (type) {
    case AttributeType::text:
    case AttributeType::uuid:
        return QString();
    // loadIfValid takes empty text as no value without logging it, so a coded property then loads
    // as T{}.
    case AttributeType::coded:
        return QString();
    case AttributeType::integer:
        return qint64{0};
    case AttributeType::real:
    case AttributeType::date:
        return 0.0;
    case AttributeType::boolean:
        return false;
    case AttributeType::toMany:
        return std::vector<qint64>();
    case AttributeType::toOne:
        break;
    }
    return {};
}

ModelValue coerce(const ModelValue& value, AttributeType type)
{
    // Has to come before the switch: the load functions would turn an absent value into 0 or
    // false.
    if (std::holds_alternative<std::monostate>(value))
        return value;
    switch (type) {
    case AttributeType::real:
    case AttributeType::date:
        // An integer 0 becomes 0.0 here; a value that is neither double nor integer also becomes
        // 0.0.
        return ModelValueTraits<double>::load(value);
    case AttributeType::integer:
    case AttributeType::toOne:
        // A double loses its fraction, so 2.7 becomes 2.
        return ModelValueTraits<qint64>::load(value);
    case AttributeType::boolean:
        return ModelValueTraits<bool>::load(value);
    case AttributeType::text:
    case AttributeType::uuid:
    case AttributeType::coded:
    case AttributeType::toMany:
        break;
    }
    // These types come back as they were given, without a check that the value matches the type.
    return value;
}

}  // namespace mirn::platform
