#pragma once

#include "platform/ICalendarItem.h"

#include <QByteArrayView>
#include <optional>
#include <vector>

namespace mirn::platform::ical {

// Reads the items of one iCalendar file straight from its text, for reading only: the records are the
// ones libical's parse would give (decodeItem over fileItems), at a small part of the cost. It takes
// the plain form almost every program writes (one VCALENDAR of VTODO, VEVENT, VALARM and VTIMEZONE
// components; the values reading looks at in their usual forms; times in UTC, floating or in zones the
// system knows) and gives none for anything else: odd structure or values, escapes, empty values,
// zones only the file defines, RSCALE rules, NUL bytes. The caller then parses with libical.
std::optional<std::vector<ItemRecord>> quickItems(QByteArrayView text);

}  // namespace mirn::platform::ical
