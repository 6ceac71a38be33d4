/*
 * Writes the record as a JSON object and reads it back. `encoded` and `decoded` must agree on the
 * four keys, since a record written under other names would not be read. The sets travel as string
 * lists, written in the sets' sorted order, and duplicates in a list collapse on reading.
 */
#include "state/EveningCommitDue.h"

#include "platform/Json.h"

#include <QJsonObject>
#include <QStringList>

namespace mirn {

namespace json = platform::json;

namespace {

QStringList listOf(const std::set<QString>& ids)
{
    return QStringList(ids.begin(), ids.end());
}

std::set<QString> setOf(const QStringList& ids)
{
    return std::set<QString>(ids.begin(), ids.end());
}

}  // namespace

QByteArray EveningCommitDue::encoded() const
{
    json::ObjectWriter writer;
    writer.set(QStringLiteral("day"), dayKey);
    writer.set(QStringLiteral("chosen"), listOf(chosenIDs));
    writer.set(QStringLiteral("byHand"), listOf(byHandIDs));
    writer.set(QStringLiteral("handPlanned"), handPlanned);
    return json::serialize(writer.object());
}

std::optional<EveningCommitDue> EveningCommitDue::decoded(const QByteArray& data)
{
    // A decoding error in any field gives up the whole record, so a caller never gets one that is
    // partly filled.
    try {
        const json::ObjectReader reader = json::ObjectReader::of(json::parse(data));
        EveningCommitDue due;
        due.dayKey = reader.decodeString(QStringLiteral("day"));
        due.chosenIDs = setOf(reader.decodeStringList(QStringLiteral("chosen")));
        due.byHandIDs = setOf(reader.decodeStringList(QStringLiteral("byHand")));
        due.handPlanned = reader.decodeBool(QStringLiteral("handPlanned"));
        return due;
    } catch (const json::DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace mirn
