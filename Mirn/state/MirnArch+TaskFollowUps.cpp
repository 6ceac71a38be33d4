/*
 * Decides how the plan reacts when tasks are added, edited, completed, removed or restored. The
 * light answer is a replan for the tasks concerned, the heavy one a forced regeneration, which is
 * posted to the event loop. The choice rests on the due date and on whether today is already
 * sealed: a sealed day takes a new task only if PileIntegrity admits it. Change requests are
 * queued as well, and most fetch the task list before they act on it.
 */
#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"
#include "scheduling/OverflowPileIntegrity.h"

#include <QPointer>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace mirn {

// Only an edit maps to a trigger; the other kinds of change give none.
std::optional<ReplanTrigger> TaskChange::replanTrigger() const
{
    if (const auto* edited = std::get_if<Edited>(&kind))
        return ReplanTrigger::taskMetaEdited(edited->taskID, edited->scheduleRelevantChanged);
    return std::nullopt;
}

bool MirnArch::isTodayWorkBlock(const ScheduledBlock& block, platform::Date day, const platform::Calendar& calendar)
{
    return isWorkBlock(block) && calendar.isSameDay(block.scheduledTime(), day);
}

// Reads the due date from the reminder store instead of the task list, so it also works for a task
// the list does not hold.
void MirnArch::replanForReminderDueDate(const QString& taskID)
{
    std::optional<platform::Date> due;
    try {
        if (const std::optional<platform::Reminder> reminder = calendarManager().store().reminder(taskID))
            due = reminderDueDate(*reminder);
    } catch (const platform::EventStoreError&) {
        // A reminder that cannot be read counts as one without a due date.
    }
    replanForDueDate(taskID, due);
}

// Returns before the regeneration has run; callers must not expect the new plan on the next line.
void MirnArch::forceRegenerateScheduleNextTurn()
{
    QPointer<MirnArch> self(this);
    platform::postTo(this, [self] {
        if (self)
            self->forceRegenerateSchedule();
    });
}

// Only a due date falling on the current day goes through the follow-up. No date, a later one and
// one already past all lead to a regeneration.
void MirnArch::replanForDueDate(const QString& taskID, std::optional<platform::Date> dueDate)
{
    const platform::Calendar current = calendar();
    if (dueDate && current.isSameDay(*dueDate, clock().now())) {
        followUpTaskChange(taskID, dueDate, false);
        return;
    }
    forceRegenerateScheduleNextTurn();
}

// With today sealed, the seal's pile and PileIntegrity decide; otherwise the task's blocks in the
// current plan and its due date do. Either way it ends in one replan or one queued regeneration.
void MirnArch::followUpTaskChange(const QString& taskID, std::optional<platform::Date> dueDate, bool userExplicitlyChoseToday)
{
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const platform::Date today = current.startOfDay(now);
    const auto regenerate = [this] { forceRegenerateScheduleNextTurn(); };
    const ReplanTrigger trigger = ReplanTrigger::newTaskAdded(taskID);

    if (const auto sealed = sealedSchedules.find(today); sealed != sealedSchedules.end()) {
        std::set<QString> pile;
        for (const ScheduledBlockRef& block : sealed->second) {
            if (isWorkBlock(*block))
                pile.insert(block->taskID());
        }
        // A task already in today's pile is not a newcomer, so it is replanned without asking for
        // a decision.
        if (pile.contains(taskID)) {
            replan(trigger, true, true);
            return;
        }
        const auto decisions =
            PileIntegrity::decide({PileIntegrity::Candidate{taskID, dueDate, userExplicitlyChoseToday}}, pile, now, current);
        const auto decision = decisions.find(taskID);
        // A missing decision is treated like a deferral: today's seal stays as it is and the
        // regeneration finds the task another place.
        if (decision == decisions.end() || decision->second.kind == PileIntegrity::Decision::Case::deferredToTomorrow) {
            regenerate();
            return;
        }
        // The replan comes first because resealing copies today's blocks out of ghostBlocks_ and
        // looks for the task there to attach the reason.
        replan(trigger, true, true);
        if (decision->second.kind == PileIntegrity::Decision::Case::allowedNamed)
            resealTodayWithReasons({{taskID, decision->second.reason}}, today);
        return;
    }

    bool anyWork = false;
    bool workToday = false;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (block->taskID() != taskID || !isWorkBlock(*block))
            continue;
        anyWork = true;
        workToday = workToday || isTodayWorkBlock(*block, today, current);
    }
    // Overdue counts as due by today. A task with work only on Thursday and due on Friday is
    // regenerated on a Monday, while one with no work block yet is replanned.
    const bool dueByToday = dueDate && current.startOfDay(*dueDate) <= today;
    if (userExplicitlyChoseToday || workToday || !anyWork || dueByToday)
        replan(trigger, true, true);
    else
        regenerate();
}

// Handles a batch with at most one replan and one regeneration, however many tasks it holds. Of
// three tasks, two due today and admitted and one due next week, the two share the replan and the
// third causes the regeneration.
void MirnArch::replanForReminderDueDates(const std::vector<QString>& taskIDs, std::optional<quint64> composedSince)
{
    if (taskIDs.empty())
        return;
    // A pass under way, or the plan published, composed from a list that already holds these tasks
    // with their records as they are: it plans them, and a replan now would only lay today again from
    // the same inputs by other means (a relaunch, which composes once, would not).
    if (composedSince && (committedTasksRevision >= *composedSince || (regenInFlight && passTasksRevision >= *composedSince)))
        return;
    std::map<QString, const UnifiedTask*> listed;
    // emplace keeps the first entry, so of two listed tasks with the same ID the earlier one
    // counts.
    for (const UnifiedTask& task : unifiedTasks_)
        listed.emplace(task.id(), &task);
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const platform::Date today = current.startOfDay(now);
    // Tasks due today are followed up as `followUpTaskChange` does, the rest by one regeneration.
    std::vector<std::pair<QString, std::optional<platform::Date>>> dueToday;
    bool regenerate = false;
    for (const QString& taskID : taskIDs) {
        std::optional<platform::Date> due;
        // The listed reminder is preferred; the store is read only for a task that the list lacks
        // or holds without a reminder.
        if (const auto found = listed.find(taskID); found != listed.end() && found->second->reminder()) {
            due = reminderDueDate(*found->second->reminder());
        } else {
            try {
                if (const std::optional<platform::Reminder> reminder = calendarManager().store().reminder(taskID))
                    due = reminderDueDate(*reminder);
            } catch (const platform::EventStoreError&) {
                // A reminder that cannot be read counts as one without a due date.
            }
        }
        if (due && current.isSameDay(*due, now))
            dueToday.emplace_back(taskID, due);
        else
            regenerate = true;
    }

    std::vector<QString> replanFor;
    std::map<QString, QString> reasons;
    if (const auto sealed = sealedSchedules.find(today); sealed != sealedSchedules.end() && !dueToday.empty()) {
        std::set<QString> pile;
        for (const ScheduledBlockRef& block : sealed->second) {
            if (isWorkBlock(*block))
                pile.insert(block->taskID());
        }
        std::vector<PileIntegrity::Candidate> candidates;
        for (const auto& [taskID, due] : dueToday) {
            if (pile.contains(taskID))
                replanFor.push_back(taskID);
            else
                candidates.push_back(PileIntegrity::Candidate{taskID, due, false});
        }
        // All newcomers are judged in one call against the same pile, instead of one by one as if
        // each came alone.
        const auto decisions = PileIntegrity::decide(candidates, pile, now, current);
        for (const PileIntegrity::Candidate& candidate : candidates) {
            const auto decision = decisions.find(candidate.taskID);
            if (decision == decisions.end() || decision->second.kind == PileIntegrity::Decision::Case::deferredToTomorrow) {
                regenerate = true;
                continue;
            }
            replanFor.push_back(candidate.taskID);
            if (decision->second.kind == PileIntegrity::Decision::Case::allowedNamed)
                reasons.emplace(candidate.taskID, decision->second.reason);
        }
    } else if (!dueToday.empty()) {
        // Due by today: every one of them asks for the replan.
        for (const auto& entry : dueToday)
            replanFor.push_back(entry.first);
    }

    if (!replanFor.empty()) {
        const QString first = replanFor.front();
        // The first ID leads the trigger and the rest follow as its companions: a, b, c becomes a
        // with {b, c}. The vector is not empty here, so begin() + 1 is valid.
        replan(ReplanTrigger::newTasksAdded(first, std::vector<QString>(replanFor.begin() + 1, replanFor.end())), true, true);
    }
    // Must follow the replan, whose blocks it explains and seals.
    if (!reasons.empty())
        resealTodayWithReasons(reasons, today);
    if (regenerate) {
        forceRegenerateScheduleNextTurn();
    }
}

// Asks for one regeneration if at least one of the given tasks is not due today, a missing due
// date included. It does nothing while the foundation classifier is available.
void MirnArch::composeForWorkDueLater(const std::vector<QString>& taskIDs)
{
    // Over a long list the person waits for the pass, not for the pause: with no model to answer, the
    // pause changes nothing the pass reads.
    if (foundationClassifier().isAvailable())
        return;
    // IDs that are not in the list drop out here, so a batch of unknown tasks asks for nothing.
    const QHash<QString, const UnifiedTask*> listed =
        firstTasksByID(unifiedTasks_, QSet<QString>(taskIDs.begin(), taskIDs.end()));
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const bool dueLater = std::any_of(listed.begin(), listed.end(), [&](const UnifiedTask* task) {
        const std::optional<platform::Date> due = task->reminder() ? reminderDueDate(*task->reminder()) : std::nullopt;
        return !due || !current.isSameDay(*due, now);
    });
    if (!dueLater)
        return;
    forceRegenerateScheduleNextTurn();
}

// Nothing happens before the next turn of the event loop. The callback is optional and is not
// called if this object is destroyed first.
void MirnArch::requestTaskChangeFollowUp(const TaskChange& change, std::function<void()> done)
{
    QPointer<MirnArch> self(this);
    auto finish = std::make_shared<std::function<void()>>(std::move(done));
    // Closes a follow-up: it notes the time, which the 30-second check below reads, and then calls
    // the caller's function. The function sits behind a shared pointer so that every copy of this
    // lambda uses the same one.
    const auto stamp = [self, finish] {
        if (!self)
            return;
        self->lastScheduleRefresh = self->clock().now();
        if (*finish)
            (*finish)();
    };
    platform::postTo(this, [self, change, stamp, finish] {
        if (!self)
            return;
        MirnArch& arch = *self;
        if (const auto* removed = std::get_if<TaskChange::Removed>(&change.kind)) {
            const bool regenerate = removed->regenerate;
            // The list is fetched first so that the regeneration works from it as it stands after
            // the removal.
            arch.fetchUnifiedTasks([self, regenerate, stamp] {
                if (!self)
                    return;
                if (regenerate)
                    self->forceRegenerateSchedule(stamp);
                else
                    stamp();
            });
        } else if (std::holds_alternative<TaskChange::Completed>(change.kind)) {
            arch.fetchUnifiedTasks(stamp);
        } else if (const auto* restored = std::get_if<TaskChange::Restored>(&change.kind)) {
            const QString taskID = restored->taskID;
            arch.fetchUnifiedTasks([self, taskID, stamp] {
                if (!self)
                    return;
                // This may only queue a regeneration, so the stamp after it marks the request and
                // not a finished plan.
                self->replanForReminderDueDate(taskID);
                stamp();
            });
        } else if (const auto* edited = std::get_if<TaskChange::Edited>(&change.kind)) {
            // An edit needs no fetch and is replanned straight away.
            arch.replan(ReplanTrigger::taskMetaEdited(edited->taskID, edited->scheduleRelevantChanged), true, true);
            stamp();
        } else {
            // Other changes are dropped within 30 seconds of the last stamp, with 30.0 itself
            // still inside. A change 12 seconds after it just calls the callback and leaves the
            // stamp alone, so a steady stream of them cannot put off the next refresh.
            if (arch.clock().now() - arch.lastScheduleRefresh <= 30.0) {
                if (*finish)
                    (*finish)();
                return;
            }
            arch.fetchUnifiedTasks([self, stamp] {
                if (!self)
                    return;
                // An empty plan is composed from scratch. An existing one is only refreshed
                // against the calendar, and only if calendar access was granted; otherwise the
                // fetched list is all that changes.
                if (self->ghostBlocks().empty())
                    self->forceRegenerateSchedule(stamp);
                else if (self->calendarManager().isCalendarAuthorized())
                    self->refreshGhostWeekForCalendar(stamp);
                else
                    stamp();
            });
        }
    });
}

// Gives each task's reason to its first block in the plan only, then seals today anew. The day
// passed in must be a start of day, since it is used as the key of sealedSchedules.
void MirnArch::resealTodayWithReasons(const std::map<QString, QString>& reasons, platform::Date today)
{
    for (const auto& [taskID, reason] : reasons) {
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            if (block->taskID() == taskID) {
                explainBlock(*block, reason);
                break;
            }
        }
    }
    // Today is sealed again with the plan that now holds the tasks and their reasons.
    const platform::Calendar current = calendar();
    std::vector<ScheduledBlockRef> todays;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (current.isSameDay(block->scheduledTime(), today))
            todays.push_back(block);
    }
    // The earlier seal is replaced as a whole, so blocks it held that are no longer in the plan
    // are gone from it.
    sealedSchedules[today] = todays;
    persistSealedSchedules();
}

}  // namespace mirn
