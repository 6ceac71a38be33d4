#include "support/TestSupport.h"

#include <QDateTime>

namespace mirn::test {

platform::Date dateIn(const char* zoneId, int year, int month, int day, int hour, int minute, int second)
{
    const QTimeZone zone{QByteArray(zoneId)};
    return platform::Date::fromQDateTime(QDateTime(QDate(year, month, day), QTime(hour, minute, second), zone));
}

platform::Calendar calendarIn(const char* zoneId, int firstWeekday)
{
    return platform::Calendar(QTimeZone{QByteArray(zoneId)}, firstWeekday);
}

}  // namespace mirn::test
