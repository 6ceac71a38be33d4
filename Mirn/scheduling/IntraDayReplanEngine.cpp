#include "scheduling/IntraDayReplanEngine.h"

#include "platform/Logger.h"
#include "scheduling/DayPlacement.h"

#include <algorithm>
#include <stdexcept>

namespace mirn {

namespace {

const platform::Logger& replanEngineLog()
{
    static const platform::Logger instance(QStringLiteral("Scheduling"));
    return instance;
}

bool isReplanWorkBlock(const ScheduledBlock& block)
{
    return !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent;
}

}  // namespace

IntraDayReplanEngine::IntraDayReplanEngine(std::shared_ptr<SchedulingEngine> schedulingEngine,
                                           FatigueTracker& fatigueTracker, double viscosityThreshold, QObject* parent)
    : QObject(parent), schedulingEngine_(std::move(schedulingEngine)), fatigueTracker_(&fatigueTracker),
      viscosityThreshold_(viscosityThreshold)
{
    if (!schedulingEngine_)
        throw std::invalid_argument("IntraDayReplanEngine needs a scheduling engine");
}

IntraDayReplanEngine::Result IntraDayReplanEngine::replanRestOfDay(
    const std::vector<ScheduledBlockRef>& blocks, const std::vector<UnifiedTask>& tasks, const ReplanTrigger& trigger,
    const DayFreeTime& today, platform::Date now, const SchedulingPreferencesSnapshot& preferences,
    const std::optional<LearnedDurationModel>& learnedModel,
    const std::map<QString, SchedulingEngine::PinnedPortion>& pinnedPortions)
{
    std::vector<ScheduledBlockRef> finishedOrPinned;
    std::vector<ScheduledBlockRef> started;
    std::vector<ScheduledBlockRef> anchored;
    std::vector<ScheduledBlockRef> practice;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->isCompleted || block->isPinned) {
            finishedOrPinned.push_back(block);
        } else if (block->scheduledTime() < now) {
            started.push_back(block);
        } else if (block->pressureScore && *block->pressureScore > viscosityThreshold_) {
            anchored.push_back(block);
        } else if (block->isHabitBlock || block->intentBlockID || block->isActiveRecovery) {
            practice.push_back(block);
        }
    }
    std::vector<ScheduledBlockRef> kept = finishedOrPinned;
    kept.insert(kept.end(), started.begin(), started.end());
    kept.insert(kept.end(), anchored.begin(), anchored.end());
    kept.insert(kept.end(), practice.begin(), practice.end());

    // An edited task is placed afresh: its untouched blocks go wherever they were held.
    std::optional<QString> edited;
    if (const auto* edit = std::get_if<ReplanTrigger::TaskMetaEdited>(&trigger.value); edit && edit->scheduleRelevantChanged)
        edited = edit->taskID;
    if (edited) {
        std::erase_if(kept, [&edited](const ScheduledBlockRef& block) {
            return block->taskID() == *edited && !block->isCompleted && isReplanWorkBlock(*block)
                && block->timerProgressLogged == 0.0;
        });
    }

    if (!anchored.empty()) {
        QStringList titles;
        for (const ScheduledBlockRef& block : anchored)
            titles.append(block->taskTitle.value_or(block->taskID()));
        replanEngineLog().debug("%ld high-viscosity block(s) anchored (pressureScore > %f): %{public}s",
                                static_cast<qint64>(anchored.size()), viscosityThreshold_, titles.join(QStringLiteral(", ")));
    }

    SchedulingEngine& engine = *schedulingEngine_;
    engine.grantedSessionsConsumedThisWindow.clear();

    std::set<QString> excluded;
    for (const ScheduledBlockRef& block : finishedOrPinned) {
        if (block->isPinned)
            excluded.insert(block->taskID());
    }
    for (const ScheduledBlockRef& block : anchored)
        excluded.insert(block->taskID());
    if (edited)
        excluded.erase(*edited);

    DayPlacementRequest request;
    for (const UnifiedTask& task : tasks) {
        if (!excluded.contains(task.id()))
            request.tasks.push_back(task);
    }
    request.day = now;
    for (const ScheduledBlockRef& block : kept) {
        request.extraBusyIntervals.push_back(DateInterval{block->scheduledTime(), block->endTime()});
        if (isReplanWorkBlock(*block))
            request.windowSecondsByTask[block->taskID()] += block->duration();
    }
    // What today's free time does not hold (the work held through, other tasks' fixed times) is no
    // room for the tasks placed here.
    std::set<QString> placing;
    for (const UnifiedTask& task : request.tasks)
        placing.insert(task.id());
    const std::vector<DateInterval> taken = today.takenFromHours(placing);
    request.extraBusyIntervals.insert(request.extraBusyIntervals.end(), taken.begin(), taken.end());
    request.dailyCeilingSeconds = 36000.0;
    request.secondsAlreadyUsed = 0.0;
    request.ignoresWorkAheadCap = true;
    request.preferences = preferences;
    request.learnedDurations = learnedModel;
    request.splitsIntoSittings = true;
    request.horizonMode = false;
    request.recordsHorizonDraws = false;
    request.pinnedPortions = pinnedPortions;
    request.composeRuns = composeRuns_;
    const std::vector<ScheduledBlockRef> placed = engine.placeDay(today.events, request);

    Result result;
    result.decisions = surprisingDecisions(blocks, placed, tasks, preferences);
    for (const ScheduledBlockRef& block : placed) {
        const auto decision = std::find_if(result.decisions.begin(), result.decisions.end(),
                                           [&block](const SurprisingDecision& d) { return d.taskID == block->taskID(); });
        if (decision != result.decisions.end()) {
            block->surprisingReason = decision->explanation;
            block->explanationText = decision->explanation;
        }
    }

    std::set<QString> keptTasks;
    for (const ScheduledBlockRef& block : kept)
        keptTasks.insert(block->taskID());
    for (const ScheduledBlockRef& block : placed) {
        if (!keptTasks.contains(block->taskID()))
            result.newlyPlacedTaskIDs.insert(block->taskID());
    }
    result.blocks = kept;
    result.blocks.insert(result.blocks.end(), placed.begin(), placed.end());
    std::stable_sort(result.blocks.begin(), result.blocks.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    result.deferredByEdgeIDs = engine.lastDeferredByEdgeIDs;
    return result;
}

}  // namespace mirn
