#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"

namespace mirn {

namespace {

std::set<QString> selectedCalendars(const UserPreferences& preferences)
{
    const QStringList selected = preferences.selectedCalendarIDs;
    return std::set<QString>(selected.begin(), selected.end());
}

}  // namespace

std::vector<platform::CalendarEvent> MirnArch::fetchEvents(const DateInterval& interval) const
{
    return calendarManager().fetchEvents(interval, selectedCalendars(preferences()));
}

void MirnArch::fetchEventsInBackground(const DateInterval& interval, std::function<void(std::vector<platform::CalendarEvent>)> done)
{
    CalendarManager& manager = calendarManager();
    const std::set<QString> selected = selectedCalendars(preferences());
    const std::optional<platform::EventPredicate> predicate = manager.eventsPredicate(interval, selected);
    if (!predicate) {
        // Nothing to read; the manager still logs a read without access.
        done(manager.fetchEvents(interval, selected));
        return;
    }
    QPointer<MirnArch> self(this);
    manager.fetchEventValues(*predicate, [self, done = std::move(done)](std::vector<platform::CalendarEvent> events) {
        if (self)
            done(std::move(events));
    });
}

void MirnArch::fetchEventSnapshotsInBackground(const DateInterval& interval,
                                               std::function<void(std::vector<CalendarEventSnapshot>)> done)
{
    CalendarManager& manager = calendarManager();
    const std::optional<platform::EventPredicate> predicate = manager.eventsPredicate(interval, selectedCalendars(preferences()));
    if (!predicate) {
        // Nothing to read: planning goes on without events and without waiting.
        done({});
        return;
    }
    QPointer<MirnArch> self(this);
    manager.fetchEventSnapshots(*predicate, [self, done = std::move(done)](std::vector<CalendarEventSnapshot> events) {
        if (self)
            done(std::move(events));
    });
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
    QPointer<MirnArch> self(this);
    fetchEventsInBackground(window, [self, done = std::move(done)](std::vector<platform::CalendarEvent> events) mutable {
        if (self && timedEventsOverlap(events, self->ghostBlocks_)) {
            self->forceRegenerateSchedule(std::move(done));
            return;
        }
        if (done)
            done();
    });
}

}  // namespace mirn
