/*
 * Converts a calendar choice to a JSON object and back, using the same five keys in both
 * directions.
 */
#include "model/CalendarSelection.h"

#include "platform/Json.h"

namespace mirn {

namespace json = platform::json;

QJsonObject CalendarSelection::toJson() const
{
    json::ObjectWriter writer;
    writer.set(QStringLiteral("calendarID"), calendarID);
    writer.set(QStringLiteral("title"), title);
    // An absent colour leaves the key out altogether, and fromJson reads a missing key back as no
    // colour.
    writer.setIfPresent(QStringLiteral("colorHex"), colorHex);
    writer.set(QStringLiteral("isSelected"), isSelected);
    writer.set(QStringLiteral("calendarKind"), calendarKind);
    return writer.object();
}

// The selection is returned once every field has been decoded; an exception on the way leaves the
// caller without a half-filled one.
CalendarSelection CalendarSelection::fromJson(const QJsonValue& value, const QString& codingPath)
{
    const auto reader = json::ObjectReader::of(value, codingPath);
    CalendarSelection selection;
    selection.calendarID = reader.decodeString(QStringLiteral("calendarID"));
    selection.title = reader.decodeString(QStringLiteral("title"));
    selection.colorHex = reader.decodeStringIfPresent(QStringLiteral("colorHex"));
    selection.isSelected = reader.decodeBool(QStringLiteral("isSelected"));
    selection.calendarKind = reader.decodeEnum<CalendarKind>(QStringLiteral("calendarKind"));
    return selection;
}

}  // namespace mirn
