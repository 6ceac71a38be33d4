#include "state/MirnArch.h"

#include "model/ReminderListState.h"
#include "scheduling/BlockPredicates.h"
#include "state/Orderings.h"

#include <algorithm>

namespace mirn {

namespace {

std::vector<ScheduledBlockRef> startOrdered(std::vector<ScheduledBlockRef> blocks)
{
    stableSort(blocks, [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return startOrder(a, b); });
    return blocks;
}

}  // namespace

void MirnArch::composeAndSealWindow(int days, std::function<void(std::vector<ScheduledBlockRef>)> done)
{
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const platform::Date today = current.startOfDay(now);
    dueTodayCeilingSkippedIDs.clear();
    lastWindowPlanningFacts.reset();

    QPointer<MirnArch> self(this);
    const auto sealed = sealedSchedules.find(today);
    if (sealed == sealedSchedules.end()) {
        planWindow(now, days, {}, {}, [self, done = std::move(done)](std::vector<ScheduledBlockRef> blocks) {
            if (self)
                done(self->filterSetAside(blocks));
        });
        return;
    }

    // Today is sealed: its blocks stay, and the window after it is planned around them.
    std::vector<ScheduledBlockRef> todayBlocks = sealed->second;
    const auto asideDays = setAsideDaysByTask();
    if (!asideDays.empty()) {
        std::vector<ScheduledBlockRef> kept;
        for (const ScheduledBlockRef& block : todayBlocks) {
            if (blockSurvivesSetAside(*block, asideDays, current))
                kept.push_back(block);
        }
        if (kept.size() != todayBlocks.size()) {
            todayBlocks = kept;
            sealed->second = kept;
            persistSealedSchedules();
        }
    }

    auto copiesFrom = [today](const std::vector<ScheduledBlockRef>& blocks) {
        std::vector<ScheduledBlockRef> copies;
        for (const ScheduledBlockRef& block : blocks) {
            if (block->scheduledTime() >= today)
                copies.push_back(block->copy());
        }
        return copies;
    };
    if (days < 2) {
        done(filterSetAside(startOrdered(copiesFrom(todayBlocks))));
        return;
    }

    // Every task with work planned today counts as covered by today: nothing yet measures what of its
    // remaining demand today leaves over, so it is not planned again later in the window.
    std::set<QString> covered;
    for (const ScheduledBlockRef& block : todayBlocks) {
        if (isWorkBlock(*block))
            covered.insert(block->taskID());
    }
    const platform::Date tomorrow = current.startOfDay(current.addingDays(1, today));
    planWindow(tomorrow, days - 1, covered, {},
               [self, todayBlocks, copiesFrom, done = std::move(done)](std::vector<ScheduledBlockRef> later) {
                   if (!self)
                       return;
                   std::vector<ScheduledBlockRef> result = copiesFrom(todayBlocks);
                   result.insert(result.end(), later.begin(), later.end());
                   done(self->filterSetAside(startOrdered(std::move(result))));
               });
}

void MirnArch::planWindow(platform::Date anchor, int days, const std::set<QString>& excludedTaskIDs,
                          const std::map<QString, double>& plannedOutsideWindow,
                          std::function<void(std::vector<ScheduledBlockRef>)> done)
{
    const platform::Calendar current = calendar();
    const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
    const platform::Date windowStart = current.startOfDay(anchor);

    const UserPreferences prefs = preferences();
    std::set<QString> nonWorkLists = prefs.justReminderListIDs;
    nonWorkLists.insert(prefs.hiddenTasksPageListIDs.begin(), prefs.hiddenTasksPageListIDs.end());
    std::vector<UnifiedTask> incomplete;
    for (const UnifiedTask& task : unifiedTasks_) {
        if (!task.isCompleted())
            incomplete.push_back(task);
    }
    const std::vector<UnifiedTask> openWork = ReminderListSets::workTasks(incomplete, nonWorkLists);
    std::vector<UnifiedTask> windowTasks;
    std::set<QString> consideredIDs;
    for (const UnifiedTask& task : openWork) {
        if (!excludedTaskIDs.contains(task.id())) {
            windowTasks.push_back(task);
            consideredIDs.insert(task.id());
        }
    }

    const platform::Date lastDay = current.startOfDay(current.addingDays(std::max(0, days - 1), windowStart));
    const DateInterval interval{windowStart, snapshot.daySpan(lastDay, current).end};

    WindowPlanRequest request;
    request.anchor = anchor;
    request.days = days;
    request.tasks = windowTasks;
    request.plannedOutsideWindow = plannedOutsideWindow;
    request.mustDoTaskIDs = mustDoTaskIDs_;
    request.preferences = snapshot;
    request.events = fetchEvents(interval);
    request.calendar = current;

    QPointer<MirnArch> self(this);
    windowPlanner().planWindow(request, [self, openWork, consideredIDs, done = std::move(done)](WindowPlan plan) {
        if (!self)
            return;
        std::vector<QString> shortfall = plan.unplacedIDs;
        std::sort(shortfall.begin(), shortfall.end());
        self->lastWindowShortfallIDs = shortfall;
        self->setLastUnplacedTaskIDs(plan.unplacedIDs);
        self->lastWindowPlanningFacts = WindowPlanningFacts{openWork, consideredIDs};
        done(std::move(plan.blocks));
    });
}

std::vector<ScheduledBlockRef> MirnArch::blocks(platform::Date day)
{
    const platform::Calendar current = calendar();
    const platform::Date dayStart = current.startOfDay(day);
    const platform::Date todayStart = current.startOfDay(clock().now());

    std::vector<ScheduledBlockRef> list;
    // A sealed entry decides by its presence, also when it is empty.
    if (const auto sealed = sealedSchedules.find(dayStart); sealed != sealedSchedules.end()) {
        for (const ScheduledBlockRef& block : sealed->second) {
            if (!block->isCompleted)
                list.push_back(block);
        }
    } else if (dayStart == todayStart) {
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            if (!block->isCompleted && current.isSameDay(block->scheduledTime(), todayStart))
                list.push_back(block);
        }
    } else {
        const auto& byDay = ghostBlocksByDay(current);
        if (const auto entry = byDay.find(dayStart); entry != byDay.end()) {
            for (const ScheduledBlockRef& block : entry->second) {
                if (!block->isCompleted)
                    list.push_back(block);
            }
        }
    }

    const auto asideDays = setAsideDaysByTask();
    if (!asideDays.empty()) {
        std::erase_if(list, [&](const ScheduledBlockRef& block) { return !blockSurvivesSetAside(*block, asideDays, current); });
    }
    // A past day shows only what can no longer move.
    if (dayStart < todayStart)
        std::erase_if(list, [&](const ScheduledBlockRef& block) { return isDraggable(*block, dayStart); });
    return list;
}

std::vector<ScheduledBlockRef> MirnArch::filterSetAside(const std::vector<ScheduledBlockRef>& blocks)
{
    const auto asideDays = setAsideDaysByTask();
    if (asideDays.empty())
        return blocks;
    const platform::Calendar current = calendar();
    std::vector<ScheduledBlockRef> kept;
    for (const ScheduledBlockRef& block : blocks) {
        if (blockSurvivesSetAside(*block, asideDays, current))
            kept.push_back(block);
    }
    return kept;
}

bool MirnArch::canSetAside(const QString& taskID, platform::Date day) const
{
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    if (!task)
        return true;
    const platform::Calendar current = calendar();
    const auto due = task->dueDate(current);
    if (!due)
        return true;
    // Not on or after the due day: the task must still get done in time.
    return current.startOfDay(*due) > current.startOfDay(day);
}

std::map<QString, std::set<platform::Date>> MirnArch::setAsideDaysByTask() const
{
    std::map<QString, std::set<platform::Date>> byTask;
    if (setAsideByDay.empty())
        return byTask;
    const platform::Calendar current = calendar();
    for (const auto& [key, ids] : setAsideByDay) {
        const auto day = dateForDayKey(key, current);
        if (!day)
            continue;
        for (const QString& id : ids) {
            if (canSetAside(id, *day))
                byTask[id].insert(*day);
        }
    }
    return byTask;
}

bool MirnArch::blockSurvivesSetAside(const ScheduledBlock& block, const std::map<QString, std::set<platform::Date>>& asideDays,
                                     const platform::Calendar& calendar)
{
    if (asideDays.empty() || block.isCompleted || !isPlainWorkBlock(block))
        return true;
    const auto entry = asideDays.find(block.taskID());
    if (entry == asideDays.end())
        return true;
    return !entry->second.contains(calendar.startOfDay(block.scheduledTime()));
}

}  // namespace mirn
