#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>

namespace mirn::test {

// A moment given as wall-clock time in a zone (a zone id such as "Europe/Berlin").
platform::Date dateIn(const char* zoneId, int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
// A calendar in a pinned zone, weeks starting on Sunday unless given.
platform::Calendar calendarIn(const char* zoneId, int firstWeekday = 1);

// Another program rewrites the due line of an item file in place (truncated and written again, as an
// editor saves it); false when the file cannot be read or written or holds no due.
bool rewriteDueLine(const QString& path, const QByteArray& dueLine);

}  // namespace mirn::test
