/*
 * Starts, resets, pauses and ends the focus timer. A start replaces the session, active block,
 * clock and alert flags together, saves a snapshot and then sets the ticks going; a block that was
 * not next in line is also moved to now and the plan rebuilt. Reset and stepping away rework the
 * current session, while endTimerState clears it. Elapsed time derives from the session, so the
 * clock is rewritten along with it.
 */
#include "state/MirnArch.h"

#include "focus/TimerEvent.h"
#include "scheduling/BlockPredicates.h"

#include <QUuid>
#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// A shorter stretch on a block the timer leaves is no sitting.
constexpr double kReplacedSittingMinimumSeconds = 30.0;

// The block that would come next today: the first open candidate by start, looked up past the block
// already on the timer.
ScheduledBlockRef nextBlockInLine(std::vector<ScheduledBlockRef> candidates, const ScheduledBlockRef& active)
{
    std::erase_if(candidates, [](const ScheduledBlockRef& candidate) {
        return candidate->isBreak || candidate->isBreathingRoom == true || candidate->isCalendarEvent || candidate->isCompleted;
    });
    // Stable, so candidates with the same start keep their order in the plan.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    for (const ScheduledBlockRef& candidate : candidates) {
        if (!active || candidate->id() != active->id())
            return candidate;
    }
    return nullptr;
}

}  // namespace

void MirnArch::recordTimerEvent(QLatin1StringView eventType, const QString& taskID, double durationAtEvent)
{
    if (!timerEventRecorder)
        return;
    TimerEvent event;
    event.timestamp = clock().now();
    event.taskId = taskID;
    event.eventType = QString(eventType);
    event.durationAtEvent = durationAtEvent;
    timerEventRecorder(event);
}

void MirnArch::startTimer(const ScheduledBlockRef& block)
{
    if (!block || block->isCalendarEvent)
        return;
    if (activePracticeHabit_)
        return;

    // Starting something other than the next block in line brings it to now.
    bool moved = false;
    // With A at 9:00 and B at 10:00 open and no timer running, starting B finds A in line, so B is
    // moved. With A on the timer, A is passed over, B is itself next and keeps its time.
    const ScheduledBlockRef next = nextBlockInLine(blocks(clock().now()), activeTimerBlock_);
    if (next && next->id() != block->id()) {
        const platform::Date oldStart = block->scheduledTime();
        const platform::Date newStart = clock().now() - 1.0;
        block->setScheduledTime(newStart);
        // The twins still carry the old start and are found by it, which is why it was read before
        // the block moved.
        moveTwinBlocks(block->taskID(), oldStart, newStart, *block);
        moved = true;
    }

    const platform::Date now = clock().now();
    // Moving to another block ends the sitting on the old one; its time is not credited here.
    if (focusSession && activeTimerBlock_ && activeTimerBlock_->id() != block->id()) {
        const double active = focusSession->activeSeconds(now);
        if (active >= kReplacedSittingMinimumSeconds && isPlainWorkBlock(*activeTimerBlock_))
            classifySessionOutcome(*activeTimerBlock_, focusSession->startInstant, now, false, false, active);
    }
    focusSession = FocusTimerSession{block->taskID(), now, 0.0, now};
    setActiveTimerBlock(block);
    setTimerStartTime(now);
    setIsTimerPaused(false);
    setTimerPauseReason(TimerPauseReason::none);
    focusClock().setElapsed(0.0);
    setPendingTimerResumePrompt(false);
    hasShownGentleReminder = false;
    hasShownFirmReminder = false;
    persistFocusSnapshot();
    if (focusTickStarter)
        focusTickStarter();
    recordTimerEvent(TimerEventType::start, block->taskID(), 0.0);
    schedulingLogger().debug("timer started: %{private}s", block->taskTitle.value_or(block->taskID()));

    if (moved)
        replan(ReplanTrigger{ReplanTrigger::CalendarEventChanged{}}, true, true);
    else
        scheduleFocusCalendarSync({}, {block});  // the own calendar shows the block from its start
}

// The same sitting can also stand in the ghost blocks and today's sealed list as separate objects.
// A copy is known by its task and a start less than one second from the old one: for 10:00:00, one
// at 10:00:00.4 follows, while one at 10:30 stays.
void MirnArch::moveTwinBlocks(const QString& taskID, platform::Date oldStart, platform::Date newStart, const ScheduledBlock& moved)
{
    const auto follow = [&](const std::vector<ScheduledBlockRef>& list) {
        for (const ScheduledBlockRef& other : list) {
            if (other.get() == &moved || other->taskID() != taskID)
                continue;
            if (std::abs(other->scheduledTime() - oldStart) < 1.0)
                other->setScheduledTime(newStart);
        }
    };
    follow(ghostBlocks_);
    const platform::Date today = calendar().startOfDay(clock().now());
    if (const auto sealed = sealedSchedules.find(today); sealed != sealedSchedules.end())
        follow(sealed->second);
}

// Puts the sitting back to zero without ending it: the block and the ticks stay, and the discarded
// seconds go into the event, not into the task's credit.
void MirnArch::resetTimer(platform::Date at)
{
    if (!focusSession)
        return;
    const double discarded = focusSession->activeSeconds(at);
    FocusTimerSession fresh{focusSession->taskID, at, 0.0, at};
    // A paused timer stays paused, now at zero.
    if (isTimerPaused_)
        fresh = fresh.closingOpenSpan(at);
    const QString sessionTask = fresh.taskID;
    focusSession = fresh;
    setTimerStartTime(at);
    focusClock().setElapsed(0.0);
    setStillOnTaskCheckIn(false);
    pendingIdleStart.reset();
    hasShownGentleReminder = false;
    hasShownFirmReminder = false;
    persistFocusSnapshot();
    recordTimerEvent(TimerEventType::reset, activeTimerBlock_ ? activeTimerBlock_->taskID() : sessionTask, discarded);
    schedulingLogger().debug("timer reset: discarded %{public}lds", static_cast<qint64>(discarded));
}

// Pauses the sitting as of the moment the person went idle, if a check-in noted one. Idle from
// 10:20 and answered at 10:35, work counts up to 10:20, and the clock, which the ticks had carried
// on, drops those 15 minutes.
void MirnArch::markSteppedAway(platform::Date at)
{
    // The idle stretch before the answer is not work.
    if (focusSession)
        focusSession = focusSession->closingOpenSpan(pendingIdleStart.value_or(at));
    setIsTimerPaused(true);
    setTimerPauseReason(TimerPauseReason::manual);
    if (focusSession)
        focusClock().setElapsed(focusSession->activeSeconds(at));
    setStillOnTaskCheckIn(false);
    pendingIdleStart.reset();
    persistFocusSnapshot();
    recordTimerEvent(TimerEventType::steppedAway, activeTimerBlock_ ? activeTimerBlock_->taskID() : QString(),
                     focusClock().elapsed());
}

// Callers must read the elapsed time, session and start beforehand, as none of them survive this.
// Each pending callback is cancelled while its handle is still held. A tick arms its successor
// before it runs, so ending the timer from inside a tick stops the chain too.
void MirnArch::endTimerState()
{
    if (timerCancellable)
        clock().cancel(*timerCancellable);
    timerCancellable.reset();
    if (idlePollCancellable)
        clock().cancel(*idlePollCancellable);
    idlePollCancellable.reset();
    setStillOnTaskCheckIn(false);
    pendingIdleStart.reset();
    focusSession.reset();
    defaults().remove(QString::fromLatin1(focusSnapshotKey));
    setPendingTimerResumePrompt(false);
    setTimerPauseReason(TimerPauseReason::none);
    setActiveTimerBlock(nullptr);
    setTimerStartTime(std::nullopt);
    focusClock().setElapsed(0.0);
    hasShownGentleReminder = false;
    hasShownFirmReminder = false;
}

}  // namespace mirn
