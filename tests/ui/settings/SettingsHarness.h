#pragma once

#include "letters/NotificationScheduler.h"
#include "platform/ModelContainer.h"
#include "support/CentralStateHarness.h"
#include "support/TestSupport.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/MainWindow.h"

#include <QElapsedTimer>
#include <memory>

namespace mirn::test {

inline const char* const kSettingsZone = "Europe/Berlin";

// The main window composed as the app composes it, over the test's own central state: a manual clock
// (Wednesday 5 March 2025, 10:00 in Berlin), in-memory defaults, a calendars folder with full access,
// and a preferences manager whose services are the app's (the planning reminder goes to the
// notification schedule, weekend scheduling to the central state).
class SettingsHarness : public CentralStateHarness {
public:
    SettingsHarness();
    ~SettingsHarness();

    ShellContext context();
    // Shows the window past its splash and clicks the rail's Settings gear.
    SettingsView* openSettings();
    // Clicks the pane's header, as a person would.
    QWidget* openPane(SettingsPane pane);
    // Lets rows and notices that a page replaced go.
    static void settle();
    // Rebuilds the plan and waits for it.
    void regenerate();
    // Saves <name>-light.png and <name>-dark.png of the window's content when MIRN_SCREENSHOTS is set.
    void screenshots(const QString& name);

    platform::Date at(int month, int day, int hour, int minute = 0) const
    {
        return dateIn(kSettingsZone, 2025, month, day, hour, minute);
    }
    platform::StoreCalendar addTaskList(const QString& title);
    void addTask(const platform::StoreCalendar& list, const QString& title);

    PanelPresenter panels;
    // The object store, in memory, whose main context the window hands to the central state.
    std::shared_ptr<platform::ModelContainer> container;
    std::unique_ptr<MainWindow> window;
    SettingsView* settings = nullptr;
    std::vector<QUrl> opened;
};

}  // namespace mirn::test
