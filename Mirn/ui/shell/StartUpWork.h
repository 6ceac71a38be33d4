#pragma once

#include <QObject>
#include <functional>

namespace mirn::platform {
class DefaultsStore;
class ModelContext;
class NotificationCenter;
}  // namespace mirn::platform

namespace mirn {

class MirnFlux;
class PanelPresenter;

// The work that runs when the main window's content first appears, once per process however often a
// window appears: the accessibility check of the foreground observer (without a prompt; observing
// only when trusted), touching the central state, the termination hook (posts
// "mirn.commitPendingEdits", then closes every panel), pruning the activity log and the classifier
// warm-up off the main thread, and trimming the stored sittings to the newest 1,000.
class StartUpWork final : public QObject {
    Q_OBJECT
public:
    struct Services {
        platform::DefaultsStore* defaults = nullptr;   // where the preferences are read
        MirnFlux* windowWatcher = nullptr;             // the foreground-application observer
        // Creates the central state on first use and starts what it observes from the application and
        // the desktop session (sleep, wake, screen lock).
        std::function<void()> touchCentralState;
        platform::NotificationCenter* notifications = nullptr;
        PanelPresenter* panels = nullptr;
        // Registers the hook to run when the application is about to quit (never removed).
        std::function<void(std::function<void()> hook)> onTermination;
        // Deletes timer events older than 30 days; started off the main thread.
        std::function<void()> pruneActivityLog;
        // Started off the main thread; its result is dropped.
        std::function<void()> warmUpClassifier;
        // The main context of the object store; no trim without one.
        platform::ModelContext* modelContext = nullptr;
    };

    // Each service must be given; throws std::invalid_argument otherwise (the model context may be none).
    explicit StartUpWork(Services services, QObject* parent = nullptr);

    // The process's own: the central state, the application's quit, the default notification center,
    // the load classifier on the global thread pool.
    static Services live(platform::DefaultsStore& defaults, MirnFlux& windowWatcher, PanelPresenter& panels,
                         platform::ModelContext* modelContext);

    // Runs the work on the first call; later calls do nothing. True when this call ran it.
    bool runOnce();
    bool hasRun() const { return hasRun_; }

    // What the termination hook does.
    void applicationWillTerminate();

private:
    Services services_;
    bool hasRun_ = false;
};

}  // namespace mirn
