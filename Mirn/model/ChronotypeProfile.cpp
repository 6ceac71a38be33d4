/*
 * Describes the stored chronotype record and fills a new one. The constructor hands the shared
 * description to the base first, because the setters in its body write through that base.
 */
#include "model/ChronotypeProfile.h"

namespace mirn {

const platform::EntityDescription& ChronotypeProfile::entityDescription()
{
    // Built once, on the first call, and shared from then on; the attributes are listed in the
    // order of the key numbers 0 to 5.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<ChronotypeProfile>(QStringLiteral("ChronotypeProfile"))
            .attribute(Keys::id, "id").unique()
            .attribute(Keys::archetypeRaw, "archetypeRaw")
            .attribute(Keys::wakeTime, "wakeTime")
            .attribute(Keys::sleepTime, "sleepTime")
            .attribute(Keys::primaryPeakStartHour, "primaryPeakStartHour")
            .attribute(Keys::primaryPeakEndHour, "primaryPeakEndHour")
            .build();
    return entity;
}

ChronotypeProfile::ChronotypeProfile(const QUuid& id, const QString& archetypeRaw, platform::Date wakeTime,
                                     platform::Date sleepTime, qint64 primaryPeakStartHour, qint64 primaryPeakEndHour)
    : PersistentModel(entityDescription())
{
    setId(id);
    setArchetypeRaw(archetypeRaw);
    setWakeTime(wakeTime);
    setSleepTime(sleepTime);
    setPrimaryPeakStartHour(primaryPeakStartHour);
    setPrimaryPeakEndHour(primaryPeakEndHour);
}

}  // namespace mirn
