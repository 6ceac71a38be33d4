#include "state/MirnArch.h"

#include "letters/NotificationScheduler.h"
#include "platform/TestHost.h"

#include <QPointer>
#include <cmath>

namespace mirn {

namespace {

constexpr double kFirmAlertRatio = 1.5;
constexpr platform::TimeInterval kFirmAlertOverrunSeconds = 180.0;
// A run past its planned end shows in the own calendar to the next such step after now, written again
// at each step rather than every second.
constexpr platform::TimeInterval kOverrunShownStep = 300.0;

// Each firing arms the next one first, so that ending the timer inside a tick also ends the tick.
void armFocusTick(MirnArch& arch)
{
    QPointer<MirnArch> self(&arch);
    arch.timerCancellable = arch.clock().scheduleAfter(MirnArch::kTimerTickInterval, &arch, [self] {
        if (!self)
            return;
        armFocusTick(*self);
        self->tick(self->clock().now());
    });
}

void armIdlePoll(MirnArch& arch)
{
    QPointer<MirnArch> self(&arch);
    arch.idlePollCancellable = arch.clock().scheduleAfter(MirnArch::kIdlePollInterval, &arch, [self] {
        if (!self)
            return;
        armIdlePoll(*self);
        std::optional<platform::TimeInterval> idle = self->idleSecondsReader ? self->idleSecondsReader() : std::nullopt;
        if (idle && !std::isfinite(*idle))
            idle.reset();
        self->checkIdle(idle, self->clock().now());
    });
}

}  // namespace

void MirnArch::startTimerTick()
{
    if (timerCancellable)
        clock().cancel(*timerCancellable);
    armFocusTick(*this);
    // Tests drive the idle check directly; no desktop tells them how long the person was away.
    if (!platform::isTestHost())
        startIdlePoll();
}

void MirnArch::startIdlePoll()
{
    if (idlePollCancellable)
        clock().cancel(*idlePollCancellable);
    armIdlePoll(*this);
}

void MirnArch::tick(platform::Date now)
{
    if (focusSession)
        focusClock().setElapsed(focusSession->activeSeconds(now));
    persistFocusSnapshot();
    if (!isTimerPaused_)
        checkTimerAlerts();
    // Others read the run from the own calendar: it is written again as the run reaches a new step.
    if (activeTimerBlock_) {
        const auto span = underWaySpan(*activeTimerBlock_, now);
        const auto before = underWaySpan(*activeTimerBlock_, now - kTimerTickInterval);
        if (span && before && span->second != before->second)
            scheduleFocusCalendarSync({}, {activeTimerBlock_});
    }
}

std::optional<std::pair<platform::Date, platform::Date>> MirnArch::underWaySpan(const ScheduledBlock& block, platform::Date now) const
{
    const ScheduledBlockRef& running = activeTimerBlock_;
    if (!running || !timerStartTime_ || running->taskID() != block.taskID())
        return std::nullopt;
    // The plan can hold the running block twice (the day's sealed list and the current plan).
    if (running.get() != &block && std::abs(running->scheduledTime() - block.scheduledTime()) >= 1.0)
        return std::nullopt;
    const platform::Date start = *timerStartTime_;
    const platform::Date plannedEnd = start + block.duration();
    if (now < plannedEnd)
        return std::make_pair(start, plannedEnd);
    return std::make_pair(start, plannedEnd + (std::floor((now - plannedEnd) / kOverrunShownStep) + 1.0) * kOverrunShownStep);
}

void MirnArch::checkTimerAlerts()
{
    const ScheduledBlockRef block = activeTimerBlock_;
    if (!block)
        return;
    const double planned = block->duration();
    if (!(planned > 0.0))
        return;
    if (!preferences().timerReminderNotificationsEnabled)
        return;
    const QString title = block->taskTitle.value_or(QStringLiteral("Task"));
    const double elapsed = focusClock().elapsed();
    if (elapsed < planned)
        return;

    NotificationScheduler* scheduler = activeNotificationScheduler();
    // The firm test comes first: a session already far over its plan never gets the gentle alert.
    if (elapsed / planned >= kFirmAlertRatio && elapsed - planned >= kFirmAlertOverrunSeconds) {
        if (hasShownFirmReminder)
            return;
        hasShownFirmReminder = true;
        const int minutesOver = static_cast<int>((elapsed - planned) / 60.0);
        setShowTimerAlert(TimerAlert::firm(title, minutesOver));
        if (scheduler) {
            scheduler->scheduleTimerReminder(QStringLiteral("Still working on ") + title + QLatin1Char('?'),
                                             QStringLiteral("You're ") + QString::number(minutesOver)
                                                 + QStringLiteral(" min over the estimate."));
        }
        return;
    }
    if (hasShownGentleReminder)
        return;
    hasShownGentleReminder = true;
    setShowTimerAlert(TimerAlert::gentle(title));
    if (scheduler)
        scheduler->scheduleTimerReminder(QStringLiteral("Timer complete"), title + QStringLiteral(" reached its planned duration."));
}

void MirnArch::checkIdle(std::optional<platform::TimeInterval> idleSeconds, platform::Date now)
{
    // A locked screen is an away pause, not idleness; one check-in at a time.
    if (!focusSession || isTimerPaused_ || screenIsLocked || !idleSeconds || stillOnTaskCheckIn_)
        return;
    if (*idleSeconds < idleCheckInThresholdSeconds)
        return;
    pendingIdleStart = now - *idleSeconds;
    setStillOnTaskCheckIn(true);
}

}  // namespace mirn
