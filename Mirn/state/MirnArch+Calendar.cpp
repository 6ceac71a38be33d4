#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"

namespace mirn {

std::vector<platform::CalendarEvent> MirnArch::fetchEvents(const DateInterval& interval) const
{
    const QStringList selected = preferences().selectedCalendarIDs;
    return calendarManager().fetchEvents(interval, std::set<QString>(selected.begin(), selected.end()));
}

void MirnArch::refreshGhostWeekForCalendar(std::function<void()> done)
{
    if (ghostBlocks_.empty()) {
        if (done)
            done();
        return;
    }
    const platform::Calendar current = calendar();
    const platform::Date todayStart = current.startOfDay(clock().now());
    const platform::Date lastDay = current.startOfDay(current.addingDays(kRegenerationWindowDays - 1, todayStart));
    const DateInterval window{todayStart, schedulingPreferences().daySpan(lastDay, current).end};
    if (timedEventsOverlap(fetchEvents(window), ghostBlocks_)) {
        forceRegenerateSchedule(std::move(done));
        return;
    }
    if (done)
        done();
}

}  // namespace mirn
