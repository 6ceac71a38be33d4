#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QTimeZone>

namespace mirn::test {

// A moment given as wall-clock time in a zone (a zone id such as "Europe/Berlin").
platform::Date dateIn(const char* zoneId, int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// A calendar in a pinned zone, weeks starting on Sunday unless given.
platform::Calendar calendarIn(const char* zoneId, int firstWeekday = 1);

}  // namespace mirn::test
