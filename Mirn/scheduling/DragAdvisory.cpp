/*
 * Converts drag advisories and their display history to JSON and back. The identity and the action
 * become plain objects, which the decision and the lifecycle nest under their own keys before
 * turning the whole into bytes. Reading mirrors this: the inner readers let a DecodingError pass
 * up, and the outer decoders catch it and answer none. Each key is spelled once for writing and
 * once for reading, and the two must agree.
 */
#include "scheduling/DragAdvisory.h"

#include "platform/Json.h"

namespace mirn {

using platform::json::ObjectReader;
using platform::json::ObjectWriter;

QJsonObject DragAdvisoryIdentity::toJson() const
{
    ObjectWriter writer;
    writer.set(QStringLiteral("taskID"), taskID);
    writer.set(QStringLiteral("placement"), placement);
    // The reason is stored by its name in the RawValues table, so renaming an entry there leaves
    // stored advisories unmatched.
    writer.set(QStringLiteral("reason"), reason);
    return writer.object();
}

DragAdvisoryIdentity DragAdvisoryIdentity::fromJson(const QJsonValue& value, const QString& codingPath)
{
    const auto reader = ObjectReader::of(value, codingPath);
    // Values fill the members by position, so their order follows the declaration in the header.
    return DragAdvisoryIdentity{reader.decodeString(QStringLiteral("taskID")), reader.decodeDate(QStringLiteral("placement")),
                                reader.decodeEnum<DragAdvisoryReason>(QStringLiteral("reason"))};
}

QJsonObject DragAdvisoryAction::toJson() const
{
    ObjectWriter writer;
    writer.set(QStringLiteral("label"), label);
    writer.set(QStringLiteral("proposedStart"), proposedStart);
    return writer.object();
}

DragAdvisoryAction DragAdvisoryAction::fromJson(const QJsonValue& value, const QString& codingPath)
{
    const auto reader = ObjectReader::of(value, codingPath);
    return DragAdvisoryAction{reader.decodeString(QStringLiteral("label")), reader.decodeDate(QStringLiteral("proposedStart"))};
}

QByteArray DragAdvisoryDecision::toJson() const
{
    ObjectWriter writer;
    writer.set(QStringLiteral("identity"), QJsonValue(identity.toJson()));
    writer.set(QStringLiteral("line"), line);
    writer.set(QStringLiteral("action"), QJsonValue(action.toJson()));
    return platform::json::serialize(writer.object());
}

std::optional<DragAdvisoryDecision> DragAdvisoryDecision::decode(const QByteArray& data)
{
    // The decision is built whole inside the try, so one unreadable field gives none rather than a
    // half-filled value. Exceptions of other types pass through to the caller.
    try {
        const auto reader = ObjectReader::of(platform::json::parse(data));
        return DragAdvisoryDecision{DragAdvisoryIdentity::fromJson(reader.required(QStringLiteral("identity")), QStringLiteral("identity")),
                                    reader.decodeString(QStringLiteral("line")),
                                    DragAdvisoryAction::fromJson(reader.required(QStringLiteral("action")), QStringLiteral("action"))};
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    }
}

// Throws EncodingError when the identity's placement is not finite, as the decision's does.
QByteArray DragAdvisoryLifecycle::toJson() const
{
    ObjectWriter writer;
    writer.set(QStringLiteral("identity"), QJsonValue(identity.toJson()));
    writer.set(QStringLiteral("creationCalendarVisit"), creationCalendarVisit);
    writer.set(QStringLiteral("qualifyingVisits"), qualifyingVisits);
    // The one optional key: decoding reads it with the matching IfPresent call, so a history with
    // no last visit still loads.
    writer.setIfPresent(QStringLiteral("lastCalendarVisit"), lastCalendarVisit);
    writer.set(QStringLiteral("isRetired"), isRetired);
    return platform::json::serialize(writer.object());
}

std::optional<DragAdvisoryLifecycle> DragAdvisoryLifecycle::decode(const QByteArray& data)
{
    try {
        const auto reader = ObjectReader::of(platform::json::parse(data));
        // The member defaults do not stand in for missing keys: data without qualifyingVisits
        // gives none, not a history with 0 visits.
        return DragAdvisoryLifecycle{
            DragAdvisoryIdentity::fromJson(reader.required(QStringLiteral("identity")), QStringLiteral("identity")),
            reader.decodeString(QStringLiteral("creationCalendarVisit")), reader.decodeInt(QStringLiteral("qualifyingVisits")),
            reader.decodeStringIfPresent(QStringLiteral("lastCalendarVisit")), reader.decodeBool(QStringLiteral("isRetired"))};
    } catch (const platform::json::DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace mirn
