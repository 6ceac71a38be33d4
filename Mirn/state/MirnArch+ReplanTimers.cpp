/*
 * Two self-repeating one-shot timers keep today's plan in step with the clock. One tick checks the
 * time zone and the day, then replans today if a block has gone stale. The other finds blocks
 * whose time ran out with too little progress, removes their tasks' blocks and replans for each.
 * Both work on `ghostBlocks_`, and the set of lapsed task IDs carries over from tick to tick so
 * that a task is not treated as lapsed again.
 */
#include "state/MirnArch.h"

#include <QPointer>

#include <algorithm>

namespace mirn {

namespace {

constexpr platform::TimeInterval kReplanTimerInterval = 60.0;
constexpr platform::TimeInterval kStaleAfterRefresh = 300.0;
constexpr double kLapseProgressRatio = 0.5;
constexpr platform::TimeInterval kLapseGrace = 300.0;

}  // namespace

void MirnArch::startStaleRescheduleTimer()
{
    // Cancelling the pending shot keeps a repeated start from running two chains of ticks.
    if (staleRescheduleTimer)
        clock().cancel(*staleRescheduleTimer);
    staleRescheduleTimer = clock().scheduleAfter(kReplanTimerInterval, this, [self = QPointer<MirnArch>(this)] {
        if (!self)
            return;
        self->staleRescheduleTimer.reset();
        // Re-armed first so that a tick's work cannot stop the repetition.
        self->startStaleRescheduleTimer();
        // A zone change is re-keyed before the day is judged: the minute's zone watch may come later.
        self->checkSystemTimeZone();
        self->checkDayRollover(self->clock().now());
        self->checkStaleToday();
    });
}

void MirnArch::checkStaleToday()
{
    const platform::Date now = clock().now();
    // Exactly 300 seconds still counts as fresh.
    if (now.timeIntervalSince(lastScheduleRefresh) <= kStaleAfterRefresh)
        return;
    const platform::Calendar current = calendar();
    const bool anyStale = std::any_of(ghostBlocks_.begin(), ghostBlocks_.end(), [&](const ScheduledBlockRef& block) {
        return current.isSameDay(block->scheduledTime(), now) && isStaleBlock(*block, now);
    });
    if (!anyStale)
        return;
    // Stamped before replanning, so blocks that stay stale do not set off a replan on every
    // 60-second tick.
    lastScheduleRefresh = now;
    replanToday(ReplanTrigger::staleTodayReflow());
}

void MirnArch::startLapsedBlockTimer()
{
    if (lapsedBlockTimer)
        clock().cancel(*lapsedBlockTimer);
    lapsedAndRescheduledTaskIDs.clear();
    lapsedBlockTimer = clock().scheduleAfter(kReplanTimerInterval, this, [self = QPointer<MirnArch>(this)] {
        if (!self)
            return;
        self->lapsedBlockTimer.reset();
        // Re-armed without `startLapsedBlockTimer`, which would forget the tasks that lapsed already.
        const std::set<QString> lapsed = std::move(self->lapsedAndRescheduledTaskIDs);
        self->startLapsedBlockTimer();
        // The start call above cleared the set, so it is put back before the lapse check reads it.
        self->lapsedAndRescheduledTaskIDs = lapsed;
        self->rescheduleLapsedBlocks();
    });
}

bool MirnArch::isLapsedBlock(const ScheduledBlock& block, platform::Date now, double progressRatio,
                             platform::TimeInterval grace) const
{
    if (block.isBreak || block.isBreathingRoom.value_or(false) || block.isCalendarEvent || block.isCompleted)
        return false;
    if (lapsedAndRescheduledTaskIDs.contains(block.taskID()))
        return false;
    // With a duration of 3600, 1800 logged gives 0.5 and the block is spared, while 1740 gives
    // about 0.48 and it can lapse. A zero duration skips the division and is judged by time alone.
    if (block.duration() > 0.0 && !(block.timerProgressLogged / block.duration() < progressRatio))
        return false;
    // A 30-minute block at 10:00 with 300 seconds of grace lapses only after 10:35.
    return block.scheduledTime() + block.duration() + grace < now;
}

void MirnArch::rescheduleLapsedBlocks()
{
    // A new day is taken first; the deferral bookkeeping runs on every tick, a running timer or not.
    checkDayRollover(clock().now());
    carryForwardUnfinished();
    if (activeTimerBlock_)
        return;

    const platform::Date now = clock().now();
    // Collected up front because the loop below replaces `ghostBlocks_`.
    std::vector<ScheduledBlockRef> lapsed;
    std::copy_if(ghostBlocks_.begin(), ghostBlocks_.end(), std::back_inserter(lapsed), [&](const ScheduledBlockRef& block) {
        return block && isLapsedBlock(*block, now, kLapseProgressRatio, kLapseGrace);
    });

    for (const ScheduledBlockRef& block : lapsed) {
        const QString taskID = block->taskID();
        lapsedAndRescheduledTaskIDs.insert(taskID);
        std::vector<ScheduledBlockRef> remaining;
        // Drops every block of the task, not just the lapsed one; null entries stay.
        std::copy_if(ghostBlocks_.begin(), ghostBlocks_.end(), std::back_inserter(remaining),
                     [&taskID](const ScheduledBlockRef& other) { return !other || other->taskID() != taskID; });
        setGhostBlocks(remaining);
        replan(ReplanTrigger{ReplanTrigger::BlockLapsed{taskID}}, true, true);
    }
}

}  // namespace mirn
