#include "state/MirnArch.h"

#include "focus/TimerEvent.h"

#include <algorithm>

namespace mirn {

namespace {

// Today's blocks as the focus signals see them: the sealed day when there is one, else the whole plan.
const std::vector<ScheduledBlockRef>& focusSignalDayBlocks(const std::map<platform::Date, std::vector<ScheduledBlockRef>>& sealed,
                                                           const std::vector<ScheduledBlockRef>& ghostBlocks, platform::Date today)
{
    const auto found = sealed.find(today);
    return found != sealed.end() ? found->second : ghostBlocks;
}

}  // namespace

std::optional<UnifiedTask> MirnArch::currentPlannedBlock() const
{
    const platform::Date now = clock().now();
    const platform::Date today = calendar().startOfDay(now);
    const std::vector<ScheduledBlockRef>& dayBlocks = focusSignalDayBlocks(sealedSchedules, ghostBlocks_, today);
    const auto block = std::find_if(dayBlocks.begin(), dayBlocks.end(), [now](const ScheduledBlockRef& candidate) {
        return !candidate->isBreak && !candidate->isCompleted && candidate->scheduledTime() <= now && now < candidate->endTime();
    });
    if (block == dayBlocks.end())
        return std::nullopt;
    // Only the first block spanning now counts, even when its task is not loaded.
    if (const UnifiedTask* task = findTask(unifiedTasks_, (*block)->taskID()))
        return *task;
    return std::nullopt;
}

void MirnArch::autoStartTimer(const platform::Reminder& reminder)
{
    if (activeTimerBlock_ && !isTimerPaused_)
        return;
    const platform::Date today = calendar().startOfDay(clock().now());
    const std::vector<ScheduledBlockRef>& dayBlocks = focusSignalDayBlocks(sealedSchedules, ghostBlocks_, today);
    const auto found = std::find_if(dayBlocks.begin(), dayBlocks.end(), [&reminder](const ScheduledBlockRef& candidate) {
        return candidate->taskID() == reminder.calendarItemIdentifier;
    });
    if (found == dayBlocks.end())
        return;
    // Held here: the start may replace the list the block came from.
    const ScheduledBlockRef block = *found;
    startTimer(block);
    // Logged even when the start declined (an event block, a practice being timed).
    recordTimerEvent(TimerEventType::autoStart, block->taskID(), 0.0);
}

void MirnArch::autoStopTimer()
{
    if (!activeTimerBlock_ || isTimerPaused_)
        return;
    const platform::Date now = clock().now();
    if (focusSession && focusSession->isRunning())
        focusSession = focusSession->closingOpenSpan(now);
    // The pause reason stays as it was: this is neither an away pause nor the person's own.
    setIsTimerPaused(true);
    if (focusSession)
        focusClock().setElapsed(focusSession->activeSeconds(now));
    persistFocusSnapshot();
    recordTimerEvent(TimerEventType::autoStop, activeTimerBlock_ ? activeTimerBlock_->taskID() : QString(),
                     focusClock().elapsed());
}

}  // namespace mirn
