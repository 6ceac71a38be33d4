/*
 * Defines how a sitting record is stored, tying each key to an attribute name and a default, and
 * creates new records from that description. The constructor hands the description to the
 * persistent base before it adjusts the times.
 */
#include "model/SittingRecord.h"

namespace mirn {

// Built once, on the first call, and shared afterwards. The id and times therefore use functions
// as defaults: a plain value would be fixed at that moment and repeated in later records.
const platform::EntityDescription& SittingRecord::entityDescription()
{
    static const platform::EntityDescription entity =
        platform::EntityBuilder<SittingRecord>(QStringLiteral("SittingRecord"))
            .attribute(Keys::id, "id").defaultValueMadeBy([] { return platform::ModelValueTraits<QUuid>::store(QUuid::createUuid()); })
            .attribute(Keys::taskID, "taskID").defaultValue("")
            .attribute(Keys::blockID, "blockID").defaultValue("")
            .attribute(Keys::startedAt, "startedAt").defaultValueMadeBy([] { return platform::ModelValueTraits<platform::Date>::store(platform::Date::now()); })
            .attribute(Keys::endedAt, "endedAt").defaultValueMadeBy([] { return platform::ModelValueTraits<platform::Date>::store(platform::Date::now()); })
            .attribute(Keys::plannedSeconds, "plannedSeconds").defaultValue(0.0)
            .attribute(Keys::wallSeconds, "wallSeconds").defaultValue(0.0)
            .attribute(Keys::activeSeconds, "activeSeconds").defaultValue(0.0)
            .attribute(Keys::cognitiveLoad, "cognitiveLoad").defaultValue(0.5)
            .attribute(Keys::provenanceRaw, "provenanceRaw").defaultValue("")
            .attribute(Keys::outcomeRaw, "outcomeRaw").defaultValue("")
            .attribute(Keys::chainIndex, "chainIndex").defaultValue(qint64{0})
            .attribute(Keys::chainCount, "chainCount").defaultValue(qint64{1})
            .build();
    return entity;
}

SittingRecord::SittingRecord() : PersistentModel(entityDescription())
{
    // The two time defaults read the clock separately and could differ slightly; copying the start
    // makes a new record begin with zero length.
    setEndedAt(startedAt());
}

}  // namespace mirn
