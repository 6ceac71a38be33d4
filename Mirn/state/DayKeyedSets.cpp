/*
 * Writes day-keyed id sets as one JSON object and reads them back, all or nothing: a value of the
 * wrong shape under one day rejects the whole map.
 */
#include "state/DayKeyedSets.h"

#include "platform/Json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace mirn {

namespace json = platform::json;

QByteArray encodeDayKeyedSets(const DayKeyedSets& map)
{
    QJsonObject object;
    for (const auto& [key, ids] : map) {
        QJsonArray array;
        for (const QString& id : ids)  // a std::set is already in ascending order
            array.append(id);
        // A day with no ids is still written, as an empty array, and comes back as an empty set.
        object.insert(key, array);
    }
    return json::serialize(object);
}

std::optional<DayKeyedSets> decodeDayKeyedSets(const QByteArray& data)
{
    try {
        const QJsonObject object = json::toObject(json::parse(data), {});
        DayKeyedSets map;
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            const QStringList ids = json::toStringList(it.value(), it.key());
            // An id repeated in the stored array is taken once.
            map[it.key()] = std::set<QString>(ids.begin(), ids.end());
        }
        return map;
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace mirn
