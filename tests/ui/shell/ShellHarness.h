#pragma once

#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "reading/VectorProjection.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "state/MirnArch.h"
#include "support/TestSupport.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/shell/ShellContext.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace mirn::test {

inline const char* const kShellZone = "Europe/Berlin";

// The objects the main window's views hold, all of the test's own: a manual clock, in-memory
// defaults, a reminders store rooted at `rootBelow` in a temporary folder (not made; statuses as
// given), the calendar manager over it, a preferences manager and a central state that records its
// breadcrumbs.
class ShellHarness {
public:
    explicit ShellHarness(platform::AuthorizationStatus remindersStatus = platform::AuthorizationStatus::fullAccess,
                          const QString& rootBelow = QStringLiteral("calendars"))
        : clock(dateIn(kShellZone, 2025, 3, 5, 10))
    {
        platform::EventStore::Options options;
        options.clock = &clock;
        options.timeZone = [] { return QTimeZone(QByteArray(kShellZone)); };
        options.remindersStatus = remindersStatus;
        store = std::make_unique<platform::EventStore>(folder.path() + QLatin1Char('/') + rootBelow, options);

        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.notifications = &notifications;
        environment.testHost = true;
        environment.applicationIsActive = [] { return true; };
        environment.calendar = [] { return calendarIn(kShellZone); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        calendarManager = std::make_unique<CalendarManager>(*store, defaults, environment);

        PreferenceServices services;
        services.energyProfile = &profile;
        services.setWeekendSchedulingEnabled = [](bool) {};
        services.updatePlanningReminder = [](const UserPreferences&) {};
        services.setFocusSignalAutomation = [](bool) {};
        preferences = std::make_unique<MirnPreferencesManager>(defaults, clock, [] { return calendarIn(kShellZone); },
                                                               services, notifications);

        MirnArch::Services arch;
        arch.clock = &clock;
        arch.calendar = [] { return calendarIn(kShellZone); };
        arch.defaults = &defaults;
        arch.notifications = &notifications;
        arch.calendarManager = calendarManager.get();
        arch.fatigueTracker = &fatigue;
        arch.energyProfile = &profile;
        arch.vectorizer = std::make_shared<const VectorProjection>(QByteArray("{}"), nullptr);
        arch.preferences = [this] { return preferences->preferences(); };
        arch.recordBreadcrumb = [this](const QString& message, platform::Date) { breadcrumbs.push_back(message); };
        arch.practiceLoad = [](const QString&) { return 0.5; };
        state = std::make_unique<MirnArch>(std::move(arch));
    }

    ShellContext context()
    {
        return ShellContext{*state, *preferences, *calendarManager, panels, defaults, notifications, clock, nullptr};
    }

    // Stores preferences whose onboarding is complete or not.
    void setOnboardingComplete(bool complete)
    {
        UserPreferences value = preferences->preferences();
        value.hasCompletedOnboarding = complete;
        preferences->update(value);
    }

    QTemporaryDir folder;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("shell-tests")};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store;
    std::unique_ptr<CalendarManager> calendarManager;
    FatigueTracker fatigue{nullptr, clock, [] { return calendarIn(kShellZone); }};
    EnergyProfileManager profile{defaults};
    std::unique_ptr<MirnPreferencesManager> preferences;
    PanelPresenter panels;
    std::vector<QString> breadcrumbs;
    std::unique_ptr<MirnArch> state;
};

// Where screenshots go when MIRN_SCREENSHOTS names a folder; empty otherwise.
QString screenshotFolder();
// Saves the widget, grabbed in light and in dark, as <name>-light.png and <name>-dark.png.
void saveScreenshots(QWidget& widget, const QString& name);

}  // namespace mirn::test
