#pragma once

#include "platform/Calendar.h"

#include <QString>

namespace mirn {

// The 12-hour clock text of the hour and minute of `components` ("8:05 AM", "12:30 PM"); a missing
// hour or minute counts as 0 and the hour is taken modulo 24.
QString clockText(const platform::DateComponents& components);

}  // namespace mirn
