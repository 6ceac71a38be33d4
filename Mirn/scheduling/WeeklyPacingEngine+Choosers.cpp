/*
 * Picks the day on which a sitting of a task should land, using per-day figures for remaining,
 * whole, novel and free time. Three choosers do this: one works back from a due day, one spreads
 * sittings over neighbouring days, and one scores each offered day and keeps the highest. The
 * public methods wrap plain day maps in columns and pass them to the pacing_detail versions, which
 * read each figure by place and day. The first two choosers share one eligibility test and return
 * nothing when no day passes it, while the scorer only ranks. The far-off holds reuse the due-day
 * target to reserve time for later work, and the last methods apply a task's own daily effort cap.
 */
#include "scheduling/WeeklyPacingEngine.h"

#include "scheduling/WeeklyPacingEngine+Internal.h"

#include <algorithm>
#include <cmath>

namespace mirn {

using namespace pacing_detail;
using platform::Date;

namespace {

// A day that can take a sitting of `length`: capacity left for it, novel room, and a long enough stretch.
bool choosersEligible(Date day, int place, const DayReads& reads, double length, double shortest, double novelCap,
                      bool novel)
{
    // A day without an entry for remaining time is ineligible rather than unlimited. The negated
    // comparison also turns away a NaN.
    const auto remaining = reads.remaining->at(place, day);
    if (!remaining || !(*remaining >= length))
        return false;
    // The cap is inclusive: with a cap of 3600 and 2400 already booked, a novel sitting of 1200
    // still fits. A day without an entry counts as having no novel work, and without a novel
    // column the cap is not applied at all.
    if (novel && DayReads::has(reads.novel) && !(reads.novel->atOr(place, day, 0.0) + length <= novelCap))
        return false;
    // Without a known longest stretch, the whole remaining time is taken as one stretch. The
    // stretch only has to hold the shorter of the two lengths: a sitting of 5400 with a shortest
    // of 1500 passes on a stretch of 1500, and a sitting of 900 needs 900.
    const double stretch = DayReads::has(reads.longest) ? reads.longest->atOr(place, day, *remaining) : *remaining;
    return stretch >= std::min(length, shortest);
}

std::vector<Date> choosersSorted(std::vector<Date> days)
{
    std::sort(days.begin(), days.end());
    return days;
}

// The returned reads point into the caller's array, so the array must outlive them. The usedFree
// and free columns are not set here, so these reads suit the due-day and spreading choosers but
// not the scorer.
DayReads chooserReads(const WeeklyPacingEngine::ChooserMaps& maps, DayColumn (&columns)[5])
{
    columns[0] = DayColumn(maps.remaining);
    columns[1] = DayColumn(maps.paced);
    columns[2] = DayColumn(maps.wholeDayPaced);
    columns[3] = DayColumn(maps.longestFree);
    columns[4] = DayColumn(maps.novel);
    DayReads reads;
    reads.remaining = &columns[0];
    reads.paced = &columns[1];
    reads.whole = &columns[2];
    reads.longest = &columns[3];
    reads.novel = &columns[4];
    return reads;
}

}  // namespace

// Binary search, so the window's days must be in ascending order. Returns the day's index, or -1
// for a day outside the window.
int pacing_detail::WindowPlaces::search(Date day) const
{
    const auto it = std::lower_bound(days.begin(), days.end(), day);
    return it != days.end() && *it == day ? static_cast<int>(it - days.begin()) : -1;
}

// A column without a map answers like a map that lacks the day, so callers need only handle the
// empty optional.
std::optional<double> pacing_detail::DayColumn::mapAt(Date day) const
{
    return map ? entryOf(*map, day) : std::nullopt;
}

// Tries three choices in turn: the latest eligible day up to the target that is free enough, then
// the last candidate up to the due day, then the least booked eligible day. Each later choice
// drops the demand for a free share, so a crowded week still gets an answer if some day can take
// the sitting.
std::optional<Date> pacing_detail::dayBeforeDueIn(const std::vector<Date>& candidates, Date dueDay,
                                                  const DayReads& reads, double length, double shortest,
                                                  double halfFree, double novelCap, int lookBack,
                                                  std::optional<Date> today, bool novel)
{
    // The whole-day column must be backed by a map here, because the target is found by walking
    // that map and not by single lookups.
    const WeeklyPacingEngine::DayMap& whole = *reads.whole->map;
    if (whole.empty() || !(length > 0.0) || !(halfFree > 0.0))
        return std::nullopt;
    std::vector<Date> before = choosersSorted(candidates);
    // The due day itself stays in the list; only later days are dropped.
    before.erase(std::upper_bound(before.begin(), before.end(), dueDay), before.end());
    if (before.empty())
        return std::nullopt;
    const Date last = before.back();
    // The target is counted over all days with capacity, not just the candidates, so it may not be
    // in the list. That is why the loop below skips days after it instead of looking for an equal
    // day.
    const Date target = WeeklyPacingEngine::dueTargetDay(whole, dueDay, lookBack).value_or(last);

    auto eligible = [&](Date day, int place) {
        return choosersEligible(day, place, reads, length, shortest, novelCap, novel);
    };
    auto wholeOf = [&](Date day, int place) { return reads.whole->atOr(place, day, 0.0); };

    for (auto it = before.rbegin(); it != before.rend(); ++it) {
        const Date day = *it;
        if (day > target)
            continue;
        const int place = reads.place(day);
        if (!(wholeOf(day, place) > 0.0) || !eligible(day, place))
            continue;
        // Today is taken however full it is, provided the sitting fits. Another day must have
        // strictly more than the given share left: with halfFree 0.5 and a whole day of 14400,
        // 7200 remaining fails and 7201 passes.
        if ((today && day == *today) || reads.remaining->atOr(place, day, 0.0) > (1.0 - halfFree) * wholeOf(day, place))
            return day;
    }
    // The last candidate may lie after the target, or may have failed above only for being too
    // full, so it is tested again without the free share.
    const int lastPlace = reads.place(last);
    if (wholeOf(last, lastPlace) > 0.0 && eligible(last, lastPlace))
        return last;

    std::optional<Date> best;
    double bestBooked = 0.0;
    for (Date day : before) {
        const int place = reads.place(day);
        if (!(wholeOf(day, place) > 0.0) || !eligible(day, place))
            continue;
        // Booked time is what was paced minus what remains: 14400 paced with 9000 left is 5400
        // booked, and loses to 7200 paced with 3600 left. The strict comparison gives ties to the
        // earliest day, as the list is ascending.
        const double booked = reads.paced->atOr(place, day, 0.0) - reads.remaining->atOr(place, day, 0.0);
        if (!best || booked < bestBooked) {
            best = day;
            bestBooked = booked;
        }
    }
    return best;
}

// Chooses the eligible day with the most time left, preferring days next to ones the task already
// holds. usedDays must be sorted, because it is searched by bisection; holding may be in any
// order.
std::optional<Date> pacing_detail::spreadDayIn(const std::vector<Date>& candidates, const std::vector<Date>& usedDays,
                                               const std::vector<Date>& holding, const DayReads& reads, double length,
                                               double shortest, double halfFree, double novelCap, int lookAhead,
                                               bool novel)
{
    const WeeklyPacingEngine::DayMap& whole = *reads.whole->map;
    if (whole.empty() || !(length > 0.0) || !(halfFree > 0.0) || lookAhead <= 0)
        return std::nullopt;
    std::vector<Date> withCapacity = choosersSorted(candidates);
    // Days without capacity are removed before positions are counted, so neighbours are neighbours
    // among usable days: if a weekend has no capacity, Friday and Monday are adjacent.
    withCapacity.erase(std::remove_if(withCapacity.begin(), withCapacity.end(),
                                      [&](Date day) { return !(reads.whole->atOr(reads.place(day), day, 0.0) > 0.0); }),
                       withCapacity.end());
    if (withCapacity.empty())
        return std::nullopt;

    const std::size_t ahead = std::min(withCapacity.size(), static_cast<std::size_t>(lookAhead));
    std::vector<Date> list(withCapacity.begin(), withCapacity.begin() + static_cast<std::ptrdiff_t>(ahead));
    // The search widens to all days with capacity only when every day in the look-ahead is too
    // full. This looks at the free share alone, before used days and eligibility are considered.
    const bool frontHasRoom = std::any_of(list.begin(), list.end(), [&](Date day) {
        const int place = reads.place(day);
        return reads.remaining->atOr(place, day, 0.0) > (1.0 - halfFree) * reads.whole->atOr(place, day, 0.0);
    });
    if (!frontHasRoom)
        list = withCapacity;

    std::vector<Date> eligible;
    for (Date day : list)
        if (!std::binary_search(usedDays.begin(), usedDays.end(), day)
            && choosersEligible(day, reads.place(day), reads, length, shortest, novelCap, novel))
            eligible.push_back(day);

    auto position = [&](Date day) -> long {
        const auto it = std::find(withCapacity.begin(), withCapacity.end(), day);
        return it == withCapacity.end() ? -1 : static_cast<long>(it - withCapacity.begin());
    };
    // Held days missing from the capacity list have no position and so cannot attract a sitting.
    std::vector<long> usedPositions;
    for (Date day : holding)
        if (const long p = position(day); p >= 0)
            usedPositions.push_back(p);
    if (!usedPositions.empty()) {
        std::vector<Date> adjacent;
        for (Date day : eligible) {
            const long p = position(day);
            if (std::any_of(usedPositions.begin(), usedPositions.end(), [p](long u) { return std::labs(p - u) == 1; }))
                adjacent.push_back(day);
        }
        // Adjacency is a preference, not a condition: when no eligible day touches a held one, the
        // full eligible list is kept.
        if (!adjacent.empty())
            eligible = std::move(adjacent);
    }

    std::optional<Date> best;
    double bestRemaining = 0.0;
    for (Date day : eligible) {
        const double remaining = reads.remaining->atOr(reads.place(day), day, 0.0);
        // Strictly greater, so equal remaining time goes to the earliest day.
        if (!best || remaining > bestRemaining) {
            best = day;
            bestRemaining = remaining;
        }
    }
    return best;
}

// An entry of zero seconds does not make a day held.
std::set<Date> WeeklyPacingEngine::daysHoldingSeconds(const DayMap& taskDaySeconds)
{
    std::set<Date> days;
    for (const auto& [day, seconds] : taskDaySeconds)
        if (seconds > 0.0)
            days.insert(day);
    return days;
}

std::optional<Date> WeeklyPacingEngine::dayBeforeDue(const std::vector<Date>& candidates, Date dueDay,
                                                     const ChooserMaps& maps, double length, double shortest,
                                                     double halfFree, double novelCap, int lookBack,
                                                     std::optional<Date> today, bool novel)
{
    DayColumn columns[5];
    return dayBeforeDueIn(candidates, dueDay, chooserReads(maps, columns), length, shortest, halfFree, novelCap,
                          lookBack, today, novel);
}

// Relies on the map running in ascending day order, since it stops at the first day past the due
// day. With a lookBack of 3, one day with capacity returns that day, two to four return the second
// latest, and five or more return the third latest.
std::optional<Date> WeeklyPacingEngine::dueTargetDay(const DayMap& wholeDayPaced, Date dueDay, int lookBack)
{
    // The days with capacity up to the due day, counted; only the last three are ever answered.
    int n = 0;
    Date last[3];
    for (const auto& [day, seconds] : wholeDayPaced) {
        if (day > dueDay)
            break;
        if (!(seconds > 0.0))
            continue;
        last[2] = last[1];
        last[1] = last[0];
        last[0] = day;
        ++n;
    }
    if (n == 1)
        return last[0];
    if (n >= 2 && n <= lookBack + 1)
        return last[1];
    // The check for three days keeps an unset slot from being returned when lookBack is small:
    // with lookBack 0 and two days, the answer is empty.
    if (n > lookBack + 1 && n >= 3)
        return last[2];
    return std::nullopt;
}

std::map<QString, WeeklyPacingEngine::DayMap>
WeeklyPacingEngine::farOffHolds(const std::vector<UnifiedTask>& ordered, const std::vector<Date>& windowDays,
                                const DayMap& wholeDayPaced, const std::set<QString>& excludedIDs,
                                const std::function<bool(const UnifiedTask&)>& managed) const
{
    const Date today = now();
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    return farOffHoldsSkipping(ordered, windowDays, wholeDayPaced, [&](std::size_t place) {
        const UnifiedTask& task = ordered[place];
        return excludedIDs.count(task.id()) || task.hasDateConstraint(today, cal) || managed(task);
    });
}

std::map<QString, WeeklyPacingEngine::DayMap>
WeeklyPacingEngine::farOffHoldsSkipping(const std::vector<UnifiedTask>& ordered, const std::vector<Date>& windowDays,
                                        const DayMap& wholeDayPaced, const std::function<bool(std::size_t)>& skip) const
{
    std::map<QString, DayMap> holds;
    // Needs are added up, so tasks that share an id and a target day end in one total.
    forEachFarOffHold(ordered, windowDays, wholeDayPaced, skip,
                      [&](std::size_t place, Date target, double need) { holds[ordered[place].id()][target] += need; });
    return holds;
}

void WeeklyPacingEngine::forEachFarOffHold(const std::vector<UnifiedTask>& ordered, const std::vector<Date>& windowDays,
                                           const DayMap& wholeDayPaced, const std::function<bool(std::size_t)>& skip,
                                           const std::function<void(std::size_t, Date, double)>& hold) const
{
    // Far-off work is dealt after nearer work, which would otherwise take the days near its due that it
    // needs and push it to today or to its due day.
    if (windowDays.empty())
        return;
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    const Date today = now();
    for (std::size_t place = 0; place < ordered.size(); ++place) {
        const UnifiedTask& task = ordered[place];
        // The skip test comes first because the reminder is dereferenced below without a check;
        // only the meta pointer is passed on as it is.
        if (skip(place))
            continue;
        const auto due = dueDate(*task.reminder());
        // A task due in exactly seven days is not far off; eight days is the nearest that
        // qualifies.
        if (!due || dayCount(today, *due, cal) <= 7)
            continue;
        const Date dueDay = *dueDayIn(*task.reminder(), cal);
        // The due day must fall after the first window day and no later than the last one.
        if (!(dueDay > windowDays.front()) || dueDay > windowDays.back())
            continue;
        const double need = remainingDemandSeconds(*task.reminder(), task.meta().get());
        // Only needs above zero and up to 7200 seconds, two hours, are held; larger ones get no
        // hold at all.
        if (!(need > 0.0) || need > 7200.0)
            continue;
        if (const auto target = dueTargetDay(wholeDayPaced, dueDay, 3))
            hold(place, *target, need);
    }
}

// Copying the sets into vectors keeps their ascending order, which the bisection over used days
// depends on.
std::optional<Date> WeeklyPacingEngine::spreadDay(const std::vector<Date>& candidates, const std::set<Date>& usedDays,
                                                  const std::set<Date>& holding, const ChooserMaps& maps, double length,
                                                  double shortest, double halfFree, double novelCap, int lookAhead,
                                                  bool novel)
{
    DayColumn columns[5];
    return spreadDayIn(candidates, std::vector<Date>(usedDays.begin(), usedDays.end()),
                       std::vector<Date>(holding.begin(), holding.end()), chooserReads(maps, columns), length, shortest,
                       halfFree, novelCap,
                       lookAhead, novel);
}

std::optional<Date> WeeklyPacingEngine::bestScoredDay(const UnifiedTask& task, const std::vector<Date>& days,
                                                      const DayMap& remaining, const DayMap& paced, Date windowStart,
                                                      const std::set<Date>& holding, const DayMap& usedFree,
                                                      const DayMap& freeSeconds, const DayMap& longestFree) const
{
    // The scorer reads a different set of columns from the other choosers: whole and novel are
    // left unset and must not be read on this path.
    const DayColumn columns[5]{DayColumn(&remaining), DayColumn(&paced), DayColumn(&usedFree), DayColumn(&freeSeconds),
                               DayColumn(&longestFree)};
    DayReads reads;
    reads.remaining = &columns[0];
    reads.paced = &columns[1];
    reads.usedFree = &columns[2];
    reads.free = &columns[3];
    reads.longest = &columns[4];
    return bestScoredDayIn(*this, task, days, reads, windowStart, std::vector<Date>(holding.begin(), holding.end()));
}

std::optional<Date> pacing_detail::bestScoredDayIn(const WeeklyPacingEngine& engine, const UnifiedTask& task,
                                                   const std::vector<Date>& days, const DayReads& reads,
                                                   Date windowStart, const std::vector<Date>& holding)
{
    if (days.empty())
        return std::nullopt;
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = engine.calendarIn(ownCalendar);
    // The due day, sitting length and shortest length do not depend on the day being scored, so
    // they are worked out once before the scoring.
    const ScoredTask scored{engine.dueDayIn(*task.reminder(), cal), engine.sittingLength(task),
                            bandShortest(task.meta().get())};
    return bestScoredDayIn(engine, scored, days, reads, windowStart, holding);
}

// Returns a day whenever days is not empty, because a poor fit costs points but excludes nothing.
// When dayPlaces is given it must run parallel to days, as it is read by the same index.
std::optional<Date> pacing_detail::bestScoredDayIn(const WeeklyPacingEngine& engine, const ScoredTask& task,
                                                   const std::vector<Date>& days, const DayReads& reads,
                                                   Date windowStart, const std::vector<Date>& holding,
                                                   const std::vector<int>* dayPlaces)
{
    if (days.empty())
        return std::nullopt;
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = engine.calendarIn(ownCalendar);
    const std::optional<Date>& dueDay = task.dueDay;
    const double length = task.length;
    const double shortest = task.shortest;
    // During a run the window start's and the due day's numbers are read once, not for every day.
    const std::optional<int> startNumber = engine.dayNumber(windowStart, cal);
    const std::optional<int> dueNumber = startNumber && dueDay ? engine.dayNumber(*dueDay, cal) : std::nullopt;
    const bool numbered = startNumber && reads.places && !reads.places->numbers.empty();

    auto score = [&](Date day, int place) {
        const double rem = reads.remaining->atOr(place, day, 0.0);
        const double cap = reads.paced->atOr(place, day, 1.0);
        // The free share counts the room to the nearest whole hour: its minutes follow every other task's
        // booking, and a small edit anywhere would tip the choice of many days.
        const double wholeHours = std::round(rem / 3600.0) * 3600.0;
        // The share weighs up to about 100 points: 5000 seconds left rounds to 3600, and over a
        // capacity of 14400 that is 0.25, or 25 points. A capacity below one second is not used as
        // a divisor.
        const double share = cap >= 1.0 ? wholeHours / cap : wholeHours;
        const double fit = rem >= length ? 20.0 : rem >= shortest ? 10.0 : -40.0;
        std::optional<int> number;
        if (numbered && place >= 0)
            number = reads.places->numbers[static_cast<std::size_t>(place)];
        else if (startNumber)
            number = engine.dayNumber(day, cal);
        // Each day further from the window start costs half a point, which mostly settles near
        // ties in favour of earlier days.
        const int index = number ? *number - *startNumber : engine.dayCount(windowStart, day, cal);
        double dueTerm = 0.0;
        double closeness = 0.0;
        if (dueDay) {
            // Counts days left until due: positive before it, zero on the due day, negative once
            // the day is late.
            const int k = number && dueNumber ? *dueNumber - *number : engine.dayCount(day, *dueDay, cal);
            if (k == 1) {
                dueTerm = -3.0;
            } else if (k == 0) {
                dueTerm = -10.0;
            } else if (k < 0) {
                // Late days lose 200 points per day from the window start, so an overdue task is
                // drawn to the front of the window; the first day loses nothing.
                dueTerm = -200.0 * index;
                const double used = std::max(0.0, reads.usedFree->atOr(place, day, 0.0));
                // Without a free-time entry the ceiling is derived from the paced capacity: 14400
                // gives 24000.
                const double ceiling = reads.free->at(place, day).value_or(cap > 0.0 ? cap / 0.6 : 0.0);
                bool room = std::max(0.0, ceiling - used) >= length;
                // All used time is charged against the longest stretch, wherever it was booked: a
                // stretch of 5400 with 2700 used has no room for 3600.
                if (const auto longest = reads.longest->at(place, day))
                    room = room && std::max(0.0, *longest - used) >= length;
                if (!room)
                    dueTerm -= 1000000.0;
            }
        } else if (!holding.empty()) {
            int nearest = std::numeric_limits<int>::max();
            for (Date held : holding)
                nearest = std::min(nearest, std::abs(engine.dayCount(day, held, cal)));
            // Applies only to tasks without a due day. A held day or its direct neighbour costs
            // nothing, a gap of two days costs 12, three costs 24, and four or more stay at 36.
            closeness = -12.0 * std::min(3, std::max(0, nearest - 1));
        }
        return fit + 100.0 * share - 0.5 * index + dueTerm + closeness;
    };

    std::optional<Date> best;
    double bestScore = 0.0;
    for (std::size_t i = 0; i < days.size(); ++i) {
        const Date day = days[i];
        const double s = score(day, dayPlaces ? (*dayPlaces)[i] : reads.place(day));
        // Ties go to the day listed first, so the caller's order of days matters.
        if (!best || s > bestScore) {
            best = day;
            bestScore = s;
        }
    }
    return best;
}

// An empty result means no cap, which differs from a cap of zero. A negative cap is logged but
// returned unchanged; the two methods below treat it as zero themselves.
std::optional<double> WeeklyPacingEngine::effortCap(const TaskMeta* meta, Date day) const
{
    if (!meta)
        return std::nullopt;
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    const auto cap = meta->effortCapSeconds(day, cal);
    if (cap && *cap < 0.0)
        pacingLogger().info("effortCap: negative cap %{public}fs on day %{public}s treated as zero (corrupt input)", *cap,
                            cal.dayKey(day));
    return cap;
}

std::optional<double> WeeklyPacingEngine::remainingEffortCap(Date day, const TaskMeta* meta,
                                                             const DayMap& taskDaySeconds) const
{
    const auto cap = effortCap(meta, day);
    if (!cap)
        return std::nullopt;
    // Floored at zero, so a cap of 3600 with 4500 already placed leaves 0 rather than a negative
    // allowance.
    return std::max(*cap - entryOr(taskDaySeconds, day, 0.0), 0.0);
}

// Takes the first match in the order given, without sorting. A day missing from the capacity map
// counts as full, and the effort cap is tested as a whole, without subtracting time already
// placed.
std::optional<Date> WeeklyPacingEngine::firstDayWithRoom(const std::vector<Date>& days, const DayMap& capacity,
                                                         const TaskMeta* meta) const
{
    for (Date day : days) {
        if (!(entryOr(capacity, day, 0.0) > 0.0))
            continue;
        const auto cap = effortCap(meta, day);
        if (cap && !(*cap > 0.0))
            continue;
        return day;
    }
    return std::nullopt;
}

}  // namespace mirn
