/*
 * Small conversions and filters over lists of blocks, tasks, intents and allotments. Each builds
 * its answer from its arguments and leaves them unchanged, so the calls need no particular order.
 * Results follow the order of the input, or key order where the input is a map or set. Block
 * references are followed without a null check, while empty intents are skipped.
 */
#include "scheduling/SchedulingEngine.h"

#include "model/IntentBlock.h"

#include <algorithm>

namespace mirn {

// One entry per block in the same order, so a task split over two blocks has its ID listed twice.
QStringList SchedulingEngine::blockTaskIDs(const std::vector<ScheduledBlockRef>& blocks)
{
    QStringList ids;
    ids.reserve(static_cast<qsizetype>(blocks.size()));
    for (const ScheduledBlockRef& block : blocks)
        ids.append(block->taskID());
    return ids;
}

std::vector<QUuid> SchedulingEngine::blockIDs(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<QUuid> ids;
    ids.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks)
        ids.push_back(block->id());
    return ids;
}

std::vector<ScheduledBlockRef> SchedulingEngine::copies(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<ScheduledBlockRef> copied;
    copied.reserve(blocks.size());
    // Goes through copy() on each block, since copying the vector would copy only the references.
    for (const ScheduledBlockRef& block : blocks)
        copied.push_back(block->copy());
    return copied;
}

std::vector<DateInterval> SchedulingEngine::blockSpans(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<DateInterval> spans;
    spans.reserve(blocks.size());
    // The spans keep the order of the blocks and are neither sorted nor merged, so overlapping
    // blocks give overlapping spans.
    for (const ScheduledBlockRef& block : blocks)
        spans.push_back(DateInterval{block->scheduledTime(), block->endTime()});
    return spans;
}

bool SchedulingEngine::containsProjectSitting(const std::vector<ScheduledBlockRef>& blocks)
{
    return std::any_of(blocks.begin(), blocks.end(), [](const ScheduledBlockRef& block) { return block->isProjectSitting; });
}

bool SchedulingEngine::containsWeekShare(const std::vector<ScheduledBlockRef>& blocks)
{
    // A share that is set counts even if it is zero; only an absent one does not.
    return std::any_of(blocks.begin(), blocks.end(),
                       [](const ScheduledBlockRef& block) { return block->weekShareSeconds.has_value(); });
}

std::vector<platform::TimeInterval> SchedulingEngine::weekShares(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<TimeInterval> shares;
    // Blocks without a share leave no placeholder, so positions in the result do not match
    // positions in the block list.
    for (const ScheduledBlockRef& block : blocks) {
        if (block->weekShareSeconds)
            shares.push_back(*block->weekShareSeconds);
    }
    return shares;
}

QStringList SchedulingEngine::deadlineShortfallKeys(const std::set<QString>& taskIDs)
{
    QStringList keys;
    // A set has no duplicates and is sorted, so the same IDs give the same keys in the same order.
    // The ID t1 becomes deadline-shortfall:t1.
    for (const QString& id : taskIDs)
        keys.append(QStringLiteral("deadline-shortfall:") + id);
    return keys;
}

std::map<QString, QString> SchedulingEngine::displacementReasons(const std::vector<PinDisplacement>& displacements)
{
    std::map<QString, QString> reasons;
    // emplace does not overwrite, so a task displaced more than once keeps the reason from its
    // first entry.
    for (const PinDisplacement& displacement : displacements)
        reasons.emplace(displacement.taskID, displacement.reason);
    return reasons;
}

std::optional<platform::Date> SchedulingEngine::firstAllottedDay(const UnifiedTask& task, const std::vector<Date>& days,
                                                                 const DayAllotments& allotments)
{
    const auto byDay = allotments.find(task.id());
    if (byDay == allotments.end())
        return std::nullopt;
    // The order of the given days decides, not that of the map. If the first day has 0 seconds and
    // the second has 1800, the second is returned. Days must equal the map's keys exactly, as no
    // start of day is taken here.
    for (const Date day : days) {
        const auto amount = byDay->second.find(day);
        if (amount != byDay->second.end() && amount->second > 0.0)
            return day;
    }
    return std::nullopt;
}

QStringList SchedulingEngine::practiceIDs(const std::vector<std::shared_ptr<IntentBlock>>& intents)
{
    QStringList ids;
    for (const std::shared_ptr<IntentBlock>& intent : intents) {
        if (!intent)
            continue;
        // Intents without a practice add nothing, and a practice shared by two intents appears
        // twice.
        if (const std::optional<QString> id = intent->practiceID())
            ids.append(*id);
    }
    return ids;
}

std::vector<std::pair<platform::Date, std::vector<UnifiedTask>>> SchedulingEngine::daysInOrder(
    const DayAssignments& tasksByDay)
{
    // The map already keeps its days earliest first.
    return {tasksByDay.begin(), tasksByDay.end()};
}

std::vector<UnifiedTask> SchedulingEngine::allTasks(const DayAssignments& tasksByDay)
{
    std::vector<UnifiedTask> all;
    // Reserving the full count up front spares the repeated moves of tasks while the days are
    // joined.
    all.reserve(taskCount(tasksByDay));
    for (const auto& entry : tasksByDay)
        all.insert(all.end(), entry.second.begin(), entry.second.end());
    return all;
}

std::vector<UnifiedTask> SchedulingEngine::tasks(const std::vector<UnifiedTask>& tasks, const std::set<QString>& in,
                                                 const std::set<QString>& notIn)
{
    std::vector<UnifiedTask> chosen;
    for (const UnifiedTask& task : tasks) {
        const QString id = task.id();
        // Exclusion wins: an ID in both sets is left out. An empty first set therefore chooses
        // nothing, rather than everything.
        if (in.contains(id) && !notIn.contains(id))
            chosen.push_back(task);
    }
    return chosen;
}

}  // namespace mirn
