#include "state/MirnArch.h"

#include "calendar/CalendarManager.h"
#include "letters/NotificationScheduler.h"
#include "platform/EventStore.h"
#include "platform/TestHost.h"

#include <QPointer>

namespace mirn {

namespace {

void finish(const std::function<void()>& done)
{
    if (done)
        done();
}

}  // namespace

void MirnArch::bootstrapLaunch(platform::ModelContext* context)
{
    // A second showing of the window must not reload stored state over live state.
    if (didRunLaunchBootstrap)
        return;
    didRunLaunchBootstrap = true;

    modelContext_ = context;
    // Changes an earlier session held aside, which the disk would not take at this launch either.
    catchUpHeldRecords();
    const QString installKey = QString::fromLatin1(kInstallDateKey);
    if (!defaults().date(installKey))
        defaults().setDate(installKey, clock().now());

    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    lastKnownDayKey = today;
    setCalendarDayKey(today);
    lastKnownTimeZone = current.timeZone();

    loadCompletedHistory();
    loadDeletedHistory();

    restoreSealedSchedules();
    restoreSetAsideByDay();
    restoreLockedByDay();
    restoreShownWork();
    restoreTimerProgress(true);
    restoreFocusTimer();

    if (preferences().hasCompletedOnboarding) {
        // On a grant the scheduler re-arms the planning reminder.
        if (NotificationScheduler* scheduler = activeNotificationScheduler())
            scheduler->requestPermission();
    }

    if (!didStartLaunchScheduleBootstrap) {
        didStartLaunchScheduleBootstrap = true;
        // Not awaited: the window opens behind its launch gate while the task runs.
        clock().scheduleAfter(0.0, this, [self = QPointer<MirnArch>(this)] {
            if (self)
                self->runLaunchTask();
        });
    }

    observeStoreChanges();
}

NotificationScheduler* MirnArch::activeNotificationScheduler() const
{
    if (notificationScheduler)
        return notificationScheduler;
    // Tests that give none have no desktop to notify.
    return platform::isTestHost() ? nullptr : &NotificationScheduler::shared();
}

void MirnArch::runLaunchTask()
{
    QPointer<MirnArch> self(this);
    auto afterAccess = [self] {
        if (!self)
            return;
        // The sweeps read the whole tree: while the store's first read of it runs on its worker they
        // follow that read rather than wait for it on this thread.
        self->calendarManager().store().whenReadAhead(self.data(), [self] {
            if (!self)
                return;
            self->calendarManager().cleanup([self] {
                if (!self)
                    return;
                self->calendarManager().dedupe(60, [self] {
                    if (!self)
                        return;
                    self->regenerateAfterAuthorization(QStringLiteral("launch"), [self] {
                        if (!self)
                            return;
                        self->finishEveningCommitLeftDue();
                        self->setHasCompletedFirstLoad(true);
                    });
                });
            });
        });
    };
    // Before onboarding is complete no access is asked for.
    if (preferences().hasCompletedOnboarding)
        launchAccessRequester().requestLaunchAccess(std::move(afterAccess));
    else
        afterAccess();
}

void MirnArch::refreshOnForeground(std::function<void()> done)
{
    checkDayRollover(clock().now());
    QPointer<MirnArch> self(this);
    auto afterAccess = [self, done = std::move(done)] {
        if (!self)
            return finish(done);
        if (self->ghostBlocks_.empty()) {
            Q_EMIT self->authRegenTrigger(QStringLiteral("app-foreground-empty-schedule"));
        } else {
            self->clock().scheduleAfter(0.0, self, [self] {
                if (self)
                    self->foregroundTaskRefresh();
            });
        }
        finish(done);
    };
    // Picks up access changed in the settings while the program was in the background.
    if (preferences().hasCompletedOnboarding)
        launchAccessRequester().requestLaunchAccess(std::move(afterAccess));
    else
        afterAccess();
}

void MirnArch::foregroundTaskRefresh(std::function<void()> done)
{
    const platform::Date now = clock().now();
    if (now.timeIntervalSince(lastScheduleRefresh) <= 30.0)
        return finish(done);
    lastScheduleRefresh = now;
    QPointer<MirnArch> self(this);
    fetchUnifiedTasks([self, done = std::move(done)] {
        if (!self)
            return finish(done);
        if (self->ghostBlocks_.empty())
            self->forceRegenerateSchedule(done);
        else if (self->calendarManager().isCalendarAuthorized())
            self->refreshGhostWeekForCalendar(done);
        else
            finish(done);
    });
}

void MirnArch::regenerateAfterAuthorization(const QString& reason, std::function<void()> done)
{
    QPointer<MirnArch> self(this);
    auto afterFetch = [self, reason, done = std::move(done)] {
        if (!self)
            return finish(done);
        if (self->unifiedTasks_.empty()) {
            schedulingLogger().debug("%{public}s: no reminders available after authorization; schedule generation deferred",
                                     reason);
            return finish(done);
        }
        // A pass under way or already published composed from this very list with this access: a grant
        // seen twice (at launch, and by its observer) brings nothing new.
        const int access = self->accessMask();
        const bool composing = self->regenInFlight && self->passTasksRevision == self->unifiedTasksRevision
            && self->passAccessMask == access;
        const bool composed = !self->regenInFlight && self->regenHasCommitted
            && self->committedTasksRevision == self->unifiedTasksRevision && self->committedAccessMask == access;
        if (composing || composed) {
            schedulingLogger().debug("%{public}s: the plan is composed from this task list already", reason);
            return finish(done);
        }
        self->forceRegenerateSchedule(done);
    };
    if (unifiedTasks_.empty())
        awaitTaskList(std::move(afterFetch));
    else
        afterFetch();
}

void MirnArch::preferencesDidChange()
{
    if (NotificationScheduler* scheduler = activeNotificationScheduler())
        scheduler->updateBlueprintReminder(preferences());
    armTaskStarts(sealedDays(), false);
    schedulingLogger().debug("preferences changed: schedule marked stale");
    clock().scheduleAfter(0.0, this, [self = QPointer<MirnArch>(this)] {
        if (self)
            self->forceRegenerateSchedule();
    });
}

void MirnArch::loadCompletedHistory()
{
    if (const auto data = defaults().data(QString::fromLatin1(completedHistoryKey)))
        if (auto entries = decodeHistory(*data))
            setCompletedHistory(*entries);
}

void MirnArch::loadDeletedHistory()
{
    if (const auto data = defaults().data(QString::fromLatin1(deletedHistoryKey)))
        if (auto entries = decodeHistory(*data))
            setDeletedHistory(*entries);
}

}  // namespace mirn
