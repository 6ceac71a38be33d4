/*
 * Maps one stored block onto typed accessors. Each property has a key in `Keys`, and the inline
 * getters and setters only pass that key to the base class's `get` and `set`, so the class
 * declares no data fields of its own. These setters neither check their input nor adjust another
 * property; keeping related values in step is up to the caller. `schedule` links the block to the
 * MirnSchedule that lists it.
 */
#pragma once

#include "model/StoredValueCoding.h"
#include "model/TrustPillar.h"
#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// A forward declaration is enough, since this header names the type only as a template argument.
// MirnSchedule.h treats MirnBlock the same way, so neither header has to include the other.
class MirnSchedule;

// One block of a MirnSchedule (entity "MirnBlock"); schema only. `id` is unique. Deleting a block
// takes it out of its schedule's `scheduledBlocks`; clearing `schedule` does the same and keeps the
// block.
class MirnBlock final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    // Takes the seven attributes whose types have no empty state. The optional attributes and the
    // schedule are not parameters, so a caller that wants them filled uses their setters
    // afterwards.
    MirnBlock(const QUuid& id, const QString& taskTitle, platform::Date startTime, platform::Date endTime,
              double duration, const QString& energyTagRaw, double cognitiveCost);
    explicit MirnBlock(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    // The numbers run from 0 to 18 without a gap or a repeat, one per property, and the second
    // template argument of an attribute key is the type its accessors read and write. A new
    // property needs a number not yet in use.
    struct Keys {
        static constexpr platform::Key<MirnBlock, QUuid> id{0};
        static constexpr platform::Key<MirnBlock, QString> taskTitle{1};
        static constexpr platform::Key<MirnBlock, platform::Date> startTime{2};
        static constexpr platform::Key<MirnBlock, platform::Date> endTime{3};
        static constexpr platform::Key<MirnBlock, double> duration{4};
        static constexpr platform::Key<MirnBlock, QString> energyTagRaw{5};
        static constexpr platform::Key<MirnBlock, double> cognitiveCost{6};
        static constexpr platform::Key<MirnBlock, std::optional<QString>> shadowEventID{7};
        static constexpr platform::Key<MirnBlock, std::optional<std::vector<TrustPillar>>> trustPillars{8};
        static constexpr platform::Key<MirnBlock, std::optional<QString>> cognitiveModeRaw{9};
        static constexpr platform::Key<MirnBlock, std::optional<double>> cognitiveCostCU{10};
        static constexpr platform::Key<MirnBlock, std::optional<QUuid>> flowChainID{11};
        static constexpr platform::Key<MirnBlock, std::optional<bool>> isRecoveryBuffer{12};
        static constexpr platform::Key<MirnBlock, std::optional<bool>> isMeetingPrep{13};
        static constexpr platform::Key<MirnBlock, std::optional<bool>> isMeetingNotes{14};
        static constexpr platform::Key<MirnBlock, std::optional<bool>> isBreathingRoom{15};
        static constexpr platform::Key<MirnBlock, std::optional<bool>> isActiveRecovery{16};
        static constexpr platform::Key<MirnBlock, std::optional<bool>> isBreak{17};
        static constexpr platform::ToOneKey<MirnBlock, MirnSchedule> schedule{18};
    };

    QUuid id() const { return get(Keys::id); }
    void setId(const QUuid& value) { set(Keys::id, value); }
    QString taskTitle() const { return get(Keys::taskTitle); }
    void setTaskTitle(const QString& value) { set(Keys::taskTitle, value); }
    platform::Date startTime() const { return get(Keys::startTime); }
    void setStartTime(platform::Date value) { set(Keys::startTime, value); }
    platform::Date endTime() const { return get(Keys::endTime); }
    // Leaves `duration` as it was, and so does `setStartTime`. Moving the end of a 9:00 to 10:00
    // block to 10:30 therefore takes a `setDuration` as well if the two are to agree.
    void setEndTime(platform::Date value) { set(Keys::endTime, value); }
    double duration() const { return get(Keys::duration); }
    void setDuration(double value) { set(Keys::duration, value); }
    QString energyTagRaw() const { return get(Keys::energyTagRaw); }
    void setEnergyTagRaw(const QString& value) { set(Keys::energyTagRaw, value); }
    double cognitiveCost() const { return get(Keys::cognitiveCost); }
    void setCognitiveCost(double value) { set(Keys::cognitiveCost, value); }
    std::optional<QString> shadowEventID() const { return get(Keys::shadowEventID); }
    void setShadowEventID(const std::optional<QString>& value) { set(Keys::shadowEventID, value); }
    // The vector comes back by value, so editing the result changes nothing in the block until it
    // is passed to `setTrustPillars`. No value and an empty vector are two different states.
    std::optional<std::vector<TrustPillar>> trustPillars() const { return get(Keys::trustPillars); }
    void setTrustPillars(const std::optional<std::vector<TrustPillar>>& value) { set(Keys::trustPillars, value); }
    std::optional<QString> cognitiveModeRaw() const { return get(Keys::cognitiveModeRaw); }
    void setCognitiveModeRaw(const std::optional<QString>& value) { set(Keys::cognitiveModeRaw, value); }
    std::optional<double> cognitiveCostCU() const { return get(Keys::cognitiveCostCU); }
    void setCognitiveCostCU(const std::optional<double>& value) { set(Keys::cognitiveCostCU, value); }
    std::optional<QUuid> flowChainID() const { return get(Keys::flowChainID); }
    void setFlowChainID(const std::optional<QUuid>& value) { set(Keys::flowChainID, value); }
    // The six flags from here on have three states: empty, false and true. `if (block.isBreak())`
    // asks whether a value is present and so passes for a stored false; `block.isBreak() == true`
    // passes only for a stored true.
    std::optional<bool> isRecoveryBuffer() const { return get(Keys::isRecoveryBuffer); }
    void setIsRecoveryBuffer(const std::optional<bool>& value) { set(Keys::isRecoveryBuffer, value); }
    std::optional<bool> isMeetingPrep() const { return get(Keys::isMeetingPrep); }
    void setIsMeetingPrep(const std::optional<bool>& value) { set(Keys::isMeetingPrep, value); }
    std::optional<bool> isMeetingNotes() const { return get(Keys::isMeetingNotes); }
    void setIsMeetingNotes(const std::optional<bool>& value) { set(Keys::isMeetingNotes, value); }
    std::optional<bool> isBreathingRoom() const { return get(Keys::isBreathingRoom); }
    void setIsBreathingRoom(const std::optional<bool>& value) { set(Keys::isBreathingRoom, value); }
    std::optional<bool> isActiveRecovery() const { return get(Keys::isActiveRecovery); }
    void setIsActiveRecovery(const std::optional<bool>& value) { set(Keys::isActiveRecovery, value); }
    std::optional<bool> isBreak() const { return get(Keys::isBreak); }
    void setIsBreak(const std::optional<bool>& value) { set(Keys::isBreak, value); }
    // This pair has no body here, where MirnSchedule is still an incomplete type; the definitions
    // belong where the full class is known.
    std::shared_ptr<MirnSchedule> schedule() const;
    void setSchedule(const std::shared_ptr<MirnSchedule>& value);
};

}  // namespace mirn
