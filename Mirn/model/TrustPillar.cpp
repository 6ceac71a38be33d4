/*
 * Converts a pillar to and from a JSON object with four text members, using the same key names in
 * both directions.
 */
#include "model/TrustPillar.h"

#include "platform/Json.h"

namespace mirn {

namespace json = platform::json;

QJsonObject TrustPillar::toJson() const
{
    json::ObjectWriter writer;
    writer.set(QStringLiteral("id"), id);
    writer.set(QStringLiteral("category"), category);
    writer.set(QStringLiteral("label"), label);
    writer.set(QStringLiteral("explanation"), explanation);
    return writer.object();
}

TrustPillar TrustPillar::fromJson(const QJsonValue& value, const QString& codingPath)
{
    const auto reader = json::ObjectReader::of(value, codingPath);
    // The braces fill the fields in declaration order, so these lines must follow the order in the
    // struct.
    return {
        reader.decodeString(QStringLiteral("id")),
        reader.decodeString(QStringLiteral("category")),
        reader.decodeString(QStringLiteral("label")),
        reader.decodeString(QStringLiteral("explanation")),
    };
}

}  // namespace mirn
