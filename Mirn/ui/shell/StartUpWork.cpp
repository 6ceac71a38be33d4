/*
 * Runs the start-up steps once and the closing steps at quit, all through a set of services handed
 * in; live() binds that set to the process's shared objects. runOnce() loads the preferences first
 * because one of them is passed to the start of the foreground observer, then touches the central
 * state, registers the quit hook, starts the two background jobs and trims the sittings. The quit
 * hook leads back to applicationWillTerminate().
 */
#include "ui/shell/StartUpWork.h"

#include "focus/ActivityDatabase.h"
#include "focus/SittingTrim.h"
#include "model/MirnFlux.h"
#include "model/UserPreferences.h"
#include "platform/BackgroundWork.h"
#include "platform/DefaultsStore.h"
#include "platform/NotificationCenter.h"
#include "platform/ProcessThreads.h"
#include "platform/SessionEvents.h"
#include "platform/TestHost.h"
#include "reading/CognitiveClassifier.h"
#include "state/MirnArch.h"
#include "ui/kit/AppTab.h"
#include "ui/kit/PanelPresenter.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThreadPool>

#include <stdexcept>

namespace mirn {

StartUpWork::StartUpWork(Services services, QObject* parent) : QObject(parent), services_(std::move(services))
{
    const Services& s = services_;
    // Checked here so that runOnce() and the quit hook can use the services without tests of their
    // own; an empty std::function would otherwise throw halfway through the start-up work.
    if (!s.defaults || !s.windowWatcher || !s.touchCentralState || !s.notifications || !s.panels || !s.onTermination
        || !s.pruneActivityLog || !s.warmUpClassifier)
        throw std::invalid_argument("StartUpWork needs every service it runs");
}

// Only the addresses of the arguments are kept, so these objects must outlive the StartUpWork and
// still exist when the quit hook runs.
StartUpWork::Services StartUpWork::live(platform::DefaultsStore& defaults, MirnFlux& windowWatcher,
                                        PanelPresenter& panels, platform::ModelContext* modelContext)
{
    Services services;
    services.defaults = &defaults;
    services.windowWatcher = &windowWatcher;
    services.touchCentralState = [] {
        // Subscribing is guarded inside the state object, so a second window adds no observers.
        QCoreApplication* application = QCoreApplication::instance();
        MirnArch& state = MirnArch::shared();
        state.startSubscriptions(ApplicationLifecycleEvents::forApplication(application), platform::isTestHost());
        state.startSleepWakeObservation(*platform::SessionEvents::forDesktop(application));
    };
    services.notifications = &platform::NotificationCenter::defaultCenter();
    services.panels = &panels;
    services.onTermination = [](std::function<void()> hook) {
        QCoreApplication* application = QCoreApplication::instance();
        // The application is both sender and context object, so the hook stays connected until the
        // application itself goes, whatever happens to the StartUpWork.
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, std::move(hook));
    };
    services.pruneActivityLog = [] {
        // The activity database serializes its own access.
        platform::backgroundPool().start([] { ActivityDatabase::shared().pruneOldEvents(); }, -1);
    };
    services.warmUpClassifier = [] {
        // Behind any other queued work: nothing waits for it. The keyword database loads on the way.
        platform::backgroundPool().start([] { (void)defaultLoadClassifier().classify(QStringLiteral("warm-up")); }, -1);
    };
    services.modelContext = modelContext;
    return services;
}

bool StartUpWork::runOnce()
{
    // A window that appears again, or a second window, must not add observers or hooks twice.
    if (hasRun_)
        return false;
    // Set before the steps, so a call that arrives while they run returns false, and a step that
    // throws is not tried again.
    hasRun_ = true;

    const UserPreferences preferences = UserPreferences::load(*services_.defaults);
    startForegroundObservationIfAllowed(*services_.windowWatcher, preferences.focusSignalEnabled);

    services_.touchCentralState();

    // The hook can outlive this object, and the QPointer then turns it into a no-op instead of a
    // call on a destroyed object.
    services_.onTermination([self = QPointer<StartUpWork>(this)] {
        if (self)
            self->applicationWillTerminate();
    });

    services_.pruneActivityLog();
    services_.warmUpClassifier();

    // Called directly on this thread, unlike the two jobs above, which live() hands to the
    // background pool.
    if (services_.modelContext)
        trimSittingRecords(*services_.modelContext, kSittingRecordsKept);
    return true;
}

void StartUpWork::applicationWillTerminate()
{
    // Started before both steps, so the wait noted at the end covers the post as well as the
    // closing of the panels.
    QElapsedTimer spent;
    spent.start();
    // Open editors write what is typed before their panels go.
    services_.notifications->post(QString::fromLatin1(kCommitPendingEditsNotification));
    services_.panels->dismissAll();
    platform::noteQuitWait(QStringLiteral("the open editors' last edits"), spent);
}

}  // namespace mirn
