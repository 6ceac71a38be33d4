/*
 * Plans one day inside a fourteen-day window and accounts for the work that found no room. `run`
 * paces the practices, measures the window's capacities, deals the open tasks over it, picks the
 * day's candidates, places them and then walks the open work. Each step hands its outcome on
 * through arguments and the shared result, so the order is fixed. Between the costly steps it asks
 * whether the job was abandoned and, if so, returns early.
 */
#include "state/DayPlanJob.h"

#include "model/IntentBlock.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/SchedulingEngine.h"
#include "state/CultivationJob.h"
#include "state/MirnArch.h"

#include <QSet>

#include <algorithm>

namespace mirn {

// The day's practice portions: paced here over the open tasks, less those the day holds intent blocks
// for, or as the job was given them.
std::vector<CultivationPacer::CultivationPortion> DayPlanJob::dayPractices(DayPlanResult& result) const
{
    // With no pacing job the given portions stand as they are, and the result's `pacedPractices`
    // is not filled.
    if (!cultivation)
        return portions;
    std::vector<CultivationPacer::CultivationPortion> practicePortions;
    const auto pacedByDay = cultivation->paced(openTasks);
    // Recorded before the kept practices come out, so the result holds the day's full portions
    // while the placement gets the reduced ones.
    if (const auto entry = pacedByDay.find(dayStart); entry != pacedByDay.end())
        result.pacedPractices = entry->second;
    // A practice the day already holds an intent block for is not placed twice.
    const QStringList intentPracticeIDs = SchedulingEngine::practiceIDs(intents);
    // A second filter besides `withoutKept`: that one goes by the pacing job's `keptByDay`, this
    // one by the intent blocks handed to this job.
    const std::set<QString> intentPractices(intentPracticeIDs.begin(), intentPracticeIDs.end());
    const auto byDay = cultivation->withoutKept(pacedByDay);
    if (const auto entry = byDay.find(dayStart); entry != byDay.end()) {
        for (const CultivationPacer::CultivationPortion& portion : entry->second) {
            if (!intentPractices.contains(portion.practiceID))
                practicePortions.push_back(portion);
        }
    }
    return practicePortions;
}

// The tasks pacing dealt the day, through a sealed pile's filter, with the work chosen for the day and
// without the work set aside from it.
std::vector<UnifiedTask> DayPlanJob::dayCandidates(const WeeklyPacingEngine::AssignmentResult& assignment,
                                                   DayPlanResult& result, std::map<QString, QString>& pileNames) const
{
    std::vector<UnifiedTask> candidates;
    if (const auto entry = assignment.assignments.find(dayStart); entry != assignment.assignments.end())
        candidates = entry->second;
    // The pile filter sees only what pacing dealt. Chosen and fixed-time work joins after it, so a
    // sealed pile does not hold that back.
    if (sealedPile) {
        MirnArch::PileFilter filtered = MirnArch::sealedPileFilter(candidates, *sealedPile, now, calendar);
        candidates = std::move(filtered.allowed);
        pileNames = std::move(filtered.names);
        result.pileDeferredIDs = std::move(filtered.deferredIDs);
    }
    // The chosen work and every task with a fixed time on the day join whatever pacing dealt it.
    std::set<QString> joining = chosenHere;
    for (const HardReservation& fixed : fixedTimes)
        joining.insert(fixed.taskID);
    if (!joining.empty()) {
        // Ids already among the candidates are gathered first, so that a task both dealt and
        // chosen is not placed twice.
        std::set<QString> candidateIDs;
        for (const UnifiedTask& task : candidates)
            candidateIDs.insert(task.id());
        for (const UnifiedTask& task : openTasks) {
            if (joining.contains(task.id()) && !candidateIDs.contains(task.id()))
                candidates.push_back(task);
        }
    }
    // Runs last, so setting a task aside wins even over choosing it or fixing its time on this
    // day.
    std::erase_if(candidates, [&](const UnifiedTask& task) { return asideHere.contains(task.id()); });
    return candidates;
}

// The day placement of the candidates, with what pacing worked out for the window.
std::vector<ScheduledBlockRef> DayPlanJob::placeCandidates(std::vector<UnifiedTask> candidates,
                                                           std::vector<CultivationPacer::CultivationPortion> practicePortions,
                                                           const WeeklyPacingEngine::DayCapacities& capacities,
                                                           const WeeklyPacingEngine::AssignmentResult& assignment) const
{
    DayPlacementRequest request;
    request.tasks = std::move(candidates);
    request.day = day;
    request.composeRuns = composeRuns;
    for (const QString& id : chosenHere)
        request.mustDoTaskIDs.append(id);
    // The capacities and the dealing's portions, reservations and runways must come from the same
    // pacing pass, since the placement reads them together.
    request.capacityByDay = capacities.pacedSeconds;
    request.dailyCeilingSeconds = dailyCeilingSeconds;
    request.ignoresWorkAheadCap = workAhead;
    request.intentBlocks = intents;
    request.practicePortions = std::move(practicePortions);
    request.preferences = preferences;
    request.windowSecondsByTask = elsewhere;
    request.holdFixedTimes(fixedTimes);
    request.learnedDurations = learned;
    request.horizonPortions = assignment.horizonPortions;
    request.reservedSeconds = assignment.reservedSeconds;
    request.horizonPortionLabels = assignment.horizonPortionLabels;
    request.pacingRunways = assignment.pacingRunways;
    // A day with no healthy-work target leaves the request's own default in force.
    if (const auto target = assignment.healthyWorkTargets.find(dayStart); target != assignment.healthyWorkTargets.end())
        request.workTargetSeconds = target->second;
    return engine->placeDay(events, request);
}

// The placed blocks that survive the days set aside, a sealed pile's work named as the filter named it,
// and the lists the placement left on its engine.
void DayPlanJob::keepPlaced(const std::vector<ScheduledBlockRef>& placed, const std::map<QString, QString>& pileNames,
                            DayPlanResult& result) const
{
    // These lists describe the engine's last placement, so they must be read before the engine
    // places anything else.
    result.deferredByEdgeIDs = engine->lastDeferredByEdgeIDs;
    result.unplacedIDs = engine->lastUnplacedTaskIDs;
    result.deferredByCapIDs = engine->lastDeferredByCapIDs;
    result.sessionCeilingDeferredIDs = engine->lastSessionCeilingDeferredIDs;
    result.calendarOverlapDroppedIDs = engine->lastCalendarOverlapDroppedIDs;

    for (const ScheduledBlockRef& block : placed) {
        if (MirnArch::blockSurvivesSetAside(*block, asideDays, calendar))
            result.blocks.push_back(block);
    }
    // Only blocks that survived are named, and of those only work blocks: a break carrying the
    // task's id keeps its own explanation.
    if (!pileNames.empty()) {
        for (const ScheduledBlockRef& block : result.blocks) {
            if (const auto name = pileNames.find(block->taskID()); name != pileNames.end() && isWorkBlock(*block))
                explainBlock(*block, name->second);
        }
    }
}

// The placement's unplaced work and the open tasks with no room in the fourteen days, first seen first.
std::vector<QString> DayPlanJob::couldntFitCandidates(const WeeklyPacingEngine::DayCapacities& capacities,
                                                      const DayPlanResult& result) const
{
    // Work with at least one surviving block is not added by the no-room check below. The
    // placement's own unplaced ids are added without this test, so a partly placed task can still
    // be listed.
    QSet<QString> placedIDs;
    for (const ScheduledBlockRef& block : result.blocks) {
        if (isWorkBlock(*block))
            placedIDs.insert(block->taskID());
    }
    std::vector<Date> fourteenDays;
    for (int i = 0; i < 14; ++i) {
        // A day is added first and the start of day taken after, so each entry is a true day start
        // even where the clock changes.
        const Date shifted = calendar.addingDays(i, calendar.startOfDay(windowStart));
        if (shifted.isFinite())
            fourteenDays.push_back(calendar.startOfDay(shifted));
    }
    std::vector<QString> couldntFit;
    QSet<QString> seen;
    const auto addOnce = [&](const QString& id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            couldntFit.push_back(id);
        }
    };
    // Unplaced ids go in first, so they lead the list; an open task found again below keeps its
    // earlier place.
    for (const QString& id : result.unplacedIDs)
        addOnce(id);
    for (const UnifiedTask& task : openTasks) {
        const auto noRoom = pacing.zeroCandidateID(task, fourteenDays, preferences, weekendOverride, &capacities.pacedSeconds, {},
                                                   true, true);
        if (noRoom && !placedIDs.contains(*noRoom))
            addOnce(*noRoom);
    }
    return couldntFit;
}

// The couldn't-fit accounting's walk over the open work; the rest of it reads the central state.
void DayPlanJob::accountOpenWork(const WeeklyPacingEngine::DayCapacities& capacities, DayPlanResult& result) const
{
    const std::vector<QString> couldntFit = couldntFitCandidates(capacities, result);
    QHash<QString, Date> dueDates;
    for (const UnifiedTask& task : openTasks) {
        result.openIDs.insert(task.id());
        // Each open task starts as nameable. The mark is cleared below for work due at or past the
        // window's end and for work that couldn't fit.
        result.nameable.insert(task.id(), true);
        const std::optional<Date> due = task.dueDate(calendar);
        if (due)
            dueDates.insert(task.id(), *due);
        const TaskMeta* meta = task.meta().get();
        if (!meta)
            continue;
        const double total = meta->portionTotalDuration() ? *meta->portionTotalDuration() : meta->estimatedDuration();
        // Written as a negated comparison so that a total that is not a number is skipped too,
        // along with totals no longer than the lock hold.
        if (!(total > lockHoldSeconds))
            continue;
        // Undated work counts as far, like work due 15 or more days on; 14 days on is still near.
        // Far work is owed only when it was chosen for the day.
        const bool far = !due || calendar.daysBetween(windowStart, *due) >= 15;
        // For a portioned task the total is that of its portions: 5400 s with 1800 s completed
        // owes 3600 s.
        if (chosenHere.contains(task.id()) || !far)
            result.owed.insert(task.id(), total - meta->portionCompletedSeconds());
    }
    // Work due past the fourteen days is not this window's shortfall.
    const Date windowEnd = calendar.addingDays(14, calendar.startOfDay(windowStart));
    // The end is exclusive: for a window starting on 4 March it is the start of 18 March, and a
    // due at that moment is already beyond. If the end cannot be worked out, the window's start
    // stands in for it.
    result.windowEnd = windowEnd.isFinite() ? calendar.startOfDay(windowEnd) : windowStart;
    for (auto due = dueDates.cbegin(); due != dueDates.cend(); ++due) {
        if (due.value() >= result.windowEnd) {
            ++result.dueBeyond;
            result.nameable.insert(due.key(), false);
        }
    }
    for (const QString& id : couldntFit) {
        const auto due = dueDates.constFind(id);
        // Undated work has no entry here and so stays in the list.
        if (due != dueDates.cend() && due.value() >= result.windowEnd)
            continue;
        result.couldntFit.push_back(id);
        // An unplaced id that is not an open task is still listed, but gets no nameable entry.
        if (const auto open = result.nameable.find(id); open != result.nameable.end())
            *open = false;
    }
}

DayPlanResult DayPlanJob::run() const
{
    DayPlanResult result;
    // Returns a copy of what has been filled so far, marked abandoned; the fields of later steps
    // keep their defaults.
    const auto stopped = [&result] {
        result.abandoned = true;
        return result;
    };
    std::vector<CultivationPacer::CultivationPortion> practicePortions = dayPractices(result);
    if (abandoned())
        return stopped();
    // A copy, because `run` is const and the learned durations are set on it. They go in after the
    // capacities are measured and before the work is dealt.
    WeeklyPacingEngine planning = pacing;
    const WeeklyPacingEngine::DayCapacities capacities = planning.dayCapacities(windowStart, 14, preferences);
    result.pacedSeconds = capacities.pacedSeconds;
    planning.learnedDurations = learned;
    if (abandoned())
        return stopped();
    const WeeklyPacingEngine::AssignmentResult assignment =
        planning.assignTasks(openTasks, windowStart, 14, capacities.pacedSeconds, preferences, weekendOverride,
                             capacities.wholeDayPacedSeconds, must, true, true, capacities.longestFreeSeconds,
                             capacities.freeSeconds);
    if (abandoned())
        return stopped();

    // Filled by the pile filter and read again once the blocks exist, so it has to outlive the
    // placement.
    std::map<QString, QString> pileNames;
    std::vector<UnifiedTask> candidates = dayCandidates(assignment, result, pileNames);
    const std::vector<ScheduledBlockRef> placed =
        placeCandidates(std::move(candidates), std::move(practicePortions), capacities, assignment);
    keepPlaced(placed, pileNames, result);
    if (abandoned())
        return stopped();
    // Needs the blocks and unplaced ids that `keepPlaced` has just stored, so it comes last.
    accountOpenWork(capacities, result);
    return result;
}

}  // namespace mirn
