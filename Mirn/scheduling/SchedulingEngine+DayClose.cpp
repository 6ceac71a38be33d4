/*
 * Turns the blocks placed so far into the finished day. Intent blocks and breathing room are added
 * first, then whatever overlaps a calendar event is dropped and the events themselves are merged
 * in. Practice is laid around that result, and only then are fatigue costs, week shares and
 * urgency marks written onto the work blocks. The order matters, since each stage reads the list
 * the one before it left. Ids of tasks that lost all their work to events are left on the engine
 * for the caller.
 */
#include "scheduling/DayPlacer.h"
#include "scheduling/PlanningKeys.h"

#include <QUuid>
#include <algorithm>
#include <set>

namespace mirn {

std::vector<ScheduledBlockRef> DayPlacer::closeDay()
{
    const std::vector<ScheduledBlockRef> intents =
        SchedulingEngine::placeIntentBlocks(request_.intentBlocks, free_, edge_);
    placed_.insert(placed_.end(), intents.begin(), intents.end());

    const std::vector<ScheduledBlockRef> withRoom = SchedulingEngine::addingBreathingRoom(placed_, free_);
    const std::vector<ScheduledBlockRef> eventBlocks = SchedulingEngine::calendarEventBlocks(events_);
    const std::vector<DateInterval> eventIntervals = SchedulingEngine::blockIntervals(eventBlocks);

    // The kept positions index withRoom, so the assembled list must hold one entry per block in
    // the same order.
    const SchedulingEngine::CalendarOverlapDrop drop =
        SchedulingEngine::dropCalendarOverlaps(SchedulingEngine::assembledBlocks(withRoom), eventIntervals);
    for (const QString& id : drop.dropped)
        log().error("calendar-overlap-drop: id=%{public}s landed on a timed event and was removed", id);
    // Ids already on the engine's list stay there, so it gathers across calls and holds no repeats
    // from here.
    for (const QString& id : drop.droppedWithoutRemainder)
        if (!engine_.lastCalendarOverlapDroppedIDs.contains(id))
            engine_.lastCalendarOverlapDroppedIDs.append(id);

    std::vector<ScheduledBlockRef> merged;
    merged.reserve(drop.kept.size() + eventBlocks.size());
    for (const std::size_t position : drop.kept)
        merged.push_back(withRoom[position]);
    merged.insert(merged.end(), eventBlocks.begin(), eventBlocks.end());
    SchedulingEngine::sortBlocksByTime(merged);

    // Starting below any real load lets a day without practice portions fall through to the
    // shortest spacing.
    double highestPracticeLoad = -1.0;
    for (const SchedulingEngine::CultivationPortion& portion : request_.practicePortions)
        highestPracticeLoad = std::max(highestPracticeLoad, portion.cognitiveLoad);
    // The heaviest portion sets the gap for all of them: loads of 0.2 and 0.5 give 720 seconds, or
    // 12 minutes.
    const TimeInterval spacing = highestPracticeLoad >= 0.7 ? 1200.0 : (highestPracticeLoad >= 0.4 ? 720.0 : 240.0);
    std::optional<Date> notBefore;
    // Finds the latest end among task and break blocks, not the last block's end, as a long block
    // may outlast one that starts after it. With no such blocks notBefore stays empty and sets no
    // earliest start.
    for (const ScheduledBlockRef& block : taskAndBreakBlocks(merged)) {
        if (!notBefore || block->endTime() > *notBefore)
            notBefore = block->endTime();
    }
    if (notBefore)
        notBefore = *notBefore + spacing;
    // Practice keeps clear of the caller's further busy time as well as of the laid blocks; the busy
    // time is handed over as blocks that do not become part of the day.
    std::vector<ScheduledBlockRef> taken = merged;
    if (!request_.practicePortions.empty()) {
        for (const DateInterval& interval : request_.extraBusyIntervals)
            if (interval.duration() > 0.0)
                taken.push_back(ScheduledBlock::make(QStringLiteral("__busy__"), interval.start,
                                                     SchedulingState::suggested, interval.duration(), 0.0));
    }
    const std::vector<ScheduledBlockRef> practice =
        engine_.pacedPracticeBlocks(request_.practicePortions, taken, day_, request_.preferences, notBefore, spacing);
    if (!practice.empty()) {
        merged.insert(merged.end(), practice.begin(), practice.end());
        SchedulingEngine::sortBlocksByTime(merged);
    }

    // Taken from merged after practice has joined it. The loops below write through these refs,
    // which is how the costs, shares and marks reach the returned day.
    const std::vector<ScheduledBlockRef> work = taskWorkBlocks(merged);
    const SchedulingEngine::FatigueCosts costs =
        SchedulingEngine::fatigueCosts(SchedulingEngine::fatigueSegments(work), eventIntervals);
    for (const ScheduledBlockRef& block : work) {
        const auto cost = costs.costs.find(block->id().toString(QUuid::WithoutBraces));
        // A block without a computed cost is reset to none, so no earlier figure lingers on it.
        block->cognitiveCostCU = cost == costs.costs.end() ? std::nullopt : std::optional<double>(cost->second);
    }

    // Sums what each drawn task really got today, as its blocks may have been dropped or cut since
    // the draw.
    std::map<QString, double> drawnTotals;
    for (const ScheduledBlockRef& block : work)
        if (horizonDraws_.count(block->taskID()))
            drawnTotals[block->taskID()] += block->duration();
    for (const ScheduledBlockRef& block : work) {
        const auto draw = horizonDraws_.find(block->taskID());
        const double total = value(drawnTotals, block->taskID());
        // Every block of a task carries the task's whole share, not a part of it. With a draw of
        // 3600 seconds and blocks of 1800 and 2700, both get 3600; with a draw of 7200, both get
        // the 4500 laid.
        if (draw != horizonDraws_.end() && total > 0.0)
            block->weekShareSeconds = std::min(draw->second, total);
    }

    if (!work.empty()) {
        const double dayMinutes = SchedulingEngine::blockMinutes(work);
        const double dayCost = SchedulingEngine::blockCostCU(work);
        // The novel work's seconds, a part of the day's, are summed only when the rest leaves the answer
        // open and the day's seconds could be over the mark: the day's list is long, its blocks are few.
        const auto novelOver = [&] {
            double bound = 0.0;
            for (const ScheduledBlockRef& block : work)
                bound += std::max(0.0, block->duration());
            // Novel work cannot exceed this sum, in which negative durations count as 0, so at
            // 12600 seconds (3.5 hours) or less the task list need not be searched.
            if (!(bound > 12600.0))
                return false;
            std::set<QString> novelIDs;
            for (const UnifiedTask& task : SchedulingEngine::novelTasks(request_.tasks))
                novelIDs.insert(task.id());
            double novelSeconds = 0.0;
            for (const ScheduledBlockRef& block : work)
                if (novelIDs.count(block->taskID()))
                    novelSeconds += block->duration();
            return novelSeconds > 12600.0;
        };
        // The costly novelOver comes last so that it runs only when neither cost nor minutes has
        // already settled the matter.
        if (dayCost > 6.0 || dayMinutes > workTargetMinutes_ || novelOver()) {
            for (const ScheduledBlockRef& block : work) {
                if (block->isUrgentOverride)
                    continue;
                // An overdue block has a negative count and so passes the due-soon test; one whose
                // distance cannot be worked out is marked only if it is a must-do.
                const std::optional<int> days = engine_.daysUntilDue(block->dueDate, day_);
                if (block->isMustDo || (block->dueDate && days && *days <= request_.dueSoonDays))
                    block->isUrgentOverride = true;
            }
        }
    }
    engine_.clearLearnedState();
    return merged;
}

}  // namespace mirn
