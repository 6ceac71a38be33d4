/*
 * Describes the block entity to the persistence layer and defines its constructor and its link to
 * a schedule. The keys registered in the description are the ones the accessors use to reach the
 * stored values, so a new persistent property needs an entry there as well.
 */
#include "model/MirnBlock.h"

#include "model/MirnSchedule.h"

namespace mirn {

using platform::DeleteRule;

// Built once, on the first call, and shared by all blocks afterwards. The schedule link names
// "scheduledBlocks" as its counterpart, and its delete rule is nullify.
const platform::EntityDescription& MirnBlock::entityDescription()
{
    static const platform::EntityDescription entity =
        platform::EntityBuilder<MirnBlock>(QStringLiteral("MirnBlock"))
            .attribute(Keys::id, "id").unique()
            .attribute(Keys::taskTitle, "taskTitle")
            .attribute(Keys::startTime, "startTime")
            .attribute(Keys::endTime, "endTime")
            .attribute(Keys::duration, "duration")
            .attribute(Keys::energyTagRaw, "energyTagRaw")
            .attribute(Keys::cognitiveCost, "cognitiveCost")
            .attribute(Keys::shadowEventID, "shadowEventID")
            .attribute(Keys::trustPillars, "trustPillars")
            .attribute(Keys::cognitiveModeRaw, "cognitiveModeRaw")
            .attribute(Keys::cognitiveCostCU, "cognitiveCostCU")
            .attribute(Keys::flowChainID, "flowChainID")
            .attribute(Keys::isRecoveryBuffer, "isRecoveryBuffer")
            .attribute(Keys::isMeetingPrep, "isMeetingPrep")
            .attribute(Keys::isMeetingNotes, "isMeetingNotes")
            .attribute(Keys::isBreathingRoom, "isBreathingRoom")
            .attribute(Keys::isActiveRecovery, "isActiveRecovery").defaultValue(false)
            .attribute(Keys::isBreak, "isBreak").defaultValue(false)
            .toOne(Keys::schedule, "schedule", DeleteRule::nullify, "scheduledBlocks")
            .build();
    return entity;
}

// The base class receives the description before any setter runs. Duration is stored as passed and
// not derived from the two times, so the caller must keep the three in agreement. Attributes
// without a parameter are not set here.
MirnBlock::MirnBlock(const QUuid& id, const QString& taskTitle, platform::Date startTime, platform::Date endTime,
                     double duration, const QString& energyTagRaw, double cognitiveCost)
    : PersistentModel(entityDescription())
{
    setId(id);
    setTaskTitle(taskTitle);
    setStartTime(startTime);
    setEndTime(endTime);
    setDuration(duration);
    setEnergyTagRaw(energyTagRaw);
    setCognitiveCost(cognitiveCost);
}

std::shared_ptr<MirnSchedule> MirnBlock::schedule() const
{
    return get(Keys::schedule);
}

void MirnBlock::setSchedule(const std::shared_ptr<MirnSchedule>& value)
{
    set(Keys::schedule, value);
}

}  // namespace mirn
