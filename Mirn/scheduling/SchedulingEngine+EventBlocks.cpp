/*
 * Brings calendar events and their snapshots into one DayEvent form, then derives a day's busy
 * intervals and display blocks from it. Both results pass through timedEvents, so all-day, undated
 * and reversed events neither take time nor get a block. Only the block list is capped: an event
 * left without a block still counts as busy.
 */
#include "scheduling/SchedulingEngine.h"

#include "calendar/CalendarEventSnapshot.h"

#include <QHash>
#include <QUuid>

namespace mirn {

// An empty identifier, a null title or a non-finite date becomes an absent value, so later code
// tests presence only; an empty but non-null title is kept.
SchedulingEngine::DayEvent SchedulingEngine::dayEvent(const platform::CalendarEvent& event)
{
    DayEvent made;
    if (!event.eventIdentifier.isEmpty())
        made.identifier = event.eventIdentifier;
    if (!event.title.isNull())
        made.title = event.title;
    if (event.startDate.isFinite())
        made.start = event.startDate;
    if (event.endDate.isFinite())
        made.end = event.endDate;
    made.isAllDay = event.isAllDay;
    return made;
}

SchedulingEngine::DayEvent SchedulingEngine::dayEvent(const CalendarEventSnapshot& snapshot)
{
    return {snapshot.eventIdentifier, snapshot.title, snapshot.startDateValue, snapshot.endDateValue, snapshot.isAllDay};
}

std::vector<SchedulingEngine::DayEvent> SchedulingEngine::timedEvents(const std::vector<DayEvent>& events)
{
    std::vector<DayEvent> timed;
    for (const DayEvent& event : events) {
        // A reversed event names no time; taking it as busy would cut free time that no event holds.
        if (!event.isAllDay && event.start && event.end && *event.end >= *event.start)
            timed.push_back(event);
    }
    return timed;
}

// One interval per timed event, in list order; overlapping events are not merged, and a
// zero-length event gives an empty interval.
std::vector<DateInterval> SchedulingEngine::busyIntervals(const std::vector<DayEvent>& events)
{
    std::vector<DateInterval> busy;
    for (const DayEvent& event : timedEvents(events))
        busy.push_back(DateInterval{*event.start, *event.end});
    return busy;
}

ScheduledBlockRef SchedulingEngine::calendarEventBlock(const DayEvent& event)
{
    // Without an identifier the suffix is random, so such an event gets a different task ID on
    // each call.
    const QString suffix = event.identifier ? *event.identifier : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const Date start = event.start.value_or(Date());
    const TimeInterval duration = event.end && event.start ? *event.end - *event.start : 0.0;
    ScheduledBlockRef block = ScheduledBlock::make(QString::fromLatin1(ScheduledBlock::kCalendarEventTaskIDPrefix) + suffix,
                                                   start, SchedulingState::suggested, duration, 0.0);
    block->isCalendarEvent = true;
    block->taskTitle = event.title;
    return block;
}

std::vector<ScheduledBlockRef> SchedulingEngine::calendarEventBlocks(const std::vector<DayEvent>& events)
{
    // A calendar file can repeat one event thousands of times over a day; past these a block shows
    // nothing new and only slows the plan and the views.
    constexpr int kMaxBlocksPerEvent = 48;
    constexpr std::size_t kMaxBlocksPerDay = 200;
    std::vector<ScheduledBlockRef> blocks;
    QHash<QString, int> madeByEvent;
    for (const DayEvent& event : timedEvents(events)) {
        if (blocks.size() >= kMaxBlocksPerDay)
            break;
        // Events without an identifier share the empty key, so together they get at most 48
        // blocks.
        int& made = madeByEvent[event.identifier.value_or(QString())];
        if (made >= kMaxBlocksPerEvent)
            continue;
        ++made;
        blocks.push_back(calendarEventBlock(event));
    }
    return blocks;
}

bool SchedulingEngine::eventEndsNearWindow(const DayEvent& event, const DateInterval& window)
{
    // For a window from 9:00 to 17:00, an end from 8:00 up to but not including 17:00 counts; the
    // event's start is not looked at.
    return event.end && *event.end >= window.start - 3600.0 && *event.end < window.end;
}

std::optional<SchedulingEngine::DayEvent> SchedulingEngine::firstOverlappingEvent(const std::vector<DayEvent>& events,
                                                                                 const DateInterval& interval)
{
    // The first match in list order wins, which is the earliest event only if the list is sorted
    // by start.
    for (const DayEvent& event : events) {
        if (event.isAllDay || !event.start || !event.end)
            continue;
        if (intervalsOverlap(DateInterval{*event.start, *event.end}, interval))
            return event;
    }
    return std::nullopt;
}

}  // namespace mirn
