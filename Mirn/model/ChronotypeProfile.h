/*
 * Gives typed access to one stored chronotype record. The class has no instance fields of its own:
 * each getter and setter passes a key to the PersistentModel base, which deals with the value. A
 * new record is built by the constructor that sets all six fields, while the other one hands its
 * base a ready platform::Materialized.
 */
#pragma once

#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// The person's chronotype answer (entity "ChronotypeProfile"); schema only, since the chronotype
// lives in the preferences. `id` is unique.
class ChronotypeProfile final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    // The two times share a type, and so do the two hours, so the compiler accepts swapped
    // arguments. The values are stored as given.
    ChronotypeProfile(const QUuid& id, const QString& archetypeRaw, platform::Date wakeTime, platform::Date sleepTime,
                      qint64 primaryPeakStartHour, qint64 primaryPeakEndHour);
    explicit ChronotypeProfile(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    // Each key ties a field's value type to its number, and the numbers follow the attribute order
    // in entityDescription().
    struct Keys {
        static constexpr platform::Key<ChronotypeProfile, QUuid> id{0};
        static constexpr platform::Key<ChronotypeProfile, QString> archetypeRaw{1};
        static constexpr platform::Key<ChronotypeProfile, platform::Date> wakeTime{2};
        static constexpr platform::Key<ChronotypeProfile, platform::Date> sleepTime{3};
        static constexpr platform::Key<ChronotypeProfile, qint64> primaryPeakStartHour{4};
        static constexpr platform::Key<ChronotypeProfile, qint64> primaryPeakEndHour{5};
    };

    QUuid id() const { return get(Keys::id); }
    void setId(const QUuid& value) { set(Keys::id, value); }
    QString archetypeRaw() const { return get(Keys::archetypeRaw); }
    void setArchetypeRaw(const QString& value) { set(Keys::archetypeRaw, value); }
    platform::Date wakeTime() const { return get(Keys::wakeTime); }
    void setWakeTime(platform::Date value) { set(Keys::wakeTime, value); }
    platform::Date sleepTime() const { return get(Keys::sleepTime); }
    void setSleepTime(platform::Date value) { set(Keys::sleepTime, value); }
    qint64 primaryPeakStartHour() const { return get(Keys::primaryPeakStartHour); }
    void setPrimaryPeakStartHour(qint64 value) { set(Keys::primaryPeakStartHour, value); }
    qint64 primaryPeakEndHour() const { return get(Keys::primaryPeakEndHour); }
    void setPrimaryPeakEndHour(qint64 value) { set(Keys::primaryPeakEndHour, value); }
};

}  // namespace mirn
