#include "calendar/CalendarManager.h"

#include "platform/Logger.h"

#include <algorithm>

namespace mirn {

namespace {

const platform::Logger& ownCalendarLog()
{
    static const platform::Logger instance(QStringLiteral("Calendar"));
    return instance;
}

}  // namespace

bool CalendarManager::isMirnFocusEvent(const platform::CalendarEvent& event)
{
    if (focus_link::taskID(event.url))
        return true;
    return event.notes && event.notes->trimmed() == QLatin1StringView(focus_link::kNotes);
}

std::optional<platform::StoreCalendar> CalendarManager::focusCalendarForSeal(const std::vector<platform::StoreCalendar>& calendars)
{
    if (mirnFocusCalendar_) {
        // A calendar the person deleted meanwhile is searched for again, so the mirror does not keep
        // writing into a folder that is gone.
        const QString known = mirnFocusCalendar_->calendarIdentifier;
        if (std::any_of(calendars.begin(), calendars.end(), [&](const platform::StoreCalendar& c) { return c.calendarIdentifier == known; }))
            return mirnFocusCalendar_;
    }
    if (std::optional<platform::StoreCalendar> found = findFocusCalendar(calendars)) {
        normalizeFocusCalendar(*found);
        mirnFocusCalendar_ = *found;
        return found;
    }
    platform::StoreCalendar created;
    created.title = QString::fromLatin1(kFocusCalendarTitle);
    created.color = focusCalendarColor();
    created.allowsEvents = true;
    created.allowsReminders = false;
    try {
        store_.saveCalendar(created);
    } catch (const platform::EventStoreError& error) {
        ownCalendarLog().error("failed to create Mirn calendar: %{public}s", error.message());
        return std::nullopt;
    }
    mirnFocusCalendar_ = created;
    defaults_.setString(QString::fromLatin1(kCalendarIDKey), created.calendarIdentifier);
    ownCalendarLog().debug("created 'Mirn' calendar via sealDraft");
    return created;
}

std::vector<MirnFocusEventSnapshot> CalendarManager::focusEvents(const platform::StoreCalendar& calendar, platform::Date day) const
{
    const platform::Calendar current = environment_.calendar();
    const platform::Date start = current.startOfDay(day);
    const platform::Date end = current.startOfDay(current.addingDays(1, start));
    std::vector<MirnFocusEventSnapshot> snapshots;
    long theirs = 0;
    for (const platform::CalendarEvent& event : store_.events({start, end, QStringList{calendar.calendarIdentifier}})) {
        // The day owns the events that start on it: an event running past midnight belongs to the
        // day it starts, exactly as its block does.
        if (event.eventIdentifier.isEmpty() || event.startDate < start || event.startDate >= end)
            continue;
        // An event the person made here is theirs: the mirror neither matches nor removes it.
        if (!isMirnFocusEvent(event)) {
            ++theirs;
            continue;
        }
        MirnFocusEventSnapshot snapshot;
        snapshot.eventIdentifier = event.eventIdentifier;
        snapshot.title = event.title;
        snapshot.startDate = event.startDate;
        snapshot.endDate = event.endDate;
        snapshot.taskID = focus_link::taskID(event.url).value_or(QString::fromLatin1(focus_link::kUnstampedPrefix) + event.eventIdentifier);
        snapshots.push_back(std::move(snapshot));
    }
    if (theirs > 0)
        ownCalendarLog().info("left %ld event(s) not made by Mirn in the Mirn calendar", theirs);
    return snapshots;
}

}  // namespace mirn
