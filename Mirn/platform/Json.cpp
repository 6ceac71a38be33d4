/*
 * Converts between QJsonValue and C++ values strictly: a wrong type, a fractional or oversized
 * integer or a malformed UUID raises DecodingError instead of becoming a default value. The
 * converters take the path of the value they read, and ObjectReader builds these paths from its
 * own path and the key, so an error can name its place. Text comes in through parse and goes out
 * through serialize, which first walks the value and throws EncodingError for a non-finite number.
 * The two number formatters both write the fewest digits that read back to the same double, but
 * differ in layout.
 */
#include "platform/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace mirn::platform::json {

namespace {

// Worded to fit the sentence in mismatch, as in "expected to decode Int but found a string
// instead".
QString kindOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a Bool");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("a dictionary");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("nothing");
}

// Callers rely on this not returning: the code after their type check reads the value as the
// checked type.
[[noreturn]] void mismatch(const QJsonValue& value, const QString& path, const char* expected)
{
    throw DecodingError(path, QStringLiteral("expected to decode %1 but found %2 instead")
                                  .arg(QLatin1String(expected), kindOf(value)));
}

// For example "tags" and 2 give "tags[2]".
QString elementPath(const QString& path, qsizetype index)
{
    return QStringLiteral("%1[%2]").arg(path).arg(index);
}

// Exactly the 36-character form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX", either case.
bool isPlainUuidText(const QString& text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Groups of 8, 4, 4, 4 and 12 digits put the hyphens at 8, 13, 18 and 23.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != QLatin1Char('-'))
                return false;
        } else if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))
                       || (c >= QLatin1Char('A') && c <= QLatin1Char('F')))) {
            return false;
        }
    }
    return true;
}

// Needed because Qt writes a non-finite number as null without reporting an error. Goes depth
// first and throws at the first such number, naming its path.
void refuseNonFinite(const QJsonValue& value, const QString& path)
{
    switch (value.type()) {
    case QJsonValue::Double:
        if (!std::isfinite(value.toDouble()))
            throw EncodingError(QStringLiteral("%1: unable to encode the non-finite number %2 in JSON")
                                    .arg(path.isEmpty() ? QStringLiteral("<root>") : path, shortestDoubleText(value.toDouble())));
        break;
    case QJsonValue::Array: {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i)
            refuseNonFinite(array.at(i), elementPath(path, i));
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // A key of the top object stands alone in the path; deeper keys are joined with a point.
        for (auto it = object.begin(); it != object.end(); ++it)
            refuseNonFinite(it.value(), path.isEmpty() ? it.key() : path + QLatin1Char('.') + it.key());
        break;
    }
    default:
        break;
    }
}

// A finite double as d1.d2d3... x 10^exponent with the fewest digits that read back to it.
struct ShortestDigits {
    bool negative = false;
    QByteArray digits;  // no trailing zeros; "0" for zero
    int exponent = 0;
};

// Expects a finite value. Without a precision, to_chars gives the shortest text that reads back
// exactly: 1234.5 becomes "1.2345e+03", which is split into the digits "12345" and the exponent 3.
ShortestDigits shortestDigits(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    ShortestDigits out;
    const char* p = buffer;
    if (*p == '-') {
        out.negative = true;
        ++p;
    }
    for (; p < result.ptr && *p != 'e'; ++p) {
        if (*p != '.')
            out.digits.append(*p);
    }
    if (p < result.ptr && *p == 'e') {
        // The text is not terminated, so read the exponent within its bounds only.
        ++p;
        const bool negativeExponent = p < result.ptr && *p == '-';
        // The sign is taken off by hand because from_chars does not accept a plus.
        if (p < result.ptr && (*p == '-' || *p == '+'))
            ++p;
        std::from_chars(p, result.ptr, out.exponent);
        if (negativeExponent)
            out.exponent = -out.exponent;
    }
    // One digit always stays, so zero remains "0".
    while (out.digits.size() > 1 && out.digits.endsWith('0'))
        out.digits.chop(1);
    return out;
}

}  // namespace

// what() carries the same text as description(), while path and reason are also kept apart for
// callers that need only one of them.
DecodingError::DecodingError(const QString& codingPath, const QString& reason)
    : std::runtime_error((codingPath.isEmpty() ? reason : codingPath + QStringLiteral(": ") + reason).toStdString()),
      codingPath_(codingPath), reason_(reason)
{
}

QString DecodingError::description() const
{
    return codingPath_.isEmpty() ? reason_ : codingPath_ + QStringLiteral(": ") + reason_;
}

EncodingError::EncodingError(const QString& description) : std::runtime_error(description.toStdString()) {}

bool toBool(const QJsonValue& value, const QString& path)
{
    if (!value.isBool())
        mismatch(value, path, "Bool");
    return value.toBool();
}

// Accepts whole numbers in the range of qint64, however they are written; anything else throws, so
// nothing is rounded or cut off.
qint64 toInt(const QJsonValue& value, const QString& path)
{
    if (!value.isDouble())
        mismatch(value, path, "Int");
    // Two different fallbacks agree only when the number converts exactly, which also keeps large
    // integers that were parsed as integers (a double would round them).
    const qint64 first = value.toInteger(0);
    // For 3.5 the calls give 0 and 1, which differ, so it is refused. A real 0 gives 0 twice; with
    // one fallback it would look the same as a failure.
    const qint64 second = value.toInteger(1);
    if (first == second)
        return first;
    const double number = value.toDouble();
    // Only picks the message: 3.5 has a fraction, while 1e300 is whole but too large.
    if (std::trunc(number) != number)
        throw DecodingError(path, QStringLiteral("parsed JSON number <%1> is not a whole number").arg(shortestDoubleText(number)));
    throw DecodingError(path, QStringLiteral("parsed JSON number <%1> does not fit in Int").arg(shortestDoubleText(number)));
}

double toDouble(const QJsonValue& value, const QString& path)
{
    if (!value.isDouble())
        mismatch(value, path, "Double");
    return value.toDouble();
}

QString toString(const QJsonValue& value, const QString& path)
{
    if (!value.isString())
        mismatch(value, path, "String");
    return value.toString();
}

// The number itself does not tell its epoch. Reader and writer must pass the same one, or the date
// shifts by the distance between the two epochs.
Date toDate(const QJsonValue& value, const QString& path, DateEpoch epoch)
{
    if (!value.isDouble())
        mismatch(value, path, "Date");
    const double seconds = value.toDouble();
    return epoch == DateEpoch::unix1970 ? Date::fromTimeIntervalSince1970(seconds) : Date(seconds);
}

QUuid toUuid(const QJsonValue& value, const QString& path)
{
    if (!value.isString())
        mismatch(value, path, "UUID");
    const QString text = value.toString();
    // Checked first because QUuid::fromString also takes text in braces and reports failure only
    // as a null UUID. The text of the all-zero UUID passes and is a legitimate value here.
    if (!isPlainUuidText(text))
        throw DecodingError(path, QStringLiteral("attempted to decode UUID from invalid UUID string"));
    return QUuid::fromString(text);
}

QJsonObject toObject(const QJsonValue& value, const QString& path)
{
    if (!value.isObject())
        mismatch(value, path, "Dictionary");
    return value.toObject();
}

QJsonArray toArray(const QJsonValue& value, const QString& path)
{
    if (!value.isArray())
        mismatch(value, path, "Array");
    return value.toArray();
}

// The first element that is not a string ends the reading, and the error names its index.
QStringList toStringList(const QJsonValue& value, const QString& path)
{
    const QJsonArray array = toArray(value, path);
    QStringList list;
    list.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i)
        list.append(toString(array.at(i), elementPath(path, i)));
    return list;
}

// Refuses NaN and infinities when the value is made, but knows no path; serialize finds those that
// were put in by other ways and names where they are.
QJsonValue fromDouble(double value)
{
    if (!std::isfinite(value))
        throw EncodingError(QStringLiteral("unable to encode the non-finite number %1 in JSON").arg(shortestDoubleText(value)));
    return QJsonValue(value);
}

// Goes through fromDouble, so a date whose interval is not finite throws too.
QJsonValue fromDate(Date date, DateEpoch epoch)
{
    return fromDouble(epoch == DateEpoch::unix1970 ? date.timeIntervalSince1970() : date.timeIntervalSinceReferenceDate());
}

QJsonValue fromUuid(const QUuid& uuid)
{
    return uuidText(uuid);
}

ObjectReader::ObjectReader(QJsonObject object, QString codingPath)
    : object_(std::move(object)), codingPath_(std::move(codingPath))
{
}

// Throws DecodingError at the given path when the value is not an object.
ObjectReader ObjectReader::of(const QJsonValue& value, const QString& codingPath)
{
    return ObjectReader(toObject(value, codingPath), codingPath);
}

// For example "theme" inside "settings" gives "settings.theme"; with an empty path the key stands
// alone.
QString ObjectReader::pathOf(const QString& key) const
{
    return codingPath_.isEmpty() ? key : codingPath_ + QLatin1Char('.') + key;
}

// A key with the value null counts as absent, which makes the IfPresent methods return nullopt for
// it.
bool ObjectReader::contains(const QString& key) const
{
    const auto it = object_.constFind(key);
    return it != object_.constEnd() && !it->isNull();
}

// Missing and null both throw, but with different reasons, so the message tells which of the two
// the data has.
QJsonValue ObjectReader::required(const QString& key) const
{
    const auto it = object_.constFind(key);
    if (it == object_.constEnd())
        throw DecodingError(pathOf(key), QStringLiteral("no value associated with key \"%1\"").arg(key));
    if (it->isNull())
        throw DecodingError(pathOf(key), QStringLiteral("expected a value but found null instead"));
    return *it;
}

// This and the other IfPresent methods return nullopt only for a missing or null key. A value of
// the wrong type still throws, so damaged data is not mistaken for an absent setting.
std::optional<bool> ObjectReader::decodeBoolIfPresent(const QString& key) const
{
    if (!contains(key))
        return std::nullopt;
    return toBool(object_.value(key), pathOf(key));
}

std::optional<qint64> ObjectReader::decodeIntIfPresent(const QString& key) const
{
    if (!contains(key))
        return std::nullopt;
    return toInt(object_.value(key), pathOf(key));
}

std::optional<double> ObjectReader::decodeDoubleIfPresent(const QString& key) const
{
    if (!contains(key))
        return std::nullopt;
    return toDouble(object_.value(key), pathOf(key));
}

std::optional<QString> ObjectReader::decodeStringIfPresent(const QString& key) const
{
    if (!contains(key))
        return std::nullopt;
    return toString(object_.value(key), pathOf(key));
}

std::optional<Date> ObjectReader::decodeDateIfPresent(const QString& key, DateEpoch epoch) const
{
    if (!contains(key))
        return std::nullopt;
    return toDate(object_.value(key), pathOf(key), epoch);
}

std::optional<QUuid> ObjectReader::decodeUuidIfPresent(const QString& key) const
{
    if (!contains(key))
        return std::nullopt;
    return toUuid(object_.value(key), pathOf(key));
}

// An empty array gives an empty list, not nullopt.
std::optional<QStringList> ObjectReader::decodeStringListIfPresent(const QString& key) const
{
    if (!contains(key))
        return std::nullopt;
    return toStringList(object_.value(key), pathOf(key));
}

// Replaces an earlier value of the key. An empty list is written as an empty array and not left
// out.
void ObjectWriter::set(const QString& key, const QStringList& value)
{
    object_.insert(key, QJsonArray::fromStringList(value));
}

// Throws DecodingError with an empty path for text that is not exactly one JSON value, empty input
// included.
QJsonValue parse(const QByteArray& data)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        return document.array();
    }

    // The document parser takes only an object or an array at the top; a single value (a number,
    // a string, true, false or null) is read as the one element of an array around it.
    const QByteArray trimmed = data.trimmed();
    // Text that begins like an object or array has already failed as such, so it keeps its first
    // error; wrapping it would only move the offset.
    const bool scalar = !trimmed.isEmpty() && trimmed.front() != '{' && trimmed.front() != '[';
    if (scalar) {
        QJsonParseError wrappedError{};
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + data + ']', &wrappedError);
        if (wrappedError.error != QJsonParseError::NoError) {
            // The added bracket shifts positions by one, so offset 4 in the wrapped text is 3 in
            // the data. The clamp covers errors reported at the brackets themselves.
            const int offset = std::clamp(wrappedError.offset - 1, 0, static_cast<int>(data.size()));
            throw DecodingError({}, QStringLiteral("the given data was not valid JSON: %1 at offset %2")
                                        .arg(wrappedError.errorString())
                                        .arg(offset));
        }
        if (wrapped.array().size() != 1)  // "1, 2"
            throw DecodingError({}, QStringLiteral("the given data was not valid JSON: more than one value at the top level"));
        return wrapped.array().at(0);
    }
    throw DecodingError({}, QStringLiteral("the given data was not valid JSON: %1 at offset %2")
                                .arg(error.errorString())
                                .arg(error.offset));
}

QByteArray serialize(const QJsonValue& value)
{
    // Done before any text is produced, so the caller gets either complete JSON or an exception.
    refuseNonFinite(value, {});
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // A single value is written as the element of a one-element array, without the brackets.
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    // For example "[3.5]" has 5 bytes, and the 3 from index 1 on are "3.5".
    return text.mid(1, text.size() - 2);
}

// Leaves the layout to to_chars, which takes the shorter of plain and exponent form: 0.1 stays
// "0.1", but 100000 becomes "1e+05". Whole numbers get no ".0" here, unlike in defaultDoubleText.
QString shortestDoubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminating zero, so the length comes from the end pointer.
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// Chooses the layout by magnitude and not by length, and shows a plain number with a point: 5
// gives "5.0", 100000 gives "100000.0" and 0.00001 gives "1e-05". Negative zero keeps its sign and
// gives "-0.0".
QString defaultDoubleText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    const ShortestDigits d = shortestDigits(value);
    QString text;
    if (d.negative)
        text.append(QLatin1Char('-'));

    const double magnitude = std::fabs(value);
    constexpr double kExponentAbove = 18014398509481984.0;  // 2^54
    // Both limits belong to the decimal form, so 0.0001 is written out. Zero is excluded by name
    // because it would otherwise count as below the lower limit.
    const bool exponentForm = magnitude != 0.0 && (magnitude < 1e-4 || magnitude > kExponentAbove);
    if (exponentForm) {
        text.append(QLatin1Char(d.digits.at(0)));
        // A single digit takes no point: "1e-05", but "1.5e-07".
        if (d.digits.size() > 1) {
            text.append(QLatin1Char('.'));
            text.append(QString::fromLatin1(d.digits.mid(1)));
        }
        text.append(d.exponent < 0 ? QStringLiteral("e-") : QStringLiteral("e+"));
        const int exponent = std::abs(d.exponent);
        // At least two digits, padded with a zero; a longer exponent is kept whole, as in
        // "1e+100".
        text.append(QStringLiteral("%1").arg(exponent, 2, 10, QLatin1Char('0')));
        return text;
    }

    // Decimal: the digits with the point placed by the exponent, at least one digit on each side.
    const int integerDigits = d.exponent + 1;
    const QString digits = QString::fromLatin1(d.digits);
    if (magnitude == 0.0) {
        text.append(QStringLiteral("0.0"));
    } else if (integerDigits <= 0) {
        // 0.0012 has the digits "12" and exponent -3, so integerDigits is -2 and two zeros go
        // between the point and the digits.
        text.append(QStringLiteral("0."));
        text.append(QString(-integerDigits, QLatin1Char('0')));
        text.append(digits);
    } else if (integerDigits >= digits.size()) {
        // 1200 has the digits "12" and exponent 3, so integerDigits is 4: two zeros restore the
        // magnitude that dropping trailing zeros took away, giving "1200.0".
        text.append(digits);
        text.append(QString(integerDigits - digits.size(), QLatin1Char('0')));
        text.append(QStringLiteral(".0"));
    } else {
        // 12.5 has the digits "125" and exponent 1, so the point goes after two digits.
        text.append(digits.left(integerDigits));
        text.append(QLatin1Char('.'));
        text.append(digits.mid(integerDigits));
    }
    return text;
}

// Upper case is the written form; toUuid accepts either case, so text from here reads back to the
// same UUID.
QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

}  // namespace mirn::platform::json
