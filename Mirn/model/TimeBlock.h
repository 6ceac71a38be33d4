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

class FocusTask;

// A span of time booked for a FocusTask (entity "TimeBlock"); schema only. Deleting a block leaves
// its task. The task's `timeBlocks` and a block's `task` are kept separately: neither is the other's
// inverse, so setting one does not set the other. `id` is not unique.
class TimeBlock final : public platform::PersistentModel {
public:
    static const platform::EntityDescription& entityDescription();

    TimeBlock(const QUuid& id, platform::Date startTime, platform::Date endTime, BlockType type, bool isLocked,
              const std::shared_ptr<FocusTask>& task = nullptr);
    explicit TimeBlock(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    struct Keys {
        static constexpr platform::Key<TimeBlock, QUuid> id{0};
        static constexpr platform::Key<TimeBlock, platform::Date> startTime{1};
        static constexpr platform::Key<TimeBlock, platform::Date> endTime{2};
        static constexpr platform::Key<TimeBlock, BlockType> type{3};
        static constexpr platform::ToOneKey<TimeBlock, FocusTask> task{4};
        static constexpr platform::Key<TimeBlock, bool> isLocked{5};
    };

    QUuid id() const { return get(Keys::id); }
    void setId(const QUuid& value) { set(Keys::id, value); }
    platform::Date startTime() const { return get(Keys::startTime); }
    void setStartTime(platform::Date value) { set(Keys::startTime, value); }
    platform::Date endTime() const { return get(Keys::endTime); }
    void setEndTime(platform::Date value) { set(Keys::endTime, value); }
    BlockType type() const { return get(Keys::type); }
    void setType(BlockType value) { set(Keys::type, value); }
    std::shared_ptr<FocusTask> task() const;
    void setTask(const std::shared_ptr<FocusTask>& value);
    bool isLocked() const { return get(Keys::isLocked); }
    void setIsLocked(bool value) { set(Keys::isLocked, value); }
};

}  // namespace mirn
