#pragma once

#include "model/DateInterval.h"
#include "model/ScheduledBlock.h"
#include "platform/Calendar.h"

#include <QString>

#include <set>
#include <vector>

namespace mirn {

// The day's order: work owed now (overdue, or due on the day) goes before the rest.

// The work among `blocks` that is owed now on the day starting at `dayStart`: its tasks and its spans.
struct OwedNowWork {
    std::set<QString> taskIDs;
    std::set<QString> overdueTaskIDs;  // of those, the ones due before the day
    std::vector<DateInterval> spans;
};
OwedNowWork owedNowWork(const std::vector<ScheduledBlockRef>& blocks, platform::Date dayStart, const platform::Calendar& calendar);

// The seconds of other work that `blocks` lay ahead of work owed now: 0 when the day keeps its order.
double secondsAheadOfOwedNow(const std::vector<ScheduledBlockRef>& blocks, platform::Date dayStart, const platform::Calendar& calendar);

}  // namespace mirn
