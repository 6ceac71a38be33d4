#pragma once

#include "platform/Date.h"
#include "platform/RawEnum.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>
#include <stdexcept>

// JSON coding with the strict rules of the stored formats: a Bool only from true/false, an integer
// only from an integral number, a string only from a string; a missing required key is an error and
// unknown keys are ignored; absent optionals are omitted; UUIDs are written upper case; dates are
// numbers of seconds since 2001-01-01 unless a format asks for 1970; non-finite numbers are refused.
namespace mirn::platform::json {

enum class DateEpoch { referenceDate2001, unix1970 };

class DecodingError : public std::runtime_error {
public:
    DecodingError(const QString& codingPath, const QString& reason);
    const QString& codingPath() const { return codingPath_; }
    const QString& reason() const { return reason_; }
    QString description() const;  // "<path>: <reason>"

private:
    QString codingPath_;
    QString reason_;
};

class EncodingError : public std::runtime_error {
public:
    explicit EncodingError(const QString& description);
    QString description() const { return QString::fromUtf8(what()); }
};

// Strict conversions of one value; `path` names it in errors.
bool toBool(const QJsonValue& value, const QString& path);
qint64 toInt(const QJsonValue& value, const QString& path);
double toDouble(const QJsonValue& value, const QString& path);
QString toString(const QJsonValue& value, const QString& path);
Date toDate(const QJsonValue& value, const QString& path, DateEpoch epoch = DateEpoch::referenceDate2001);
QUuid toUuid(const QJsonValue& value, const QString& path);
QJsonObject toObject(const QJsonValue& value, const QString& path);
QJsonArray toArray(const QJsonValue& value, const QString& path);
QStringList toStringList(const QJsonValue& value, const QString& path);
template <class E>
E toEnum(const QJsonValue& value, const QString& path);

// Values to write. fromDouble throws EncodingError for NaN and infinities.
QJsonValue fromDouble(double value);
QJsonValue fromDate(Date date, DateEpoch epoch = DateEpoch::referenceDate2001);
QJsonValue fromUuid(const QUuid& uuid);

// Reads the keys of one JSON object.
class ObjectReader {
public:
    explicit ObjectReader(QJsonObject object, QString codingPath = {});
    // Throws when the value is not an object.
    static ObjectReader of(const QJsonValue& value, const QString& codingPath = {});

    const QJsonObject& object() const { return object_; }
    const QString& codingPath() const { return codingPath_; }
    QString pathOf(const QString& key) const;
    // Present and not null.
    bool contains(const QString& key) const;
    // The value of a required key; throws when missing or null.
    QJsonValue required(const QString& key) const;

    bool decodeBool(const QString& key) const { return toBool(required(key), pathOf(key)); }
    qint64 decodeInt(const QString& key) const { return toInt(required(key), pathOf(key)); }
    double decodeDouble(const QString& key) const { return toDouble(required(key), pathOf(key)); }
    QString decodeString(const QString& key) const { return toString(required(key), pathOf(key)); }
    Date decodeDate(const QString& key, DateEpoch epoch = DateEpoch::referenceDate2001) const
    {
        return toDate(required(key), pathOf(key), epoch);
    }
    QUuid decodeUuid(const QString& key) const { return toUuid(required(key), pathOf(key)); }
    QStringList decodeStringList(const QString& key) const { return toStringList(required(key), pathOf(key)); }
    QJsonArray decodeArray(const QString& key) const { return toArray(required(key), pathOf(key)); }
    ObjectReader nested(const QString& key) const { return of(required(key), pathOf(key)); }
    template <class E>
    E decodeEnum(const QString& key) const { return toEnum<E>(required(key), pathOf(key)); }

    // Optional keys: none when missing or null, an error when present with the wrong type.
    std::optional<bool> decodeBoolIfPresent(const QString& key) const;
    std::optional<qint64> decodeIntIfPresent(const QString& key) const;
    std::optional<double> decodeDoubleIfPresent(const QString& key) const;
    std::optional<QString> decodeStringIfPresent(const QString& key) const;
    std::optional<Date> decodeDateIfPresent(const QString& key, DateEpoch epoch = DateEpoch::referenceDate2001) const;
    std::optional<QUuid> decodeUuidIfPresent(const QString& key) const;
    std::optional<QStringList> decodeStringListIfPresent(const QString& key) const;
    template <class E>
    std::optional<E> decodeEnumIfPresent(const QString& key) const
    {
        if (!contains(key))
            return std::nullopt;
        return toEnum<E>(object_.value(key), pathOf(key));
    }

private:
    QJsonObject object_;
    QString codingPath_;
};

// Builds one JSON object. Setters of optionals skip an absent value.
class ObjectWriter {
public:
    void set(const QString& key, bool value) { object_.insert(key, value); }
    void set(const QString& key, int value) { object_.insert(key, value); }
    void set(const QString& key, qint64 value) { object_.insert(key, value); }
    void set(const QString& key, double value) { object_.insert(key, fromDouble(value)); }
    void set(const QString& key, const QString& value) { object_.insert(key, value); }
    void set(const QString& key, const char* value) = delete;
    void set(const QString& key, Date value, DateEpoch epoch = DateEpoch::referenceDate2001)
    {
        object_.insert(key, fromDate(value, epoch));
    }
    void set(const QString& key, const QUuid& value) { object_.insert(key, fromUuid(value)); }
    void set(const QString& key, const QStringList& value);
    void set(const QString& key, const QJsonValue& value) { object_.insert(key, value); }
    template <class E>
        requires std::is_enum_v<E>
    void set(const QString& key, E value) { object_.insert(key, toRaw(value)); }

    template <class T>
    void setIfPresent(const QString& key, const std::optional<T>& value)
    {
        if (value)
            set(key, *value);
    }
    void setIfPresent(const QString& key, const std::optional<Date>& value, DateEpoch epoch)
    {
        if (value)
            set(key, *value, epoch);
    }

    const QJsonObject& object() const { return object_; }

private:
    QJsonObject object_;
};

// Parses a whole document (an object, an array or a single value); throws DecodingError with the
// parser's reason and offset when the text is malformed or empty.
QJsonValue parse(const QByteArray& data);
// Compact UTF-8 text of a value, numbers as their shortest round-trip text (a whole number without a
// fraction: 3.0 is written "3"). Throws EncodingError when the value holds a non-finite number.
QByteArray serialize(const QJsonValue& value);

// The shortest text that reads back to the same double, in plain or exponent form, whichever is
// shorter ("0.1", "3", "1.765e+09", "1e+300").
QString shortestDoubleText(double value);
// The default double text: the shortest round-trip digits, in decimal with ".0" on a whole number
// ("3.0", "0.25", "-0.0"), in exponent form below 1e-4 and above 2^54 ("1e-05", "1e+21").
QString defaultDoubleText(double value);
// Upper-case UUID text without braces.
QString uuidText(const QUuid& uuid);

template <class E>
E toEnum(const QJsonValue& value, const QString& path)
{
    const QString raw = toString(value, path);
    if (auto parsed = fromRaw<E>(raw))
        return *parsed;
    throw DecodingError(path, QStringLiteral("cannot initialize from invalid raw value \"%1\"").arg(raw));
}

}  // namespace mirn::platform::json
