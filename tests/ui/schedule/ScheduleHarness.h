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

#include <QPalette>
#include <QTemporaryDir>

#include <memory>

namespace mirn::test {

inline const char* const kScheduleZone = "Europe/Berlin";

// The Schedule tab's surroundings, all the test's own: a manual clock (Thursday 6 March 2025, 13:45 in
// Berlin), in-memory defaults, a calendars folder with full access, the calendar manager over it
// (reads on the calling thread), a preferences manager and the central state.
class ScheduleHarness {
public:
    explicit ScheduleHarness(platform::Date now = dateIn(kScheduleZone, 2025, 3, 6, 13, 45))
        : clock(now)
    {
        platform::EventStore::Options options;
        options.clock = &clock;
        options.timeZone = [] { return QTimeZone(QByteArray(kScheduleZone)); };
        store = std::make_unique<platform::EventStore>(folder.path() + QStringLiteral("/calendars"), options);

        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.notifications = &notifications;
        environment.testHost = true;
        environment.applicationIsActive = [] { return true; };
        environment.calendar = [] { return calendarIn(kScheduleZone); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        calendarManager = std::make_unique<CalendarManager>(*store, defaults, environment);
        calendarManager->refreshAuthorization();

        PreferenceServices services;
        services.energyProfile = &profile;
        services.setWeekendSchedulingEnabled = [](bool) {};
        services.updatePlanningReminder = [](const UserPreferences&) {};
        services.setFocusSignalAutomation = [](bool) {};
        preferences = std::make_unique<MirnPreferencesManager>(defaults, clock, [] { return calendarIn(kScheduleZone); },
                                                               services, notifications);

        MirnArch::Services arch;
        arch.clock = &clock;
        arch.calendar = [] { return calendarIn(kScheduleZone); };
        arch.defaults = &defaults;
        arch.notifications = &notifications;
        arch.calendarManager = calendarManager.get();
        arch.fatigueTracker = &fatigue;
        arch.energyProfile = &profile;
        arch.vectorizer = std::make_shared<const VectorProjection>(QByteArray("{}"), nullptr);
        arch.preferences = [this] { return preferences->preferences(); };
        arch.practiceLoad = [](const QString&) { return 0.5; };
        state = std::make_unique<MirnArch>(std::move(arch));
        state->setCalendarDayKey(calendar().startOfDay(now));
    }

    platform::Calendar calendar() const { return calendarIn(kScheduleZone); }
    platform::Date at(int month, int day, int hour, int minute = 0) const
    {
        return dateIn(kScheduleZone, 2025, month, day, hour, minute);
    }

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

    QTemporaryDir folder;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("schedule-tests")};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store;
    std::unique_ptr<CalendarManager> calendarManager;
    FatigueTracker fatigue{nullptr, clock, [] { return calendarIn(kScheduleZone); }};
    EnergyProfileManager profile{defaults};
    std::unique_ptr<MirnPreferencesManager> preferences;
    std::unique_ptr<MirnArch> state;
};

// A block of work with a title, as the planner places it.
ScheduledBlockRef workBlock(const QString& taskID, platform::Date start, double minutes,
                            const std::optional<QString>& title = std::nullopt);
// The kit's palette in light or dark (the views tell the scheme from it).
QPalette schedulePalette(bool dark);

}  // namespace mirn::test
