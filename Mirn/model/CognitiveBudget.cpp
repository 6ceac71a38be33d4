/*
 * Describes the stored daily budget record and fills the required part of a new one. The base
 * receives the shared description before the constructor body runs, since the setters called there
 * write through it.
 */
#include "model/CognitiveBudget.h"

namespace mirn {

const platform::EntityDescription& CognitiveBudget::entityDescription()
{
    // A function-local static: it is initialised once, even with several threads calling, and the
    // returned reference stays good until the program shuts down.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<CognitiveBudget>(QStringLiteral("CognitiveBudget"))
            .attribute(Keys::id, "id").unique()
            .attribute(Keys::date, "date")
            .attribute(Keys::dailyCapacityUnits, "dailyCapacityUnits")
            .attribute(Keys::consumedUnits, "consumedUnits")
            .attribute(Keys::isDepleted, "isDepleted")
            .attribute(Keys::warningThresholdPercent, "warningThresholdPercent")
            .attribute(Keys::hardCapOveragePercent, "hardCapOveragePercent")
            .attribute(Keys::analyticalCUsConsumed, "analyticalCUsConsumed")
            .attribute(Keys::creativeCUsConsumed, "creativeCUsConsumed")
            .attribute(Keys::adminCUsConsumed, "adminCUsConsumed")
            .attribute(Keys::executionCUsConsumed, "executionCUsConsumed")
            .attribute(Keys::restoredCUs, "restoredCUs")
            .build();
    return entity;
}

CognitiveBudget::CognitiveBudget(const QUuid& id, platform::Date date, double dailyCapacityUnits, double consumedUnits,
                                 bool isDepleted)
    : PersistentModel(entityDescription())
{
    // Only keys 0 to 4 are filled here; the seven optional fields, keys 5 to 11, are left to their
    // own setters.
    setId(id);
    setDate(date);
    setDailyCapacityUnits(dailyCapacityUnits);
    setConsumedUnits(consumedUnits);
    setIsDepleted(isDepleted);
}

}  // namespace mirn
