#pragma once

#include "letters/LetterboxStore.h"
#include "platform/ModelContainer.h"
#include "support/CentralStateHarness.h"
#include "ui/kit/AppTab.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/shell/MirnCommands.h"

#include <QUrl>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace mirn {
class ContentView;
class MainWindow;
}  // namespace mirn

namespace mirn::test {

// The main window composed the way the app composes it (MainWindowComposition, the same road as the
// app's scene), over the central state of a CentralStateHarness: a temporary data folder holding the
// vdir tree ("calendars") and the letterbox ("letterbox.json"), the object store in memory (handed to
// the launch bootstrap as the app hands its store), in-memory defaults, and a manual
// clock that only moves when the test steps it. Animations are off while it lives. A screen test
// starts here and reaches its screen through the rail:
//
//     MainWindowHarness h;
//     h.show();
//     h.clickTab(QStringLiteral("Tasks"));
//     auto* page = h.find<TasksView>();
class MainWindowHarness : public CentralStateHarness {
public:
    struct Setup {
        const char* zone = "Europe/Berlin";
        // The moment the clock starts at; 10:00 on Wednesday 5 March 2025 in `zone` when none.
        std::optional<platform::Date> now;
        // Onboarding complete, so the main content is on screen rather than the onboarding overlay.
        bool onboardingComplete = true;
        platform::AuthorizationStatus remindersStatus = platform::AuthorizationStatus::fullAccess;
        // The preferences manager reaches what the app's reaches: weekend scheduling goes to the central
        // state, the planning reminder to the notification schedule. Off, both go nowhere.
        bool preferencesReachTheApp = false;
        // The central state's composition worker (none: the work is done on the main thread).
        std::function<void(std::function<void()>)> compositionWorker;
        // Values the defaults hold before the window is composed, as a relaunch finds what the last
        // run kept.
        QVariantMap storedDefaults;
        // The vdir tree another harness wrote, as a relaunch finds it (none: a tree of its own).
        QString calendarsFolder;
        // The file the defaults are kept in, read as a relaunch reads it (none: in memory).
        QString defaultsFile;
        // The file the object store is kept in, read as a relaunch reads it (none: in memory).
        QString modelFile;
    };

    MainWindowHarness();
    explicit MainWindowHarness(const Setup& setup);
    ~MainWindowHarness();

    MainWindow& window() const { return *window_; }
    ContentView& content() const;

    // Shows the window at its default size and lets it settle (the launch bootstrap runs).
    void show();
    // Moves the clock on (firing what falls due) and lets the interface settle.
    void step(double seconds);
    // Runs posted events and deferred deletions.
    static void settle();
    // Lets work started off the main thread (window composition, event reads) come back: runs events
    // until `done` holds or five seconds of waiting have passed; whether it holds in the end.
    static bool settleUntil(const std::function<bool()>& done);

    // A task list in the vdir tree, and a task in it due on the day of `due` (at its time when
    // `timed`); the calendar manager sees them at once, the central state at its next read.
    platform::StoreCalendar addList(const QString& title, platform::CalendarColor color = {0.3, 0.5, 0.8, 1.0});
    QString addTask(const platform::StoreCalendar& list, const QString& title, std::optional<platform::Date> due = std::nullopt,
                    bool timed = false);

    // Clicks the rail item of a tab, as a person would: on the rail above the panels while one is open.
    // The name is the tab's stable name ("Now", "Schedule", "Tasks", "Study", "Settings").
    void clickTab(const QString& name);
    void clickTab(AppTab tab);

    // The first widget of the window (panels included) with that type and, when given, object name.
    template <typename T>
    T* find(const QString& objectName = QString()) const
    {
        return findIn<T>(objectName);
    }
    // Clicks a widget in its middle, as a person would.
    static void click(QWidget& widget);

    // Saves the window, light and dark, as <name>-light.png and <name>-dark.png into the folder
    // MIRN_SCREENSHOTS names; does nothing without it.
    void screenshot(const QString& name);

    // Links and folders the window handed to the desktop.
    const std::vector<QUrl>& openedUrls() const { return opened_; }

    PanelPresenter panels;
    LetterboxStore letterbox;
    std::shared_ptr<platform::ModelContainer> container;

private:
    template <typename T>
    T* findIn(const QString& objectName) const
    {
        for (QWidget* root : roots()) {
            if (auto* direct = qobject_cast<T*>(root); direct && (objectName.isEmpty() || root->objectName() == objectName))
                return direct;
            if (T* found = root->findChild<T*>(objectName))
                return found;
        }
        return nullptr;
    }
    std::vector<QWidget*> roots() const;
    MirnCommands::Services commandServices();

    std::unique_ptr<MainWindow> window_;
    std::vector<QUrl> opened_;
};

}  // namespace mirn::test
