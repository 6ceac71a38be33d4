/*
 * Joins a reminder with the planner's optional record and answers questions about its due time,
 * equality and hash. The date methods build on each other: doneAtStart applies the conditions for
 * a fixed time, doneAtDay cuts its result to the day, and hasDateConstraint falls back on it when
 * the record has no tie of its own. The two lookups at the end return pointers into the caller's
 * vector, valid only while that vector is neither changed nor destroyed.
 */
#include "scheduling/UnifiedTask.h"

#include "scheduling/SchedulingEngine.h"

#include <QHash>
#include <QHashFunctions>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace mirn {

namespace {

size_t hashReminder(const platform::Reminder& reminder, size_t seed)
{
    // Fields that equal reminders always share; the rest only refine.
    seed = qHashMulti(seed, reminder.calendarItemIdentifier, reminder.title, reminder.isCompleted);
    if (reminder.calendar)
        seed = qHashMulti(seed, reminder.calendar->calendarIdentifier);
    return seed;
}

}  // namespace

UnifiedTask::UnifiedTask(std::shared_ptr<platform::Reminder> reminder, std::shared_ptr<TaskMeta> meta)
    : reminder_(std::move(reminder)), meta_(std::move(meta))
{
    // The other methods dereference the reminder without a check, so a null one is refused here.
    // The record may be null.
    if (!reminder_)
        throw std::invalid_argument("UnifiedTask needs a reminder");
}

QString UnifiedTask::listIdentifier() const
{
    return reminder_->calendar ? reminder_->calendar->calendarIdentifier : QString();
}

std::optional<platform::Date> UnifiedTask::dueDate(const platform::Calendar& calendar) const
{
    if (!reminder_->dueDateComponents)
        return std::nullopt;
    return reminder_->dueDateComponents->date(calendar);
}

std::optional<platform::Date> UnifiedTask::doneAtStart(platform::Date now, const platform::Calendar& calendar) const
{
    if (!meta_ || !meta_->isDoneAtByUser())
        return std::nullopt;
    // A time the person typed holds the whole task, however long: a concert of two hours is kept at its
    // time, not dealt out in sittings.
    if (!(meta_->estimatedDuration() > 0.0))
        return std::nullopt;
    if (!reminder_->dueDateComponents)
        return std::nullopt;
    const platform::DateComponents& components = reminder_->dueDateComponents->components;
    if (!components.hour || !components.minute)
        return std::nullopt;
    // Minute 59 of any hour is refused, as is midnight: 23:59 and 14:59 give no start, while 00:30
    // does.
    if (*components.minute == 59 || (*components.hour == 0 && *components.minute == 0))
        return std::nullopt;
    const auto due = dueDate(calendar);
    // A due time equal to `now` still counts.
    if (!due || *due < now)
        return std::nullopt;
    return due;
}

std::optional<platform::Date> UnifiedTask::doneAtDay(platform::Date now, const platform::Calendar& calendar) const
{
    const auto start = doneAtStart(now, calendar);
    if (!start)
        return std::nullopt;
    return calendar.startOfDay(*start);
}

bool UnifiedTask::hasDateConstraint(platform::Date now, const platform::Calendar& calendar) const
{
    // The record's own tie is asked first, which spares the calendar work of doneAtStart.
    if (meta_ && meta_->hasDayTie())
        return true;
    return doneAtStart(now, calendar).has_value();
}

bool UnifiedTask::operator==(const UnifiedTask& other) const
{
    // Holders of the same shared reminder match by pointer, without comparing its fields.
    const bool sameReminder = reminder_ == other.reminder_ || *reminder_ == *other.reminder_;
    if (!sameReminder)
        return false;
    if (!meta_ || !other.meta_)
        return !meta_ && !other.meta_;
    return *meta_ == *other.meta_;
}

size_t qHash(const UnifiedTask& task, size_t seed) noexcept
{
    seed = hashReminder(*task.reminder(), seed);
    // The 1 or 0 mixed in marks whether a record is present, the same distinction that operator==
    // draws.
    if (task.meta())
        return qHashMulti(seed, 1, qHash(*task.meta()));
    return qHashMulti(seed, 0);
}

const UnifiedTask* findTask(const std::vector<UnifiedTask>& tasks, const QString& taskID)
{
    const auto found = std::find_if(tasks.begin(), tasks.end(), [&](const UnifiedTask& task) { return task.id() == taskID; });
    return found == tasks.end() ? nullptr : &*found;
}

QHash<QString, const UnifiedTask*> firstTasksByID(const std::vector<UnifiedTask>& tasks, const QSet<QString>& ids)
{
    QHash<QString, const UnifiedTask*> found;
    found.reserve(ids.size());
    // The walk ends as soon as each wanted identifier is found. A later task with the same
    // identifier does not replace the first.
    for (auto task = tasks.begin(); task != tasks.end() && found.size() < ids.size(); ++task) {
        if (ids.contains(task->id()) && !found.contains(task->id()))
            found.insert(task->id(), &*task);
    }
    return found;
}

}  // namespace mirn
