/*
 * Spreads the hours allocated to projects over the days of a planning window and reports what
 * could not be placed or lands after a deadline. sweep builds one state per day, turns allocations
 * into serving counts, then books project by project; later passes level the load, top up
 * shortfalls and put other projects on empty days. Bookings are tested with fits and then written
 * to a shared SweepState, whose day totals, block lists and per-project hours must stay in step.
 * Project order matters, since earlier bookings use up room that later ones are tested against.
 */
#include "scheduling/HorizonAllocator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirn {

namespace {

// Whole counts from hours that may be absurdly large; a window never needs more than this many servings.
int sweepCount(double value)
{
    constexpr double kMaxServings = 100000.0;
    // Written as a negated comparison so that NaN also gives 0.
    if (!(value > 0.0))
        return 0;
    // The cap comes before the cast because converting a double outside the range of int is
    // undefined. The cast drops any fraction, so callers round first.
    return static_cast<int>(std::min(value, kMaxServings));
}

// Turns hours worked into weighted hours along a line that changes slope at two knees, each
// segment starting where the previous one ended so there is no jump. With knees 2 and 4 and rates
// 1.5 and 2, 5 hours become 2 + 2 * 1.5 + 1 * 2 = 7.
double sweepFatigueHours(double x, const HorizonAllocatorParameters& p)
{
    const double y = std::max(x, 0.0);
    const double k1 = p.fatigueFirstKnee;
    const double k2 = p.fatigueSecondKnee;
    if (y <= k1)
        return y;
    if (y <= k2)
        return k1 + (y - k1) * p.fatigueMidRate;
    return k1 + (k2 - k1) * p.fatigueMidRate + (y - k2) * p.fatigueLateRate;
}

// Looks up without inserting, so a project with no entry reads as 0 hours and the map stays
// unchanged.
double sweepAllocation(const HorizonAllocator::HoursMap& allocations, const QString& id)
{
    const auto it = allocations.find(id);
    return it == allocations.end() ? 0.0 : it->second;
}

const HorizonAllocator::DayState* sweepDay(const HorizonAllocator::SweepState& state, int day)
{
    const auto it = state.dayStates.find(day);
    return it == state.dayStates.end() ? nullptr : &it->second;
}

// Adds (or with a negative amount takes) hours of a project on a day, dropping a day entry that falls to
// epsilon or below.
void sweepAdjustPlaced(HorizonAllocator::ProjectDays& placed, const QString& id, int day, double hours, double epsilon)
{
    // The lookup creates an entry for the project if there is none, and erasing its last day
    // leaves an empty map behind. sweep drops those empty entries before returning.
    auto& days = placed[id];
    days[day] += hours;
    // A rounding residue left after taking hours away would otherwise still count as a placed day
    // and distort the last-day checks in sweep.
    if (hours < 0.0 && days[day] <= epsilon)
        days.erase(day);
}

// Updates the day totals, the block list and the placed hours together, without testing limits or
// setting finish marks. Callers run fits first, and levelDays reverses these same steps when it
// undoes a trial.
void sweepBookBlock(HorizonAllocator::SweepState& state, HorizonAllocator::DayState& st, int day,
                    const HorizonAllocator::DerivedProject& project, double hours, double epsilon)
{
    st.used += hours;
    st.novelUsed += project.novelFraction * hours;
    st.blocks.push_back({project.project.id, hours, project.project.cognitiveLoad});
    sweepAdjustPlaced(state.placed, project.project.id, day, hours, epsilon);
}

}  // namespace

// A project can own several blocks on one day, for example after topUp, so the blocks are summed
// rather than the first match returned.
double HorizonAllocator::DayState::hours(const QString& projectID) const
{
    double sum = 0.0;
    for (const Block& block : blocks)
        if (block.projectID == projectID)
            sum += block.hours;
    return sum;
}

// Counts distinct ids, so a second block of the same project does not use up another place in the
// project limit of fits.
int HorizonAllocator::DayState::projectCount() const
{
    std::set<QString> ids;
    for (const Block& block : blocks)
        ids.insert(block.projectID);
    return static_cast<int>(ids.size());
}

// Aims for servings near serveTarget, raised to the count that dayMax requires and finally capped
// so that servings do not drop below serveMin. With serveMin 1, serveTarget 2 and dayMax 4, 5
// hours give a cap of 5, a need of 2 and a target of 3, so the result is 3. The cap wins any
// conflict, but hours above epsilon yield at least 1.
int HorizonAllocator::servingCount(double hours, const HorizonAllocatorParameters& p)
{
    if (!(hours > p.epsilon))
        return 0;
    // Epsilon keeps a quotient that lands a hair below a whole number from losing a serving; the
    // next line subtracts it so a hair above does not add one.
    const int byMinimum = std::max(1, sweepCount(std::floor(hours / p.serveMin + p.epsilon)));
    const int byMaximum = sweepCount(std::ceil(hours / p.dayMax - p.epsilon));
    const int byTarget = sweepCount(std::round(hours / p.serveTarget));
    return std::min(byMinimum, std::max({1, byMaximum, byTarget}));
}

double HorizonAllocator::placedHours(const ProjectDays& placed, const QString& projectID)
{
    double sum = 0.0;
    if (const auto it = placed.find(projectID); it != placed.end())
        for (const auto& entry : it->second)
            sum += entry.second;
    return sum;
}

// Prices a whole day: blocks run from the heaviest load down, are cut into equal pieces, and each
// piece costs its load times the rise in weighted fatigue. With a knee at 2, a rate of 1.5 after
// it and a recovery of 0.5, pieces of 2 and 1 hours at load 1 cost 2 and then 2.75 - 1.5 = 1.25.
// The list is taken by value because it gets sorted.
double HorizonAllocator::cognitiveUnits(std::vector<Block> blocks, const HorizonAllocatorParameters& p)
{
    std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
        if (a.load != b.load)
            return a.load > b.load;
        // Breaking ties by id makes the cost of two equally loaded projects independent of which
        // was booked first.
        return a.projectID < b.projectID;
    });
    double phi = 0.0;
    double cost = 0.0;
    bool first = true;
    for (const Block& block : blocks) {
        if (block.hours <= p.epsilon)
            continue;
        // The piece length limit is serveMax, but never below one quantum. A 5 hour block with a
        // limit of 2 becomes three pieces of 5/3 hours, while exactly 4 hours stay at two thanks
        // to epsilon.
        const int pieces = std::max(1, sweepCount(std::ceil(block.hours / std::max(p.quantum, p.serveMax) - p.epsilon)));
        const double piece = block.hours / pieces;
        for (int i = 0; i < pieces; ++i) {
            // A break lies before every piece but the first of the day, also between blocks of
            // different projects. Recovery cannot take fatigue below zero.
            if (!first)
                phi = std::max(0.0, phi - p.breakRecovery * p.breakMin);
            cost += block.load * (sweepFatigueHours(phi + piece, p) - sweepFatigueHours(phi, p));
            phi += piece;
            first = false;
        }
    }
    return cost;
}

// Tests whether x more hours of a project can go on a day, without changing the state. The simple
// limits come first and the cost calculation last, as it copies and sorts the day's blocks.
bool HorizonAllocator::fits(const SweepState& state, int day, const DerivedProject& project, bool finishing,
                            double x, const HorizonAllocatorParameters& p)
{
    const DayState* st = sweepDay(state, day);
    if (!st)
        return false;
    // Like the other limits here, this is phrased so that a NaN fails the test instead of passing
    // it.
    if (!(st->capacity + p.epsilon >= st->used + x))
        return false;
    const double h = st->hours(project.project.id);
    if (!(p.dayMax + p.epsilon >= h + x))
        return false;
    // The minimum serving applies just to a project's first hours on a day. Adding to hours
    // already there may be smaller, and so may a finishing serving.
    if (!finishing && h <= p.epsilon && x < p.serveMin - p.epsilon)
        return false;
    if (!(project.novelFraction * x + st->novelUsed <= st->novelCap + p.epsilon))
        return false;
    const auto marks = state.finishMarks.find(day);
    // A day holds one project, or two when this serving finishes its project or the day already
    // carries a finish mark. Hours for a project that is already on the day do not raise the
    // count.
    const int limit = finishing || (marks != state.finishMarks.end() && !marks->second.empty()) ? 2 : 1;
    if (st->projectCount() + (h <= p.epsilon ? 1 : 0) > limit)
        return false;
    // The new block may sort ahead of existing ones and change what they cost, so the whole day is
    // priced again rather than adding a cost for x alone.
    std::vector<Block> blocks = st->blocks;
    blocks.push_back({project.project.id, x, project.project.cognitiveLoad});
    return cognitiveUnits(std::move(blocks), p) <= st->cuBudget + p.epsilon;
}

// Books without testing, so fits must have passed for the same day and hours.
void HorizonAllocator::commitServing(SweepState& state, int day, const DerivedProject& project, bool finishing,
                                     double x, const HorizonAllocatorParameters& p)
{
    const auto it = state.dayStates.find(day);
    if (it == state.dayStates.end())
        return;
    sweepBookBlock(state, it->second, day, project, x, p.epsilon);
    // The mark is also set when this booking brings the placed total to the remaining hours, even
    // if the caller did not pass finishing. That is why the total is read after the block is
    // booked.
    if (finishing
        || std::abs(placedHours(state.placed, project.project.id) - project.project.remainingHours) < p.epsilon)
        state.finishMarks[day].insert(project.project.id);
}

// Lower scores are better. Projects already on the day, its fill level and a late position raise
// the score, and a weekday among the project's previous anchors lowers it. A day without state
// scores infinity.
double HorizonAllocator::dayScore(const SweepState& state, int day, const DerivedProject& project, int openCount,
                                  int dayStart, int dayEnd, const AllocatorInput& input)
{
    const HorizonAllocatorParameters& p = input.parameters;
    const DayState* st = sweepDay(state, day);
    if (!st)
        return std::numeric_limits<double>::infinity();
    // A day with no capacity counts as full, which also avoids dividing by zero.
    const double level = st->capacity > p.epsilon ? st->used / st->capacity : 1.0;
    double score = p.mixPenalty * st->projectCount() + level;
    const int length = dayEnd - dayStart;
    // The penalty grows evenly from 0 on the first day to latePenalty on the last. In a 7 day
    // window the fourth day gets 3/6 of it. The length test keeps the divisor above zero.
    if (openCount >= 2 && length >= 2)
        score += (day - dayStart) * p.latePenalty / (length - 1);
    const auto anchors = input.previousAnchorWeekdays.find(project.project.id);
    if (anchors != input.previousAnchorWeekdays.end()) {
        const int weekday = input.calendar.weekday(input.calendar.addingDays(day, input.today));
        if (anchors->second.count(weekday))
            score -= p.hysteresisBonus;
    }
    return score;
}

// Tries to place all hours in n equal servings, then in fewer and larger ones down to m. For 6
// hours with n 3 and m 2 it tries 3 times 2 hours, then 2 times 3 hours. On success the bookings
// stay in state; on failure state is as it was on entry.
bool HorizonAllocator::placeServings(const DerivedProject& project, int n, int m, bool finishing, Reach reach,
                                     double hours, SweepState& state, bool severalProjects,
                                     const std::vector<int>& openDays, int dayStart, int dayEnd,
                                     const AllocatorInput& input)
{
    const HorizonAllocatorParameters& p = input.parameters;
    const int openCount = static_cast<int>(openDays.size());
    if (n < m)
        return false;
    while (true) {
        // The single-project branch commits while it is still choosing, so a failed attempt can
        // leave partial bookings that have to be undone.
        const SweepState snapshot = state;
        const double size = hours / n;
        bool booked = false;
        if (severalProjects) {
            // With several projects the servings take the earliest run of n neighbouring entries
            // in openDays. Neighbours there can be further apart on the calendar, because days
            // without hours are not listed.
            for (int j = 0; n >= 1 && j + n <= openCount && !booked; ++j) {
                const auto first = openDays.begin() + j;
                const auto last = first + n;
                if (!std::all_of(first, last, [&](int d) { return reach.admits(d); }))
                    continue;
                // The whole run is tested before anything is committed. This works because the
                // limits in fits are per day and the run uses each day once.
                if (!std::all_of(first, last, [&](int d) { return fits(state, d, project, finishing, size, p); }))
                    continue;
                for (auto it = first; it != last; ++it)
                    commitServing(state, *it, project, finishing, size, p);
                booked = true;
            }
        } else {
            // Without repeats, n servings really land on n different days.
            std::set<int> chosen;
            booked = true;
            for (int k = 0; k < n; ++k) {
                std::optional<int> best;
                double bestScore = 0.0;
                for (int d : openDays) {
                    if (chosen.count(d) || !reach.admits(d) || !fits(state, d, project, finishing, size, p))
                        continue;
                    // Scored afresh for each serving, since earlier commits may have changed the
                    // finish marks and day totals.
                    const double score = dayScore(state, d, project, openCount, dayStart, dayEnd, input);
                    // The strict comparison lets the earlier entry of openDays win a tie.
                    if (!best || score < bestScore) {
                        best = d;
                        bestScore = score;
                    }
                }
                if (!best) {
                    booked = false;
                    break;
                }
                chosen.insert(*best);
                commitServing(state, *best, project, finishing, size, p);
            }
        }
        if (booked)
            return true;
        state = snapshot;
        --n;
        if (n < m)
            return false;
    }
}

// Capacity is floored at epsilon to avoid dividing by zero, and a day without state reads as level
// 0.
double HorizonAllocator::dayLevel(const SweepState& state, int day, const HorizonAllocatorParameters& p)
{
    const DayState* st = sweepDay(state, day);
    return st ? st->used / std::max(st->capacity, p.epsilon) : 0.0;
}

std::vector<int> HorizonAllocator::busyDays(const SweepState& state, const std::vector<int>& openDays,
                                            const HorizonAllocatorParameters& p)
{
    std::vector<int> busy;
    for (int d : openDays)
        if (const DayState* st = sweepDay(state, d); st && st->used > p.epsilon)
            busy.push_back(d);
    return busy;
}

namespace {

// Gap between the highest and lowest level among days that have bookings. Empty days are left out,
// so one busy day or none gives 0.
double sweepSpread(const HorizonAllocator::SweepState& state, const std::vector<int>& openDays,
                   const HorizonAllocatorParameters& p)
{
    const std::vector<int> busy = HorizonAllocator::busyDays(state, openDays, p);
    if (busy.empty())
        return 0.0;
    double high = -std::numeric_limits<double>::infinity();
    double low = std::numeric_limits<double>::infinity();
    for (int d : busy) {
        const double level = HorizonAllocator::dayLevel(state, d, p);
        high = std::max(high, level);
        low = std::min(low, level);
    }
    return high - low;
}

}  // namespace

// Each round tries to move one block from the fullest to the least full busy day, smallest block
// first, and keeps the move if the overall spread shrinks. Days without bookings are not targets,
// and with several projects nothing is moved, which preserves their runs of days.
void HorizonAllocator::levelDays(bool severalProjects, SweepState& state, const HorizonAllocatorParameters& p,
                                 const std::vector<int>& openDays, const std::vector<DerivedProject>& live)
{
    if (severalProjects)
        return;
    for (int round = 0; round < p.sweepMax; ++round) {
        const std::vector<int> busy = busyDays(state, openDays, p);
        if (busy.size() < 2)
            return;
        int full = busy.front();
        int empty = busy.front();
        for (int d : busy) {
            if (dayLevel(state, d, p) > dayLevel(state, full, p))
                full = d;
            if (dayLevel(state, d, p) < dayLevel(state, empty, p))
                empty = d;
        }
        const double spread = dayLevel(state, full, p) - dayLevel(state, empty, p);
        if (spread <= p.levelTolerance)
            return;
        DayState& fullState = state.dayStates[full];
        // A copy is walked because trials erase from and append to the day's own list.
        std::vector<Block> blocks = fullState.blocks;
        std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.hours < b.hours; });
        bool moved = false;
        for (const Block& block : blocks) {
            const auto owner = std::find_if(live.begin(), live.end(), [&](const DerivedProject& project) {
                return project.project.id == block.projectID;
            });
            if (owner == live.end())
                continue;
            const DerivedProject& project = *owner;
            DayState& emptyState = state.dayStates[empty];
            if (emptyState.hours(project.project.id) > p.epsilon)
                continue;
            const double h = block.hours;
            // Exact comparison of the doubles works here because h was copied from this very
            // block.
            const auto same = std::find_if(fullState.blocks.begin(), fullState.blocks.end(), [&](const Block& b) {
                return b.projectID == block.projectID && b.hours == h;
            });
            if (same != fullState.blocks.end())
                fullState.blocks.erase(same);
            // The hours leave the source day before the trial, so that sweepSpread sees both days
            // as they would be after the move.
            fullState.used -= h;
            fullState.novelUsed -= project.novelFraction * h;
            sweepAdjustPlaced(state.placed, project.project.id, full, -h, p.epsilon);
            if (fits(state, empty, project, false, h, p)) {
                sweepBookBlock(state, emptyState, empty, project, h, p.epsilon);
                // Demanding a real drop keeps a block from moving back and forth for a
                // rounding-sized gain.
                if (sweepSpread(state, openDays, p) < spread - p.epsilon) {
                    moved = true;
                    break;
                }
                emptyState.used -= h;
                emptyState.novelUsed -= project.novelFraction * h;
                // sweepBookBlock appended the trial block last, so removing the last element takes
                // out exactly that one.
                emptyState.blocks.pop_back();
                sweepAdjustPlaced(state.placed, project.project.id, empty, -h, p.epsilon);
            }
            // Reached when the block did not fit or the move did not help, so the source day gets
            // its hours back before the next candidate.
            fullState.used += h;
            fullState.novelUsed += project.novelFraction * h;
            fullState.blocks.push_back(block);
            sweepAdjustPlaced(state.placed, project.project.id, full, h, p.epsilon);
        }
        // With nothing moved, another round would see the same levels and fail the same way.
        if (!moved)
            return;
    }
}

// Adds missing hours to days where the project already has some, in whole quanta and without
// opening new days. Projects compete for the same room, so the order from sortByUrgency decides
// who gets it.
void HorizonAllocator::topUp(const std::vector<DerivedProject>& live, const HoursMap& allocations, SweepState& state,
                             const HorizonAllocatorParameters& p)
{
    std::vector<DerivedProject> ordered = live;
    sortByUrgency(ordered);
    for (const DerivedProject& project : ordered) {
        const QString& id = project.project.id;
        double shortBy = sweepAllocation(allocations, id) - placedHours(state.placed, id);
        // A shortfall below one quantum cannot be booked here and is left as it is.
        if (!(shortBy > p.quantum - p.epsilon))
            continue;
        // The day numbers are copied because commitServing writes to the map they come from.
        std::vector<int> days;
        if (const auto it = state.placed.find(id); it != state.placed.end())
            for (const auto& entry : it->second)
                days.push_back(entry.first);
        for (int d : days) {
            if (!(shortBy > p.quantum - p.epsilon))
                break;
            const DayState* st = sweepDay(state, d);
            if (!st)
                continue;
            const double h = st->hours(id);
            const double room = st->capacity - st->used;
            // With quantum 0.5, 1.75 hours left under dayMax, 3 hours of room and 1.3 hours short,
            // this gives floor(2.6) = 2 quanta, or 1 hour. If that amount fails fits, no smaller
            // one is tried on this day.
            const double c = std::floor(std::min({p.dayMax - h, room, shortBy}) / p.quantum + p.epsilon);
            if (c <= 0.0)
                continue;
            const double x = c * p.quantum;
            if (fits(state, d, project, false, x, p)) {
                commitServing(state, d, project, false, x, p);
                shortBy -= x;
            }
        }
    }
}

// Gives days that are still empty to projects outside the live list. A day stops being empty with
// its first booking, so it takes at most one such serving.
void HorizonAllocator::fillIdleDays(const std::vector<DerivedProject>& live, const std::vector<DerivedProject>& all,
                                    const HorizonAllocatorParameters& p, int dayStart, int dayEnd,
                                    const std::vector<int>& openDays, SweepState& state)
{
    std::set<QString> liveIDs;
    for (const DerivedProject& project : live)
        liveIDs.insert(project.project.id);
    std::vector<DerivedProject> idle;
    for (const DerivedProject& project : all)
        if (!liveIDs.count(project.project.id) && project.project.remainingHours > p.epsilon)
            idle.push_back(project);
    sortByDayOrder(idle, dayEnd);
    for (const DerivedProject& project : idle) {
        // The wish is limited to demandRate even when more hours remain, and a negative rate
        // becomes 0.
        double want = std::max(std::min(project.project.remainingHours, project.demandRate), 0.0);
        if (want <= p.serveMin - p.epsilon)
            continue;
        // A project with a deadline and a plan day at or beyond the window end may use any open
        // day; others stop at their plan day, or at the first day of the window if that is later.
        const bool everywhere = project.deadlineDayIndex > 0 && project.planDayIndex >= dayEnd;
        const int lastDay = std::max(project.planDayIndex, dayStart);
        for (int d : openDays) {
            if (!(want > p.serveMin - p.epsilon))
                break;
            const DayState* st = sweepDay(state, d);
            if ((!everywhere && d > lastDay) || !st || st->used > p.epsilon)
                continue;
            double q = std::floor(std::min({st->capacity, p.dayMax, want}) / p.quantum + p.epsilon) * p.quantum;
            // Steps down one quantum at a time because a smaller serving may still meet the
            // cognitive or novelty limits, but not below the minimum serving.
            while (q >= p.serveMin - p.epsilon) {
                if (fits(state, d, project, false, q, p)) {
                    commitServing(state, d, project, false, q, p);
                    want -= q;
                    break;
                }
                q -= p.quantum;
            }
        }
    }
}

HorizonAllocator::SweepResult HorizonAllocator::sweep(const AllocatorInput& input, int dayStart, int dayEnd,
                                                      const std::vector<DerivedProject>& allProjects,
                                                      const std::vector<DerivedProject>& liveProjects,
                                                      const HoursMap& allocations)
{
    const HorizonAllocatorParameters& p = input.parameters;
    SweepResult result;
    // An empty window, or one that reaches outside the supplied days, gives an empty result.
    if (dayStart == dayEnd || dayStart < 0 || static_cast<int>(input.days.size()) < dayEnd)
        return result;

    SweepState state;
    std::vector<int> openDays;
    for (int d = dayStart; d < dayEnd; ++d) {
        const AllocatorDay& day = input.days[static_cast<std::size_t>(d)];
        // Days without project hours get a state too, but stay out of openDays. That list is in
        // ascending order, which the run search and the tie-breaks rely on.
        state.dayStates[d] = DayState{day.projectHours, day.cuBudget, day.novelHours, 0.0, 0.0, {}};
        if (day.projectHours > p.epsilon)
            openDays.push_back(d);
    }
    const int openCount = static_cast<int>(openDays.size());

    std::vector<DerivedProject> live;
    for (const DerivedProject& project : liveProjects)
        if (sweepAllocation(allocations, project.project.id) > p.epsilon)
            live.push_back(project);
    sortByDayOrder(live, dayEnd);
    // Counts the live projects passed in, including any without an allocation that were filtered
    // out above.
    const bool severalProjects = liveProjects.size() >= 2;

    std::map<QString, int> counts;
    long long total = 0;
    for (const DerivedProject& project : live) {
        const int count = servingCount(sweepAllocation(allocations, project.project.id), p);
        counts[project.project.id] = count;
        total += count;
    }
    // More servings than open days: the days are shared in proportion to allocated hours. For
    // allocations 6, 3 and 3 on 5 days the shares are 2.5, 1.25 and 1.25, giving counts 2, 1 and 1
    // and one spare day for the project that sortRemainders puts first.
    if (openCount > 0 && openCount < total) {
        double sum = 0.0;
        for (const DerivedProject& project : live)
            sum += sweepAllocation(allocations, project.project.id);
        std::vector<std::pair<QString, double>> remainders;
        long long assigned = 0;
        for (const DerivedProject& project : live) {
            const double a = sweepAllocation(allocations, project.project.id);
            const double share = sum > p.epsilon ? a * openCount / sum : 0.0;
            const int count = std::max(1, sweepCount(std::floor(share)));
            counts[project.project.id] = count;
            assigned += count;
            remainders.emplace_back(project.project.id, share - std::floor(share));
        }
        // Can be zero or negative, because every project was given at least one serving even when
        // its share was below 1. The loop then hands out nothing.
        long long left = openCount - assigned;
        sortRemainders(remainders);
        for (const auto& pair : remainders) {
            if (left <= 0)
                break;
            ++counts[pair.first];
            --left;
        }
        for (const DerivedProject& project : live) {
            const double a = sweepAllocation(allocations, project.project.id);
            int& count = counts[project.project.id];
            // A proportional count may be too low for dayMax. With 9 hours and dayMax 4 it is
            // raised to 3, even if the counts then add up to more than the open days.
            count = std::max({1, count, sweepCount(std::ceil(a / p.dayMax - p.epsilon))});
        }
    }

    for (const DerivedProject& project : live) {
        const QString& id = project.project.id;
        const double a = sweepAllocation(allocations, id);
        if (a <= p.epsilon)
            continue;
        const double remaining = project.project.remainingHours;
        // True for a last remainder that is shorter than a minimum serving and fully covered by
        // the allocation. It lets fits waive the minimum and accept a second project on the day.
        const bool finishing = a >= remaining - p.epsilon && remaining < p.serveMin - p.epsilon;
        // Day ranges to try in order. A later one is used when the earlier ones placed nothing at
        // all.
        std::vector<Reach> reaches;
        if (project.deadlineDayIndex > 0 && project.planDayIndex >= dayEnd) {
            reaches.push_back({0, true});
        } else {
            const int f = std::max(project.planDayIndex, dayStart);
            reaches.push_back({f, false});
            if (project.deadlineDayIndex > f)
                reaches.push_back({std::max(project.deadlineDayIndex, dayStart), false});
            reaches.push_back({0, true});
        }
        const auto countIt = counts.find(id);
        const int n = std::min(std::max(1, countIt == counts.end() ? 1 : countIt->second), std::max(1, openCount));
        // Fewest servings that keep each within dayMax. If it exceeds n, placeServings fails at
        // once and the fallback below takes over.
        const int m = std::max(1, sweepCount(std::ceil(a / p.dayMax - p.epsilon)));
        for (std::size_t r = 0; r < reaches.size(); ++r) {
            const Reach& reach = reaches[r];
            if (placeServings(project, n, m, finishing, reach, a, state, severalProjects, openDays, dayStart, dayEnd,
                              input))
                break;
            // Whole quanta into the earliest days that still have room.
            double rest = a - placedHours(state.placed, id);
            for (int d : openDays) {
                if (!(rest > p.epsilon))
                    break;
                if (!reach.admits(d))
                    continue;
                if (severalProjects) {
                    const auto own = state.placed.find(id);
                    // Keeps the days of a project together when several compete: with its last
                    // hours on day 3 it may continue on day 4, but reaching day 5 ends the search.
                    if (own != state.placed.end() && !own->second.empty() && own->second.rbegin()->first + 1 < d)
                        break;
                }
                const DayState& st = state.dayStates[d];
                const double h = st.hours(id);
                double q = std::floor(std::min({st.capacity - st.used, p.dayMax - h, rest}) / p.quantum + p.epsilon)
                    * p.quantum;
                while (q >= p.serveMin - p.epsilon) {
                    if (fits(state, d, project, false, q, p)) {
                        commitServing(state, d, project, false, q, p);
                        rest -= q;
                        break;
                    }
                    q -= p.quantum;
                }
            }
            // A partial placement ends the attempts, because placeServings would book the full
            // allocation again on top of it.
            if (r + 1 == reaches.size() || placedHours(state.placed, id) > p.epsilon)
                break;
        }
        // Both notices reflect the state right after this project's own placement, before the
        // levelling and top-up passes run.
        const double placed = placedHours(state.placed, id);
        if (project.deadlineDayIndex < dayEnd) {
            const auto own = state.placed.find(id);
            if (own != state.placed.end() && !own->second.empty()
                && own->second.rbegin()->first > project.deadlineDayIndex)
                result.notices.push_back({AllocatorNoticeKind::lateRisk, id, placed, project.planningDeadline});
        }
        if (a - placed > p.epsilon)
            result.notices.push_back({AllocatorNoticeKind::unplaced, id, a - placed, std::nullopt});
    }

    // These passes run after all projects are booked. fillIdleDays comes last so that live
    // projects have first claim on the capacity.
    levelDays(severalProjects, state, p, openDays, liveProjects);
    topUp(liveProjects, allocations, state, p);
    fillIdleDays(liveProjects, allProjects, p, dayStart, dayEnd, openDays, state);

    for (auto it = state.placed.begin(); it != state.placed.end();) {
        if (it->second.empty())
            it = state.placed.erase(it);
        else
            ++it;
    }
    double high = -std::numeric_limits<double>::infinity();
    double low = std::numeric_limits<double>::infinity();
    for (const auto& entry : state.dayStates) {
        result.usedHours += entry.second.used;
        if (entry.second.used > p.epsilon && entry.second.capacity > p.epsilon) {
            const double ratio = entry.second.used / entry.second.capacity;
            high = std::max(high, ratio);
            low = std::min(low, ratio);
        }
    }
    // With no used day the limits keep their starting infinities, high stays below low, and the
    // spread is 0.
    result.levelSpread = high >= low ? high - low : 0.0;
    result.placed = std::move(state.placed);
    return result;
}

}  // namespace mirn
