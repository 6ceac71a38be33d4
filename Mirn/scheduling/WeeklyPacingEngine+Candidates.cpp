/*
 * Decides which days of a planning window may take a task and into how many sittings the task is
 * cut. candidateDays tries its sources in a fixed order and returns at the first that yields days:
 * a locked day, a locked or typed start, the strict day tests, the relaxed ones, and last any
 * usable day. spreadCandidates calls it a second time when a locked start would confine several
 * sittings to one day. sittingPlan then works from the number of candidates found. Window days are
 * expected as day starts, since they are looked up by exact value in maps and sets.
 */
#include "scheduling/WeeklyPacingEngine.h"

#include "model/SchedulingPreferencesSnapshot.h"
#include "scheduling/WeeklyPacingEngine+Internal.h"

#include <algorithm>
#include <cmath>

namespace mirn {

using namespace pacing_detail;
using platform::Date;

namespace {

bool candidatesContains(const std::vector<Date>& days, Date day)
{
    return std::find(days.begin(), days.end(), day) != days.end();
}

// 1. A locked day with room wins over everything else.
std::optional<Date> lockedDayWithRoom(const WeeklyPacingEngine& engine, const UnifiedTask& task,
                                      const std::vector<Date>& windowDays, const SchedulingPreferencesSnapshot& preferences,
                                      std::optional<bool> weekendOverride, const WeeklyPacingEngine::DayMap* capacity,
                                      const WeeklyPacingEngine::DayMap& stretch, double shortest)
{
    const auto locked = engine.lockedDayByTask.find(task.reminder()->calendarItemIdentifier);
    if (locked == engine.lockedDayByTask.end())
        return std::nullopt;
    const Date lockedDay = locked->second;
    // Without a capacity map no day is refused for lack of time; with one, a day missing from it
    // counts as full.
    const bool hasCapacity = !capacity || entryOr(*capacity, lockedDay, 0.0) > 0.0;
    if (!(candidatesContains(windowDays, lockedDay) && engine.isUsableDay(lockedDay, task, preferences, weekendOverride)
          && hasCapacity))
        return std::nullopt;
    // The longest free stretch is the better measure of room, so it is read before the day's
    // capacity.
    double room = kInfinity;
    if (const auto s = entryOf(stretch, lockedDay))
        room = *s;
    else if (capacity)
        room = entryOr(*capacity, lockedDay, kInfinity);
    const double need = engine.remainingDemandSeconds(*task.reminder(), task.meta().get());
    // A remainder shorter than the shortest sitting needs only its own length: with 1200 seconds
    // left and a shortest sitting of 1800, a room of 1200 is enough.
    if (room >= std::min(need, shortest))
        return lockedDay;
    return std::nullopt;
}

// 3. The day a locked start names, as does a time written in the task: the window day that holds it in
// its hours or while the person is awake, unless that day is set aside or (on a weekend the override
// shuts) closed. A typed time is its whole task and keeps a day closed since: the person moves it, not
// the plan. A lock stands on any day by itself; what is dealt here is the rest of its task, which a
// closed day cannot take.
std::optional<Date> lockedStartDay(const WeeklyPacingEngine& engine, Date lockedStart, const std::vector<Date>& windowDays,
                                   const SchedulingPreferencesSnapshot& preferences, std::optional<bool> weekendOverride,
                                   const std::set<Date>& setAside, const WeeklyPacingEngine::RunMemo::Window* window,
                                   const platform::Calendar& cal, bool typedTime)
{
    // The first day that holds the start settles the matter. If that day is set aside or closed,
    // the loop stops and no later day is tried.
    for (std::size_t i = 0; i < windowDays.size(); ++i) {
        const Date day = windowDays[i];
        const auto hours = window ? window->workWindows[i] : preferences.workWindow(day, cal);
        // Also a lock outside the day's hours names its day while the person is awake then.
        const double minute = (lockedStart - (window ? window->starts[i] : cal.startOfDay(day))) / 60.0;
        const bool awake = cal.isSameDay(lockedStart, day) && minute >= static_cast<double>(preferences.wakeMinute())
            && minute < static_cast<double>(preferences.bedMinute());
        if (!awake && (!hours || !(hours->start <= lockedStart && lockedStart < hours->end)))
            continue;
        if (!setAside.count(day)) {
            // On a weekend an override replaces the working hours: true opens the day even without
            // hours, false shuts it even for a typed time.
            if (weekendOverride && engine.isWeekendDay(day, cal)) {
                if (*weekendOverride)
                    return day;
            } else if ((typedTime && awake) || engine.hasWorkingHours(day, preferences, cal)) {
                return day;
            }
        }
        break;
    }
    return std::nullopt;
}

// 5./6. The strict and relaxed tests of a window day (by its place `i`), and the usable test the strand
// list reads.
struct CandidateDayTests {
    // These references point at the caller's objects, so the tests must not outlive the
    // candidateDays call that builds them.
    const WeeklyPacingEngine& engine;
    const UnifiedTask& task;
    const SchedulingPreferencesSnapshot& preferences;
    std::optional<bool> weekendOverride;
    const WeeklyPacingEngine::DayMap* capacity;
    const WeeklyPacingEngine::DayMap& stretch;
    const platform::Calendar& cal;
    const WeeklyPacingEngine::RunMemo::Window* window;
    const std::set<Date>& setAside;
    double shortest = 0.0;
    // The due day as written, which keeps a closed day usable. The moved day below only limits how
    // late a candidate may be.
    std::optional<Date> dueStart;
    std::optional<Date> dueDay;  // moved past set-aside days
    // Set only when `capacity` is not null, because relaxed dereferences the map on that condition
    // alone.
    bool floor = false;
    bool isLong = false;
    Date firstDay;
    // Set only together with a window, whose precomputed room per day then replaces the map
    // lookups.
    bool readRoom = false;
    // servesClosedDay on the window's day starts: the due date's day is the day that starts where it does.
    std::optional<Date> closedLock;
    // Answer of isTightForDue, asked at most once and only when a long task meets a day in its due
    // buffer.
    std::optional<bool> tight;
    // The first day of the due buffer (isInDueBuffer's), worked out at the first day asked: it is the
    // same for every day of the window.
    std::optional<Date> bufferStart;

    // Fields missing from this list keep their defaults until candidateDays fills them in, which
    // has to happen before the first test.
    CandidateDayTests(const WeeklyPacingEngine& pacing, const UnifiedTask& dayTask, const SchedulingPreferencesSnapshot& snapshot,
                      std::optional<bool> weekend, const WeeklyPacingEngine::DayMap* paced,
                      const WeeklyPacingEngine::DayMap& stretches, const platform::Calendar& calendar,
                      const WeeklyPacingEngine::RunMemo::Window* runWindow, const std::set<Date>& asideDays, double shortestSitting)
        : engine(pacing), task(dayTask), preferences(snapshot), weekendOverride(weekend), capacity(paced), stretch(stretches),
          cal(calendar), window(runWindow), setAside(asideDays), shortest(shortestSitting)
    {
    }

    bool isSetAside(Date day) const { return !setAside.empty() && setAside.count(day) > 0; }

    // With a run window the answer comes from facts stored by place, so `i` must be the place of
    // `day` in the window's days. A closed day is still usable when it holds the locked start in
    // its hours or is the due day, as in servesClosedDay.
    bool usable(std::size_t i, Date day) const
    {
        if (window) {
            if (window->open[i])
                return true;
            if (closedLock && preferences.isWithinWorkWindow(*closedLock, day, cal))
                return true;
            return dueStart && *dueStart == window->starts[i];
        }
        return engine.isUsableDay(day, task, preferences, weekendOverride);
    }

    // Turns away days that are set aside, unusable, after the moved due day or, under the floor,
    // without room for the shortest sitting.
    bool relaxed(std::size_t i, Date day) const
    {
        if (isSetAside(day) || !usable(i, day))
            return false;
        if (dueDay && day > *dueDay)
            return false;
        if (floor) {
            double room = 0.0;
            if (readRoom) {
                room = window->floorRoom[i];
            } else if (const auto s = entryOf(stretch, day)) {
                room = *s;
            } else {
                // Here a day missing from the map has no room at all, so it fails the floor for
                // any positive shortest sitting.
                room = entryOr(*capacity, day, 0.0);
            }
            if (!(room >= shortest))
                return false;
        }
        return true;
    }

    bool inDueBuffer(std::size_t i, Date day)
    {
        if (!dueDay)
            return false;
        if (!bufferStart) {
            // The buffer is 18 percent of the days up to the due day, rounded up and at least one:
            // a count of 10 gives ceil(1.8) = 2 days, a count of 3 gives 1. isInDueBuffer uses the
            // same formula, so the two must change together.
            const int n = std::max(1, engine.dayCount(firstDay, *dueDay, cal));
            const int buffer = std::max(1, static_cast<int>(std::ceil(0.18 * n)));
            bufferStart = cal.startOfDay(cal.addingDays(-buffer, cal.startOfDay(*dueDay)));
        }
        return (window ? window->starts[i] : cal.startOfDay(day)) >= *bufferStart;
    }

    // Adds one condition to relaxed, so each strict day is also a relaxed one: a long task stays
    // out of the days just before its due day unless time is tight.
    bool strict(std::size_t i, Date day)
    {
        if (!relaxed(i, day))
            return false;
        if (isLong && inDueBuffer(i, day)) {
            if (!tight)
                tight = engine.isTightForDue(task, firstDay, capacity);
            return *tight;
        }
        return true;
    }
};

}  // namespace

// Steps by calendar days and cuts to the day start again, so a change of clocks does not shift the
// result. A date too far out to be finite gives none.
std::optional<Date> WeeklyPacingEngine::windowDay(int i, const platform::Calendar& calendar, Date startDay)
{
    const Date moved = calendar.addingDays(i, startDay);
    if (!std::isfinite(moved.timeIntervalSinceReferenceDate()))
        return std::nullopt;
    return calendar.startOfDay(moved);
}

std::optional<Date> WeeklyPacingEngine::dueDate(const platform::Reminder& reminder) const
{
    std::optional<platform::Calendar> own;
    return dueDateIn(reminder, calendarIn(own));
}

bool WeeklyPacingEngine::isUsableDay(Date day, const UnifiedTask& task, const SchedulingPreferencesSnapshot& preferences,
                                     std::optional<bool> weekendOverride) const
{
    std::optional<platform::Calendar> own;
    const platform::Calendar& cal = calendarIn(own);
    // When an override is set, a weekend day's own hours are not consulted. A day shut by the
    // override can still pass through servesClosedDay below.
    if (weekendOverride && isWeekendDay(day, cal)) {
        if (*weekendOverride)
            return true;
    } else if (hasWorkingHours(day, preferences, cal)) {
        return true;
    }
    return servesClosedDay(day, task, preferences);
}

// A day without working time may still take the task that belongs to it: one whose locked start
// lies within that day's work window, or one due that day.
bool WeeklyPacingEngine::servesClosedDay(Date day, const UnifiedTask& task,
                                         const SchedulingPreferencesSnapshot& preferences) const
{
    std::optional<platform::Calendar> own;
    const platform::Calendar& cal = calendarIn(own);
    const TaskMeta* meta = task.meta().get();
    if (meta && meta->lockedStartTime() && preferences.isWithinWorkWindow(*meta->lockedStartTime(), day, cal))
        return true;
    const auto due = dueDate(*task.reminder());
    return due && cal.isSameDay(*due, day);
}

int WeeklyPacingEngine::minimumSittings(const TaskMeta* meta)
{
    if (!meta)
        return 1;
    // The total stored for the portions goes before the estimate when there is one.
    const double total = meta->portionTotalDuration().value_or(meta->estimatedDuration());
    const double remaining = total - meta->portionCompletedSeconds();
    if (!(remaining > 0.0))
        return 1;
    // Rounded up, since a part sitting still needs a place: 18000 seconds left with a longest
    // sitting of 7200 gives ceil(2.5) = 3.
    return std::max(1, boundedCount(std::ceil(remaining / bandLongest(meta))));
}

bool WeeklyPacingEngine::isInDueBuffer(Date day, std::optional<Date> dueDay, Date firstDay) const
{
    if (!dueDay)
        return false;
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    int n = dayCount(firstDay, *dueDay, cal);
    if (n < 1)
        n = 1;
    const int buffer = std::max(1, static_cast<int>(std::ceil(0.18 * n)));
    const Date bufferStart = cal.startOfDay(cal.addingDays(-buffer, cal.startOfDay(*dueDay)));
    // Only the lower edge is tested, so the due day itself and days after it count as within the
    // buffer too.
    return cal.startOfDay(day) >= bufferStart;
}

// A task without a due date is not tight, and one with fewer than three days to go is tight
// whatever the capacity. Otherwise the work left, plus half again, is held against the summed
// capacity: 10 hours left is tight against 14 hours and not against 15.
bool WeeklyPacingEngine::isTightForDue(const UnifiedTask& task, Date firstDay, const DayMap* capacity) const
{
    const auto due = dueDate(*task.reminder());
    if (!due)
        return false;
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    if (dayCount(firstDay, *due, cal) < 3)
        return true;
    const TaskMeta* meta = task.meta().get();
    const double total = totalDemandSeconds(*task.reminder(), meta);
    const double remaining = std::max(0.0, total - (meta ? meta->portionCompletedSeconds() : 0.0));
    if (!capacity)
        return false;
    double supply = 0.0;
    for (const auto& entry : *capacity)
        supply += entry.second;
    return remaining * 1.5 > supply;
}

// Returns the days in window order. `reads` carries values worked out beforehand for this task and
// replaces the matching lookups in its record, so it must belong to the same task. An empty result
// means that no day can take the task.
std::vector<Date> WeeklyPacingEngine::candidateDays(const UnifiedTask& task, const std::vector<Date>& windowDays,
                                                    const SchedulingPreferencesSnapshot& preferences,
                                                    std::optional<bool> weekendOverride, const DayMap* capacity,
                                                    const DayMap& stretch, bool fitLongestStretch,
                                                    bool widenForSittings, bool useLockedDay, bool useLockedStart,
                                                    const CandidateReads* reads) const
{
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    const QString& id = task.reminder()->calendarItemIdentifier;
    const TaskMeta* meta = task.meta().get();
    const double shortest = reads ? reads->shortest : bandShortest(meta);

    if (useLockedDay) {
        if (const auto lockedDay = lockedDayWithRoom(*this, task, windowDays, preferences, weekendOverride, capacity, stretch, shortest))
            return {*lockedDay};
    }

    // 2. Set-aside days.
    static const std::set<Date> kNone;
    // A reference either into the engine's table or to the shared empty set, so no set is copied
    // per call.
    const auto aside = setAsideDaysByTask.find(id);
    const std::set<Date>& setAside = aside == setAsideDaysByTask.end() ? kNone : aside->second;

    // The run's window, when these are its days, its preferences and its override: the day-level facts
    // are read by the day's place.
    const RunMemo::Window* window = nullptr;
    // Days and preferences are matched by address, not content. A caller that passes an equal copy
    // gets the same rules through the slower path by date.
    if (runMemo && runMemo->window && runMemo->window->days == &windowDays && runMemo->window->preferences == &preferences
        && runMemo->window->weekendOverride == weekendOverride && runMemo->holds(cal))
        window = &*runMemo->window;

    std::optional<Date> lockedStartTime = reads ? reads->lockedStart : meta ? meta->lockedStartTime() : std::nullopt;
    // Noted before the typed time is looked up: from here on it tells a time written in the task
    // from a lock, and lockedStartDay treats the two differently on closed days.
    const bool typedTime = !lockedStartTime;
    if (!lockedStartTime && meta && meta->isDoneAtByUser())
        lockedStartTime = task.doneAtStart(now(), cal);
    if (useLockedStart && lockedStartTime) {
        if (const auto day = lockedStartDay(*this, *lockedStartTime, windowDays, preferences, weekendOverride, setAside, window, cal,
                                            typedTime))
            return {*day};
    }

    CandidateDayTests tests(*this, task, preferences, weekendOverride, capacity, stretch, cal, window, setAside, shortest);
    // 4. The due day, moved past set-aside days.
    tests.dueStart = dueDayIn(*task.reminder(), cal);
    tests.dueDay = tests.dueStart;
    // Each step moves one day on: with Friday and Saturday set aside, a due day of Friday becomes
    // Sunday. The guard ends the walk after 3660 steps, and a step without a finite date ends it
    // with no due limit.
    for (int guard = 0; tests.dueDay && setAside.count(*tests.dueDay) && guard < 3660; ++guard)
        tests.dueDay = windowDay(1, cal, *tests.dueDay);
    // A task tied to a date is spared the room test, as its day is not open to choice.
    tests.floor = fitLongestStretch && capacity && !(reads ? reads->dateConstraint : task.hasDateConstraint(now(), cal));
    // Exactly two hours is not yet long; sittingPlan splits above the same limit.
    tests.isLong = reads ? reads->isLong : meta && meta->portionTotalDuration().value_or(meta->estimatedDuration()) > 7200.0;
    tests.firstDay = windowDays.empty() ? cal.startOfDay(now()) : windowDays.front();
    // The stored room per day fits only the very maps it was computed from, hence the comparison
    // by address.
    tests.readRoom = window && window->paced.map == capacity && window->stretch.map == &stretch;
    tests.closedLock = meta ? meta->lockedStartTime() : std::nullopt;

    std::vector<Date> result(windowDays.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < windowDays.size(); ++i)
        if (tests.strict(i, windowDays[i]))
            result[kept++] = windowDays[i];
    result.resize(kept);
    // Strict days can be too few for the sittings needed. With 3 needed, 2 strict and 4 relaxed
    // days, the 4 relaxed ones are taken.
    const int need = reads ? reads->minimumSittings : minimumSittings(meta);
    if (widenForSittings && static_cast<int>(result.size()) < need) {
        std::vector<Date> relaxed;
        for (std::size_t i = 0; i < windowDays.size(); ++i)
            if (tests.relaxed(i, windowDays[i]))
                relaxed.push_back(windowDays[i]);
        // Strict days are a subset of the relaxed ones, so a larger count means that days were
        // gained and none lost.
        if (relaxed.size() > result.size()) {
            pacingLogger().notice("pacing relax: polish id=%{public}s need=%{public}ld had=%{public}ld now=%{public}ld",
                                  id, need, static_cast<qint64>(result.size()), static_cast<qint64>(relaxed.size()));
            result = std::move(relaxed);
        }
    }
    if (!result.empty())
        return result;

    // 9. The strand list: every usable day that is not set aside.
    for (std::size_t i = 0; i < windowDays.size(); ++i)
        if (!tests.isSetAside(windowDays[i]) && tests.usable(i, windowDays[i]))
            result.push_back(windowDays[i]);
    // Neither the due day nor the room floor was asked for these days, so the list may hold days
    // after the due date or days that are nearly full.
    if (!result.empty()) {
        pacingLogger().debug("candidates(strand): '%{private}s' id=%{public}s days=%{public}ld/%{public}ld", task.title(),
                             id, static_cast<qint64>(result.size()), static_cast<qint64>(windowDays.size()));
        return result;
    }
    pacingLogger().info("candidates(none): '%{private}s' id=%{public}s no usable day in window; will surface as "
                        "couldn't-fit",
                        task.title(), id);
    return {};
}

// A locked start narrows candidateDays to its own day, which is too little for a task of several
// sittings. A second call without that step supplies the other days.
std::vector<Date> WeeklyPacingEngine::spreadCandidates(const UnifiedTask& task, const std::vector<Date>& windowDays,
                                                       const SchedulingPreferencesSnapshot& preferences,
                                                       std::optional<bool> weekendOverride, const DayMap& pacedSeconds,
                                                       const DayMap& longestFreeSeconds, bool fitLongestStretch,
                                                       bool widenForSittings, bool useLockedDay,
                                                       const CandidateReads* reads) const
{
    std::vector<Date> strict = candidateDays(task, windowDays, preferences, weekendOverride, &pacedSeconds,
                                             longestFreeSeconds, fitLongestStretch, widenForSittings, useLockedDay, true,
                                             reads);
    const TaskMeta* meta = task.meta().get();
    // Only a real lock counts here. A typed time holds the whole task, so its single day stays as
    // it is.
    const bool severalLocked = reads ? reads->minimumSittings >= 2 && reads->lockedStart
                                     : minimumSittings(meta) >= 2 && meta && meta->lockedStartTime();
    // If the single day came from the locked-day table, the second call finds it again and the
    // result stays one day.
    if (severalLocked && strict.size() == 1) {
        const std::vector<Date> relaxed = candidateDays(task, windowDays, preferences, weekendOverride, &pacedSeconds,
                                                        longestFreeSeconds, fitLongestStretch, widenForSittings,
                                                        useLockedDay, false, reads);
        // The locked day goes first and is not repeated, so the order is not by date: a lock on
        // Wednesday with Monday, Wednesday and Friday open gives Wednesday, Monday, Friday.
        std::vector<Date> result{strict.front()};
        for (Date day : relaxed)
            if (day != strict.front())
                result.push_back(day);
        return result;
    }
    return strict;
}

// Runs the full candidate search with both locks in force and gives the task's identifier only
// when it comes back empty.
std::optional<QString> WeeklyPacingEngine::zeroCandidateID(const UnifiedTask& task, const std::vector<Date>& windowDays,
                                                           const SchedulingPreferencesSnapshot& preferences,
                                                           std::optional<bool> weekendOverride, const DayMap* capacity,
                                                           const DayMap& stretch, bool fitLongestStretch,
                                                           bool widenForSittings) const
{
    if (candidateDays(task, windowDays, preferences, weekendOverride, capacity, stretch, fitLongestStretch,
                      widenForSittings, true, true)
            .empty())
        return task.id();
    return std::nullopt;
}

double WeeklyPacingEngine::sittingLength(const UnifiedTask& task) const
{
    const TaskMeta* meta = task.meta().get();
    const double total = totalDemandSeconds(*task.reminder(), meta);
    // A task shorter than the longest sitting is done in one piece; one without any demand gets
    // the shortest sitting as its length.
    return total > 0.0 ? std::min(bandLongest(meta), total) : bandShortest(meta);
}

// `base` is the number of sittings the work itself asks for, and `count` adds the extra ones
// requested. The plan is then cut to the number of candidate days, and extras that found no day
// are reported.
WeeklyPacingEngine::SittingPlan WeeklyPacingEngine::sittingPlan(const UnifiedTask& task, int candidateCount,
                                                                Date windowStart, const DayMap& capacity,
                                                                std::optional<Date> firstDay) const
{
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    const TaskMeta* meta = task.meta().get();
    const double total = totalDemandSeconds(*task.reminder(), meta);
    const int extras = meta ? static_cast<int>(std::min<qint64>(meta->extraSessionsRemaining(), 3660)) : 0;

    int count = 1;
    int base = 1;
    // Work of up to two hours stays in one sitting, and extra sittings do not raise its count.
    if (total > 7200.0) {
        double remaining = total;
        if (meta) {
            const double left = total - meta->portionCompletedSeconds();
            if (left >= 0.0)
                remaining = left;
        }
        const double longest = bandLongest(meta);
        const double shortest = bandShortest(meta);
        // A small remainder is raised to one shortest sitting, so that the division for the
        // maximum does not fall below one.
        remaining = std::max(remaining, shortest);
        // Days to the due date are counted from this anchor, the first day in the capacity map,
        // while the runway below starts at `firstDay` when that is given.
        const Date anchor = capacity.empty() ? windowStart : cal.startOfDay(capacity.begin()->first);
        const Date from = firstDay ? cal.startOfDay(*firstDay) : anchor;
        // The fewest sittings use the longest length, the most use the shortest: 21600 seconds
        // with limits of 3600 and 10800 gives 2 to 6.
        const int minCount = std::max(1, boundedCount(std::ceil(remaining / longest)));
        const int maxCount = std::max(1, boundedCount(std::floor(remaining / shortest)));
        const auto due = dueDate(*task.reminder());
        if (!due) {
            // Without a due date a sitting aims at 3.5 hours or the longest allowed, whichever is
            // less: 28800 seconds with a longest of 14400 gives ceil(2.29) = 3, where the minimum
            // would be 2.
            const int preferred = boundedCount(std::ceil(remaining / std::min(12600.0, longest)));
            base = std::min(std::max(minCount, preferred), maxCount);
            count = std::min(base + extras, maxCount);
        } else {
            const Date dueDay = cal.startOfDay(*due);
            const int daysToDue = std::max(1, dayCount(anchor, dueDay, cal));
            const int buffer = std::max(1, static_cast<int>(std::ceil(0.18 * daysToDue)));
            const Date target = cal.startOfDay(cal.addingDays(-buffer, dueDay));
            const int runway = std::max(1, dayCount(from, target, cal));
            const int paced = std::max(1, boundedCount(std::round(remaining / 7200.0)));
            // Two hours per sitting is the aim, held down by the days before the buffer. With
            // 21600 seconds left, a minimum of 2, a maximum of 6 and a runway of 2 days, the pace
            // of 3 drops to 2.
            base = std::min({std::max(minCount, paced), std::max(minCount, runway), maxCount});
            // Extras may reach into the buffer but not past one sitting per day to the due date: a
            // base of 2 with 2 extras and 10 days gives 4.
            count = std::max(base, std::min(base + extras, daysToDue));
        }
    }
    SittingPlan plan;
    // At least one sitting is planned unless there are no candidate days, which gives 0.
    plan.sittings = std::max(0, std::min(std::max(1, count), candidateCount));
    const int cut = std::max(1, count);
    const int kept = std::min(base, candidateCount);
    // Places go to the base sittings first and only the rest to extras. With a base of 3, 2 extras
    // and 4 candidates, one extra is granted and one reported as unplaced; with 2 candidates both
    // extras are reported, but not the missing base sitting.
    const int granted = std::max(0, plan.sittings - kept);
    plan.unplacedExtraSittings = std::min(std::max(0, cut - plan.sittings), std::max(0, extras - granted));
    return plan;
}

}  // namespace mirn
