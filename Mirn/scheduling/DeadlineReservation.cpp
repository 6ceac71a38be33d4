#include "scheduling/DeadlineReservation.h"

#include "scheduling/IDOrder.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

namespace mirn {

namespace {

using Date = platform::Date;
using Room = DeadlineReservation::Room;
using Task = DeadlineReservation::Task;

// A sliver this short is no time at all.
constexpr double kSliver = 1.0;
// The shortest sitting of a task's last minutes: the five minutes the plan's times keep to.
constexpr double kLastMinutes = 300.0;
// The longest task the free time on both sides of a held sitting is joined for.
constexpr double kScrapJoinedTask = 1800.0;
// Tasks due later that give up their kept time one at a time before the rest give it up at once.
constexpr int kSwapTries = 4;
// The most held tasks laid again, packed, before a task is let go, and the packings that met nobody
// after which no more are tried.
constexpr std::size_t kPackedTasks = 64;
constexpr int kFailedPackings = 8;
// The short tasks no sitting of other work moved for met, after which no more moves are tried.
constexpr int kFailedMoves = 8;
// The most held tasks a packing may move for work the plan on screen gives no time: new work, or work
// it let go, which laid again from another start would move the plan each time it is composed.
constexpr std::size_t kMovedForNewWork = 2;
// Over a plan on screen, the fewest held tasks laid again packed with one that would be let go, doubled
// until a packing meets them all.
constexpr std::size_t kFewPacked = 2;

// One stretch taken out of a day's free time, to give back when its task is let go.
struct Taken {
    std::size_t day = 0;
    Room list = Room::open;
    DateInterval piece;
};

struct HeldSitting {
    DeadlineReservation::Sitting sitting;
    std::size_t day = 0;
    bool ahead = false;  // counted against the day's limit
    std::vector<Taken> taken;
};

// Where a held sitting lies: its task, and its place among the task's sittings.
using SittingAt = std::pair<std::size_t, std::size_t>;

struct DayState {
    std::vector<DateInterval> lists[2];  // by Room
    double longest[2] = {0.0, 0.0};  // the longest stretch of each list longer than a sliver, else 0
    double used = 0.0;
    double usedAhead = 0.0;
    std::uint64_t changes = 0;  // counted with every change to the day's free time or sittings
    // The open sittings with free time on both sides, in task order, as of `scrapsAt` changes.
    std::vector<SittingAt> betweenScraps;
    std::optional<std::uint64_t> scrapsAt;
};

std::vector<DateInterval>& listOf(DayState& day, Room room) { return day.lists[static_cast<int>(room)]; }

// The parts of `free` before `deadline` (and from `from`).
std::vector<DateInterval> before(const std::vector<DateInterval>& free, Date deadline, Date from = Date::distantPast())
{
    std::vector<DateInterval> clipped;
    for (const DateInterval& stretch : free) {
        const Date start = std::max(stretch.start, from);
        const Date end = std::min(stretch.end, deadline);
        if (end - start > kSliver)
            clipped.push_back({start, end});
    }
    return clipped;
}

// The longest of the parts of `free` before `deadline` (and from `from`), without a list made
// for it: asked for each day, each room and each piece of tens of thousands of tasks.
double longestBefore(const std::vector<DateInterval>& free, Date deadline, Date from = Date::distantPast())
{
    double longest = 0.0;
    for (const DateInterval& stretch : free) {
        const double length = std::min(stretch.end, deadline) - std::max(stretch.start, from);
        if (length > kSliver)
            longest = std::max(longest, length);
    }
    return longest;
}

// The longest stretch of `free` longer than a sliver, else 0.
double longestStretch(const std::vector<DateInterval>& free)
{
    double longest = 0.0;
    for (const DateInterval& stretch : free) {
        if (const double length = stretch.duration(); length > kSliver)
            longest = std::max(longest, length);
    }
    return longest;
}

// After every change to a day's free time (and so to its sittings).
void refreshLongest(DayState& day)
{
    for (int room = 0; room < 2; ++room)
        day.longest[room] = longestStretch(day.lists[room]);
    ++day.changes;
}

// Takes [from, to) out of a sorted free list; answers the parts it took.
std::vector<DateInterval> cut(std::vector<DateInterval>& free, Date from, Date to)
{
    std::vector<DateInterval> kept;
    std::vector<DateInterval> taken;
    kept.reserve(free.size() + 1);
    for (const DateInterval& stretch : free) {
        if (!(stretch.start < to && from < stretch.end)) {
            kept.push_back(stretch);
            continue;
        }
        if (stretch.start < from)
            kept.push_back({stretch.start, from});
        taken.push_back({std::max(stretch.start, from), std::min(stretch.end, to)});
        if (to < stretch.end)
            kept.push_back({to, stretch.end});
    }
    free = std::move(kept);
    return taken;
}

// Puts a piece back into a sorted free list, joining it to its neighbours.
void giveBack(std::vector<DateInterval>& free, const DateInterval& piece)
{
    free.push_back(piece);
    std::sort(free.begin(), free.end(), [](const DateInterval& a, const DateInterval& b) { return a.start < b.start; });
    std::vector<DateInterval> joined;
    for (const DateInterval& stretch : free) {
        if (!joined.empty() && !(joined.back().end < stretch.start))
            joined.back().end = std::max(joined.back().end, stretch.end);
        else
            joined.push_back(stretch);
    }
    free = std::move(joined);
}

// How sittings are laid: on the day that holds least so far, where the slot scoring chooses; or packed, at
// the first free time of the earliest or of the latest day that holds them.
enum class Packing { none, earliest, latest };

class Reserver {
public:
    Reserver(const std::vector<DeadlineReservation::Day>& days, const std::vector<Task>& tasks,
             const DeadlineReservation::Chooser& choose, bool pastLimit)
        : days_(days), tasks_(tasks), choose_(choose), pastLimit_(pastLimit), state_(days.size()), held_(tasks.size()), holdersOn_(days.size()), need_(tasks.size(), 0.0)
    {
        for (std::size_t d = 0; d < days.size(); ++d) {
            listOf(state_[d], Room::open) = days[d].open;
            listOf(state_[d], Room::evening) = days[d].evening;
            refreshLongest(state_[d]);
        }
        firstOpenDaysEnd_ = endOfOpenDays(days, 2);
        for (std::size_t t = 0; t < tasks.size(); ++t) {
            need_[t] = std::max(0.0, tasks[t].owedSeconds);
            dueIndex_.push_back(dueIndexOf(tasks[t]));
            if (tasks[t].pastDue)
                overdueTasks_.push_back(t);
        }
    }

    DeadlineReservation::Result run()
    {
        std::vector<std::size_t> order(tasks_.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return dueFirst(a, b); });
        // The plan on screen first: each task keeps what of its time there is still free, so that an
        // edit moves no more than it must.
        // Every sitting kept before any rest after one: work the plan on screen packed without rests
        // stays as it was rather than pushed off by its neighbour's rest.
        noRests_ = true;
        for (const bool claims : {true, false}) {
            for (const std::size_t t : order) {
                if (tasks_[t].claimsFirst == claims)
                    keepPrevious(t);
            }
        }
        noRests_ = false;
        for (const std::size_t t : order)
            restAfterKept(t);
        std::vector<std::size_t> letGo;
        std::size_t k = 0;
        for (; k < order.size() && tasks_[order[k]].pastDue; ++k)
            holdOrLetGo(order, k, letGo);
        overdueRunsOnWhereRestsCrowd(order, k);
        for (; k < order.size(); ++k)
            holdOrLetGo(order, k, letGo);
        // What was let go still gets what time is left before its deadline, the longest owed last.
        // Each first where the plan on screen had it, so that the order they were let go in moves none.
        std::stable_sort(letGo.begin(), letGo.end(), [&](std::size_t a, std::size_t b) { return dueFirst(a, b); });
        for (const std::size_t t : letGo)
            keepPrevious(t);
        for (const std::size_t t : letGo)
            holdEverywhereOpen(t);
        return result(order, letGo);
    }

private:
    // The task at place `k` of the order gets what it owes before its due, moving others where that
    // meets it and loses no one, or is let go.
    void holdOrLetGo(const std::vector<std::size_t>& order, std::size_t k, std::vector<std::size_t>& letGo)
    {
        const std::size_t t = order[k];
        if (tasks_[t].pastDue && !(need_[t] > kSliver)) {
            // Held whole where the plan on screen had it, overdue work still goes before later work
            // that plan kept ahead of it: the plan on screen is kept only where it keeps that order. Not
            // cut into more sittings for it, though: going first by a few minutes so would move the plan
            // for little.
            laterWorkGivesWayTo(order, k, held_[t].size());
            return;
        }
        if (!(need_[t] > kSliver))
            return;
        holdEverywhereOpen(t);
        if (tasks_[t].pastDue)
            laterWorkGivesWayTo(order, k);
        // Work the plan on screen let go so that others are met is let go again unless free time holds
        // it: taking the time it left to others would move them, and it would most often be let go
        // again after all.
        const bool mayMoveOthers = !tasks_[t].letGoBefore;
        if (mayMoveOthers && need_[t] > kSliver && releaseKeptAfter(order, k)) {
            // Laid again from its previous times first, now that later work gave up its own.
            release(t);
            holdEverywhereOpen(t);
        }
        if (mayMoveOthers && need_[t] > kSliver)
            overdueMakesRoom(order, k);
        if (mayMoveOthers && need_[t] > kSliver)
            joinScrapsFor(t);
        if (mayMoveOthers && need_[t] > kSliver)
            moveSittingFor(t);
        if (mayMoveOthers && need_[t] > kSliver)
            packBefore(order, k);
        if (need_[t] > kSliver) {
            // What it held goes back: the tasks due after it may meet theirs with it.
            release(t);
            letGo.push_back(t);
        }
    }

    // Overdue work is owed now: where the rests after its sittings push some of it past the first two
    // open days, it is laid again there without them, one sitting running on into the next, when that
    // holds more of it in those days. Work the plan on screen already has stays where it is.
    void overdueRunsOnWhereRestsCrowd(const std::vector<std::size_t>& order, std::size_t overdueCount)
    {
        for (std::size_t at = 0; at < overdueCount; ++at) {
            if (!tasks_[order[at]].previous.empty())
                return;
        }
        std::vector<std::size_t> overdue;
        double soon = 0.0;
        double later = 0.0;
        for (std::size_t at = 0; at < overdueCount; ++at) {
            const std::size_t u = order[at];
            if (held_[u].empty())
                continue;
            overdue.push_back(u);
            const double before = heldBefore(u, firstOpenDaysEnd_);
            soon += before;
            later += heldBefore(u, days_.empty() ? firstOpenDaysEnd_ : days_.back().end) - before + need_[u];
        }
        if (!(later > kSliver))
            return;
        std::vector<std::vector<HeldSitting>> was;
        for (const std::size_t u : overdue)
            was.push_back(held_[u]);
        for (const std::size_t u : overdue)
            release(u);
        noRests_ = true;
        double soonWithout = 0.0;
        bool allHeld = true;
        for (const std::size_t u : overdue) {
            holdEverywhereOpen(u);
            soonWithout += heldBefore(u, firstOpenDaysEnd_);
            allHeld = allHeld && !(need_[u] > kSliver);
        }
        noRests_ = false;
        if (allHeld && soonWithout > soon + kSliver)
            return;
        for (const std::size_t u : overdue)
            release(u);
        for (std::size_t i = 0; i < overdue.size(); ++i)
            retake(overdue[i], was[i]);
    }

    // Overdue work first, by when it was due; then by deadline.
    bool dueFirst(std::size_t a, std::size_t b) const
    {
        const Task& x = tasks_[a];
        const Task& y = tasks_[b];
        return std::make_tuple(!x.pastDue, x.pastDue.value_or(x.deadline)) < std::make_tuple(!y.pastDue, y.pastDue.value_or(y.deadline));
    }

    // The open hours under the limit, then past it (work that no longer fits under the limits of the
    // days before its due passes them), then the held-back evening; overdue work in turn.
    void holdEverywhereOpen(std::size_t t)
    {
        if (takesFirstTime(tasks_[t])) {
            holdInTurn(t);
            return;
        }
        // Whole sittings first, wherever the open hours hold them; the short stretches near the due
        // only for what is left.
        holdIn(t, Room::open, false, false);
        if (pastLimit_)
            holdIn(t, Room::open, true, false);
        holdIn(t, Room::open);
        if (pastLimit_)
            holdIn(t, Room::open, true);
        // The evening only once the open time before the due is used, down to quarter hours, and the last
        // minutes of the task on their own only where no sitting of it can take them in.
        joinRemainder(t);
        shortPieces_ = true;
        holdIn(t, Room::open, pastLimit_);
        shortPieces_ = false;
        holdIn(t, Room::evening);
        joinRemainder(t);
    }

    // Overdue work is owed now: it takes the free time in the order it comes, a day's evening before the
    // next day's open hours and a short stretch before one that would hold a whole sitting. Later work
    // laid in that time instead would go ahead of it.
    void holdInTurn(std::size_t t)
    {
        keepPrevious(t);
        layInTurn(t);
    }

    // What overdue work still owes, in the free time in the order it comes.
    void layInTurn(std::size_t t)
    {
        holdFirstFree(t);
        joinRemainder(t);
        shortPieces_ = true;
        holdFirstFree(t);
        shortPieces_ = false;
        joinRemainder(t);
    }

    void holdFirstFree(std::size_t t)
    {
        const Task& task = tasks_[t];
        for (std::size_t d = 0; d < days_.size() && need_[t] > kSliver; ++d) {
            if (!usable(task, d))
                continue;
            while (need_[t] > kSliver) {
                const std::optional<FirstFree> first = firstFreeOn(t, d);
                if (!first)
                    break;
                hold(t, d, first->room, first->start, first->length);
            }
        }
    }

    struct FirstFree {
        Room room = Room::open;
        Date start;
        double length = 0.0;
    };

    // The earliest stretch of day `d` before the task's due that takes a piece of it, and the piece. A
    // piece that would leave less than a sitting behind waits for a stretch that leaves none, until
    // only short pieces are left to take.
    std::optional<FirstFree> firstFreeOn(std::size_t t, std::size_t d) const
    {
        const Task& task = tasks_[t];
        std::optional<FirstFree> first;
        for (const Room room : {Room::open, Room::evening}) {
            for (const DateInterval& stretch : before(state_[d].lists[static_cast<int>(room)], task.deadline)) {
                if (first && !(stretch.start < first->start))
                    break;
                const std::optional<double> length = pieceLength(t, d, stretch.duration(), pastLimit_);
                if (!length || !(*length > kSliver))
                    continue;
                const double left = need_[t] - *length;
                if (!shortPieces_ && left > kSliver && left + kSliver < minimumOn(task, d))
                    continue;
                first = FirstFree{room, stretch.start, *length};
                break;
            }
        }
        return first;
    }

    // The last minutes of a task, fewer than any sitting it may take, join one of its sittings where the
    // free time next to it holds them: cut off as a sitting of their own they would be no time at all,
    // and left out they would miss the deadline by a few minutes while the day has room.
    void joinRemainder(std::size_t t)
    {
        const Task& task = tasks_[t];
        const double need = need_[t];
        if (!(need > kSliver) || need >= std::max(DeadlineReservation::kUrgentPiece, task.minimumPiece))
            return;
        for (HeldSitting& sitting : held_[t]) {
            // No longer than the task's sittings, so that a plan laid again on itself keeps it whole.
            if (roomOn(task, sitting.day, pastLimit_) + kSliver < need ||
                sitting.sitting.span.duration() + need > std::max(task.longestSitting, minimumOn(task, sitting.day)) + kSliver)
                continue;
            if (const std::optional<DateInterval> joined = joinedSpan(task, sitting, need)) {
                std::vector<DateInterval>& free = listOf(state_[sitting.day], sitting.sitting.room);
                for (const DateInterval& piece : cut(free, joined->start, joined->end))
                    sitting.taken.push_back({sitting.day, sitting.sitting.room, piece});
                refreshLongest(state_[sitting.day]);
                state_[sitting.day].used += need;
                if (sitting.ahead)
                    state_[sitting.day].usedAhead += need;
                need_[t] = 0.0;
                noteMoved(t);
                return;
            }
        }
    }

    // The free time `seconds` long a sitting grows into: right before it, or after the rest it keeps
    // (the rest moves on with its end). The sitting's span grows with it.
    std::optional<DateInterval> joinedSpan(const Task& task, HeldSitting& sitting, double seconds) const
    {
        DateInterval& span = sitting.sitting.span;
        const std::vector<DateInterval>& free = state_[sitting.day].lists[static_cast<int>(sitting.sitting.room)];
        for (const DateInterval& stretch : free) {
            if (std::abs(stretch.end - span.start) <= kSliver && stretch.duration() + kSliver >= seconds &&
                !(span.start - seconds < days_[sitting.day].start)) {
                span.start = span.start - seconds;
                return DateInterval{span.start, span.start + seconds};
            }
        }
        // After: the rest it keeps lies wholly in this room's free time, so that the sitting may take it.
        Date restEnd = span.end;
        for (const Taken& taken : sitting.taken) {
            if (taken.list == sitting.sitting.room && !(span.end < taken.piece.start) && taken.piece.end > restEnd)
                restEnd = taken.piece.end;
        }
        const double rest = restOf(task, span.duration());
        if (restEnd + kSliver < span.end + rest || span.end + seconds > task.deadline)
            return std::nullopt;
        for (const DateInterval& stretch : free) {
            if (std::abs(stretch.start - restEnd) <= kSliver && stretch.duration() + kSliver >= seconds) {
                span.end = span.end + seconds;
                return DateInterval{stretch.start, stretch.start + seconds};
            }
        }
        return std::nullopt;
    }

    // Work due later gives up the time it kept from the plan on screen before this task's deadline; it
    // finds its time again in its own turn. Answers whether any was given up.
    bool releaseKeptAfter(const std::vector<std::size_t>& order, std::size_t k)
    {
        // Before its own turn a task holds only what it kept from the plan on screen: those places in the
        // order are listed once, rather than every later task looked at in each turn.
        if (!keptListed_) {
            for (std::size_t at = k + 1; at < order.size(); ++at) {
                if (!held_[order[at]].empty())
                    keptAt_.push_back(at);
            }
            keptListed_ = true;
        }
        const std::size_t t = order[k];
        const Date deadline = tasks_[t].deadline;
        std::vector<std::size_t> holding;
        for (auto at = std::upper_bound(keptAt_.begin(), keptAt_.end(), k); at != keptAt_.end(); ++at) {
            const std::size_t u = order[*at];
            // Work due when this task is due gives up nothing: the one would only be met in the other's place.
            if (!dueFirst(t, u))
                continue;
            const bool before = std::any_of(held_[u].begin(), held_[u].end(),
                                            [&](const HeldSitting& sitting) { return sitting.sitting.span.start < deadline; });
            if (before)
                holding.push_back(u);
        }
        // The latest due gives up its time first, one at a time for a few, until this task is met: an
        // edit then moves as few of the others as it must.
        int tried = 0;
        for (auto u = holding.rbegin(); u != holding.rend(); ++u) {
            release(*u);
            if (tried++ >= kSwapTries)
                continue;
            release(t);
            holdEverywhereOpen(t);
            if (!(need_[t] > kSliver))
                break;
        }
        return !holding.empty();
    }

    // Overdue work is owed now: where it lies behind later work the plan on screen kept (work not due
    // the day it is kept on), that later work gives up its time. First one task at a time, the earliest first,
    // each then laying its time again before its own due; where that leaves one of them short, all of
    // them at once, to lay theirs again in their own turns as any dated work. Either stands when the
    // overdue work then lies behind less later work and holds all it did, in no more than `mostSittings`;
    // else all stays as it was. A composition lays no later work ahead of overdue work, so composed on
    // itself it moves no one so.
    void laterWorkGivesWayTo(const std::vector<std::size_t>& order, std::size_t k,
                             std::size_t mostSittings = std::numeric_limits<std::size_t>::max())
    {
        const std::size_t t = order[k];
        const double ahead = laterWorkAhead(t);
        if (!(ahead > kSliver))
            return;
        std::vector<std::pair<Date, std::size_t>> keeping;  // (earliest sitting ahead, task)
        for (std::size_t at = k + 1; at < order.size(); ++at) {
            if (const std::optional<Date> first = firstLaterSittingBefore(order[at], lastStart(t)))
                keeping.emplace_back(*first, order[at]);
        }
        std::sort(keeping.begin(), keeping.end());
        const std::vector<HeldSitting> own = held_[t];
        std::vector<std::vector<HeldSitting>> was;
        for (const auto& [start, u] : keeping)
            was.push_back(held_[u]);
        const double owed = need_[t];
        const auto better = [&] {
            return !(need_[t] > owed + kSliver) && laterWorkAhead(t) + kSliver < ahead && held_[t].size() <= mostSittings;
        };
        if (laterGivesWayOneAtATime(t, keeping) && better())
            return;
        undoGivingWay(t, own, keeping, was);
        for (const auto& [start, u] : keeping)
            release(u);
        release(t);
        layInTurn(t);
        if (better())
            return;
        undoGivingWay(t, own, keeping, was);
    }

    // Answers whether each task that gave way holds all it owes again.
    bool laterGivesWayOneAtATime(std::size_t t, const std::vector<std::pair<Date, std::size_t>>& keeping)
    {
        std::vector<std::size_t> gaveWay;
        for (const auto& [start, u] : keeping) {
            if (!firstLaterSittingBefore(u, lastStart(t)))
                continue;
            gaveWay.push_back(u);
            release(u);
            release(t);
            layInTurn(t);
            if (!(laterWorkAhead(t) > kSliver))
                break;
        }
        // In deadline order, as the order lists them (task order within a deadline).
        std::sort(gaveWay.begin(), gaveWay.end(), [&](std::size_t a, std::size_t b) { return dueFirst(a, b) || (!dueFirst(b, a) && a < b); });
        bool allHeld = true;
        for (const std::size_t u : gaveWay) {
            holdEverywhereOpen(u);
            allHeld = allHeld && !(need_[u] > kSliver);
        }
        return allHeld;
    }

    void undoGivingWay(std::size_t t, const std::vector<HeldSitting>& own, const std::vector<std::pair<Date, std::size_t>>& keeping,
                       const std::vector<std::vector<HeldSitting>>& was)
    {
        for (const auto& [start, u] : keeping)
            release(u);
        release(t);
        for (std::size_t i = 0; i < keeping.size(); ++i)
            retake(keeping[i].second, was[i]);
        retake(t, own);
    }

    // The seconds of later work held before the start of task `t`'s last sitting.
    double laterWorkAhead(std::size_t t) const
    {
        if (held_[t].empty())
            return 0.0;
        const Date last = lastStart(t);
        double seconds = 0.0;
        for (std::size_t d = 0; d < days_.size() && days_[d].start < last; ++d) {
            const std::vector<std::size_t>& holders = holdersOn_[d];
            for (std::size_t h = 0; h < holders.size(); ++h) {
                const std::size_t u = holders[h];
                if (h > 0 && holders[h - 1] == u)
                    continue;
                if (!isLaterOn(u, d))
                    continue;
                for (const HeldSitting& sitting : held_[u]) {
                    if (sitting.day == d && sitting.sitting.span.start < last)
                        seconds += std::min(sitting.sitting.span.end, last) - sitting.sitting.span.start;
                }
            }
        }
        return seconds;
    }

    // Later work on day `d`: not owed now and not due that day.
    bool isLaterOn(std::size_t u, std::size_t d) const { return !tasks_[u].pastDue && dueIndex(tasks_[u]) != d; }

    Date lastStart(std::size_t t) const
    {
        Date last = Date::distantPast();
        for (const HeldSitting& sitting : held_[t])
            last = std::max(last, sitting.sitting.span.start);
        return last;
    }

    // The start of task `u`'s earliest sitting of later work before `before`, if it holds one.
    std::optional<Date> firstLaterSittingBefore(std::size_t u, Date before) const
    {
        std::optional<Date> first;
        for (const HeldSitting& sitting : held_[u]) {
            if (sitting.sitting.span.start < before && isLaterOn(u, sitting.day) && (!first || sitting.sitting.span.start < *first))
                first = sitting.sitting.span.start;
        }
        return first;
    }

    // Overdue work holds the first open time, and the rests after its sittings with it: a deadline that
    // can still be met may then miss by minutes. The overdue work holding time before this task's due
    // runs on without those rests, or else moves on to the next free time, when this task is met that
    // way and the overdue work still gets all it owes, as much of it in the first two open days as
    // before, behind no more later work than before; else all stays as it was.
    void overdueMakesRoom(const std::vector<std::size_t>& order, std::size_t k)
    {
        const std::size_t t = order[k];
        if (tasks_[t].pastDue)
            return;
        std::vector<std::size_t> overdue;
        for (std::size_t at = 0; at < k && tasks_[order[at]].pastDue; ++at) {
            const std::size_t u = order[at];
            if (std::any_of(held_[u].begin(), held_[u].end(),
                            [&](const HeldSitting& sitting) { return sitting.sitting.span.start < tasks_[t].deadline; }))
                overdue.push_back(u);
        }
        if (overdue.empty())
            return;
        std::vector<std::vector<HeldSitting>> was;
        std::vector<double> soon;
        std::vector<double> laterAhead;
        for (const std::size_t u : overdue) {
            was.push_back(held_[u]);
            soon.push_back(heldBefore(u, firstOpenDaysEnd_));
            laterAhead.push_back(laterWorkAhead(u));
        }
        const std::vector<HeldSitting> own = held_[t];
        // First the overdue work laid again without the rests after its sittings, this task after it, so
        // that the overdue work stays ahead of it; else this task as late as its due lets it, so that the
        // overdue work moves as little as it must.
        for (const bool overdueAhead : {true, false}) {
            for (const std::size_t u : overdue)
                release(u);
            release(t);
            if (overdueAhead) {
                noRests_ = true;
                for (const std::size_t u : overdue)
                    holdEverywhereOpen(u);
                noRests_ = false;
                holdEverywhereOpen(t);
            } else {
                packed_ = Packing::latest;
                holdEverywhereOpen(t);
                packed_ = Packing::none;
                for (const std::size_t u : overdue)
                    holdEverywhereOpen(u);
            }
            bool allMet = !(need_[t] > kSliver);
            for (std::size_t i = 0; allMet && i < overdue.size(); ++i)
                allMet = !(need_[overdue[i]] > kSliver) && heldBefore(overdue[i], firstOpenDaysEnd_) + kSliver >= soon[i] &&
                         !(laterWorkAhead(overdue[i]) > laterAhead[i] + kSliver);
            if (allMet)
                return;
        }
        for (const std::size_t u : overdue)
            release(u);
        release(t);
        for (std::size_t i = 0; i < overdue.size(); ++i)
            retake(overdue[i], was[i]);
        retake(t, own);
    }

    // Free time cut into scraps on either side of a held sitting, each too short for this task, joins
    // when the sitting slides over one of them (on its own day, keeping its length and staying before
    // its own due): a short task due then is met and no one loses time. The first slide that meets it
    // stands; else all stays as it was. Only a task that owes no more than a sitting's scraps can join:
    // longer work is laid again packed.
    void joinScrapsFor(std::size_t t)
    {
        if (tasks_[t].owedSeconds > kScrapJoinedTask)
            return;
        // Only a sitting with free time on both sides can slide so, on a day before the due: those are
        // looked at, in task order.
        std::vector<SittingAt> between = sittingsBetweenScrapsBefore(tasks_[t].deadline);
        for (std::size_t k = 0; k < between.size(); ++k) {
            const auto [u, s] = between[k];
            if (u == t)
                continue;
            const std::optional<double> shift = scrapJoiningShift(t, u, s);
            if (!shift)
                continue;
            const HeldSitting was = held_[u][s];
            const std::vector<HeldSitting> own = held_[t];
            slide(u, s, *shift);
            holdEverywhereOpen(t);
            if (!(need_[t] > kSliver))
                return;
            release(t);
            unholdSitting(held_[u][s]);
            held_[u][s] = was;
            reholdSitting(was);
            retake(t, own);
            // Laid again as they were, the days are read afresh from the next sitting on.
            std::vector<SittingAt> again = sittingsBetweenScrapsBefore(tasks_[t].deadline);
            std::erase_if(again, [at = between[k]](const SittingAt& other) { return !(at < other); });
            between = std::move(again);
            k = std::size_t(-1);
        }
    }

    // A short task the free time before its due holds only in scraps takes the time of a sitting of
    // other work, with the free time beside it, where that work finds the sitting's length again in one
    // sitting before its own due: both are met and no one loses time. The first such move stands; else
    // all stays as it was. Overdue work keeps the first open time it took, and no later work goes ahead
    // of it so; over a plan on screen nothing moves so: the short task keeps the time that plan gave it.
    void moveSittingFor(std::size_t t)
    {
        const Task& task = tasks_[t];
        if (task.owedSeconds > kScrapJoinedTask || failedMoves_ >= kFailedMoves || anyShown())
            return;
        for (std::size_t d = afterOverdueWork(); d < days_.size() && days_[d].start < task.deadline; ++d) {
            const double shortest = std::min(minimumOn(task, d), need_[t]);
            if (!usable(task, d) || roomOn(task, d, pastLimit_) + kSliver < shortest)
                continue;
            for (const auto& [u, s] : openSittingsOn(d, t)) {
                if (freedBy(held_[u][s], task.deadline) + kSliver >= shortest && movedMeets(t, u, s))
                    return;
            }
        }
        ++failedMoves_;
    }

    // The first day after the last that holds overdue work: a move on a day before would lay later work
    // ahead of it.
    std::size_t afterOverdueWork() const
    {
        std::size_t first = 0;
        for (const std::size_t u : overdueTasks_) {
            for (const HeldSitting& sitting : held_[u])
                first = std::max(first, sitting.day + 1);
        }
        return first;
    }

    // The open sittings on day `d` of work other than task `t` and not overdue, in task order.
    std::vector<SittingAt> openSittingsOn(std::size_t d, std::size_t t) const
    {
        std::vector<SittingAt> open;
        const std::vector<std::size_t>& holders = holdersOn_[d];
        for (std::size_t h = 0; h < holders.size(); ++h) {
            const std::size_t u = holders[h];
            if (u == t || tasks_[u].pastDue || (h > 0 && holders[h - 1] == u))
                continue;
            for (std::size_t s = 0; s < held_[u].size(); ++s) {
                if (held_[u][s].day == d && held_[u][s].sitting.room == Room::open)
                    open.emplace_back(u, s);
            }
        }
        return open;
    }

    // The free time before `deadline` a held open sitting would leave, given back with its rest, joined
    // to the free stretches right before and after them.
    double freedBy(const HeldSitting& sitting, Date deadline) const
    {
        DateInterval freed = sitting.sitting.span;
        for (const Taken& taken : sitting.taken) {
            if (taken.list == Room::open && !(freed.end + kSliver < taken.piece.start))
                freed.end = std::max(freed.end, taken.piece.end);
        }
        for (const DateInterval& stretch : state_[sitting.day].lists[static_cast<int>(Room::open)]) {
            if (std::abs(stretch.end - freed.start) <= kSliver)
                freed.start = stretch.start;
            if (std::abs(stretch.start - freed.end) <= kSliver)
                freed.end = stretch.end;
        }
        return std::min(freed.end, deadline) - freed.start;
    }

    // Task `t` held with sitting `s` of task `u` given up, then `u` given that time again where it
    // finds it in one sitting; answers whether both are met, putting all back as it was when not.
    bool movedMeets(std::size_t t, std::size_t u, std::size_t s)
    {
        const std::vector<HeldSitting> was = held_[u];
        const std::vector<HeldSitting> own = held_[t];
        std::vector<HeldSitting> others = was;
        others.erase(others.begin() + static_cast<std::ptrdiff_t>(s));
        release(u);
        retake(u, others);
        holdEverywhereOpen(t);
        if (!(need_[t] > kSliver)) {
            holdEverywhereOpen(u);
            if (!(need_[u] > kSliver) && held_[u].size() == was.size())
                return true;
        }
        release(t);
        release(u);
        retake(u, was);
        retake(t, own);
        return false;
    }

    // The open sittings with free time on both sides on the days that start before `deadline`, in task order.
    std::vector<SittingAt> sittingsBetweenScrapsBefore(Date deadline)
    {
        std::vector<SittingAt> between;
        for (std::size_t d = 0; d < days_.size() && days_[d].start < deadline; ++d) {
            const std::vector<SittingAt>& here = sittingsBetweenScrapsOn(d);
            between.insert(between.end(), here.begin(), here.end());
        }
        std::sort(between.begin(), between.end());
        return between;
    }

    // Worked out again only once the day changed.
    const std::vector<SittingAt>& sittingsBetweenScrapsOn(std::size_t d)
    {
        DayState& day = state_[d];
        if (day.scrapsAt == day.changes)
            return day.betweenScraps;
        day.betweenScraps.clear();
        const std::vector<std::size_t>& holders = holdersOn_[d];
        for (std::size_t h = 0; h < holders.size(); ++h) {
            const std::size_t u = holders[h];
            if (h > 0 && holders[h - 1] == u)
                continue;
            for (std::size_t s = 0; s < held_[u].size(); ++s) {
                if (held_[u][s].day == d && scrapsBeside(held_[u][s]))
                    day.betweenScraps.emplace_back(u, s);
            }
        }
        day.scrapsAt = day.changes;
        return day.betweenScraps;
    }

    // The day index of who holds sittings where, kept with every sitting held and given back.
    void noteHeld(std::size_t d, std::size_t t)
    {
        std::vector<std::size_t>& holders = holdersOn_[d];
        holders.insert(std::upper_bound(holders.begin(), holders.end(), t), t);
        ++state_[d].changes;
    }
    void noteGivenBack(std::size_t d, std::size_t t)
    {
        std::vector<std::size_t>& holders = holdersOn_[d];
        holders.erase(std::lower_bound(holders.begin(), holders.end(), t));
        ++state_[d].changes;
    }

    // The free stretches right before an open sitting and right after it and the rest it keeps; none
    // unless both are there.
    std::optional<std::pair<DateInterval, DateInterval>> scrapsBeside(const HeldSitting& sitting) const
    {
        if (sitting.sitting.room != Room::open)
            return std::nullopt;
        const DateInterval span = sitting.sitting.span;
        Date occupiedEnd = span.end;
        for (const Taken& taken : sitting.taken) {
            if (taken.list == Room::open && !(occupiedEnd + kSliver < taken.piece.start))
                occupiedEnd = std::max(occupiedEnd, taken.piece.end);
        }
        const std::vector<DateInterval>& free = state_[sitting.day].lists[static_cast<int>(Room::open)];
        std::optional<DateInterval> before, after;
        for (const DateInterval& stretch : free) {
            if (std::abs(stretch.end - span.start) <= kSliver)
                before = stretch;
            if (std::abs(stretch.start - occupiedEnd) <= kSliver)
                after = stretch;
        }
        if (!before || !after)
            return std::nullopt;
        return std::pair{*before, *after};
    }

    // How far sitting `s` of task `u` slides (earlier: below 0) to join the free scraps before and after
    // it into time task `t` can take before its due; none when no slide does.
    std::optional<double> scrapJoiningShift(std::size_t t, std::size_t u, std::size_t s) const
    {
        const Task& task = tasks_[t];
        const HeldSitting& sitting = held_[u][s];
        const std::size_t d = sitting.day;
        if (sitting.sitting.room != Room::open || !usable(task, d))
            return std::nullopt;
        const double shortest = std::min(minimumOn(task, d), need_[t]);
        if (roomOn(task, d, pastLimit_) + kSliver < shortest)
            return std::nullopt;
        const std::optional<std::pair<DateInterval, DateInterval>> scraps = scrapsBeside(sitting);
        if (!scraps)
            return std::nullopt;
        const auto& [before, after] = *scraps;
        if (before.duration() + kSliver >= shortest || after.duration() + kSliver >= shortest ||
            before.duration() + after.duration() + kSliver < shortest)
            return std::nullopt;
        // Earlier, the joined time after it; or later, the joined time before it, the sitting still ending by its due.
        if (std::min(after.end, task.deadline) - (after.start - before.duration()) + kSliver >= shortest)
            return -before.duration();
        if (sitting.sitting.span.end + after.duration() <= tasks_[u].deadline &&
            std::min(before.end + after.duration(), task.deadline) - before.start + kSliver >= shortest)
            return after.duration();
        return std::nullopt;
    }

    // Moves a held sitting and its rest by `shift` seconds on its day.
    void slide(std::size_t u, std::size_t s, double shift)
    {
        HeldSitting& sitting = held_[u][s];
        unholdSitting(sitting);
        sitting.sitting.span = {sitting.sitting.span.start + shift, sitting.sitting.span.end + shift};
        noteMoved(u);
        sitting.taken.clear();
        const DateInterval& span = sitting.sitting.span;
        const double rest = restOf(tasks_[u], span.duration());
        for (Room list : {Room::open, Room::evening}) {
            for (const DateInterval& piece : cut(listOf(state_[sitting.day], list), span.start, span.end + rest))
                sitting.taken.push_back({sitting.day, list, piece});
        }
        refreshLongest(state_[sitting.day]);
    }

    // A sitting's time given back to, or taken again from, the free time; what its day counts stays.
    void unholdSitting(const HeldSitting& sitting)
    {
        for (const Taken& taken : sitting.taken)
            giveBack(listOf(state_[taken.day], taken.list), taken.piece);
        refreshLongest(state_[sitting.day]);
    }
    void reholdSitting(const HeldSitting& sitting)
    {
        for (const Taken& taken : sitting.taken)
            cut(listOf(state_[taken.day], taken.list), taken.piece.start, taken.piece.end);
        refreshLongest(state_[sitting.day]);
    }

    // Overdue work is owed now and takes the first open time, unless it is being laid as late as it may be.
    bool takesFirstTime(const Task& task) const { return task.pastDue && packed_ != Packing::latest; }

    double restOf(const Task& task, double seconds) const
    {
        return task.restAfter && !noRests_ ? std::max(0.0, task.restAfter(seconds)) : 0.0;
    }

    double heldBefore(std::size_t t, Date end) const
    {
        double seconds = 0.0;
        for (const HeldSitting& sitting : held_[t])
            seconds += std::max(0.0, std::min(sitting.sitting.span.end, end) - sitting.sitting.span.start);
        return seconds;
    }

    // The end of the second day with open time (of the last one when fewer have any).
    static Date endOfOpenDays(const std::vector<DeadlineReservation::Day>& days, int count)
    {
        Date end = days.empty() ? Date() : days.back().end;
        for (const DeadlineReservation::Day& day : days) {
            if (!day.open.empty() && --count == 0)
                return day.end;
        }
        return end;
    }

    // Index of the day holding the deadline (a deadline at midnight belongs to the day before); the
    // number of days when it lies beyond them.
    std::size_t dueIndexOf(const Task& task) const
    {
        for (std::size_t d = 0; d < days_.size(); ++d) {
            if (days_[d].start < task.deadline && task.deadline <= days_[d].end)
                return d;
        }
        return days_.size();
    }
    std::size_t dueIndex(const Task& task) const { return dueIndex_[static_cast<std::size_t>(&task - tasks_.data())]; }
    bool urgentOn(const Task& task, std::size_t d) const
    {
        if (task.pastDue)
            return true;
        const std::size_t due = dueIndex(task);
        return due < days_.size() && due <= d + 1;
    }
    double minimumOn(const Task& task, std::size_t d) const
    {
        return urgentOn(task, d) || shortPieces_ ? DeadlineReservation::kUrgentPiece
                                                 : std::max(DeadlineReservation::kUrgentPiece, task.minimumPiece);
    }
    // Seconds the day may still give this task's work (`overLimit`: up to the ceiling).
    double roomOn(const Task& task, std::size_t d, bool overLimit = false) const
    {
        const DayState& day = state_[d];
        double room = days_[d].ceilingSeconds - day.used;
        if (!urgentOn(task, d) && !overLimit)
            room = std::min(room, days_[d].limitSeconds - day.usedAhead);
        return std::max(0.0, room);
    }
    // Task `t`'s sittings changed: where it is overdue, where later work may start is read again.
    void noteMoved(std::size_t t) { overdueMoved_ = overdueMoved_ || tasks_[t].pastDue.has_value(); }

    // Overdue work is owed now: work neither overdue nor due on the day takes no free time before the
    // last start of it.
    Date openFrom(std::size_t t, std::size_t d) const
    {
        if (tasks_[t].pastDue || dueIndex(tasks_[t]) == d)
            return Date::distantPast();
        if (overdueMoved_) {
            overdueLastStart_ = Date::distantPast();
            for (const std::size_t u : overdueTasks_)
                overdueLastStart_ = std::max(overdueLastStart_, lastStart(u));
            overdueMoved_ = false;
        }
        return overdueLastStart_;
    }

    bool usable(const Task& task, std::size_t d) const
    {
        return d < days_.size() && days_[d].start < task.deadline && !task.setAsideDays.contains(days_[d].start);
    }

    // The length of the next sitting on a day whose longest fitting stretch is `longest`: none when too short.
    // `kept`: the length of a time the plan on screen gave the task, free still, kept whole however short.
    std::optional<double> pieceLength(std::size_t t, std::size_t d, double longest, bool overLimit = false,
                                      bool shortAllowed = true, double kept = 0.0) const
    {
        const Task& task = tasks_[t];
        const double need = need_[t];
        const double minimum = minimumOn(task, d);
        double length = std::min({need, std::max(task.longestSitting, minimum), longest, roomOn(task, d, overLimit)});
        // Shorter than a sitting only when all the task owes is, or, once every day takes short pieces,
        // when its last minutes before the due are all it still owes.
        const double shortest = kept >= kLastMinutes                   ? kept
                                : shortPieces_ && need < minimum ? std::max(need, kLastMinutes)
                                                                 : task.owedSeconds;
        if (length + kSliver < std::min(minimum, shortest))
            return std::nullopt;
        // A piece shorter than the task's own sitting that does not finish it is a short one.
        const double whole = std::max(DeadlineReservation::kUrgentPiece, task.minimumPiece);
        if (!shortAllowed && length + kSliver < std::min(whole, need))
            return std::nullopt;
        // A rest shorter than a sitting would be lost: this sitting leaves a whole one.
        const double rest = need - length;
        if (rest > kSliver && rest < minimum && length - (minimum - rest) >= minimum)
            length = need - minimum;
        return length;
    }

    void hold(std::size_t t, std::size_t d, Room room, Date start, double length)
    {
        const Task& task = tasks_[t];
        HeldSitting sitting;
        sitting.sitting = {task.id, {start, start + length}, room};
        sitting.day = d;
        sitting.ahead = !urgentOn(task, d);
        const double rest = restOf(task, length);
        for (Room list : {Room::open, Room::evening}) {
            // The rest after the sitting keeps others off, not the sitting's own next piece.
            for (const DateInterval& piece : cut(listOf(state_[d], list), start, start + length + rest))
                sitting.taken.push_back({d, list, piece});
        }
        refreshLongest(state_[d]);
        state_[d].used += length;
        if (sitting.ahead)
            state_[d].usedAhead += length;
        need_[t] -= length;
        noteHeld(d, t);
        held_[t].push_back(std::move(sitting));
        noteMoved(t);
    }

    // The rests after a task's kept sittings, where the time is still free.
    void restAfterKept(std::size_t t)
    {
        for (HeldSitting& sitting : held_[t]) {
            const DateInterval& span = sitting.sitting.span;
            const double rest = restOf(tasks_[t], span.duration());
            if (!(rest > 0.0))
                continue;
            for (Room list : {Room::open, Room::evening}) {
                for (const DateInterval& piece : cut(listOf(state_[sitting.day], list), span.end, span.end + rest))
                    sitting.taken.push_back({sitting.day, list, piece});
            }
            refreshLongest(state_[sitting.day]);
        }
    }

    void release(std::size_t t)
    {
        for (const HeldSitting& sitting : held_[t]) {
            for (const Taken& taken : sitting.taken) {
                giveBack(listOf(state_[taken.day], taken.list), taken.piece);
                refreshLongest(state_[taken.day]);
            }
            const double length = sitting.sitting.span.duration();
            state_[sitting.day].used -= length;
            if (sitting.ahead)
                state_[sitting.day].usedAhead -= length;
            need_[t] += length;
            noteGivenBack(sitting.day, t);
        }
        held_[t].clear();
        noteMoved(t);
    }

    void retake(std::size_t t, const std::vector<HeldSitting>& sittings)
    {
        for (const HeldSitting& sitting : sittings) {
            for (const Taken& taken : sitting.taken) {
                cut(listOf(state_[taken.day], taken.list), taken.piece.start, taken.piece.end);
                refreshLongest(state_[taken.day]);
            }
            const double length = sitting.sitting.span.duration();
            state_[sitting.day].used += length;
            if (sitting.ahead)
                state_[sitting.day].usedAhead += length;
            need_[t] -= length;
            noteHeld(sitting.day, t);
        }
        held_[t] = sittings;
        noteMoved(t);
    }

    // Where the plan on screen had the task, as far as that time is still free: in the open hours, past
    // the limit where work may pass it, and in the evening for work due that day or the next, as the plan
    // on screen may have it. Kept there, a plan composed on itself comes out as it went in.
    void keepPrevious(std::size_t t)
    {
        const Task& task = tasks_[t];
        for (const DateInterval& span : task.previous) {
            if (!(need_[t] > kSliver))
                return;
            for (std::size_t d = 0; d < days_.size(); ++d) {
                if (!usable(task, d) || !(days_[d].start <= span.start) ||
                    (d + 1 < days_.size() && !(span.start < days_[d + 1].start)))
                    continue;
                for (const Room room : {Room::open, Room::evening}) {
                    if (room == Room::evening && !urgentOn(task, d))
                        continue;
                    for (const DateInterval& stretch : before(listOf(state_[d], room), task.deadline)) {
                        const Date from = std::max(stretch.start, span.start);
                        const Date to = std::min(stretch.end, span.end);
                        if (!(to - from > kSliver))
                            continue;
                        const double whole = to - from + kSliver >= span.duration() ? span.duration() : 0.0;
                        const std::optional<double> length = pieceLength(t, d, to - from, pastLimit_, true, whole);
                        if (length && *length > kSliver)
                            hold(t, d, room, from, *length);
                        if (!(need_[t] > kSliver))
                            return;
                    }
                }
            }
        }
    }

    // Sittings in one kind of room on the days before the deadline, each on the day that holds least so far.
    void holdIn(std::size_t t, Room room, bool overLimit = false, bool shortAllowed = true)
    {
        const Task& task = tasks_[t];
        if (room == Room::open && !overLimit)
            keepPrevious(t);
        while (need_[t] > kSliver) {
            std::vector<Candidate> candidates;
            for (std::size_t d = 0; d < days_.size(); ++d) {
                if (!usable(task, d) || (room == Room::evening && !urgentOn(task, d)))
                    continue;
                // A day whose longest stretch of this kind is shorter than any piece the task may take
                // gives none whatever its deadline: most days of a long list, once its first tasks have
                // taken them, and the test is cheaper than the piece.
                if (state_[d].longest[static_cast<int>(room)] + kSliver < std::min(minimumOn(task, d), task.owedSeconds))
                    continue;
                const double longest = longestBefore(listOf(state_[d], room), task.deadline, openFrom(t, d));
                const std::optional<double> length = pieceLength(t, d, longest, overLimit, shortAllowed);
                if (!length || !(*length > kSliver))
                    continue;
                int sittingsHere = 0;
                for (const HeldSitting& sitting : held_[t])
                    sittingsHere += sitting.day == d ? 1 : 0;
                const double share = state_[d].used / std::max(days_[d].limitSeconds, 1800.0);
                const double left = need_[t] - *length;
                candidates.push_back({d, sittingsHere, share, *length, left > kSliver && left + kSliver < DeadlineReservation::kUrgentPiece,
                                      movesNoOne(t, d, room, *length)});
            }
            // A sitting that would leave its task less than any sitting behind goes to a day that leaves it
            // none or a whole one, while a day does: those last minutes would find no place of their own.
            if (std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return !c.strands; }))
                std::erase_if(candidates, [](const Candidate& c) { return c.strands; });
            // Time the plan on screen left empty comes first, on whichever day it lies: taken from another
            // task's shown time, the sitting would move that task, and it the next.
            if (std::any_of(candidates.begin(), candidates.end(), [](const Candidate& c) { return c.movesNoOne; }))
                std::erase_if(candidates, [](const Candidate& c) { return !c.movesNoOne; });
            const Candidate* best = chosenDay(candidates);
            if (!best)
                return;
            placeOn(t, best->day, room, best->length);
        }
    }

    struct Candidate {
        std::size_t day = 0;
        int sittingsHere = 0;
        double share = 0.0;  // of the day's limit used so far
        double length = 0.0;
        bool strands = false;  // leaves less than any sitting of the task behind
        bool movesNoOne = false;  // the day holds the sitting in time the plan on screen left empty
    };

    // The day with the fewest of the task's sittings, then the least used; days whose shares lie within a
    // fiftieth of the least count as alike, the earliest first, so that a due day a few minutes roomier (today's
    // limit is clipped to now) does not take sitting after sitting while the open day before it stands empty.
    // A wider band sends too much ahead onto the first days and costs other deadlines their room.
    const Candidate* chosenDay(const std::vector<Candidate>& candidates) const
    {
        if (packed_ == Packing::earliest || packed_ == Packing::latest)
            return candidates.empty() ? nullptr : packed_ == Packing::earliest ? &candidates.front() : &candidates.back();
        constexpr double kAlikeShare = 0.02;
        const Candidate* least = nullptr;
        for (const Candidate& candidate : candidates) {
            if (!least || std::tie(candidate.sittingsHere, candidate.share) < std::tie(least->sittingsHere, least->share))
                least = &candidate;
        }
        for (const Candidate& candidate : candidates) {  // in day order
            if (candidate.sittingsHere == least->sittingsHere && candidate.share <= least->share + kAlikeShare)
                return &candidate;
        }
        return least;
    }

    void placeOn(std::size_t t, std::size_t d, Room room, double length)
    {
        const Task& task = tasks_[t];
        std::vector<DateInterval> holding;
        for (const DateInterval& stretch : before(listOf(state_[d], room), task.deadline, openFrom(t, d))) {
            if (stretch.duration() + kSliver >= length)
                holding.push_back(stretch);
        }
        if (holding.empty())
            return;
        // Packed work takes the first or last open time: only where the slot scoring chooses does the
        // plan on screen's empty time come first.
        const bool scored = choose_ && packed_ == Packing::none;
        if (scored)
            holding = leftEmptyOnScreen(t, d, holding, length);
        Date start = holding.front().start;
        if (scored) {
            if (const std::optional<Date> chosen = choose_(task, length, holding)) {
                const bool fits = std::any_of(holding.begin(), holding.end(), [&](const DateInterval& stretch) {
                    return stretch.start <= *chosen && *chosen + length <= stretch.end + kSliver;
                });
                if (fits)
                    start = *chosen;
            }
        }
        // A start that would leave a sliver of the stretch before or after it takes the sliver in.
        for (const DateInterval& stretch : holding) {
            if (!(stretch.start <= start && start < stretch.end))
                continue;
            if (start - stretch.start < DeadlineReservation::kUrgentPiece)
                start = stretch.start;
            else if (stretch.end - (start + length) < DeadlineReservation::kUrgentPiece)
                start = stretch.end - length;
        }
        Date end = start + length;
        for (const DateInterval& stretch : holding) {
            if (stretch.start <= start && start < stretch.end)
                end = std::min(end, stretch.end);
        }
        hold(t, d, room, start, end - start);
    }

    // The parts of `holding` the plan on screen left empty of other tasks' work that still hold `length`;
    // `holding` itself where none does. A sitting laid anew there moves no one.
    std::vector<DateInterval> leftEmptyOnScreen(std::size_t t, std::size_t d, const std::vector<DateInterval>& holding,
                                                double length) const
    {
        std::vector<DateInterval> empty = emptyOnScreen(t, d, holding, length);
        return empty.empty() ? holding : empty;
    }

    // The parts of `holding` no other task's work on the plan on screen covers that still hold `length`.
    std::vector<DateInterval> emptyOnScreen(std::size_t t, std::size_t d, std::vector<DateInterval> holding, double length) const
    {
        for (const DeadlineReservation::Day::ShownWork& work : days_[d].shown) {
            if (work.taskID != tasks_[t].id)
                cut(holding, work.span.start, work.span.end);
        }
        std::erase_if(holding, [&](const DateInterval& stretch) { return stretch.duration() + kSliver < length; });
        return holding;
    }

    // Whether a sitting of `length` fits on day `d` in time no other task has on the plan on screen.
    bool movesNoOne(std::size_t t, std::size_t d, Room room, double length) const
    {
        if (!choose_ || packed_ != Packing::none)
            return false;
        std::vector<DateInterval> holding;
        for (const DateInterval& stretch : before(state_[d].lists[static_cast<int>(room)], tasks_[t].deadline, openFrom(t, d))) {
            if (stretch.duration() + kSliver >= length)
                holding.push_back(stretch);
        }
        return !holding.empty() && !emptyOnScreen(t, d, std::move(holding), length).empty();
    }

    // Sittings spread over the days for balance leave gaps and rests between them that no other sitting
    // fits in, and work due later may spend the limit of a day that work due sooner needed. Before a task
    // is let go, the work held so far (none of it due later) is laid again with it, packed (see
    // `packing`). Over a plan on screen the few tasks due latest before it are laid again first, then
    // more until a packing of them meets every one, and all of them stand in their place only where
    // that moves fewer: a packing of them all moves most of the plan. Where none meets every one of them,
    // all stays as it was.
    void packBefore(const std::vector<std::size_t>& order, std::size_t k)
    {
        // On a list far longer than the days hold, most tasks are let go whatever the packing: after a
        // few packings that met nobody, no more are tried.
        // Overdue work comes first in the order: there is nothing held before it to lay again.
        const std::size_t t = order[k];
        if (failedPackings_ >= kFailedPackings || tasks_[t].pastDue)
            return;
        std::vector<std::size_t> held;
        for (std::size_t at = 0; at < k; ++at) {
            // Overdue work keeps the first open time it took.
            if (held_[order[at]].empty() || tasks_[order[at]].pastDue)
                continue;
            held.push_back(order[at]);
        }
        // Beyond a few dozen, laying all again costs more than the rare deadline it saves: the work due
        // latest, nearest this task's due, is laid again with it, the rest stays.
        if (held.size() > kPackedTasks)
            held.erase(held.begin(), held.end() - static_cast<std::ptrdiff_t>(kPackedTasks));
        std::optional<Packed> few;
        for (std::size_t count = kFewPacked; anyShown() && !few && count < held.size(); count *= 2) {
            std::vector<std::size_t> latest(held.end() - static_cast<std::ptrdiff_t>(count), held.end());
            latest.push_back(t);
            few = packing(latest, t, true);
        }
        std::optional<Packed> all;
        if (!few || few->moves() > 0) {
            held.push_back(t);
            all = packing(held, t);
        }
        const std::optional<Packed>& chosen = all && (!few || all->moves() < few->moves()) ? all : few;
        if (!chosen) {
            ++failedPackings_;
            return;
        }
        for (const std::size_t u : chosen->tasks)
            release(u);
        for (std::size_t i = 0; i < chosen->tasks.size(); ++i)
            retake(chosen->tasks[i], chosen->sittings[i]);
    }

    // Tasks laid again packed, with their sittings, how many of them moved (the last one aside), and
    // whether the last one left the times the plan on screen gave it: on a plan composed on itself, the
    // packing that lays it there again keeps the plan as it was.
    struct Packed {
        std::vector<std::size_t> tasks;
        std::vector<std::vector<HeldSitting>> sittings;
        std::size_t moved = 0;
        bool lastOffScreen = false;
        std::size_t moves() const { return moved + (lastOffScreen ? 1 : 0); }
    };

    // `held` (the task `t` last) laid again packed: latest due first on the latest days; soonest due first
    // on the latest days; soonest due first on the earliest days; and that last without the rests after
    // sittings, since a deadline counts for more than a rest. The first packing that meets every one of
    // them, or over a plan on screen the one of those that moves fewest of them; none where none does.
    // `eveningAsBefore`: only a packing that holds them no more of the evening than they held. All is
    // left as it was.
    std::optional<Packed> packing(const std::vector<std::size_t>& held, std::size_t t, bool eveningAsBefore = false)
    {
        std::vector<std::vector<HeldSitting>> was;
        for (const std::size_t u : held)
            was.push_back(held_[u]);
        const double eveningWas = eveningHeld(held);
        const std::vector<std::size_t> latestDueFirst(held.rbegin(), held.rend());
        struct Try { const std::vector<std::size_t>* inTurn; Packing packing; bool noRests; };
        const Try packings[] = {{&latestDueFirst, Packing::latest, false},
                                {&held, Packing::latest, false},
                                {&held, Packing::earliest, false},
                                {&held, Packing::earliest, true}};
        const bool overShown = anyShown();
        std::optional<Packed> fewest;
        for (const auto& [inTurn, packing, noRests] : packings) {
            for (const std::size_t u : held)
                release(u);
            packed_ = packing;
            noRests_ = noRests;
            const bool allMet = std::all_of(inTurn->begin(), inTurn->end(), [&](std::size_t u) {
                holdEverywhereOpen(u);
                return !(need_[u] > kSliver);
            });
            packed_ = Packing::none;
            noRests_ = false;
            if (!allMet || (eveningAsBefore && eveningHeld(held) > eveningWas + kSliver))
                continue;
            const Packed made{held, {}, movedBy(held, was), offPrevious(t)};
            if (newToScreen(t) && made.moved > kMovedForNewWork)
                continue;
            if (!fewest || made.moves() < fewest->moves()) {
                fewest = made;
                for (const std::size_t u : held)
                    fewest->sittings.push_back(held_[u]);
            }
            if (!overShown || made.moves() == 0)
                break;
        }
        for (const std::size_t u : held)
            release(u);
        for (std::size_t i = 0; i < held.size(); ++i)
            retake(held[i], was[i]);
        return fewest;
    }

    double eveningHeld(const std::vector<std::size_t>& tasks) const
    {
        double seconds = 0.0;
        for (const std::size_t u : tasks) {
            for (const HeldSitting& sitting : held_[u])
                seconds += sitting.sitting.room == Room::evening ? sitting.sitting.span.duration() : 0.0;
        }
        return seconds;
    }

    // Whether a sitting task `t` holds lies elsewhere than at one of its previous times.
    bool offPrevious(std::size_t t) const
    {
        const std::vector<DateInterval>& previous = tasks_[t].previous;
        return std::any_of(held_[t].begin(), held_[t].end(), [&](const HeldSitting& sitting) {
            return std::find(previous.begin(), previous.end(), sitting.sitting.span) == previous.end();
        });
    }

    bool anyShown() const
    {
        return std::any_of(days_.begin(), days_.end(), [](const DeadlineReservation::Day& day) { return !day.shown.empty(); });
    }

    // Work the plan on screen gives no time while it gives others theirs: new work, or work it let go.
    bool newToScreen(std::size_t t) const
    {
        bool anyShown = false;
        for (const DeadlineReservation::Day& day : days_) {
            for (const DeadlineReservation::Day::ShownWork& work : day.shown) {
                if (work.taskID == tasks_[t].id)
                    return false;
                anyShown = true;
            }
        }
        return anyShown;
    }

    // How many of `tasks` hold other sittings than `was` (theirs, in the same order), the last one aside.
    std::size_t movedBy(const std::vector<std::size_t>& tasks, const std::vector<std::vector<HeldSitting>>& was) const
    {
        std::size_t moved = 0;
        for (std::size_t i = 0; i + 1 < tasks.size(); ++i) {
            const std::vector<HeldSitting>& now = held_[tasks[i]];
            const bool same = now.size() == was[i].size() &&
                              std::is_permutation(now.begin(), now.end(), was[i].begin(), [](const HeldSitting& a, const HeldSitting& b) {
                                  return a.sitting.span == b.sitting.span;
                              });
            moved += same ? 0 : 1;
        }
        return moved;
    }

    DeadlineReservation::Result result(const std::vector<std::size_t>& order, const std::vector<std::size_t>& letGo) const
    {
        DeadlineReservation::Result made;
        std::vector<std::pair<const QString*, double>> reserved;
        std::vector<std::pair<const QString*, double>> shortBy;
        for (const std::size_t t : order) {
            const Task& task = tasks_[t];
            std::vector<DeadlineReservation::Sitting> own;
            double held = 0.0;
            for (const HeldSitting& sitting : held_[t]) {
                own.push_back(sitting.sitting);
                held += sitting.sitting.span.duration();
            }
            std::sort(own.begin(), own.end(), [](const auto& a, const auto& b) { return a.span.start < b.span.start; });
            made.sittings.insert(made.sittings.end(), own.begin(), own.end());
            if (held > 0.0)
                reserved.emplace_back(&task.id, held);
            if (need_[t] > kSliver)
                shortBy.emplace_back(&task.id, need_[t]);
        }
        made.reservedSeconds = mapByID(reserved);
        made.shortSeconds = mapByID(shortBy);
        // Let go: an id none of whose tasks was met after all.
        std::vector<std::pair<const QString*, bool>> letGoMet;
        for (const std::size_t t : letGo)
            letGoMet.emplace_back(&tasks_[t].id, !(need_[t] > kSliver));
        for (const auto& [id, met] : mapByID(letGoMet, [](bool one, bool other) { return one || other; })) {
            if (!met)
                made.letGo.emplace_hint(made.letGo.end(), id);
        }
        return made;
    }

    const std::vector<DeadlineReservation::Day>& days_;
    const std::vector<Task>& tasks_;
    const DeadlineReservation::Chooser& choose_;
    const bool pastLimit_;
    std::vector<DayState> state_;
    std::vector<std::vector<HeldSitting>> held_;
    std::vector<std::vector<std::size_t>> holdersOn_;  // by day: the task of each sitting held there, in task order
    std::vector<double> need_;
    std::vector<std::size_t> dueIndex_;
    Date firstOpenDaysEnd_;  // overdue work is owed there: it gives time up to a deadline only within them
    std::vector<std::size_t> keptAt_;  // places in the order of later work holding kept time (see releaseKeptAfter)
    bool keptListed_ = false;
    bool shortPieces_ = false;  // every day takes quarter-hour pieces, as the due day does
    Packing packed_ = Packing::none;
    int failedPackings_ = 0;
    int failedMoves_ = 0;
    bool noRests_ = false;  // sittings laid without the rests after them
    std::vector<std::size_t> overdueTasks_;
    mutable Date overdueLastStart_ = Date::distantPast();  // of their sittings, as of when they last moved
    mutable bool overdueMoved_ = false;
};

}  // namespace

DeadlineReservation::Result DeadlineReservation::reserve(const std::vector<Day>& days, const std::vector<Task>& tasks,
                                                         const Chooser& choose, bool pastLimit)
{
    return Reserver(days, tasks, choose, pastLimit).run();
}

}  // namespace mirn
