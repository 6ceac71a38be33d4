/*
 * Converts a recurrence to and from a JSON object whose single recognised key names the case, with
 * the weekday number in the nested payload. Both directions use one key table, so a case missing
 * from it would be written as an empty object, which fromJson refuses.
 */
#include "reading/TaskParseResult.h"

#include "platform/Json.h"

#include <QJsonObject>

#include <limits>

namespace mirn {

namespace {

constexpr std::pair<RecurrenceKind::Case, const char*> kCaseKeys[] = {
    {RecurrenceKind::Case::daily, "daily"},
    {RecurrenceKind::Case::weekly, "weekly"},
    {RecurrenceKind::Case::weekday, "weekday"},
    {RecurrenceKind::Case::everyWeekday, "everyWeekday"},
    {RecurrenceKind::Case::monthly, "monthly"},
};

}  // namespace

QJsonValue RecurrenceKind::toJson() const
{
    QJsonObject payload;
    if (kind == Case::weekday)
        payload.insert(QStringLiteral("_0"), weekdayNumber);
    for (const auto& [candidate, key] : kCaseKeys) {
        if (candidate == kind)
            return QJsonObject{{QString::fromLatin1(key), payload}};
    }
    return QJsonObject{};
}

RecurrenceKind RecurrenceKind::fromJson(const QJsonValue& value, const QString& codingPath)
{
    namespace json = platform::json;
    const QJsonObject object = json::toObject(value, codingPath);
    // Keys that name no case are ignored; exactly one must name a case.
    std::optional<Case> found;
    QString foundKey;
    int named = 0;
    for (const auto& [candidate, key] : kCaseKeys) {
        const QString name = QString::fromLatin1(key);
        if (object.contains(name)) {
            ++named;
            found = candidate;
            foundKey = name;
        }
    }
    // The loop visits the whole table rather than stopping at the first hit, so an object with
    // both "daily" and "weekly" is refused just like one with neither.
    if (named != 1)
        throw json::DecodingError(codingPath, QStringLiteral("Invalid number of keys found, expected one."));

    // Extends the path for error messages: "recurrence" with key "weekday" becomes
    // "recurrence.weekday".
    const QString payloadPath = codingPath.isEmpty() ? foundKey : codingPath + QLatin1Char('.') + foundKey;
    const json::ObjectReader payload = json::ObjectReader::of(object.value(foundKey), payloadPath);
    if (*found != Case::weekday)
        return {*found, 0};
    const qint64 number = payload.decodeInt(QStringLiteral("_0"));
    // Checked while still 64-bit, because the cast below would silently change a number outside
    // int.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
        throw json::DecodingError(payload.pathOf(QStringLiteral("_0")), QStringLiteral("number does not fit Int"));
    return weekday(static_cast<int>(number));
}

}  // namespace mirn
