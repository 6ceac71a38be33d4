/*
 * Describes the "UserEnergyProfile" entity and builds new readings by handing the shared
 * description to the base class, then storing each value through its setter.
 */
#include "model/UserEnergyProfile.h"

namespace mirn {

const platform::EntityDescription& UserEnergyProfile::entityDescription()
{
    // Built on the first call and shared by later ones.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<UserEnergyProfile>(QStringLiteral("UserEnergyProfile"))
            .attribute(Keys::id, "id")
            .attribute(Keys::date, "date")
            .attribute(Keys::energyLevel, "energyLevel")
            .attribute(Keys::source, "source")
            .build();
    return entity;
}

UserEnergyProfile::UserEnergyProfile(const QUuid& id, platform::Date date, double energyLevel, EnergySource source)
    : PersistentModel(entityDescription())
{
    setId(id);
    setDate(date);
    setEnergyLevel(energyLevel);
    setSource(source);
}

}  // namespace mirn
