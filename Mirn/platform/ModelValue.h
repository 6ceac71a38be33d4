#pragma once

#include "platform/Date.h"
#include "platform/RawEnum.h"

#include <QJsonArray>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <variant>
#include <vector>

namespace mirn::platform {

// One stored value of a model property, as the store holds it in memory and in its column:
// absent, a Boolean, an integer (also a to-one relationship's key), a double (also a date, in
// seconds since 2001), a text (also a UUID and a JSON-coded value) or the keys of a to-many
// relationship.
using ModelValue = std::variant<std::monostate, bool, qint64, double, QString, std::vector<qint64>>;

// How a property is kept: one column per property.
enum class AttributeType {
    text,     // TEXT
    integer,  // INTEGER
    real,     // REAL
    boolean,  // INTEGER 0/1
    date,     // REAL, seconds since 2001-01-01
    uuid,     // TEXT, upper case without braces
    coded,    // TEXT holding compact JSON: lists and small value records
    toOne,    // INTEGER, the key of the related row
    toMany,   // TEXT, JSON array of the keys of the related rows
};

inline bool isRelationship(AttributeType type)
{
    return type == AttributeType::toOne || type == AttributeType::toMany;
}

// JSON coding of a value that a property keeps whole as one coded attribute. Specialise it with
//   static QJsonValue encode(const T&);
//   static std::optional<T> decode(const QJsonValue&);   // none for data of the wrong shape
template <class T>
struct ModelCoding;

template <>
struct ModelCoding<std::vector<double>> {
    static QJsonValue encode(const std::vector<double>& values);
    static std::optional<std::vector<double>> decode(const QJsonValue& json);
};

template <>
struct ModelCoding<std::vector<qint64>> {
    static QJsonValue encode(const std::vector<qint64>& values);
    static std::optional<std::vector<qint64>> decode(const QJsonValue& json);
};

template <>
struct ModelCoding<std::vector<Date>> {
    static QJsonValue encode(const std::vector<Date>& values);
    static std::optional<std::vector<Date>> decode(const QJsonValue& json);
};

template <>
struct ModelCoding<QStringList> {
    static QJsonValue encode(const QStringList& values);
    static std::optional<QStringList> decode(const QJsonValue& json);
};

namespace detail {
QString encodeJsonText(const QJsonValue& json);
// None when the text is not JSON; logs what it could not read.
std::optional<QJsonValue> decodeJsonText(const QString& text);
void logUndecodable(const QString& text);
QString uuidText(const QUuid& uuid);
}  // namespace detail

template <class E>
concept RawEnumeration = std::is_enum_v<E> && requires { RawValues<E>::table; };

template <class T>
concept ModelCoded = requires(const T& value, const QJsonValue& json) {
    { ModelCoding<T>::encode(value) } -> std::convertible_to<QJsonValue>;
    { ModelCoding<T>::decode(json) } -> std::convertible_to<std::optional<T>>;
};

// The mapping between an accessor's C++ type and its stored value.
template <class T>
struct ModelValueTraits;

template <>
struct ModelValueTraits<QString> {
    static constexpr AttributeType type = AttributeType::text;
    static constexpr bool isOptional = false;
    static ModelValue store(const QString& value) { return value; }
    static QString load(const ModelValue& value)
    {
        const auto* text = std::get_if<QString>(&value);
        return text ? *text : QString();
    }
};

template <>
struct ModelValueTraits<double> {
    static constexpr AttributeType type = AttributeType::real;
    static constexpr bool isOptional = false;
    static ModelValue store(double value) { return value; }
    static double load(const ModelValue& value)
    {
        if (const auto* number = std::get_if<double>(&value))
            return *number;
        if (const auto* integer = std::get_if<qint64>(&value))
            return static_cast<double>(*integer);
        return 0.0;
    }
};

template <>
struct ModelValueTraits<qint64> {
    static constexpr AttributeType type = AttributeType::integer;
    static constexpr bool isOptional = false;
    static ModelValue store(qint64 value) { return value; }
    static qint64 load(const ModelValue& value)
    {
        if (const auto* integer = std::get_if<qint64>(&value))
            return *integer;
        if (const auto* number = std::get_if<double>(&value))
            return static_cast<qint64>(*number);
        return 0;
    }
};

template <>
struct ModelValueTraits<bool> {
    static constexpr AttributeType type = AttributeType::boolean;
    static constexpr bool isOptional = false;
    static ModelValue store(bool value) { return value; }
    static bool load(const ModelValue& value)
    {
        if (const auto* flag = std::get_if<bool>(&value))
            return *flag;
        if (const auto* integer = std::get_if<qint64>(&value))
            return *integer != 0;
        return false;
    }
};

template <>
struct ModelValueTraits<Date> {
    static constexpr AttributeType type = AttributeType::date;
    static constexpr bool isOptional = false;
    static ModelValue store(Date value) { return value.timeIntervalSinceReferenceDate(); }
    static Date load(const ModelValue& value) { return Date(ModelValueTraits<double>::load(value)); }
};

template <>
struct ModelValueTraits<QUuid> {
    static constexpr AttributeType type = AttributeType::uuid;
    static constexpr bool isOptional = false;
    static ModelValue store(const QUuid& value) { return detail::uuidText(value); }
    static QUuid load(const ModelValue& value)
    {
        const auto* text = std::get_if<QString>(&value);
        return text ? QUuid::fromString(*text) : QUuid();
    }
};

// Enumerations are stored through their raw text; text that names no case reads as the first case.
template <RawEnumeration E>
struct ModelValueTraits<E> {
    static constexpr AttributeType type = AttributeType::text;
    static constexpr bool isOptional = false;
    static ModelValue store(E value) { return toRaw(value); }
    static std::optional<E> loadIfValid(const ModelValue& value)
    {
        const auto* text = std::get_if<QString>(&value);
        return text ? fromRaw<E>(*text) : std::nullopt;
    }
    static E load(const ModelValue& value)
    {
        if (auto parsed = loadIfValid(value))
            return *parsed;
        return RawValues<E>::table[0].first;
    }
};

// Lists and small records are kept whole as compact JSON text; data that does not read gives the
// type's empty value (and is logged).
template <ModelCoded T>
struct ModelValueTraits<T> {
    static constexpr AttributeType type = AttributeType::coded;
    static constexpr bool isOptional = false;
    static ModelValue store(const T& value)
    {
        const QJsonValue json = ModelCoding<T>::encode(value);
        // A value that cannot be coded is kept as no value.
        if (!json.isArray() && !json.isObject())
            return {};
        return detail::encodeJsonText(json);
    }
    static std::optional<T> loadIfValid(const ModelValue& value)
    {
        const auto* text = std::get_if<QString>(&value);
        if (!text || text->isEmpty())
            return std::nullopt;
        const auto json = detail::decodeJsonText(*text);
        if (!json)
            return std::nullopt;
        auto decoded = ModelCoding<T>::decode(*json);
        if (!decoded)
            detail::logUndecodable(*text);
        return decoded;
    }
    static T load(const ModelValue& value) { return loadIfValid(value).value_or(T{}); }
};

template <class T>
struct ModelValueTraits<std::optional<T>> {
    static constexpr AttributeType type = ModelValueTraits<T>::type;
    static constexpr bool isOptional = true;
    static ModelValue store(const std::optional<T>& value)
    {
        return value ? ModelValueTraits<T>::store(*value) : ModelValue();
    }
    static std::optional<T> load(const ModelValue& value)
    {
        if (std::holds_alternative<std::monostate>(value))
            return std::nullopt;
        if constexpr (requires { ModelValueTraits<T>::loadIfValid(value); })
            return ModelValueTraits<T>::loadIfValid(value);
        else
            return ModelValueTraits<T>::load(value);
    }
};

// The value a property holds when nothing (or NULL) is stored for it.
ModelValue emptyValue(AttributeType type, bool isOptional);
// The value converted to the in-memory form of `type` (an integer default of a real property
// becomes a double, and so on); absent stays absent.
ModelValue coerce(const ModelValue& value, AttributeType type);

}  // namespace mirn::platform
