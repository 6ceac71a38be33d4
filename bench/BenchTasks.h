#pragma once

#include "calendar/CalendarEventSnapshot.h"
#include "model/TaskMeta.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/EventStoreItems.h"
#include "reading/FastParser.h"
#include "scheduling/UnifiedTask.h"
#include "state/MirnArch.h"

#include <memory>
#include <vector>

namespace mirn::bench {

// `count` open tasks "task-0", "task-1", ...: two in three due (a day, no time) on one of the
// `dueDays` days from `day`, estimates of `firstEstimate` seconds and up by `estimateStep` over
// `estimateSteps` sizes, loads over ten steps from 0.
inline std::vector<UnifiedTask> mixedTasks(int count, const platform::Calendar& calendar, platform::Date day, int dueDays,
                                           double firstEstimate, double estimateStep, int estimateSteps)
{
    std::vector<UnifiedTask> tasks;
    for (int i = 0; i < count; ++i) {
        auto reminder = std::make_shared<platform::Reminder>();
        reminder->calendarItemIdentifier = QStringLiteral("task-%1").arg(i);
        reminder->title = reminder->calendarItemIdentifier;
        if (i % 3 != 0) {
            const auto parts = calendar.components(calendar.addingDays(i % dueDays, day));
            platform::DueDateComponents due;
            due.components.year = parts.year;
            due.components.month = parts.month;
            due.components.day = parts.day;
            reminder->dueDateComponents = due;
        }
        auto meta = std::make_shared<TaskMeta>(reminder->calendarItemIdentifier, firstEstimate + estimateStep * (i % estimateSteps),
                                               false, QString());
        meta->setCognitiveLoad(0.1 * (i % 10));
        tasks.emplace_back(reminder, meta);
    }
    return tasks;
}

// The tasks folder of scripts/large-plan.sh as the app reads it: `count` open tasks titled "Task number
// N with a longer title", two in three due (a day, no time) on one of the 28 days from `day`, each with
// the record the app makes when it first sees the task (the title's reading, as on import).
inline std::vector<UnifiedTask> largePlanTasks(int count, const platform::Calendar& calendar, platform::Date day,
                                               const platform::Clock& clock)
{
    const FastParser parser(nullptr, nullptr, nullptr, clock, calendar);
    std::vector<UnifiedTask> tasks;
    tasks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto reminder = std::make_shared<platform::Reminder>();
        reminder->calendarItemIdentifier = QStringLiteral("large-task-%1").arg(i, 5, 10, QLatin1Char('0'));
        reminder->title = QStringLiteral("Task number %1 with a longer title").arg(i);
        if (i % 3 != 2) {
            const auto parts = calendar.components(calendar.addingDays(i % 28, day));
            platform::DueDateComponents due;
            due.components.year = parts.year;
            due.components.month = parts.month;
            due.components.day = parts.day;
            reminder->dueDateComponents = due;
        }
        auto meta = std::make_shared<TaskMeta>(reminder->calendarItemIdentifier, 0.0, false, QString());
        const TaskParseResult parse = parser.parse(reminder->title);
        MirnArch::classifyOnFirstSight(*meta, parse, std::nullopt, std::nullopt, std::nullopt);
        tasks.emplace_back(reminder, meta);
    }
    return tasks;
}

// The events of scripts/large-plan.sh over `days` days from `day`: ten half-hour meetings a day, every 72
// minutes from 08:00.
inline std::vector<CalendarEventSnapshot> largePlanEvents(const platform::Calendar& calendar, platform::Date day, int days)
{
    std::vector<CalendarEventSnapshot> events;
    for (int d = 0; d < days; ++d) {
        const platform::Date start = calendar.startOfDay(calendar.addingDays(d, day));
        for (int i = 0; i < 10; ++i) {
            CalendarEventSnapshot event;
            event.eventIdentifier = QStringLiteral("large-event-%1-%2").arg(d).arg(i);
            event.title = QStringLiteral("Meeting %1").arg(i);
            event.startDateValue = start + 8 * 3600.0 + i * 4320.0;
            event.endDateValue = event.startDateValue + 1800.0;
            events.push_back(event);
        }
    }
    return events;
}

}  // namespace mirn::bench
