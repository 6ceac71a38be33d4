#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"
#include "state/Orderings.h"
#include "state/ScheduleRecords.h"

#include <algorithm>

namespace mirn {

void MirnArch::publishPlannedBlocks(const std::vector<ScheduledBlockRef>& planned)
{
    const std::vector<ScheduledBlockRef> previous = ghostBlocks_;
    const std::vector<ScheduledBlockRef> filtered = filterSetAside(planned);
    setGhostBlocks(filtered);
    setGeneticResults({{ScheduleSpecies::balanced, filtered}});
    setReplanCount(replanCount_ + 1);
    publishScheduleChange(changedTaskIDs(previous, filtered), false, previous, filtered);
}

void MirnArch::publishScheduleChange(const std::set<QString>& affectedTaskIDs, bool showsUndoBanner,
                                     const std::vector<ScheduledBlockRef>& previousBlocks,
                                     const std::vector<ScheduledBlockRef>& newBlocks)
{
    const std::set<QString> tasks = affectedTaskIDs.empty() ? changedTaskIDs(previousBlocks, newBlocks) : affectedTaskIDs;
    if (!tasks.empty())
        setScheduleAnimationEvent(ScheduleAnimationEvent::make(tasks, showsUndoBanner, previousBlocks));
    setScheduleRevision(scheduleRevision_ + 1);
}

void MirnArch::clearScheduleAnimationEvent(const QUuid& id)
{
    // An older animation finishing must not clear a newer announcement.
    if (scheduleAnimationEvent_ && scheduleAnimationEvent_->id == id)
        setScheduleAnimationEvent(std::nullopt);
}

void MirnArch::presentSchedule(const std::vector<ScheduledBlockRef>& blocks)
{
    lastPresentedSchedule.clear();
    lastPresentedSchedule.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks)
        lastPresentedSchedule.push_back(block->copy());
}

void MirnArch::replanToday(const ReplanTrigger& trigger)
{
    const platform::Calendar current = calendar();
    const platform::Date now = clock().now();
    const platform::Date todayStart = current.startOfDay(now);
    const QString fingerprintBefore = todayPlanFingerprint();

    // Work whose start has passed untouched leaves its place; everything else stays where it is.
    std::vector<ScheduledBlockRef> kept;
    std::vector<ScheduledBlockRef> lapsed;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (current.isSameDay(block->scheduledTime(), todayStart) && isStaleBlock(*block, now))
            lapsed.push_back(block);
        else
            kept.push_back(block);
    }
    if (lapsed.empty())
        return;

    std::vector<DateInterval> busy;
    for (const ScheduledBlockRef& block : kept) {
        if (current.isSameDay(block->scheduledTime(), todayStart))
            busy.push_back(DateInterval{block->scheduledTime(), block->endTime()});
    }
    const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
    for (const platform::CalendarEvent& event : fetchEvents(snapshot.daySpan(todayStart, current))) {
        if (!event.isAllDay)
            busy.push_back(DateInterval{event.startDate, std::max(event.startDate, event.endDate)});
    }
    SchedulingEngine& engine = *replanEngine_->schedulingEngine();
    std::vector<DateInterval> free = engine.placeableIntervals(now, busy, snapshot);

    std::vector<ScheduledBlockRef> placed;
    std::vector<QString> unplaced;
    std::size_t moved = 0;
    for (const ScheduledBlockRef& block : lapsed) {
        double need = block->duration();
        while (need >= 60.0 && !free.empty()) {
            const DateInterval gap = free.front();
            const double piece = std::min(need, gap.duration());
            ScheduledBlockRef relocated = block->copy(piece);
            relocated->setScheduledTime(gap.start);
            placed.push_back(relocated);
            ++moved;
            SchedulingEngine::removeOccupied(gap.start, piece, free);
            need -= piece;
        }
        if (need >= 60.0) {
            // What finds no room today stays where it was rather than vanish from the plan.
            placed.push_back(need == block->duration() ? block : block->copy(need));
            if (std::find(unplaced.begin(), unplaced.end(), block->taskID()) == unplaced.end())
                unplaced.push_back(block->taskID());
        }
    }

    const std::vector<ScheduledBlockRef> previous = ghostBlocks_;
    std::vector<ScheduledBlockRef> next = kept;
    next.insert(next.end(), placed.begin(), placed.end());
    stableSort(next, [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return startOrder(a, b); });
    setGhostBlocks(next);

    if (!unplaced.empty()) {
        std::vector<QString> listed = lastUnplacedTaskIDs_;
        for (const QString& id : unplaced) {
            if (std::find(listed.begin(), listed.end(), id) == listed.end())
                listed.push_back(id);
        }
        setLastUnplacedTaskIDs(listed);
    }
    noteTodayEdit(fingerprintBefore);
    setReplanCount(replanCount_ + 1);
    schedulingLogger().debug("replanToday: trigger=%{public}s moved=%{public}ld unplaced=%{public}ld", trigger.description(),
                             static_cast<qint64>(moved), static_cast<qint64>(unplaced.size()));
    publishScheduleChange({}, trigger.showsUndoBanner(), previous, next);
}

}  // namespace mirn
