/*
 * Describes the "TimeBlock" entity to the persistence layer and fills new blocks through the
 * property setters. The relationship accessors are defined here, where `FocusTask` is a complete
 * type; the header only forward-declares it.
 */
#include "model/TimeBlock.h"

#include "model/FocusTask.h"

namespace mirn {

using platform::DeleteRule;

const platform::EntityDescription& TimeBlock::entityDescription()
{
    // A function-local static is built once, on first use, and the same description is returned
    // from then on.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<TimeBlock>(QStringLiteral("TimeBlock"))
            .attribute(Keys::id, "id")
            .attribute(Keys::startTime, "startTime")
            .attribute(Keys::endTime, "endTime")
            .attribute(Keys::type, "type")
            .toOne(Keys::task, "task", DeleteRule::nullify)
            .attribute(Keys::isLocked, "isLocked")
            .build();
    return entity;
}

TimeBlock::TimeBlock(const QUuid& id, platform::Date startTime, platform::Date endTime, BlockType type, bool isLocked,
                     const std::shared_ptr<FocusTask>& task)
    : PersistentModel(entityDescription())
{
    setId(id);
    setStartTime(startTime);
    setEndTime(endTime);
    setType(type);
    setIsLocked(isLocked);
    // A block created without a task skips the relationship setter altogether.
    if (task)
        setTask(task);
}

std::shared_ptr<FocusTask> TimeBlock::task() const
{
    return get(Keys::task);
}

void TimeBlock::setTask(const std::shared_ptr<FocusTask>& value)
{
    set(Keys::task, value);
}

}  // namespace mirn
