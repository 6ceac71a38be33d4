#include "scheduling/WindowComposer.h"

#include "model/IntentBlock.h"
#include "platform/Logger.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/FreeTime.h"
#include "scheduling/PlanInvariants.h"
#include "scheduling/DatedWork.h"
#include "scheduling/WindowComposer+Internal.h"
#include "scheduling/WindowTaskFacts.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <cmath>
#include <set>
#include <deque>
#include <unordered_map>

namespace mirn {

using platform::Date;
using namespace window_detail;

namespace {

// The engine's lists of each day, joined once after the day loop: the window's lists name most tasks
// again each day, and a list grown to its exact size day by day was copied whole every day.
class DayIDLists {
public:
    void add(const QStringList& ids)
    {
        if (ids.isEmpty())
            return;
        // An exact copy: the engine's own list has room to spare, and all the days wait for the join.
        days_.push_back(ids);
        days_.back().squeeze();
    }
    void joinInto(QStringList& into)
    {
        qsizetype size = into.size();
        for (const QStringList& day : days_)
            size += day.size();
        into.reserve(size);
        for (const QStringList& day : days_)
            into.append(day);
        days_.clear();
    }

private:
    std::vector<QStringList> days_;
};

// Each task with a finite due whose deadline is still ahead of `now`, with its due and deadline, in the
// tasks' order. `dues` holds the tasks' dues by position where they are known already.
template <class Visit>
void forEachDatedTaskAhead(const std::vector<UnifiedTask>& tasks, const std::vector<std::optional<Date>>* dues,
                           const platform::Calendar& calendar, DueDays& dueDays, Date now, Visit&& visit)
{
    for (std::size_t position = 0; position < tasks.size(); ++position) {
        const UnifiedTask& task = tasks[position];
        const auto& components = task.reminder()->dueDateComponents;
        if (!components)
            continue;
        const std::optional<Date> due = dues ? (*dues)[position] : task.dueDate(calendar);
        if (!due || !due->isFinite())
            continue;
        // A date without a time holds until the end of that day.
        const Date deadline = dueDays.deadline(*due, components->components.hour.has_value());
        if (deadline > now)
            visit(task, *due, deadline);
    }
}

}  // namespace

// ---- Composition

// One composition's working state, with its stages in the order `compose` runs them. The window's maps
// that a day's request reads are lent to each day and come back after it, so that no day copies them.
struct WindowComposer::Run {
    using Reading = WindowTaskFacts::Reading;
    using TaskFact = WindowTaskFacts::Task;

    // One day of the day loop as it is placed.
    struct DayPass {
        int i = 0;                                  // its position in the window
        Date dayStart;
        const std::vector<CalendarEventSnapshot>* events = nullptr;  // the day's, as the free time reads them
        DayPlacementRequest request;
        std::vector<Reading*> readings;             // what is known of each task of the day, by its place
        std::set<QString> lockedHere;
        std::set<QString> must;
        std::vector<ScheduledBlockRef> blocks;
    };

    Run(WindowComposer& composer, const WindowCompositionInput& input);
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // The stages.
    void readFreeTime();
    void reserveDeadlines();
    void paceWindow();
    void honourPinnedDays();
    void gatherDealtDays();
    bool placeDays();  // false when the composition was abandoned
    void releaseDayLoop();
    void accountWindow();
    void checkInvariants(const char* stage) const;

    // The day loop's steps.
    void prepareDayLoop();
    void placeOneDay(int i);
    void listDayTasks(DayPass& day);
    void fillRequest(DayPass& day);
    void lendWindowMaps(DayPass& day);
    void placeWithLockedRetry(DayPass& day);
    void takeBackWindowMaps(DayPass& day);
    void recordPlaced(DayPass& day);
    void addReservedSittings(DayPass& day);
    void noteEngineLists(DayPass& day);
    struct TurnedAway {
        std::size_t k;    // its place among the day's tasks
        double reserved;  // what the day was to lay of it
    };
    std::vector<TurnedAway> undatedTurnedAway(const DayPass& day);
    void carryUndatedTurnedAway(DayPass& day, const std::vector<TurnedAway>& turnedAway);
    void turnAwayFromCommittedDay(DayPass& day);
    void carryOn(const UnifiedTask& task, Reading& read, int from, double seconds);
    std::optional<int> carryDayFor(int from, const TaskFact& fact, const std::optional<Date>& due) const;

    // Small reads the steps share.
    void linkPlannedEntries();
    double owedOf(const UnifiedTask& task, Reading& read);
    bool listNew(DayPass& day, const UnifiedTask& task, Reading& read);
    void noteFirst(int i, std::size_t list, const QStringList& dayIDs, int TaskFact::*deferredOn = nullptr);
    void readLockRests();
    void listLockRests(DayPass& day);
    void nameLockRestsLeft();
    void giveBack();

    WindowComposer& composer;
    SchedulingEngine& engine;
    const WindowCompositionInput& input;
    const platform::Calendar calendar;
    const Date windowStart;
    const int days;
    const std::map<Date, double>& capacityA;
    WindowComposition composition;

    // The start of each day of the window; none where the calendar cannot reach it.
    std::vector<std::optional<Date>> windowDays;
    FreeTimeModel freeTime;
    // The tasks holding a fixed time in the window, and the seconds those times take: later stages deal
    // only what a task owes beyond them.
    std::map<QString, const UnifiedTask*> fixedTasks;
    QSet<QString> fixedIDs;  // the ids of `fixedSeconds`, hashed: asked for every task
    std::map<QString, double> fixedSeconds;
    // Undated work a lock holds only part of: what it owes beyond its locks, and what the days laid of
    // it. The rest is work like any other; what its own days leave goes on to the next day with room.
    struct LockRest {
        const UnifiedTask* task = nullptr;
        Date lockDay;
        double owed = 0.0;
        double laid = 0.0;
        double left() const { return owed - laid; }
    };
    std::map<QString, LockRest> lockRests;
    // Work turned away from a day (undated work a cap or the evening's edge turned away on the last day
    // pacing dealt it, work a sealed day does not take), by the day it goes on to, and the copies those days list.
    std::vector<std::vector<std::pair<const UnifiedTask*, Reading*>>> workCarriedTo;
    std::deque<UnifiedTask> workCarried;
    QStringList workLeftOut;        // carried on past the window's end or the due with nothing laid
    // The window's dated work: what the reservation holds before anything else is dealt, and pacing's
    // reservations of the rest (the day loop's own copy: its ledger carries unused reserved time on to
    // later days). The capacities the reservation leaves to pacing.
    std::optional<DatedWork> datedWork;
    WeeklyPacingEngine::DayCapacities capacitiesLeft;
    SchedulingEngine::PinnedDays pinned;
    std::optional<WindowTaskFacts> dayLoopFacts;
    std::map<QString, std::vector<Date>> dayListByTask;
    SchedulingEngine::DayAllotments horizonPortions;
    std::map<QString, std::map<Date, QString>> horizonPortionLabels;
    std::map<QString, WeeklyPacingEngine::PacingRunway> pacingRunways;

    QStringList edgeSnapshot;
    std::map<QString, double> plannedSecondsByTask;
    QStringList calendarOverlapDropped;
    DayIDLists unplacedByDay, edgeDeferredByDay, capDeferredByDay, sessionCeilingDeferredByDay, overlapDroppedByDay;
    Date todayStart;
    // The window's other per-day maps go into each day's request and come back after it too.
    std::optional<LearnedDurationModel> learnedDurations;
    SchedulingPreferencesSnapshot preferences;

    // Every day of the window there and each after the one before (as a calendar gives them).
    bool daysAscending = true;

    // The engine's lists without repeats, and the ids in them the facts do not know.
    WindowFirstIDs firstIDs;
    QStringList* const firstLists[4] = {&firstIDs.unplaced, &firstIDs.edgeDeferred, &firstIDs.capDeferred,
                                        &firstIDs.sessionCeilingDeferred};
    QSet<QString> otherListed[4];

    // The previous plan's work by day and task.
    std::map<Date, std::map<QString, std::vector<DateInterval>>> previousSlotsByDay;
    std::deque<std::set<Date>> previousDaySets;

    // The days' placements keep what they work out per task for the next day.
    std::shared_ptr<DayPlacementMemo> placementMemo;

    // Each input task's due, read once for the steps after the loop.
    std::vector<std::optional<Date>> dues;
    // The ids as the facts hashed them go on to the accounting, which would hash them all again.
    std::optional<WindowIDIndex> idIndex;
};

WindowComposition WindowComposer::compose(const WindowCompositionInput& input)
{
    Run run(*this, input);
    run.readFreeTime();
    run.reserveDeadlines();
    run.paceWindow();
    run.honourPinnedDays();
    run.gatherDealtDays();
    if (!run.placeDays())
        return std::move(run.composition);
    run.checkInvariants("day placement");
    run.releaseDayLoop();
    run.accountWindow();
    return std::move(run.composition);
}

WindowComposer::Run::Run(WindowComposer& composer, const WindowCompositionInput& input)
    : composer(composer), engine(composer.engine_), input(input), calendar(composer.engine_.calendar()),
      windowStart(calendar.startOfDay(input.windowStart)), days(std::max(0, input.days)),
      capacityA(input.capacities.pacedSeconds)
{
    windowDays.resize(static_cast<std::size_t>(days));
    for (int i = 0; i < days; ++i) {
        const Date shifted = calendar.addingDays(i, windowStart);
        if (shifted.isFinite())
            windowDays[static_cast<std::size_t>(i)] = calendar.startOfDay(shifted);
    }
}

// Free time: the person's hours, the events and the fixed times of every day, read once.
void WindowComposer::Run::readFreeTime()
{
    FreeTimeModel::Sources sources;
    sources.preferences = &input.preferences;
    sources.events = &input.events;
    sources.busyIntervalsByDay = &input.busyIntervalsByDay;
    sources.tasks = &input.tasks;
    sources.heldSpan = [this](const QString& taskID, Date start) -> std::optional<DateInterval> {
        for (const WindowCompositionInput::PreviousWork& work : input.previousWork) {
            if (work.share && work.span.start == start && work.taskID == taskID)
                return work.span;
        }
        return std::nullopt;
    };
    sources.sealedShares = &input.sealedShares;
    sources.committedDays = &input.committedDays;
    sources.plannedOutside = &input.plannedOutsideWindow;
    freeTime = FreeTimeModel::build(engine, sources, windowDays);
    for (const DayFreeTime& day : freeTime.days()) {
        for (const HardReservation& fixed : day.reservations) {
            fixedSeconds[fixed.taskID] += fixed.span.duration();
            composition.fixedTimes.push_back(fixed);
        }
    }
    fixedIDs.reserve(qsizetype(fixedSeconds.size()));
    for (const auto& [id, seconds] : fixedSeconds)
        fixedIDs.insert(id);
    for (const UnifiedTask& task : input.tasks) {
        if (fixedIDs.contains(task.id()))
            fixedTasks.emplace(task.id(), &task);
    }
    readLockRests();
}

constexpr double kLockRestSittingSeconds = 3600.0;

void WindowComposer::Run::readLockRests()
{
    for (const DayFreeTime& day : freeTime.days()) {
        for (const HardReservation& fixed : day.reservations) {
            const auto task = fixedTasks.find(fixed.taskID);
            if (fixed.kind != HardReservation::Kind::lock || task == fixedTasks.end() || task->second->reminder()->dueDateComponents)
                continue;
            const TaskMeta* meta = task->second->meta().get();
            const auto outside = input.plannedOutsideWindow.find(fixed.taskID);
            const double owed = engine.remainingWork(*task->second->reminder(), meta, {}) - fixedSeconds.at(fixed.taskID)
                                - (outside == input.plannedOutsideWindow.end() ? 0.0 : outside->second);
            if (owed >= 60.0) {
                LockRest& rest = lockRests[fixed.taskID];
                rest.task = task->second;
                rest.lockDay = std::max(rest.lockDay, day.day);
                rest.owed = owed;
            }
        }
    }
}

// A lock's rest its own days left goes to this day when the lock's day has passed, held there as a
// pinned portion is: the budget has no say, a slot still has to hold it.
void WindowComposer::Run::listLockRests(DayPass& day)
{
    for (const auto& [id, rest] : lockRests) {
        if (!(rest.lockDay < day.dayStart) || rest.left() < 60.0)
            continue;
        listNew(day, *rest.task, dayLoopFacts->reading(*rest.task));
        // At most an hour a day: a long rest goes on in sittings, not waiting for a stretch to hold it whole.
        day.request.pinnedPortions[id] = SchedulingEngine::PinnedPortion{std::min(rest.left(), kLockRestSittingSeconds), false};
    }
}

// A rest no day of the window could hold is named, as work that found no room is.
void WindowComposer::Run::nameLockRestsLeft()
{
    QStringList left;
    for (const auto& [id, rest] : lockRests) {
        if (rest.left() >= 60.0)
            left.append(id);
    }
    if (left.isEmpty())
        return;
    unplacedByDay.add(left);
    noteFirst(days - 1, 0, left);
}

// Dated work first: the time it owes before its due is held, and everything else is dealt around it.
void WindowComposer::Run::reserveDeadlines()
{
    datedWork.emplace(calendar, composer.reserveDeadlines(input, windowDays, freeTime));
    capacitiesLeft = WindowComposer::capacitiesLeft(input.capacities, datedWork->reservation());
    // A committed day holds what was sealed on it: pacing deals it nothing more.
    for (const Date day : input.committedDays) {
        for (auto* map : {&capacitiesLeft.pacedSeconds, &capacitiesLeft.wholeDayPacedSeconds, &capacitiesLeft.longestFreeSeconds,
                          &capacitiesLeft.freeSeconds}) {
            if (const auto entry = map->find(day); entry != map->end())
                entry->second = 0.0;
        }
    }
}

// Pacing over the whole window, on the composer's own copy of the pacing engine, of what the
// reservation left.
void WindowComposer::Run::paceWindow()
{
    WeeklyPacingEngine& pacing = composer.pacing_;
    pacing.learnedDurations = input.learnedDurations;
    pacing.alreadyPlannedOutsideWindow = input.plannedOutsideWindow;
    for (const auto& [id, seconds] : datedWork->reservation().heldByTask)
        entryInOrder(pacing.alreadyPlannedOutsideWindow, id) += seconds;
    // A fixed time is laid where the person put it: pacing deals only the rest of its task.
    for (const auto& [id, seconds] : fixedSeconds)
        entryInOrder(pacing.alreadyPlannedOutsideWindow, id) += seconds;
    pacing.setAsideDaysByTask = input.setAsideDaysByTask;
    pacing.lockedDayByTask = input.lockedDayByTask;
    pacing.confirmedDays = input.committedDays;
    pacing.busyIntervalsByDay = freeTime.eventIntervalsByStartDay();
    for (const auto& [day, busy] : datedWork->reservation().busyByDay)
        pacing.busyIntervalsByDay[day].insert(pacing.busyIntervalsByDay[day].end(), busy.begin(), busy.end());
    std::set<QString> must = input.mustDoTaskIDs;
    must.insert(input.extraMustDoIDs.begin(), input.extraMustDoIDs.end());
    composition.assignmentResult =
        pacing.assignTasks(input.tasks, windowStart, days, capacitiesLeft.pacedSeconds, input.preferences, input.weekendOverride,
                           capacitiesLeft.wholeDayPacedSeconds, must, true, true,
                           capacitiesLeft.longestFreeSeconds, capacitiesLeft.freeSeconds);
}

// Pinned tasks go to their pinned days.
void WindowComposer::Run::honourPinnedDays()
{
    pinned = engine.applyPinnedDays(composition.assignmentResult.assignments, windowStart, days, capacityA,
                                    input.extraMustDoIDs, windowStart, input.preferences, input.weekendOverride);
    composition.pinDisplacements = pinned.displacements;
    datedWork->leaveToPacing(composition.assignmentResult.reservedSeconds);
    dayLoopFacts.emplace(calendar, input, datedWork->pacedReservations());
}

// The days pacing dealt each task, gathered on the tasks' facts (the days come in order, so a day
// is new unless it is the last one listed) and made a map in the ids' order, each key added at its end.
void WindowComposer::Run::gatherDealtDays()
{
    WindowTaskFacts& facts = *dayLoopFacts;
    for (const auto& [day, tasks] : pinned.assignments) {
        for (const UnifiedTask& task : tasks) {
            std::vector<Date>& list = facts.of(task).pacingDays;
            if (list.empty() || !(list.back() == day))
                list.push_back(day);
        }
    }
    // In the order the facts met the tasks, which is the ids' order when the tasks come by id.
    std::vector<TaskFact*> dealt;
    facts.forEachTask([&](TaskFact& fact) {
        if (!fact.pacingDays.empty())
            dealt.push_back(&fact);
    });
    if (!std::is_sorted(dealt.begin(), dealt.end(), [](const auto* a, const auto* b) { return a->id < b->id; })) {
        std::vector<QStringView> texts;
        texts.reserve(dealt.size());
        for (const TaskFact* fact : dealt)
            texts.emplace_back(fact->id);
        std::vector<TaskFact*> sorted;
        sorted.reserve(dealt.size());
        for (std::uint32_t k : IDTextOrder::sortedPositions(texts))
            sorted.push_back(dealt[k]);
        dealt = std::move(sorted);
    }
    for (TaskFact* fact : dealt) {
        fact->lastDealtDay = fact->pacingDays.back();
        dayListByTask.emplace_hint(dayListByTask.end(), fact->id, std::move(fact->pacingDays));
    }
}

// The day loop: each day placed in turn, its unused reservations carried on.
bool WindowComposer::Run::placeDays()
{
    prepareDayLoop();
    for (int i = 0; i < days; ++i) {
        if (input.abandoned && input.abandoned()) {
            giveBack();
            return false;
        }
        if (windowDays[static_cast<std::size_t>(i)])
            placeOneDay(i);
    }
    nameLockRestsLeft();
    unplacedByDay.joinInto(composition.engineUnplacedIDs);
    edgeDeferredByDay.joinInto(composition.engineEdgeDeferredIDs);
    capDeferredByDay.joinInto(composition.engineCapDeferredIDs);
    sessionCeilingDeferredByDay.joinInto(composition.engineSessionCeilingDeferredIDs);
    overlapDroppedByDay.joinInto(calendarOverlapDropped);
    dues.reserve(input.tasks.size());
    for (const UnifiedTask& task : input.tasks)
        dues.push_back(dayLoopFacts->reading(task).due);
    idIndex = dayLoopFacts->takeIDIndex();
    return true;
}

// What only the day loop reads goes now, before the steps after it build their own tables.
void WindowComposer::Run::releaseDayLoop()
{
    placementMemo.reset();
    dayLoopFacts.reset();
    giveBack();
    dayListByTask = {};
    plannedSecondsByTask = {};
    datedWork->close();
}

// Minutes conserved and what did not fit named, the reservation's shortfall with it.
void WindowComposer::Run::accountWindow()
{
    engine.lastDeferredByEdgeIDs = edgeSnapshot;
    // What the reservation could not hold is unplaced work, its minutes explained as such.
    // Looked up in a set: thousands of named ids against thousands of unplaced ones.
    QSet<QString> unplaced(firstIDs.unplaced.begin(), firstIDs.unplaced.end());
    // So is work carried on that no day of the window took any of.
    for (const QStringList* named : {&datedWork->reservation().namedIDs, &std::as_const(workLeftOut)}) {
        for (const QString& id : *named) {
            if (!unplaced.contains(id)) {
                unplaced.insert(id);
                firstIDs.unplaced.append(id);
                composition.engineUnplacedIDs.append(id);
            }
        }
    }
    account(composition, input, engine, calendarOverlapDropped, calendar, &firstIDs, &dues, idIndex ? &*idIndex : nullptr);
    nameReservationShortfall(composition, datedWork->reservation());
}

void WindowComposer::Run::checkInvariants([[maybe_unused]] const char* stage) const
{
#ifndef NDEBUG
    PlanInvariants::Facts facts;
    facts.freeTime = &freeTime;
    facts.now = engine.clock().now();
    // What each task owes the window; a task worked on until seconds are left keeps its near-done
    // quarter hour, as its remaining work reads it.
    for (const UnifiedTask& task : input.tasks) {
        const TaskMeta* meta = task.meta().get();
        const double total = engine.plannedDuration(*task.reminder(), meta);
        const double owed = SchedulingEngine::remainingAfterSpent(total, meta ? meta->portionCompletedSeconds() : 0.0)
                            - windowMapValue(input.plannedOutsideWindow, task.id());
        facts.owedSeconds[task.id()] = std::max(0.0, owed);
    }
    facts.unplacedIDs = composition.engineUnplacedIDs;
    PlanInvariants::checkAfterStage(stage, composition.blocks, facts);
#endif
}

void WindowComposer::Run::prepareDayLoop()
{
    WeeklyPacingEngine::AssignmentResult& lender = composition.assignmentResult;
    horizonPortions = std::move(lender.horizonPortions);
    horizonPortionLabels = std::move(lender.horizonPortionLabels);
    pacingRunways = std::move(lender.pacingRunways);
    engine.grantedSessionsConsumedThisWindow.clear();
    edgeSnapshot = engine.lastDeferredByEdgeIDs;
    plannedSecondsByTask = input.plannedOutsideWindow;
    for (const auto& [id, seconds] : datedWork->reservation().heldByTask)
        entryInOrder(plannedSecondsByTask, id) += seconds;
    for (const auto& [id, seconds] : fixedSeconds)
        entryInOrder(plannedSecondsByTask, id) += seconds;
    todayStart = calendar.startOfDay(engine.clock().now());
    learnedDurations = input.learnedDurations;
    preferences = input.preferences;

    for (std::size_t j = 0; j < windowDays.size(); ++j)
        daysAscending = daysAscending && windowDays[j] && (j == 0 || *windowDays[j - 1] < *windowDays[j]);

    WindowTaskFacts& facts = *dayLoopFacts;
    linkPlannedEntries();
    for (const WindowCompositionInput::PreviousWork& work : input.previousWork) {
        const Date day = calendar.startOfDay(work.span.start);
        previousSlotsByDay[day][work.taskID].push_back(work.span);
        // And the days it gave each task of the window, read by the dated-work carry.
        if (TaskFact* fact = facts.find(work.taskID)) {
            if (!fact->previousDays)
                fact->previousDays = &previousDaySets.emplace_back();
            fact->previousDays->insert(day);
        }
    }
    workCarriedTo.resize(windowDays.size());
    datedWork->open(facts, windowDays, capacitiesLeft.pacedSeconds, daysAscending,
                    [this](const UnifiedTask& task, Reading& read) { return owedOf(task, read); });
    placementMemo = makeDayPlacementMemo();
}

void WindowComposer::Run::placeOneDay(int i)
{
    DayPass day;
    day.i = i;
    day.dayStart = *windowDays[static_cast<std::size_t>(i)];
    // The model's events of the day: the placement and the rescue after the loop read the same list.
    day.events = &freeTime.eventsByDay().at(day.dayStart);
    listDayTasks(day);
    turnAwayFromCommittedDay(day);
    fillRequest(day);
    const DatedWork::DayWork dated{i, day.dayStart, day.request.tasks, day.readings};
    datedWork->forDay(dated, day.request);
    lendWindowMaps(day);
    placeWithLockedRetry(day);
    takeBackWindowMaps(day);
    recordPlaced(day);
    addReservedSittings(day);
    noteEngineLists(day);
    // Read before the ledger settles the day: it moves what the day did not use.
    const std::vector<TurnedAway> turnedAway = undatedTurnedAway(day);
    datedWork->settle(dated, day.request);
    carryUndatedTurnedAway(day, turnedAway);
    if (i == 0 && windowStart == todayStart)
        edgeSnapshot = engine.lastDeferredByEdgeIDs;
    if (day.dayStart == todayStart)
        composition.todayEdgeDeferredSnapshot = engine.lastDeferredByEdgeIDs;
}

// The day's tasks: those pacing dealt it, dated work carried to it, the extra must-do work on the first
// day, less what is set aside on it; and which of them are locked to it.
void WindowComposer::Run::listDayTasks(DayPass& day)
{
    WindowTaskFacts& facts = *dayLoopFacts;
    const int i = day.i;
    std::vector<UnifiedTask>& dayTasks = day.request.tasks;
    // With the days in order each day's list is read this once: it moves rather than copies (a copy
    // of each task shares its reminder and record once more, a touch of each per task and day).
    if (const auto entry = pinned.assignments.find(day.dayStart); entry != pinned.assignments.end())
        dayTasks = daysAscending ? std::move(entry->second) : entry->second;
    day.readings.reserve(dayTasks.size());
    // The ids listed for the day are stamped with the day, so that adding a task is no scan of the day's list.
    for (const UnifiedTask& task : dayTasks) {
        Reading& read = facts.reading(task);
        facts.of(read).listedOn = i;
        day.readings.push_back(&read);
    }
    // Dated work an earlier day deferred, brought here because pacing dealt it no later day.
    for (const auto& [task, read] : datedWork->carriedTo(i))
        listNew(day, *task, *read);
    for (const auto& [task, read] : std::exchange(workCarriedTo[std::size_t(i)], {})) {
        if (listNew(day, *task, *read))
            facts.of(*read).carriedOn = i;
    }
    // Every task with a fixed time on the day is laid there, whatever share pacing dealt it.
    for (const HardReservation& fixed : freeTime.day(day.dayStart)->reservations) {
        if (const auto task = fixedTasks.find(fixed.taskID); task != fixedTasks.end())
            listNew(day, *task->second, facts.reading(*task->second));
    }
    listLockRests(day);
    if (i == 0 && !input.extraMustDoIDs.empty()) {
        for (const UnifiedTask& task : input.tasks) {
            if (input.extraMustDoIDs.contains(task.id()))
                listNew(day, task, facts.reading(task));
        }
    }
    if (!input.setAsideDaysByTask.empty()) {
        std::size_t kept = 0;
        for (std::size_t k = 0; k < dayTasks.size(); ++k) {
            const std::set<Date>* aside = facts.of(*day.readings[k]).setAside;
            if (aside && aside->contains(day.dayStart))
                continue;
            if (kept != k) {
                dayTasks[kept] = std::move(dayTasks[k]);
                day.readings[kept] = day.readings[k];
            }
            ++kept;
        }
        dayTasks.erase(dayTasks.begin() + std::ptrdiff_t(kept), dayTasks.end());
        day.readings.resize(kept);
    }
    if (!input.lockedDayByTask.empty()) {
        for (const Reading* read : day.readings) {
            const TaskFact& fact = facts.of(*read);
            if (fact.lockedDay && *fact.lockedDay == day.dayStart)
                day.lockedHere.insert(fact.id);
        }
    }
}

// The day's request: its intents and practices, must-do work, busy time and limits.
void WindowComposer::Run::fillRequest(DayPass& day)
{
    DayPlacementRequest& request = day.request;
    std::vector<std::shared_ptr<IntentBlock>> intents;
    if (input.intentBlocks)
        intents = input.intentBlocks(day.dayStart);
    std::vector<CultivationPacer::CultivationPortion> practice;
    if (input.cultivationPortions) {
        const QStringList intentPracticeIDs = SchedulingEngine::practiceIDs(intents);
        const std::set<QString> intentPractices(intentPracticeIDs.begin(), intentPracticeIDs.end());
        for (const auto& portion : input.cultivationPortions(day.dayStart)) {
            if (!intentPractices.contains(portion.practiceID))
                practice.push_back(portion);
        }
    }
    day.must = day.i == 0 ? input.extraMustDoIDs : std::set<QString>{};
    request.day = day.dayStart;
    request.composeRuns = input.composeRuns;
    request.memo = placementMemo;
    for (const QString& id : day.must)
        request.mustDoTaskIDs.append(id);
    if (const auto busy = input.busyIntervalsByDay.find(day.dayStart); busy != input.busyIntervalsByDay.end())
        request.extraBusyIntervals = busy->second;
    request.fixedTimes = freeTime.day(day.dayStart)->reservations;
    request.capacityByDay = capacityA;
    request.dailyCeilingSeconds = input.dailyCeilingSeconds;
    request.secondsAlreadyUsed = 0.0;
    request.ignoresWorkAheadCap = input.workAheadEnabled;
    request.committedDay = input.committedDays.contains(day.dayStart);
    request.intentBlocks = intents;
    request.practicePortions = practice;
}

void WindowComposer::Run::lendWindowMaps(DayPass& day)
{
    DayPlacementRequest& request = day.request;
    request.preferences = std::move(preferences);
    request.windowSecondsByTask = std::move(plannedSecondsByTask);
    request.learnedDurations = std::move(learnedDurations);
    request.horizonPortions = std::move(horizonPortions);
    request.reservedSeconds = std::move(datedWork->pacedReservations());
    request.horizonPortionLabels = std::move(horizonPortionLabels);
    request.pacingRunways = std::move(pacingRunways);
    request.pacingDaysByTask = std::move(dayListByTask);
    const WeeklyPacingEngine::AssignmentResult& assignment = composition.assignmentResult;
    if (const auto target = assignment.healthyWorkTargets.find(day.dayStart); target != assignment.healthyWorkTargets.end())
        request.workTargetSeconds = target->second;
    if (const auto previous = previousSlotsByDay.find(day.dayStart); previous != previousSlotsByDay.end())
        request.previousSlots = std::move(previous->second);
}

// The day placed; a locked task the placement left out gets one more try as must-do work.
void WindowComposer::Run::placeWithLockedRetry(DayPass& day)
{
    DayPlacementRequest& request = day.request;
    const std::map<QString, int> grantedBefore = engine.grantedSessionsConsumedThisWindow;
    day.blocks = engine.placeDay(*day.events, request);
    if (day.lockedHere.empty())
        return;
    const QStringList placedWorkIDs = SchedulingEngine::workBlockTaskIDs(day.blocks);
    const std::set<QString> placedWork(placedWorkIDs.begin(), placedWorkIDs.end());
    const bool missing = std::any_of(day.lockedHere.begin(), day.lockedHere.end(),
                                     [&](const QString& id) { return !placedWork.contains(id); });
    if (!missing)
        return;
    engine.grantedSessionsConsumedThisWindow = grantedBefore;
    // The same request with the locked tasks as must-do; the rest of the day reads the first.
    std::set<QString> retryMust = day.must;
    retryMust.insert(day.lockedHere.begin(), day.lockedHere.end());
    QStringList firstMust = std::exchange(request.mustDoTaskIDs, QStringList());
    for (const QString& id : retryMust)
        request.mustDoTaskIDs.append(id);
    day.blocks = engine.placeDay(*day.events, request);
    request.mustDoTaskIDs = std::move(firstMust);
    for (const ScheduledBlockRef& block : day.blocks) {
        if (day.lockedHere.contains(block->taskID()) && !day.must.contains(block->taskID()))
            block->isMustDo = false;
    }
}

// Work due tomorrow that pacing left to tomorrow takes the gaps this day left, when tomorrow owes
// more than its healthy share; this day's blocks stay where they are.
void WindowComposer::Run::takeBackWindowMaps(DayPass& day)
{
    DayPlacementRequest& request = day.request;
    plannedSecondsByTask = std::move(request.windowSecondsByTask);
    horizonPortions = std::move(request.horizonPortions);
    datedWork->pacedReservations() = std::move(request.reservedSeconds);
    horizonPortionLabels = std::move(request.horizonPortionLabels);
    pacingRunways = std::move(request.pacingRunways);
    dayListByTask = std::move(request.pacingDaysByTask);
    learnedDurations = std::move(request.learnedDurations);
    preferences = std::move(request.preferences);
}

// The day's blocks join the window's, and its work is counted on its tasks.
void WindowComposer::Run::recordPlaced(DayPass& day)
{
    WindowTaskFacts& facts = *dayLoopFacts;
    composition.blocks.insert(composition.blocks.end(), day.blocks.begin(), day.blocks.end());
    std::vector<ScheduledBlockRef>& byDay = composition.blocksByDay[day.dayStart];
    byDay.insert(byDay.end(), day.blocks.begin(), day.blocks.end());
    for (const ScheduledBlockRef& block : day.blocks) {
        if (!isWorkBlock(*block))
            continue;
        // A fixed time was counted on its task before the loop: counted again, the days after it would
        // find the task planned beyond what it owes and lay nothing more of it.
        const bool countedBefore = (block->isLockedToTime || block->isAppointment) && fixedSeconds.contains(block->taskID());
        if (const auto rest = lockRests.find(block->taskID()); rest != lockRests.end() && !countedBefore)
            rest->second.laid += block->duration();
        // A task's entry, once known, is read through its facts rather than searched for by id text.
        TaskFact* fact = facts.find(block->taskID());
        double& planned = fact && fact->plannedEntry ? *fact->plannedEntry : plannedSecondsByTask[block->taskID()];
        if (!countedBefore)
            planned += block->duration();
        if (fact) {
            fact->plannedEntry = &planned;
            if (fact->placedOn != day.i) {
                fact->placedOn = day.i;
                fact->placedToday = 0.0;
            }
            fact->placedToday += block->duration();
        }
    }
}

// The day's reserved sittings join its blocks; their time is counted on their tasks already.
void WindowComposer::Run::addReservedSittings(DayPass& day)
{
    const std::vector<ScheduledBlockRef>* reserved = datedWork->reservedSittings(day.dayStart);
    if (!reserved)
        return;
    composition.blocks.insert(composition.blocks.end(), reserved->begin(), reserved->end());
    std::vector<ScheduledBlockRef>& byDay = composition.blocksByDay[day.dayStart];
    byDay.insert(byDay.end(), reserved->begin(), reserved->end());
    std::stable_sort(byDay.begin(), byDay.end(), windowBlockStartsBefore);
}

// The engine's lists of the day, each id kept once for the accounting.
void WindowComposer::Run::noteEngineLists(DayPass& day)
{
    const int i = day.i;
    noteFirst(i, 0, engine.lastUnplacedTaskIDs);
    noteFirst(i, 1, engine.lastDeferredByEdgeIDs, &TaskFact::edgeDeferredOn);
    noteFirst(i, 2, engine.lastDeferredByCapIDs, &TaskFact::capDeferredOn);
    noteFirst(i, 3, engine.lastSessionCeilingDeferredIDs);
    unplacedByDay.add(engine.lastUnplacedTaskIDs);
    edgeDeferredByDay.add(engine.lastDeferredByEdgeIDs);
    capDeferredByDay.add(engine.lastDeferredByCapIDs);
    sessionCeilingDeferredByDay.add(engine.lastSessionCeilingDeferredIDs);
    overlapDroppedByDay.add(engine.lastCalendarOverlapDroppedIDs);
}

// Undated work a cap or the held-back evening's edge turned away on the last day pacing dealt it: no
// later day would list it, and it would be dropped without a word. Work carried here that the day laid none of is turned away again.
std::vector<WindowComposer::Run::TurnedAway> WindowComposer::Run::undatedTurnedAway(const DayPass& day)
{
    std::vector<TurnedAway> turnedAway;
    for (std::size_t k = 0; k < day.readings.size(); ++k) {
        const Reading& read = *day.readings[k];
        TaskFact& fact = dayLoopFacts->of(read);
        if ((read.due && read.due->isFinite()) || fact.placedOn == day.i || fact.lockedDay)
            continue;
        if (fact.capDeferredOn != day.i && fact.edgeDeferredOn != day.i && fact.carriedOn != day.i)
            continue;
        if (fact.lastDealtDay && day.dayStart < *fact.lastDealtDay)
            continue;
        if (!fact.hasOwnCarry)
            fact.hasOwnCarry = lockRests.contains(fact.id) || fixedIDs.contains(fact.id) || horizonPortions.contains(fact.id);
        if (*fact.hasOwnCarry)
            continue;
        turnedAway.push_back({k, fact.reserved ? windowMapValue(*fact.reserved, day.dayStart) : 0.0});
    }
    return turnedAway;
}

// The work turned away goes on to the next open day with what the day was to lay of it, as dated work
// does; what no day of the window took any of is named with the work that did not fit.
void WindowComposer::Run::carryUndatedTurnedAway(DayPass& day, const std::vector<TurnedAway>& turnedAway)
{
    for (const auto& [k, reserved] : turnedAway) {
        Reading& read = *day.readings[k];
        const UnifiedTask& task = day.request.tasks[k];
        const double owed = owedOf(task, read);
        const double carry = reserved > 0.0 ? std::min(reserved, owed) : owed;
        if (carry > 60.0)
            carryOn(task, read, day.i, carry);
    }
}

// A day the person sealed keeps the work it was sealed with and the work locked to it: anything else
// listed there would be laid where the publication takes it off again, with no word. It goes on to
// the next open day with what this day was to lay of it.
void WindowComposer::Run::turnAwayFromCommittedDay(DayPass& day)
{
    const auto kept = input.tasksKeptOnCommittedDays.find(day.dayStart);
    if (kept == input.tasksKeptOnCommittedDays.end())
        return;
    WindowTaskFacts& facts = *dayLoopFacts;
    std::vector<UnifiedTask>& dayTasks = day.request.tasks;
    std::size_t stays = 0;
    for (std::size_t k = 0; k < dayTasks.size(); ++k) {
        Reading& read = *day.readings[k];
        TaskFact& fact = facts.of(read);
        // A time the person fixed stays as the publication keeps it. Work locked to another day does
        // not: this day was sealed without it, and what it owes goes on as any other work does.
        const bool mustToday = day.i == 0 && input.extraMustDoIDs.contains(fact.id);
        if (kept->second.contains(fact.id) || mustToday || fixedIDs.contains(fact.id)) {
            if (stays != k) {
                dayTasks[stays] = std::move(dayTasks[k]);
                day.readings[stays] = day.readings[k];
            }
            ++stays;
            continue;
        }
        const double reserved = fact.reserved ? windowMapValue(*fact.reserved, day.dayStart) : 0.0;
        const double owed = owedOf(dayTasks[k], read);
        carryOn(dayTasks[k], read, day.i, reserved > 0.0 ? std::min(reserved, owed) : owed);
    }
    dayTasks.erase(dayTasks.begin() + std::ptrdiff_t(stays), dayTasks.end());
    day.readings.resize(stays);
}

// The task is listed on a later open day (`carryDayFor`), with `seconds` more reserved there; with no
// such day by its due day, work none of the window laid is named with the work that did not fit.
void WindowComposer::Run::carryOn(const UnifiedTask& task, Reading& read, int from, double seconds)
{
    WindowTaskFacts& facts = *dayLoopFacts;
    TaskFact& fact = facts.of(read);
    const std::optional<int> at = carryDayFor(from, fact, read.due);
    if (!at) {
        if (fact.placedOn < 0)
            workLeftOut.push_back(fact.id);
        return;
    }
    (*facts.reservedOf(fact))[*windowDays[std::size_t(*at)]] += seconds;
    // One copy of the task serves each carry of it while its record stays the same.
    const UnifiedTask*& kept = read.carried;
    if (!kept || kept->meta() != task.meta())
        kept = &workCarried.emplace_back(task);
    workCarriedTo[std::size_t(*at)].emplace_back(kept, &read);
}

// The day after the one at `from`, by the task's due day, that work turned away goes on to: one with
// paced room that takes new work and is not set aside for the task (a day set aside would drop it from
// its list with no word), the plan on screen's day for the task among them first, so that an edit
// elsewhere leaves it where it was; else the first of them.
std::optional<int> WindowComposer::Run::carryDayFor(int from, const TaskFact& fact, const std::optional<Date>& due) const
{
    const std::optional<Date> dueDay = due && due->isFinite() ? std::optional(calendar.startOfDay(*due)) : std::nullopt;
    std::optional<int> first;
    for (int j = from + 1; j < days; ++j) {
        const std::optional<Date>& laterDay = windowDays[std::size_t(j)];
        if (!laterDay)
            continue;
        if (dueDay && *dueDay < *laterDay)
            break;
        if (!(windowMapValue(capacitiesLeft.pacedSeconds, *laterDay) > 60.0) || input.tasksKeptOnCommittedDays.contains(*laterDay)
            || (fact.setAside && fact.setAside->contains(*laterDay)))
            continue;
        if (!fact.previousDays || fact.previousDays->contains(*laterDay))
            return j;
        if (!first)
            first = j;
    }
    return first;
}

// Each task's entry of the planned seconds, found by one walk down both when the facts come in the ids'
// order (as they do when the tasks come by id), else by its hashed id, rather than by a search of the
// map per task later; the window's own additions to the map set the entries they make.
void WindowComposer::Run::linkPlannedEntries()
{
    std::vector<TaskFact*> inOrder;
    dayLoopFacts->forEachTask([&](TaskFact& fact) { inOrder.push_back(&fact); });
    if (!std::is_sorted(inOrder.begin(), inOrder.end(), [](const auto* a, const auto* b) { return a->id < b->id; })) {
        QHash<QString, double*> entries;
        entries.reserve(qsizetype(plannedSecondsByTask.size()));
        for (auto& [id, seconds] : plannedSecondsByTask)
            entries.insert(id, &seconds);
        for (TaskFact* fact : inOrder) {
            fact->plannedEntry = entries.value(fact->id, nullptr);
            fact->plannedLookedUp = true;
        }
        return;
    }
    auto entry = plannedSecondsByTask.begin();
    for (TaskFact* fact : inOrder) {
        while (entry != plannedSecondsByTask.end() && entry->first < fact->id)
            ++entry;
        fact->plannedEntry = entry != plannedSecondsByTask.end() && entry->first == fact->id ? &entry->second : nullptr;
        fact->plannedLookedUp = true;
    }
}

// The work a task still owes after what the window planned of it. Without a learned model in force
// (the day placement leaves none behind) its planned seconds stay as they are, and the task's entry of
// the planned seconds stays where it is (the map only moves and grows); both are read once.
double WindowComposer::Run::owedOf(const UnifiedTask& task, Reading& read)
{
    const platform::Reminder& reminder = *task.reminder();
    const TaskMeta* meta = task.meta().get();
    if (engine.learnedDurations || (read.owedBeforePlaced && read.plannedMeta != meta))
        return engine.remainingWork(reminder, meta, plannedSecondsByTask);
    if (!read.owedBeforePlaced) {
        read.owedBeforePlaced =
            SchedulingEngine::remainingAfterSpent(engine.plannedDuration(reminder, meta), meta ? meta->portionCompletedSeconds() : 0.0);
        read.plannedMeta = meta;
    }
    TaskFact& fact = dayLoopFacts->of(read);
    if (!fact.plannedEntry && !fact.plannedLookedUp) {
        if (const auto entry = plannedSecondsByTask.find(reminder.calendarItemIdentifier); entry != plannedSecondsByTask.end())
            fact.plannedEntry = &entry->second;
        fact.plannedLookedUp = true;
    }
    return std::max(0.0, *read.owedBeforePlaced - (fact.plannedEntry ? *fact.plannedEntry : 0.0));
}

bool WindowComposer::Run::listNew(DayPass& day, const UnifiedTask& task, Reading& read)
{
    TaskFact& fact = dayLoopFacts->of(read);
    if (fact.listedOn == day.i)
        return false;
    fact.listedOn = day.i;
    day.request.tasks.push_back(task);
    day.readings.push_back(&read);
    return true;
}

// Each id of the day's list is noted the first time any day lists it, and on the day it was deferred.
void WindowComposer::Run::noteFirst(int i, std::size_t list, const QStringList& dayIDs, int TaskFact::*deferredOn)
{
    for (const QString& id : dayIDs) {
        TaskFact* fact = dayLoopFacts->find(id);
        if (fact && deferredOn)
            fact->*deferredOn = i;
        const bool first = fact ? !(fact->listedIn & (1u << list)) : insertedNew(otherListed[list], id);
        if (fact)
            fact->listedIn |= 1u << list;
        if (first)
            firstLists[list]->append(id);
    }
}

// The pacing result lent the day loop its three maps; they go back to it.
void WindowComposer::Run::giveBack()
{
    WeeklyPacingEngine::AssignmentResult& lender = composition.assignmentResult;
    lender.horizonPortions = std::move(horizonPortions);
    lender.horizonPortionLabels = std::move(horizonPortionLabels);
    lender.pacingRunways = std::move(pacingRunways);
}

std::vector<WindowCompositionInput::PreviousWork> WindowComposer::previousWorkOf(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<WindowCompositionInput::PreviousWork> work;
    for (const ScheduledBlockRef& block : blocks) {
        if (!block || !isPlainWorkBlock(*block) || block->isCompleted || !(block->duration() > 0.0))
            continue;
        const Date start = block->scheduledTime();
        const bool share = block->declaredTotalDuration && *block->declaredTotalDuration > block->duration() + 60.0;
        const bool letGo = block->reasoning() == WindowComposer::kLetGoReasoning;
        if (start.isFinite())
            work.push_back({block->taskID(), {start, start + block->duration()}, share, letGo});
    }
    return work;
}

QStringList WindowComposer::missedDeadlineIDs(const std::vector<ScheduledBlockRef>& blocks, const WindowCompositionInput& input,
                                              const SchedulingEngine& engine, const platform::Calendar& calendar,
                                              Date windowEnd, const std::vector<std::optional<Date>>* dues)
{
    const Date now = engine.clock().now();
    QHash<QString, std::vector<DateInterval>> workByTask;
    for (const ScheduledBlockRef& block : blocks) {
        if (isWindowTaskBlock(*block))
            workByTask[block->taskID()].push_back({block->scheduledTime(), block->scheduledTime() + block->duration()});
    }
    QStringList missed;
    DueDays dueDays(calendar);
    forEachDatedTaskAhead(input.tasks, dues, calendar, dueDays, now, [&](const UnifiedTask& task, Date, Date deadline) {
        if (!(deadline <= windowEnd))
            return;
        const TaskMeta* meta = task.meta().get();
        // Work done at a time of its own starts at that time; its due is not a finishing line. A lock is
        // a share: the task's due still holds the rest.
        if (task.doneAtStart(now, calendar))
            return;
        double inTime = std::max(0.0, windowMapValue(input.plannedOutsideWindow, task.id()));
        if (const auto work = workByTask.constFind(task.reminder()->calendarItemIdentifier); work != workByTask.constEnd()) {
            for (const DateInterval& interval : *work)
                inTime += std::max(0.0, std::min(interval.end, deadline) - interval.start);
        }
        const double owed = engine.remainingWork(*task.reminder(), meta, {});
        // A whole second short is short: the person is told of it.
        if (owed - inTime >= 1.0)
            missed.append(task.id());
    });
    sortWindowIDs(missed);
    return missed;
}

namespace {

struct IDText {
    const char16_t* text;
    qsizetype size;
    std::uint32_t position;
};

// The code unit at `depth`, or -1 past the end: a text sorts before the longer ones it begins.
int unitAt(const IDText& id, qsizetype depth)
{
    return depth < id.size ? int(id.text[depth]) : -1;
}

// Three-way radix quicksort: split by the code unit at `depth`, and go one unit deeper only in the
// part that shares it.
void sortIDTexts(IDText* ids, std::size_t count, qsizetype depth)
{
    constexpr std::size_t kSmall = 12;
    while (count > kSmall) {
        const int a = unitAt(ids[0], depth);
        const int b = unitAt(ids[count / 2], depth);
        const int c = unitAt(ids[count - 1], depth);
        const int pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        std::size_t less = 0;
        std::size_t i = 0;
        std::size_t greater = count;
        while (i < greater) {
            const int unit = unitAt(ids[i], depth);
            if (unit < pivot)
                std::swap(ids[less++], ids[i++]);
            else if (unit > pivot)
                std::swap(ids[i], ids[--greater]);
            else
                ++i;
        }
        sortIDTexts(ids, less, depth);
        sortIDTexts(ids + greater, count - greater, depth);
        if (pivot < 0)
            return;  // the middle texts all end here: equal
        ids += less;
        count = greater - less;
        ++depth;
    }
    std::sort(ids, ids + count, [depth](const IDText& x, const IDText& y) {
        return QStringView(x.text + depth, x.size - depth) < QStringView(y.text + depth, y.size - depth);
    });
}

}  // namespace

std::vector<std::uint32_t> IDTextOrder::sortedPositions(const std::vector<QStringView>& texts)
{
    std::vector<IDText> ids;
    ids.reserve(texts.size());
    for (std::size_t k = 0; k < texts.size(); ++k)
        ids.push_back({texts[k].utf16(), texts[k].size(), std::uint32_t(k)});
    sortIDTexts(ids.data(), ids.size(), 0);
    std::vector<std::uint32_t> positions;
    positions.reserve(ids.size());
    for (const IDText& id : ids)
        positions.push_back(id.position);
    return positions;
}

void IDTextOrder::sort(QStringList& ids)
{
    std::vector<QStringView> texts;
    texts.reserve(std::size_t(ids.size()));
    for (const QString& id : std::as_const(ids))
        texts.emplace_back(id);
    const std::vector<std::uint32_t> order = sortedPositions(texts);
    QStringList sorted;
    sorted.reserve(ids.size());
    for (std::uint32_t position : order)
        sorted.append(std::move(ids[position]));
    ids = std::move(sorted);
}

QStringList DayBlockLookup::slotDescriptions(const std::vector<DateInterval>& intervals,
                                             const std::function<QString(platform::Date)>& formatter)
{
    QStringList texts;
    for (const DateInterval& interval : intervals)
        texts.append(formatter(interval.start) + QLatin1Char('+') + QString::number(static_cast<qint64>(std::trunc(interval.end - interval.start))));
    return texts;
}

// ---- Force-placement slots of the due-today rescue

namespace DueTodayFit {

namespace {

const DateInterval* firstDueTodayOverlap(platform::Date start, double seconds, const std::vector<DateInterval>& busy)
{
    for (const DateInterval& interval : busy) {
        if (interval.end > start && start + seconds > interval.start)
            return &interval;
    }
    return nullptr;
}

}  // namespace

platform::Date firstFreeStart(platform::Date start, double seconds, const std::vector<DateInterval>& busy)
{
    platform::Date candidate = start;
    for (std::size_t move = 0; move <= busy.size(); ++move) {
        const DateInterval* overlap = firstDueTodayOverlap(candidate, seconds, busy);
        if (!overlap)
            return candidate;
        candidate = overlap->end;
    }
    return candidate;
}

std::optional<platform::Date> forceStart(platform::Date candidate, double seconds, platform::Date floor,
                                         platform::Date workEnd, platform::Date dayEnd,
                                         const std::vector<DateInterval>& busy)
{
    const platform::Date forward = firstFreeStart(candidate, seconds, busy);
    if (forward + seconds <= workEnd)
        return forward;
    // The forward fit runs past the work end: look backward for room that ends by it.
    platform::Date s = std::min(candidate, workEnd - seconds);
    std::optional<platform::Date> start;
    if (s >= floor) {
        for (std::size_t tries = 0; tries <= busy.size(); ++tries) {
            const DateInterval* overlap = firstDueTodayOverlap(s, seconds, busy);
            if (!overlap) {
                start = s;
                break;
            }
            s = overlap->start - seconds;
            if (s < floor)
                break;
        }
    }
    if (!start)
        start = forward;
    // Past the end of today's span the block would belong to another day.
    if (*start + seconds > dayEnd)
        return std::nullopt;
    return start;
}

}  // namespace DueTodayFit

}  // namespace mirn
