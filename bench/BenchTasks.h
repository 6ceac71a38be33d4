#pragma once

#include "model/TaskMeta.h"
#include "platform/Calendar.h"
#include "platform/EventStoreItems.h"
#include "scheduling/UnifiedTask.h"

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

}  // namespace mirn::bench
