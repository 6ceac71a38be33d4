/*
 * Declares a stored task whose properties live in the PersistentModel base rather than in members
 * of its own. Each getter and setter passes one typed key to get or set, so the key fixes both the
 * slot and the C++ type of a value. A task comes into being either from its required values or
 * from a Materialized handed to the base. The schema returned by entityDescription lists the same
 * properties in the order of the key numbers.
 */
#pragma once

#include "model/Enumerations.h"
#include "platform/Date.h"
#include "platform/PersistentModel.h"

#include <QString>
#include <QStringList>
#include <QUuid>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// A forward declaration is enough for the shared pointers below and spares users of this header
// the TimeBlock header.
class TimeBlock;

// A task with its own title, estimate, priority, deadline and status (entity "FocusTask"). Only the
// schema holds it: the planner's tasks are reminders with their TaskMeta. Deleting a task deletes
// the time blocks in its `timeBlocks`. `id` is not unique.
class FocusTask final : public platform::PersistentModel {
public:
    // The returned reference stays valid until the program ends its static objects, since it
    // refers to a function-local static.
    static const platform::EntityDescription& entityDescription();

    // Leaves the deadline, tags, url, flag, list color, notes, time blocks and external id alone;
    // these are optional or have a default in the schema.
    FocusTask(const QUuid& id, const QString& title, double estimatedDuration, Priority priority, TaskStatus status,
              double complexityScore, const QString& energeticRequirement);
    // Runs no setter, so whatever the base takes from `materialized` is not overwritten by
    // starting values.
    explicit FocusTask(platform::Materialized materialized) : PersistentModel(std::move(materialized)) {}

    // The numbers run from 0 to 14 without a gap and match the order of declaration in
    // entityDescription: `deadline` is 4 and is the fifth property declared there. Inserting a key
    // in the middle means renumbering those after it and moving the schema call as well.
    struct Keys {
        static constexpr platform::Key<FocusTask, QUuid> id{0};
        static constexpr platform::Key<FocusTask, QString> title{1};
        static constexpr platform::Key<FocusTask, double> estimatedDuration{2};
        static constexpr platform::Key<FocusTask, Priority> priority{3};
        // An empty optional means that the task has no deadline; no special date stands for that.
        static constexpr platform::Key<FocusTask, std::optional<platform::Date>> deadline{4};
        static constexpr platform::Key<FocusTask, TaskStatus> status{5};
        static constexpr platform::Key<FocusTask, QStringList> tags{6};
        static constexpr platform::Key<FocusTask, std::optional<QString>> url{7};
        static constexpr platform::Key<FocusTask, bool> isFlagged{8};
        static constexpr platform::Key<FocusTask, QString> listColor{9};
        static constexpr platform::Key<FocusTask, double> complexityScore{10};
        static constexpr platform::Key<FocusTask, QString> energeticRequirement{11};
        static constexpr platform::Key<FocusTask, QString> notes{12};
        // A to-many key, unlike the plain ones, because its value is a list of other models and
        // not a stored attribute.
        static constexpr platform::ToManyKey<FocusTask, TimeBlock> timeBlocks{13};
        static constexpr platform::Key<FocusTask, std::optional<QString>> externalId{14};
    };

    // The accessors add no checks: a negative duration or an empty title is passed on to set as it
    // is.
    QUuid id() const { return get(Keys::id); }
    void setId(const QUuid& value) { set(Keys::id, value); }
    QString title() const { return get(Keys::title); }
    void setTitle(const QString& value) { set(Keys::title, value); }
    double estimatedDuration() const { return get(Keys::estimatedDuration); }
    void setEstimatedDuration(double value) { set(Keys::estimatedDuration, value); }
    Priority priority() const { return get(Keys::priority); }
    void setPriority(Priority value) { set(Keys::priority, value); }
    std::optional<platform::Date> deadline() const { return get(Keys::deadline); }
    void setDeadline(const std::optional<platform::Date>& value) { set(Keys::deadline, value); }
    TaskStatus status() const { return get(Keys::status); }
    void setStatus(TaskStatus value) { set(Keys::status, value); }
    QStringList tags() const { return get(Keys::tags); }
    void setTags(const QStringList& value) { set(Keys::tags, value); }
    std::optional<QString> url() const { return get(Keys::url); }
    void setUrl(const std::optional<QString>& value) { set(Keys::url, value); }
    bool isFlagged() const { return get(Keys::isFlagged); }
    void setIsFlagged(bool value) { set(Keys::isFlagged, value); }
    QString listColor() const { return get(Keys::listColor); }
    void setListColor(const QString& value) { set(Keys::listColor, value); }
    double complexityScore() const { return get(Keys::complexityScore); }
    void setComplexityScore(double value) { set(Keys::complexityScore, value); }
    QString energeticRequirement() const { return get(Keys::energeticRequirement); }
    void setEnergeticRequirement(const QString& value) { set(Keys::energeticRequirement, value); }
    QString notes() const { return get(Keys::notes); }
    void setNotes(const QString& value) { set(Keys::notes, value); }
    std::vector<std::shared_ptr<TimeBlock>> timeBlocks() const;
    // Replaces the whole list; to add one block, read the list, append to it and set it again.
    void setTimeBlocks(const std::vector<std::shared_ptr<TimeBlock>>& value);
    std::optional<QString> externalId() const { return get(Keys::externalId); }
    void setExternalId(const std::optional<QString>& value) { set(Keys::externalId, value); }
};

}  // namespace mirn
