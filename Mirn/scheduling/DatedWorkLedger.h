#pragma once

// Shared by the window composition's day loop and its dated-work ledger only.

#include "platform/Date.h"
#include "scheduling/UnifiedTask.h"
#include "scheduling/WindowTaskFacts.h"

#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>
#include <vector>

namespace mirn::window_detail {

// Where each day of the window sits in it: a day's sums and carried work are kept at the first
// position holding that day.
class WindowDayIndex {
public:
    explicit WindowDayIndex(const std::vector<std::optional<Date>>& days) : first_(days.size())
    {
        std::map<Date, std::size_t> firstOf;
        for (std::size_t j = 0; j < days.size(); ++j)
            first_[j] = days[j] ? firstOf.emplace(*days[j], j).first->second : j;
        sorted_.assign(firstOf.begin(), firstOf.end());
    }

    std::size_t first(int position) const { return first_[static_cast<std::size_t>(position)]; }
    // The first position of `day`; none for a day outside the window.
    std::optional<std::size_t> find(Date day) const
    {
        const auto found = std::lower_bound(sorted_.begin(), sorted_.end(), day,
                                            [](const std::pair<Date, std::size_t>& entry, Date value) { return entry.first < value; });
        if (found == sorted_.end() || !(found->first == day))
            return std::nullopt;
        return found->second;
    }
    // Calls `add(position, seconds)` for each entry of `byDay` from `from` on whose day is in the window,
    // with the day's first position; the entries and the window's days are walked side by side.
    template <class Add>
    void forEachFrom(const std::map<Date, double>& byDay, std::map<Date, double>::const_iterator from, Add&& add) const
    {
        if (from == byDay.end())
            return;
        auto day = std::lower_bound(sorted_.begin(), sorted_.end(), from->first,
                                    [](const std::pair<Date, std::size_t>& entry, Date value) { return entry.first < value; });
        for (auto entry = from; entry != byDay.end() && day != sorted_.end(); ++entry) {
            while (day != sorted_.end() && day->first < entry->first)
                ++day;
            if (day != sorted_.end() && day->first == entry->first)
                add(day->second, entry->second);
        }
    }

private:
    std::vector<std::size_t> first_;
    std::vector<std::pair<Date, std::size_t>> sorted_;
};

// The day loop's account (in `DatedWork`) of the dated work the deadline reservation leaves to pacing (work due after
// the window, pinned, novel, locked without a time, done-at or anchored work): pacing's reservations of
// it, day by day. The loop asks each day what the day must hold of it and tells it what the day laid;
// the ledger carries what a day did not use on to a later day before the due.
class DatedWorkLedger {
public:
    using DayMap = WindowTaskFacts::DayMap;
    using Reading = WindowTaskFacts::Reading;
    using TaskFact = WindowTaskFacts::Task;
    // Dated work an earlier day deferred, with its reading.
    using Carried = std::pair<const UnifiedTask*, Reading*>;
    // What a task still owes after what the window planned of it so far.
    using OwedSeconds = std::function<double(const UnifiedTask& task, Reading& read)>;

    // One day of the loop: its position and start, its tasks and what is known of each, by place.
    struct DayWork {
        int i = 0;
        Date dayStart;
        const std::vector<UnifiedTask>& tasks;
        const std::vector<Reading*>& readings;
    };

    explicit DatedWorkLedger(std::map<QString, DayMap> reserved) : reserved_(std::move(reserved)) {}
    DatedWorkLedger(const DatedWorkLedger&) = delete;
    DatedWorkLedger& operator=(const DatedWorkLedger&) = delete;

    // The reservations by task and day, as the days carry them: the task facts keep entries of it, and
    // each day's placement borrows it whole and gives it back.
    std::map<QString, DayMap>& reservations() { return reserved_; }

    // Ready for the day loop over the window's days (each day's paced room from `pacedSeconds`).
    void open(WindowTaskFacts& facts, const std::vector<std::optional<Date>>& windowDays,
              const std::map<Date, double>& pacedSeconds, bool daysAscending, OwedSeconds owed);

    // The dated work earlier days carried to the day at position `i`, for the day to list.
    std::vector<Carried> carriedTo(int i);
    // What the day must hold of its dated work: the ids the work-ahead cap passes by (work an earlier day's
    // cap deferred, and work without slack before its due).
    std::unordered_set<QString> forDay(const DayWork& day);
    // The day was laid (its work counted on the task facts, the engine's lists noted): reserved time it
    // left unused, and dated work it deferred, go on to later days; `exempt` comes back from the day.
    void settle(const DayWork& day, std::unordered_set<QString> exempt);
    // The due day of dated work the day at position `i` lists; none for work it does not list.
    std::optional<Date> dueDayListed(int i, const QString& id) const;

private:
    // The owed seconds of a day's dated work by due day.
    struct OwedByDue {
        std::vector<std::pair<Date, double>> entries;  // each listing's due day and owed seconds, in the day's order
        std::vector<Date> dueDays;                     // sorted, each once (none unless every due day is finite)
        std::vector<double> upTo;                      // by `dueDays`: the owed seconds due no later
    };

    std::vector<TaskFact*> listDated(const DayWork& day, OwedByDue& owed);
    void sumOwedByDueDay(OwedByDue& owed);
    void sumByRank(OwedByDue& owed);
    void holdWithoutSlack(int i, const std::vector<TaskFact*>& datedHere, const OwedByDue& owed,
                          std::unordered_set<QString>& exempt);
    void releaseExemptions(int i, std::unordered_set<QString>& exempt);
    static double owedUpTo(const OwedByDue& owed, Date dueDay);
    double roomBefore(int i, Date dueDay) const;
    void sumLaterReservations(int i);
    void carryUnusedReservations(const DayWork& day);
    bool carryToLaterReservation(int i, Date dayStart, DayMap& reserved, double leftover);
    void carryDeferredDatedWork(const DayWork& day, const UnifiedTask& task, Reading& read, double here, double leftover);
    std::optional<int> carryDayFor(int i, const TaskFact& fact, Date dueDay, double carry) const;
    void noteCapDeferred(const DayWork& day);
    void dropDoneReservations(Date dayStart);
    void carryInto(DayMap& byDay, Date day, double seconds);
    const std::vector<WindowTaskFacts::Reserved>& reservationsHeld();
    std::size_t first(int position) const { return dayIndex_->first(position); }

    std::map<QString, DayMap> reserved_;
    WindowTaskFacts* facts_ = nullptr;
    OwedSeconds owed_;
    std::vector<std::optional<Date>> windowDays_;
    int days_ = 0;
    std::optional<WindowDayIndex> dayIndex_;
    // Every day of the window there and each after the one before (as a calendar gives them).
    bool daysAscending_ = true;
    // Each day's paced room, by position.
    std::vector<double> capacityAt_;
    // Dated work an earlier day deferred, by the position of the day it was brought to.
    // The tasks are kept once each (a task is carried again day after day) and named by pointer, with their readings.
    std::vector<std::vector<Carried>> carriedTo_;
    std::deque<UnifiedTask> carriedTasks_;
    // Sums by day of the window, by position (a day's first position); days outside the window are never read.
    std::vector<double> reservedByDay_;
    std::vector<double> bookedByDay_;
    // The work-ahead cap's exemptions between days, and the dated work an earlier day's cap deferred.
    std::unordered_set<QString> exempt_;
    // The tasks in that set only because a day found them without slack. Most stay so day after day:
    // they stay in the set until a day no longer finds them so, rather than leave it and come back.
    std::vector<TaskFact*> exemptHeld_;
    // Reservation entries the days have done with, kept to carry work on rather than made anew: a task
    // carried day after day would otherwise free one entry and make another each day.
    std::vector<DayMap::node_type> spareReservations_;
    // The reservations that still hold a day after the days done with, in the ids' order, once the days
    // run in order: the window's tasks are mostly dealt to a few early days, and the sums each day forms
    // went over every task's emptied entry again. Only the carry adds entries, and the list is made
    // after it.
    std::vector<WindowTaskFacts::Reserved> heldReservations_;
    bool heldKnown_ = false;
    // The due days of the window's tasks in order, each reading given its place among them: each day
    // sums the owed time of its work by due day, and finding the place of a due day there for every
    // task and day cost more than the sums. A reading made later has none, and its day finds them.
    std::vector<Date> dueDayOrder_;
    // By due day's place: where the day's sum of that due day sits (-1: the day has none).
    std::vector<int> dueSlot_;
    std::vector<int> owedRanks_;
};

}  // namespace mirn::window_detail
