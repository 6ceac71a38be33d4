#pragma once

#include "platform/Calendar.h"
#include "platform/Date.h"

#include <QString>

namespace mirn {

// Why a pinned task stayed off its pinned day: "Moved from <day> because <title> is due", the day told
// as "today", "tomorrow" (seen from the reference day) or its weekday name in the current locale.
QString pinDisplacementReason(platform::Date pinnedDay, const QString& dueTitle, platform::Date reference,
                              const platform::Calendar& calendar);

}  // namespace mirn
