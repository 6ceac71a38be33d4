/*
 * Describes the MirnSchedule entity to the storage layer and defines the members that need the
 * full MirnBlock type. The description is built at the first call and shared by later ones, and
 * the public constructor passes it to the base before setting any attribute.
 */
#include "model/MirnSchedule.h"

#include "model/MirnBlock.h"

namespace mirn {

using platform::DeleteRule;

const platform::EntityDescription& MirnSchedule::entityDescription()
{
    static const platform::EntityDescription entity =
        platform::EntityBuilder<MirnSchedule>(QStringLiteral("MirnSchedule"))
            .attribute(Keys::id, "id").unique()
            .attribute(Keys::date, "date")
            .attribute(Keys::isSealed, "isSealed")
            .attribute(Keys::sealedAt, "sealedAt")
            .attribute(Keys::generationTimestamp, "generationTimestamp")
            .toMany(Keys::scheduledBlocks, "scheduledBlocks", DeleteRule::cascade).defaultStoredValue(std::vector<qint64>())
            .build();
    return entity;
}

// `sealedAt` is not a parameter, so a schedule created with `isSealed` true needs a separate
// `setSealedAt` to carry a time.
MirnSchedule::MirnSchedule(const QUuid& id, platform::Date date, bool isSealed, platform::Date generationTimestamp)
    : PersistentModel(entityDescription())
{
    setId(id);
    setDate(date);
    setIsSealed(isSealed);
    setGenerationTimestamp(generationTimestamp);
}

std::vector<std::shared_ptr<MirnBlock>> MirnSchedule::scheduledBlocks() const
{
    return get(Keys::scheduledBlocks);
}

void MirnSchedule::setScheduledBlocks(const std::vector<std::shared_ptr<MirnBlock>>& value)
{
    set(Keys::scheduledBlocks, value);
}

}  // namespace mirn
