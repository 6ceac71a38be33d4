#pragma once

#include "model/DateInterval.h"
#include "model/ScheduledBlock.h"
#include "platform/Date.h"
#include "state/ScheduleRecords.h"

#include <QString>
#include <functional>
#include <optional>
#include <vector>

namespace mirn {

// One drop to plan: copies of the target day's blocks before the drop and a copy of the dragged block.
struct DragPushRequest {
    std::vector<ScheduledBlockRef> dayBlocks;
    ScheduledBlockRef dragged;
    QString taskID;
    platform::Date requestedStart;
    std::optional<platform::TimeInterval> originDuration;
    std::optional<platform::Date> preDragTime;
    platform::Date now;
    platform::Date dayEnd;                      // start of the day after the target day
    std::vector<DragOverflowDay> overflowDays;  // in date order
    std::vector<DateInterval> taken;            // the day's meetings and other tasks' fixed times, shown or not
    ScheduledBlockRef underWay;                 // the copy of the block the timer runs on, if on this day: it stays put
};

// The target day after the drop, sorted by start (blocks sent to overflow days included), the dragged
// block as placed, and how many other tasks' blocks moved.
struct DragPushOutcome {
    std::vector<ScheduledBlockRef> blocks;
    ScheduledBlockRef landed;
    int displacedCount = 0;
};

// Decides where a dropped block lands and pushes the movable blocks it covers later in the day, or onto
// the first following day whose window holds them. Works on the copies it is given only. The two
// time-line searches are handed in, so the planner needs nothing of the central state.
class DragPushPlanner {
public:
    using LandingSnap = std::function<platform::Date(platform::Date requested, platform::Date windowStart, platform::Date windowEnd,
                                                      const std::vector<DateInterval>& occupied, platform::TimeInterval duration)>;
    using FreeStart = std::function<platform::Date(platform::Date from, const std::vector<DateInterval>& busy,
                                                   platform::TimeInterval duration)>;

    DragPushPlanner(LandingSnap landing, FreeStart freeStart) : landing_(std::move(landing)), freeStart_(std::move(freeStart)) {}

    DragPushOutcome plan(const DragPushRequest& request) const;

    // Calendar events, practice, recovery, intent, completed and time-locked blocks of other tasks
    // never move; breaks and breathing room are neither moved nor in the way.
    static bool isBreak(const ScheduledBlock& block);
    static bool isFixed(const ScheduledBlock& block, const QString& draggedTaskID);

    // A day the drop put work on, and the latest end a break may have there.
    struct BreakRoom {
        DateInterval day;
        platform::Date latestEnd;
    };

    // The push leaves breaks where they were, so once a drop is merged a break may lie under work. On
    // the given days such a break goes where the placer lays one, right after the run of work over it,
    // when that stretch is free and ends by the day's latest end; otherwise it is left out. Moved
    // breaks are new copies; every other block is returned as it was, in its order.
    static std::vector<ScheduledBlockRef> breaksClearOfWork(const std::vector<ScheduledBlockRef>& blocks,
                                                            const std::vector<BreakRoom>& days);

private:
    LandingSnap landing_;
    FreeStart freeStart_;
};

}  // namespace mirn
