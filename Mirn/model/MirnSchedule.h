/*
 * Gives typed access to one stored schedule and the blocks it owns. As in MirnBlock, the accessors
 * go through numbered keys to the base class, which keeps the values. Setters change their own
 * property only, so sealing a schedule takes two calls, `setIsSealed` and `setSealedAt`.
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

class MirnBlock;

// The schedule of one day (entity "MirnSchedule"); schema only. `id` is unique. Deleting a schedule
// deletes its blocks; a block's `schedule` is the inverse of `scheduledBlocks`, so changing either
// side moves the block.
class MirnSchedule final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    MirnSchedule(const QUuid& id, platform::Date date, bool isSealed, platform::Date generationTimestamp);
    // Passes the materialized state to the base and sets no attribute, so nothing in it is
    // overwritten here.
    explicit MirnSchedule(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    struct Keys {
        static constexpr platform::Key<MirnSchedule, QUuid> id{0};
        static constexpr platform::Key<MirnSchedule, platform::Date> date{1};
        static constexpr platform::Key<MirnSchedule, bool> isSealed{2};
        static constexpr platform::Key<MirnSchedule, std::optional<platform::Date>> sealedAt{3};
        static constexpr platform::Key<MirnSchedule, platform::Date> generationTimestamp{4};
        static constexpr platform::ToManyKey<MirnSchedule, MirnBlock> scheduledBlocks{5};
    };

    QUuid id() const { return get(Keys::id); }
    void setId(const QUuid& value) { set(Keys::id, value); }
    platform::Date date() const { return get(Keys::date); }
    void setDate(platform::Date value) { set(Keys::date, value); }
    bool isSealed() const { return get(Keys::isSealed); }
    void setIsSealed(bool value) { set(Keys::isSealed, value); }
    std::optional<platform::Date> sealedAt() const { return get(Keys::sealedAt); }
    void setSealedAt(const std::optional<platform::Date>& value) { set(Keys::sealedAt, value); }
    platform::Date generationTimestamp() const { return get(Keys::generationTimestamp); }
    void setGenerationTimestamp(platform::Date value) { set(Keys::generationTimestamp, value); }
    // Returns the list by value: adding a block to the result does not add it to the schedule. To
    // change the relation, pass the complete new list to `setScheduledBlocks`, or set the block's
    // own `schedule`.
    std::vector<std::shared_ptr<MirnBlock>> scheduledBlocks() const;
    void setScheduledBlocks(const std::vector<std::shared_ptr<MirnBlock>>& value);
};

}  // namespace mirn
