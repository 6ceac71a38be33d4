/*
 * Reads events through the read executor and builds the rows for choosing calendars.
 * eventsPredicate settles which calendars a read covers; either fetch then takes a predicate, runs
 * the shared reader in a job on reads_, and hands the result to its callback with the manager as
 * context. calendarSelections takes no part in that path: it asks the store for its calendars
 * directly and returns the rows at once.
 */
#include "calendar/CalendarManager.h"

#include <QCollator>

#include <algorithm>

namespace mirn {

using platform::CalendarEvent;
using platform::EntityType;
using platform::StoreCalendar;

std::optional<platform::EventPredicate> CalendarManager::eventsPredicate(const DateInterval& interval,
                                                                         const std::optional<std::set<QString>>& selected) const
{
    if (!isCalendarAuthorized_)
        return std::nullopt;
    const std::vector<StoreCalendar> calendars = calendarsToRead(selected);
    // No predicate is made with an empty list of calendars; nullopt tells the caller that there is
    // nothing to read.
    if (calendars.empty())
        return std::nullopt;
    QStringList identifiers;
    for (const StoreCalendar& calendar : calendars)
        identifiers.push_back(calendar.calendarIdentifier);
    return platform::EventPredicate{interval.start, interval.end, identifiers};
}

void CalendarManager::fetchEventSnapshots(const platform::EventPredicate& predicate,
                                          std::function<void(std::vector<CalendarEventSnapshot>)> done)
{
    auto snapshots = std::make_shared<std::vector<CalendarEventSnapshot>>();
    std::shared_ptr<StoreFileReader> reader = reader_;
    // The zone is taken here, before the job starts, so that the job works on captured values and
    // does not touch the manager.
    const QTimeZone zone = readZone();
    reads_->run(
        [reader, predicate, zone, snapshots] {
            const std::vector<CalendarEvent> events = reader->events(predicate, zone);
            snapshots->reserve(events.size());
            for (const CalendarEvent& event : events)
                snapshots->push_back(CalendarEventSnapshot::of(event));
        },
        this,
        [this, snapshots, done = std::move(done)] {
            // Files refused by the store are reported before the result is handed over, even when
            // there is no callback.
            tellRefusedItemFiles();
            if (done)
                done(std::move(*snapshots));
        });
}

void CalendarManager::fetchEventValues(const platform::EventPredicate& predicate,
                                       std::function<void(std::vector<CalendarEvent>)> done)
{
    auto events = std::make_shared<std::vector<CalendarEvent>>();
    std::shared_ptr<StoreFileReader> reader = reader_;
    const QTimeZone zone = readZone();
    reads_->run([reader, predicate, zone, events] { *events = reader->events(predicate, zone); }, this,
                [this, events, done = std::move(done)] {
                    tellRefusedItemFiles();
                    if (done)
                        done(std::move(*events));
                });
}

std::vector<CalendarSelection> CalendarManager::calendarSelections() const
{
    if (!isCalendarAuthorized_)
        return {};
    std::optional<std::set<QString>> chosen;
    if (environment_.selectedCalendarIDs) {
        const QStringList stored = environment_.selectedCalendarIDs();
        // An empty stored list counts as no choice: chosen stays unset and the kind decides below.
        if (!stored.isEmpty())
            chosen = std::set<QString>(stored.begin(), stored.end());
    }
    // The same calendars as an unselected read: every one but the program's own.
    std::vector<StoreCalendar> calendars = calendarsToRead(std::set<QString>());

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(calendars.begin(), calendars.end(), [&collator](const StoreCalendar& a, const StoreCalendar& b) {
        const CalendarKind kindA = calendarKind(a);
        const CalendarKind kindB = calendarKind(b);
        // The numeric order of the CalendarKind values sets the order of the groups; titles only
        // order the rows within one group.
        if (kindA != kindB)
            return kindA < kindB;
        return collator.compare(a.title, b.title) < 0;
    });

    std::vector<CalendarSelection> rows;
    rows.reserve(calendars.size());
    for (const StoreCalendar& calendar : calendars) {
        CalendarSelection row;
        row.calendarID = calendar.calendarIdentifier;
        row.title = calendar.title;
        row.colorHex = colorHex(calendar.color);
        row.calendarKind = calendarKind(calendar);
        // With only A stored, A alone is selected, whatever its kind; with nothing stored, a
        // writable "Maths" is selected and "Birthdays" is not.
        row.isSelected = chosen ? chosen->contains(calendar.calendarIdentifier) : row.calendarKind == CalendarKind::suggested;
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace mirn
