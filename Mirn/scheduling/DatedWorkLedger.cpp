#include "scheduling/DatedWorkLedger.h"

#include <algorithm>

namespace mirn::window_detail {

void DatedWorkLedger::open(WindowTaskFacts& facts, const std::vector<std::optional<Date>>& windowDays,
                           const std::map<Date, double>& pacedSeconds, bool daysAscending, OwedSeconds owed)
{
    facts_ = &facts;
    owed_ = std::move(owed);
    windowDays_ = windowDays;
    days_ = int(windowDays.size());
    daysAscending_ = daysAscending;
    dayIndex_.emplace(windowDays);
    capacityAt_.assign(windowDays.size(), 0.0);
    for (std::size_t j = 0; j < windowDays.size(); ++j) {
        if (windowDays[j])
            capacityAt_[j] = windowMapValue(pacedSeconds, *windowDays[j]);
    }
    carriedTo_.resize(windowDays.size());
    reservedByDay_.resize(windowDays.size());
    bookedByDay_.resize(windowDays.size());
    facts.forEachReading([&](Reading& read) {
        if (read.due && read.due->isFinite() && facts.dueDay(read).isFinite())
            dueDayOrder_.push_back(*read.dueDay);
    });
    std::sort(dueDayOrder_.begin(), dueDayOrder_.end());
    dueDayOrder_.erase(std::unique(dueDayOrder_.begin(), dueDayOrder_.end()), dueDayOrder_.end());
    facts.forEachReading([&](Reading& read) {
        if (read.dueDay && read.dueDay->isFinite())
            read.dueRank = int(std::lower_bound(dueDayOrder_.begin(), dueDayOrder_.end(), *read.dueDay) - dueDayOrder_.begin());
    });
    dueSlot_.assign(dueDayOrder_.size(), -1);
}

// With the days in order each day has its own position and is carried to from earlier ones only:
// what was carried there is read this once.
std::vector<DatedWorkLedger::Carried> DatedWorkLedger::carriedTo(int i)
{
    if (daysAscending_)
        return std::exchange(carriedTo_[std::size_t(i)], {});
    return carriedTo_[first(i)];
}

// Dated work of the day whose owed time, with that of the day's work due no later, no longer fits
// the paced room left before its due (other tasks' reservations there counted) has no slack: the
// work-ahead cap passes it by, and with or without the cap it takes what the day's budget leaves.
std::unordered_set<QString> DatedWorkLedger::forDay(const DayWork& day)
{
    std::unordered_set<QString> exempt = std::move(exempt_);
    OwedByDue owed;
    const std::vector<TaskFact*> datedHere = listDated(day, owed);
    if (!datedHere.empty()) {
        sumLaterReservations(day.i);
        sumOwedByDueDay(owed);
    }
    holdWithoutSlack(day.i, datedHere, owed, exempt);
    releaseExemptions(day.i, exempt);
    return exempt;
}

// The day's dated tasks, each id once, with the due day of its last listing; and the owed seconds of
// each listing by its due day.
std::vector<DatedWorkLedger::TaskFact*> DatedWorkLedger::listDated(const DayWork& day, OwedByDue& owed)
{
    WindowTaskFacts& facts = *facts_;
    const int i = day.i;
    owedRanks_.clear();
    std::vector<TaskFact*> datedHere;
    for (std::size_t k = 0; k < day.tasks.size(); ++k) {
        const UnifiedTask& task = day.tasks[k];
        Reading& read = *day.readings[k];
        TaskFact& fact = facts.of(read);
        fact.hereOn = i;
        const std::optional<Date>& due = read.due;
        if (!due || !due->isFinite())
            continue;
        const Date dueDay = facts.dueDay(read);
        if (fact.datedOn != i) {
            fact.datedOn = i;
            datedHere.push_back(&fact);
        }
        fact.dueDayHere = dueDay;
        owed.entries.emplace_back(dueDay, owed_(task, read));
        owedRanks_.push_back(read.dueRank);
    }
    return datedHere;
}

// The owed seconds of the day's work due no later than each of its due days, each sum formed in
// the list's order: one pass adds each entry to the sums of the due days from its own on, where
// a pass per due day went over the whole list again.
void DatedWorkLedger::sumOwedByDueDay(OwedByDue& owed)
{
    if (!std::all_of(owed.entries.begin(), owed.entries.end(), [](const auto& entry) { return entry.first.isFinite(); }))
        return;
    if (std::all_of(owedRanks_.begin(), owedRanks_.end(), [](int rank) { return rank >= 0; })) {
        sumByRank(owed);
        return;
    }
    for (const auto& [otherDue, seconds] : owed.entries) {
        const auto at = std::lower_bound(owed.dueDays.begin(), owed.dueDays.end(), otherDue);
        if (at == owed.dueDays.end() || otherDue < *at)
            owed.dueDays.insert(at, otherDue);
    }
    owed.upTo.assign(owed.dueDays.size(), 0.0);
    for (const auto& [otherDue, seconds] : owed.entries) {
        const auto from = std::lower_bound(owed.dueDays.begin(), owed.dueDays.end(), otherDue);
        for (std::size_t k = std::size_t(from - owed.dueDays.begin()); k < owed.dueDays.size(); ++k)
            owed.upTo[k] += seconds;
    }
}

// The sums by the due days' places among the window's due days, where every listing has one.
void DatedWorkLedger::sumByRank(OwedByDue& owed)
{
    for (int rank : owedRanks_)
        dueSlot_[std::size_t(rank)] = 0;
    for (std::size_t rank = 0; rank < dueDayOrder_.size(); ++rank) {
        if (dueSlot_[rank] < 0)
            continue;
        dueSlot_[rank] = int(owed.dueDays.size());
        owed.dueDays.push_back(dueDayOrder_[rank]);
    }
    owed.upTo.assign(owed.dueDays.size(), 0.0);
    for (std::size_t e = 0; e < owed.entries.size(); ++e) {
        for (std::size_t k = std::size_t(dueSlot_[std::size_t(owedRanks_[e])]); k < owed.dueDays.size(); ++k)
            owed.upTo[k] += owed.entries[e].second;
    }
    for (int rank : owedRanks_)
        dueSlot_[std::size_t(rank)] = -1;
}

// The day's dated work without slack joins the exemptions (worked out once per due day: the day's
// tasks share few due days).
void DatedWorkLedger::holdWithoutSlack(int i, const std::vector<TaskFact*>& datedHere, const OwedByDue& owed,
                                       std::unordered_set<QString>& exempt)
{
    std::map<Date, bool> exemptByDueDay;
    for (TaskFact* fact : datedHere) {
        const Date dueDay = fact->dueDayHere;
        auto exemptDue = exemptByDueDay.find(dueDay);
        if (exemptDue == exemptByDueDay.end())
            exemptDue = exemptByDueDay.emplace(dueDay, owedUpTo(owed, dueDay) > roomBefore(i, dueDay)).first;
        // A task deferred dated is in the window's set already: no second hashing of its id.
        if (exemptDue->second && !fact->deferredDated) {
            fact->exemptOn = i;
            if (!fact->exemptHeld) {
                exempt.insert(fact->id);
                fact->exemptHeld = true;
                exemptHeld_.push_back(fact);
            }
        }
    }
}

// Those an earlier day held and this day does not leave the set; deferred dated since, they stay.
void DatedWorkLedger::releaseExemptions(int i, std::unordered_set<QString>& exempt)
{
    std::size_t kept = 0;
    for (TaskFact* fact : exemptHeld_) {
        if (fact->exemptOn == i && !fact->deferredDated) {
            exemptHeld_[kept++] = fact;
            continue;
        }
        fact->exemptHeld = false;
        if (!fact->deferredDated)
            exempt.erase(fact->id);
    }
    exemptHeld_.resize(kept);
}

// The owed seconds of the day's work due by the end of `dueDay`.
double DatedWorkLedger::owedUpTo(const OwedByDue& owed, Date dueDay)
{
    if (const auto summed = std::lower_bound(owed.dueDays.begin(), owed.dueDays.end(), dueDay);
        dueDay.isFinite() && summed != owed.dueDays.end() && !(dueDay < *summed))
        return owed.upTo[std::size_t(summed - owed.dueDays.begin())];
    double sum = 0.0;
    for (const auto& [otherDue, seconds] : owed.entries) {
        if (otherDue <= dueDay)
            sum += seconds;
    }
    return sum;
}

// The paced room the days after the one at `i` have left up to `dueDay`, others' reservations taken out.
double DatedWorkLedger::roomBefore(int i, Date dueDay) const
{
    double room = 0.0;
    for (int j = i + 1; j < days_; ++j) {
        const std::optional<Date>& laterDay = windowDays_[static_cast<std::size_t>(j)];
        if (!laterDay)
            continue;
        if (*laterDay > dueDay)
            break;
        room += std::max(0.0, capacityAt_[std::size_t(j)] - reservedByDay_[first(j)]);
    }
    return room;
}

void DatedWorkLedger::settle(const DayWork& day, std::unordered_set<QString> exempt)
{
    exempt_ = std::move(exempt);
    carryUnusedReservations(day);
    noteCapDeferred(day);
    dropDoneReservations(day.dayStart);
}

std::optional<Date> DatedWorkLedger::dueDayListed(int i, const QString& id) const
{
    const TaskFact* fact = facts_->find(id);
    if (!fact || fact->datedOn != i)
        return std::nullopt;
    return fact->dueDayHere;
}

// Summed in the order of the ids, as the sums were always formed. Only the later days' sums are read:
// reservations before the earliest of those days are passed over.
void DatedWorkLedger::sumLaterReservations(int i)
{
    std::fill(reservedByDay_.begin(), reservedByDay_.end(), 0.0);
    std::optional<Date> earliestLater;
    for (int j = i + 1; j < days_; ++j) {
        if (const std::optional<Date>& laterDay = windowDays_[std::size_t(j)]; laterDay && (!earliestLater || *laterDay < *earliestLater))
            earliestLater = *laterDay;
    }
    const auto addReserved = [&](std::size_t at, double seconds) { reservedByDay_[at] += seconds; };
    if (earliestLater) {
        for (const WindowTaskFacts::Reserved& entry : reservationsHeld()) {
            if (entry.task && entry.task->hereOn == i)
                continue;
            dayIndex_->forEachFrom(*entry.byDay, entry.byDay->lower_bound(*earliestLater), addReserved);
        }
    }
}

// Reserved time a day did not use moves to the task's next reserved day. Dated work with no later
// reserved day up to its due day gets a reservation on the first open day before it with paced room
// for it (else the next open day), so a deferral never drops work that still has days to go, and a
// day that is full already is not pushed over its room by what others carry.
void DatedWorkLedger::carryUnusedReservations(const DayWork& day)
{
    WindowTaskFacts& facts = *facts_;
    const int i = day.i;
    const Date dayStart = day.dayStart;
    std::fill(bookedByDay_.begin(), bookedByDay_.end(), 0.0);
    const auto addBooked = [&](std::size_t at, double seconds) { bookedByDay_[at] += seconds; };
    for (const WindowTaskFacts::Reserved& entry : reservationsHeld())
        dayIndex_->forEachFrom(*entry.byDay, entry.byDay->upper_bound(dayStart), addBooked);
    for (std::size_t k = 0; k < day.tasks.size(); ++k) {
        const UnifiedTask& task = day.tasks[k];
        Reading& read = *day.readings[k];
        TaskFact& fact = facts.of(read);
        DayMap* reserved = fact.reserved;
        const double here = reserved ? windowMapValue(*reserved, dayStart) : 0.0;
        const double placedToday = fact.placedOn == i ? fact.placedToday : 0.0;
        const double leftover = here - placedToday;
        const bool carriedOn = leftover > 60.0 && reserved && carryToLaterReservation(i, dayStart, *reserved, leftover);
        if (!carriedOn)
            carryDeferredDatedWork(day, task, read, here, leftover);
    }
}

// Moves `leftover` seconds of a day's reservation (the day at `i`) to the task's next reserved day in
// the window; false when it has none.
bool DatedWorkLedger::carryToLaterReservation(int i, Date dayStart, DayMap& reserved, double leftover)
{
    if (daysAscending_) {
        // The later days come in the reservations' own order: the first later entry with time takes it.
        for (auto later = reserved.upper_bound(dayStart); later != reserved.end(); ++later) {
            if (!(later->second > 0.0))
                continue;
            if (const std::optional<std::size_t> at = dayIndex_->find(later->first)) {
                later->second += leftover;
                bookedByDay_[*at] += leftover;
                return true;
            }
        }
        return false;
    }
    for (int j = i + 1; j < days_; ++j) {
        const std::optional<Date>& laterDay = windowDays_[static_cast<std::size_t>(j)];
        if (!laterDay)
            continue;
        const auto laterEntry = reserved.find(*laterDay);
        if (laterEntry != reserved.end() && laterEntry->second > 0.0) {
            laterEntry->second += leftover;
            bookedByDay_[first(j)] += leftover;
            return true;
        }
    }
    return false;
}

// Dated work the day left over, with no later reserved day, gets one before its due.
void DatedWorkLedger::carryDeferredDatedWork(const DayWork& day, const UnifiedTask& task, Reading& read, double here,
                                             double leftover)
{
    WindowTaskFacts& facts = *facts_;
    const int i = day.i;
    TaskFact& fact = facts.of(read);
    const std::optional<Date>& due = read.due;
    if (!due || !due->isFinite())
        return;
    const double owed = owed_(task, read);
    const double placedToday = fact.placedOn == i ? fact.placedToday : 0.0;
    // Without a reservation the day was to place the task's paced portion; only a task it left
    // out entirely is known to be deferred.
    if (!(here > 0.0) && placedToday > 0.0)
        return;
    const double carry = here > 0.0 ? std::min(leftover, owed) : owed;
    if (!(carry > 60.0))
        return;
    const std::optional<int> carryAt = carryDayFor(i, fact, facts.dueDay(read), carry);
    if (!carryAt)
        return;
    const Date carryDay = *windowDays_[std::size_t(*carryAt)];
    carryInto(*facts.reservedOf(fact), carryDay, carry);
    bookedByDay_[first(*carryAt)] += carry;
    const UnifiedTask*& kept = read.carried;
    if (!kept || kept->meta() != task.meta())
        kept = &carriedTasks_.emplace_back(task);
    carriedTo_[first(*carryAt)].emplace_back(kept, &read);
}

// The day (its position) that takes `carry` seconds of the task's dated work a day at `i` left over: the
// first open day up to the due day with paced room for it, else the next open day.
std::optional<int> DatedWorkLedger::carryDayFor(int i, const TaskFact& fact, Date dueDay, double carry) const
{
    std::optional<int> carryAt;
    std::optional<int> previousAt;
    bool roomyFound = false;
    for (int j = i + 1; j < days_; ++j) {
        if (!windowDays_[static_cast<std::size_t>(j)])
            continue;
        const Date laterDay = *windowDays_[static_cast<std::size_t>(j)];
        if (laterDay > dueDay)
            break;
        if (!(capacityAt_[std::size_t(j)] > 0.0))
            continue;
        if (fact.setAside && fact.setAside->contains(laterDay))
            continue;
        const bool roomy = capacityAt_[std::size_t(j)] - bookedByDay_[first(j)] >= carry;
        if (!previousAt && laterDay < dueDay && fact.previousDays && fact.previousDays->contains(laterDay))
            previousAt = j;
        if (!carryAt || roomy)
            carryAt = j;
        if (roomy) {
            roomyFound = true;
            break;
        }
    }
    // Where no day has room for it the carry would go to the next open day and push that day's own
    // work on, day after day; the day the plan on screen gave the task, before its due day, holds
    // the work as well and leaves the others where they were. So does such a day before the first
    // day with room.
    if (previousAt && (!roomyFound || *previousAt < *carryAt))
        return previousAt;
    return carryAt;
}

// Dated work the day's work-ahead cap deferred is passed by the cap on the days after.
void DatedWorkLedger::noteCapDeferred(const DayWork& day)
{
    for (const Reading* read : day.readings) {
        TaskFact& fact = facts_->of(*read);
        if (fact.capDeferredOn == day.i && read->due && !fact.deferredDated) {
            fact.deferredDated = true;
            exempt_.insert(fact.id);
        }
    }
}

// A reservation is read only on its own day and the days before it: once the days run in order,
// those of this day and earlier are done with. Carried work adds an entry a day, so they would
// otherwise pile up over the window. The tasks' entries stay, empty or not.
void DatedWorkLedger::dropDoneReservations(Date dayStart)
{
    if (!daysAscending_)
        return;
    heldReservations_.clear();
    for (const WindowTaskFacts::Reserved& entry : facts_->reservedInOrder()) {
        DayMap& byDay = *entry.byDay;
        for (const auto end = byDay.upper_bound(dayStart); byDay.begin() != end;)
            spareReservations_.push_back(byDay.extract(byDay.begin()));
        if (!byDay.empty())
            heldReservations_.push_back(entry);
    }
    heldKnown_ = true;
}

void DatedWorkLedger::carryInto(DayMap& byDay, Date day, double seconds)
{
    const auto at = byDay.lower_bound(day);
    if (at != byDay.end() && !(day < at->first)) {
        at->second += seconds;
    } else if (spareReservations_.empty()) {
        byDay.emplace_hint(at, day, 0.0)->second += seconds;
    } else {
        DayMap::node_type node = std::move(spareReservations_.back());
        spareReservations_.pop_back();
        node.key() = day;
        node.mapped() = 0.0;
        byDay.insert(at, std::move(node))->second += seconds;
    }
}

const std::vector<WindowTaskFacts::Reserved>& DatedWorkLedger::reservationsHeld()
{
    return heldKnown_ ? heldReservations_ : facts_->reservedInOrder();
}

}  // namespace mirn::window_detail
