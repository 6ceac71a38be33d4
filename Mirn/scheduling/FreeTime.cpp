#include "scheduling/FreeTime.h"

#include "model/DayAvailability.h"
#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "scheduling/SchedulingEngine.h"

#include <algorithm>

namespace mirn {

using platform::Date;

namespace {

bool overlaps(const DateInterval& a, const DateInterval& b)
{
    return a.start < b.end && b.start < a.end;
}

// `free` less `taken` (touching leaves both whole), each piece keeping its kind.
std::vector<FreeStretch> cutOut(const std::vector<FreeStretch>& free, const DateInterval& taken)
{
    std::vector<FreeStretch> kept;
    kept.reserve(free.size() + 1);
    for (const FreeStretch& stretch : free) {
        if (!overlaps(stretch.span, taken)) {
            kept.push_back(stretch);
            continue;
        }
        if (stretch.span.start < taken.start)
            kept.push_back({DateInterval{stretch.span.start, taken.start}, stretch.kind});
        if (taken.end < stretch.span.end)
            kept.push_back({DateInterval{taken.end, stretch.span.end}, stretch.kind});
    }
    return kept;
}

// The open hours, the part past the edge marked as evening.
std::vector<FreeStretch> openHours(const std::vector<DateInterval>& available, const std::optional<Date>& edge)
{
    std::vector<FreeStretch> free;
    for (const DateInterval& span : available) {
        if (!edge || !(*edge < span.end)) {
            free.push_back({span, FreeStretch::Kind::open});
        } else if (!(span.start < *edge)) {
            free.push_back({span, FreeStretch::Kind::evening});
        } else {
            free.push_back({DateInterval{span.start, *edge}, FreeStretch::Kind::open});
            free.push_back({DateInterval{*edge, span.end}, FreeStretch::Kind::evening});
        }
    }
    return free;
}

// Waking to bed on the day, outside the person's hours and the busy times.
std::vector<FreeStretch> wakingHours(const DayFreeTime& day, const SchedulingPreferencesSnapshot& preferences,
                                     const platform::Calendar& calendar, const std::vector<DateInterval>& busy)
{
    const DateInterval waking{day.day + double(preferences.wakeMinute()) * 60.0, day.day + double(preferences.bedMinute()) * 60.0};
    if (!(waking.start < waking.end))
        return {};
    std::vector<FreeStretch> free{{waking, FreeStretch::Kind::waking}};
    if (!day.closed) {
        if (const std::optional<DateInterval> window = preferences.workWindow(day.day, calendar))
            free = cutOut(free, *window);
    }
    for (const DateInterval& taken : busy)
        free = cutOut(free, taken);
    return free;
}

// How a fixed time over another names it.
QString nameOf(const HardReservation& reservation)
{
    return reservation.title.isEmpty() ? QStringLiteral("another fixed time") : reservation.title;
}

// What the task still owes the window: its remaining work less what is planned before the window.
double owedToWindow(const SchedulingEngine& engine, const UnifiedTask& task, const std::map<QString, double>* plannedOutside)
{
    const TaskMeta* meta = task.meta().get();
    const double remaining =
        SchedulingEngine::remainingAfterSpent(engine.plannedDuration(*task.reminder(), meta), meta ? meta->portionCompletedSeconds() : 0.0);
    double outside = 0.0;
    if (plannedOutside) {
        if (const auto planned = plannedOutside->find(task.id()); planned != plannedOutside->end())
            outside = std::max(0.0, planned->second);
    }
    return std::max(0.0, remaining - outside);
}

// The task's fixed time on a day of the window, if it has one: a lock first, else a typed time.
std::optional<HardReservation> reservationOf(const SchedulingEngine& engine, const UnifiedTask& task,
                                             const FreeTimeModel::Sources& sources)
{
    const TaskMeta* meta = task.meta().get();
    if (!meta)
        return std::nullopt;
    const std::optional<Date> locked = meta->lockedStartTime();
    if (!locked && meta->timeSemanticUserRaw() != QStringLiteral("done_at"))
        return std::nullopt;
    const std::optional<Date> start = locked ? locked : engine.doneAtStart(task);
    if (!start || !start->isFinite())
        return std::nullopt;
    // What the task still owes as every stage counts it: work near done keeps its last sitting.
    const double owed = owedToWindow(engine, task, nullptr);
    HardReservation reservation;
    reservation.taskID = task.id();
    reservation.kind = locked ? HardReservation::Kind::lock : HardReservation::Kind::typedTime;
    // A lock holds the length kept with it, else the length its block had in the plan on screen; a
    // typed time the whole task.
    std::optional<DateInterval> held;
    if (const std::optional<double> length = locked ? meta->heldLockLength() : std::nullopt)
        held = DateInterval{*start, *start + *length};
    else if (locked && sources.heldSpan)
        held = sources.heldSpan(task.id(), *start);
    // A lock that kept no length holds one sitting of the day's share there; the placement lays the
    // rest of the share around it.
    const double length = locked ? std::min(owed, SchedulingEngine::longestSitting(SchedulingEngine::clampedLoad(meta))) : owed;
    reservation.span = held ? *held : DateInterval{*start, *start + length};
    reservation.title = task.reminder()->title;
    reservation.lengthHeld = held.has_value();
    // A lock never holds more than the task owes the window: work planned before it (today's kept
    // blocks) is owed no more here.
    if (locked) {
        const double owedHere = owedToWindow(engine, task, sources.plannedOutside);
        if (!(owedHere > 0.0))
            return std::nullopt;
        reservation.span.end = std::min(reservation.span.end, reservation.span.start + owedHere);
    }
    return reservation;
}

}  // namespace

double DayFreeTime::freeSeconds(bool evening, bool waking) const
{
    double seconds = 0.0;
    for (const FreeStretch& stretch : free) {
        if (stretch.kind == FreeStretch::Kind::open || (evening && stretch.kind == FreeStretch::Kind::evening) ||
            (waking && stretch.kind == FreeStretch::Kind::waking))
            seconds += stretch.span.duration();
    }
    return seconds;
}

bool DayFreeTime::holds(const DateInterval& interval, bool evening, bool waking) const
{
    // Stretches of the kinds asked for that touch are one stretch.
    Date reach = interval.start;
    for (const FreeStretch& stretch : free) {
        const bool counts = stretch.kind == FreeStretch::Kind::open || (evening && stretch.kind == FreeStretch::Kind::evening) ||
                            (waking && stretch.kind == FreeStretch::Kind::waking);
        if (!counts || stretch.span.end < reach || reach < stretch.span.start)
            continue;
        reach = std::max(reach, stretch.span.end);
        if (!(reach < interval.end))
            return true;
    }
    return !(interval.start < interval.end);
}

const CalendarEventSnapshot* DayFreeTime::firstEventOver(const DateInterval& interval) const
{
    for (const CalendarEventSnapshot& event : events) {
        if (overlaps(DateInterval{event.startDateValue, event.endDateValue}, interval))
            return &event;
    }
    return nullptr;
}

bool DayFreeTime::inHours(Date moment) const
{
    return std::any_of(hours.begin(), hours.end(), [&](const DateInterval& span) { return span.start <= moment && moment < span.end; });
}

bool DayFreeTime::inHours(const DateInterval& interval) const
{
    return std::any_of(hours.begin(), hours.end(),
                       [&](const DateInterval& span) { return !(interval.start < span.start) && !(span.end < interval.end); });
}

std::vector<DateInterval> DayFreeTime::takenFromHours(const std::set<QString>& placing) const
{
    std::vector<FreeStretch> taken;
    for (const DateInterval& span : hours)
        taken.push_back({span, FreeStretch::Kind::open});
    for (const FreeStretch& stretch : free) {
        if (stretch.kind != FreeStretch::Kind::waking)
            taken = cutOut(taken, stretch.span);
    }
    for (const HardReservation& reservation : reservations) {
        if (placing.contains(reservation.taskID))
            taken = cutOut(taken, reservation.span);
    }
    std::vector<DateInterval> spans;
    for (const FreeStretch& stretch : taken)
        spans.push_back(stretch.span);
    return spans;
}

FreeTimeModel FreeTimeModel::build(const SchedulingEngine& engine, const Sources& sources, const std::vector<std::optional<Date>>& days)
{
    FreeTimeModel model;
    const platform::Calendar calendar = engine.calendar();
    const SchedulingPreferencesSnapshot& preferences = *sources.preferences;
    for (const CalendarEventSnapshot& event : *sources.events) {
        if (!event.isAllDay && event.endDateValue > event.startDateValue)
            model.eventsByStartDay_[calendar.startOfDay(event.startDateValue)].push_back({event.startDateValue, event.endDateValue});
    }
    for (const std::optional<Date>& dayStart : days) {
        if (!dayStart)
            continue;
        DayFreeTime& day = model.days_.emplace_back();
        day.day = *dayStart;
        day.span = preferences.daySpan(*dayStart, calendar);
        std::vector<CalendarEventSnapshot>& events = model.eventsByDay_[*dayStart];
        for (const CalendarEventSnapshot& event : *sources.events) {
            if (event.isAllDay)
                continue;
            const Date end = std::max(event.startDateValue, event.endDateValue);
            if (event.startDateValue <= day.span.end && end >= day.span.start)
                events.push_back(event);
        }
        day.events = events;
        std::vector<DateInterval> busy;
        for (const CalendarEventSnapshot& event : events)
            busy.push_back({event.startDateValue, std::max(event.startDateValue, event.endDateValue)});
        if (sources.busyIntervalsByDay) {
            if (const auto extra = sources.busyIntervalsByDay->find(*dayStart); extra != sources.busyIntervalsByDay->end())
                busy.insert(busy.end(), extra->second.begin(), extra->second.end());
        }
        day.closed = preferences.availability.day(*dayStart, preferences.availabilityExceptions, calendar).isClosed();
        if (!day.closed) {
            day.edge = engine.daylightEdge(*dayStart, preferences, calendar);
            day.hours = engine.availableIntervals(*dayStart, {}, preferences, true);
            day.free = openHours(engine.availableIntervals(*dayStart, busy, preferences, true), day.edge);
        }
        std::vector<FreeStretch> waking = wakingHours(day, preferences, calendar, busy);
        day.free.insert(day.free.end(), waking.begin(), waking.end());
        // Time a committed day frees (a task deleted or dragged off it) stays free: work laid there
        // would stand beside what the day shows, and move with every plan.
        if (sources.committedDays && sources.committedDays->contains(*dayStart))
            day.free.clear();
        std::sort(day.free.begin(), day.free.end(),
                  [](const FreeStretch& a, const FreeStretch& b) { return a.span.start < b.span.start; });
    }
    if (sources.tasks) {
        model.addReservations(engine, sources);
        if (sources.sealedShares)
            model.addSealedShares(engine, sources);
        model.takeOutReservations();
    }
    return model;
}

// Measured against the person's hours and events alone, before any fixed time is taken out.
void DayFreeTime::markConflicts(HardReservation& reservation) const
{
    if (const CalendarEventSnapshot* meeting = firstEventOver(reservation.span))
        reservation.overMeeting = meeting->title.value_or(QString());
    reservation.outsideHours = !inHours(reservation.span);
}

void FreeTimeModel::addReservations(const SchedulingEngine& engine, const Sources& sources)
{
    for (const UnifiedTask& task : *sources.tasks) {
        std::optional<HardReservation> reservation = reservationOf(engine, task, sources);
        if (!reservation)
            continue;
        DayFreeTime* day = dayAt(reservation->span.start);
        if (!day)
            continue;
        day->markConflicts(*reservation);
        day->reservations.push_back(std::move(*reservation));
    }
}

// A share sealed on a day the person locked in is a lock they made: it stands where it was sealed, over
// a meeting or a gap as a lock does, marked there. A task's own lock or typed time is the person's too:
// a share over it is that same sitting, and the shares together with the task's own fixed times never
// hold more than the task owes. Another task's fixed time over a share is a time the person gave that
// task: both stand, the later of the two marked, and the sealed work keeps its day.
void FreeTimeModel::addSealedShares(const SchedulingEngine& engine, const Sources& sources)
{
    const std::vector<HardReservation>& shares = *sources.sealedShares;
    if (shares.empty())
        return;
    std::map<QString, double> owed;
    std::map<QString, QString> titles;
    for (const UnifiedTask& task : *sources.tasks) {
        owed[task.id()] = owedToWindow(engine, task, sources.plannedOutside);
        titles[task.id()] = task.reminder()->title;
    }
    for (const DayFreeTime& day : days_) {
        for (const HardReservation& own : day.reservations) {
            if (const auto left = owed.find(own.taskID); left != owed.end())
                left->second -= own.span.duration();
        }
    }
    for (const HardReservation& share : shares) {
        const auto left = owed.find(share.taskID);
        DayFreeTime* day = left == owed.end() ? nullptr : dayAt(share.span.start);
        if (!day)
            continue;
        const bool taken = std::any_of(day->reservations.begin(), day->reservations.end(), [&](const HardReservation& fixed) {
            return fixed.taskID == share.taskID && overlaps(fixed.span, share.span);
        });
        const double seconds = std::min(share.span.duration(), left->second);
        if (taken || !(seconds > 0.0))
            continue;
        left->second -= seconds;
        HardReservation reservation = share;
        reservation.kind = HardReservation::Kind::lock;
        reservation.lengthHeld = true;
        reservation.span.end = share.span.start + seconds;
        reservation.title = titles[share.taskID];
        reservation.sealed = true;
        day->markConflicts(reservation);
        day->reservations.push_back(std::move(reservation));
    }
}

// Each day's fixed times by start, a lock before a typed time at the same start: the order they are laid
// in, and the one that says which of two over each other is the later.
void FreeTimeModel::takeOutReservations()
{
    for (DayFreeTime& day : days_) {
        std::stable_sort(day.reservations.begin(), day.reservations.end(), [](const HardReservation& a, const HardReservation& b) {
            if (a.span.start != b.span.start)
                return a.span.start < b.span.start;
            return a.kind == HardReservation::Kind::lock && b.kind != HardReservation::Kind::lock;
        });
        // A lock ends where the next fixed time starts: the person chose both times, and a lock's length
        // is its block's, not one they gave it.
        for (std::size_t k = 0; k < day.reservations.size(); ++k) {
            HardReservation& reservation = day.reservations[k];
            if (reservation.kind != HardReservation::Kind::lock || reservation.sealed)
                continue;
            for (std::size_t next = k + 1; next < day.reservations.size(); ++next) {
                const Date start = day.reservations[next].span.start;
                if (reservation.span.start < start && start < reservation.span.end) {
                    reservation.cutShort = reservation.span.end - start;
                    reservation.span.end = start;
                    break;
                }
            }
        }
        markFixedTimesOverEachOther(day.reservations);
        for (const HardReservation& reservation : day.reservations)
            day.free = cutOut(day.free, reservation.span);
    }
}

void markOverStandingFixedTimes(std::vector<HardReservation>& laid, const std::vector<HardReservation>& all)
{
    std::set<QString> again;
    for (const HardReservation& reservation : laid)
        again.insert(reservation.taskID);
    for (HardReservation& reservation : laid) {
        if (reservation.overFixedTime || !(reservation.span.duration() > 0.0))
            continue;
        const auto standing = std::find_if(all.begin(), all.end(), [&](const HardReservation& other) {
            return !again.contains(other.taskID) && overlaps(other.span, reservation.span);
        });
        if (standing != all.end())
            reservation.overFixedTime = nameOf(*standing);
    }
}

// A fixed time over an earlier one of another task is the later booking: it is the one marked. Sealed
// work was booked before any time typed over it, wherever that time starts.
void FreeTimeModel::markFixedTimesOverEachOther(std::vector<HardReservation>& reservations)
{
    for (std::size_t k = 0; k < reservations.size(); ++k) {
        HardReservation& later = reservations[k];
        for (std::size_t other = 0; other < reservations.size(); ++other) {
            const HardReservation& first = reservations[other];
            const bool bookedFirst = first.sealed != later.sealed ? first.sealed : other < k;
            if (bookedFirst && first.taskID != later.taskID && later.span.duration() > 0.0 && overlaps(first.span, later.span)) {
                later.overFixedTime = nameOf(first);
                break;
            }
        }
    }
}

DayFreeTime* FreeTimeModel::dayAt(Date moment)
{
    const auto found = std::find_if(days_.begin(), days_.end(),
                                    [&](const DayFreeTime& day) { return day.span.start <= moment && moment < day.span.end; });
    return found == days_.end() ? nullptr : &*found;
}

const DayFreeTime* FreeTimeModel::day(Date dayStart) const
{
    const auto found = std::find_if(days_.begin(), days_.end(), [&](const DayFreeTime& day) { return day.day == dayStart; });
    return found == days_.end() ? nullptr : &*found;
}

const DayFreeTime* FreeTimeModel::dayHolding(Date moment) const
{
    const auto found = std::find_if(days_.begin(), days_.end(),
                                    [&](const DayFreeTime& day) { return day.span.start <= moment && moment < day.span.end; });
    return found == days_.end() ? nullptr : &*found;
}

}  // namespace mirn
