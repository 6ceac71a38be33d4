/*
 * Works out, after a planning pass, which tasks lack room or run past their deadline, and hands
 * the findings to reconcilePassNoRoomLetters. It draws on two sources: the seconds recorded in
 * bannedArrivalSecondsByTask and the settled ids, both compared with what the given blocks hold.
 * The planning facts are used up by the audit, so a further call without new facts just reports
 * pending spread checks and runs the callback. Amounts under a minute are ignored.
 */
#include "state/MirnArch.h"

#include "model/LearnedDurationModel.h"
#include "model/PersonalSpeedProfile.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/HorizonAllocator.h"

#include <QSet>

#include <algorithm>
#include <unordered_map>

namespace mirn {

using platform::Date;

namespace {

constexpr double kAuditMinuteSeconds = 60.0;
// Two hours, inclusive: a task owing exactly 7200 s still counts as small.
constexpr double kSmallTaskSeconds = 7200.0;

// The flagged ids in the order met, each once; `seen` holds them all, so that thousands of flagged
// tasks are not each looked for along the list. It is made on the first id added, which most passes
// never have.
void appendFlagged(std::vector<QString>& flagged, std::optional<QSet<QString>>& seen, const QString& id)
{
    // Seeded from the list as it stands, so ids already flagged are not repeated. From then on ids
    // must be added through this function, or the set falls behind the list.
    if (!seen)
        seen.emplace(flagged.begin(), flagged.end());
    if (!seen->contains(id)) {
        seen->insert(id);
        flagged.push_back(id);
    }
}

}  // namespace

// `then` may be empty. It is called directly when there are no facts to audit; otherwise it is
// handed on with the findings.
void MirnArch::auditDeadlineShortfall(const std::vector<ScheduledBlockRef>& blocks, const std::set<QString>& settledIDs,
                                      std::function<void()> then)
{
    if (!pendingSpreadChecks.empty()) {
        // The member is emptied before the reports run, so a check added meanwhile waits for the
        // next call and does not disturb this loop.
        const std::map<QString, PendingSpreadCheck> checks = std::exchange(pendingSpreadChecks, {});
        for (const auto& entry : checks)
            reportRepourOutcome(entry.first, entry.second.before, activeLetterbox(), entry.second.todaySeconds);
    }
    if (!lastWindowPlanningFacts) {
        if (then)
            then();
        return;
    }
    WindowPlanningFacts facts = std::move(*lastWindowPlanningFacts);
    // Moving from the value leaves the optional engaged; without the reset the next call would
    // audit the emptied facts.
    lastWindowPlanningFacts.reset();

    const Date now = clock().now();
    const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
    std::vector<QString> flagged = lastUnplacedTaskIDs_;
    std::optional<QSet<QString>> flaggedSeen;
    std::map<QString, double> noRoomSeconds;
    std::map<QString, double> pastDueByTask;

    // Looked up for the few banned or settled tasks only: over thousands of tasks it is not made
    // without them.
    std::unordered_map<QString, const UnifiedTask*> openByID;
    // The map points into facts.tasks, which must not be resized or moved while it is in use.
    if (!bannedArrivalSecondsByTask.empty() || !settledIDs.empty()) {
        openByID.reserve(facts.tasks.size());
        for (const UnifiedTask& task : facts.tasks)
            openByID.emplace(task.id(), &task);
    }
    const std::map<QString, double> plannedByTask = openByID.empty() ? std::map<QString, double>() : plannedSecondsByTask(blocks);
    const auto planned = [&](const QString& id) {
        const auto found = plannedByTask.find(id);
        return found == plannedByTask.end() ? 0.0 : found->second;
    };

    std::optional<LearnedDurationModel> learned;
    if (!bannedArrivalSecondsByTask.empty() || !settledIDs.empty()) {
        if (const auto profile = ensurePersonalSpeedProfile())
            learned = profile->learnedDurationModel(now);
    }
    const auto remaining = [&](const UnifiedTask& task) {
        return schedulingEngine_->remainingSeconds(*task.reminder(), task.meta().get(), learned ? &*learned : nullptr);
    };

    for (const auto& [id, banned] : bannedArrivalSecondsByTask) {
        const auto task = openByID.find(id);
        if (banned < kAuditMinuteSeconds || task == openByID.end())
            continue;
        const double unplaced = remaining(*task->second) - planned(id);
        // Capped by the banned seconds and floored at zero: with 5400 s remaining, 1800 s planned
        // and 2400 s banned, 3600 s are unplaced but 2400 s are counted.
        const double dropped = std::min(std::max(0.0, unplaced), banned);
        if (dropped >= kAuditMinuteSeconds) {
            noRoomSeconds[id] = dropped;
            appendFlagged(flagged, flaggedSeen, id);
        }
    }

    const platform::Calendar current = calendar();
    for (const QString& id : settledIDs) {
        const auto task = openByID.find(id);
        if (task == openByID.end())
            continue;
        const UnifiedTask& open = *task->second;
        const double owed = remaining(open);
        const double plannedSeconds = planned(id);
        const bool small = !HorizonAllocator::isProjectTask(*open.reminder(), open.meta().get(), current) && owed <= kSmallTaskSeconds;
        const double late = secondsAfterDue(*open.reminder(), blocks, now);
        if (late >= kAuditMinuteSeconds) {
            pastDueByTask[id] = late;
            appendFlagged(flagged, flaggedSeen, id);
        }
        // A small task is short by whatever is not planned: owing 3600 s with 1800 s planned
        // records 1800 s. This replaces a figure the banned loop set for the same id.
        if (small && owed - plannedSeconds >= kAuditMinuteSeconds) {
            noRoomSeconds[id] = owed - plannedSeconds;
            appendFlagged(flagged, flaggedSeen, id);
        } else if (late >= kAuditMinuteSeconds) {
            // Late but not counted as short: the entry is zero, and the late seconds travel in
            // pastDueByTask.
            noRoomSeconds[id] = 0.0;
        } else if (plannedSeconds < kAuditMinuteSeconds && owed >= kAuditMinuteSeconds) {
            // Flagged without a seconds entry: larger work with practically nothing planned, or a
            // small gap such as 70 s owed against 20 s planned.
            appendFlagged(flagged, flaggedSeen, id);
        }
    }
    // Reached only when facts were audited; the early return above keeps these seconds for a later
    // call.
    bannedArrivalSecondsByTask.clear();

    // Taken, not copied: over a long list the set holds thousands of ids.
    std::set<QString> considered = std::move(facts.consideredTaskIDs);
    for (const auto& entry : noRoomSeconds)
        considered.insert(entry.first);
    considered.insert(settledIDs.begin(), settledIDs.end());

    const std::optional<Date> edge = schedulingEngine_->effectiveEdge(now, snapshot, current);
    // Without an edge the pass does not count as past it.
    const bool pastEdge = edge && now > *edge;
    reconcilePassNoRoomLetters(flagged, facts.tasks, blocks, noRoomSeconds, pastDueByTask, std::move(considered), now, pastEdge,
                               snapshot, std::move(then));
}

// Sums the seconds of the task's unfinished work blocks that lie after its deadline. The result is
// 0 without a due date, or with one that gives no date.
double MirnArch::secondsAfterDue(const platform::Reminder& reminder, const std::vector<ScheduledBlockRef>& blocks, Date now) const
{
    if (!reminder.dueDateComponents)
        return 0.0;
    const platform::Calendar current = calendar();
    const std::optional<Date> due = reminder.dueDateComponents->date(current.timeZone());
    if (!due)
        return 0.0;
    const platform::DateComponents& parts = reminder.dueDateComponents->components;
    Date deadline = *due;
    // A due time of exactly 00:00 is treated like a missing time, so it means the end of that day
    // and not its start.
    const bool dayOnly = !parts.hour || !parts.minute || (*parts.hour == 0 && *parts.minute == 0);
    if (dayOnly) {
        // A day without a time is due by its end.
        const Date next = current.startOfDay(current.addingDays(1, current.startOfDay(*due)));
        if (next.isFinite())
            deadline = next;
    }
    // A deadline already reached gives 0, so this measures work planned past a coming deadline and
    // not overdue tasks.
    if (!(deadline > now))
        return 0.0;
    double late = 0.0;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->taskID() != reminder.calendarItemIdentifier || !isWorkBlock(*block) || block->isCompleted)
            continue;
        // With a 17:00 deadline, a block from 16:30 to 17:45 adds 2700 s, one from 18:00 to 19:00
        // adds its full 3600 s, and one ending earlier is floored at 0.
        late += std::max(0.0, block->endTime() - std::max(block->scheduledTime(), deadline));
    }
    return late;
}

}  // namespace mirn
