/*
 * Converts task vectors and lists of trust pillars to and from JSON, with both decoders turning a
 * DecodingError into an absent value.
 */
#include "model/StoredValueCoding.h"

#include "platform/Json.h"

#include <QJsonArray>

namespace mirn::platform {

QJsonValue ModelCoding<TaskVector>::encode(const TaskVector& vector)
{
    try {
        return vector.toJson();
    } catch (const json::EncodingError&) {
        return {};
    }
}

std::optional<TaskVector> ModelCoding<TaskVector>::decode(const QJsonValue& json)
{
    try {
        return TaskVector::fromJson(json);
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

QJsonValue ModelCoding<std::vector<TrustPillar>>::encode(const std::vector<TrustPillar>& pillars)
{
    QJsonArray array;
    for (const TrustPillar& pillar : pillars)
        array.append(pillar.toJson());
    return array;
}

std::optional<std::vector<TrustPillar>> ModelCoding<std::vector<TrustPillar>>::decode(const QJsonValue& json)
{
    // toArray() gives an empty array for other JSON types, so without this check a malformed value
    // would decode as a valid empty list.
    if (!json.isArray())
        return std::nullopt;
    std::vector<TrustPillar> pillars;
    try {
        for (const QJsonValue& element : json.toArray())
            pillars.push_back(TrustPillar::fromJson(element));
    } catch (const json::DecodingError&) {
        // One bad element rejects the whole list, including the pillars already decoded.
        return std::nullopt;
    }
    return pillars;
}

}  // namespace mirn::platform
