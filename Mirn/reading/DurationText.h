#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QLocale>
#include <QString>

namespace mirn {

// "45 min", "2h", "1h 30m".
QString minutesLabel(int minutes);
// The next whole five minutes (10:05:01 -> 10:10); a time already on one stays.
platform::Date roundedUpToFiveMinutes(platform::Date date, const platform::Calendar& calendar);
// The clock time in the locale's convention without a day-period marker: "15:05" or "3:05".
QString clockText(platform::Date date, const QLocale& locale, const platform::Calendar& calendar);
// Whether a timer with a planned length has run past it; a planned length of 0 or less never does.
bool timerOverrun(double elapsedSeconds, double plannedSeconds);

}  // namespace mirn
