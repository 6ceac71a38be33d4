#pragma once

// A window composed as the app composes it, and what the window tests read back from it: a task's work
// within a span, a meeting on the calendar, a day's room given by hand.

#include "calendar/CalendarEventSnapshot.h"
#include "platform/Date.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/WeeklyPacingEngine.h"
#include "scheduling/WindowComposer.h"

#include <QString>
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace mirn::test {

// The window composed with the real pacing over the engine.
inline WindowComposition composeWindow(const std::shared_ptr<SchedulingEngine>& engine, const WindowCompositionInput& input)
{
    WeeklyPacingEngine pacing;
    pacing.schedulingEngine = engine;
    WindowComposer composer(*engine, std::move(pacing));
    return composer.compose(input);
}

// The same, with each day's room read from the window's open hours and events as the app reads it.
inline WindowComposition composeWindowWithItsRoom(const std::shared_ptr<SchedulingEngine>& engine, WindowCompositionInput input)
{
    input.capacities = DeadlineFeasibility::dailyCapacities(*engine, input.windowStart, input.days, input.events, input.preferences);
    return composeWindow(engine, input);
}

// One day's room given by hand: paced (for the whole day too), its longest free stretch and all its free time.
inline void giveRoom(WindowCompositionInput& input, platform::Date day, double paced, double longestFree, double free)
{
    input.capacities.pacedSeconds[day] = paced;
    input.capacities.wholeDayPacedSeconds[day] = paced;
    input.capacities.longestFreeSeconds[day] = longestFree;
    input.capacities.freeSeconds[day] = free;
}

// Seconds of the task's work blocks that lie between `from` and `to`.
inline double workWithin(const WindowComposition& composition, const QString& id, platform::Date from, platform::Date to)
{
    double seconds = 0.0;
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (block->taskID() == id && isWorkBlock(*block))
            seconds += std::max(0.0, std::min(to, block->endTime()) - std::max(from, block->scheduledTime()));
    }
    return seconds;
}

// A meeting from `start` to `end`, named after how many the list holds already.
inline void addMeeting(std::vector<CalendarEventSnapshot>& events, platform::Date start, platform::Date end,
                       const QString& title = QString())
{
    CalendarEventSnapshot event;
    event.eventIdentifier = QStringLiteral("meeting-%1").arg(events.size());
    event.title = title;
    event.startDateValue = start;
    event.endDateValue = end;
    events.push_back(event);
}

}  // namespace mirn::test
