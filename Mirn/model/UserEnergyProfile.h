/*
 * Gives typed access to a persisted energy reading. The accessors hold no data of their own: each
 * passes a key from `Keys` to the base class's `get` or `set`.
 */
#pragma once

#include "model/Enumerations.h"
#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// One dated energy reading (entity "UserEnergyProfile"); schema only. `id` is not unique.
class UserEnergyProfile final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    UserEnergyProfile(const QUuid& id, platform::Date date, double energyLevel, EnergySource source);
    // Takes over an already materialized record, so no property is set here, unlike in the
    // constructor above.
    explicit UserEnergyProfile(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    // Slots run 0 to 3 in the order in which `entityDescription` lists the attributes; keep the
    // two in step when adding one.
    struct Keys {
        static constexpr platform::Key<UserEnergyProfile, QUuid> id{0};
        static constexpr platform::Key<UserEnergyProfile, platform::Date> date{1};
        static constexpr platform::Key<UserEnergyProfile, double> energyLevel{2};
        static constexpr platform::Key<UserEnergyProfile, EnergySource> source{3};
    };

    QUuid id() const { return get(Keys::id); }
    void setId(const QUuid& value) { set(Keys::id, value); }
    platform::Date date() const { return get(Keys::date); }
    void setDate(platform::Date value) { set(Keys::date, value); }
    double energyLevel() const { return get(Keys::energyLevel); }
    void setEnergyLevel(double value) { set(Keys::energyLevel, value); }
    EnergySource source() const { return get(Keys::source); }
    void setSource(EnergySource value) { set(Keys::source, value); }
};

}  // namespace mirn
