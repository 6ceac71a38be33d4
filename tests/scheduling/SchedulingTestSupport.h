#pragma once

#include "model/SchedulingPreferencesSnapshot.h"
#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStoreItems.h"
#include "reading/VectorProjection.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/UnifiedTask.h"
#include "support/TestSupport.h"

#include <memory>
#include <optional>

namespace mirn::test {

inline const char* const kZone = "Europe/Berlin";

inline platform::Date berlin(int year, int month, int day, int hour = 0, int minute = 0)
{
    return dateIn(kZone, year, month, day, hour, minute);
}

// A reminder of list "work", due at the given wall-clock time in Berlin (no time when hour is none).
inline std::shared_ptr<platform::Reminder> reminder(const QString& id, std::optional<platform::Date> due = std::nullopt,
                                                    bool withTime = true)
{
    auto made = std::make_shared<platform::Reminder>();
    made->calendarItemIdentifier = id;
    made->title = QStringLiteral("Task ") + id;
    platform::StoreCalendar list;
    list.calendarIdentifier = QStringLiteral("work");
    made->calendar = list;
    if (due) {
        const platform::DateComponents parts = calendarIn(kZone).components(*due);
        platform::DueDateComponents components;
        components.components.year = parts.year;
        components.components.month = parts.month;
        components.components.day = parts.day;
        if (withTime) {
            components.components.hour = parts.hour;
            components.components.minute = parts.minute;
        }
        made->dueDateComponents = components;
    }
    return made;
}

inline std::shared_ptr<TaskMeta> meta(const QString& id, double estimate)
{
    return std::make_shared<TaskMeta>(id, estimate, false, QString());
}

// Every weekday open from `startMinute` to `endMinute`, no gaps.
inline SchedulingPreferencesSnapshot openEveryDay(qint64 startMinute, qint64 endMinute)
{
    SchedulingPreferencesSnapshot snapshot;
    for (DayAvailability& day : snapshot.availability.days) {
        day.startMinute = startMinute;
        day.endMinute = endMinute;
        day.edgeMinute.reset();
        day.gaps.clear();
    }
    return snapshot;
}

// Weekdays open from `startMinute` to `endMinute`, the weekend closed.
inline SchedulingPreferencesSnapshot openWeekdays(qint64 startMinute, qint64 endMinute)
{
    SchedulingPreferencesSnapshot snapshot = openEveryDay(startMinute, endMinute);
    snapshot.availability.days[0] = DayAvailability{};
    snapshot.availability.days[6] = DayAvailability{};
    snapshot.weekendSchedulingEnabled = false;
    return snapshot;
}

// The services an engine holds, pinned to a manual clock and a zone (Berlin unless given). A keyword
// database (JSON text) gives the engine's keyword projection; none gives titles no keywords.
struct EngineHarness {
    explicit EngineHarness(platform::Date now, const char* zone = kZone,
                           std::optional<QByteArray> keywords = std::nullopt)
        : clock(now), zoneId(zone),
          engine(std::make_shared<SchedulingEngine>(
              fatigue, profile, clock, [zone] { return calendarIn(zone); },
              keywords ? std::make_shared<const VectorProjection>(keywords, nullptr) : nullptr))
    {
    }

    platform::Calendar calendar() const { return calendarIn(zoneId); }

    platform::ManualClock clock;
    const char* zoneId;
    platform::DefaultsStore defaults{QStringLiteral("engine-tests")};
    FatigueTracker fatigue{nullptr, clock, [] { return calendarIn(kZone); }};
    EnergyProfileManager profile{defaults};
    std::shared_ptr<SchedulingEngine> engine;
};

}  // namespace mirn::test
