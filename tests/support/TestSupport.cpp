#include "support/TestSupport.h"

namespace mirn::test {

platform::Date dateIn(const char* zoneId, int year, int month, int day, int hour, int minute, int second)
{
    // Through our own calendar, so skipped and repeated wall-clock times follow the program's rules.
    platform::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    components.minute = minute;
    components.second = second;
    return *calendarIn(zoneId).date(components);
}

platform::Calendar calendarIn(const char* zoneId, int firstWeekday)
{
    return platform::Calendar(QTimeZone{QByteArray(zoneId)}, firstWeekday);
}

}  // namespace mirn::test
