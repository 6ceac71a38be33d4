#pragma once

#include <QLocale>
#include <QString>

namespace mirn::ClockText {

// Whether the locale writes the time of day on a 12-hour dial (its short time format has AM/PM).
bool twelveHour(const QLocale& locale = QLocale());

// A time of day as every screen writes it: "3pm", "3:30pm" on a 12-hour dial, "15:00" otherwise.
QString time(int hour, int minute, const QLocale& locale = QLocale());

// A span of the day: "9 - 10:30am", "11:30am - 1pm" on a 12-hour dial (the half of the day said once
// when both ends share it), "09:00 - 10:30" otherwise.
QString range(int fromHour, int fromMinute, int toHour, int toMinute, const QLocale& locale = QLocale());

}  // namespace mirn::ClockText
