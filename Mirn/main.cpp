// The process entry: the launch sequence, then the main window.
#include "app/AppIcon.h"
#include "app/EarlyStoreCheck.h"
#include "app/LaunchSequence.h"
#include "app/TerminationSignals.h"
#include "focus/ActivityDatabase.h"
#include "letters/LetterboxStore.h"
#include "model/MirnDefaults.h"
#include "platform/BackgroundWork.h"
#include "platform/BundleInfo.h"
#include "platform/Clock.h"
#include "platform/FileManager.h"
#include "platform/HeapSettings.h"
#include "platform/InstanceGuard.h"
#include "platform/Logger.h"
#include "platform/LostChangesNote.h"
#include "platform/MainThreadWatch.h"
#include "platform/ModelContainer.h"
#include "platform/Paths.h"
#include "platform/ProcessThreads.h"
#include "platform/SoundEffectPlayer.h"
#include "platform/TestHost.h"
#include "practices/HabitStore.h"
#include "reading/VectorProjection.h"
#include "state/MirnArch.h"
#include "ui/kit/MirnFaces.h"
#include "ui/kit/Motion.h"
#include "ui/shell/LaunchAlerts.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MirnScene.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFuture>
#include <QImageReader>
#include <QTimer>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// CPU time the calling thread has used, in milliseconds: on a busy machine the wall clock of the launch
// is mostly waiting for a core, and this is what the launch itself costs.
double threadCpuMilliseconds()
{
    timespec spent{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return static_cast<double>(spent.tv_sec) * 1e3 + static_cast<double>(spent.tv_nsec) / 1e6;
}

// Milliseconds since the kernel started this process, to the clock tick (10 ms): the libraries
// loaded before main() count too. -1 when unknown.
double millisecondsSinceProcessStart()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (fields.size() < 20 || ticksPerSecond <= 0)
        return -1;
    bool ok = false;
    const double startTicks = static_cast<double>(fields[19].toULongLong(&ok));  // field 22, starttime
    timespec now{};
    if (!ok || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        return -1;
    const double nowMs = static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    return nowMs - startTicks * 1e3 / static_cast<double>(ticksPerSecond);
}

// MIRN_EXIT_AFTER_FIRST_PAINT=1 (for the launch benchmark): once the main window has been painted
// for the first time, log how long after main() that was and quit. With MIRN_STALL_WATCH=1 alone the
// moment is logged and the program goes on.
class FirstPaintProbe final : public QObject {
public:
    FirstPaintProbe(QWidget& window, const QElapsedTimer& sinceMain, bool quitAfter)
        : window_(window), sinceMain_(sinceMain), quitAfter_(quitAfter)
    {
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget == &window_ || window_.isAncestorOf(widget)) {
                seen_ = true;
                // Reported once this paint has finished.
                QMetaObject::invokeMethod(this, [this] { report(); }, Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    void report()
    {
        // Waits (a lock, a file, another thread) and turns lost to other programs, told apart: on a busy
        // machine the second grows with the load, the first with what this process does meanwhile.
        rusage spent{};
        ::getrusage(RUSAGE_THREAD, &spent);
        mirn::MirnApp::appLogger().notice(
            "first paint: %{public}.1f ms after main (%{public}.1f ms of main-thread CPU; %{public}.0f ms after the process "
            "started; the main thread waited %{public}ld times and was put aside %{public}ld times)",
            static_cast<double>(sinceMain_.nsecsElapsed()) / 1e6, threadCpuMilliseconds(), millisecondsSinceProcessStart(),
            static_cast<long>(spent.ru_nvcsw), static_cast<long>(spent.ru_nivcsw));
        if (quitAfter_)
            QCoreApplication::quit();
    }

    QWidget& window_;
    const QElapsedTimer& sinceMain_;
    const bool quitAfter_;
    bool seen_ = false;
};

// MIRN_STALL_WATCH=1 (for scripts/large-plan.sh): logs each time the main thread was kept from its
// event loop for more than 50 ms, and when the first plan with work was published.
std::unique_ptr<mirn::platform::MainThreadWatch> watchMainThread(mirn::MirnArch& arch, const QElapsedTimer& sinceMain)
{
    auto watch = std::make_unique<mirn::platform::MainThreadWatch>(
        [&sinceMain] { return sinceMain.elapsed(); }, 50, [](const mirn::platform::MainThreadWatch::Stall& stall) {
            const QString what = stall.longestType == QEvent::MetaCall ? QStringLiteral("a queued call")
                                                                       : QStringLiteral("event %1").arg(int(stall.longestType));
            mirn::MirnApp::appLogger().notice(
                "main-thread stall: %{public}ld ms at %{public}ld ms after main (longest: %{public}s to %{public}s in "
                "%{public}s, %{public}ld ms; %{public}ld ms of main-thread CPU)",
                static_cast<qint64>(stall.lasted), static_cast<qint64>(stall.startedAt), what,
                QString::fromLatin1(stall.longestReceiver ? stall.longestReceiver->className() : "?"),
                QString::fromLatin1(stall.longestOwner ? stall.longestOwner->className() : "nothing"),
                static_cast<qint64>(stall.longestSpent), static_cast<qint64>(stall.cpuSpent));
        });
    auto published = std::make_shared<bool>(false);
    QObject::connect(&arch, &mirn::MirnArch::ghostBlocksChanged, watch.get(), [published, &arch, &sinceMain] {
        if (*published || arch.ghostBlocks().empty())
            return;
        *published = true;
        mirn::MirnApp::appLogger().notice("first plan: %{public}ld blocks %{public}ld ms after main",
                                          static_cast<qint64>(arch.ghostBlocks().size()), static_cast<qint64>(sinceMain.elapsed()));
    });
    return watch;
}

}  // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    const double cpuBeforeMain = threadCpuMilliseconds();
    mirn::platform::applyHeapSettings();

    // The store's quick check reads the whole file: begun now, it runs while the application is made.
    std::optional<mirn::EarlyStoreCheck> storeCheck;
    if (!mirn::platform::isTestHost())
        storeCheck.emplace(mirn::MirnApp::storeURL(mirn::platform::FileManager::defaultManager()));

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirn"));
    // Connected first, so that it marks when the quit's own handlers begin (what they keep is written
    // before the loop returns).
    qint64 quitBegun = -1;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application,
                     [&quitBegun, &sinceMain] { quitBegun = sinceMain.elapsed(); }, Qt::DirectConnection);
    // Names the installed desktop entry, which is how a Wayland desktop matches the window to it
    // (an X11 one goes by the window class, "Mirn", from the application name).
    QApplication::setDesktopFileName(mirn::platform::BundleInfo::main().bundleIdentifier);
    // The installed typefaces, so that every machine draws the same letters. Their files are read on a
    // pooled thread while the store opens (the font database is thread-safe); the window waits for them.
    QFuture<void> faces = QtConcurrent::run(&mirn::platform::backgroundPool(), [] { mirn::MirnFaces::registerInstalledFaces(); });
    // The keyword classifier decodes its table when the state is made: done on a pooled thread while
    // the store opens, so the state only finds it ready.
    QFuture<void> keywords =
        QtConcurrent::run(&mirn::platform::backgroundPool(), [] { (void)mirn::VectorProjection::sharedPointer(); });
    if (!mirn::platform::isTestHost())
        mirn::platform::LogStore::installForApplication();
    mirn::installBundleIcon();
    // The desktop's motion setting is asked of a separate tool: answered while the launch goes on.
    mirn::MirnMotion::askDesktopEarly();
    const qint64 applicationMade = sinceMain.elapsed();

    mirn::MessageBoxLaunchAlerts alerts;
    mirn::LaunchServices services(mirn::MirnDefaults::store(), mirn::platform::Clock::system(),
                                  mirn::platform::FileManager::defaultManager());
    services.store.alerts = &alerts;
    if (storeCheck)
        services.store.quickCheckPrimary = [&storeCheck](const QString& path) { return storeCheck->report(path); };
    // A launch that ends early (a second instance standing down, a store it cannot open) lets the faces
    // finish first: the statics torn down by exit() are the ones that thread uses.
    services.store.exitProcess = [&faces, &keywords, &storeCheck](int status) {
        faces.waitForFinished();
        keywords.waitForFinished();
        storeCheck.reset();
        std::exit(status);
    };
    std::optional<mirn::LaunchedApp> launched(mirn::runLaunchSequence(services));
    faces.waitForFinished();
    const bool earlyCheckUsed = storeCheck && storeCheck->usedEarlyVerdict();
    storeCheck.reset();
    const qint64 sequenceDone = sinceMain.elapsed();
    // The kept letters are read and decoded on a pooled thread while the window is made.
    mirn::LetterboxStore::shared();
    // The practices database is backed up, pruned and opened (in that order) on a pooled thread while
    // the state and the window are made; the scene waits for it where it hands the store to the state.
    // Begun only now that this launch holds the data folder.
    if (!launched->isRunningTests)
        (void)QtConcurrent::run(&mirn::platform::backgroundPool(), [] { (void)mirn::HabitStore::shared(); });
    // The first image a widget reads (the menu bar's extension arrow is one) opens every image format
    // plugin: opened on a pooled thread while the state is made, after the store has opened (loading
    // them maps and protects memory, which holds up every other thread of the process meanwhile).
    (void)QtConcurrent::run(&mirn::platform::backgroundPool(), [] { (void)QImageReader::supportedImageFormats(); });

    // The scene keeps references into `launched`, so it is made after it; it goes first at the end.
    std::optional<mirn::MirnScene> scene;

    // From here on a logout or a `kill` ends the program through its ordinary quit. (During the launch
    // the default handlers stay, so a launch waiting on an alert can still be ended.)
    // MIRN_CLOSE_ON_SIGUSR1=1 (for the quit tests): SIGUSR1 closes the main window as a person does.
    mirn::TerminationSignalWatcher terminationSignals([&scene, &sinceMain](int signal) {
        mirn::MirnApp::appLogger().info("quit: signal %{public}d taken up %{public}ld ms after main", signal,
                                        static_cast<qint64>(sinceMain.elapsed()));
        // A signal waits for the main thread to come back to its loop from what it was doing.
        mirn::platform::noteQuitWait(QStringLiteral("the main thread's work under way when the signal came"),
                                     mirn::TerminationSignalWatcher::millisecondsSinceSignal());
        if (signal == SIGUSR1 && scene)
            scene->mainWindow().close();
        else
            QCoreApplication::exit(0);
    });
    if (qEnvironmentVariable("MIRN_CLOSE_ON_SIGUSR1") == QLatin1String("1"))
        terminationSignals.alsoForward(SIGUSR1);
    // A signal is honoured within a second even while the main thread is busy; once the main thread has
    // taken it up, the ordinary quit gets the time it needs to write what it keeps (a slow machine or
    // build takes more than that second over a large tree).
    terminationSignals.setExitDeadline(800, 5000);

    scene.emplace(*launched);
    const qint64 sceneMade = sinceMain.elapsed();
    // A later launch asked this one to come forward.
    if (launched->instanceGuard) {
        QObject::connect(launched->instanceGuard.get(), &mirn::platform::InstanceGuard::activationRequested, &*scene,
                         &mirn::MirnScene::showMainWindow);
    }

    const bool exitAfterFirstPaint = qEnvironmentVariable("MIRN_EXIT_AFTER_FIRST_PAINT") == QLatin1String("1");
    const bool stallWatch = qEnvironmentVariable("MIRN_STALL_WATCH") == QLatin1String("1");
    std::unique_ptr<FirstPaintProbe> firstPaint;
    if (exitAfterFirstPaint || stallWatch) {
        firstPaint = std::make_unique<FirstPaintProbe>(scene->mainWindow(), sinceMain, exitAfterFirstPaint);
        application.installEventFilter(firstPaint.get());
    }

    std::unique_ptr<mirn::platform::MainThreadWatch> watch;
    if (stallWatch)
        watch = watchMainThread(mirn::MirnArch::shared(), sinceMain);

    scene->showMainWindow();
    const qint64 shown = sinceMain.elapsed();
    mirn::MirnApp::appLogger().info(
        "launch: main window shown %{public}ld ms after main (application %{public}ld, launch sequence %{public}ld, "
        "scene %{public}ld, showing %{public}ld ms; %{public}.1f ms of CPU before main; store checked %{public}s)",
        static_cast<qint64>(shown), static_cast<qint64>(applicationMade), static_cast<qint64>(sequenceDone - applicationMade),
        static_cast<qint64>(sceneMade - sequenceDone), static_cast<qint64>(shown - sceneMade), cpuBeforeMain,
        earlyCheckUsed ? "while the application was made" : "by the launch sequence");
    // The sound library (and the audio stack it brings) is opened on a pooled thread once the launch
    // has settled, so that the first completion's tone does not wait for it.
    QTimer::singleShot(5000, &application, [] {
        (void)QtConcurrent::run(&mirn::platform::backgroundPool(), [] { mirn::platform::SoundEffectPlayer::preload(); });
    });
    const int code = QApplication::exec();

    // What the program keeps was written by the quit (pending edits, letters, the session's end) and
    // every file is written whole, by rename, or by SQLite's transactions. Worker threads may still be
    // reading the tree or composing a plan nobody will see: the window and the store are closed, and
    // the process ends without tearing down the statics and the thread pools those threads use (and
    // without waiting for them).
    const qint64 loopLeft = sinceMain.elapsed();
    watch.reset();
    firstPaint.reset();
    // The window's views write what is still pending in them as they go.
    QElapsedTimer windowWait;
    windowWait.start();
    scene.reset();
    mirn::platform::noteQuitWait(QStringLiteral("the window's last writes"), windowWait);
    const qint64 sceneGone = sinceMain.elapsed();
    // The store's file is closed, but its records are left to the end of the process: letting go of
    // tens of thousands of them one by one took most of the quit over a large list.
    QElapsedTimer storeWait;
    storeWait.start();
    if (std::shared_ptr<mirn::platform::ModelContainer> container = launched->sharedModelContainer) {
        container->closeFileForExit();
        static std::shared_ptr<mirn::platform::ModelContainer> keptToTheEnd;
        keptToTheEnd = std::move(container);
    }
    mirn::platform::noteQuitWait(QStringLiteral("the store's file"), storeWait);
    // The practices and the focus log let go of theirs too, so that none is left held or half-folded.
    QElapsedTimer databasesWait;
    databasesWait.start();
    mirn::HabitStore::closeSharedFileForExit();
    mirn::ActivityDatabase::closeSharedFileForExit();
    mirn::platform::noteQuitWait(QStringLiteral("the practices' and the focus log's files"), databasesWait);
    QElapsedTimer launchWait;
    launchWait.start();
    launched.reset();
    mirn::platform::noteQuitWait(QStringLiteral("the update check and the instance lock"), launchWait);
    const qint64 storeGone = sinceMain.elapsed();
    // Every preference set is in the journal beside the file, which the next launch reads: only changes
    // a full disk or a read-only folder refused are written now, after everything the quit wrote.
    QElapsedTimer preferencesWait;
    preferencesWait.start();
    const bool preferencesWritten = mirn::MirnDefaults::store().keepForExit();
    mirn::platform::noteQuitWait(QStringLiteral("the preferences' last write"), preferencesWait);
    if (!preferencesWritten) {
        mirn::MirnApp::appLogger().error("quit: preferences changes could not be written and are lost with this session");
        // The next launch tells the person what was lost.
        if (!mirn::platform::LostChangesNote::recordUnwrittenPreferences(mirn::MirnDefaults::store(),
                                                               mirn::platform::Paths::applicationSupport()))
            mirn::MirnApp::appLogger().error("quit: the lost preferences changes could not be noted for the next launch");
    }
    mirn::MirnApp::appLogger().info(
        "quit: done %{public}ld ms after main (handlers %{public}ld ms, window %{public}ld ms, store %{public}ld ms)",
        static_cast<qint64>(sinceMain.elapsed()), static_cast<qint64>(quitBegun < 0 ? 0 : loopLeft - quitBegun),
        static_cast<qint64>(sceneGone - loopLeft), static_cast<qint64>(storeGone - sceneGone));
    // The process ends once its other threads have: one in an uninterruptible wait (a file's sync above
    // all) holds the end back until its wait is over, so those still at work are named.
    if (const std::vector<mirn::platform::BusyThread> busy = mirn::platform::busyThreads(); !busy.empty())
        mirn::MirnApp::appLogger().notice("quit: the end waits on %{public}s", mirn::platform::busyThreadsText(busy));
    std::fflush(nullptr);
    ::_exit(code);
}
