#include "calendar/CalendarEventSnapshot.h"

namespace mirn {

CalendarEventSnapshot CalendarEventSnapshot::of(const platform::CalendarEvent& event)
{
    CalendarEventSnapshot snapshot;
    // The store names every saved event; an unsaved one has no identifier yet.
    if (!event.eventIdentifier.isEmpty())
        snapshot.eventIdentifier = event.eventIdentifier;
    snapshot.title = event.title;
    snapshot.startDateValue = event.startDate;
    snapshot.endDateValue = event.endDate;
    snapshot.isAllDay = event.isAllDay;
    if (event.calendar && event.calendar->color) {
        const platform::CalendarColor& color = *event.calendar->color;
        snapshot.calendarColor = ColorComponents{color.red, color.green, color.blue, color.alpha};
    }
    return snapshot;
}

}  // namespace mirn
