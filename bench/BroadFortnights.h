#pragma once

// Generated fortnights of several kinds of week for the plan-quality benchmark, each composed as the
// app composes it and measured like for like.
//
// The person: the central state with the preferences onboarding leaves (its default answers, wake
// 08:00, bed 22:00), the hours painted on onboarding's grid for the kind of week, and Saturday and
// Sunday closed by one click on their day names (the window kept under one covering gap).
//
// A fortnight: meetings in the open hours of every open day, evening appointments on some days
// (closed days included), tasks of 15-240 minutes, most due on any day of the window (closed days
// included, some at a time of day), the due work a given share (the load) of the open hours; on one
// kind, one task in ten already one to three days past its due at the start. Only draws a preemptive
// deadline-first plan meets in full over the open hours are kept, the overdue work done first.
//
// Like for like, a deadline counts as met only by work inside the person's open hours before its
// due: the hours up to the daylight edge less gaps and events, and the held-back evening (edge to end)
// only for work due that day or the next, as the edge rule lets it; never a closed day. Baselines:
// capped EDF (deadline-first, work due in two days or more at most 0.6 of the day's free time) and
// the best plan under the same limit (a max flow over tasks and stretches of days; breaks not
// modelled). Both do overdue work first, as work due soon; an overdue task counts as no deadline.

#include "DeadlineFlow.h"
#include "support/DeadlineFortnights.h"

#include "model/DateInterval.h"
#include "model/PersonalSpeedProfile.h"
#include "model/SchedulingPreferencesSnapshot.h"
#include "platform/Calendar.h"
#include "platform/Date.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"
#include "state/MirnArch.h"
#include "state/WindowCompositionJob.h"
#include "support/CentralStateHarness.h"
#include "ui/kit/AppTab.h"
#include "ui/kit/AvailabilityGridPainter.h"
#include "ui/onboarding/OnboardingFlow.h"

#include <QDateTime>
#include <QTimeZone>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace mirn::bench {

using platform::Date;

inline constexpr int kBroadDays = 14;
inline constexpr const char* kBroadZone = "Europe/Berlin";

// A kind of week: the strokes the person makes on the hours grid over onboarding's week, Monday to
// Friday, before closing the weekend.
struct WeekKind {
    const char* name;
    std::function<void(AvailabilityGrid&, const std::vector<qint64>& weekdayColumns)> paint;
};

// A drag over the grid from one cell to another, both included, handed to the grid as the cells of its
// rectangle: it paints with the brush from an empty square and rubs out from a painted one.
inline void dragOnGrid(AvailabilityGrid& grid, AvailabilityBrush brush, qint64 fromColumn, qint64 fromSlot, qint64 toColumn,
                       qint64 toSlot)
{
    std::set<AvailabilityCell> cells;
    for (qint64 column = fromColumn; column <= toColumn; ++column)
        for (qint64 slot = fromSlot; slot <= toSlot; ++slot)
            cells.insert({column, slot});
    const bool painted = grid.fill(fromColumn, fromSlot) != AvailabilityCellFill::none;
    grid.apply(painted ? AvailabilityPaintAction::erase() : AvailabilityPaintAction::paint(brush), cells);
}

// Clears the weekdays (a click on each day name), paints `fromMinute`-`toMinute` open, the held-back
// evening to `eveningEnd` (none when equal), and rubs out a lunch (none when `lunchFrom` is negative).
inline void paintWorkingHours(AvailabilityGrid& grid, const std::vector<qint64>& columns, int fromMinute, int toMinute,
                              int eveningEnd, int lunchFrom, int lunchTo)
{
    for (const qint64 column : columns) {
        std::set<AvailabilityCell> painted;
        for (qint64 slot = 0; slot < AvailabilityGrid::rowCount(grid.week); ++slot)
            if (grid.fill(column, slot) != AvailabilityCellFill::none)
                painted.insert({column, slot});
        grid.apply(AvailabilityPaintAction::erase(), painted);
    }
    const qint64 first = columns.front();
    const qint64 last = columns.back();
    dragOnGrid(grid, AvailabilityBrush::open, first, fromMinute / 30, last, toMinute / 30 - 1);
    if (eveningEnd > toMinute)
        dragOnGrid(grid, AvailabilityBrush::stretch, first, toMinute / 30, last, eveningEnd / 30 - 1);
    if (lunchFrom >= 0)
        dragOnGrid(grid, AvailabilityBrush::open, first, lunchFrom / 30, last, lunchTo / 30 - 1);
}

inline std::vector<WeekKind> weekKinds()
{
    return {
        {"default 08-20, evening to 22", [](AvailabilityGrid&, const std::vector<qint64>&) {}},
        {"early 07-15", [](AvailabilityGrid& grid, const std::vector<qint64>& columns) {
             paintWorkingHours(grid, columns, 7 * 60, 15 * 60, 15 * 60, -1, -1);
         }},
        {"late 10-18, lunch 13-14, evening to 20", [](AvailabilityGrid& grid, const std::vector<qint64>& columns) {
             paintWorkingHours(grid, columns, 10 * 60, 18 * 60, 20 * 60, 13 * 60, 14 * 60);
         }},
        {"office 09-17:30, lunch 12-13", [](AvailabilityGrid& grid, const std::vector<qint64>& columns) {
             paintWorkingHours(grid, columns, 9 * 60, 17 * 60 + 30, 17 * 60 + 30, 12 * 60, 13 * 60);
         }},
    };
}

// One day of the person's window: its open hours and its held-back evening, less gaps and events.
struct OpenDay {
    bool closed = true;
    std::vector<DateInterval> regular;  // from the day's start to its edge
    std::vector<DateInterval> evening;  // from the edge to the day's end

    static double seconds(const std::vector<DateInterval>& intervals)
    {
        double sum = 0.0;
        for (const DateInterval& interval : intervals)
            sum += interval.end - interval.start;
        return sum;
    }
};

// The parts of `from` outside every interval of `busy`.
inline std::vector<DateInterval> without(const std::vector<DateInterval>& from, const std::vector<DateInterval>& busy)
{
    std::vector<DateInterval> free = from;
    for (const DateInterval& taken : busy) {
        std::vector<DateInterval> next;
        for (const DateInterval& interval : free) {
            if (taken.end <= interval.start || interval.end <= taken.start) {
                next.push_back(interval);
                continue;
            }
            if (interval.start < taken.start)
                next.push_back({interval.start, taken.start});
            if (taken.end < interval.end)
                next.push_back({taken.end, interval.end});
        }
        free = std::move(next);
    }
    return free;
}

// Seconds of [start, end) inside the intervals.
inline double overlap(Date start, Date end, const std::vector<DateInterval>& intervals)
{
    double sum = 0.0;
    for (const DateInterval& interval : intervals)
        sum += std::max(0.0, std::min(end, interval.end) - std::max(start, interval.start));
    return sum;
}

struct BroadFortnight {
    using TaskSpec = fixtures::DeadlineFortnight::TaskSpec;

    int kind = 0;
    std::uint64_t seed = 0;
    // The calendar, the window's first day (a Monday), the tasks and the events (meetings and
    // appointments, by start), in the old benchmark's form, which also reads them as the app does.
    fixtures::DeadlineFortnight plan;
    std::vector<OpenDay> days;
    // The times the person fixed (typed times and locks), by start: busy time to the baselines, as a
    // meeting of the same length would be.
    std::vector<DateInterval> fixedSpans;
    // Work the person did on a task before the window (sittings completed), beside what it still owes
    // (its seconds): its estimate holds both, its record counts this much done.
    std::map<QString, double> doneBefore;
    // The moment planning starts from, when the window's first day is under way (none: its start): time
    // before it is no one's.
    std::optional<Date> opensFrom;

    Date day(int index) const { return plan.day(index); }
    std::optional<Date> deadline(const TaskSpec& task) const { return plan.deadline(task); }
    const std::vector<TaskSpec>& tasks() const { return plan.tasks; }
    const std::vector<DateInterval>& events() const { return plan.meetings; }

    // Work due that day or the next may take the held-back evening and is not held to the daily limit.
    static bool urgentOn(const TaskSpec& task, int dayIndex) { return task.dueDay && *task.dueDay - dayIndex <= 1; }

    // The daily limit on work due in two days or more.
    double aheadLimit(int dayIndex) const
    {
        const OpenDay& d = days[static_cast<std::size_t>(dayIndex)];
        return std::min(OpenDay::seconds(d.regular), 0.6 * (OpenDay::seconds(d.regular) + OpenDay::seconds(d.evening)));
    }

    double openSeconds() const
    {
        double sum = 0.0;
        for (const OpenDay& d : days)
            sum += OpenDay::seconds(d.regular);
        return sum;
    }

    // A task already past its due when the window starts: no plan can meet it, and it is the most urgent
    // work there is.
    static bool overdueAtStart(const TaskSpec& task) { return task.dueDay && *task.dueDay < 0; }

    // The tasks with a deadline a plan can meet, by deadline.
    std::vector<const TaskSpec*> datedByDeadline() const
    {
        return byDeadline([&](const TaskSpec& task) { return task.dueDay && !lockedPastDue(task) && !overdueAtStart(task); });
    }
    std::vector<const TaskSpec*> overdueByDeadline() const { return byDeadline(&BroadFortnight::overdueAtStart); }

    // A stretch of work a baseline laid for a task.
    struct Piece {
        QString taskID;
        DateInterval span;
    };

    // Earliest deadline first over the open hours, preemptive, each task worked on until done, overdue
    // work first; with `limited`, under the daily limit. Answers the ids met; `laid` gets what it laid.
    std::set<QString> earliestDeadlineFirst(bool limited, std::vector<Piece>* laid = nullptr) const
    {
        std::vector<const TaskSpec*> order = overdueByDeadline();
        const std::vector<const TaskSpec*> dated = datedByDeadline();
        order.insert(order.end(), dated.begin(), dated.end());
        std::map<QString, double> left;
        std::set<QString> met;
        for (const TaskSpec* task : order) {
            left[task->id] = owedBeyondLock(*task);
            if (left[task->id] <= 0.5 && !overdueAtStart(*task))
                met.insert(task->id);
        }
        for (int i = 0; i < kBroadDays; ++i) {
            const OpenDay& d = days[static_cast<std::size_t>(i)];
            double aheadRoom = limited ? aheadLimit(i) : 1e18;
            std::vector<std::pair<DateInterval, bool>> stretches;  // interval, is evening
            for (const DateInterval& interval : d.regular)
                stretches.push_back({interval, false});
            for (const DateInterval& interval : d.evening)
                stretches.push_back({interval, true});
            for (const auto& [interval, evening] : stretches) {
                Date cursor = interval.start;
                while (cursor < interval.end - 0.5) {
                    const TaskSpec* pick = nullptr;
                    for (const TaskSpec* task : order) {
                        if (left[task->id] <= 0.5 || (!overdueAtStart(*task) && *deadline(*task) <= cursor + 0.5))
                            continue;
                        const bool urgent = urgentOn(*task, i);
                        if ((evening && !urgent) || (!urgent && aheadRoom <= 0.5))
                            continue;
                        pick = task;
                        break;
                    }
                    if (!pick)
                        break;
                    const bool urgent = urgentOn(*pick, i);
                    double take = std::min(left[pick->id], interval.end - cursor);
                    if (!overdueAtStart(*pick))
                        take = std::min(take, *deadline(*pick) - cursor);
                    if (!urgent) {
                        take = std::min(take, aheadRoom);
                        aheadRoom -= take;
                    }
                    if (laid)
                        laid->push_back({pick->id, {cursor, cursor + take}});
                    left[pick->id] -= take;
                    cursor = cursor + take;
                    if (left[pick->id] <= 0.5 && !overdueAtStart(*pick))
                        met.insert(pick->id);
                }
            }
        }
        return met;
    }

    // The best plan under the daily limit: every deadline when a flow carries all the due work (exact),
    // else the larger of two greedy choices the flow can carry whole (capped EDF's set, then the
    // shortest tasks first; or the shortest first alone).
    struct Best {
        std::set<QString> met;
        bool exact = false;
        // Whether the flow carried capped EDF's whole set, as it must: a check of the two models.
        bool cappedCarried = true;
    };
    Best bestUnderLimit(const std::set<QString>& cappedMet) const;

    // After one small edit of the `n`-th fortnight of a series, and the task it touched: one task's
    // estimate grows by 30 minutes, or a new 30-minute task arrives (due Thursday to the next Monday).
    struct Edited;
    std::vector<Edited> smallEdits(std::size_t n) const;

    // What the person fixed on the fortnight's days besides the meetings: typed times and locks in the
    // open hours, typed times before the wake hour or in the evening, long typed times, locked shares of
    // dated tasks, locks on long undated tasks with little share in the day; a lock on a dated task on its
    // due day; two locks of one dated task on two days (one locked in for its day with the evening ritual,
    // one dropped and locked); several locked tasks due the same day; typed times on a closed day or over
    // a meeting (they cannot stand as typed: kept there and marked); and a mix of typed before waking,
    // typed 2-3 h and locks. Then: typed late at night, past the bed hour; locks dropped outside the open
    // hours; a day packed with typed times; typed times running past the daylight edge; a time typed
    // over the end of another task's lock (the lock gives up the overlap); a lock past its task's due; a
    // lock on a task partly done already; two typed times at once (the later kept over the earlier, marked).
    // Then: nothing fixed but one task in ten overdue at the start; locks on undated tasks with a short rest.
    enum class Fixed {
        none, typedTimes, typedTimesAndLocks, typedEarly, typedEvening, typedLong, lockedDated, lockedLong,
        lockedOnDue, lockedTwice, lockedSameDue, typedClosedDay, typedOverMeeting, mixed,
        typedLate, lockedOutside, packedDay, typedAcrossEdge, typedOverLock, lockedPastDue, lockedPartDone,
        typedTwiceAtOnce, overdue, lockedRest
    };
    static constexpr int kFixedKinds = 24;
    static const char* name(Fixed fixed)
    {
        switch (fixed) {
        case Fixed::none: return "nothing fixed";
        case Fixed::typedTimes: return "typed times";
        case Fixed::typedTimesAndLocks: return "typed times and locks";
        case Fixed::typedEarly: return "typed before waking";
        case Fixed::typedEvening: return "typed in the evening";
        case Fixed::typedLong: return "typed 2-3 h";
        case Fixed::lockedDated: return "locks on dated tasks";
        case Fixed::lockedLong: return "locks on long tasks";
        case Fixed::lockedOnDue: return "lock on the due day";
        case Fixed::lockedTwice: return "two locks of one task";
        case Fixed::lockedSameDue: return "locks due the same day";
        case Fixed::typedClosedDay: return "typed on a closed day";
        case Fixed::typedOverMeeting: return "typed over a meeting";
        case Fixed::mixed: return "early, long and locks";
        case Fixed::typedLate: return "typed late at night";
        case Fixed::lockedOutside: return "locks outside hours";
        case Fixed::packedDay: return "a packed day";
        case Fixed::typedAcrossEdge: return "typed across the edge";
        case Fixed::typedOverLock: return "typed over a lock";
        case Fixed::lockedPastDue: return "lock past the due";
        case Fixed::lockedPartDone: return "locks, part done";
        case Fixed::typedTwiceAtOnce: return "two typed times at once";
        case Fixed::overdue: return "overdue tasks";
        case Fixed::lockedRest: return "locks with short rests";
        }
        return "";
    }

    // A share of a task on a day the person locked in with the evening ritual: the app holds it as a
    // sealed day's locked work, beside any lock of the task's own.
    struct LockedIn {
        QString taskID;
        int dayIndex = 0;
        DateInterval span;
    };
    std::vector<LockedIn> lockedIn;

    // One time the person fixed: a task's typed time or lock, or a share locked in for its day.
    struct FixedTime {
        QString taskID;
        Date start;
        double seconds = 0.0;
        bool lock = false;
        bool pastDue = false;  // a lock ending after its task's due
    };
    std::vector<FixedTime> fixedTimes() const
    {
        std::vector<FixedTime> all;
        for (const TaskSpec& task : plan.tasks)
            if (task.fixed)
                all.push_back({task.id, task.fixed->start, task.fixed->seconds, task.fixed->lock, lockedPastDue(task)});
        for (const LockedIn& share : lockedIn)
            all.push_back({share.taskID, share.span.start, share.span.end - share.span.start, true, false});
        return all;
    }

    // A task the person locked past its due: no plan meets its deadline, so the baselines and the
    // deadline figures leave it out, and its lock is a conflict the person must be told of.
    bool lockedPastDue(const TaskSpec& task) const
    {
        const std::optional<Date> due = deadline(task);
        return due && task.fixed && task.fixed->lock && *due + 1.0 < task.fixed->start + task.fixed->seconds;
    }

    // What a task owes beyond its locked shares (a lock is the person's own time, held as a meeting is).
    double owedBeyondLock(const TaskSpec& task) const
    {
        double locked = task.fixed && task.fixed->lock ? task.fixed->seconds : 0.0;
        for (const LockedIn& share : lockedIn)
            if (share.taskID == task.id)
                locked += share.span.end - share.span.start;
        return std::max(0.0, task.seconds - locked);
    }

    // The tasks as the app reads them, the work done before the window in their records.
    std::vector<UnifiedTask> unifiedTasks() const
    {
        std::vector<UnifiedTask> tasks = plan.unifiedTasks();
        for (UnifiedTask& task : tasks) {
            if (const auto done = doneBefore.find(task.id()); done != doneBefore.end()) {
                task.meta()->setEstimatedDuration(task.meta()->estimatedDuration() + done->second);
                task.meta()->setPortionCompletedSeconds(done->second);
            }
        }
        return tasks;
    }

    static std::optional<BroadFortnight> make(const SchedulingPreferencesSnapshot& person, const platform::Calendar& calendar,
                                              Date windowStart, int kind, std::uint64_t seed, double load,
                                              Fixed fixed = Fixed::none, std::optional<Date> opensFrom = std::nullopt);

    // The open days from the person's stored week, the events and the fixed times.
    void measureOpenDays(const SchedulingPreferencesSnapshot& person);
    // Leaves out the fixed times before `from` (their tasks with them) and the shares locked in with the
    // evening ritual, which a day begun at `from` has not met.
    void keepFixedFrom(Date from);

private:
    // Typed times on about half of the open days (15-60 minutes, in the open hours, off the meetings),
    // and with locks a block of 15-60 minutes locked on about a third of them, a share of a longer task.
    void fixTimes(Fixed fixed, std::uint64_t seed);
    // The other kinds: a fixed time on some open days at a quarter-hour start between two minutes of the
    // day, off the meetings and the other fixed times.
    void fixOtherTimes(Fixed fixed, std::uint64_t seed);
    std::optional<Date> quarterStart(int dayIndex, int fromMinute, int toMinute, double seconds,
                                     fixtures::DeadlineFortnight::Random& random) const;
    void addFixed(int dayIndex, Date start, double seconds, bool lock, double owed, std::optional<int> dueDay);
    // A start for `seconds` inside the open day's regular hours, off the meetings and the fixed times.
    std::optional<Date> openStart(int dayIndex, double seconds, fixtures::DeadlineFortnight::Random& random) const;
    // The kinds drawn over several days, or on closed days.
    void fixAcrossDays(Fixed fixed, fixtures::DeadlineFortnight::Random& random);
    // The kinds after the mix, on open day `i` with its first open and last regular minute.
    void fixLaterKind(Fixed fixed, int i, int opens, int edge, fixtures::DeadlineFortnight::Random& random);

    template <class Keep>
    std::vector<const TaskSpec*> byDeadline(Keep keep) const
    {
        std::vector<const TaskSpec*> order;
        for (const TaskSpec& task : plan.tasks)
            if (keep(task))
                order.push_back(&task);
        std::stable_sort(order.begin(), order.end(), [&](const TaskSpec* a, const TaskSpec* b) { return *deadline(*a) < *deadline(*b); });
        return order;
    }
};

struct BroadFortnight::Edited {
    BroadFortnight fortnight;
    QString editedID;
};

inline std::vector<BroadFortnight::Edited> BroadFortnight::smallEdits(std::size_t n) const
{
    std::vector<Edited> edits;
    for (fixtures::DeadlineFortnight::Edited& edit : plan.smallEdits(n)) {
        BroadFortnight edited = *this;
        edited.plan = std::move(edit.fortnight);
        edits.push_back({std::move(edited), edit.editedID});
    }
    return edits;
}

inline void BroadFortnight::measureOpenDays(const SchedulingPreferencesSnapshot& person)
{
    days.assign(kBroadDays, OpenDay{});
    for (int i = 0; i < kBroadDays; ++i) {
        const Date start = day(i);
        const DayAvailability hours = person.availability.day(start, person.availabilityExceptions, plan.calendar);
        OpenDay& open = days[static_cast<std::size_t>(i)];
        if (hours.isClosed())
            continue;
        open.closed = false;
        const Date edge = start + static_cast<double>(hours.edgeMinute.value_or(hours.endMinute)) * 60.0;
        std::vector<DateInterval> free;
        for (const FreeInterval& interval : hours.freeIntervals())
            free.push_back({start + interval.start * 60.0, start + interval.end * 60.0});
        free = without(without(free, plan.meetings), fixedSpans);
        if (opensFrom)
            free = without(free, {{start, *opensFrom}});
        for (const DateInterval& interval : free) {
            if (interval.start < edge)
                open.regular.push_back({interval.start, std::min(interval.end, edge)});
            if (interval.end > edge)
                open.evening.push_back({std::max(interval.start, edge), interval.end});
        }
    }
}

inline void BroadFortnight::keepFixedFrom(Date from)
{
    std::erase_if(plan.tasks, [&](const TaskSpec& task) { return task.fixed && task.fixed->start < from; });
    lockedIn.clear();
    fixedSpans.clear();
    for (const TaskSpec& task : plan.tasks)
        if (task.fixed)
            fixedSpans.push_back({task.fixed->start, task.fixed->start + task.fixed->seconds});
    std::sort(fixedSpans.begin(), fixedSpans.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
    for (auto done = doneBefore.begin(); done != doneBefore.end();)
        done = std::any_of(plan.tasks.begin(), plan.tasks.end(), [&](const TaskSpec& task) { return task.id == done->first; })
            ? std::next(done)
            : doneBefore.erase(done);
}

inline std::optional<BroadFortnight> BroadFortnight::make(const SchedulingPreferencesSnapshot& person,
                                                          const platform::Calendar& calendar, Date windowStart, int kind,
                                                          std::uint64_t seed, double load, Fixed fixed, std::optional<Date> opensFrom)
{
    BroadFortnight f;
    f.kind = kind;
    f.seed = seed;
    f.opensFrom = opensFrom;
    f.plan.calendar = calendar;
    f.plan.windowStart = windowStart;
    fixtures::DeadlineFortnight::Random random(seed * 7919 + static_cast<std::uint64_t>(kind) * 104729
                                               + static_cast<std::uint64_t>(load * 1000.0));
    const auto percent = [&random](int chance) { return random.below(100) < chance; };
    std::vector<DateInterval>& events = f.plan.meetings;
    for (int i = 0; i < kBroadDays; ++i) {
        const Date start = f.day(i);
        const DayAvailability hours = person.availability.day(start, person.availabilityExceptions, calendar);
        if (!hours.isClosed()) {
            // Meetings of 15-60 minutes inside the open hours (lunch included: people meet then too).
            const qint64 from = hours.startMinute;
            const qint64 to = hours.edgeMinute.value_or(hours.endMinute);
            const int count = 3 + random.below(8);
            for (int m = 0; m < count; ++m) {
                const double begin = static_cast<double>(from) + 15.0 * random.below(static_cast<int>(std::max<qint64>(1, (to - from) / 15)));
                const double minutes = 15.0 * (1 + random.below(4));
                events.push_back({start + begin * 60.0, std::min(start + (begin + minutes) * 60.0, start + to * 60.0)});
            }
        }
        // An evening appointment (dinner, a class, a film) between 18:00 and 22:00 on some days.
        if (percent(40)) {
            const double begin = 18 * 60.0 + 30.0 * random.below(6);
            events.push_back({start + begin * 60.0, start + (begin + 30.0 * (1 + random.below(3))) * 60.0});
        }
        // Something during a closed day.
        if (hours.isClosed() && percent(30)) {
            const double begin = 10 * 60.0 + 30.0 * random.below(12);
            events.push_back({start + begin * 60.0, start + (begin + 60.0 + 30.0 * random.below(3)) * 60.0});
        }
    }
    std::sort(events.begin(), events.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
    f.measureOpenDays(person);
    if (fixed != Fixed::none && fixed != Fixed::overdue) {
        const std::uint64_t fixSeed = seed * 104723 + static_cast<std::uint64_t>(kind) * 7 + static_cast<std::uint64_t>(load * 1000.0);
        if (fixed == Fixed::typedTimes || fixed == Fixed::typedTimesAndLocks)
            f.fixTimes(fixed, fixSeed);
        else
            f.fixOtherTimes(fixed, fixSeed);
        // A quarter of an hour on, so that a time typed while the first minutes go by is still ahead.
        if (opensFrom)
            f.keepFixedFrom(*opensFrom + 900.0);
        f.measureOpenDays(person);
    }

    const double target = load * f.openSeconds();
    double due = 0.0;
    for (int index = 0; (due < target || index < 20) && index < 160; ++index) {
        TaskSpec task;
        task.id = QStringLiteral("task-%1").arg(index, 3, 10, QLatin1Char('0'));
        task.created = windowStart - 86400.0 * 30 + index * 60.0;
        const int size = random.below(10);
        const int quarters = size < 6 ? 1 + random.below(4) : size < 9 ? 4 + random.below(5) : 8 + random.below(9);
        task.seconds = quarters * 900.0;
        if (fixed == Fixed::overdue && index % 10 == 9) {
            // Due one to three days before the window, some at a time of day.
            task.dueDay = -1 - random.below(3);
            if (percent(30))
                task.dueMinute = 8 * 60 + 30 * random.below(21);
            due += task.seconds;
        } else if (percent(85) && due < target) {
            // Any day of the window, closed days included; some at a time of day from 08:00 to 18:00.
            task.dueDay = random.below(kBroadDays);
            if (percent(30))
                task.dueMinute = 8 * 60 + 30 * random.below(21);
            due += task.seconds;
        }
        f.plan.tasks.push_back(task);
    }
    if (f.earliestDeadlineFirst(false).size() != f.datedByDeadline().size())
        return std::nullopt;
    return f;
}

inline void BroadFortnight::fixTimes(Fixed fixed, std::uint64_t seed)
{
    fixtures::DeadlineFortnight::Random random(seed);
    // A start on a quarter-hour mark inside one of the day's open stretches that holds `seconds`.
    const auto startIn = [&](const OpenDay& d, double seconds) -> std::optional<Date> {
        std::vector<Date> starts;
        for (const DateInterval& stretch : d.regular) {
            const Date first = Date::fromTimeIntervalSince1970(std::ceil(stretch.start.timeIntervalSince1970() / 900.0) * 900.0);
            for (Date at = first; !(stretch.end < at + seconds); at = at + 900.0)
                starts.push_back(at);
        }
        if (starts.empty())
            return std::nullopt;
        return starts[static_cast<std::size_t>(random.below(static_cast<int>(starts.size())))];
    };
    int made = 0;
    for (int i = 0; i < kBroadDays; ++i) {
        const OpenDay& d = days[static_cast<std::size_t>(i)];
        if (d.closed)
            continue;
        const auto fix = [&](bool lock) {
            const double seconds = 900.0 * (1 + random.below(4));
            const std::optional<Date> start = startIn(d, seconds);
            if (!start)
                return;
            TaskSpec task;
            task.id = QStringLiteral("fixed-%1").arg(made++, 2, 10, QLatin1Char('0'));
            task.created = plan.windowStart - 86400.0 * 31 + made * 60.0;
            task.seconds = lock ? seconds + 1800.0 * (1 + random.below(4)) : seconds;
            task.fixed = TaskSpec::Fixed{*start, seconds, lock};
            plan.tasks.push_back(task);
            fixedSpans.push_back({*start, *start + seconds});
            // Measured again so that the next fixed time of the day keeps off this one.
            OpenDay& open = days[static_cast<std::size_t>(i)];
            open.regular = without(open.regular, {fixedSpans.back()});
        };
        if (random.below(2) == 0)
            fix(false);
        if (fixed == Fixed::typedTimesAndLocks && random.below(3) == 0)
            fix(true);
    }
    std::sort(fixedSpans.begin(), fixedSpans.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
}

inline std::optional<Date> BroadFortnight::quarterStart(int dayIndex, int fromMinute, int toMinute, double seconds,
                                                       fixtures::DeadlineFortnight::Random& random) const
{
    const Date dayStart = day(dayIndex);
    std::vector<Date> starts;
    for (int minute = fromMinute; minute <= toMinute; minute += 15) {
        const Date at = dayStart + minute * 60.0;
        if (overlap(at, at + seconds, plan.meetings) < 1.0 && overlap(at, at + seconds, fixedSpans) < 1.0)
            starts.push_back(at);
    }
    if (starts.empty())
        return std::nullopt;
    return starts[static_cast<std::size_t>(random.below(static_cast<int>(starts.size())))];
}

inline void BroadFortnight::addFixed(int dayIndex, Date start, double seconds, bool lock, double owed, std::optional<int> dueDay)
{
    TaskSpec task;
    task.id = QStringLiteral("fixed-%1").arg(static_cast<int>(fixedSpans.size()), 2, 10, QLatin1Char('0'));
    task.created = plan.windowStart - 86400.0 * 31 + static_cast<double>(fixedSpans.size()) * 60.0;
    task.seconds = owed;
    task.dueDay = dueDay;
    task.fixed = TaskSpec::Fixed{start, seconds, lock};
    plan.tasks.push_back(task);
    fixedSpans.push_back({start, start + seconds});
    OpenDay& open = days[static_cast<std::size_t>(dayIndex)];
    open.regular = without(open.regular, {fixedSpans.back()});
    open.evening = without(open.evening, {fixedSpans.back()});
}

inline std::optional<Date> BroadFortnight::openStart(int dayIndex, double seconds, fixtures::DeadlineFortnight::Random& random) const
{
    const OpenDay& d = days[static_cast<std::size_t>(dayIndex)];
    if (d.closed || d.regular.empty())
        return std::nullopt;
    const int opens = static_cast<int>((d.regular.front().start - day(dayIndex)) / 60.0);
    const int edge = static_cast<int>((d.regular.back().end - day(dayIndex)) / 60.0);
    return quarterStart(dayIndex, opens, edge - static_cast<int>(seconds / 60.0), seconds, random);
}

inline void BroadFortnight::fixAcrossDays(Fixed fixed, fixtures::DeadlineFortnight::Random& random)
{
    for (int i = 0; i < kBroadDays; ++i) {
        const bool closed = days[static_cast<std::size_t>(i)].closed;
        switch (fixed) {
        case Fixed::typedClosedDay: {
            // 30-120 minutes typed on about half the closed days, starting 09:00-18:00, off their events
            // ("saturday 10am 1h clear the garage").
            if (!closed || random.below(2) != 0)
                break;
            const double seconds = 900.0 * (2 + random.below(7));
            if (const auto start = quarterStart(i, 9 * 60, 18 * 60, seconds, random))
                addFixed(i, *start, seconds, false, seconds, std::nullopt);
            break;
        }
        case Fixed::lockedTwice: {
            // Tomorrow locked in with the evening ritual (the only day it locks in), holding one to three tasks
            // due one to four days later, each owing 60-240 minutes beside two locked shares of 30-90 minutes:
            // one tomorrow, and one dropped and locked on a later day up to its due.
            if (i != 1 || closed)
                break;
            const int count = 1 + random.below(3);
            for (int n = 0; n < count; ++n) {
                const int due = std::min(kBroadDays - 1, i + 1 + random.below(4));
                const int later = i + 1 + random.below(due - i);
                const double first = 900.0 * (2 + random.below(5));
                const double second = 900.0 * (2 + random.below(5));
                const double more = 900.0 * (4 + random.below(13));
                const std::optional<Date> sealedAt = openStart(i, first, random);
                const std::optional<Date> lockedAt = openStart(later, second, random);
                if (!sealedAt || !lockedAt)
                    continue;
                addFixed(later, *lockedAt, second, true, first + second + more, due);
                lockedIn.push_back({plan.tasks.back().id, i, {*sealedAt, *sealedAt + first}});
                fixedSpans.push_back(lockedIn.back().span);
                OpenDay& open = days[static_cast<std::size_t>(i)];
                open.regular = without(open.regular, {lockedIn.back().span});
            }
            break;
        }
        case Fixed::lockedSameDue: {
            // On about a quarter of the days after the first, two to four tasks due that day, each with a
            // 30-60-minute share locked on an open day up to three days before or on the day, owing 60-180
            // minutes more.
            if (i == 0 || random.below(4) != 0)
                break;
            const int count = 2 + random.below(3);
            for (int n = 0; n < count; ++n) {
                const int on = std::max(0, i - random.below(4));
                const double seconds = 900.0 * (2 + random.below(3));
                const double more = 900.0 * (4 + random.below(9));
                if (const auto start = openStart(on, seconds, random))
                    addFixed(on, *start, seconds, true, seconds + more, i);
            }
            break;
        }
        default:
            break;
        }
    }
}

inline void BroadFortnight::fixOtherTimes(Fixed fixed, std::uint64_t seed)
{
    fixtures::DeadlineFortnight::Random random(seed);
    if (fixed == Fixed::typedClosedDay || fixed == Fixed::lockedTwice || fixed == Fixed::lockedSameDue) {
        fixAcrossDays(fixed, random);
        std::sort(fixedSpans.begin(), fixedSpans.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
        return;
    }
    for (int i = 0; i < kBroadDays; ++i) {
        const OpenDay& d = days[static_cast<std::size_t>(i)];
        if (d.closed || d.regular.empty())
            continue;
        const int opens = static_cast<int>((d.regular.front().start - day(i)) / 60.0);
        const int edge = static_cast<int>((d.regular.back().end - day(i)) / 60.0);
        switch (fixed) {
        case Fixed::typedEarly: {
            // 30-120 minutes starting 07:00-07:59, before the default wake hour, on about half the days.
            if (random.below(2) != 0)
                break;
            const double seconds = 900.0 * (2 + random.below(7));
            if (const auto start = quarterStart(i, 7 * 60, 7 * 60 + 45, seconds, random))
                addFixed(i, *start, seconds, false, seconds, std::nullopt);
            break;
        }
        case Fixed::typedEvening: {
            // 30-90 minutes starting 18:00-21:30 on about half the days.
            if (random.below(2) != 0)
                break;
            const double seconds = 900.0 * (2 + random.below(5));
            if (const auto start = quarterStart(i, 18 * 60, 21 * 60 + 30, seconds, random))
                addFixed(i, *start, seconds, false, seconds, std::nullopt);
            break;
        }
        case Fixed::typedLong: {
            // 120-180 minutes inside the open hours on about a third of the days.
            if (random.below(3) != 0)
                break;
            const double seconds = 900.0 * (8 + random.below(5));
            if (const auto start = quarterStart(i, opens, edge - static_cast<int>(seconds / 60.0), seconds, random))
                addFixed(i, *start, seconds, false, seconds, std::nullopt);
            break;
        }
        case Fixed::lockedDated: {
            // A 30-90-minute share locked in the open hours on about half the days, of a task due one to four
            // days later that owes 60-240 minutes more.
            if (random.below(2) != 0 || i + 1 >= kBroadDays)
                break;
            const double seconds = 900.0 * (2 + random.below(5));
            const int due = std::min(kBroadDays - 1, i + 1 + random.below(4));
            if (const auto start = quarterStart(i, opens, edge - static_cast<int>(seconds / 60.0), seconds, random))
                addFixed(i, *start, seconds, true, seconds + 900.0 * (4 + random.below(13)), due);
            break;
        }
        case Fixed::lockedLong: {
            // A 30-90-minute lock on an undated task owing 185-235 minutes, on about half the days.
            if (random.below(2) != 0)
                break;
            const double seconds = 900.0 * (2 + random.below(5));
            if (const auto start = quarterStart(i, opens, edge - static_cast<int>(seconds / 60.0), seconds, random))
                addFixed(i, *start, seconds, true, 60.0 * (185 + 5 * random.below(11)), std::nullopt);
            break;
        }
        case Fixed::lockedOnDue: {
            // A 30-90-minute share locked in the open hours on about half the days, of a task due that day (a
            // third of them at a time of day one to three hours after the lock) that owes 60-240 minutes more.
            if (random.below(2) != 0)
                break;
            const double seconds = 900.0 * (2 + random.below(5));
            const double more = 900.0 * (4 + random.below(13));
            const int after = random.below(3) == 0 ? 30 * (2 + random.below(5)) : -1;
            if (const auto start = quarterStart(i, opens, edge - static_cast<int>(seconds / 60.0), seconds, random)) {
                addFixed(i, *start, seconds, true, seconds + more, i);
                if (after > 0)
                    plan.tasks.back().dueMinute = std::min(edge, static_cast<int>((*start + seconds - day(i)) / 60.0) + after);
            }
            break;
        }
        case Fixed::typedOverMeeting: {
            // 30-60 minutes typed over one of the day's meetings on about half the days ("call Ann at 14:00"
            // with a meeting at 14:30 already there), off the other fixed times.
            if (random.below(2) != 0)
                break;
            const double seconds = 900.0 * (2 + random.below(3));
            std::vector<Date> starts;
            for (const DateInterval& meeting : plan.meetings) {
                if (meeting.start < day(i) || !(meeting.start < day(i + 1)))
                    continue;
                for (Date at = meeting.start - seconds + 900.0; at < meeting.end; at = at + 900.0)
                    if (!(at < day(i)) && overlap(at, at + seconds, fixedSpans) < 1.0)
                        starts.push_back(at);
            }
            if (!starts.empty())
                addFixed(i, starts[static_cast<std::size_t>(random.below(static_cast<int>(starts.size())))], seconds, false, seconds,
                         std::nullopt);
            break;
        }
        case Fixed::mixed: {
            // Each by its own chance on a day: typed before waking (a quarter of the days), typed 2-3 h in the
            // open hours (a fifth), a lock of 30-90 minutes on a dated task or a long undated one (a quarter).
            if (random.below(4) == 0) {
                const double seconds = 900.0 * (2 + random.below(7));
                if (const auto start = quarterStart(i, 7 * 60, 7 * 60 + 45, seconds, random))
                    addFixed(i, *start, seconds, false, seconds, std::nullopt);
            }
            if (random.below(5) == 0) {
                const double seconds = 900.0 * (8 + random.below(5));
                if (const auto start = quarterStart(i, opens, edge - static_cast<int>(seconds / 60.0), seconds, random))
                    addFixed(i, *start, seconds, false, seconds, std::nullopt);
            }
            if (random.below(4) == 0) {
                const double seconds = 900.0 * (2 + random.below(5));
                const bool dated = i + 1 < kBroadDays && random.below(2) == 0;
                const int due = std::min(kBroadDays - 1, i + 1 + random.below(4));
                const double owed = dated ? seconds + 900.0 * (4 + random.below(13)) : 60.0 * (185 + 5 * random.below(11));
                if (const auto start = quarterStart(i, opens, edge - static_cast<int>(seconds / 60.0), seconds, random))
                    addFixed(i, *start, seconds, true, owed, dated ? std::optional<int>(due) : std::nullopt);
            }
            break;
        }
        default:
            fixLaterKind(fixed, i, opens, edge, random);
            break;
        }
    }
    std::sort(fixedSpans.begin(), fixedSpans.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
}

inline void BroadFortnight::fixLaterKind(Fixed fixed, int i, int opens, int edge, fixtures::DeadlineFortnight::Random& random)
{
    const auto minutes = [](double seconds) { return static_cast<int>(seconds / 60.0); };
    const auto minuteOf = [&](Date at) { return static_cast<int>(std::lround((at - day(i)) / 60.0)); };
    // A lock's task: due one to four days later owing 60-240 minutes more, or undated owing 185-235.
    const auto lockOwed = [&](double seconds, bool dated) {
        return dated ? seconds + 900.0 * (4 + random.below(13)) : 60.0 * (185 + 5 * random.below(11));
    };
    switch (fixed) {
    case Fixed::typedLate: {
        // 30-90 minutes starting 21:30-23:00 on about half the days, past the default bed hour (22:00) and
        // some past midnight ("tonight 10:30pm 1h film"); the last day's kept inside the window.
        if (random.below(2) != 0)
            break;
        const double seconds = 900.0 * (2 + random.below(5));
        const int latest = i + 1 < kBroadDays ? 23 * 60 : std::min(23 * 60, 24 * 60 - minutes(seconds));
        if (const auto start = quarterStart(i, 21 * 60 + 30, latest, seconds, random))
            addFixed(i, *start, seconds, false, seconds, std::nullopt);
        break;
    }
    case Fixed::lockedOutside: {
        // A block of 30-90 minutes dropped on the grid and locked outside the open hours on about half the
        // days: in the evening (a start from the edge, or 18:00 when later, to 21:00) or in the ninety
        // minutes before the hours open; of a dated or an undated task, half each.
        if (random.below(2) != 0)
            break;
        const double seconds = 900.0 * (2 + random.below(5));
        const bool evening = random.below(2) == 0;
        const bool dated = i + 1 < kBroadDays && random.below(2) == 0;
        const int due = std::min(kBroadDays - 1, i + 1 + random.below(4));
        const double owed = lockOwed(seconds, dated);
        const int from = evening ? std::max(18 * 60, edge) : opens - 90;
        const int to = evening ? 21 * 60 : opens - minutes(seconds);
        if (const auto start = quarterStart(i, from, to, seconds, random))
            addFixed(i, *start, seconds, true, owed, dated ? std::optional<int>(due) : std::nullopt);
        break;
    }
    case Fixed::packedDay: {
        // A day of appointments on about a fifth of the days: three to five typed times of 30-60 minutes, the
        // first in the first two free open hours, each next one 0-30 minutes after the one before, off the
        // meetings ("dentist 9am 45m", "bank 10am 30m", ...).
        if (random.below(5) != 0)
            break;
        const int count = 3 + random.below(3);
        int from = opens;
        int to = opens + 120;
        for (int n = 0; n < count; ++n) {
            const double seconds = 900.0 * (2 + random.below(3));
            const auto start = quarterStart(i, from, std::min(to, edge - minutes(seconds)), seconds, random);
            if (!start)
                break;
            addFixed(i, *start, seconds, false, seconds, std::nullopt);
            from = minuteOf(*start + seconds);
            to = from + 30;
        }
        break;
    }
    case Fixed::typedAcrossEdge: {
        // 60-120 minutes typed to start 15-60 minutes before the daylight edge (the end of the open hours
        // where no evening is held back) on about a third of the days: "4pm 90m dentist" in hours to 17:00.
        if (random.below(3) != 0)
            break;
        const double seconds = 900.0 * (4 + random.below(5));
        if (const auto start = quarterStart(i, edge - 60, edge - 15, seconds, random))
            addFixed(i, *start, seconds, false, seconds, std::nullopt);
        break;
    }
    case Fixed::typedOverLock: {
        // On about a third of the days a block of 45-90 minutes dropped and locked in the open hours (an
        // undated task owing 185-235 minutes), then a time of 30-60 minutes typed for another task starting
        // 15-30 minutes before the lock ends: the typed time keeps its place, the lock gives up the overlap.
        if (random.below(3) != 0)
            break;
        const double seconds = 900.0 * (3 + random.below(4));
        const double typed = 900.0 * (2 + random.below(3));
        const double shared = 900.0 * (1 + random.below(2));
        const double both = seconds + typed - shared;
        if (const auto start = quarterStart(i, opens, edge - minutes(both), both, random)) {
            addFixed(i, *start, seconds, true, lockOwed(seconds, false), std::nullopt);
            addFixed(i, *start + (seconds - shared), typed, false, typed, std::nullopt);
        }
        break;
    }
    case Fixed::lockedPastDue: {
        // On about a quarter of the days from the third on, the one block of a task due one or two days
        // earlier dropped there and locked in the open hours: the person moved the whole task past its due.
        if (i < 2 || random.below(4) != 0)
            break;
        const double seconds = 900.0 * (2 + random.below(5));
        const int due = i - 1 - random.below(2);
        if (const auto start = quarterStart(i, opens, edge - minutes(seconds), seconds, random))
            addFixed(i, *start, seconds, true, seconds, due);
        break;
    }
    case Fixed::lockedPartDone: {
        // A block of 30-90 minutes locked in the open hours on about half the days, of a dated or an undated
        // task (half each) with 30-90 minutes done in sittings before.
        if (random.below(2) != 0)
            break;
        const double seconds = 900.0 * (2 + random.below(5));
        const double done = 900.0 * (2 + random.below(5));
        const bool dated = i + 1 < kBroadDays && random.below(2) == 0;
        const int due = std::min(kBroadDays - 1, i + 1 + random.below(4));
        const double owed = lockOwed(seconds, dated);
        if (const auto start = quarterStart(i, opens, edge - minutes(seconds), seconds, random)) {
            addFixed(i, *start, seconds, true, owed, dated ? std::optional<int>(due) : std::nullopt);
            doneBefore[plan.tasks.back().id] = done;
        }
        break;
    }
    case Fixed::lockedRest: {
        // A block of 30-90 minutes locked in the open hours on about half the days, of an undated task
        // owing 15-60 minutes more ("60 min locked of a 90-min task"): the rest is work like any other.
        if (random.below(2) != 0)
            break;
        const double seconds = 900.0 * (2 + random.below(5));
        const double rest = 900.0 * (1 + random.below(4));
        if (const auto start = quarterStart(i, opens, edge - minutes(seconds), seconds, random))
            addFixed(i, *start, seconds, true, seconds + rest, std::nullopt);
        break;
    }
    case Fixed::typedTwiceAtOnce: {
        // A double booking on about a fifth of the days: a time of 30-60 minutes typed in the open hours, then
        // one of 15-45 minutes typed for another task starting 15-30 minutes after it starts, inside it ("2pm
        // 1h review", later "2:15pm 30m call Bo"), both clear of the meetings and the other fixed times.
        if (random.below(5) != 0)
            break;
        const double first = 900.0 * (2 + random.below(3));
        const double second = 900.0 * (1 + random.below(3));
        const double after = std::min(first - 900.0, 900.0 * (1 + random.below(2)));
        const double both = std::max(first, after + second);
        const std::vector<DateInterval>& open = days[static_cast<std::size_t>(i)].regular;
        std::vector<Date> starts;
        for (int minute = opens; minute <= edge - minutes(both); minute += 15) {
            const Date at = day(i) + minute * 60.0;
            if (overlap(at, at + both, open) > both - 1.0)
                starts.push_back(at);
        }
        if (starts.empty())
            break;
        const Date start = starts[static_cast<std::size_t>(random.below(static_cast<int>(starts.size())))];
        addFixed(i, start, first, false, first, std::nullopt);
        addFixed(i, start + after, second, false, second, std::nullopt);
        break;
    }
    default:
        break;
    }
}

inline BroadFortnight::Best BroadFortnight::bestUnderLimit(const std::set<QString>& cappedMet) const
{
    // Nodes: source, sink, one per dated task, one per overdue task, the daily limit's pair per day, one
    // per stretch of open time between the day's timed deadlines.
    const std::vector<const TaskSpec*> dated = datedByDeadline();
    const std::vector<const TaskSpec*> overdue = overdueByDeadline();
    DeadlineFlow flow(2);
    const int source = 0;
    const int sink = 1;
    std::vector<int> taskNode;
    std::vector<int> sourceEdge;
    for (std::size_t t = 0; t < dated.size(); ++t) {
        taskNode.push_back(flow.addNode());
        sourceEdge.push_back(flow.addEdge(source, taskNode.back(), 0));
    }
    std::vector<int> overdueNode;
    std::vector<int> overdueEdge;
    for (std::size_t t = 0; t < overdue.size(); ++t) {
        overdueNode.push_back(flow.addNode());
        overdueEdge.push_back(flow.addEdge(source, overdueNode.back(), 0));
    }
    constexpr std::int64_t kAll = DeadlineFlow::kUnbounded;
    for (int i = 0; i < kBroadDays; ++i) {
        const OpenDay& d = days[static_cast<std::size_t>(i)];
        if (d.closed)
            continue;
        std::set<Date> cuts;
        for (const TaskSpec* task : dated)
            if (task->dueDay == i && task->dueMinute)
                cuts.insert(*deadline(*task));
        struct Stretch {
            int node;
            Date end;
            bool evening;
        };
        std::vector<Stretch> stretches;
        const auto split = [&](const std::vector<DateInterval>& intervals, bool evening) {
            for (const DateInterval& interval : intervals) {
                Date from = interval.start;
                for (auto cut = cuts.upper_bound(from);; ++cut) {
                    const Date to = (cut == cuts.end() || *cut >= interval.end) ? interval.end : *cut;
                    const int node = flow.addNode();
                    flow.addEdge(node, sink, std::llround(to - from));
                    stretches.push_back({node, to, evening});
                    from = to;
                    if (to >= interval.end)
                        break;
                }
            }
        };
        split(d.regular, false);
        split(d.evening, true);
        const int aheadIn = flow.addNode();
        const int aheadOut = flow.addNode();
        flow.addEdge(aheadIn, aheadOut, static_cast<std::int64_t>(std::floor(aheadLimit(i))));
        for (const Stretch& stretch : stretches)
            if (!stretch.evening)
                flow.addEdge(aheadOut, stretch.node, kAll);
        // Overdue work is due soon on every day: any stretch, the evening too, beside the limit.
        for (const int node : overdueNode)
            for (const Stretch& stretch : stretches)
                flow.addEdge(node, stretch.node, kAll);
        for (std::size_t t = 0; t < dated.size(); ++t) {
            const TaskSpec& task = *dated[t];
            if (*task.dueDay < i)
                continue;
            if (!urgentOn(task, i)) {
                flow.addEdge(taskNode[t], aheadIn, kAll);
                continue;
            }
            for (const Stretch& stretch : stretches)
                if (stretch.end <= *deadline(task) + 0.5)
                    flow.addEdge(taskNode[t], stretch.node, kAll);
        }
    }
    const auto seconds = [this](const TaskSpec* task) { return std::llround(owedBeyondLock(*task)); };
    const auto tryAdd = [&](std::size_t t) {
        const std::vector<std::int64_t> saved = flow.flows();
        flow.setCapacity(sourceEdge[t], seconds(dated[t]));
        if (flow.augment(source, sink) == seconds(dated[t]))
            return true;
        flow.restore(saved);
        flow.setCapacity(sourceEdge[t], 0);
        return false;
    };
    // The overdue work goes first, as much of it as the hours hold, and keeps what it took.
    const auto carryOverdue = [&] {
        for (std::size_t t = 0; t < overdue.size(); ++t)
            flow.setCapacity(overdueEdge[t], seconds(overdue[t]));
        flow.augment(source, sink);
        for (const int edge : overdueEdge)
            flow.setCapacity(edge, flow.flowOn(edge));
    };
    const std::vector<std::int64_t> empty = flow.flows();
    Best best;
    std::int64_t total = 0;
    carryOverdue();
    for (std::size_t t = 0; t < dated.size(); ++t) {
        flow.setCapacity(sourceEdge[t], seconds(dated[t]));
        total += seconds(dated[t]);
    }
    if (flow.augment(source, sink) == total) {
        for (const TaskSpec* task : dated)
            best.met.insert(task->id);
        best.exact = true;
        return best;
    }
    std::vector<std::size_t> shortestFirst(dated.size());
    for (std::size_t t = 0; t < dated.size(); ++t)
        shortestFirst[t] = t;
    std::stable_sort(shortestFirst.begin(), shortestFirst.end(),
                     [&](std::size_t a, std::size_t b) { return dated[a]->seconds < dated[b]->seconds; });
    for (const bool fromCapped : {true, false}) {
        flow.restore(empty);
        for (std::size_t t = 0; t < dated.size(); ++t)
            flow.setCapacity(sourceEdge[t], 0);
        carryOverdue();
        std::set<QString> kept;
        if (fromCapped) {
            for (std::size_t t = 0; t < dated.size(); ++t) {
                if (!cappedMet.contains(dated[t]->id))
                    continue;
                if (tryAdd(t))
                    kept.insert(dated[t]->id);
                else
                    best.cappedCarried = false;
            }
        }
        for (const std::size_t t : shortestFirst)
            if (!kept.contains(dated[t]->id) && tryAdd(t))
                kept.insert(dated[t]->id);
        if (kept.size() > best.met.size())
            best.met = std::move(kept);
    }
    return best;
}

// The central state of a person who went through onboarding with its default answers, painted the
// kind's hours on its grid and closed the weekend there, with the clock at 06:00 on a Monday.
// Onboarding with its default answers over the harness's central state, the kind's hours painted on
// its grid and the weekend closed by a click on each day name, saved as the grid saves every edit.
inline void paintPerson(test::CentralStateHarness& harness, const WeekKind& kind)
{
    const platform::Calendar calendar = harness.calendar();
    OnboardingEnvironment environment;
    environment.calendar = [calendar] { return calendar; };
    OnboardingFlow flow(*harness.preferences, harness.defaults, harness.notifications, environment);
    AvailabilityGrid strokes(flow.initialWeek(), calendar);
    std::vector<qint64> weekdays;
    std::vector<qint64> weekend;
    for (qint64 column = 0; column < 7; ++column) {
        const qint64 index = strokes.order()[static_cast<std::size_t>(column)];
        (index == 0 || index == 6 ? weekend : weekdays).push_back(column);
    }
    kind.paint(strokes, weekdays);
    // The weekend closed by a click on each day name, saved as the grid saves every edit.
    MirnPreferencesManager* preferences = harness.preferences.get();
    AvailabilityGridPainter grid(strokes.week, calendar,
                                 [preferences](const WeeklyAvailability& week) { preferences->setWeeklyAvailability(week); });
    for (const qint64 column : weekend)
        grid.toggleDay(column);
    flow.finish(AppTab::now);
}

class BroadPerson {
public:
    BroadPerson(const WeekKind& kind, int index)
        : harness(kBroadZone, mondayAt(6), options(index))
    {
        paintPerson(harness, kind);
        snapshot = harness.state->schedulingPreferences();
    }

    static Date mondayAt(int hour)
    {
        const QTimeZone zone{QByteArray(kBroadZone)};
        return Date::fromQDateTime(QDateTime(QDate(2025, 3, 10), QTime(hour, 0), zone));
    }
    Date windowStart() const { return harness.calendar().startOfDay(harness.clock.now()); }

    // One composition of the window as the app's regeneration runs it: its job with the inputs the app
    // gives (the person's preferences, learned durations of a new person, the daily ceiling, the
    // events, the day capacities measured on the worker) and `previous` as the plan on screen.
    WindowComposition compose(const BroadFortnight& f, const std::vector<ScheduledBlockRef>& previous = {}, bool lockedIn = true)
    {
        MirnArch& arch = *harness.state;
        const LearnedDurationModel learned = PersonalSpeedProfile().learnedDurationModel(harness.clock.now());
        const std::shared_ptr<WindowCompositionJob> job =
            arch.windowCompositionJob(MirnArch::DetachedTasks{WindowCompositionJob::detachedTasks(f.unifiedTasks())}, f.plan.windowStart,
                                      kBroadDays, {}, snapshot, learned, 36000.0, {}, f.plan.events(), {});
        job->measuresCapacities = true;
        job->gathersLetterFacts = true;
        job->input.previousWork = WindowComposer::previousWorkOf(previous);
        // Shares locked in for their day, as the app passes a sealed day's locked work.
        for (const BroadFortnight::LockedIn& share : f.lockedIn) {
            HardReservation held;
            held.taskID = share.taskID;
            held.kind = HardReservation::Kind::lock;
            held.span = share.span;
            held.lengthHeld = true;
            job->input.sealedShares.push_back(held);
            if (!lockedIn)
                continue;
            job->input.lockedDayByTask[share.taskID] = f.day(share.dayIndex);
            job->input.committedDays.insert(f.day(share.dayIndex));
        }
        job->abandon = std::make_shared<std::atomic<bool>>(false);
        WindowCompositionResult result = job->run();
        // Published as the app publishes a plan: overlapping open blocks repaired.
        WindowComposition composition = arch.adoptCompositionResult(result);
        composition.blocks = MirnArch::repairOverlaps(composition.blocks, std::nullopt).kept;
        return composition;
    }

    // The evening ritual's Lock in seals the locked-in day's whole plan, as the grid lays it around the
    // shares the person fixed there: every work block of that day is sealed, and later plans keep it.
    BroadFortnight lockInWhole(const BroadFortnight& f)
    {
        if (f.lockedIn.empty())
            return f;
        BroadFortnight locked = f;
        const int dayIndex = f.lockedIn.front().dayIndex;
        const auto isShare = [&](const QString& id, Date start) {
            return std::any_of(f.lockedIn.begin(), f.lockedIn.end(),
                               [&](const BroadFortnight::LockedIn& share) { return share.taskID == id && share.span.start == start; });
        };
        for (const ScheduledBlockRef& block : compose(f, {}, false).blocks) {
            if (!isWorkBlock(*block) || block->isHabitBlock || block->scheduledTime() < f.day(dayIndex)
                || !(block->scheduledTime() < f.day(dayIndex + 1)) || isShare(block->taskID(), block->scheduledTime()))
                continue;
            locked.lockedIn.push_back({block->taskID(), dayIndex, {block->scheduledTime(), block->endTime()}});
            locked.fixedSpans.push_back(locked.lockedIn.back().span);
        }
        std::sort(locked.fixedSpans.begin(), locked.fixedSpans.end(),
                  [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
        locked.measureOpenDays(snapshot);
        return locked;
    }

    test::CentralStateHarness harness;
    SchedulingPreferencesSnapshot snapshot;

private:
    static test::CentralStateHarness::Options options(int index)
    {
        test::CentralStateHarness::Options made;
        made.defaultsSuite = QStringLiteral("plan-quality-person-%1").arg(index);
        return made;
    }
};

// What one composition did with a fortnight's deadlines, like for like.
struct BroadFigures {
    std::size_t fortnights = 0;
    std::size_t deadlines = 0;
    std::size_t met = 0;          // like for like
    std::size_t metAnywhere = 0;  // work anywhere before the due counts, as the app counts it
    std::size_t cappedMet = 0;    // capped EDF
    std::size_t bestMet = 0;      // the best plan under the limit
    std::size_t bestExact = 0;    // fortnights whose best is exact (every deadline fits)
    std::size_t modelsDisagree = 0;  // fortnights where the flow could not carry capped EDF's set
    std::size_t closedDue = 0;    // deadlines on a closed day
    std::size_t closedDueMet = 0;
    std::size_t timedDue = 0;
    std::size_t timedDueMet = 0;
    std::size_t unreported = 0;     // missed like for like, not named to the person
    std::size_t unreportedOwn = 0;  // of them, not planned before the due at all
    // The misses like for like by what kept them from counting: not planned whole before the due; planned
    // in time but partly on a closed day; else partly in the evening or outside the open hours.
    std::size_t missNotInTime = 0;
    std::size_t missClosedDay = 0;
    std::size_t missOutsideHours = 0;
    std::size_t overMeetings = 0;   // work blocks over an event
    std::size_t closedDayBlocks = 0;
    std::size_t closedDayAvoidable = 0;  // of a task undated, or one the best plan meets over open hours
    std::size_t eveningBeyondRule = 0;   // work in the held-back evening not due that day or the next
    std::size_t outsideHours = 0;        // on an open day, outside its window or in a gap
    std::size_t overdrawn = 0;           // tasks given more than their estimate
    std::size_t fixedTimes = 0;          // typed times and locks
    std::size_t fixedKept = 0;           // of them, with a block of their task at their start
    std::size_t overFixed = 0;           // work blocks over a fixed time other than the one block kept there
    std::size_t fixedWhole = 0;          // fixed times with their task's block at their start for their whole length
    std::size_t fixedSilent = 0;         // fixed times moved, cut or dropped and not named to the person
    double dueSeconds = 0.0;
    double dueSecondsInTime = 0.0;       // like for like
    // Deadlines of tasks of two hours or more, and of them those met like for like: what a plan gains by
    // meeting long work, beside what it may cost short work.
    static constexpr double kLongTaskSeconds = 7200.0;
    std::size_t longDeadlines = 0;
    std::size_t longMet = 0;
    std::set<QString> missedIDs;         // the deadlines missed like for like, of one fortnight (not summed)

    BroadFigures& operator+=(const BroadFigures& o)
    {
        fortnights += o.fortnights;
        deadlines += o.deadlines;
        met += o.met;
        metAnywhere += o.metAnywhere;
        cappedMet += o.cappedMet;
        bestMet += o.bestMet;
        bestExact += o.bestExact;
        modelsDisagree += o.modelsDisagree;
        closedDue += o.closedDue;
        closedDueMet += o.closedDueMet;
        timedDue += o.timedDue;
        timedDueMet += o.timedDueMet;
        unreported += o.unreported;
        unreportedOwn += o.unreportedOwn;
        missNotInTime += o.missNotInTime;
        missClosedDay += o.missClosedDay;
        missOutsideHours += o.missOutsideHours;
        overMeetings += o.overMeetings;
        closedDayBlocks += o.closedDayBlocks;
        closedDayAvoidable += o.closedDayAvoidable;
        eveningBeyondRule += o.eveningBeyondRule;
        outsideHours += o.outsideHours;
        overdrawn += o.overdrawn;
        fixedTimes += o.fixedTimes;
        fixedKept += o.fixedKept;
        overFixed += o.overFixed;
        fixedWhole += o.fixedWhole;
        fixedSilent += o.fixedSilent;
        dueSeconds += o.dueSeconds;
        dueSecondsInTime += o.dueSecondsInTime;
        longDeadlines += o.longDeadlines;
        longMet += o.longMet;
        return *this;
    }

    // The tasks the app names to the person as not fitting: no room, the window's shortfall, the
    // horizon's shortfalls.
    static std::set<QString> named(const WindowComposition& composition)
    {
        std::set<QString> reported(composition.unplacedIDs.begin(), composition.unplacedIDs.end());
        reported.insert(composition.windowShortfallIDs.begin(), composition.windowShortfallIDs.end());
        if (const auto& answer = composition.assignmentResult.horizonAllocatorAnswer) {
            for (const auto& shortfall : answer->forecast.shortfalls)
                reported.insert(shortfall.projectID);
        }
        return reported;
    }

    static BroadFigures measure(const BroadFortnight& f, const WindowComposition& composition)
    {
        BroadFigures figures;
        figures.fortnights = 1;
        const std::set<QString> capped = f.earliestDeadlineFirst(true);
        const BroadFortnight::Best best = f.bestUnderLimit(capped);
        figures.cappedMet = capped.size();
        figures.bestMet = best.met.size();
        figures.bestExact = best.exact ? 1 : 0;
        figures.modelsDisagree = best.cappedCarried ? 0 : 1;
        std::map<QString, const BroadFortnight::TaskSpec*> specs;
        for (const BroadFortnight::TaskSpec& task : f.tasks())
            specs[task.id] = &task;
        TaskTimes times;
        // Fixed times by task and start.
        using FixedKey = std::pair<QString, qint64>;
        const auto keyOf = [](const QString& id, Date start) { return FixedKey{id, std::llround(start.timeIntervalSince1970())}; };
        std::map<FixedKey, double> fixedSeconds;
        for (const BroadFortnight::FixedTime& fixed : f.fixedTimes())
            fixedSeconds[keyOf(fixed.taskID, fixed.start)] = fixed.seconds;
        std::set<FixedKey> wholeAtFixed, toldAtFixed;
        for (const ScheduledBlockRef& block : composition.blocks) {
            if (!isWorkBlock(*block) || block->isHabitBlock)
                continue;
            const auto spec = specs.find(block->taskID());
            if (spec == specs.end())
                continue;
            const FixedKey key = keyOf(block->taskID(), block->scheduledTime());
            if (const auto fixed = fixedSeconds.find(key); fixed != fixedSeconds.end()) {
                figures.fixedKept += 1;
                if (block->duration() >= fixed->second - 1.0)
                    wholeAtFixed.insert(key);
                if (block->explanationText || block->conflictingEventName)
                    toldAtFixed.insert(key);
                times.planned[block->taskID()] += block->duration();
                // A locked share of dated work is its work before the due, as the person set it.
                if (const std::optional<Date> due = f.deadline(*spec->second)) {
                    const double inTime = std::max(0.0, std::min(block->endTime(), *due) - block->scheduledTime());
                    times.inAnyTime[block->taskID()] += inTime;
                    times.inOpenTime[block->taskID()] += inTime;
                }
                continue;
            }
            if (overlap(block->scheduledTime(), block->endTime(), f.fixedSpans) > 1.0)
                ++figures.overFixed;
            figures.countBlock(f, *spec->second, *block, best, times);
        }
        figures.fixedTimes = f.fixedSpans.size();
        auto& planned = times.planned;
        auto& inOpenTime = times.inOpenTime;
        auto& inAnyTime = times.inAnyTime;
        const std::set<QString> reported = named(composition);
        for (const BroadFortnight::FixedTime& fixed : f.fixedTimes()) {
            const FixedKey key = keyOf(fixed.taskID, fixed.start);
            const bool told = reported.contains(fixed.taskID) || toldAtFixed.contains(key);
            const bool whole = wholeAtFixed.contains(key);
            figures.fixedWhole += whole ? 1 : 0;
            // One that cannot stand as typed (on a closed day, over an event or another fixed time, past its
            // task's due) is kept there and marked; unmarked it is a silent conflict.
            if (!told && (!whole || conflicted(f, fixed)))
                ++figures.fixedSilent;
        }
        for (const BroadFortnight::TaskSpec& task : f.tasks()) {
            if (planned[task.id] > task.seconds + 1.0)
                ++figures.overdrawn;
            if (!task.dueDay || f.lockedPastDue(task) || BroadFortnight::overdueAtStart(task))
                continue;
            ++figures.deadlines;
            figures.dueSeconds += task.seconds;
            figures.dueSecondsInTime += std::min(task.seconds, inOpenTime[task.id]);
            const bool met = task.seconds - inOpenTime[task.id] < 1.0;
            const bool closedDue = f.days[static_cast<std::size_t>(*task.dueDay)].closed;
            figures.met += met ? 1 : 0;
            if (task.seconds >= kLongTaskSeconds) {
                ++figures.longDeadlines;
                figures.longMet += met ? 1 : 0;
            }
            figures.metAnywhere += task.seconds - inAnyTime[task.id] < 1.0 ? 1 : 0;
            figures.closedDue += closedDue ? 1 : 0;
            figures.closedDueMet += closedDue && met ? 1 : 0;
            figures.timedDue += task.dueMinute ? 1 : 0;
            figures.timedDueMet += task.dueMinute && met ? 1 : 0;
            if (!met) {
                figures.missedIDs.insert(task.id);
                const bool inTime = task.seconds - inAnyTime[task.id] < 1.0;
                figures.missNotInTime += inTime ? 0 : 1;
                figures.missClosedDay += inTime && times.onClosedDay[task.id] > 0.0 ? 1 : 0;
                figures.missOutsideHours += inTime && times.onClosedDay[task.id] <= 0.0 ? 1 : 0;
            }
            if (!met && !reported.contains(task.id)) {
                ++figures.unreported;
                if (task.seconds - inAnyTime[task.id] >= 1.0)
                    ++figures.unreportedOwn;
            }
        }
        return figures;
    }

private:
    static bool conflicted(const BroadFortnight& f, const BroadFortnight::FixedTime& fixed)
    {
        const Date end = fixed.start + fixed.seconds;
        const int index = f.plan.calendar.daysBetween(f.plan.windowStart, f.plan.calendar.startOfDay(fixed.start));
        if (fixed.pastDue || (index >= 0 && index < kBroadDays && f.days[static_cast<std::size_t>(index)].closed))
            return true;
        if (overlap(fixed.start, end, f.events()) > 1.0)
            return true;
        // Over another fixed time, unless that is a lock starting earlier (the lock gives up the overlap and
        // this one stands as typed) or a typed time starting later (that one is kept over this one, which
        // stands whole as it was laid first).
        std::vector<DateInterval> others;
        for (const BroadFortnight::FixedTime& other : f.fixedTimes()) {
            const bool itself = other.taskID == fixed.taskID && other.start == fixed.start;
            const bool yields = other.lock ? other.start < fixed.start : !fixed.lock && fixed.start < other.start;
            if (!itself && !yields)
                others.push_back({other.start, other.start + other.seconds});
        }
        return overlap(fixed.start, end, others) > 1.0;
    }

    // Seconds by task: all its work; its work before the due in open hours (like for like); before the
    // due anywhere; before the due on a closed day.
    struct TaskTimes {
        std::map<QString, double> planned, inOpenTime, inAnyTime, onClosedDay;
    };

    void countBlock(const BroadFortnight& f, const BroadFortnight::TaskSpec& task, const ScheduledBlock& block,
                    const BroadFortnight::Best& best, TaskTimes& times)
    {
        auto& planned = times.planned;
        auto& inOpenTime = times.inOpenTime;
        auto& inAnyTime = times.inAnyTime;
        const Date start = block.scheduledTime();
        const Date end = start + block.duration();
        planned[task.id] += block.duration();
        const int index = f.plan.calendar.daysBetween(f.plan.windowStart, f.plan.calendar.startOfDay(start));
        if (overlap(start, end, f.events()) > 1.0)
            ++overMeetings;
        if (index < 0 || index >= kBroadDays)
            return;
        const OpenDay& d = f.days[static_cast<std::size_t>(index)];
        const std::optional<Date> due = f.deadline(task);
        const Date inTimeEnd = due ? std::min(end, *due) : end;
        if (due)
            inAnyTime[task.id] += std::max(0.0, inTimeEnd - start);
        if (d.closed) {
            if (due)
                times.onClosedDay[task.id] += std::max(0.0, inTimeEnd - start);
            ++closedDayBlocks;
            if (!task.dueDay || best.met.contains(task.id))
                ++closedDayAvoidable;
            return;
        }
        const bool urgent = BroadFortnight::urgentOn(task, index);
        const double inEvening = overlap(start, end, d.evening);
        if (inEvening > 1.0 && !urgent)
            ++eveningBeyondRule;
        if (block.duration() - overlap(start, end, d.regular) - inEvening - overlap(start, end, f.events()) > 1.0)
            ++outsideHours;
        if (due && inTimeEnd > start)
            inOpenTime[task.id] += overlap(start, inTimeEnd, d.regular) + (urgent ? overlap(start, inTimeEnd, d.evening) : 0.0);
    }
};

// The share of the other tasks that move after an edit: a task with work in the first plan moves when
// the second does not hold its blocks as they were. Also the share of their blocks. With `among`, of
// those tasks only; `counted` tells whether the first plan gave any of them work.
struct MovedShares {
    double tasks = 0.0;
    double blocks = 0.0;
    bool counted = false;
};

inline MovedShares movedShares(const WindowComposition& before, const WindowComposition& after, const QString& edited,
                               const std::set<QString>* among = nullptr)
{
    using Placed = std::map<QString, std::multiset<std::pair<qint64, qint64>>>;
    const auto placed = [&](const WindowComposition& plan) {
        Placed byTask;
        for (const ScheduledBlockRef& block : plan.blocks)
            if (isWorkBlock(*block) && !block->isHabitBlock && block->taskID() != edited)
                byTask[block->taskID()].insert({static_cast<qint64>(block->scheduledTime().timeIntervalSince1970()),
                                                static_cast<qint64>(block->duration())});
        return byTask;
    };
    const Placed was = placed(before);
    const Placed now = placed(after);
    std::size_t tasks = 0, movedTasks = 0, blocks = 0, movedBlocks = 0;
    for (const auto& [id, spans] : was) {
        if (among && !among->contains(id))
            continue;
        ++tasks;
        const auto found = now.find(id);
        const bool same = found != now.end() && found->second == spans;
        movedTasks += same ? 0 : 1;
        for (const auto& span : spans) {
            ++blocks;
            if (found == now.end() || !found->second.contains(span))
                ++movedBlocks;
        }
    }
    MovedShares shares;
    shares.tasks = tasks ? static_cast<double>(movedTasks) / static_cast<double>(tasks) : 0.0;
    shares.blocks = blocks ? static_cast<double>(movedBlocks) / static_cast<double>(blocks) : 0.0;
    shares.counted = tasks > 0;
    return shares;
}

}  // namespace mirn::bench
