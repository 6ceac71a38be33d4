#include "scheduling/WeeklyPacingEngine.h"

#include "model/SchedulingPreferencesSnapshot.h"
#include "scheduling/HorizonAllocator.h"
#include "scheduling/IDOrder.h"
#include "scheduling/SchedulingEngine.h"
#include "scheduling/WeeklyPacingEngine+Internal.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <functional>
#include <unordered_map>

namespace mirn {

using namespace pacing_detail;
using platform::Date;

namespace {

// The shortest piece of a task's rest the leftover pass deals to a day, unless the rest is shorter.
constexpr double kShortestLeftoverShare = 900.0;

// The free seconds counted after each booked sitting, by the band load (0.5, and so 720 s, without one).
double paceGapSeconds(double load)
{
    if (load < 0.4)
        return 240.0;
    if (load < 0.7)
        return 720.0;
    return 1200.0;
}

bool paceIsNovel(const TaskMeta* meta)
{
    return meta && meta->noveltyFlag().value_or(false);
}

// What the run asks of each task's record, read once: thousands of records are read again by every
// stage otherwise, and each field read is a look-up of its own.
struct PaceFacts {
    QString id;
    const platform::Reminder* reminder = nullptr;
    const TaskMeta* meta = nullptr;
    std::optional<Date> due;
    double load = 0.5;  // the band load
    double pressure = 0.0;
    bool novel = false;
    bool mayCap = false;  // a cap day and cap seconds: without them no day caps the task
    bool lockedStart = false;
    bool pinned = false;       // a pinned day or time
    bool cappedToday = false;  // a day of the effort cap
    bool doneAt = false;       // a done-at start
    bool excluded = false;
    bool extraSessions = false;
    bool projectWork = false;
    signed char managed = -1;  // not yet asked
    WeeklyPacingEngine::CandidateReads candidates;

    // The date constraint of UnifiedTask::hasDateConstraint.
    bool constrained() const { return pinned || lockedStart || cappedToday || doneAt; }
};

PaceFacts readFacts(const UnifiedTask& task, const WeeklyPacingEngine& engine, const std::set<QString>& excluded,
                    Date now, const platform::Calendar& cal)
{
    PaceFacts facts;
    facts.id = task.id();
    facts.reminder = task.reminder().get();
    facts.meta = task.meta().get();
    facts.due = engine.dueDateIn(*facts.reminder, cal);
    facts.excluded = excluded.count(facts.id) > 0;
    facts.doneAt = task.doneAtStart(now, cal).has_value();
    if (const TaskMeta* meta = facts.meta) {
        facts.load = bandLoad(meta);
        const double pressure = meta->pressureScore().value_or(0.0);
        facts.pressure = std::isnan(pressure) ? 0.0 : pressure;
        facts.novel = paceIsNovel(meta);
        facts.lockedStart = meta->lockedStartTime().has_value();
        facts.pinned = meta->pinnedDay() || meta->pinnedTime();
        facts.cappedToday = meta->todayEffortCapDay().has_value();
        facts.mayCap = facts.cappedToday && meta->todayEffortCapSeconds();
        facts.extraSessions = meta->extraSessionsRemaining() > 0;
    }
    WeeklyPacingEngine::CandidateReads& reads = facts.candidates;
    reads.shortest = bandShortestForLoad(facts.load);
    reads.dateConstraint = facts.constrained();
    if (const TaskMeta* meta = facts.meta) {
        reads.lockedStart = meta->lockedStartTime();
        const double work = meta->portionTotalDuration().value_or(meta->estimatedDuration());
        reads.isLong = work > 7200.0;
        facts.projectWork = HorizonAllocator::isProjectWorkSeconds(work);
        // WeeklyPacingEngine::minimumSittings on the same reads.
        const double left = work - meta->portionCompletedSeconds();
        reads.minimumSittings = left > 0.0 ? std::max(1, boundedCount(std::ceil(left / bandLongestForLoad(facts.load)))) : 1;
    }
    return facts;
}

// The sort of the processing order: tier, nearer due, pressure, id (or the id's rank among the ids);
// stable.
template <class ID>
struct OrderKey {
    int tier;
    double proximity;
    double pressure;
    ID id;
    std::size_t index;
};

template <class ID>
void sortOrderKeys(std::vector<OrderKey<ID>>& keys)
{
    std::stable_sort(keys.begin(), keys.end(), [](const OrderKey<ID>& a, const OrderKey<ID>& b) {
        if (a.tier != b.tier)
            return a.tier < b.tier;
        if (a.proximity != b.proximity)
            return a.proximity > b.proximity;
        if (a.pressure != b.pressure)
            return a.pressure > b.pressure;
        return a.id < b.id;
    });
}

double proximityIn(int days)
{
    if (days <= 0)
        return 1.0;
    if (days == 1)
        return 0.85;
    if (days <= 3)
        return 0.65;
    if (days <= 7)
        return 0.4;
    return 0.1;
}

// What the task in hand was booked on each day, ascending by day: a handful of days at most, so a
// sorted array the run keeps from task to task.
struct TaskDays {
    std::vector<std::pair<Date, double>> entries;

    void clear() { entries.clear(); }
    double& operator[](Date day)
    {
        auto it = std::lower_bound(entries.begin(), entries.end(), day,
                                   [](const std::pair<Date, double>& entry, Date d) { return entry.first < d; });
        if (it == entries.end() || it->first != day)
            it = entries.insert(it, {day, 0.0});
        return it->second;
    }
    double valueOr(Date day, double fallback) const
    {
        for (const auto& [d, seconds] : entries)
            if (d == day)
                return seconds;
        return fallback;
    }
    // WeeklyPacingEngine::daysHoldingSeconds, into `days`.
    const std::vector<Date>& holding(std::vector<Date>& days) const
    {
        days.clear();
        for (const auto& [day, seconds] : entries)
            if (seconds > 0.0)
                days.push_back(day);
        return days;
    }
};

// The working state of one run.
struct PaceRun {
    using DayMap = WeeklyPacingEngine::DayMap;

    PaceRun(const WeeklyPacingEngine& owner, const DayMap& pacedMap, const DayMap& wholeDayMap, const DayMap& longestMap,
            const DayMap& freeMap, const SchedulingPreferencesSnapshot& snapshot)
        : engine(owner), cal(owner.calendarIn(ownCalendar)), now(owner.now()), paced(pacedMap), wholeDay(wholeDayMap),
          longestFree(longestMap), freeSeconds(freeMap), preferences(snapshot)
    {
    }

    const WeeklyPacingEngine& engine;
    std::optional<platform::Calendar> ownCalendar;  // only without a run's memo
    const platform::Calendar& cal;
    Date now;
    std::optional<Date> nowDay;  // the start of now's day, once asked
    Date start;
    int days = 0;
    std::vector<Date> windowDays;
    const DayMap& paced;
    const DayMap& wholeDay;
    const DayMap& longestFree;
    const DayMap& freeSeconds;
    const SchedulingPreferencesSnapshot& preferences;
    std::optional<bool> weekendOverride;
    bool fitLongestStretch = true;
    bool widenForSittings = true;
    std::set<QString> excluded;

    DayMap remaining;
    DayMap usedFree;
    DayMap novelSeconds;
    // The tasks in the order they are dealt, and what each of them (by its place there) was booked, in
    // booking order, and its runway: the id-keyed result maps are built from these once at the end.
    const std::vector<UnifiedTask>* dealt = nullptr;
    // Every booking of a dealt task, in booking order: grouped by task only when the result is built.
    struct Booking {
        std::size_t at;  // the task's place in the order
        Date day;
        double seconds;
    };
    std::vector<Booking> bookings;
    std::vector<std::optional<WeeklyPacingEngine::PacingRunway>> runwayByTask;
    std::vector<std::optional<double>> heldSecondsByTask;  // the seconds demand pacing holds back
    std::optional<std::size_t> placeOf(const UnifiedTask& task) const
    {
        // std::less orders any two pointers, also ones into different arrays.
        const std::less<const UnifiedTask*> before;
        if (!dealt || dealt->empty() || before(&task, dealt->data()) || !before(&task, dealt->data() + dealt->size()))
            return std::nullopt;
        return static_cast<std::size_t>(&task - dealt->data());
    }
    void keepByID();

    // The day maps as the day choice reads them: by the day's place in the window.
    WindowPlaces places;
    DayColumn remainingColumn, pacedColumn, wholeColumn, longestColumn, novelColumn, usedFreeColumn, freeColumn;
    DayReads reads;

    void loadColumns()
    {
        places.days = windowDays;
        places.numbers.clear();
        for (Date day : windowDays)
            places.numbers.push_back(engine.dayNumber(day, cal));
        remainingColumn.load(remaining, places);
        pacedColumn.load(paced, places);
        wholeColumn.load(wholeDay, places);
        longestColumn.load(longestFree, places);
        novelColumn.load(novelSeconds, places);
        usedFreeColumn.load(usedFree, places);
        freeColumn.load(freeSeconds, places);
        reads = DayReads{&places,       &remainingColumn, &pacedColumn,    &wholeColumn,
                         &longestColumn, &novelColumn,     &usedFreeColumn, &freeColumn};
        const std::size_t count = windowDays.size();
        assignedOn.assign(count, nullptr);
        for (std::size_t i = 0; i < count; ++i)
            assignedOn[i] = &result.assignments[windowDays[i]];
        remainingCells.assign(count, nullptr);
        usedFreeCells.assign(count, nullptr);
        novelCells.assign(count, nullptr);
    }
    // Each window day's list of the result and its entries of the run's day maps, by the day's place:
    // booking reaches them without a search. Map nodes stay put, and no entry is erased during a run.
    std::vector<std::vector<UnifiedTask>*> assignedOn;
    std::vector<double*> remainingCells, usedFreeCells, novelCells;
    static double& cellOf(DayMap& map, std::vector<double*>& cells, int place, Date day)
    {
        if (place < 0 || static_cast<std::size_t>(place) >= cells.size())
            return map[day];
        double*& cell = cells[static_cast<std::size_t>(place)];
        if (!cell)
            cell = &map[day];
        return *cell;
    }
    std::vector<Date> availableDays;
    // The places of the candidates and of the available days, kept beside them; the run's buffers.
    std::vector<int> candidatePlaces;
    std::vector<int> availablePlaces;
    // The task in hand's booked seconds by day, the days its sittings took and the days holding seconds.
    TaskDays taskDays;
    std::vector<Date> usedDays;
    std::vector<Date> holdingDays;
    std::vector<std::pair<Date, double>> overflowed;  // what the sitting loop could not fit, by day
    // WeeklyPacingEngine::remainingEffortCap on the task in hand's booked seconds.
    std::optional<double> capLeft(Date day, const TaskMeta* meta) const
    {
        const auto cap = engine.effortCap(meta, day);
        if (!cap)
            return std::nullopt;
        return std::max(*cap - taskDays.valueOr(day, 0.0), 0.0);
    }
    double remainingOn(Date day) const { return remainingColumn.atOr(places.of(day), day, 0.0); }
    // Whether any window day has `length` of paced room left. The day choosers take only such a day, and
    // a full window (the usual case with thousands of tasks) need not be searched for one.
    bool someDayHolds(double length) const
    {
        for (const std::optional<double>& left : remainingColumn.values)
            if (left && *left >= length)
                return true;
        return false;
    }
    WeeklyPacingEngine::AssignmentResult result;
    std::set<QString> zeroSet;
    // The one pooled sitting's host and seconds, and its members by id (asked for every task: hashed).
    std::optional<std::pair<QString, double>> pooledSitting;
    QHash<QString, QString> pooledMembers;
    // The same by the rank of the id, when every pooled id is one of the entries' (as it is by make).
    std::optional<std::size_t> pooledHostRank;
    std::vector<char> pooledMemberByRank;
    std::set<QString> lateRiskSet;
    std::set<QString> unplacedSet;
    std::set<QString> lateRiskCollected;
    // Work dealt to the due day of a task due at a time of day, by day: (due, seconds). What another task
    // due at a time there can still take before its due is what these leave of the room.
    std::map<Date, std::vector<std::pair<Date, double>>> timedDueBookings;
    // Room far-off tasks hold on their target days until they are dealt themselves, by the rank of the
    // task's id among the ids (tasks sharing an id share their hold, and the first of them dealt frees it).
    std::vector<std::size_t> inputRank;  // by the tasks' index as given
    std::vector<std::size_t> rankAt;     // by place in the order
    std::vector<DayMap> heldByRank;
    std::vector<char> holdsByRank;
    DayMap heldOn;

    const std::optional<WeeklyPacingEngine::HorizonAllocatorAnswer>& answer() const
    {
        return result.horizonAllocatorAnswer;
    }
    // Each dealt task's facts, by its place in the order, and its index among the tasks as given.
    std::vector<PaceFacts> facts;
    std::vector<std::size_t> inputOf;
    std::vector<std::size_t> inputByID;  // the tasks as given, in id order (stable)
    // The answer's project ids, gathered at the first ask: one look per task, not a scan of every project.
    std::optional<QSet<QString>> plannedProjectIDs;
    // Whether the answer manages the task at `place`, asked once per task of the run.
    bool isManaged(std::size_t place)
    {
        if (!answer())
            return false;
        PaceFacts& f = facts[place];
        if (f.managed >= 0)
            return f.managed > 0;
        // The facts first: most tasks are no project, and the answer need not be searched for them.
        if (!(f.due && f.projectWork && !f.excluded && !(f.pinned || f.lockedStart || f.cappedToday))) {
            f.managed = 0;
            return false;
        }
        if (!plannedProjectIDs) {
            plannedProjectIDs.emplace();
            for (const AllocatorProjectPlan& plan : answer()->plan.projects)
                plannedProjectIDs->insert(plan.projectID);
        }
        // A task the answer does not know is never managed; else the test of managesKnownTask on the
        // facts read: a project (a due date and long work), not excluded, not fixed to a day.
        const bool known = answer()->sittings.count(f.id) > 0 || plannedProjectIDs->contains(f.id);
        f.managed = known ? 1 : 0;
        return known;
    }

    // Books `seconds` of the task on the day; the caller has applied any cap.
    void book(const UnifiedTask& task, Date day, double seconds, double gap)
    {
        const int place = places.of(day);
        const bool inWindow = place >= 0 && static_cast<std::size_t>(place) < assignedOn.size();
        (inWindow ? *assignedOn[static_cast<std::size_t>(place)] : result.assignments[day]).push_back(task);
        double& left = cellOf(remaining, remainingCells, place, day);
        left = std::max(-entryOr(heldOn, day, 0.0), remainingColumn.atOr(place, day, 0.0) - seconds);
        remainingColumn.set(place, left);
        double& used = cellOf(usedFree, usedFreeCells, place, day);
        used += gap + seconds;
        usedFreeColumn.set(place, used);
        const auto at = placeOf(task);
        if (at)
            bookings.push_back({*at, day, seconds});
        else
            result.reservedSeconds[task.id()][day] += seconds;
        if (at ? facts[*at].novel : paceIsNovel(task.meta().get())) {
            double& novel = cellOf(novelSeconds, novelCells, place, day);
            novel += seconds;
            novelColumn.set(place, novel);
        }
        const platform::Reminder& reminder = *task.reminder();
        if (reminder.dueDateComponents && reminder.dueDateComponents->components.hour) {
            if (const auto due = dueOf(task); due && engine.dueDayIn(reminder, cal) == day)
                timedDueBookings[day].emplace_back(*due, seconds);
        }
    }

    // Books up to `wanted` seconds under the day's effort cap; returns what was booked.
    double grantShare(const UnifiedTask& task, Date day, double wanted, double gap, bool mayCap)
    {
        const auto allowed = mayCap ? capLeft(day, task.meta().get()) : std::optional<double>();
        const double share = allowed ? std::min(*allowed, wanted) : wanted;
        if (!(share > 0.0))
            return 0.0;
        book(task, day, share, gap);
        taskDays[day] += share;
        return share;
    }

    std::optional<Date> dueOf(const UnifiedTask& task) const { return engine.dueDate(*task.reminder()); }

    void horizonStage(const std::vector<UnifiedTask>& tasks, const std::vector<PaceFacts>& taskFacts);
    std::vector<std::size_t> order(const std::vector<PaceFacts>& taskFacts, const std::vector<std::size_t>& byID);
    void poolStage(const std::vector<UnifiedTask>& ordered);
    void bookHorizon(const UnifiedTask& task, std::size_t place);
    void spread(const UnifiedTask& task, std::size_t place);
    // The steps of `spread`, in its order.
    struct Spread;
    void releaseHold(std::size_t rank);
    std::vector<Date> lockedCandidates(const Spread& s) const;
    void findCandidatePlaces(const std::vector<Date>& candidates);
    Date firstRoomyDay(const Spread& s) const;
    void planSittings(Spread& s, Date first);
    bool paceDemand(Spread& s, std::size_t place, Date first);
    void cutShares(Spread& s);
    double roomFor(const Spread& s, Date day) const;
    std::optional<Date> nextSittingDay(const Spread& s);
    void laySittings(Spread& s);
    void layLeftover(Spread& s);
    void keepOverflow(Spread& s);
    void layExtraSittings(const Spread& s);
};

void PaceRun::horizonStage(const std::vector<UnifiedTask>& tasks, const std::vector<PaceFacts>& taskFacts)
{
    const HorizonAllocatorParameters parameters;
    // The project test's parts that the facts hold: a due date, long work, not excluded, not fixed.
    std::vector<char> mayBeProject;
    mayBeProject.reserve(taskFacts.size());
    for (const PaceFacts& f : taskFacts)
        mayBeProject.push_back(f.due && f.projectWork && !f.excluded && !(f.pinned || f.lockedStart || f.cappedToday));
    auto input = HorizonAllocator::makeInput(tasks, start, days, paced, preferences, weekendOverride, excluded,
                                             parameters, engine, &mayBeProject);
    if (!input)
        return;
    auto [plan, forecast] = HorizonAllocator::plan(*input, 1.0);
    auto [sittings, sittingIndex] = WeeklyPacingEngine::horizonSittings(plan, *input);
    result.horizonAllocatorAnswer = WeeklyPacingEngine::HorizonAllocatorAnswer{
        std::move(*input), std::move(plan), std::move(forecast), std::move(sittings), std::move(sittingIndex)};
    for (const QString& id : answer()->lateRiskProjectIDs())
        lateRiskSet.insert(id);
    for (const QString& id : answer()->unplacedProjectIDs())
        unplacedSet.insert(id);
}

// The places of the tasks in processing order, as WeeklyPacingEngine::processingOrder orders them.
// `byID` holds the tasks' indices in id order (stable): ties of the order go by the id's rank.
std::vector<std::size_t> PaceRun::order(const std::vector<PaceFacts>& taskFacts, const std::vector<std::size_t>& byID)
{
    inputRank.assign(taskFacts.size(), 0);
    std::vector<std::size_t>& rank = inputRank;
    for (std::size_t k = 1; k < byID.size(); ++k)
        rank[byID[k]] = rank[byID[k - 1]] + (taskFacts[byID[k - 1]].id == taskFacts[byID[k]].id ? 0 : 1);
    const std::optional<int> nowNumber = engine.dayNumber(now, cal);
    std::vector<OrderKey<std::size_t>> keys;
    keys.reserve(taskFacts.size());
    for (std::size_t i = 0; i < taskFacts.size(); ++i) {
        const PaceFacts& f = taskFacts[i];
        int tier = 1;
        double proximity = 0.0;
        if (f.due) {
            proximity = proximityIn(*engine.dayNumber(*f.due, cal) - *nowNumber);
            if (f.excluded || f.constrained() || engine.dayCount(start, *f.due, cal) < 1)
                tier = 0;
            else if (f.projectWork)
                tier = 2;
        } else {
            tier = f.excluded || f.constrained() ? 0 : 3;
        }
        keys.push_back({tier, proximity, f.pressure, rank[i], i});
    }
    sortOrderKeys(keys);
    std::vector<std::size_t> places;
    places.reserve(keys.size());
    for (const OrderKey<std::size_t>& key : keys)
        places.push_back(key.index);
    return places;
}

// A managed project is booked on the days of its sittings, moved off the days it is set aside for.
void PaceRun::bookHorizon(const UnifiedTask& task, std::size_t place)
{
    const QString id = facts[place].id;
    const double gap = paceGapSeconds(facts[place].load);
    const auto own = answer()->sittings.find(id);
    const DayMap noSittings;
    const auto aside = engine.setAsideDaysByTask.find(id);
    const std::set<Date> noDays;
    const std::set<Date>& setAside = aside == engine.setAsideDaysByTask.end() ? noDays : aside->second;
    const auto canTake = [this](Date day, double seconds) {
        return engine.canTakeSeconds(day, seconds, remaining, preferences, weekendOverride);
    };
    const auto moved = WeeklyPacingEngine::moveOffSetAsideDays(own == answer()->sittings.end() ? noSittings : own->second,
                                                               setAside, windowDays, canTake);
    DayMap planned = moved.first;
    // A sitting the allocator put after the due day moves to the days up to the due: whole to the day with
    // the most paced room when one holds it, else cut over the days' paced room, roomiest first, and what
    // finds none there over their free time. Work served after its due is work missed while a day before
    // it has time.
    bool servedLate = false;
    if (const auto due = dueOf(task)) {
        const Date dueDay = cal.startOfDay(*due);
        const auto roomLeft = [&](Date day) { return entryOr(remaining, day, 0.0) - entryOr(planned, day, 0.0); };
        // The open days up to the due, gathered at the first late sitting: most projects have none.
        std::vector<Date> before;
        bool gathered = false;
        for (const auto& [day, seconds] : moved.first) {
            if (!(day > dueDay) || !(seconds > 0.0))
                continue;
            if (!gathered) {
                for (Date open : windowDays) {
                    if (!(open > dueDay) && !setAside.count(open) && engine.isOpenForHorizon(open, preferences, weekendOverride, cal))
                        before.push_back(open);
                }
                gathered = true;
            }
            std::optional<Date> roomiest;
            for (Date open : before) {
                if (!roomiest || roomLeft(open) > roomLeft(*roomiest))
                    roomiest = open;
            }
            planned.erase(day);
            if (roomiest && roomLeft(*roomiest) >= seconds) {
                planned[*roomiest] += seconds;
                continue;
            }
            double rest = seconds;
            std::vector<Date> byRoom = before;
            std::stable_sort(byRoom.begin(), byRoom.end(), [&](Date a, Date b) { return roomLeft(a) > roomLeft(b); });
            for (Date open : byRoom) {
                const double take = std::min(rest, roomLeft(open));
                if (take < std::min(rest, kShortestLeftoverShare))
                    break;
                planned[open] += take;
                rest -= take;
            }
            // Free time no other work was dealt, earliest first: work the day cannot start goes on to the
            // next day with the carry, never back.
            const auto unspent = [&](Date open) {
                return entryOr(freeSeconds, open, 0.0) - entryOr(usedFree, open, 0.0) - std::max(0.0, entryOr(planned, open, 0.0));
            };
            for (Date open : before) {
                if (!(rest > 0.0))
                    break;
                const double take = std::min(rest, unspent(open));
                if (take < std::min(rest, kShortestLeftoverShare))
                    continue;
                planned[open] += take;
                rest -= take;
            }
            if (rest > 0.0) {
                planned[day] += rest;
                servedLate = true;
            }
        }
    }
    const auto numbers = answer()->sittingIndex.find(id);
    bool placed = false;
    for (const auto& entry : planned) {
        const Date day = entry.first;
        const double seconds = entry.second;
        if (!(seconds > 0.0) || !std::binary_search(windowDays.begin(), windowDays.end(), day) || setAside.count(day)
            || !engine.isOpenForHorizon(day, preferences, weekendOverride, cal))
            continue;
        book(task, day, seconds, gap);
        result.horizonPortions[id][day] = seconds;
        if (numbers != answer()->sittingIndex.end()) {
            const auto from = moved.second.find(day);
            const Date source = from == moved.second.end() ? day : from->second;
            if (const auto number = numbers->second.find(source); number != numbers->second.end())
                result.horizonPortionLabels[id][day] =
                    QStringLiteral("Session %1 of %2").arg(number->second.index).arg(number->second.total);
        }
        placed = true;
    }
    // The allocator's late risk stands only while a sitting is still after the due day.
    if (lateRiskSet.count(id) && (servedLate || !dueOf(task)))
        lateRiskCollected.insert(id);
    const auto& liveIDs = answer()->plan.liveProjectIDs;
    const bool live = !liveIDs.empty() && liveIDs.front() == id;
    const bool unplacedNotice = unplacedSet.count(id) > 0;
    if (!placed && (!planned.empty() || live || unplacedNotice)) {
        zeroSet.insert(id);
        pacingLogger().notice(
            "horizon: no sitting placed id=%{public}s planned=%{public}ld live=%{bool,public}d unplacedNotice=%{bool,public}d",
            id, static_cast<qint64>(planned.size()), live, unplacedNotice);
    }
}

void PaceRun::poolStage(const std::vector<UnifiedTask>& ordered)
{
    std::vector<WeeklyPacingEngine::FarOffPoolEntry> entries;
    QHash<QString, std::size_t> entryRanks;  // the entries' ids, by rank: the few that may pool
    for (std::size_t place = 0; place < ordered.size(); ++place) {
        const UnifiedTask& task = ordered[place];
        const PaceFacts& f = facts[place];
        const TaskMeta* meta = f.meta;
        if (isManaged(place) || f.excluded || f.constrained())
            continue;
        if (f.extraSessions)
            continue;
        const auto& due = f.due;
        if (!due)
            continue;
        const double remainingDemand = engine.remainingDemandSeconds(*task.reminder(), meta);
        if (!(remainingDemand >= 5400.0))
            continue;
        const auto share = WeeklyPacingEngine::farOffShare(due, start, days, false, remainingDemand);
        if (!share || !(*share < remainingDemand - 900.0) || !(*share > 0.0) || !(*share < 5400.0))
            continue;
        if (engine.spreadCandidates(task, windowDays, preferences, weekendOverride, paced, longestFree,
                                    fitLongestStretch, widenForSittings, true, &f.candidates)
                .empty())
            continue;
        const double daysToDue = (*due - start) / 86400.0;
        entries.push_back({f.id, *share, remainingDemand, remainingDemand / std::max(1.0, daysToDue), *due, f.load});
        entryRanks.insert(f.id, rankAt[place]);
    }
    const auto pooled = WeeklyPacingEngine::poolFarOffShares(std::move(entries), 300.0);
    if (!pooled)
        return;
    pooledSitting.emplace(pooled->hostID, pooled->seconds);
    for (const QString& member : pooled->memberIDs)
        pooledMembers.insert(member, pooled->hostID);
    const auto hostRank = entryRanks.constFind(pooled->hostID);
    bool byRank = hostRank != entryRanks.constEnd();
    std::vector<char> memberByRank(rankAt.size(), 0);
    for (const QString& member : pooled->memberIDs) {
        const auto rank = entryRanks.constFind(member);
        byRank = byRank && rank != entryRanks.constEnd();
        if (byRank)
            memberByRank[*rank] = 1;
    }
    if (byRank) {
        pooledHostRank = *hostRank;
        pooledMemberByRank = std::move(memberByRank);
    }
    pacingLogger().notice("demand-pace: pooled %{public}ld far-off shares into one sitting of %{public}ldm on id=%{public}s",
                          static_cast<qint64>(pooled->memberIDs.size() + 1), static_cast<qint64>(pooled->seconds / 60.0),
                          pooled->hostID);
}

// The reserved seconds, the runways, the held-back seconds and the ids booked on one day, from what each
// dealt task was given: its id's bookings summed in the order they were made, the last runway and held
// seconds given to its id.
void PaceRun::keepByID()
{
    if (!dealt)
        return;
    const std::size_t count = dealt->size();
    const auto idAt = [this](std::size_t place) -> const QString& { return facts[place].id; };
    // Two places hold one id when their ids' ranks agree (the ranks come from the ids' order, when known).
    const bool ranked = rankAt.size() == count;
    const auto sameID = [&](std::size_t a, std::size_t b) {
        return ranked ? rankAt[a] == rankAt[b] : idAt(a) == idAt(b);
    };
    // The places in id order (stable), from the tasks' id order read before dealing: the tasks of one id
    // go by place.
    std::vector<std::size_t> byID;
    if (inputOf.size() == count && inputByID.size() == count) {
        std::vector<std::size_t> placeOfInput(count);
        for (std::size_t place = 0; place < count; ++place)
            placeOfInput[inputOf[place]] = place;
        byID.reserve(count);
        for (const std::size_t i : inputByID)
            byID.push_back(placeOfInput[i]);
        for (std::size_t k = 0; k < count;) {
            std::size_t end = k + 1;
            while (end < count && sameID(byID[end], byID[k]))
                ++end;
            if (end - k > 1)
                std::sort(byID.begin() + static_cast<std::ptrdiff_t>(k), byID.begin() + static_cast<std::ptrdiff_t>(end));
            k = end;
        }
    } else {
        byID.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            byID[i] = i;
        std::stable_sort(byID.begin(), byID.end(), [&](std::size_t a, std::size_t b) { return idAt(a) < idAt(b); });
    }
    // The bookings grouped by task, each task's in booking order (a counting sort).
    std::vector<std::size_t> firstBooking(count + 1, 0);
    for (const Booking& booking : bookings)
        ++firstBooking[booking.at + 1];
    for (std::size_t at = 0; at < count; ++at)
        firstBooking[at + 1] += firstBooking[at];
    std::vector<std::pair<Date, double>> byTask(bookings.size());
    {
        std::vector<std::size_t> next(firstBooking.begin(), firstBooking.end() - 1);
        for (const Booking& booking : bookings)
            byTask[next[booking.at]++] = {booking.day, booking.seconds};
    }
    for (std::size_t k = 0; k < count;) {
        std::size_t end = k + 1;
        while (end < count && sameID(byID[end], byID[k]))
            ++end;
        const QString& id = idAt(byID[k]);
        DayMap reserved;
        bool booked = false;
        const WeeklyPacingEngine::PacingRunway* runway = nullptr;
        const double* heldSeconds = nullptr;
        for (std::size_t g = k; g < end; ++g) {
            const std::size_t at = byID[g];
            if (heldSecondsByTask[at])
                heldSeconds = &*heldSecondsByTask[at];
            for (std::size_t b = firstBooking[at]; b < firstBooking[at + 1]; ++b) {
                reserved[byTask[b].first] += byTask[b].second;
                booked = true;
            }
            if (runwayByTask[at])
                runway = &*runwayByTask[at];
        }
        if (booked) {
            if (reserved.size() == 1)
                result.singleDayAssignedTaskIDs.insert(result.singleDayAssignedTaskIDs.end(), id);
            result.reservedSeconds.emplace_hint(result.reservedSeconds.end(), id, std::move(reserved));
        }
        if (runway)
            result.pacingRunways.emplace_hint(result.pacingRunways.end(), id, *runway);
        if (heldSeconds)
            result.demandPacedHeldSeconds.emplace_hint(result.demandPacedHeldSeconds.end(), id, *heldSeconds);
        k = end;
    }
}

// The task in hand as the steps of `spread` read and move it.
struct PaceRun::Spread {
    const UnifiedTask& task;
    const PaceFacts& f;
    const platform::Reminder& reminder;
    double gap = 0.0;
    std::vector<Date> candidates;
    WeeklyPacingEngine::SittingPlan plan;
    int sittings = 0;
    int maxAttempts = 0;
    double total = 0.0;
    double length = 0.0;  // WeeklyPacingEngine::sittingLength on the demand and load band read here
    double shortest = 0.0;
    std::optional<Date> dueDay;
    ScoredTask scored;
    bool timedDue = false;  // due at a time of day
    bool useDayBeforeDue = false;
    bool useSpreadDay = false;
    std::optional<Date> today;  // the window's first day when it is today
    std::optional<double> budget;  // what demand pacing lets the window take
    bool isHost = false;  // the host of the pooled sitting
    double dailyCap = 0.0;
    std::vector<double> shares;  // the sittings' seconds, taken in turn
    std::size_t shareIndex = 0;
    double carry = 0.0;     // what the sitting in hand still has to lay
    double overflow = 0.0;  // what the sitting loop dealt over the days' room

    Spread(const UnifiedTask& spreadTask, const PaceFacts& taskFacts)
        : task(spreadTask), f(taskFacts), reminder(*spreadTask.reminder())
    {
    }
};

// Room far-off tasks hold on their target days is theirs again once they are dealt themselves.
void PaceRun::releaseHold(std::size_t rank)
{
    if (!holdsByRank[rank])
        return;
    for (const auto& [day, seconds] : heldByRank[rank]) {
        remaining[day] += seconds;
        remainingColumn.refresh(places.of(day), day);
        heldOn[day] -= seconds;
    }
    holdsByRank[rank] = 0;
    heldByRank[rank].clear();
}

// The candidate days, with the lock rules: a locked day that cannot hold the rest widens the choice, and
// other confirmed days of the window give way to it.
std::vector<Date> PaceRun::lockedCandidates(const Spread& s) const
{
    std::vector<Date> candidates = engine.spreadCandidates(s.task, windowDays, preferences, weekendOverride, paced,
                                                           longestFree, fitLongestStretch, widenForSittings, true,
                                                           &s.f.candidates);
    const auto lock = engine.lockedDayByTask.find(s.f.id);
    if (lock == engine.lockedDayByTask.end())
        return candidates;
    const Date lockedDay = lock->second;
    if (candidates.size() == 1 && candidates.front() == lockedDay
        && engine.remainingDemandSeconds(s.reminder, s.f.meta) > entryOr(remaining, lockedDay, 0.0))
        candidates = engine.spreadCandidates(s.task, windowDays, preferences, weekendOverride, paced, longestFree,
                                             fitLongestStretch, widenForSittings, false, &s.f.candidates);
    const bool inWindow = std::find(windowDays.begin(), windowDays.end(), lockedDay) != windowDays.end();
    if (inWindow && !(candidates.size() == 1 && candidates.front() == lockedDay)) {
        std::vector<Date> kept;
        for (Date day : candidates)
            if (day == lockedDay || !engine.confirmedDays.count(day))
                kept.push_back(day);
        if (!kept.empty())
            candidates = std::move(kept);
    }
    return candidates;
}

// The candidates are window days, as a rule in the window's order: their places by one walk.
void PaceRun::findCandidatePlaces(const std::vector<Date>& candidates)
{
    candidatePlaces.clear();
    for (std::size_t i = 0, next = 0; i < candidates.size(); ++i) {
        while (next < windowDays.size() && windowDays[next] < candidates[i])
            ++next;
        const bool found = next < windowDays.size() && windowDays[next] == candidates[i];
        candidatePlaces.push_back(found ? static_cast<int>(next) : places.of(candidates[i]));
    }
}

// The first candidate with paced room that the task's effort cap leaves open; else the first candidate.
Date PaceRun::firstRoomyDay(const Spread& s) const
{
    // The candidates come in the window's order as a rule: sorted without a copy then.
    std::vector<Date> sortedCopy;
    const std::vector<Date>* sorted = &s.candidates;
    if (!std::is_sorted(s.candidates.begin(), s.candidates.end())) {
        sortedCopy = s.candidates;
        std::sort(sortedCopy.begin(), sortedCopy.end());
        sorted = &sortedCopy;
    }
    for (Date day : *sorted) {
        if (!(pacedColumn.atOr(places.of(day), day, 0.0) > 0.0))
            continue;
        if (const auto cap = s.f.mayCap ? engine.effortCap(s.f.meta, day) : std::optional<double>(); cap && !(*cap > 0.0))
            continue;
        return day;
    }
    return sorted->front();
}

// How many sittings of what length the task takes, and which chooser picks their days.
void PaceRun::planSittings(Spread& s, Date first)
{
    const PaceFacts& f = s.f;
    s.plan = engine.sittingPlan(s.task, static_cast<int>(s.candidates.size()), start, paced, first);
    s.sittings = s.plan.sittings;
    s.maxAttempts = s.plan.sittings + static_cast<int>(s.candidates.size());
    s.total = engine.totalDemandSeconds(s.reminder, f.meta);
    s.length = s.total > 0.0 ? std::min(bandLongestForLoad(f.load), s.total) : bandShortestForLoad(f.load);
    s.shortest = bandShortestForLoad(f.load);
    s.dueDay = engine.dueDayIn(s.reminder, cal);
    s.scored = ScoredTask{s.dueDay, s.length, s.shortest};

    const bool anchored = f.lockedStart || f.doneAt;
    const bool pinned = f.pinned || f.doneAt;
    const bool constrained = f.constrained() || f.excluded;
    const bool loose = s.plan.sittings == 1 && s.plan.unplacedExtraSittings == 0 && !(std::isnan(s.total) || s.total > 7200.0)
        && !anchored && !pinned && !f.cappedToday && !f.excluded && (!s.dueDay || *s.dueDay > start);
    s.useDayBeforeDue = loose && s.dueDay.has_value();
    s.useSpreadDay = !s.dueDay && s.plan.unplacedExtraSittings == 0 && !constrained;
    if (!nowDay)
        nowDay = cal.startOfDay(now);
    s.today = start == *nowDay ? std::optional<Date>(start) : std::nullopt;
    s.timedDue = f.due && s.reminder.dueDateComponents && s.reminder.dueDateComponents->components.hour.has_value();
}

// Demand pacing of far-off work: what the window takes of it and in how many portions, and its runway.
// False when the task sits this window out.
bool PaceRun::paceDemand(Spread& s, std::size_t place, Date first)
{
    const QString& id = s.f.id;
    const bool skip = s.f.excluded || s.f.constrained() || s.plan.unplacedExtraSittings > 0;
    const bool byRank = pooledHostRank.has_value();
    s.isHost = pooledSitting && (byRank ? *pooledHostRank == rankAt[place] : pooledSitting->first == id);
    if (s.isHost)
        s.budget = pooledSitting->second;
    else if (byRank ? pooledMemberByRank[rankAt[place]] != 0 : pooledMembers.contains(id))
        s.budget = 0.0;
    else
        s.budget = WeeklyPacingEngine::farOffShare(s.f.due, start, days, skip, engine.remainingDemandSeconds(s.reminder, s.f.meta));
    s.dailyCap = bandLongestForLoad(s.f.load);
    if (const auto spreadOut = WeeklyPacingEngine::demandSpread(s.budget, days, 7200.0, s.dailyCap)) {
        const int portions = s.isHost ? 1 : spreadOut->first;
        if (portions < 1) {
            pacingLogger().notice("demand-pace: sit-out id=%{public}s", id);
            result.demandPacedSitOutIDs.insert(id);
            if (const auto host = pooledMembers.constFind(id); host != pooledMembers.constEnd())
                result.demandPacedPooledInto[id] = *host;
            return false;
        }
        if (portions != s.sittings) {
            pacingLogger().notice("demand-pace: spread id=%{public}s portions %{public}ld->%{public}ld share=%{public}ld",
                                  id, s.sittings, portions, static_cast<qint64>(spreadOut->second));
            s.sittings = portions;
        }
    }
    const WeeklyPacingEngine::PacingRunway runway{first, std::max(1, s.sittings), s.budget};
    if (const auto at = placeOf(s.task))
        runwayByTask[*at] = runway;
    else
        result.pacingRunways[id] = runway;
    return true;
}

// The seconds the window lays, cut into the sittings' shares; what demand pacing holds back is noted.
void PaceRun::cutShares(Spread& s)
{
    double minimumSitting = s.shortest;
    if (s.total > 0.0)
        minimumSitting = std::min(minimumSitting, s.total);
    const double completed = s.f.meta ? std::max(0.0, s.f.meta->portionCompletedSeconds()) : 0.0;
    const double outside = std::max(0.0, engine.plannedOutsideOf(s.reminder));
    const double need = std::max(minimumSitting, s.total - completed - outside);
    const double windowTarget = s.budget ? std::min(*s.budget, need) : need;
    if (windowTarget < need - 60.0) {
        if (const auto at = placeOf(s.task))
            heldSecondsByTask[*at] = need - windowTarget;
        else
            result.demandPacedHeldSeconds[s.f.id] = need - windowTarget;
    }
    if (s.total > 0.0) {
        const bool hump = engine.schedulingEngine ? engine.schedulingEngine->useHumpCurve : true;
        s.shares = SchedulingEngine::distributeSeconds(windowTarget, s.sittings, hump, minimumSitting, s.dailyCap);
    }
}

// What a day can still take of this task: its paced room, and on the due day of a task due at a time of
// day no more than the share of the day's free time before that time.
double PaceRun::roomFor(const Spread& s, Date day) const
{
    double room = std::max(0.0, remainingOn(day));
    if (!(s.timedDue && s.dueDay && day == *s.dueDay))
        return room;
    // The working hours, not the calendar day: the free time lies within them.
    const DateInterval span = preferences.workWindow(day, cal).value_or(preferences.daySpan(day, cal));
    const double open = span.end - span.start;
    const double free = entryOr(freeSeconds, day, entryOr(paced, day, 0.0) / 0.6);
    if (!(open > 0.0))
        return room;
    // With the day's events known, the free time before the due itself.
    const auto busy = engine.busyIntervalsByDay.find(day);
    const auto freeBefore = [&](Date until) {
        const double share = free * std::clamp((until - span.start) / open, 0.0, 1.0);
        if (busy == engine.busyIntervalsByDay.end())
            return share;
        return std::min(share, WeeklyPacingEngine::freeSecondsBetween(span.start, std::min(until, span.end), busy->second));
    };
    const Date due = *s.f.due;
    const double beforeDue = freeBefore(due);
    // Other work due at a time of that day shares the room before each due: what is due no later than
    // ours comes off our room, and ours must leave room for what is due later.
    double dueNoLater = 0.0;
    const auto booked = timedDueBookings.find(day);
    if (booked != timedDueBookings.end()) {
        for (const auto& [otherDue, seconds] : booked->second) {
            if (otherDue <= due)
                dueNoLater += seconds;
        }
    }
    room = std::min(room, std::max(0.0, beforeDue - dueNoLater));
    if (booked != timedDueBookings.end()) {
        for (const auto& [laterDue, unused] : booked->second) {
            if (!(laterDue > due))
                continue;
            double byLater = 0.0;
            for (const auto& [otherDue, seconds] : booked->second) {
                if (otherDue <= laterDue)
                    byLater += seconds;
            }
            room = std::min(room, std::max(0.0, freeBefore(laterDue) - byLater));
        }
    }
    return room;
}

// The day the next sitting goes to, among the candidates its earlier sittings left.
std::optional<Date> PaceRun::nextSittingDay(const Spread& s)
{
    std::vector<Date>& avail = availableDays;  // the run's buffer: no allocation per sitting
    avail.clear();
    availablePlaces.clear();
    for (std::size_t i = 0; i < s.candidates.size(); ++i) {
        if (!std::binary_search(usedDays.begin(), usedDays.end(), s.candidates[i])) {
            avail.push_back(s.candidates[i]);
            availablePlaces.push_back(candidatePlaces[i]);
        }
    }
    std::optional<Date> day;
    const bool roomSomewhere = someDayHolds(s.length);
    if (s.useDayBeforeDue && roomSomewhere)
        day = dayBeforeDueIn(avail, *s.dueDay, reads, s.length, s.shortest, 0.5, 12600.0, 3, s.today, s.f.novel);
    else if (s.useSpreadDay && roomSomewhere)
        day = spreadDayIn(s.candidates, usedDays, taskDays.holding(holdingDays), reads, s.length, s.shortest, 0.5,
                          12600.0, 7, s.f.novel);
    if (!day)
        day = bestScoredDayIn(engine, s.scored, avail, reads, start, taskDays.holding(holdingDays), &availablePlaces);
    return day;
}

// The sitting loop: each sitting's share on a day of its own, cut to the day's effort cap (the rest a
// sitting more) and to the day's room (the rest to the leftover pass).
void PaceRun::laySittings(Spread& s)
{
    for (int k = 1; s.sittings >= 1 && s.maxAttempts >= 1; ++k) {
        const std::optional<Date> day = nextSittingDay(s);
        if (!day)
            break;
        double w = s.length;
        if (s.carry > 0.0)
            w = s.carry;
        else if (s.shareIndex < s.shares.size())
            w = s.shares[s.shareIndex++];
        const auto cap = s.f.mayCap ? engine.effortCap(s.f.meta, *day) : std::optional<double>();
        if (cap && w > *cap) {
            s.carry = w - std::max(0.0, *cap);
            w = std::max(0.0, *cap);
        } else {
            s.carry = 0.0;
        }
        // No day is dealt more than it has left; the rest goes to the leftover pass below.
        const double room = roomFor(s, *day);
        if (w > room) {
            s.overflow += w - room;
            overflowed.emplace_back(*day, w - room);
            w = room;
        }
        if (w > 0.0) {
            book(s.task, *day, w, s.gap);
            taskDays[*day] += w;
        }
        const auto used = std::lower_bound(usedDays.begin(), usedDays.end(), *day);
        if (used == usedDays.end() || *used != *day)
            usedDays.insert(used, *day);
        if (s.carry > 0.0)
            ++s.sittings;
        if (!(k < s.sittings && k < s.maxAttempts))
            break;
    }
}

// The shares the loop never took and what it dealt over the days' room, to the days that still have room.
void PaceRun::layLeftover(Spread& s)
{
    double leftover = 0.0;
    for (std::size_t i = s.shareIndex; i < s.shares.size(); ++i)
        leftover += s.shares[i];
    s.carry += s.overflow;
    if (leftover > 0.0) {
        s.carry += leftover;
        pacingLogger().notice("shares left unplaced id=%{public}s secs=%{public}ld", s.f.id, static_cast<qint64>(leftover));
    }
    for (std::size_t round = 0; s.carry > 0.0 && round < s.candidates.size(); ++round) {
        std::vector<Date> roomy;
        for (std::size_t i = 0; i < s.candidates.size(); ++i) {
            const Date day = s.candidates[i];
            const auto left = remainingColumn.at(candidatePlaces[i], day);
            const auto capRest = s.f.mayCap ? capLeft(day, s.f.meta) : std::optional<double>();
            // A sliver of room takes no crumb of the rest: its size follows every other task's booking,
            // so a small edit anywhere would move it.
            if (!left || !(*left > 0.0))
                continue;
            const double room = roomFor(s, day);
            if (room >= std::min(s.carry, kShortestLeftoverShare) && room > 0.0 && (!capRest || *capRest > 0.0))
                roomy.push_back(day);
        }
        const auto day = bestScoredDayIn(engine, s.scored, roomy, reads, start, taskDays.holding(holdingDays));
        if (!day)
            break;
        const double w = std::min(s.carry, roomFor(s, *day));
        const double booked = grantShare(s.task, *day, w, s.gap, s.f.mayCap);
        if (!(booked > 0.0))
            break;
        s.carry -= booked;
    }
}

// What no day had room for stays where the sitting loop put it, as before: over the day's room, but not
// dropped.
void PaceRun::keepOverflow(Spread& s)
{
    for (const auto& [day, seconds] : overflowed) {
        const double back = std::min(s.carry, seconds);
        if (!(back > 0.0))
            break;
        book(s.task, day, back, 0.0);
        taskDays[day] += back;
        s.carry -= back;
    }
}

// Extra sittings the count could not give.
void PaceRun::layExtraSittings(const Spread& s)
{
    for (int extra = 0; extra < s.plan.unplacedExtraSittings; ++extra) {
        std::vector<Date> open;
        for (Date day : s.candidates) {
            const auto capRest = s.f.mayCap ? capLeft(day, s.f.meta) : std::optional<double>();
            if (!capRest || *capRest > 0.0)
                open.push_back(day);
        }
        const auto day = bestScoredDayIn(engine, s.scored, open, reads, start, taskDays.holding(holdingDays));
        if (!day || !(grantShare(s.task, *day, s.length, s.gap, s.f.mayCap) > 0.0))
            break;
    }
}

void PaceRun::spread(const UnifiedTask& task, std::size_t place)
{
    releaseHold(rankAt[place]);
    Spread s(task, facts[place]);
    s.gap = paceGapSeconds(s.f.load);
    s.candidates = lockedCandidates(s);
    if (s.candidates.empty()) {
        zeroSet.insert(s.f.id);
        return;
    }
    findCandidatePlaces(s.candidates);
    const Date first = firstRoomyDay(s);
    planSittings(s, first);
    if (!paceDemand(s, place, first))
        return;
    cutShares(s);
    overflowed.clear();
    taskDays.clear();
    usedDays.clear();
    laySittings(s);
    layLeftover(s);
    keepOverflow(s);
    layExtraSittings(s);
}

}  // namespace

bool WeeklyPacingEngine::isOnOrBeforeDay(Date date, Date day, const platform::Calendar& calendar)
{
    return calendar.daysBetween(calendar.startOfDay(day), calendar.startOfDay(date)) < 1;
}

int WeeklyPacingEngine::placementTier(const UnifiedTask& task, const std::set<QString>& excludedIDs,
                                      std::optional<Date> referenceDay, Date day,
                                      const platform::Calendar& calendar) const
{
    if (excludedIDs.count(task.id()))
        return 0;
    auto counts = [&](const std::optional<Date>& fixed) {
        return fixed && (!referenceDay || calendar.isSameDay(*fixed, *referenceDay));
    };
    const TaskMeta* meta = task.meta().get();
    if (meta && (counts(meta->pinnedDay()) || counts(meta->pinnedTime()) || counts(meta->lockedStartTime())))
        return 0;
    if (counts(task.doneAtStart(now(), calendar)))
        return 0;
    if (meta && counts(meta->todayEffortCapDay()))
        return 0;
    const auto due = dueDateIn(*task.reminder(), calendar);
    if (!due)
        return 3;
    if (dayCount(day, *due, calendar) < 1)
        return 0;
    if (HorizonAllocator::isProjectWork(meta))
        return 2;
    return 1;
}

double WeeklyPacingEngine::dueProximity(const UnifiedTask& task) const
{
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    const auto due = dueDateIn(*task.reminder(), cal);
    if (!due)
        return 0.0;
    return proximityIn(dayCount(now(), *due, cal));
}

std::vector<UnifiedTask> WeeklyPacingEngine::processingOrder(const std::vector<UnifiedTask>& tasks,
                                                             const std::set<QString>& excludedIDs,
                                                             Date windowStart) const
{
    std::optional<platform::Calendar> ownCalendar;
    const platform::Calendar& cal = calendarIn(ownCalendar);
    std::vector<OrderKey<QString>> keys;
    keys.reserve(tasks.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        const UnifiedTask& task = tasks[i];
        const TaskMeta* meta = task.meta().get();
        const double pressure = meta ? meta->pressureScore().value_or(0.0) : 0.0;
        keys.push_back({placementTier(task, excludedIDs, std::nullopt, windowStart, cal), dueProximity(task),
                        std::isnan(pressure) ? 0.0 : pressure, task.id(), i});
    }
    sortOrderKeys(keys);
    std::vector<UnifiedTask> ordered;
    ordered.reserve(tasks.size());
    for (const OrderKey<QString>& key : keys)
        ordered.push_back(tasks[key.index]);
    return ordered;
}

WeeklyPacingEngine::AssignmentResult
WeeklyPacingEngine::assignTasks(const std::vector<UnifiedTask>& tasks, Date today, int days, const DayMap& pacedSeconds,
                                const SchedulingPreferencesSnapshot& preferences, std::optional<bool> weekendOverride,
                                const DayMap& wholeDayPacedSeconds, const std::set<QString>& excludedTaskIDs,
                                bool fitLongestStretch, bool widenForSittings, const DayMap& longestFreeSeconds,
                                const DayMap& freeSeconds) const
{
    // The run's remembered facts, kept for its duration and dropped at its end.
    struct MemoScope {
        const WeeklyPacingEngine& engine;
        std::shared_ptr<RunMemo> outer;
        MemoScope(const WeeklyPacingEngine& e, const SchedulingPreferencesSnapshot& preferences, std::size_t taskCount)
            : engine(e), outer(e.runMemo)
        {
            auto memo = std::make_shared<RunMemo>();
            memo->calendar = e.calendar();
            memo->preferences = &preferences;
            // Every task's due date, due day and demand are remembered: room for them all at once
            // rather than a rehash at every doubling.
            memo->reminders.reserve(taskCount);
            engine.runMemo = std::move(memo);
        }
        ~MemoScope() { engine.runMemo = outer; }
        MemoScope(const MemoScope&) = delete;
        MemoScope& operator=(const MemoScope&) = delete;
    } memoScope(*this, preferences, tasks.size());
    PaceRun run(*this, pacedSeconds, wholeDayPacedSeconds, longestFreeSeconds, freeSeconds, preferences);
    run.weekendOverride = weekendOverride;
    run.fitLongestStretch = fitLongestStretch;
    run.widenForSittings = widenForSittings;
    run.days = std::max(0, days);
    run.start = run.cal.startOfDay(today);
    for (int i = 0; i < run.days; ++i)
        if (const auto day = windowDay(i, run.cal, run.start))
            if (run.windowDays.empty() || run.windowDays.back() != *day)
                run.windowDays.push_back(*day);
    for (Date day : run.windowDays) {
        run.result.assignments[day];
        run.remaining[day] = entryOr(pacedSeconds, day, 0.0);
    }
    {
        RunMemo::Window window;
        window.days = &run.windowDays;
        window.preferences = &preferences;
        window.weekendOverride = weekendOverride;
        for (Date day : run.windowDays) {
            window.open.push_back(weekendOverride && isWeekendDay(day, run.cal) ? *weekendOverride
                                                                                : hasWorkingHours(day, preferences, run.cal));
            window.workWindows.push_back(preferences.workWindow(day, run.cal));
            window.starts.push_back(run.cal.startOfDay(day));
        }
        const WindowPlaces places{run.windowDays, {}};
        window.paced.load(pacedSeconds, places);
        window.stretch.load(longestFreeSeconds, places);
        for (std::size_t i = 0; i < run.windowDays.size(); ++i) {
            const int place = static_cast<int>(i);
            const Date day = run.windowDays[i];
            const auto stretch = window.stretch.at(place, day);
            window.floorRoom.push_back(stretch ? *stretch : window.paced.atOr(place, day, 0.0));
        }
        runMemo->window = std::move(window);
    }
    run.excluded = excludedTaskIDs;
    for (const auto& entry : lockedDayByTask)
        run.excluded.insert(entry.first);

    std::vector<PaceFacts> taskFacts;
    taskFacts.reserve(tasks.size());
    for (const UnifiedTask& task : tasks)
        taskFacts.push_back(readFacts(task, *this, run.excluded, run.now, run.cal));
    run.horizonStage(tasks, taskFacts);
    run.inputByID.resize(taskFacts.size());
    for (std::size_t i = 0; i < taskFacts.size(); ++i)
        run.inputByID[i] = i;
    // Tasks given in the order of their ids keep their places: a stable sort would leave them so.
    std::vector<const QString*> inputIDs;
    inputIDs.reserve(taskFacts.size());
    for (const PaceFacts& f : taskFacts)
        inputIDs.push_back(&f.id);
    const IDOrder idOrder(std::move(inputIDs));
    const auto inputIDBefore = [&](std::size_t a, std::size_t b) { return idOrder.before(a, b); };
    if (!std::is_sorted(run.inputByID.begin(), run.inputByID.end(), inputIDBefore))
        std::stable_sort(run.inputByID.begin(), run.inputByID.end(), inputIDBefore);
    std::vector<UnifiedTask> ordered;
    ordered.reserve(tasks.size());
    run.facts.reserve(tasks.size());
    run.inputOf = run.order(taskFacts, run.inputByID);
    for (const std::size_t at : run.inputOf) {
        ordered.push_back(tasks[at]);
        run.facts.push_back(std::move(taskFacts[at]));
    }
    taskFacts = {};
    run.rankAt.resize(ordered.size());
    for (std::size_t place = 0; place < ordered.size(); ++place)
        run.rankAt[place] = run.inputRank[run.inputOf[place]];
    run.poolStage(ordered);
    run.heldByRank.resize(ordered.size());
    run.holdsByRank.assign(ordered.size(), 0);
    forEachFarOffHold(
        ordered, run.windowDays, wholeDayPacedSeconds,
        [&run](std::size_t place) {
            const PaceFacts& f = run.facts[place];
            return f.excluded || f.constrained() || run.isManaged(place);
        },
        [&run](std::size_t place, Date target, double need) {
            const std::size_t rank = run.rankAt[place];
            run.heldByRank[rank][target] += need;
            run.holdsByRank[rank] = 1;
        });
    // The holds come off the room in the order of their ids, as the sums of a map by id would.
    for (std::size_t rank = 0; rank < run.heldByRank.size(); ++rank) {
        if (!run.holdsByRank[rank])
            continue;
        for (const auto& [day, seconds] : run.heldByRank[rank]) {
            run.remaining[day] -= seconds;
            run.heldOn[day] += seconds;
        }
    }
    run.loadColumns();
    run.dealt = &ordered;
    run.bookings.reserve(ordered.size() + ordered.size() / 2);
    run.runwayByTask.resize(ordered.size());
    run.heldSecondsByTask.resize(ordered.size());
    // Work that cannot take another day or time is dealt first: fixed to a day, due today, or due at a
    // time of day (it needs the room before that time). The allocator has fixed its projects' days
    // already, so they come next, and the other tasks then choose their days around them.
    std::vector<char> first(ordered.size(), 0);
    for (std::size_t place = 0; place < ordered.size(); ++place) {
        const PaceFacts& f = run.facts[place];
        const platform::Reminder& reminder = *f.reminder;
        const bool dueAtATime = f.due && reminder.dueDateComponents && reminder.dueDateComponents->components.hour;
        first[place] = !run.isManaged(place) &&
            (f.excluded || f.constrained() || dueAtATime || (f.due && dayCount(run.start, *f.due, run.cal) < 1));
        if (first[place])
            run.spread(ordered[place], place);
    }
    for (std::size_t place = 0; place < ordered.size(); ++place) {
        if (run.isManaged(place))
            run.bookHorizon(ordered[place], place);
    }
    for (std::size_t place = 0; place < ordered.size(); ++place) {
        if (!first[place] && !run.isManaged(place))
            run.spread(ordered[place], place);
    }

    AssignmentResult& result = run.result;
    result.horizonLateRiskIDs.assign(run.lateRiskCollected.begin(), run.lateRiskCollected.end());
    for (const UnifiedTask& task : tasks)
        if (run.zeroSet.count(task.id()))
            result.zeroCandidateIDs.push_back(task.id());
    // The ids booked on exactly one day come with the reserved seconds: the days an id was booked on are
    // the days its seconds are reserved on.
    run.keepByID();
    // The days' lists grew by doubling; the result outlives the run, so each keeps exact room.
    const auto fitted = [](AssignmentResult kept) {
        for (auto& entry : kept.assignments)
            entry.second.shrink_to_fit();
        return kept;
    };
    if (auto filled = healthyWeekFill(result, tasks, run.start, run.windowDays, pacedSeconds, wholeDayPacedSeconds,
                                      freeSeconds, longestFreeSeconds, preferences, run.excluded, weekendOverride))
        return fitted(std::move(*filled));
    return fitted(std::move(result));
}

}  // namespace mirn
