#pragma once

#include "calendar/CalendarEventSnapshot.h"
#include "model/DateInterval.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Date.h"
#include "scheduling/UnifiedTask.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace mirn {

class SchedulingEngine;

// One stretch of a day's free time and what kind of time it is. Ordinary work goes into `open` time;
// the held-back `evening` (past the day's daylight edge, up to its work end) takes work only when the
// days before a due cannot hold it; `waking` time (from waking to bed, outside the person's hours)
// takes only the times the person typed for themselves.
struct FreeStretch {
    enum class Kind { open, evening, waking };
    DateInterval span;
    Kind kind = Kind::open;
};

// A time the person fixed, placed before any other work and taken out of the day's free time.
struct HardReservation {
    enum class Kind {
        typedTime,  // a time typed with the task ("dinner friday 8pm"): the whole task at that time
        lock,       // a start the person dropped the task on (a drag, a pin on a share)
    };
    QString taskID;
    Kind kind = Kind::typedTime;
    DateInterval span;
    // The length is the one the person left it at (a lock on a share of a longer task, as the plan on
    // screen shows it); otherwise the span holds what the task owes.
    bool lengthHeld = false;
    // Seconds of a lock's length given up to a later fixed time on its day: a lock's length is its block's,
    // never typed, and the later time the person chose keeps its place; the rest is ordinary work.
    double cutShort = 0.0;
    // Work a day the person locked in holds: the earlier booking of any time typed over it later, so
    // it keeps its length and the other is the one marked.
    bool sealed = false;
    // The title of the first meeting it lies over: kept, and drawn as a conflict, never moved off.
    std::optional<QString> overMeeting;
    // Outside the day's open and evening time: a typed time there is named as not fitting unless it
    // lies in the waking hours.
    bool outsideHours = false;
    // The task's title, for a later fixed time over this one to name.
    QString title;
    // The title of an earlier fixed time of another task it lies over (a double booking): both stand,
    // this one marked, whichever pass lays it.
    std::optional<QString> overFixedTime;
};

// The fixed times a pass lays again out of a day's `all`, each marked where it lies over one of another
// task that stands and is not laid again: the standing one keeps its card as it is.
void markOverStandingFixedTimes(std::vector<HardReservation>& laid, const std::vector<HardReservation>& all);

// The free time of one day of a window, as every stage of a composition reads it.
struct DayFreeTime {
    using Date = platform::Date;

    Date day;                                   // the start of the day
    DateInterval span;                          // midnight to the later of next midnight and the work end
    bool closed = true;                         // the person's hours give the day no open time
    std::optional<Date> edge;                   // the daylight edge; none on a closed day or one without
    std::vector<CalendarEventSnapshot> events;  // the timed events that touch `span`
    std::vector<DateInterval> hours;            // the person's hours (open and evening) before anything is taken out
    // Ascending and disjoint: the day's open hours (evening past the edge), and the waking hours outside
    // them, less the events, the availability's gaps and the hard reservations. A closed day has waking
    // time only.
    std::vector<FreeStretch> free;
    std::vector<HardReservation> reservations;  // by start

    // The seconds of free time of the kinds asked for.
    double freeSeconds(bool evening = false, bool waking = false) const;
    // Some free interval of the kinds asked for holds the whole interval (touching counts).
    bool holds(const DateInterval& interval, bool evening = true, bool waking = false) const;
    // The first event that overlaps the interval (touching does not); none when it overlaps none.
    const CalendarEventSnapshot* firstEventOver(const DateInterval& interval) const;
    // Whether the moment lies in the person's hours (a closed day has none).
    bool inHours(Date moment) const;
    // Whether one span of the person's hours holds the whole interval.
    bool inHours(const DateInterval& interval) const;
    // Marks a fixed time of the day over a meeting or outside the person's hours.
    void markConflicts(HardReservation& reservation) const;
    // The parts of the person's hours that hold no free time (events, busy times, fixed times), less
    // the fixed times of the tasks being placed: a placement of those tasks keeps out of them and still
    // lays each task at its own fixed time.
    std::vector<DateInterval> takenFromHours(const std::set<QString>& placing) const;
};

// The free time of every day of a window, built once per composition. Stages and replans read it and
// keep no copy of the hours, closed days, events or fixed times of their own.
class FreeTimeModel {
public:
    using Date = platform::Date;

    // What the model is built from.
    struct Sources {
        const SchedulingPreferencesSnapshot* preferences = nullptr;
        const std::vector<CalendarEventSnapshot>* events = nullptr;
        const std::map<Date, std::vector<DateInterval>>* busyIntervalsByDay = nullptr;  // beyond the events
        const std::vector<UnifiedTask>* tasks = nullptr;                                // the window's open work
        // The span of the task's block that starts at the moment in the plan the person sees (none: none),
        // the length a lock keeps.
        std::function<std::optional<DateInterval>(const QString& taskID, Date start)> heldSpan;
        // The locked work of the days the person committed to, as they sealed it: each a fixed time of
        // its task there while that time is still free, so that an edit elsewhere does not move it
        // (none: none).
        const std::vector<HardReservation>* sealedShares = nullptr;
        // The days ahead the person committed to (none: none): each holds what was sealed on it and
        // offers no free time to other work.
        const std::set<Date>* committedDays = nullptr;
        // The seconds of each task's work planned before the window (none: none): a fixed time in the
        // window holds no more than the task owes beyond them.
        const std::map<QString, double>* plannedOutside = nullptr;
    };

    FreeTimeModel() = default;
    // One entry per day start in `days` (none where the calendar gave no day), in their order.
    static FreeTimeModel build(const SchedulingEngine& engine, const Sources& sources,
                               const std::vector<std::optional<Date>>& days);

    const std::vector<DayFreeTime>& days() const { return days_; }
    // The day starting at `dayStart`; none for a day outside the window.
    const DayFreeTime* day(Date dayStart) const;
    // The day whose span holds the moment; none outside the window.
    const DayFreeTime* dayHolding(Date moment) const;
    // The window's timed events as busy intervals keyed by the start of the day each starts on, as
    // weekly pacing measures its days (events with no length left out).
    std::map<Date, std::vector<DateInterval>> eventIntervalsByStartDay() const { return eventsByStartDay_; }
    // Each day's events (those touching its span) by day start, as the day placement takes them.
    const std::map<Date, std::vector<CalendarEventSnapshot>>& eventsByDay() const { return eventsByDay_; }

private:
    // The typed times and locks of the tasks on their days.
    void addReservations(const SchedulingEngine& engine, const Sources& sources);
    // The sealed shares of locked work on their days, beside the tasks' own fixed times.
    void addSealedShares(const SchedulingEngine& engine, const Sources& sources);
    // Each day's fixed times in order, a lock cut where the next starts, all taken out of the free time.
    void takeOutReservations();
    static void markFixedTimesOverEachOther(std::vector<HardReservation>& reservations);
    DayFreeTime* dayAt(Date moment);

    std::vector<DayFreeTime> days_;
    std::map<Date, std::vector<DateInterval>> eventsByStartDay_;
    std::map<Date, std::vector<CalendarEventSnapshot>> eventsByDay_;
};

}  // namespace mirn
