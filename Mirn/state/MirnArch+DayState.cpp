/*
 * Answers what today still demands and whether the evening may close, working from the clock,
 * today's blocks, the task list, the must-do ids and the running timer. isDayComplete and
 * todayRequiredWork share one test for required blocks; the first widens it with blocks that start
 * before the edge, the second with tasks that are due or pressing. The evening checks then join
 * the edge, the completeness answer and the called-it-a-day mark, so callItADay turns them off
 * until the calendar day changes.
 */
#include "state/MirnArch.h"

#include "model/DeadlineRiskLevel.h"
#include "model/ReminderListState.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"

#include <QSet>
#include <algorithm>
#include <map>

namespace mirn {

using platform::Date;

namespace {

// Tests 1 to 6 of a required block: marked, time-bound, portioned, at risk or due today.
bool dayStateRequiredWithoutEdge(const ScheduledBlock& block, const std::set<QString>& mustDo, Date now,
                                 const platform::Calendar& calendar)
{
    // The edge is left out because the callers differ on it: isDayComplete adds its own edge test,
    // while todayRequiredWork goes without one.
    return block.isMustDo || mustDo.contains(block.taskID()) || block.isLockedToTime || block.portionLabel
        || deadlineRiskLevel(block, calendar) == DeadlineRiskLevel::deadlineRisk || (block.dueDate && calendar.isSameDay(*block.dueDate, now));
}

// Due within a day (or overdue), or in one or two days with a pressure of at least 0.72.
bool isPressingDeadlineDue(Date due, const TaskMeta* meta, Date today, const platform::Calendar& calendar)
{
    // Whole calendar days are counted, not hours, so today must already be a start of day. Overdue
    // gives a negative number and due today gives 0, both pressing without a score; due tomorrow
    // gives 1 and needs a pressure of 0.72 or more, so 0.71 fails, as does a task with no meta.
    const int days = calendar.daysBetween(today, calendar.startOfDay(due));
    if (days < 1)
        return true;
    if (!meta || (days != 1 && days != 2))
        return false;
    const std::optional<double> pressure = meta->pressureScore();
    return pressure && *pressure >= 0.72;
}

}  // namespace

bool MirnArch::coreWinsDone() const
{
    // all_of is true for an empty set, so without this check a day with no must-do tasks would
    // count as won.
    if (mustDoTaskIDs_.empty())
        return false;
    const Date today = calendar().startOfDay(clock().now());
    const auto sealed = sealedSchedules.find(today);
    // A sealed schedule for today takes precedence over the live ghost blocks. In either list the
    // first block of an id decides for its task, and an id with no block counts as not done.
    const std::vector<ScheduledBlockRef>& list = sealed != sealedSchedules.end() ? sealed->second : ghostBlocks_;
    return std::all_of(mustDoTaskIDs_.begin(), mustDoTaskIDs_.end(), [&](const QString& id) {
        const auto first = std::find_if(list.begin(), list.end(), [&](const ScheduledBlockRef& b) { return b->taskID() == id; });
        return first != list.end() && (*first)->isCompleted;
    });
}

bool MirnArch::isDayComplete()
{
    if (activeTimerBlock_)
        return false;
    const platform::Calendar current = calendar();
    const Date now = clock().now();
    const std::optional<Date> edge = edgeInForce ? edgeInForce(now) : std::nullopt;

    std::vector<ScheduledBlockRef> union_;
    std::set<QUuid> seen;
    std::map<QUuid, std::size_t> place;
    for (const ScheduledBlockRef& block : blocks(current.startOfDay(now))) {
        if (!isPlainWorkBlock(*block))
            continue;
        // Blocks that share an id count once: the later one takes over the earlier one's slot.
        if (const auto at = place.find(block->id()); at != place.end()) {
            union_[at->second] = block;
            continue;
        }
        place[block->id()] = union_.size();
        union_.push_back(block);
    }
    // Finished blocks are merged by id. One that is still in the plan adds its id to doneIDs,
    // which settles it even if the planned copy is not flagged completed; one that has left the
    // plan is appended, so a day whose work is all finished is not mistaken for an empty one.
    std::set<QUuid> doneIDs;
    for (const ScheduledBlockRef& block : completedTodayBlocks_) {
        if (!isPlainWorkBlock(*block) || !current.isSameDay(block->scheduledTime(), now))
            continue;
        doneIDs.insert(block->id());
        if (!place.contains(block->id())) {
            place[block->id()] = union_.size();
            union_.push_back(block);
        }
    }
    // A day without any work blocks is not complete, as opposed to one whose work is done.
    if (union_.empty())
        return false;
    for (const ScheduledBlockRef& block : union_) {
        // With an edge at 18:00, an unmarked block at 17:30 is required and one at 18:00 is
        // optional. With no edge, the shared test alone decides.
        const bool required = dayStateRequiredWithoutEdge(*block, mustDoTaskIDs_, now, current)
            || (edge && block->scheduledTime() < *edge);
        if (required && !doneIDs.contains(block->id()) && !block->isCompleted)
            return false;
    }
    return true;
}

std::vector<TodayRequiredWork> MirnArch::todayRequiredWork()
{
    const platform::Calendar current = calendar();
    const Date now = clock().now();
    const Date today = current.startOfDay(now);
    const std::vector<ScheduledBlockRef> todayBlocks = blocks(today);
    std::vector<ScheduledBlockRef> work;
    for (const ScheduledBlockRef& block : todayBlocks) {
        if (isPlainWorkBlock(*block))
            work.push_back(block);
    }
    std::set<QString> required;
    for (const ScheduledBlockRef& block : work) {
        if (dayStateRequiredWithoutEdge(*block, mustDoTaskIDs_, now, current))
            required.insert(block->taskID());
    }

    // These lists exclude tasks from the due-date scan below; ids already required through a
    // block, or through the running timer, stay in whatever their list.
    const UserPreferences prefs = preferences();
    std::set<QString> nonWork = prefs.justReminderListIDs;
    nonWork.insert(prefs.hiddenTasksPageListIDs.begin(), prefs.hiddenTasksPageListIDs.end());
    // The Now screen asks on every refresh, over every open task: the day's planned ids are gathered
    // once and each task's due date is worked out once.
    std::optional<std::set<QString>> plannedToday;
    // Built on the first call, which comes only when an open task has a due date other than today.
    // It joins the ids of today's blocks with the week plan's entry for today.
    const auto isPlanned = [&](const QString& id) {
        if (!plannedToday) {
            plannedToday.emplace();
            for (const ScheduledBlockRef& block : todayBlocks)
                plannedToday->insert(block->taskID());
            if (const auto entry = kanbanWeekPlan_.find(today); entry != kanbanWeekPlan_.end())
                plannedToday->insert(entry->second.begin(), entry->second.end());
        }
        return plannedToday->contains(id);
    };
    const QTimeZone& zone = current.timeZone();
    for (const UnifiedTask& task : unifiedTasks_) {
        if (task.isCompleted() || (!nonWork.empty() && nonWork.contains(task.listIdentifier())))
            continue;
        const platform::Reminder& reminder = *task.reminder();
        const std::optional<Date> due = reminder.dueDateComponents ? reminder.dueDateComponents->date(zone) : std::nullopt;
        if (!due)
            continue;
        // Due today, or planned for today with a pressing deadline.
        if (current.isSameDay(*due, today)
            || (isPlanned(reminder.calendarItemIdentifier) && isPressingDeadline(reminder, task.meta().get(), today)))
            required.insert(reminder.calendarItemIdentifier);
    }
    if (activeTimerBlock_)
        required.insert(activeTimerBlock_->taskID());

    // A required id is complete by its reminder when the first listed task of that id is completed.
    std::set<QString> completedReminders;
    // Removing an id at its first match makes later tasks with the same id irrelevant, and the
    // walk ends as soon as every required id has been met.
    QSet<QString> unlooked(required.begin(), required.end());
    for (const UnifiedTask& task : unifiedTasks_) {
        if (unlooked.isEmpty())
            break;
        const QString& id = task.reminder()->calendarItemIdentifier;
        if (!unlooked.remove(id))
            continue;
        if (task.reminder()->isCompleted)
            completedReminders.insert(id);
    }
    return todayRequiredWorkItems(required, work, completedReminders);
}

bool MirnArch::isPressingDeadline(const platform::Reminder& reminder, const TaskMeta* meta, Date today) const
{
    const std::optional<Date> due = reminderDueDate(reminder);
    return due && isPressingDeadlineDue(*due, meta, today, calendar());
}

// ---- The edge, calling it a day and the ritual at dusk

std::optional<Date> MirnArch::daylightEdge(Date day) const
{
    return schedulingEngine_->daylightEdge(day, schedulingPreferences(), calendar());
}

bool MirnArch::isPastEdge(Date moment, const SchedulingPreferencesSnapshot& preferences) const
{
    const std::optional<Date> edge = schedulingEngine_->effectiveEdge(moment, preferences, calendar());
    // The comparison is strict: the moment of the edge itself is not yet past it, and a day
    // without an edge is never past it.
    return edge && moment > *edge;
}

bool MirnArch::isPastEdgeNow() const
{
    return isPastEdge(clock().now(), schedulingPreferences());
}

bool MirnArch::isScholeEvening()
{
    // The edge test comes first, so before dusk the blocks are not gathered for isDayComplete.
    return isPastEdgeNow() && !isDayComplete() && !hasCalledItADayToday();
}

bool MirnArch::shouldOpenRitualAtDusk(bool alreadyHandled)
{
    return !alreadyHandled && isPastEdgeNow() && !isDayComplete() && !hasCalledItADayToday();
}

bool MirnArch::hasCalledItADayToday() const
{
    // The mark is compared by calendar day, so it lapses at midnight without being cleared.
    return calledItADayDate_ && calendar().isSameDay(*calledItADayDate_, clock().now());
}

void MirnArch::callItADay()
{
    setCalledItADayDate(calendar().startOfDay(clock().now()));
}

bool MirnArch::hasHandledRitualDuskToday() const
{
    return ritualDuskHandledDate_ && calendar().isSameDay(*ritualDuskHandledDate_, clock().now());
}

void MirnArch::markRitualDuskHandled()
{
    setRitualDuskHandledDate(calendar().startOfDay(clock().now()));
}

std::set<QString> MirnArch::completedTaskIDs() const
{
    std::set<QString> ids;
    for (const UnifiedTask& task : unifiedTasks_) {
        // A single completed record is enough for an id here, whereas todayRequiredWork lets the
        // first listed task decide.
        if (task.reminder()->isCompleted)
            ids.insert(task.reminder()->calendarItemIdentifier);
    }
    return ids;
}

std::vector<MirnArch::TodayBlockFact> MirnArch::todayBlockFacts()
{
    std::vector<TodayBlockFact> facts;
    for (const ScheduledBlockRef& block : blocks(calendar().startOfDay(clock().now()))) {
        if (isWorkBlock(*block))
            facts.push_back({block->taskID(), block->scheduledTime(), block->isCompleted});
    }
    return facts;
}

std::set<QString> MirnArch::afterEdgeTaskIDs()
{
    const Date now = clock().now();
    const std::optional<Date> edge = schedulingEngine_->effectiveEdge(now, schedulingPreferences(), calendar());
    std::set<QString> ids;
    if (!edge)
        return ids;
    const std::set<QString> done = completedTaskIDs();
    for (const TodayBlockFact& fact : todayBlockFacts()) {
        // A block must start after both the edge and now. With the edge at 18:00 and the time
        // 19:00, an open block at 18:30 is left out and one at 20:00 is kept.
        if (!fact.completed && !done.contains(fact.taskID) && fact.start > *edge && fact.start > now)
            ids.insert(fact.taskID);
    }
    return ids;
}

}  // namespace mirn
