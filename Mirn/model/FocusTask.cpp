/*
 * Builds the persistent schema of a focus task and fills new tasks through it. The constructor
 * hands the shared description to the base class, then writes its arguments through the setters,
 * which store each value under its key. The calls that declare the properties run in the order of
 * the key numbers in the header, so a property added there has to be added here at the same
 * position.
 */
#include "model/FocusTask.h"

#include "model/TimeBlock.h"

namespace mirn {

using platform::DeleteRule;

const platform::EntityDescription& FocusTask::entityDescription()
{
    // Built on the first call and then shared by every task; initialization of a local static is
    // thread-safe in C++.
    static const platform::EntityDescription entity =
        platform::EntityBuilder<FocusTask>(QStringLiteral("FocusTask"))
            .attribute(Keys::id, "id")
            .attribute(Keys::title, "title")
            .attribute(Keys::estimatedDuration, "estimatedDuration")
            .attribute(Keys::priority, "priority")
            .attribute(Keys::deadline, "deadline")
            .attribute(Keys::status, "status")
            .attribute(Keys::tags, "tags").defaultValue(QStringList())
            .attribute(Keys::url, "url")
            .attribute(Keys::isFlagged, "isFlagged").defaultValue(false)
            .attribute(Keys::listColor, "listColor").defaultValue("#007AFF")
            .attribute(Keys::complexityScore, "complexityScore")
            .attribute(Keys::energeticRequirement, "energeticRequirement")
            .attribute(Keys::notes, "notes").defaultValue("")
            .toMany(Keys::timeBlocks, "timeBlocks", DeleteRule::cascade).defaultStoredValue(std::vector<qint64>())
            .attribute(Keys::externalId, "externalId")
            .build();
    return entity;
}

FocusTask::FocusTask(const QUuid& id, const QString& title, double estimatedDuration, Priority priority,
                     TaskStatus status, double complexityScore, const QString& energeticRequirement)
    : PersistentModel(entityDescription())
{
    // The seven properties set here are those that are neither optional nor given a default in the
    // schema. A further property of that kind needs a value here too.
    setId(id);
    setTitle(title);
    setEstimatedDuration(estimatedDuration);
    setPriority(priority);
    setStatus(status);
    setComplexityScore(complexityScore);
    setEnergeticRequirement(energeticRequirement);
}

std::vector<std::shared_ptr<TimeBlock>> FocusTask::timeBlocks() const
{
    // Defined here, where TimeBlock.h is included, because the header only forward-declares
    // TimeBlock.
    return get(Keys::timeBlocks);
}

void FocusTask::setTimeBlocks(const std::vector<std::shared_ptr<TimeBlock>>& value)
{
    set(Keys::timeBlocks, value);
}

}  // namespace mirn
