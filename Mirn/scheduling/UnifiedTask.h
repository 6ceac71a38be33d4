#pragma once

#include "model/TaskMeta.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "platform/EventStoreItems.h"

#include <QString>
#include <QtCore/qcontainerfwd.h>
#include <memory>
#include <optional>
#include <vector>

namespace mirn {

// A task as the planner sees it: a reminder together with the planner's record of it, when there is
// one. Both are shared objects, so an edit through one holder is seen by all. Its identifier is the
// reminder's calendar item identifier.
class UnifiedTask {
public:
    UnifiedTask(std::shared_ptr<platform::Reminder> reminder, std::shared_ptr<TaskMeta> meta = nullptr);

    const std::shared_ptr<platform::Reminder>& reminder() const { return reminder_; }
    const std::shared_ptr<TaskMeta>& meta() const { return meta_; }

    // Read over and over by the planner: references to the reminder's own fields, not copies.
    const QString& id() const { return reminder_->calendarItemIdentifier; }
    const QString& taskID() const { return id(); }
    const QString& title() const { return reminder_->title; }
    bool isCompleted() const { return reminder_->isCompleted; }
    QString listIdentifier() const;
    std::optional<platform::DateComponents> dueDateComponents() const
    {
        if (!reminder_->dueDateComponents)
            return std::nullopt;
        return reminder_->dueDateComponents->components;
    }
    // The due date in the calendar's zone (a floating time read in that zone); none without one.
    std::optional<platform::Date> dueDate(const platform::Calendar& calendar) const;

    // The clock time of a task that is done at its due time: the record says "done_at", the estimate
    // fits one sitting of its load, the due date carries a time that is neither 00:00 nor hh:59, and
    // that time is not before `now`.
    std::optional<platform::Date> doneAtStart(platform::Date now, const platform::Calendar& calendar) const;
    // The start of the day of the done-at time.
    std::optional<platform::Date> doneAtDay(platform::Date now, const platform::Calendar& calendar) const;
    // Tied to a date: pinned to a day or time, locked to a start, capped today, or done at a time.
    bool hasDateConstraint(platform::Date now, const platform::Calendar& calendar) const;

    // The reminders are equal and both records absent, or both present and the same record.
    bool operator==(const UnifiedTask& other) const;

private:
    std::shared_ptr<platform::Reminder> reminder_;
    std::shared_ptr<TaskMeta> meta_;
};

size_t qHash(const UnifiedTask& task, size_t seed = 0) noexcept;

// The task with this identifier in `tasks`; null when there is none.
const UnifiedTask* findTask(const std::vector<UnifiedTask>& tasks, const QString& taskID);

// The first task in `tasks` of each of these identifiers, found in one walk of the list; an identifier
// without a task is left out. For many identifiers over a long list, where a findTask each would walk
// the list once per identifier.
QHash<QString, const UnifiedTask*> firstTasksByID(const std::vector<UnifiedTask>& tasks, const QSet<QString>& ids);

}  // namespace mirn
