#pragma once

#include "platform/Date.h"
#include "platform/EventStoreItems.h"

#include <QString>
#include <optional>

namespace mirn {

// The value copy of one event that the planners and the week grid keep; made where the event was
// read, so store objects never cross threads.
struct CalendarEventSnapshot {
    // A colour in device RGB, each component in 0...1.
    struct ColorComponents {
        double red = 0.0;
        double green = 0.0;
        double blue = 0.0;
        double alpha = 1.0;

        bool operator==(const ColorComponents&) const = default;
    };

    std::optional<QString> eventIdentifier;
    std::optional<QString> title;
    platform::Date startDateValue;
    platform::Date endDateValue;
    bool isAllDay = false;
    // The colour of the event's calendar; absent when the calendar has none.
    std::optional<ColorComponents> calendarColor;

    bool operator==(const CalendarEventSnapshot&) const = default;

    static CalendarEventSnapshot of(const platform::CalendarEvent& event);
};

}  // namespace mirn
