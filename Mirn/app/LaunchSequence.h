#pragma once

#include "app/MirnApp.h"
#include "platform/Date.h"
#include "platform/InstanceGuard.h"
#include "platform/Paths.h"

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

namespace mirn::platform {
class Clock;
class DefaultsStore;
class FileManager;
class ModelContainer;
class ModelSchema;
class Updater;
}  // namespace mirn::platform

namespace mirn {

class MirnUpdaterDelegate;

inline constexpr const char* kComposeRunsKey = "mirn.debug.composeRuns";

// Whether runs of related work are composed: true until the launch reads "mirn.debug.composeRuns",
// which it does once, before any scheduling runs. Read by the scheduling engine and the day placer.
bool composeRunsEnabled();
void setComposeRunsEnabled(bool enabled);

// The build line's text from a bundle info dictionary: "<branch> · <commit>" with "*" after a build
// from a tree with changes; "detached" when no branch is known, "unstamped build" without a commit.
QString buildDescription(const QVariantMap& info);

// What the launch reaches outside itself. Members left empty get the real thing.
struct LaunchServices {
    LaunchServices(platform::DefaultsStore& defaults, platform::Clock& clock, platform::FileManager& files)
        : defaults(defaults), clock(clock), files(files)
    {
    }

    // The program's defaults (the standard suite outside a test host): appearance, the debug switch,
    // the update delegate and the recovery ladder read and write them.
    platform::DefaultsStore& defaults;
    // The launch moment comes from it.
    platform::Clock& clock;
    // The store's places, its folder and the writer stamp go through it.
    platform::FileManager& files;

    QVariantMap info;  // default: this build's info dictionary
    std::optional<bool> isTestHost;  // default: platform::isTestHost()
    // The store lifecycle's pieces: container opener, retry pause, zone, exit and the fatal alerts.
    // exitProcess also ends a launch that stands down.
    MirnApp::StoreServices store;

    // Applies the saved appearance (default: applySavedAppearance).
    std::function<void(const platform::DefaultsStore&)> applyAppearance;
    // Where the single-instance lock lives, next to the store.
    QString instanceFolder = platform::Paths::applicationSupport();
    // Takes the single-instance lock and says whether to stand down. Default: an InstanceGuard on
    // `instanceFolder`, kept in the launched app for the life of the process.
    std::function<platform::InstanceDecision()> claimInstance;
    // Makes the update controller (default: makeUpdaterController).
    std::function<std::unique_ptr<platform::Updater>(MirnUpdaterDelegate&, platform::DefaultsStore&,
                                                     bool startingUpdater)>
        makeUpdater;
    // Starts this launch's crash-capture session (default: the shared CrashCaptureManager).
    std::function<void(platform::Date launchMoment)> beginCrashSession;
    // The recovery ladder (default: MirnApp::openStore of a MirnApp made from `store`).
    using Ladder = std::function<std::shared_ptr<platform::ModelContainer>(
        const platform::ModelSchema&, const std::optional<QString>& primary, const std::optional<QString>& backups,
        platform::Date launchMoment, platform::DefaultsStore&, platform::FileManager&)>;
    Ladder openStore;
};

// What a launch that goes on leaves for the rest of the process. The guard is declared first so that
// the lock is the last thing released, after the store has closed.
struct LaunchedApp {
    std::unique_ptr<platform::InstanceGuard> instanceGuard;  // none under a test host or with claimInstance given
    std::shared_ptr<platform::ModelContainer> sharedModelContainer;
    std::unique_ptr<MirnUpdaterDelegate> updaterDelegate;     // before the controller that points at it
    std::unique_ptr<platform::Updater> updaterController;
    bool isRunningTests = false;

    LaunchedApp();
    LaunchedApp(LaunchedApp&&) noexcept;
    LaunchedApp& operator=(LaunchedApp&&) noexcept;
    ~LaunchedApp();
};

// Everything settled before the first window exists, in order: the build line, the test-host
// answer, the saved appearance, the single-instance lock (a second launch stands down with status 0
// before anything else happens), the debug switch, the update controller, then either an in-memory
// store (test host) or the crash-capture session, the writer stamp check and rewrite, and the store
// through the recovery ladder. A store written by a newer schema, or no store at all, ends the
// process with status 1 after the alert; none of these ways out returns.
LaunchedApp runLaunchSequence(LaunchServices& services);

}  // namespace mirn
