/*
 * Works out the figures shown for weekly goals and for the day's finished work. Active goals are
 * fetched and sorted, each is measured against its history entries, and the rhythm sentence is
 * taken from the first goal still short of its target. Adding or ending a goal changes the record
 * store, saves, and then announces the change. The figures for today combine finished blocks still
 * in the plan with the separate list of blocks completed today, while yesterday's count comes from
 * the completed history.
 */
#include "state/MirnArch.h"

#include "model/WeeklyGoal.h"
#include "platform/StoreError.h"
#include "practices/WeeklyGoals.h"
#include "state/PracticeProgress.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// A breathing-room flag that was never set reads as false, so such a block still counts as a task
// unless it is a break.
bool goalCountsAsTask(const ScheduledBlock& block)
{
    return !block.isBreak && !block.isBreathingRoom.value_or(false);
}

}  // namespace

std::vector<std::shared_ptr<WeeklyGoal>> MirnArch::activeWeeklyGoals() const
{
    if (!modelContext_)
        return {};
    std::vector<std::shared_ptr<WeeklyGoal>> goals;
    try {
        for (const auto& goal : modelContext_->fetch<WeeklyGoal>()) {
            if (goal->isActive())
                goals.push_back(goal);
        }
    } catch (const platform::StoreError&) {
        // A store that cannot be read gives the same empty list as no store at all, so callers
        // cannot tell either case from having no goals.
        return {};
    }
    // Goals the title order treats as equal keep their fetch order, which matters because
    // weeklyRhythmLine speaks of the first one short of its target.
    std::stable_sort(goals.begin(), goals.end(), WeeklyGoalTitleOrder());
    return goals;
}

// Not a pure read: the measured value is also written into the goal record, without a save here.
GoalProgress MirnArch::goalValue(const std::shared_ptr<WeeklyGoal>& goal)
{
    const std::vector<HistoryEntry> entries = weeklyGoalEntries(*goal);
    double value = 0.0;
    if (goal->isHoursGoal()) {
        for (const HistoryEntry& entry : entries) {
            // Entries without a finite duration are passed over, since a single NaN would turn the
            // whole total into NaN. An entry of 5400 seconds adds 1.5 hours.
            if (entry.durationSeconds && std::isfinite(*entry.durationSeconds))
                value += *entry.durationSeconds / 3600.0;
        }
    } else {
        value = static_cast<double>(entries.size());
    }
    goal->setCurrentValue(value);
    return GoalProgress{goal, value};
}

std::vector<GoalProgress> MirnArch::weeklyGoalProgress()
{
    std::vector<GoalProgress> progress;
    for (const std::shared_ptr<WeeklyGoal>& goal : activeWeeklyGoals())
        progress.push_back(goalValue(goal));
    return progress;
}

std::optional<QString> MirnArch::weeklyRhythmLine()
{
    for (const GoalProgress& progress : weeklyGoalProgress()) {
        const WeeklyGoal& goal = *progress.goal;
        // A goal at or past its target is passed over: 3 of 4 gets the sentence, 4 of 4 does not.
        // The negated form also skips a comparison with NaN.
        if (!(progress.currentValue < goal.targetValue()))
            continue;
        const std::optional<QString> listID = goal.linkedListId();
        const QString label =
            weeklyGoalLabel(listID ? std::optional<QString>(listName(*listID)) : std::nullopt, goal.linkedCategoryRaw(), goal.isHoursGoal());
        return weeklyRhythmSentence(goal, progress.currentValue, label);
    }
    return std::nullopt;
}

void MirnArch::addWeeklyGoal(const QString& title, const QString& goalType, double target,
                             const std::optional<QString>& linkedListID, const std::optional<QString>& linkedCategoryRaw)
{
    if (!modelContext_)
        return;
    const QString trimmed = title.trimmed();
    const QString label = weeklyGoalLabel(linkedListID ? std::optional<QString>(listName(*linkedListID)) : std::nullopt,
                                          linkedCategoryRaw, goalType == QLatin1String("hours"));
    // One clock reading serves both the week start and the last argument, so the two cannot fall
    // on different sides of a week boundary.
    const platform::Date now = clock().now();
    auto goal = std::make_shared<WeeklyGoal>(trimmed.isEmpty() ? label : trimmed, goalType, target,
                                             WeeklyGoal::weekStart(now, calendar()), linkedListID, linkedCategoryRaw, now);
    modelContext_->insert(goal);
    saveRecords();
    announceChange();
}

void MirnArch::endWeeklyGoal(const QString& goalID)
{
    if (!modelContext_)
        return;
    try {
        // The record stays in the store and is only marked inactive, which is what
        // activeWeeklyGoals filters on. An unknown id matches nothing, yet the save and the
        // announcement still follow.
        for (const auto& goal : modelContext_->fetch<WeeklyGoal>({WeeklyGoal::Keys::id == goalID}))
            goal->setIsActive(false);
    } catch (const platform::StoreError&) {
        return;  // a store that cannot be read changes nothing
    }
    saveRecords();
    announceChange();
}

int MirnArch::todayCompletedCount() const
{
    int done = 0;
    // Plan blocks may be unfinished, so they are checked; blocks in completedTodayBlocks_ are
    // taken as done. Nothing here removes duplicates, so the count relies on a block being in only
    // one of the lists.
    for (const ScheduledBlockRef& block : ghostBlocks_)
        done += block->isCompleted && goalCountsAsTask(*block) ? 1 : 0;
    for (const ScheduledBlockRef& block : completedTodayBlocks_)
        done += goalCountsAsTask(*block) ? 1 : 0;
    return done;
}

QString MirnArch::todayFocusTimeText() const
{
    double total = 0.0;
    // Unlike the task count, this sum also takes time logged on breaks and breathing room.
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (block->isCompleted)
            total += block->timerProgressLogged;
    }
    for (const ScheduledBlockRef& block : completedTodayBlocks_)
        total += block->timerProgressLogged;
    return focusTimeText(total);
}

QString MirnArch::todaySummaryLine() const
{
    int planned = 0;
    // Finished and unfinished plan blocks both count as planned; calendar events do not.
    for (const ScheduledBlockRef& block : ghostBlocks_)
        planned += goalCountsAsTask(*block) && !block->isCalendarEvent ? 1 : 0;
    return todaySummaryText(todayCompletedCount(), planned);
}

int MirnArch::yesterdayCompletedCount() const
{
    const platform::Calendar current = calendar();
    // Stepping back one calendar day from the start of today, rather than a fixed number of
    // seconds, keeps the right day when a clock change makes a day longer or shorter than 24
    // hours.
    const platform::Date yesterday = current.addingDays(-1, current.startOfDay(clock().now()));
    if (!yesterday.isFinite())
        return 0;
    int count = 0;
    for (const HistoryEntry& entry : completedHistory_)
        count += entry.date.isFinite() && current.isSameDay(entry.date, yesterday) ? 1 : 0;
    return count;
}

}  // namespace mirn
