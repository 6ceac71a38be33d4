#pragma once

// Header-only, so that benchmarks (which do not link the test support library) can compose the same
// surroundings as the widget tests.

#include "calendar/CalendarManager.h"
#include "calendar/StoreReadQueue.h"
#include "model/MirnPreferencesManager.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "reading/VectorProjection.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "state/MirnArch.h"

#include <functional>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <vector>

namespace mirn::test {

// The central state and everything it is composed of, all the caller's own: a manual clock, in-memory
// defaults under their own suite, a calendars folder below a temporary folder, the calendar manager
// over it (reads on the calling thread), a preferences manager and the central state, all in one
// pinned time zone.
class CentralStateHarness {
public:
    struct Options {
        QString defaultsSuite = QStringLiteral("central-state-tests");
        // The file the defaults are kept in (none: in memory).
        QString defaultsFile;
        platform::AuthorizationStatus remindersStatus = platform::AuthorizationStatus::fullAccess;
        // The store's root, below the temporary folder (not made).
        QString storeBelow = QStringLiteral("calendars");
        // A store root of another harness's, as a relaunch finds the tree the last run wrote (none:
        // `storeBelow`).
        QString storeRoot;
        // Asks the calendar manager for its access before the central state is made.
        bool refreshAuthorization = true;
        // Keeps the central state's breadcrumbs in `breadcrumbs`.
        bool recordBreadcrumbs = false;
        // The central state's composition worker (none: the work is done on the main thread).
        std::function<void(std::function<void()>)> compositionWorker;
        // Where the calendar manager reads the store (none: on the calling thread).
        std::shared_ptr<StoreReadExecutor> reads;
    };

    CentralStateHarness(const char* zoneId, platform::Date now, const Options& options)
        : zone(zoneId), clock(now), defaults(options.defaultsSuite, options.defaultsFile),
          fatigue(nullptr, clock, [zoneId] { return calendarOf(zoneId); }), profile(defaults)
    {
        defaults.setRetryClock(clock);
        platform::EventStore::Options storeOptions;
        storeOptions.clock = &clock;
        storeOptions.timeZone = [zoneId] { return QTimeZone(QByteArray(zoneId)); };
        storeOptions.remindersStatus = options.remindersStatus;
        store = std::make_unique<platform::EventStore>(
            options.storeRoot.isEmpty() ? folder.path() + QLatin1Char('/') + options.storeBelow : options.storeRoot, storeOptions);

        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.testHost = true;
        environment.applicationIsActive = [] { return true; };
        environment.calendar = [zoneId] { return calendarOf(zoneId); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        environment.reads = options.reads;
        calendarManager = std::make_unique<CalendarManager>(*store, defaults, environment);
        if (options.refreshAuthorization)
            calendarManager->refreshAuthorization();

        PreferenceServices services;
        services.energyProfile = &profile;
        services.setWeekendSchedulingEnabled = [](bool) {};
        services.updatePlanningReminder = [](const UserPreferences&) {};
        services.setFocusSignalAutomation = [](bool) {};
        preferences = std::make_unique<MirnPreferencesManager>(defaults, clock, [zoneId] { return calendarOf(zoneId); },
                                                               services, notifications);

        MirnArch::Services arch;
        arch.clock = &clock;
        arch.calendar = [zoneId] { return calendarOf(zoneId); };
        arch.defaults = &defaults;
        arch.notifications = &notifications;
        arch.calendarManager = calendarManager.get();
        arch.fatigueTracker = &fatigue;
        arch.energyProfile = &profile;
        arch.vectorizer = std::make_shared<const VectorProjection>(QByteArray("{}"), nullptr);
        arch.preferences = [this] { return preferences->preferences(); };
        if (options.recordBreadcrumbs)
            arch.recordBreadcrumb = [this](const QString& message, platform::Date) { breadcrumbs.push_back(message); };
        arch.practiceLoad = [](const QString&) { return 0.5; };
        arch.compositionWorker = options.compositionWorker;
        state = std::make_unique<MirnArch>(std::move(arch));
    }
    CentralStateHarness(const CentralStateHarness&) = delete;
    CentralStateHarness& operator=(const CentralStateHarness&) = delete;

    // The calendar of a zone, weeks starting on Sunday.
    static platform::Calendar calendarOf(const char* zoneId) { return platform::Calendar(QTimeZone(QByteArray(zoneId))); }
    platform::Calendar calendar() const { return calendarOf(zone); }

    // A calendar of events in the folder.
    platform::StoreCalendar addCalendar(const QString& title, platform::CalendarColor color)
    {
        platform::StoreCalendar calendar;
        calendar.title = title;
        calendar.color = color;
        store->saveCalendar(calendar);
        return calendar;
    }
    void addEvent(const platform::StoreCalendar& calendar, const QString& title, platform::Date start,
                  platform::Date end, bool allDay = false)
    {
        platform::CalendarEvent event;
        event.calendar = calendar;
        event.title = title;
        event.startDate = start;
        event.endDate = end;
        event.isAllDay = allDay;
        store->saveEvent(event);
    }

    const char* zone;
    QTemporaryDir folder;
    platform::ManualClock clock;
    platform::DefaultsStore defaults;
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store;
    std::unique_ptr<CalendarManager> calendarManager;
    FatigueTracker fatigue;
    EnergyProfileManager profile;
    std::unique_ptr<MirnPreferencesManager> preferences;
    std::vector<QString> breadcrumbs;
    std::unique_ptr<MirnArch> state;
};

}  // namespace mirn::test
