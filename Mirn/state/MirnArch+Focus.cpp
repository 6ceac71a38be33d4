#include "state/MirnArch.h"

#include "focus/FocusTimerSnapshot.h"
#include "focus/TimerEvent.h"
#include "platform/Json.h"
#include "platform/SessionEvents.h"

#include <QPointer>
#include <algorithm>

namespace mirn {

namespace {

// A person idle this long before leaving is left to the idle check-in, not paused as away.
constexpr platform::TimeInterval kAwayIdleLimitSeconds = 60.0;

QString activeTaskID(const MirnArch& arch)
{
    return arch.activeTimerBlock() ? arch.activeTimerBlock()->taskID() : QString();
}

// The shown time follows the session; without one it keeps its last value.
void showTime(MirnArch& arch, platform::Date at)
{
    if (arch.focusSession)
        arch.focusClock().setElapsed(arch.focusSession->activeSeconds(at));
}

}  // namespace

void MirnArch::persistFocusSnapshot()
{
    if (!focusSession)
        return;
    const FocusTimerSnapshot snapshot{*focusSession, clock().now()};
    QByteArray bytes;
    try {
        bytes = snapshot.encode();
    } catch (const platform::json::EncodingError&) {
        return;  // the previous snapshot stays
    }
    // The defaults store starts its write at once; the quit's last step waits for it.
    defaults().setData(QString::fromLatin1(focusSnapshotKey), bytes);
}

void MirnArch::restoreFocusTimer()
{
    if (didAttemptFocusRestore)
        return;
    // A timer the person started first wins over the stored one.
    if (activeTimerBlock_)
        return;
    const QString key = QString::fromLatin1(focusSnapshotKey);
    const std::optional<QByteArray> data = defaults().data(key);
    if (!data)
        return;
    FocusTimerSnapshot snapshot;
    try {
        snapshot = FocusTimerSnapshot::decode(*data);
    } catch (const platform::json::DecodingError&) {
        return;  // left in place; tried again at the next call
    }

    // The sitting ends here without a timer: the time worked in it still counts for its task.
    const auto settleWithoutTimer = [this, &key, &snapshot] {
        didAttemptFocusRestore = true;
        const double worked = FocusTimerRestore::outcome(snapshot, clock().now()).activeElapsed;
        creditWork(snapshot.session.taskID, worked);
        defaults().remove(key);
        schedulingLogger().info("focus restore: no block today, %{public}lds of work kept", static_cast<qint64>(worked));
    };

    // Today's open blocks, less those set aside for today: a sitting never comes back on a block the
    // person put off (`blocks` leaves them out).
    const std::vector<ScheduledBlockRef> candidates = blocks(clock().now());
    if (candidates.empty()) {
        // Once the launch's first plan is out, an empty today will not bring the block back.
        if (hasCompletedFirstLoad_) {
            settleWithoutTimer();
            return;
        }
        // Today's plan does not exist yet. The launch's regeneration pass publishes it without
        // coming back here, so the first completed load tries again.
        if (!findChild<QObject*>(QStringLiteral("focusRestoreWait"), Qt::FindDirectChildrenOnly)) {
            auto* wait = new QObject(this);
            wait->setObjectName(QStringLiteral("focusRestoreWait"));
            connect(this, &MirnArch::hasCompletedFirstLoadChanged, wait, [this, wait] {
                if (!hasCompletedFirstLoad_)
                    return;
                wait->deleteLater();
                restoreFocusTimer();
            });
        }
        return;
    }
    didAttemptFocusRestore = true;

    const auto block = std::find_if(candidates.begin(), candidates.end(), [&](const ScheduledBlockRef& candidate) {
        return candidate->taskID() == snapshot.session.taskID && !candidate->isCompleted;
    });
    if (block == candidates.end()) {
        settleWithoutTimer();
        return;
    }

    const platform::Date now = clock().now();
    const FocusTimerRestore::Outcome outcome = FocusTimerRestore::outcome(snapshot, now);
    focusSession = outcome.restored;
    setActiveTimerBlock(*block);
    setTimerStartTime(outcome.restored.startInstant);
    focusClock().setElapsed(outcome.activeElapsed);
    setIsTimerPaused(true);
    hasShownGentleReminder = false;
    hasShownFirmReminder = false;

    if (outcome.longAbsence) {
        setPendingTimerResumePrompt(true);
        schedulingLogger().debug("focus restore: long absence, paused awaiting resume");
    } else {
        setPendingTimerResumePrompt(false);
        const platform::Date resumedAt = clock().now();
        focusSession = focusSession->openingSpan(resumedAt);
        setIsTimerPaused(false);
        focusClock().setElapsed(focusSession->activeSeconds(resumedAt));
        schedulingLogger().debug("focus restore: short absence, auto-resumed");
    }
    persistFocusSnapshot();
    if (focusTickStarter)
        focusTickStarter();
}

void MirnArch::startSleepWakeObservation(platform::SessionEvents& events)
{
    if (didStartSleepWakeObservation)
        return;
    didStartSleepWakeObservation = true;
    // `this` as context: the links end with the state object.
    QPointer<platform::SessionEvents> source(&events);
    auto idle = [source]() -> std::optional<platform::TimeInterval> {
        return source ? source->secondsSinceLastInput() : std::nullopt;
    };
    // The idle poll reads the same session.
    idleSecondsReader = idle;
    connect(&events, &platform::SessionEvents::willSleep, this, [this, idle] { sessionWillLeave(idle()); });
    connect(&events, &platform::SessionEvents::didWake, this, [this] { sessionDidReturn(); });
    connect(&events, &platform::SessionEvents::screenLocked, this, [this, idle] { screenDidLock(idle()); });
    connect(&events, &platform::SessionEvents::screenUnlocked, this, [this] { screenDidUnlock(); });
}

void MirnArch::sessionWillLeave(std::optional<platform::TimeInterval> idleSeconds)
{
    awayPause(idleSeconds, clock().now());
}

void MirnArch::sessionDidReturn()
{
    awayResume(clock().now());
    // A wake on a new day moves the plan to that day.
    checkDayRollover(clock().now());
}

void MirnArch::screenDidLock(std::optional<platform::TimeInterval> idleSeconds)
{
    screenIsLocked = true;
    sessionWillLeave(idleSeconds);
}

void MirnArch::screenDidUnlock()
{
    screenIsLocked = false;
    sessionDidReturn();
}

void MirnArch::togglePause()
{
    const platform::Date now = clock().now();
    bool paused = !isTimerPaused_;
    if (focusSession) {
        focusSession = focusSession->isRunning() ? focusSession->closingOpenSpan(now) : focusSession->openingSpan(now);
        paused = !focusSession->isRunning();
    }
    setIsTimerPaused(paused);
    showTime(*this, now);
    setTimerPauseReason(paused ? TimerPauseReason::manual : TimerPauseReason::none);
    persistFocusSnapshot();
    recordTimerEvent(paused ? TimerEventType::pause : TimerEventType::resume, activeTaskID(*this), focusClock().elapsed());
}

void MirnArch::awayPause(std::optional<platform::TimeInterval> idleSeconds, platform::Date at)
{
    if (!focusSession || isTimerPaused_)
        return;
    // Already idle: the idle check-in deals with it.
    if (!idleSeconds || *idleSeconds >= kAwayIdleLimitSeconds)
        return;
    focusSession = focusSession->closingOpenSpan(at);
    setIsTimerPaused(true);
    setTimerPauseReason(TimerPauseReason::away);
    showTime(*this, at);
    persistFocusSnapshot();
    recordTimerEvent(TimerEventType::awayPause, activeTaskID(*this), focusClock().elapsed());
}

void MirnArch::awayResume(platform::Date at)
{
    // A pause by hand is never lifted by a wake or an unlock.
    if (!isTimerPaused_ || timerPauseReason_ != TimerPauseReason::away)
        return;
    if (!focusSession)
        return;
    focusSession = focusSession->openingSpan(at);
    setIsTimerPaused(false);
    setTimerPauseReason(TimerPauseReason::none);
    showTime(*this, at);
    persistFocusSnapshot();
    recordTimerEvent(TimerEventType::awayResume, activeTaskID(*this), focusClock().elapsed());
}

}  // namespace mirn
