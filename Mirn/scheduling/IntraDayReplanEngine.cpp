#include "scheduling/IntraDayReplanEngine.h"

#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"

#include <algorithm>
#include <iterator>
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
    const std::map<QString, SchedulingEngine::PinnedPortion>& pinnedPortions, const std::map<QString, double>& heldElsewhere,
    const std::optional<QUuid>& underWay)
{
    // An edited task is placed afresh: its untouched blocks go wherever they were held.
    std::optional<QString> edited;
    if (const auto* edit = std::get_if<ReplanTrigger::TaskMetaEdited>(&trigger.value); edit && edit->scheduleRelevantChanged)
        edited = edit->taskID;
    const Kept kept = keptBlocks(blocks, now, edited, underWay);
    DayPlacementRequest request = placementAround(kept, tasks, now, preferences, learnedModel, pinnedPortions);
    for (const auto& [taskID, seconds] : heldElsewhere)
        request.windowSecondsByTask[taskID] += seconds;
    // What today's free time does not hold (the work held through, other tasks' fixed times) is no
    // room for the tasks placed here.
    std::set<QString> placing;
    for (const UnifiedTask& task : request.tasks)
        placing.insert(task.id());
    const std::vector<DateInterval> taken = today.takenFromHours(placing);
    request.extraBusyIntervals.insert(request.extraBusyIntervals.end(), taken.begin(), taken.end());
    // The fixed times still ahead stand where the free time holds them, whatever the waking hours.
    std::vector<HardReservation> fixed;
    std::copy_if(today.reservations.begin(), today.reservations.end(), std::back_inserter(fixed),
                 [&](const HardReservation& reservation) { return !(reservation.span.start < now) && placing.contains(reservation.taskID); });
    // A typed time is its whole task: what of it is under way or kept elsewhere today is not held there again.
    for (HardReservation& reservation : fixed) {
        if (reservation.kind == HardReservation::Kind::typedTime)
            reservation.span.end = std::max(reservation.span.start, reservation.span.end - kept.underWaySeconds(reservation.taskID));
    }
    // A lock of the task the person is at work on holds only what the block under way does not cover:
    // started at or over the locked time, that work is the sitting under way.
    const auto running = std::find_if(blocks.begin(), blocks.end(),
                                      [&](const ScheduledBlockRef& block) { return underWay && block->id() == *underWay; });
    for (HardReservation& reservation : fixed) {
        if (running == blocks.end() || reservation.kind != HardReservation::Kind::lock || reservation.taskID != (*running)->taskID())
            continue;
        const DateInterval covered{(*running)->scheduledTime(), (*running)->endTime()};
        if (covered.start < reservation.span.end && reservation.span.start < covered.end)
            reservation.span.start = std::min(reservation.span.end, std::max(reservation.span.start, covered.end));
    }
    markOverStandingFixedTimes(fixed, today.reservations);
    request.holdFixedTimes(std::move(fixed));
    SchedulingEngine& engine = *schedulingEngine_;
    engine.grantedSessionsConsumedThisWindow.clear();
    const std::vector<ScheduledBlockRef> placed = engine.placeDay(today.events, request);
    return joined(kept, placed, surprisingDecisions(blocks, placed, tasks, preferences));
}

double IntraDayReplanEngine::Kept::underWaySeconds(const QString& taskID) const
{
    double seconds = 0.0;
    for (const ScheduledBlockRef& block : blocks) {
        if (block->taskID() == taskID && isReplanWorkBlock(*block) && !block->isCompleted)
            seconds += block->duration();
    }
    return seconds;
}

// Finished, pinned, started, high-pressure and practice blocks stay, in that order, less the edited
// task's untouched work; the pinned and high-pressure ones keep their tasks out of placement.
IntraDayReplanEngine::Kept IntraDayReplanEngine::keptBlocks(const std::vector<ScheduledBlockRef>& blocks, platform::Date now,
                                                            const std::optional<QString>& edited,
                                                            const std::optional<QUuid>& underWay) const
{
    const auto isUnderWay = [&underWay](const ScheduledBlock& block) { return underWay && block.id() == *underWay; };
    std::vector<ScheduledBlockRef> finishedOrPinned;
    std::vector<ScheduledBlockRef> started;
    std::vector<ScheduledBlockRef> anchored;
    std::vector<ScheduledBlockRef> practice;
    for (const ScheduledBlockRef& block : blocks) {
        // The placement lays the whole day's meetings afresh, those already begun too.
        if (block->isCalendarEvent)
            continue;
        if (block->isCompleted || block->isPinned) {
            finishedOrPinned.push_back(block);
        } else if (block->scheduledTime() < now || isUnderWay(*block)) {
            // Breathing room is the day's slack, not work under way: it holds no time against a lock
            // or new work once it has begun.
            if (block->isBreathingRoom != true)
                started.push_back(block);
        } else if (block->pressureScore && *block->pressureScore > viscosityThreshold_) {
            anchored.push_back(block);
        } else if (block->isHabitBlock || block->intentBlockID || block->isActiveRecovery) {
            practice.push_back(block);
        }
    }
    Kept kept;
    kept.blocks = finishedOrPinned;
    for (const std::vector<ScheduledBlockRef>* group : {&started, &anchored, &practice})
        kept.blocks.insert(kept.blocks.end(), group->begin(), group->end());
    if (edited) {
        std::erase_if(kept.blocks, [&](const ScheduledBlockRef& block) {
            return block->taskID() == *edited && !block->isCompleted && isReplanWorkBlock(*block) && block->timerProgressLogged == 0.0
                && !isUnderWay(*block);
        });
    }
    if (!anchored.empty()) {
        QStringList titles;
        for (const ScheduledBlockRef& block : anchored)
            titles.append(block->taskTitle.value_or(block->taskID()));
        replanEngineLog().debug("%ld high-viscosity block(s) anchored (pressureScore > %f): %{public}s",
                                static_cast<qint64>(anchored.size()), viscosityThreshold_, titles.join(QStringLiteral(", ")));
    }
    for (const ScheduledBlockRef& block : finishedOrPinned) {
        if (block->isPinned)
            kept.excluded.insert(block->taskID());
    }
    for (const ScheduledBlockRef& block : anchored)
        kept.excluded.insert(block->taskID());
    if (edited)
        kept.excluded.erase(*edited);
    return kept;
}

// The rest of today from now for the tasks not kept out, the kept blocks taken and counted as held.
DayPlacementRequest IntraDayReplanEngine::placementAround(const Kept& kept, const std::vector<UnifiedTask>& tasks, platform::Date now,
                                                          const SchedulingPreferencesSnapshot& preferences,
                                                          const std::optional<LearnedDurationModel>& learnedModel,
                                                          const std::map<QString, SchedulingEngine::PinnedPortion>& pinnedPortions) const
{
    DayPlacementRequest request;
    for (const UnifiedTask& task : tasks) {
        if (!kept.excluded.contains(task.id()))
            request.tasks.push_back(task);
    }
    request.day = now;
    for (const ScheduledBlockRef& block : kept.blocks) {
        request.extraBusyIntervals.push_back(DateInterval{block->scheduledTime(), block->endTime()});
        if (isReplanWorkBlock(*block))
            request.windowSecondsByTask[block->taskID()] += block->duration();
    }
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
    return request;
}

// The kept and placed blocks by start, the placed ones explained where they would surprise.
IntraDayReplanEngine::Result IntraDayReplanEngine::joined(const Kept& kept, const std::vector<ScheduledBlockRef>& placed,
                                                          std::vector<SurprisingDecision> decisions) const
{
    Result result;
    result.decisions = std::move(decisions);
    for (const ScheduledBlockRef& block : placed) {
        const auto decision = std::find_if(result.decisions.begin(), result.decisions.end(),
                                           [&block](const SurprisingDecision& d) { return d.taskID == block->taskID(); });
        if (decision != result.decisions.end()) {
            block->surprisingReason = decision->explanation;
            explainBlock(*block, decision->explanation);
        }
    }
    std::set<QString> keptTasks;
    for (const ScheduledBlockRef& block : kept.blocks)
        keptTasks.insert(block->taskID());
    for (const ScheduledBlockRef& block : placed) {
        if (!keptTasks.contains(block->taskID()))
            result.newlyPlacedTaskIDs.insert(block->taskID());
    }
    result.blocks = kept.blocks;
    result.blocks.insert(result.blocks.end(), placed.begin(), placed.end());
    std::stable_sort(result.blocks.begin(), result.blocks.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    result.deferredByEdgeIDs = schedulingEngine_->lastDeferredByEdgeIDs;
    return result;
}

}  // namespace mirn
