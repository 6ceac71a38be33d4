/*
 * Checks whether the work due by each deadline fits into the time before it. Calendar events
 * become free intervals through the scheduling engine, and these become per-day capacities keyed
 * by the start of the day. Tasks are reduced to a demand sheet, which can serve several checks
 * with different windows or overridden deadlines. The check then goes through the deadlines from
 * the earliest on, sets summed demand against summed capacity, and reports only the part of a gap
 * that earlier deadlines have not reported yet.
 */
#include "scheduling/WeeklyPacingEngine.h"

#include "calendar/CalendarEventSnapshot.h"
#include "calendar/CalendarManager.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/WeeklyPacingEngine+Internal.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_map>

namespace mirn {

using namespace pacing_detail;
using platform::Date;

namespace {

std::vector<DateInterval> feasibilityFree(const SchedulingEngine& engine, Date day,
                                          const std::vector<CalendarEventSnapshot>& events,
                                          const SchedulingPreferencesSnapshot& preferences, bool wholeDay)
{
    std::vector<DateInterval> busy;
    // All-day events take no time from the day.
    for (const CalendarEventSnapshot& event : events)
        if (!event.isAllDay)
            busy.push_back({event.startDateValue, event.endDateValue});
    return engine.availableIntervals(day, busy, preferences, wholeDay);
}

}  // namespace

// Takes 60 percent of the free time, with the free time counted as at least 1800 seconds: 14400
// free give 8640, while 600 or none give 1080. A positive result is therefore no proof that the
// day has free time; totalFreeSeconds tells that.
double DeadlineFeasibility::pacedCapacity(const SchedulingEngine& engine, Date day,
                                          const std::vector<CalendarEventSnapshot>& events,
                                          const SchedulingPreferencesSnapshot& preferences, bool wholeDay)
{
    const auto free = feasibilityFree(engine, day, events, preferences, wholeDay);
    if (free.empty())
        return 0.6 * 1800.0;
    double sum = 0.0;
    for (const DateInterval& interval : free)
        sum += interval.duration();
    return 0.6 * std::max(sum, 1800.0);
}

double DeadlineFeasibility::longestFreeStretch(const SchedulingEngine& engine, Date day,
                                               const std::vector<CalendarEventSnapshot>& events,
                                               const SchedulingPreferencesSnapshot& preferences, bool wholeDay)
{
    double longest = 0.0;
    for (const DateInterval& interval : feasibilityFree(engine, day, events, preferences, wholeDay))
        longest = std::max(longest, interval.duration());
    return longest;
}

double DeadlineFeasibility::totalFreeSeconds(const SchedulingEngine& engine, Date day,
                                             const std::vector<CalendarEventSnapshot>& events,
                                             const SchedulingPreferencesSnapshot& preferences, bool wholeDay)
{
    double sum = 0.0;
    for (const DateInterval& interval : feasibilityFree(engine, day, events, preferences, wholeDay))
        sum += interval.duration();
    return sum;
}

// The maps are keyed by the day starts that windowDay returns, so lookups must use the same
// values. A day windowDay cannot give gets no entry, which differs from an entry of 0.
WeeklyPacingEngine::DayCapacities DeadlineFeasibility::dailyCapacities(const SchedulingEngine& engine, Date start,
                                                                      int days,
                                                                      const std::vector<CalendarEventSnapshot>& events,
                                                                      const SchedulingPreferencesSnapshot& preferences)
{
    WeeklyPacingEngine::DayCapacities maps;
    const platform::Calendar cal = engine.calendar();
    const Date first = cal.startOfDay(start);
    for (int i = 0; i < days; ++i) {
        const auto day = WeeklyPacingEngine::windowDay(i, cal, first);
        if (!day)
            continue;
        // The span from the preferences, not the calendar day, decides which events count. An
        // event reaching over two spans is handed to both days, and the engine is given it at full
        // length.
        const DateInterval span = preferences.daySpan(*day, cal);
        std::vector<CalendarEventSnapshot> dayEvents;
        for (const CalendarEventSnapshot& event : events) {
            if (event.isAllDay)
                continue;
            // Closed intervals: an event that only touches the span counts; a reversed one is an instant.
            const Date end = std::max(event.startDateValue, event.endDateValue);
            if (event.startDateValue <= span.end && end >= span.start)
                dayEvents.push_back(event);
        }
        maps.pacedSeconds[*day] = pacedCapacity(engine, *day, dayEvents, preferences, false);
        maps.wholeDayPacedSeconds[*day] = pacedCapacity(engine, *day, dayEvents, preferences, true);
        maps.longestFreeSeconds[*day] = longestFreeStretch(engine, *day, dayEvents, preferences, false);
        maps.freeSeconds[*day] = totalFreeSeconds(engine, *day, dayEvents, preferences, false);
    }
    return maps;
}

WeeklyPacingEngine::DayCapacities WeeklyPacingEngine::dayCapacities(Date start, int days,
                                                                    const SchedulingPreferencesSnapshot& preferences) const
{
    if (!schedulingEngine)
        return {};
    const platform::Calendar cal = calendar();
    const Date first = cal.startOfDay(start);
    // With days at 0 or below this still finds the first day, but dailyCapacities then runs over
    // no days and returns empty maps.
    const auto last = windowDay(std::max(days - 1, 0), cal, first);
    if (!last)
        return {};
    const DateInterval window{first, preferences.daySpan(*last, cal).end};
    // Held events serve only when their span covers the whole window. With partial cover, the days
    // outside it would look free of events. The window ends where the last day's span ends, which
    // is what the comparison has to include.
    if (heldEvents && heldEventsSpan.start <= window.start && window.end <= heldEventsSpan.end)
        return DeadlineFeasibility::dailyCapacities(*schedulingEngine, start, days, *heldEvents, preferences);
    std::vector<CalendarEventSnapshot> snapshots;
    // Without a calendar manager the list stays empty, and the days are measured as if they had no
    // events.
    if (calendarManager) {
        const std::set<QString> selected(preferences.selectedCalendarIDs.begin(), preferences.selectedCalendarIDs.end());
        for (const platform::CalendarEvent& event : calendarManager->fetchEvents(window, selected))
            snapshots.push_back(CalendarEventSnapshot::of(event));
    }
    return DeadlineFeasibility::dailyCapacities(*schedulingEngine, start, days, snapshots, preferences);
}

// Portions completed beyond the total give 0 and so does a NaN: a total of 7200 with 9000
// completed leaves 0. Unlike the pacing engine's remainingDemandSeconds, this applies no learned
// correction and does not look at work planned outside the window.
double DeadlineFeasibility::remainingSeconds(const platform::Reminder& reminder, const TaskMeta* meta)
{
    if (reminder.isCompleted)
        return 0.0;
    if (!meta)
        return 1800.0;
    const double left = meta->portionTotalDuration().value_or(meta->estimatedDuration()) - meta->portionCompletedSeconds();
    return std::isnan(left) ? 0.0 : std::max(left, 0.0);
}

std::vector<DeadlineFeasibility::Shortfall>
DeadlineFeasibility::shortfalls(const std::vector<UnifiedTask>& tasks, Date start, int days, const DayMap& capacities,
                                const std::map<QString, Date>& deadlineOverrides, const platform::Calendar& calendar)
{
    if (days <= 0)
        return {};
    // A new sheet is built at each call. To test several windows or overrides on the same tasks,
    // build the sheet once and use the other overload.
    return shortfalls(demandSheet(tasks, calendar), start, days, capacities, deadlineOverrides, calendar);
}

// Records keep the order of the tasks, and byID lists their indexes in the order of ids. Completed
// tasks and those with nothing left get no record, so positions in the sheet do not match
// positions in `tasks`.
DeadlineFeasibility::DemandSheet DeadlineFeasibility::demandSheet(const std::vector<UnifiedTask>& tasks,
                                                                  const platform::Calendar& calendar,
                                                                  const std::map<QString, double>& held)
{
    DemandSheet sheet;
    sheet.records.reserve(tasks.size());
    // The tasks share few due moments; each one's day start is worked out once.
    std::unordered_map<double, Date> dayOfDue;
    // Asked for every task: hashed.
    QHash<QString, double> heldByID;
    heldByID.reserve(qsizetype(held.size()));
    for (const auto& [id, seconds] : held)
        heldByID.insert(id, seconds);
    for (const UnifiedTask& task : tasks) {
        const platform::Reminder& reminder = *task.reminder();
        if (reminder.isCompleted)
            continue;
        const TaskMeta* meta = task.meta().get();
        double seconds = 1800.0;
        if (meta)
            seconds = meta->portionTotalDuration().value_or(meta->estimatedDuration()) - meta->portionCompletedSeconds();
        // Held seconds come off the remaining work, and a negative amount counts as 0 so that it
        // cannot add demand. With 7200 left and 5400 held, 1800 go into the record; with 7200 held
        // the task drops out below.
        if (const auto fixed = heldByID.constFind(task.id()); fixed != heldByID.cend())
            seconds -= std::max(0.0, fixed.value());
        // Written as a negation so that NaN is dropped too; one NaN in the sheet would spoil the
        // sums of each deadline it counts toward.
        if (!(seconds > 0.0))
            continue;
        std::optional<Date> dueDay;
        if (const std::optional<Date> due = task.dueDate(calendar)) {
            // A new key first receives a default date, and `added` tells that the real day start
            // has yet to be filled in.
            const auto [known, added] = dayOfDue.try_emplace(due->timeIntervalSinceReferenceDate());
            if (added)
                known->second = calendar.startOfDay(*due);
            dueDay = known->second;
        }
        // Tasks without a due date are recorded as well, because an overridden deadline may still
        // give them one.
        sheet.records.push_back({task.id(), dueDay, seconds});
    }
    sheet.byID.resize(sheet.records.size());
    for (std::size_t i = 0; i < sheet.byID.size(); ++i)
        sheet.byID[i] = i;
    // Tasks given in the order of their ids keep their places: a stable sort would leave them so.
    const auto recordIDBefore = [&](std::size_t a, std::size_t b) { return sheet.records[a].id < sheet.records[b].id; };
    if (!std::is_sorted(sheet.byID.begin(), sheet.byID.end(), recordIDBefore))
        std::stable_sort(sheet.byID.begin(), sheet.byID.end(), recordIDBefore);
    return sheet;
}

namespace {

// The shortfalls of the window; without `withIDs` their lists of ids stay empty.
std::vector<DeadlineFeasibility::Shortfall> measuredShortfalls(const DeadlineFeasibility::DemandSheet& sheet, platform::Date start,
                                                               int days, const DeadlineFeasibility::DayMap& capacities,
                                                               const std::map<QString, platform::Date>& deadlineOverrides,
                                                               const platform::Calendar& calendar, bool withIDs)
{
    using Date = platform::Date;
    using Demand = DeadlineFeasibility::Demand;
    using Shortfall = DeadlineFeasibility::Shortfall;
    if (days <= 0)
        return {};
    const Date first = calendar.startOfDay(start);
    const auto last = WeeklyPacingEngine::windowDay(days - 1, calendar, first);
    if (!last)
        return {};

    // The overridden deadlines, found through the records sorted by id (the overrides are few, the
    // records many).
    std::vector<std::optional<Date>> overrideOf;
    if (!deadlineOverrides.empty()) {
        overrideOf.resize(sheet.records.size());
        // The search needs byID to cover the records. A sheet whose index has another size is
        // scanned record by record instead, with the same outcome.
        if (sheet.byID.size() == sheet.records.size()) {
            // equal_range compares an index with an id in both directions, hence the two
            // operators.
            struct ByID {
                const std::vector<Demand>& records;
                bool operator()(std::size_t a, const QString& id) const { return records[a].id < id; }
                bool operator()(const QString& id, std::size_t b) const { return id < records[b].id; }
            };
            for (const auto& [id, moved] : deadlineOverrides) {
                const auto [from, to] = std::equal_range(sheet.byID.begin(), sheet.byID.end(), id, ByID{sheet.records});
                // The range covers each record with this id, so duplicates move together. The day
                // start is taken here because deadlines are compared as days.
                for (auto i = from; i != to; ++i)
                    overrideOf[*i] = calendar.startOfDay(moved);
            }
        } else {
            for (std::size_t i = 0; i < sheet.records.size(); ++i) {
                if (const auto override = deadlineOverrides.find(sheet.records[i].id); override != deadlineOverrides.end())
                    overrideOf[i] = calendar.startOfDay(override->second);
            }
        }
    }

    // Each record's deadline day within the window, or none when it has none there; the records with
    // one, in the tasks' order, with their seconds.
    std::vector<std::optional<Date>> deadlineOf(sheet.records.size());
    std::vector<std::pair<Date, double>> dated;
    std::set<Date> deadlines;
    for (std::size_t i = 0; i < sheet.records.size(); ++i) {
        const Demand& record = sheet.records[i];
        std::optional<Date> day = record.dueDay;
        // An override goes before the record's own due day and also gives a deadline to a record
        // that had none.
        if (!overrideOf.empty() && overrideOf[i])
            day = overrideOf[i];
        // Work due after the last day is left out, since the capacity that could serve it lies
        // partly beyond the window.
        if (!day || *day > *last)
            continue;
        // Overdue work is moved to the first day, where it competes for that day's capacity.
        // Without this it would form a deadline before the window, with no capacity at all.
        deadlineOf[i] = std::max(first, *day);
        deadlines.insert(*deadlineOf[i]);
        dated.emplace_back(*deadlineOf[i], record.seconds);
    }
    // The same records in the order of their ids, for the lists of ids.
    std::vector<std::pair<Date, std::size_t>> datedByID;
    if (withIDs && !deadlines.empty()) {
        datedByID.reserve(dated.size());
        for (const std::size_t i : sheet.byID) {
            if (deadlineOf[i])
                datedByID.emplace_back(*deadlineOf[i], i);
        }
    }

    // The window's days up to the last deadline with their capacities, read once for all deadlines.
    std::vector<std::pair<Date, double>> windowDays;
    if (!deadlines.empty()) {
        windowDays.reserve(std::size_t(days));
        for (int i = 0;; ++i) {
            const auto day = WeeklyPacingEngine::windowDay(i, calendar, first);
            // The last deadline ends the loop rather than `days`; it cannot lie past the window,
            // as later ones were skipped above. A day without a capacity entry counts as 0.
            if (!day || *day > *deadlines.rbegin())
                break;
            windowDays.emplace_back(*day, entryOr(capacities, *day, 0.0));
        }
    }

    std::vector<Shortfall> result;
    double reported = 0.0;
    for (Date deadline : deadlines) {
        Shortfall shortfall;
        shortfall.deadline = deadline;
        // Demand is summed in the tasks' order.
        for (const auto& [due, seconds] : dated) {
            if (due <= deadline)
                shortfall.demandSeconds += seconds;
        }
        for (const auto& [day, capacity] : windowDays) {
            if (day > deadline)
                break;
            // A negative or NaN capacity adds nothing, so one such day cannot cancel the supply of
            // the others.
            if (capacity > 0.0)
                shortfall.supplySeconds += capacity;
        }
        // `reported` holds the largest gap so far. Demand of 7200 against 3600 by Tuesday reports
        // 3600; 14400 against 9000 by Thursday is a gap of 5400, of which only 1800 are new. If
        // Thursday's gap were 2000 there would be no second entry. The shortfalls thus add up to
        // the largest gap.
        const double excess = std::max(shortfall.demandSeconds - shortfall.supplySeconds, 0.0) - reported;
        if (excess > 0.0) {
            shortfall.shortfallSeconds = excess;
            // The ids are reported sorted.
            for (const auto& [due, i] : datedByID) {
                // This list runs in the order of ids, so a later due date does not end it. The
                // loop over windowDays can break because its days ascend.
                if (due > deadline)
                    continue;
                shortfall.contributingTaskIDs.push_back(sheet.records[i].id);
                if (due == deadline)
                    shortfall.dueOnDeadlineTaskIDs.push_back(sheet.records[i].id);
            }
            result.push_back(std::move(shortfall));
            reported += excess;
        }
    }
    return result;
}

}  // namespace

std::vector<DeadlineFeasibility::Shortfall>
DeadlineFeasibility::shortfalls(const DemandSheet& sheet, Date start, int days, const DayMap& capacities,
                                const std::map<QString, Date>& deadlineOverrides, const platform::Calendar& calendar)
{
    return measuredShortfalls(sheet, start, days, capacities, deadlineOverrides, calendar, true);
}

bool DeadlineFeasibility::anyShortfallOf(const DemandSheet& sheet, Date start, int days, const DayMap& capacities,
                                         const std::map<QString, Date>& deadlineOverrides, const platform::Calendar& calendar,
                                         double floorSeconds)
{
    // Without ids the lists are spared. The floor is held against the new part of each gap, not
    // the running gap: gaps of 1000 and then 1500 give parts of 1000 and 500, so a floor of 1200
    // is not reached.
    const std::vector<Shortfall> found = measuredShortfalls(sheet, start, days, capacities, deadlineOverrides, calendar, false);
    return std::any_of(found.begin(), found.end(), [floorSeconds](const Shortfall& s) { return s.shortfallSeconds >= floorSeconds; });
}

}  // namespace mirn
