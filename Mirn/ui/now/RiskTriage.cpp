/*
 * Weighs a task at risk against what is left of today and gathers the blocks that could make room
 * for it. remedy() ties the helpers together: estimate() against capacity less plannedWork() gives
 * a yes or no, which goes to RiskRemedy::propose along with the intentSubjects() list. The
 * functions keep no state and read the blocks and tasks they are given.
 */
#include "ui/now/RiskTriage.h"

#include "model/ScheduledBlock.h"
#include "model/TaskMeta.h"
#include "scheduling/UnifiedTask.h"
#include "ui/kit/LayoutText.h"

namespace mirn {

namespace RiskTriage {

double plannedWork(const std::vector<BlockRef>& todayBlocks)
{
    double sum = 0.0;
    for (const BlockRef& block : todayBlocks) {
        // Practice and intent blocks are left out here because intentSubjects() offers them as
        // what could give way.
        if (block->isCompleted || block->isBreak || block->isBreathingRoom == true || block->isCalendarEvent || block->isHabitBlock
            || block->isActiveRecovery || block->intentBlockID)
            continue;
        sum += block->duration();
    }
    return sum;
}

double estimate(const QString& taskID, const std::vector<UnifiedTask>& tasks)
{
    const UnifiedTask* task = findTask(tasks, taskID);
    return task && task->meta() ? task->meta()->estimatedDuration() : 1800.0;
}

std::vector<std::pair<QString, QString>> intentSubjects(const std::vector<BlockRef>& todayBlocks, const std::vector<UnifiedTask>& tasks)
{
    std::vector<std::pair<QString, QString>> subjects;
    for (const BlockRef& block : todayBlocks) {
        if (block->isCompleted || !(block->isHabitBlock || block->intentBlockID))
            continue;
        QString title = QStringLiteral("it");
        if (block->taskTitle)
            title = *block->taskTitle;
        else if (const UnifiedTask* task = findTask(tasks, block->taskID()))
            title = task->title();
        // Pairs follow the order of the blocks, and a task with two open blocks appears twice.
        subjects.emplace_back(block->taskID(), cutForLayout(title));
    }
    return subjects;
}

std::optional<RiskRemedy> remedy(const LetterFacts::DeadlineRisk& risk, double capacitySeconds, const std::vector<BlockRef>& todayBlocks,
                                 const std::vector<UnifiedTask>& tasks)
{
    // With 7200 s of capacity and 5400 s planned, 1800 s remain, so a task without an estimate
    // (1800 s) just fits.
    const bool fitsToday = estimate(risk.taskID, tasks) <= capacitySeconds - plannedWork(todayBlocks);
    return RiskRemedy::propose(risk, fitsToday, intentSubjects(todayBlocks, tasks));
}

}  // namespace RiskTriage

}  // namespace mirn
