/*
 * Plans a drop on one day's time line, then tidies the breaks once the result has been merged.
 * `plan` sorts the day's blocks into breaks, fixed and movable ones, lands the dragged block
 * against the fixed time alone, and gives each movable block under it a new start. Every start
 * found is added to the busy time before the next search, so the order of the steps shapes the
 * result. `breaksClearOfWork` shares no state with `plan`: it takes finished blocks and judges
 * each given day on its own.
 */
#include "state/DragPushPlanner.h"

#include <algorithm>
#include <map>

namespace mirn {

using platform::Date;

namespace {

DateInterval pushIntervalOf(const ScheduledBlock& block)
{
    return DateInterval{block.scheduledTime(), block.scheduledTime() + block.duration()};
}

// Touching intervals do not overlap.
bool pushIntervalsOverlap(const DateInterval& a, const DateInterval& b)
{
    return a.start < b.end && b.start < a.end;
}

void sortPushBlocksByStart(std::vector<ScheduledBlockRef>& blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
}

}  // namespace

bool DragPushPlanner::isBreak(const ScheduledBlock& block)
{
    return block.isBreak || block.isBreathingRoom.value_or(false);
}

// The dragged task and breaks are tested first, so these win over every flag below: a locked
// sitting of the dragged task itself does not count as fixed here.
bool DragPushPlanner::isFixed(const ScheduledBlock& block, const QString& draggedTaskID)
{
    if (block.taskID() == draggedTaskID || isBreak(block))
        return false;
    // Work at the time written in its task is when that thing happens: a drop stops short of it as of a lock.
    return block.isCalendarEvent || block.isHabitBlock || block.isActiveRecovery || block.intentBlockID.has_value()
           || block.isCompleted || block.isLockedToTime || block.isAppointment;
}

// Displaced blocks get their new start in place, which is why the request must hold copies. The
// dragged block is copied once more, so the request's own one keeps its time.
DragPushOutcome DragPushPlanner::plan(const DragPushRequest& request) const
{
    const double originDuration = request.originDuration.value_or(0.0);
    // A missing, zero or negative origin duration is passed on as none, so only a positive one
    // sets the length of the copy.
    ScheduledBlockRef dragged = request.dragged->copy(originDuration > 0.0 ? std::optional<double>(originDuration) : std::nullopt);

    std::vector<ScheduledBlockRef> breaks;
    std::vector<ScheduledBlockRef> fixed;
    std::vector<ScheduledBlockRef> movable;
    for (const ScheduledBlockRef& block : request.dayBlocks) {
        // With a pre-drag time only the sitting that began then is taken out, and the task's other
        // sittings stay in the day as blocks to plan around. Without one, all of the task's blocks
        // are taken out.
        if (block->taskID() == request.taskID
            && (!request.preDragTime || block->scheduledTime() == *request.preDragTime))
            continue;  // the occurrence being moved
        // Breaks are set aside before the other tests, so they neither block the landing nor get
        // pushed. `underWay` is matched by pointer: it must be the very copy held in `dayBlocks`,
        // and null matches none.
        if (isBreak(*block))
            breaks.push_back(block);
        else if (block == request.underWay || isFixed(*block, request.taskID))
            fixed.push_back(block);
        else
            movable.push_back(block);
    }

    // Fixed blocks without a positive length take no room and are left out.
    std::vector<DateInterval> fixedIntervals;
    for (const ScheduledBlockRef& block : fixed) {
        const DateInterval interval = pushIntervalOf(*block);
        if (interval.end > interval.start)
            fixedIntervals.push_back(interval);
    }
    fixedIntervals.insert(fixedIntervals.end(), request.taken.begin(), request.taken.end());
    // The landing search sees only fixed and taken time. Movable blocks are kept from it on
    // purpose: the drop may cover them, and the push below then makes room.
    dragged->setScheduledTime(landing_(request.requestedStart, request.now, request.dayEnd, fixedIntervals, dragged->duration()));
    dragged->isLockedToTime = true;
    const DateInterval landed = pushIntervalOf(*dragged);

    std::vector<ScheduledBlockRef> displaced;
    std::vector<ScheduledBlockRef> staying;
    for (const ScheduledBlockRef& block : movable)
        (pushIntervalsOverlap(pushIntervalOf(*block), landed) ? displaced : staying).push_back(block);
    // Earliest first, so that the block that began first also gets the first choice of the free
    // time.
    sortPushBlocksByStart(displaced);

    // Blocks that stay count as busy, so a displaced block goes around them and does not push them
    // in turn. Say the drop lands on 10:00-11:00, covers a block at 10:30-11:00, and another stays
    // at 11:00-11:30: the first free start for the covered one is 11:30.
    std::vector<DateInterval> occupied = fixedIntervals;
    occupied.push_back(landed);
    for (const ScheduledBlockRef& block : staying)
        occupied.push_back(pushIntervalOf(*block));

    struct WorkingDay {
        DateInterval window;
        std::vector<DateInterval> intervals;
    };
    // A working copy of each following day, so that several blocks sent to the same day do not
    // land on each other.
    std::vector<WorkingDay> overflow;
    overflow.reserve(request.overflowDays.size());
    for (const DragOverflowDay& day : request.overflowDays)
        overflow.push_back(WorkingDay{day.window, day.occupied});

    int displacedCount = 0;
    for (const ScheduledBlockRef& block : displaced) {
        const Date oldStart = block->scheduledTime();
        const double duration = block->duration();
        Date candidate = freeStart_(oldStart, occupied, duration);
        // Ending exactly at the day's end still fits. Past it, the first following day whose
        // window holds the block takes it; if none does, the start found past the day's end
        // stands.
        if (candidate + duration > request.dayEnd) {
            for (WorkingDay& day : overflow) {
                const Date floor = std::max(request.now, day.window.start);
                const Date there = freeStart_(floor, day.intervals, duration);
                if (there + duration <= day.window.end) {
                    candidate = there;
                    day.intervals.push_back(DateInterval{there, there + duration});
                    break;
                }
            }
        }
        block->setScheduledTime(candidate);
        // A block that finds its old start again has not moved, and other sittings of the dragged
        // task are not counted as displaced.
        if (candidate != oldStart && block->taskID() != request.taskID)
            ++displacedCount;
        occupied.push_back(DateInterval{candidate, candidate + duration});
    }

    std::vector<ScheduledBlockRef> blocks;
    blocks.reserve(staying.size() + displaced.size() + fixed.size() + breaks.size() + 1);
    blocks.insert(blocks.end(), staying.begin(), staying.end());
    blocks.insert(blocks.end(), displaced.begin(), displaced.end());
    blocks.insert(blocks.end(), fixed.begin(), fixed.end());
    blocks.insert(blocks.end(), breaks.begin(), breaks.end());
    blocks.push_back(dragged);
    // The sort is stable, so blocks with equal starts keep the order of the inserts above, with
    // the dragged block last.
    sortPushBlocksByStart(blocks);
    return DragPushOutcome{std::move(blocks), dragged, displacedCount};
}

std::vector<ScheduledBlockRef> DragPushPlanner::breaksClearOfWork(const std::vector<ScheduledBlockRef>& blocks,
                                                                  const std::vector<BreakRoom>& days)
{
    // Keyed by the address of the block passed in, which `blocks` keeps alive until the result is
    // built. Blocks without an entry are returned untouched.
    std::map<const ScheduledBlock*, ScheduledBlockRef> laidAgain;  // null: left out
    for (const BreakRoom& room : days) {
        // A block belongs to the day it starts in, even when it runs past midnight.
        const auto onDay = [&room](const ScheduledBlock& block) {
            return room.day.start <= block.scheduledTime() && block.scheduledTime() < room.day.end;
        };
        std::vector<DateInterval> work;
        std::vector<ScheduledBlockRef> rests;
        for (const ScheduledBlockRef& block : blocks) {
            if (!onDay(*block))
                continue;
            // Breathing room falls through both tests: it is neither laid again nor counted as
            // work.
            if (block->isBreak)
                rests.push_back(block);
            else if (!isBreak(*block))
                work.push_back(pushIntervalOf(*block));
        }
        const auto coveredByWork = [&work](const DateInterval& span) {
            return std::any_of(work.begin(), work.end(), [&span](const DateInterval& busy) { return pushIntervalsOverlap(busy, span); });
        };
        // Breaks no work covers stay and keep their room.
        std::vector<DateInterval> keptRests;
        std::vector<ScheduledBlockRef> covered;
        for (const ScheduledBlockRef& rest : rests)
            (coveredByWork(pushIntervalOf(*rest)) ? covered.push_back(rest) : keptRests.push_back(pushIntervalOf(*rest)));
        sortPushBlocksByStart(covered);
        for (const ScheduledBlockRef& rest : covered) {
            const DateInterval was = pushIntervalOf(*rest);
            // The end of the run of work that covers the break: touching pieces run on.
            Date chainEnd = was.start;
            // Work is not sorted, so the walk repeats until nothing extends the chain; it ends
            // because the chain end only grows, and only to ends of work. With a break at
            // 10:00-10:15 under work at 9:45-10:30 and more work at 10:30-11:00, the chain end
            // goes to 10:30, then 11:00, and the break is tried at 11:00-11:15.
            for (bool grew = true; grew;) {
                grew = false;
                for (const DateInterval& busy : work) {
                    if (busy.end > chainEnd && (pushIntervalsOverlap(busy, was) || (busy.start <= chainEnd && chainEnd < busy.end))) {
                        chainEnd = busy.end;
                        grew = true;
                    }
                }
            }
            const DateInterval there{chainEnd, chainEnd + rest->duration()};
            const bool free = there.end <= room.latestEnd && !coveredByWork(there)
                && std::none_of(keptRests.begin(), keptRests.end(), [&there](const DateInterval& kept) { return pushIntervalsOverlap(kept, there); });
            ScheduledBlockRef moved;
            if (free) {
                moved = rest->copy();
                moved->setScheduledTime(there.start);
                // The new place counts as kept at once. A second break under the same run of work
                // is tried at the same start, finds it taken and is left out.
                keptRests.push_back(there);
            }
            laidAgain[rest.get()] = std::move(moved);
        }
    }
    std::vector<ScheduledBlockRef> result;
    result.reserve(blocks.size());
    for (const ScheduledBlockRef& block : blocks) {
        const auto again = laidAgain.find(block.get());
        if (again == laidAgain.end())
            result.push_back(block);
        else if (again->second)
            result.push_back(again->second);
    }
    return result;
}

}  // namespace mirn
