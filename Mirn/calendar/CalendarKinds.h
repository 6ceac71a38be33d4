#pragma once

#include "model/CalendarSelection.h"
#include "model/Enumerations.h"
#include "platform/EventStoreItems.h"

#include <QString>
#include <optional>

namespace mirn {

// Birthdays, holidays and subscriptions are hidden; a calendar the person writes into, or a read-only
// one that sounds like school, class, work or personal, is suggested; anything else is other.
CalendarKind calendarKind(const platform::StoreCalendar& calendar);

// "#RRGGBB" in upper case, each channel rounded half away from zero; none without a colour.
std::optional<QString> colorHex(const std::optional<platform::CalendarColor>& color);

}  // namespace mirn
