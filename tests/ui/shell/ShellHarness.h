#pragma once

#include "support/CentralStateHarness.h"
#include "support/TestSupport.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/MainWindowComposition.h"
#include "ui/shell/ShellContext.h"

#include <memory>

namespace mirn::test {

inline const char* const kShellZone = "Europe/Berlin";

// The objects the main window's views hold, all of the test's own: a manual clock, in-memory
// defaults, a reminders store rooted at `rootBelow` in a temporary folder (not made; statuses as
// given), the calendar manager over it, a preferences manager and a central state that records its
// breadcrumbs. A window test composes the window through `composeWindow`, the app's own road.
class ShellHarness : public CentralStateHarness {
public:
    explicit ShellHarness(platform::AuthorizationStatus remindersStatus = platform::AuthorizationStatus::fullAccess,
                          const QString& rootBelow = QStringLiteral("calendars"))
        : CentralStateHarness(kShellZone, dateIn(kShellZone, 2025, 3, 5, 10), options(remindersStatus, rootBelow))
    {
    }

    ~ShellHarness()
    {
        if (composed_)
            MainWindowComposition::release(*state);
    }

    ShellContext context()
    {
        return ShellContext{*state, *preferences, *calendarManager, panels, defaults, notifications, clock, nullptr};
    }

    // The main window over these objects, composed as the app composes it (tab screens, corner-card
    // actions and the seams on the central state, which stay until the harness goes).
    std::unique_ptr<MainWindow> composeWindow(MirnCommands::Services commands, StartUpWork* startUp = nullptr)
    {
        composed_ = true;
        return MainWindowComposition::compose(context(), startUp, std::move(commands));
    }

    // Stores preferences whose onboarding is complete or not.
    void setOnboardingComplete(bool complete)
    {
        UserPreferences value = preferences->preferences();
        value.hasCompletedOnboarding = complete;
        preferences->update(value);
    }

    PanelPresenter panels;

private:
    bool composed_ = false;

    static Options options(platform::AuthorizationStatus remindersStatus, const QString& rootBelow)
    {
        Options options;
        options.defaultsSuite = QStringLiteral("shell-tests");
        options.remindersStatus = remindersStatus;
        options.storeBelow = rootBelow;
        options.refreshAuthorization = false;
        options.recordBreadcrumbs = true;
        return options;
    }
};

// Where screenshots go when MIRN_SCREENSHOTS names a folder; empty otherwise.
QString screenshotFolder();
// Saves the widget, grabbed in light and in dark, as <name>-light.png and <name>-dark.png.
void saveScreenshots(QWidget& widget, const QString& name);

}  // namespace mirn::test
