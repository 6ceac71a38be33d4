/*
 * Finds open blocks of a plan that claim the same time and takes the losers out; a refused block
 * is dropped, not moved to another time. The pair count and the choice of what stays work from
 * their arguments alone, and applyOverlapRepair carries the choice into the central state. The
 * live plan must be stored first there, because the sealed days and the unplaced tasks are then
 * worked out from it. The no-room letters come last, from the time that was refused.
 */
#include "state/MirnArch.h"

#include <algorithm>
#include <unordered_set>

namespace mirn {

namespace {

bool isRepairMarker(const ScheduledBlock& block)
{
    return block.isBreak || block.isBreathingRoom.value_or(false);
}

// Events, markers and finished work are neither counted nor refused, and they claim no time here:
// a task lying over a meeting is not an overlap to this repair.
bool isRepairOpen(const ScheduledBlock& block)
{
    return !isRepairMarker(block) && !block.isCalendarEvent && !block.isCompleted;
}

// Practice, intent and active-recovery time keeps its place whatever else claims it, and so does a time
// the person fixed (a typed time or a lock at its own time): one kept over another is marked, not dropped.
bool isRepairFixed(const ScheduledBlock& block)
{
    return block.isHabitBlock || block.isActiveRecovery || block.intentBlockID.has_value() || block.isAppointment
        || block.isLockedToTime;
}

// Half-open: a block ending at 10:00 and one starting at 10:00 do not overlap.
bool repairIntervalsOverlap(const ScheduledBlock& a, const ScheduledBlock& b)
{
    return a.scheduledTime() < b.endTime() && b.scheduledTime() < a.endTime();
}

}  // namespace

// Sorted by start, a block needs comparing only with its followers, up to the first that starts at
// or after its end. 9:00-10:00, 9:30-10:30 and 10:00-11:00 give 2 pairs: the first meets the
// second, the second meets the third. Fixed blocks count too, so pairs can remain after a repair.
qint64 MirnArch::overlapPairCount(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<ScheduledBlockRef> open;
    for (const ScheduledBlockRef& block : blocks) {
        if (isRepairOpen(*block))
            open.push_back(block);
    }
    std::stable_sort(open.begin(), open.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
    qint64 pairs = 0;
    for (std::size_t i = 0; i < open.size(); ++i) {
        const platform::Date end = open[i]->endTime();
        for (std::size_t j = i + 1; j < open.size() && open[j]->scheduledTime() < end; ++j)
            ++pairs;
    }
    return pairs;
}

// Blocks that are not open land in kept unjudged. A later block with an id already seen lands in
// neither list, so kept and refused together can be shorter than the input.
MirnArch::OverlapRepair MirnArch::repairOverlaps(const std::vector<ScheduledBlockRef>& blocks, const std::optional<QUuid>& protecting,
                                                 const std::set<QUuid>& sealedAhead)
{
    std::vector<ScheduledBlockRef> unique;
    std::set<QUuid> seen;
    for (const ScheduledBlockRef& block : blocks) {
        if (seen.insert(block->id()).second)
            unique.push_back(block);
    }

    std::vector<const ScheduledBlock*> claimed;
    std::vector<ScheduledBlockRef> candidates;
    for (const ScheduledBlockRef& block : unique) {
        if (!isRepairOpen(*block))
            continue;
        // The block under way is the person at work, and work a day ahead holds since they locked it
        // in is theirs too: each keeps its time like a time they fixed.
        if (isRepairFixed(*block) || (protecting && block->id() == *protecting) || sealedAhead.contains(block->id()))
            claimed.push_back(block.get());
        else
            candidates.push_back(block);
    }
    auto isProtected = [&protecting](const ScheduledBlock& block) {
        return block.isPinned || block.isLockedToTime || (protecting && block.id() == *protecting);
    };
    // The order decides who wins: pinned work, then the earlier start, the higher score and last
    // the id, so that a tie does not hang on the order of the input. A pinned 9:30-10:30 thus
    // beats an unpinned 9:00-10:00, yet is itself refused where it meets a claimed block.
    std::stable_sort(candidates.begin(), candidates.end(), [&isProtected](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        const bool protectedA = isProtected(*a);
        const bool protectedB = isProtected(*b);
        if (protectedA != protectedB)
            return protectedA;
        if (a->scheduledTime() != b->scheduledTime())
            return a->scheduledTime() < b->scheduledTime();
        if (a->score() != b->score())
            return a->score() > b->score();
        return a->id().toString(QUuid::WithoutBraces).toUpper() < b->id().toString(QUuid::WithoutBraces).toUpper();
    });

    std::set<QUuid> refusedIDs;
    // A refused block claims nothing, so its time stays open to those after it: of 9:00-10:00,
    // 9:30-10:30 and 10:15-11:00 only the middle one is refused.
    for (const ScheduledBlockRef& candidate : candidates) {
        const bool collides = std::any_of(claimed.begin(), claimed.end(), [&candidate](const ScheduledBlock* other) {
            return repairIntervalsOverlap(*candidate, *other);
        });
        if (collides)
            refusedIDs.insert(candidate->id());
        else
            claimed.push_back(candidate.get());
    }

    OverlapRepair result;
    for (const ScheduledBlockRef& block : unique)
        (refusedIDs.contains(block->id()) ? result.refused : result.kept).push_back(block);
    return result;
}

void MirnArch::applyOverlapRepair(const std::vector<ScheduledBlockRef>& newBlocks, qint64 pairCount)
{
    schedulingLogger().error("overlap: pairs=%{public}ld blocks=%{public}ld", pairCount, static_cast<qint64>(newBlocks.size()));
    // The plan may hold the block under way as a copy of the timer's own.
    std::optional<QUuid> protecting;
    for (const ScheduledBlockRef& block : newBlocks) {
        if (isRunningTimerBlock(*block, activeTimerBlock_)) {
            protecting = block->id();
            break;
        }
    }
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    std::set<QUuid> sealedAhead;
    for (const auto& [day, blocks] : sealedSchedules) {
        // Strictly after today: today's sealed blocks compete like the others.
        if (day > today) {
            for (const ScheduledBlockRef& block : blocks)
                sealedAhead.insert(block->id());
        }
    }
    const OverlapRepair repair = repairOverlaps(newBlocks, protecting, sealedAhead);
    // Overlaps among fixed blocks alone refuse nothing; without a dropped duplicate either, the
    // state stays as it is.
    if (repair.refused.empty() && repair.kept.size() == newBlocks.size())
        return;

    setGhostBlocks(repair.kept);
    if (!geneticResults_.empty()) {
        std::map<ScheduleSpecies, std::vector<ScheduledBlockRef>> species = geneticResults_;
        for (auto& entry : species)
            entry.second = repair.kept;
        setGeneticResults(species);
    }

    std::set<platform::Date> days;
    for (const ScheduledBlockRef& block : repair.refused)
        days.insert(current.startOfDay(block->scheduledTime()));
    // Compared by object, not by id: a dropped duplicate shares its id with the block that was
    // kept, and the seal of its day needs rebuilding too.
    const std::unordered_set<const ScheduledBlock*> keptObjects = [&repair] {
        std::unordered_set<const ScheduledBlock*> objects;
        for (const ScheduledBlockRef& block : repair.kept)
            objects.insert(block.get());
        return objects;
    }();
    for (const ScheduledBlockRef& block : newBlocks) {
        if (!keptObjects.contains(block.get()))
            days.insert(current.startOfDay(block->scheduledTime()));
    }

    std::set<QUuid> liveIDs;
    for (const ScheduledBlockRef& block : ghostBlocks_)
        liveIDs.insert(block->id());
    bool resealed = false;
    for (const platform::Date day : days) {
        const auto sealed = sealedSchedules.find(day);
        if (sealed == sealedSchedules.end())
            continue;
        // A later day's seal takes back only tasks it already held or that are locked to the day;
        // other work the plan puts there stays outside it. Today's takes whatever the plan has on
        // it.
        std::set<QString> keep = lockedIDs(day);
        bool sharesBlocks = false;
        for (const ScheduledBlockRef& block : sealed->second) {
            keep.insert(block->taskID());
            sharesBlocks = sharesBlocks || liveIDs.contains(block->id());
        }
        std::vector<ScheduledBlockRef> dayList;
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            if (!current.isSameDay(block->scheduledTime(), day))
                continue;
            if (day != today && !keep.contains(block->taskID()))
                continue;
            // A seal made of copies stays made of copies, so later edits of the live plan do not reach it.
            dayList.push_back(sharesBlocks ? block : block->copy());
        }
        // Replaced even when the list comes out empty: the entry itself keeps the day sealed.
        sealed->second = dayList;
        resealed = true;
    }
    if (resealed)
        persistSealedSchedules();

    // A task counts as still placed only through an open block that is not fixed.
    std::set<QString> stillPlaced;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (isRepairOpen(*block) && !isRepairFixed(*block))
            stillPlaced.insert(block->taskID());
    }
    std::vector<QString> unplaced = lastUnplacedTaskIDs_;
    std::set<QString> homeless;
    std::map<QString, double> refusedSeconds;
    for (const ScheduledBlockRef& block : repair.refused) {
        // Summed before the skip below, so a task that keeps another block still reports what it
        // lost: two refused blocks of 1500 s give 3000 s.
        refusedSeconds[block->taskID()] += block->duration();
        if (stillPlaced.contains(block->taskID()) || !homeless.insert(block->taskID()).second)
            continue;
        if (std::find(unplaced.begin(), unplaced.end(), block->taskID()) == unplaced.end())
            unplaced.push_back(block->taskID());
    }
    setLastUnplacedTaskIDs(unplaced);

    if (!refusedSeconds.empty()) {
        const SchedulingPreferencesSnapshot snapshot = schedulingPreferences();
        const platform::Date now = clock().now();
        std::vector<QString> flagged;
        std::set<QString> considered;
        for (const auto& entry : refusedSeconds) {
            flagged.push_back(entry.first);  // map order is ascending
            considered.insert(entry.first);
        }
        // With edgeInForce unset or giving no edge, the past-edge flag handed on is false.
        const std::optional<platform::Date> edge = edgeInForce ? edgeInForce(now) : std::nullopt;
        reconcileNoRoomLetters(flagged, unifiedTasks_, ghostBlocks_, refusedSeconds, {}, considered, now, edge && now > *edge,
                               snapshot);
    }
    schedulingLogger().error("overlap: refused=%{public}ld homeless=%{public}ld", static_cast<qint64>(repair.refused.size()),
                             static_cast<qint64>(homeless.size()));
}

}  // namespace mirn
