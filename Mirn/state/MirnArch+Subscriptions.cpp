#include "state/MirnArch.h"

#include "model/MirnPreferencesManager.h"
#include "platform/ProcessThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>

#include <memory>

namespace mirn {

namespace {

// One of the quit's own steps, which names itself in the quit's end line when it held the end back.
template <class Step>
auto quitStep(const char* what, Step step)
{
    return [what, step = std::move(step)] {
        QElapsedTimer spent;
        spent.start();
        step();
        platform::noteQuitWait(QString::fromLatin1(what), spent);
    };
}

}  // namespace

ApplicationLifecycleEvents* ApplicationLifecycleEvents::forApplication(QObject* parent)
{
    auto* events = new ApplicationLifecycleEvents(parent);
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        auto state = std::make_shared<Qt::ApplicationState>(QGuiApplication::applicationState());
        QObject::connect(application, &QGuiApplication::applicationStateChanged, events,
                         [events, state](Qt::ApplicationState next) {
                             const bool wasActive = *state == Qt::ApplicationActive;
                             *state = next;
                             if (next == Qt::ApplicationActive && !wasActive)
                                 Q_EMIT events->didBecomeActive();
                             else if (wasActive && next != Qt::ApplicationActive)
                                 Q_EMIT events->willResignActive();
                         });
    }
    // Direct: the handlers must be done before the process exits.
    if (QCoreApplication* application = QCoreApplication::instance())
        QObject::connect(application, &QCoreApplication::aboutToQuit, events, &ApplicationLifecycleEvents::willTerminate,
                         Qt::DirectConnection);
    return events;
}

void MirnArch::startSubscriptions(ApplicationLifecycleEvents* application, bool testHost)
{
    // A second start would double every handler.
    if (didStartSubscriptions_)
        return;
    didStartSubscriptions_ = true;

    authRegenDebouncer_ = std::make_unique<platform::Debouncer>(
        clock(), 0.3,
        [this] {
            const QString reason = pendingAuthRegenReason_;
            regenerateAfterAuthorization(reason);
        },
        this);
    connect(this, &MirnArch::authRegenTrigger, this, [this](const QString& reason) {
        // Only the last reason of a burst passes.
        pendingAuthRegenReason_ = reason;
        authRegenDebouncer_->trigger();
    });

    if (!testHost) {
        observeAuthorizationFlag(&CalendarManager::isAuthorized, &CalendarManager::isAuthorizedChanged,
                                 "permissions granted, fetching tasks", QStringLiteral("full-permissions"));
        observeAuthorizationFlag(&CalendarManager::isCalendarAuthorized, &CalendarManager::isCalendarAuthorizedChanged,
                                 "calendar permission granted, fetching events before schedule regeneration",
                                 QStringLiteral("calendar-permission"));
        observeAuthorizationFlag(&CalendarManager::isRemindersAuthorized, &CalendarManager::isRemindersAuthorizedChanged,
                                 "reminders permission granted, fetching tasks before schedule regeneration",
                                 QStringLiteral("reminders-permission"));
        if (application) {
            connect(application, &ApplicationLifecycleEvents::didBecomeActive, this, [this] {
                rekeyForTimeZoneChange(clock().now());
                refreshOnForeground();
            });
        }
        connect(this, &MirnArch::systemTimeZoneDidChange, this, [this] {
            // Each step takes the current time itself.
            rekeyForTimeZoneChange(clock().now());
            checkDayRollover(clock().now());
        });
    }

    preferencesDebouncer_ = std::make_unique<platform::Debouncer>(clock(), 0.15, [this] { preferencesDidChange(); }, this);
    services_.notifications->addObserver(QString::fromLatin1(MirnPreferencesManager::kDidChangeNotification), this,
                                         [this](const platform::Notification&) { preferencesDebouncer_->trigger(); });

    if (application) {
        // Written before returning: a quit does not wait for queued work.
        connect(application, &ApplicationLifecycleEvents::willTerminate, this,
                quitStep("the focus snapshot's write", [this] { persistFocusSnapshot(); }), Qt::DirectConnection);
        connect(application, &ApplicationLifecycleEvents::willTerminate, this,
                quitStep("the pending deletion", [this] { carryOutPendingDeletion(); }), Qt::DirectConnection);
        // Blocks moved where they stand (a drag, a timer) are in the plan the next launch starts from.
        connect(application, &ApplicationLifecycleEvents::willTerminate, this,
                quitStep("the shown plan's write", [this] { persistShownWork(); }), Qt::DirectConnection);
        // After the deletion: the own calendar shows what the person last did.
        connect(application, &ApplicationLifecycleEvents::willTerminate, this,
                quitStep("the Mirn calendar's last writes", [this] { mirrorPendingDaysNow(); }), Qt::DirectConnection);
        // Records a full disk refused get a last try before the store's file is closed.
        connect(application, &ApplicationLifecycleEvents::willTerminate, this,
                quitStep("the records' last save", [this] {
                    const UnsavedChanges left = unsavedChangesAtClose();
                    if (left.keeping == UnsavedChanges::Keeping::heldAside)
                        tasksLogger().error("quit: changes the disk would not take are held for the next launch");
                    else if (left.keeping == UnsavedChanges::Keeping::lost)
                        tasksLogger().error("quit: changes could not be written and are lost with this session (%{public}s)", left.reason);
                }),
                Qt::DirectConnection);
        // A composition in flight is abandoned: quitting does not wait for a plan nobody will see (what the
        // evening chose is committed first).
        connect(application, &ApplicationLifecycleEvents::willTerminate, this,
                quitStep("the evening's commit", [this] { abandonCompositions(); }), Qt::DirectConnection);
        connect(application, &ApplicationLifecycleEvents::willResignActive, this, [this] { persistFocusSnapshot(); });
        if (!testHost)
            connect(application, &ApplicationLifecycleEvents::willResignActive, this, [this] { scheduleLoadSweep(false); });
        connect(application, &ApplicationLifecycleEvents::willTerminate, this,
                quitStep("the crash capture's clean exit", [markCleanExit = services_.markCleanExit] {
                    if (markCleanExit)
                        markCleanExit();
                }),
                Qt::DirectConnection);
    }

    lastSeenSystemTimeZoneID = calendar().timeZone().id();
    if (!testHost) {
        startStaleRescheduleTimer();
        startLapsedBlockTimer();
    }
}

void MirnArch::observeAuthorizationFlag(bool (CalendarManager::*flag)() const, void (CalendarManager::*changed)(),
                                        const char* message, const QString& reason)
{
    CalendarManager* manager = services_.calendarManager;
    // The value at subscription time is never acted on; repeats of a value are dropped.
    auto last = std::make_shared<bool>((manager->*flag)());
    connect(manager, changed, this, [this, manager, flag, last, message, reason] {
        const bool value = (manager->*flag)();
        if (value == *last)
            return;
        *last = value;
        if (!value)
            return;
        permissionsLogger().debug(message);
        Q_EMIT authRegenTrigger(reason);
    });
}

void MirnArch::checkSystemTimeZone()
{
    const QByteArray zone = calendar().timeZone().id();
    if (zone == lastSeenSystemTimeZoneID)
        return;
    lastSeenSystemTimeZoneID = zone;
    Q_EMIT systemTimeZoneDidChange();
}

}  // namespace mirn
