#pragma once

#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/MainWindow.h"

namespace mirn::test {

inline const char* const kSettingsZone = "Europe/Berlin";

// The main window composed as the app composes it (see MainWindowHarness), with the clock at
// Wednesday 5 March 2025, 10:00 in Berlin and a preferences manager whose services are the app's
// (the planning reminder goes to the notification schedule, weekend scheduling to the central state).
class SettingsHarness : public MainWindowHarness {
public:
    SettingsHarness();
    ~SettingsHarness();

    // Shows the window at its least size past its splash and clicks the rail's Settings gear.
    SettingsView* openSettings();
    // Clicks the pane's header, as a person would.
    QWidget* openPane(SettingsPane pane);
    // Rebuilds the plan and waits for it.
    void regenerate();
    // Saves Settings-<name>-light.png and Settings-<name>-dark.png of the window when MIRN_SCREENSHOTS is set.
    void screenshots(const QString& name);

    platform::Date at(int month, int day, int hour, int minute = 0) const
    {
        return dateIn(kSettingsZone, 2025, month, day, hour, minute);
    }

    SettingsView* settings = nullptr;
    // Links and files the Settings screen handed to the desktop.
    std::vector<QUrl> opened;
};

}  // namespace mirn::test
