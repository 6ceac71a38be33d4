/*
 * Reduces lists of tasks, blocks and intervals to the smaller lists, ids and sums that scheduling
 * works with. The filters return copies in input order and leave their arguments unchanged. Each
 * decides for itself what a task without metadata means, so they are not interchangeable. Sums are
 * 0 for an empty list, and the minute versions divide the second versions by 60.
 */
#include "scheduling/SchedulingEngine.h"

#include <QUuid>
#include <algorithm>

namespace mirn {

namespace {

std::optional<platform::Date> filterTaskDate(const TaskMeta& meta, SchedulingEngine::TaskDateField field)
{
    switch (field) {
    case SchedulingEngine::TaskDateField::pinnedTime:
        return meta.pinnedTime();
    case SchedulingEngine::TaskDateField::lockedStartTime:
        return meta.lockedStartTime();
    case SchedulingEngine::TaskDateField::pinnedDay:
        return meta.pinnedDay();
    }
    // Reached only for a value outside the cases above; `tasksWithoutDate` then treats the task as
    // having no date.
    return std::nullopt;
}

}  // namespace

// Sort order for run candidates: preferred ones first, then heavier, then longer. A preferred
// candidate at load 0.3 therefore comes before an unpreferred one at 0.9. Position settles full
// ties, which keeps the result repeatable even under an unstable sort.
bool SchedulingEngine::runMemberOrder(const RunCandidate& a, const RunCandidate& b)
{
    if (a.preferred != b.preferred)
        return a.preferred;
    if (a.member.load != b.member.load)
        return a.member.load > b.member.load;
    if (a.member.duration != b.member.duration)
        return a.member.duration > b.member.duration;
    return a.position < b.position;
}

// Scans once, so the input need not be sorted. The strict comparison keeps the first of several
// intervals with the same start, and an empty list gives none.
std::optional<DateInterval> SchedulingEngine::earliestInterval(const std::vector<DateInterval>& intervals)
{
    std::optional<DateInterval> earliest;
    for (const DateInterval& interval : intervals)
        if (!earliest || interval.start < earliest->start)
            earliest = interval;
    return earliest;
}

// A task without metadata cannot carry a pinned time, so it is left out.
std::vector<UnifiedTask> SchedulingEngine::pinnedTasks(const std::vector<UnifiedTask>& tasks)
{
    std::vector<UnifiedTask> kept;
    for (const UnifiedTask& task : tasks)
        if (task.meta() && task.meta()->pinnedTime())
            kept.push_back(task);
    return kept;
}

// Here a task without metadata is kept, since it has no date of any kind. `DayPlacer` filters on
// the locked start this way before looking for done-at times, so a task with a lock is not also
// anchored by its typed time.
std::vector<UnifiedTask> SchedulingEngine::tasksWithoutDate(const std::vector<UnifiedTask>& tasks, TaskDateField field)
{
    std::vector<UnifiedTask> kept;
    for (const UnifiedTask& task : tasks)
        if (!task.meta() || !filterTaskDate(*task.meta(), field))
            kept.push_back(task);
    return kept;
}

std::vector<UnifiedTask> SchedulingEngine::novelTasks(const std::vector<UnifiedTask>& tasks)
{
    std::vector<UnifiedTask> kept;
    for (const UnifiedTask& task : tasks)
        if (task.meta() && task.meta()->noveltyFlag() == true)
            kept.push_back(task);
    return kept;
}

// Matches by id, so every copy of an excluded task goes, and an excluded id that matches no task
// has no effect.
std::vector<UnifiedTask> SchedulingEngine::tasks(const std::vector<UnifiedTask>& tasks, const std::set<QString>& excluding)
{
    std::vector<UnifiedTask> kept;
    for (const UnifiedTask& task : tasks)
        if (!excluding.count(task.id()))
            kept.push_back(task);
    return kept;
}

std::vector<SchedulingEngine::FlaggedTask> SchedulingEngine::flaggedTasks(const std::vector<FlaggedTask>& tasks,
                                                                          const std::set<QString>& excluding)
{
    std::vector<FlaggedTask> kept;
    for (const FlaggedTask& task : tasks)
        if (!excluding.count(task.task.id()))
            kept.push_back(task);
    return kept;
}

// Repeated tasks keep their repeated ids, so each id sits at the same index as its task.
QStringList SchedulingEngine::taskIDs(const std::vector<UnifiedTask>& tasks)
{
    QStringList ids;
    for (const UnifiedTask& task : tasks)
        ids << task.id();
    return ids;
}

// Breaks, breathing room and calendar events are skipped. A task split over several work blocks
// appears once for each of them, so the count is of blocks, not of distinct tasks.
QStringList SchedulingEngine::workBlockTaskIDs(const std::vector<ScheduledBlockRef>& blocks)
{
    QStringList ids;
    for (const ScheduledBlockRef& block : blocks)
        if (!block->isBreak && block->isBreathingRoom != true && !block->isCalendarEvent)
            ids << block->taskID();
    return ids;
}

std::vector<SchedulingEngine::FlaggedTask> SchedulingEngine::flagged(const std::vector<UnifiedTask>& tasks, bool flag)
{
    std::vector<FlaggedTask> result;
    result.reserve(tasks.size());
    for (const UnifiedTask& task : tasks)
        result.push_back({task, flag});
    return result;
}

// Segments carry the block's own id rather than the task's, so two sittings of one task are priced
// separately in `fatigueCosts`. Nothing is filtered here: breaks must be removed first, as
// `fatigueCostWithCandidate` does through `taskWorkBlocks`. A block with no load gets the default
// one.
std::vector<SchedulingEngine::FatigueWorkSegment> SchedulingEngine::fatigueSegments(
    const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<FatigueWorkSegment> segments;
    segments.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks)
        segments.push_back({block->id().toString(QUuid::WithoutBraces), block->scheduledTime(), block->duration(),
                            block->cognitiveLoad.value_or(kDefaultLoad)});
    return segments;
}

// Intervals come out in block order, neither sorted nor merged; code that walks them by time has
// to sort them first.
std::vector<DateInterval> SchedulingEngine::blockIntervals(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<DateInterval> intervals;
    intervals.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks)
        intervals.push_back(DateInterval{block->scheduledTime(), block->endTime()});
    return intervals;
}

std::vector<SchedulingEngine::AssembledBlock> SchedulingEngine::assembledBlocks(
    const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<AssembledBlock> assembled;
    assembled.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks)
        assembled.push_back(assembledBlock(*block));
    return assembled;
}

std::vector<SchedulingEngine::Date> SchedulingEngine::intervalStarts(const std::vector<DateInterval>& intervals)
{
    std::vector<Date> starts;
    starts.reserve(intervals.size());
    for (const DateInterval& interval : intervals)
        starts.push_back(interval.start);
    return starts;
}

// The result has one list per run, even when that list is empty, so indexes still match `runs`.
// With runs {a, b} and {c} and an entry only for a, it is {a} and {}.
std::vector<std::vector<SchedulingEngine::RunMemberPlacement>> SchedulingEngine::entriesOfRuns(
    const std::vector<std::vector<RunComposer::Member>>& runs, const std::map<QString, RunMemberPlacement>& entries)
{
    std::vector<std::vector<RunMemberPlacement>> result;
    result.reserve(runs.size());
    for (const std::vector<RunComposer::Member>& run : runs) {
        std::vector<RunMemberPlacement> found;
        for (const RunComposer::Member& member : run) {
            const auto entry = entries.find(member.id);
            if (entry != entries.end())
                found.push_back(entry->second);
        }
        result.push_back(std::move(found));
    }
    return result;
}

// In seconds, as `DayPlacer` subtracts it from the daily ceiling. It adds whole estimates, without
// taking off work already completed, and a task without metadata counts as the default estimate
// rather than nothing.
double SchedulingEngine::sumOfEstimates(const std::vector<UnifiedTask>& tasks)
{
    double sum = 0.0;
    for (const UnifiedTask& task : tasks)
        sum += task.meta() ? task.meta()->estimatedDuration() : kDefaultEstimate;
    return sum;
}

double SchedulingEngine::blockSeconds(const std::vector<ScheduledBlockRef>& blocks)
{
    double sum = 0.0;
    for (const ScheduledBlockRef& block : blocks)
        sum += block->duration();
    return sum;
}

double SchedulingEngine::blockMinutes(const std::vector<ScheduledBlockRef>& blocks)
{
    return blockSeconds(blocks) / 60.0;
}

// A block with no recorded cost adds 0, unlike a missing load in `fatigueSegments`, which is
// filled with a default.
double SchedulingEngine::blockCostCU(const std::vector<ScheduledBlockRef>& blocks)
{
    double sum = 0.0;
    for (const ScheduledBlockRef& block : blocks)
        sum += block->cognitiveCostCU.value_or(0.0);
    return sum;
}

// Adds lengths without merging, so overlapping time counts twice: 9:00-10:00 and 9:30-10:30 give
// 7200 seconds, though they cover only 5400.
double SchedulingEngine::intervalSeconds(const std::vector<DateInterval>& intervals)
{
    double sum = 0.0;
    for (const DateInterval& interval : intervals)
        sum += interval.duration();
    return sum;
}

double SchedulingEngine::intervalMinutes(const std::vector<DateInterval>& intervals)
{
    return intervalSeconds(intervals) / 60.0;
}

}  // namespace mirn
