#include "app/LaunchSequence.h"

#include "app/AppearanceMode.h"
#include "app/MirnUpdaterDelegate.h"
#include "app/StoreDamageNotices.h"
#include "app/WriterStamp.h"
#include "diagnostics/CrashCaptureManager.h"
#include "model/MirnSchemaV7.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/FileManager.h"
#include "platform/Logger.h"
#include "platform/LostChangesNote.h"
#include "platform/ModelContainer.h"
#include "platform/SqliteConnection.h"
#include "platform/TestHost.h"
#include "platform/Updater.h"

#include <QFileInfo>

#include <atomic>
#include <cstdlib>

namespace mirn {

using platform::Date;
using platform::ModelConfiguration;
using platform::ModelContainer;

namespace {

std::atomic<bool> composeRuns{true};

[[noreturn]] void endProcess(const std::function<void(int)>& exitProcess, int status)
{
    if (exitProcess)
        exitProcess(status);
    else
        std::exit(status);
    // An exit function that returns breaks its contract; the launch ends all the same.
    std::_Exit(status);
}

std::shared_ptr<ModelContainer> openInMemoryStore(const MirnApp::StoreServices& store,
                                                  const platform::ModelSchema& schema, QString* error)
{
    ModelConfiguration configuration;
    configuration.isStoredInMemoryOnly = true;
    configuration.allowsSave = true;
    try {
        auto open = store.openContainer ? store.openContainer : MirnApp::ContainerOpener(&ModelContainer::open);
        if (auto container = open(schema, configuration))
            return container;
        *error = QStringLiteral("no container was made");
    } catch (const std::exception& failure) {
        *error = QString::fromUtf8(failure.what());
    }
    return nullptr;
}

}  // namespace

bool composeRunsEnabled()
{
    return composeRuns.load(std::memory_order_relaxed);
}

void setComposeRunsEnabled(bool enabled)
{
    composeRuns.store(enabled, std::memory_order_relaxed);
}

QString buildDescription(const QVariantMap& info)
{
    const std::optional<QString> commit = infoString(info, QStringLiteral("MirnBuildCommit"));
    if (!commit)
        return QStringLiteral("unstamped build");
    const QString branch = infoString(info, QStringLiteral("MirnBuildBranch")).value_or(QStringLiteral("detached"));
    const bool dirty = infoString(info, QStringLiteral("MirnBuildDirty")) == QStringLiteral("1");
    return branch + QStringLiteral(" \u00B7 ") + *commit + (dirty ? QStringLiteral("*") : QString());
}

LaunchedApp::LaunchedApp() = default;
LaunchedApp::LaunchedApp(LaunchedApp&&) noexcept = default;
LaunchedApp& LaunchedApp::operator=(LaunchedApp&&) noexcept = default;
LaunchedApp::~LaunchedApp()
{
    // The controller points at the delegate; the store closes before the lock is let go.
    updaterController.reset();
    updaterDelegate.reset();
    sharedModelContainer.reset();
    instanceGuard.reset();
}

LaunchedApp runLaunchSequence(LaunchServices& services)
{
    const platform::Logger& log = MirnApp::appLogger();
    const MirnApp app(services.store);
    LaunchedApp launched;

    // 1. The update delegate.
    launched.updaterDelegate = std::make_unique<MirnUpdaterDelegate>(services.defaults);

    // 2. Every launch says which build it is, a second instance included.
    const QVariantMap info = services.info.isEmpty() ? platform::BundleInfo::main().infoDictionary() : services.info;
    log.notice("build: %{public}s", buildDescription(info));

    // 3. The test-host answer, taken once.
    const bool testHost = services.isTestHost.value_or(platform::isTestHost());
    launched.isRunningTests = testHost;

    // 4. The saved appearance.
    if (!testHost) {
        if (services.applyAppearance)
            services.applyAppearance(services.defaults);
        else
            applySavedAppearance(services.defaults);
    }

    // 5–6. One instance per data folder. The lock is taken here, before any store file (the crash
    // capture folder, the writer stamp, the store family) is read or written, so of two launches at
    // the same moment exactly one goes on.
    if (!testHost) {
        platform::InstanceDecision decision;
        if (services.claimInstance) {
            decision = services.claimInstance();
        } else {
            launched.instanceGuard = std::make_unique<platform::InstanceGuard>(services.instanceFolder);
            decision = launched.instanceGuard->claim(false, log);
        }
        // The guard has logged the standing-down line and asked the holder to come forward.
        if (decision.standDown)
            endProcess(services.store.exitProcess, 0);
    }

    // 7. The run-composition switch, a Bool or nothing.
    if (!testHost) {
        const std::optional<QVariant> value = services.defaults.object(QLatin1String(kComposeRunsKey));
        setComposeRunsEnabled(value && value->typeId() == QMetaType::Bool ? value->toBool() : true);
    }

    // 8. The update controller, never started under a test host.
    if (services.makeUpdater)
        launched.updaterController = services.makeUpdater(*launched.updaterDelegate, services.defaults, !testHost);
    else
        launched.updaterController = makeUpdaterController(*launched.updaterDelegate, services.defaults, !testHost);

    // 9. The schema this build writes.
    const platform::ModelSchema& schema = MirnSchemaV7::schema();

    // 10. A test host gets an in-memory store and touches no file.
    if (testHost) {
        QString error;
        launched.sharedModelContainer = openInMemoryStore(services.store, schema, &error);
        if (!launched.sharedModelContainer)
            app.failLaunch(std::nullopt, false, QStringLiteral("in-memory container failed: ") + error);
        log.debug("test host mode — lightweight init");
        return launched;
    }

    // 11. The store on disk.
    const Date launchMoment = services.clock.now();
    if (services.beginCrashSession)
        services.beginCrashSession(launchMoment);
    else
        CrashCaptureManager::shared().beginSession(launchMoment);

    platform::FileManager& files = services.files;
    const std::optional<QString> primary = MirnApp::storeURL(files);
    const std::optional<QString> folder =
        primary ? std::optional<QString>(QFileInfo(*primary).path()) : std::optional<QString>();
    if (folder) {
        try {
            files.createDirectory(*folder);
        } catch (const std::exception&) {
            // The ladder finds out what can still be opened.
        }
    }

    const qint64 schemaVersion = StoreWriterStamp::schemaVersionOf(schema.versionIdentifier());
    if (primary) {
        const std::optional<StoreWriterStamp> stamp = StoreWriterStamp::read(StoreWriterStamp::filePath(*primary), files);
        // Only the schema decides here; a newer build of the same schema may be opened.
        if (stamp && stamp->schemaVersion > schemaVersion)
            app.refuseNewerStore(*folder);
    }

    if (primary && files.fileExists(*primary)) {
        // A disk that does not sync keeps nothing written to it: nothing is written, and the person is told.
        if (const std::optional<QString> refusal = platform::SqliteConnection::syncRefusal(*primary))
            app.failLaunch(folder, true, QStringLiteral("the disk of the data folder does not sync: ") + *refusal);
    }

    const std::optional<QString> backups = MirnApp::backupsFolderURL(files);
    if (primary) {
        // Written before the open, also when the store then proves unusable; a failure changes nothing.
        StoreWriterStamp own;
        own.schemaVersion = schemaVersion;
        own.app = ScheduleWriterStamp::current(info);
        own.write(StoreWriterStamp::filePath(*primary), files);
    }

    if (services.openStore)
        launched.sharedModelContainer = services.openStore(schema, primary, backups, launchMoment, services.defaults, files);
    else
        launched.sharedModelContainer = app.openStore(schema, primary, backups, launchMoment, services.defaults, files);
    if (!launched.sharedModelContainer)
        app.failLaunch(folder, true, QStringLiteral("primary and backup open both failed"));
    // What the last session could not save before it ended, of every keeper, in one message.
    const std::vector<platform::LostChangesNote::Loss> noted =
        folder ? platform::LostChangesNote::take(*folder) : std::vector<platform::LostChangesNote::Loss>{};
    if (const std::optional<QString> notice = MirnApp::lastSessionLossNotice(launched.sharedModelContainer->heldAtOpen(), noted))
        StoreDamageNotices::shared().report(*notice);
    return launched;
}

}  // namespace mirn
