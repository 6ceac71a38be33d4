// The process entry: the launch sequence, then the main window.
#include "app/AppIcon.h"
#include "app/LaunchSequence.h"
#include "app/TerminationSignals.h"
#include "model/MirnDefaults.h"
#include "platform/Clock.h"
#include "platform/FileManager.h"
#include "platform/InstanceGuard.h"
#include "platform/Logger.h"
#include "platform/TestHost.h"
#include "state/MirnArch.h"
#include "ui/kit/MirnFaces.h"
#include "ui/kit/Motion.h"
#include "ui/shell/LaunchAlerts.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MirnScene.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <csignal>
#include <cstdio>
#include <optional>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// MIRN_EXIT_AFTER_FIRST_PAINT=1 (for the launch benchmark): once the main window has been painted
// for the first time, log how long after main() that was and quit.
class FirstPaintProbe final : public QObject {
public:
    FirstPaintProbe(QWidget& window, const QElapsedTimer& sinceMain) : window_(window), sinceMain_(sinceMain) {}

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
        mirn::MirnApp::appLogger().notice("first paint: %{public}.1f ms after main",
                                          static_cast<double>(sinceMain_.nsecsElapsed()) / 1e6);
        QCoreApplication::quit();
    }

    QWidget& window_;
    const QElapsedTimer& sinceMain_;
    bool seen_ = false;
};

// MIRN_STALL_WATCH=1 (for scripts/large-plan.sh): logs each time the main thread was kept from its
// event loop for more than 50 ms, and when the first plan with work was published.
// It has no beat of its own, so an idle program stays asleep: a stretch of work starts with the first
// event the main thread delivers after its loop last went to wait, and ends when the loop comes round
// again (the dispatcher's aboutToBlock or awake, whichever it emits between its turns).
class MainThreadWatch final : public QObject {
public:
    MainThreadWatch(mirn::MirnArch& arch, const QElapsedTimer& sinceMain) : sinceMain_(sinceMain)
    {
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(thread())) {
            connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &MainThreadWatch::backAtLoop, Qt::DirectConnection);
            connect(dispatcher, &QAbstractEventDispatcher::awake, this, &MainThreadWatch::backAtLoop, Qt::DirectConnection);
        }
        QCoreApplication::instance()->installEventFilter(this);
        connect(&arch, &mirn::MirnArch::ghostBlocksChanged, this, [this, &arch] {
            if (published_ || arch.ghostBlocks().empty())
                return;
            published_ = true;
            mirn::MirnApp::appLogger().notice("first plan: %{public}ld blocks %{public}ld ms after main",
                                              static_cast<qint64>(arch.ghostBlocks().size()), static_cast<qint64>(sinceMain_.elapsed()));
        });
    }

    ~MainThreadWatch() override
    {
        if (QCoreApplication* application = QCoreApplication::instance())
            application->removeEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent*) override
    {
        if (busySince_ < 0)
            busySince_ = sinceMain_.elapsed();
        return false;
    }

private:
    void backAtLoop()
    {
        // The work before the event loop first came round (making and showing the window) is the
        // launch's, not a stall.
        if (!looping_) {
            looping_ = true;
            busySince_ = -1;
            return;
        }
        if (busySince_ < 0)
            return;
        const qint64 now = sinceMain_.elapsed();
        if (now - busySince_ > 50)
            mirn::MirnApp::appLogger().notice("main-thread stall: %{public}ld ms at %{public}ld ms after main",
                                              static_cast<qint64>(now - busySince_), static_cast<qint64>(busySince_));
        busySince_ = -1;
    }

    const QElapsedTimer& sinceMain_;
    qint64 busySince_ = -1;
    bool looping_ = false;
    bool published_ = false;
};

}  // namespace

int main(int argc, char** argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
#if defined(__GLIBC__)
    // One arena for every thread. What a thread frees is kept for its own arena alone: with a second
    // arena, the composition's working memory (tens of megabytes over a large tasks folder) stayed
    // with the worker while the main thread grew its heap beside it for the plan it had just taken
    // in. Over a large folder the first plan came no later with the one lock shared.
    mallopt(M_ARENA_MAX, 1);
    // Lists of a large folder's items (megabytes each) are mapped apart and given back when freed;
    // by default the threshold climbs after the first such free and they fragment the heap instead.
    // Smaller blocks (a composition's per-day lists among them) stay on the heap, where reuse is cheap.
    mallopt(M_MMAP_THRESHOLD, 2 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 4 * 1024 * 1024);
#endif

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mirn"));
    // The installed typefaces, so that every machine draws the same letters.
    mirn::MirnFaces::registerInstalledFaces();
    if (!mirn::platform::isTestHost())
        mirn::platform::LogStore::installForApplication();
    mirn::installBundleIcon();
    // The desktop's motion setting is asked of a separate tool: answered while the launch goes on.
    mirn::MirnMotion::askDesktopEarly();

    mirn::MessageBoxLaunchAlerts alerts;
    mirn::LaunchServices services(mirn::MirnDefaults::store(), mirn::platform::Clock::system(),
                                  mirn::platform::FileManager::defaultManager());
    services.store.alerts = &alerts;
    std::optional<mirn::LaunchedApp> launched(mirn::runLaunchSequence(services));

    // The scene keeps references into `launched`, so it is made after it; it goes first at the end.
    std::optional<mirn::MirnScene> scene;

    // From here on a logout or a `kill` ends the program through its ordinary quit. (During the launch
    // the default handlers stay, so a launch waiting on an alert can still be ended.)
    // MIRN_CLOSE_ON_SIGUSR1=1 (for the quit tests): SIGUSR1 closes the main window as a person does.
    mirn::TerminationSignalWatcher terminationSignals([&scene, &sinceMain](int signal) {
        mirn::MirnApp::appLogger().info("quit: signal %{public}d taken up %{public}ld ms after main", signal,
                                        static_cast<qint64>(sinceMain.elapsed()));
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
    // A later launch asked this one to come forward.
    if (launched->instanceGuard) {
        QObject::connect(launched->instanceGuard.get(), &mirn::platform::InstanceGuard::activationRequested, &*scene,
                         &mirn::MirnScene::showMainWindow);
    }

    std::unique_ptr<FirstPaintProbe> firstPaint;
    if (qEnvironmentVariable("MIRN_EXIT_AFTER_FIRST_PAINT") == QLatin1String("1")) {
        firstPaint = std::make_unique<FirstPaintProbe>(scene->mainWindow(), sinceMain);
        application.installEventFilter(firstPaint.get());
    }

    std::unique_ptr<MainThreadWatch> watch;
    if (qEnvironmentVariable("MIRN_STALL_WATCH") == QLatin1String("1"))
        watch = std::make_unique<MainThreadWatch>(mirn::MirnArch::shared(), sinceMain);

    scene->showMainWindow();
    mirn::MirnApp::appLogger().info("launch: main window shown %{public}ld ms after main", static_cast<qint64>(sinceMain.elapsed()));
    const int code = QApplication::exec();

    // What the program keeps was written by the quit (pending edits, letters, the session's end) and
    // every file is written whole, by rename, or by SQLite's transactions. Worker threads may still be
    // reading the tree or composing a plan nobody will see: the window and the store are closed, and
    // the process ends without tearing down the statics and the thread pools those threads use (and
    // without waiting for them).
    watch.reset();
    firstPaint.reset();
    scene.reset();
    launched.reset();
    mirn::MirnApp::appLogger().info("quit: done %{public}ld ms after main", static_cast<qint64>(sinceMain.elapsed()));
    std::fflush(nullptr);
    ::_exit(code);
}
