#include "scheduling/WindowComposer.h"

#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacer.h"
#include "scheduling/DeadlineReservation.h"
#include "scheduling/FreeTime.h"
#include "scheduling/IDOrder.h"

#include <QHash>

#include <algorithm>
#include <set>

namespace mirn {

namespace {

using Date = platform::Date;

// Dated work the reservation leaves to others: work set to a day or a time of its own, new kinds of work
// (they keep the novelty cap), and work done at a set time.
bool keepsItsOwnPlace(const UnifiedTask& task, const WindowCompositionInput& input, const SchedulingEngine& engine,
                      Date now, const platform::Calendar& calendar)
{
    const TaskMeta* meta = task.meta().get();
    if (meta && (meta->lockedStartTime() || meta->pinnedDay() || meta->pinnedTime() || meta->noveltyFlag().value_or(false)))
        return true;
    if (input.lockedDayByTask.contains(task.id()) || task.doneAtStart(now, calendar) || engine.doneAtStart(task) ||
        engine.anchoredStart(task))
        return true;
    const std::optional<TaskAnchor> anchor = engine.dayFreeTaskAnchor(task);
    return anchor && anchor->contract == TaskAnchor::TimeContract::doneAround;
}

// The time a sitting keeps other work off: itself and the rest after it, the rest ending where a time
// the person fixed starts (the fixed time keeps its place; the rest is not worth moving it for).
DateInterval keptOff(const DateInterval& sitting, double rest, const DayFreeTime* day)
{
    DateInterval kept{sitting.start, sitting.end + rest};
    if (day) {
        for (const HardReservation& fixed : day->reservations) {
            if (!(fixed.span.start < sitting.end) && fixed.span.start < kept.end)
                kept.end = fixed.span.start;
        }
    }
    return kept;
}

// The end of the window's last day, when it has one.
std::optional<Date> reservationWindowEnd(const std::vector<std::optional<Date>>& windowDays, const platform::Calendar& calendar)
{
    std::optional<Date> windowEnd;
    for (const std::optional<Date>& day : windowDays) {
        if (day)
            windowEnd = calendar.startOfDay(calendar.addingDays(1, *day));
    }
    return windowEnd;
}

// What each dated task is read against.
struct DatedWorkReading {
    const WindowCompositionInput& input;
    const SchedulingEngine& engine;
    const platform::Calendar& calendar;
    Date now;
    Date windowEnd;
    Date earliest;
    // Where today's time opens: at `earliest`, or sooner where the plan on screen has work still ahead
    // of now (a relaunch or a pass a minute later leaves the next block where it is).
    Date openFrom;
    std::optional<Date> firstDay;
    // A time the person fixed (a typed time, a lock) is laid where they put it; what its task owes
    // beyond it is dated work as any other. Hashed: it is asked for every task of the window.
    QHash<QString, double> fixed;
    // The plan on screen's work by task, in its order: looked up for each dated task rather than read
    // whole for each.
    QHash<QString, std::vector<const WindowCompositionInput::PreviousWork*>> previousByID;
};

DatedWorkReading readDatedWork(const WindowCompositionInput& input, const std::vector<std::optional<Date>>& windowDays,
                               const FreeTimeModel& freeTime, const SchedulingEngine& engine,
                               const platform::Calendar& calendar, Date now, Date windowEnd)
{
    // Nothing is laid sooner than five minutes from now, and from a five-minute mark as any slot starts:
    // a pass a few seconds later then lays the same plan.
    DatedWorkReading read{input,
                          engine,
                          calendar,
                          now,
                          windowEnd,
                          SchedulingEngine::roundUpToFiveMinutes(now + 300.0, calendar),
                          {},
                          windowDays.empty() ? std::nullopt : windowDays.front(),
                          {},
                          {}};
    read.openFrom = read.earliest;
    for (const DayFreeTime& day : freeTime.days()) {
        for (const HardReservation& reservation : day.reservations)
            read.fixed[reservation.taskID] += reservation.span.duration();
    }
    for (const WindowCompositionInput::PreviousWork& work : input.previousWork) {
        read.previousByID[work.taskID].push_back(&work);
        if (!(work.span.start < now))
            read.openFrom = std::min(read.openFrom, work.span.start);
    }
    return read;
}

// When the task's work is due, if that is in the window. Work not due in the window is none of the
// reservation's: it is passed over before its title is read.
struct DueInWindow {
    Date deadline;
    std::optional<Date> pastDue;  // the due has passed: the work is owed now, by the window's end at the latest
};

std::optional<DueInWindow> dueInWindow(const UnifiedTask& task, const DatedWorkReading& read)
{
    const auto& components = task.reminder()->dueDateComponents;
    const std::optional<Date> due = components ? task.dueDate(read.calendar) : std::nullopt;
    if (!due || !due->isFinite())
        return std::nullopt;
    // A date without a time holds until the end of that day.
    const Date deadline =
        components->components.hour ? *due : read.calendar.startOfDay(read.calendar.addingDays(1, read.calendar.startOfDay(*due)));
    if (!(deadline > read.now))
        return DueInWindow{read.windowEnd, deadline};
    if (deadline > read.windowEnd)
        return std::nullopt;
    return DueInWindow{deadline, std::nullopt};
}

// What the task owes in the window beyond its work planned outside it and its fixed times.
double owedInWindow(const UnifiedTask& task, const DatedWorkReading& read)
{
    const LearnedDurationModel* learned = read.input.learnedDurations ? &*read.input.learnedDurations : nullptr;
    const auto planned = read.input.plannedOutsideWindow.find(task.id());
    const double outside = planned == read.input.plannedOutsideWindow.end() ? 0.0 : planned->second;
    const double fixedSeconds = read.fixed.value(task.id(), 0.0);
    return std::max(0.0, read.engine.remainingSeconds(*task.reminder(), task.meta().get(), learned) - std::max(0.0, outside)
                             - fixedSeconds);
}

// Whether the task's owed work is left to others: its own place, or a time it is done at.
bool leftOutOfReservation(const UnifiedTask& task, const DatedWorkReading& read)
{
    return read.fixed.contains(task.id()) ? task.meta()->timeSemanticUserRaw() == QStringLiteral("done_at")
                                          : keepsItsOwnPlace(task, read.input, read.engine, read.now, read.calendar);
}

// Work the person chose for the first day goes there while it has room.
void keepChosenToFirstDay(DeadlineReservation::Task& task, const DatedWorkReading& read)
{
    if (read.firstDay)
        task.previous.push_back({*read.firstDay, read.calendar.startOfDay(read.calendar.addingDays(1, *read.firstDay))});
}

DeadlineReservation::Task reservedTask(const UnifiedTask& task, const DueInWindow& due, double owed, bool chosen,
                                       const DatedWorkReading& read)
{
    const double load = SchedulingEngine::clampedLoad(task.meta().get());
    DeadlineReservation::Task reserved;
    reserved.id = task.id();
    reserved.deadline = due.deadline;
    reserved.pastDue = due.pastDue;
    reserved.owedSeconds = owed;
    reserved.minimumPiece = std::min(DayPlacer::minimumPiece(load), owed);
    // Cut as the day placer cuts it, into even sittings, so that a sitting moved by hand keeps the
    // length the person saw and a drop fits where that length fits.
    reserved.longestSitting = std::min(SchedulingEngine::longestSitting(load), SchedulingEngine::splitIntoSittings(owed, load).front());
    reserved.restAfter = [load](double seconds) { return SchedulingEngine::breakSeconds(seconds, load).value_or(0.0); };
    if (const auto aside = read.input.setAsideDaysByTask.find(task.id()); aside != read.input.setAsideDaysByTask.end())
        reserved.setAsideDays = aside->second;
    if (chosen)
        keepChosenToFirstDay(reserved, read);
    // A time the clock has reached is no longer the plan's to keep: clipped to now it would leave an
    // odd start and a sliver, so the work is laid again as if new.
    if (const auto found = read.previousByID.constFind(task.id()); found != read.previousByID.cend()) {
        for (const WindowCompositionInput::PreviousWork* each : *found) {
            const WindowCompositionInput::PreviousWork& work = *each;
            reserved.letGoBefore = reserved.letGoBefore || work.letGo;
            if (!(work.span.start < read.openFrom))
                reserved.previous.push_back(work.span);
        }
    }
    return reserved;
}

// The dated work due in the window, each with the task it stands for, and the chosen work among it.
struct DatedWorkDue {
    std::vector<DeadlineReservation::Task> tasks;
    std::vector<const UnifiedTask*> owners;
    std::set<QString> chosenIDs;
};

DatedWorkDue datedWorkDue(const DatedWorkReading& read)
{
    DatedWorkDue due;
    for (const UnifiedTask& task : read.input.tasks) {
        const std::optional<DueInWindow> dueHere = dueInWindow(task, read);
        if (!dueHere)
            continue;
        const double owed = owedInWindow(task, read);
        if (!(owed > 0.0) || leftOutOfReservation(task, read))
            continue;
        const bool chosen = read.input.extraMustDoIDs.contains(task.id()) || read.input.mustDoTaskIDs.contains(task.id());
        due.tasks.push_back(reservedTask(task, *dueHere, owed, chosen, read));
        due.owners.push_back(&task);
        if (chosen)
            due.chosenIDs.insert(task.id());
    }
    return due;
}

// Whether `fresh` leaves no task shorter than `kept` does and fewer tasks short.
bool meetsMoreLosingNone(const DeadlineReservation::Result& fresh, const DeadlineReservation::Result& kept)
{
    constexpr double kSliver = 60.0;
    for (const auto& [id, seconds] : fresh.shortSeconds) {
        const auto was = kept.shortSeconds.find(id);
        if (was == kept.shortSeconds.end() || seconds > was->second + kSliver)
            return false;
    }
    return fresh.shortSeconds.size() < kept.shortSeconds.size();
}

// The tasks as the plan on screen has them, those `kept` misses and `fresh` meets taking their fresh
// times before any other task keeps its own.
std::vector<DeadlineReservation::Task> claimingFreshTimes(std::vector<DeadlineReservation::Task> tasks,
                                                          const DeadlineReservation::Result& kept,
                                                          const DeadlineReservation::Result& fresh)
{
    for (DeadlineReservation::Task& task : tasks) {
        if (!kept.shortSeconds.contains(task.id) || fresh.shortSeconds.contains(task.id))
            continue;
        task.previous.clear();
        for (const DeadlineReservation::Sitting& sitting : fresh.sittings) {
            if (sitting.taskID == task.id)
                task.previous.push_back(sitting.span);
        }
        task.letGoBefore = false;
        task.claimsFirst = true;
    }
    return tasks;
}

// The plan on screen is kept where it keeps the plan's promises. Where the dated work laid afresh
// meets deadlines the kept plan misses, those tasks take their fresh times first and the rest keep
// theirs where still free; that stands when it leaves no task shorter: keeping the earlier decision
// would cost a deadline, and laying everything afresh would move far more than it must.
DeadlineReservation::Result reserveKeepingWhatServes(const std::vector<DeadlineReservation::Day>& days,
                                                     const std::vector<DeadlineReservation::Task>& tasks,
                                                     const std::set<QString>& chosenIDs, const DatedWorkReading& read,
                                                     const DeadlineReservation::Chooser& choose)
{
    const bool pastLimit = read.input.workAheadEnabled;
    DeadlineReservation::Result kept = DeadlineReservation::reserve(days, tasks, choose, pastLimit);
    if (kept.shortSeconds.empty() || read.input.previousWork.empty())
        return kept;
    std::vector<DeadlineReservation::Day> freshDays = days;
    for (DeadlineReservation::Day& day : freshDays)
        day.shown.clear();
    std::vector<DeadlineReservation::Task> freshTasks = tasks;
    for (DeadlineReservation::Task& task : freshTasks) {
        task.previous.clear();
        task.letGoBefore = false;
        if (chosenIDs.contains(task.id))
            keepChosenToFirstDay(task, read);
    }
    const DeadlineReservation::Result fresh = DeadlineReservation::reserve(freshDays, freshTasks, choose, pastLimit);
    if (!meetsMoreLosingNone(fresh, kept))
        return kept;
    DeadlineReservation::Result claimed =
        DeadlineReservation::reserve(days, claimingFreshTimes(tasks, kept, fresh), choose, pastLimit);
    return meetsMoreLosingNone(claimed, kept) ? claimed : kept;
}

// A day's free time as the window's model reads it (hours, events, gaps, typed times and locks taken
// out): its open hours and its held-back evening; a closed day offers none. Nothing before now, no
// stretch shorter than a quarter hour; a committed day keeps what was committed.
DeadlineReservation::Day reservationDay(Date start, const FreeTimeModel& freeTime, const DatedWorkReading& read)
{
    DeadlineReservation::Day day;
    day.start = start;
    day.end = read.calendar.startOfDay(read.calendar.addingDays(1, start));
    day.ceilingSeconds = read.input.dailyCeilingSeconds;
    const DayFreeTime* free = freeTime.day(start);
    if (free && !read.input.committedDays.contains(start)) {
        for (const FreeStretch& stretch : free->free) {
            const DateInterval span{std::max(stretch.span.start, read.openFrom), stretch.span.end};
            if (span.duration() < SchedulingEngine::kPlaceableMinimum)
                continue;
            if (free->closed)
                continue;
            if (stretch.kind == FreeStretch::Kind::open)
                day.open.push_back(span);
            else if (stretch.kind == FreeStretch::Kind::evening)
                day.evening.push_back(span);
        }
    }
    double openSeconds = 0.0;
    for (const DateInterval& stretch : day.open)
        openSeconds += stretch.duration();
    for (const WindowCompositionInput::PreviousWork& work : read.input.previousWork) {
        if (work.span.start < day.end && start < work.span.end)
            day.shown.push_back({work.taskID, work.span});
    }
    const auto paced = read.input.capacities.pacedSeconds.find(start);
    day.limitSeconds = std::min(openSeconds, paced == read.input.capacities.pacedSeconds.end() ? openSeconds : paced->second);
    return day;
}

// Where in its day a sitting goes is the slot scoring's choice, as for any other work.
DeadlineReservation::Chooser slotScoringChoice(const QHash<QString, const UnifiedTask*>& ownerByID,
                                               const WindowCompositionInput& input, const SchedulingEngine& engine)
{
    return [&ownerByID, &input, &engine](const DeadlineReservation::Task& task, double seconds,
                                         const std::vector<DateInterval>& stretches) -> std::optional<Date> {
        const UnifiedTask& owner = *ownerByID.value(task.id);
        SchedulingEngine::SlotRequest request;
        request.reminder = owner.reminder().get();
        request.meta = owner.meta().get();
        request.seconds = seconds;
        request.load = SchedulingEngine::clampedLoad(request.meta);
        request.intervals = stretches;
        request.preferences = &input.preferences;
        const std::optional<SchedulingEngine::ScoredSlot> slot = engine.scoreSlots(request);
        return slot ? std::optional<Date>(slot->start) : std::nullopt;
    };
}

// The block a reserved sitting is laid as.
ScheduledBlockRef reservedSittingBlock(const DeadlineReservation::Sitting& sitting, const UnifiedTask& task,
                                       const DeadlineReservation::Result& result, const WindowReservation& made,
                                       const DatedWorkReading& read)
{
    const TaskMeta* meta = task.meta().get();
    const double load = SchedulingEngine::clampedLoad(meta);
    const double length = sitting.span.duration();
    const QString reasoning = result.letGo.contains(task.id()) ? WindowComposer::kLetGoReasoning : QStringLiteral("deadline-reservation");
    ScheduledBlockRef block = ScheduledBlock::make(task.id(), sitting.span.start, SchedulingState::suggested, length, 100.0, reasoning);
    block->cognitiveCostCU = read.engine.fatigue().fatigueAdjustedCost(load, length / 60.0, 0.0);
    block->cognitiveLoad = load;
    if (!task.reminder()->title.isEmpty())
        block->taskTitle = task.reminder()->title;
    if (meta) {
        block->declaredTotalDuration = meta->portionTotalDuration().value_or(meta->estimatedDuration());
        block->pressureScore = meta->pressureScore();
    }
    block->dueDate = task.dueDate(read.calendar);
    block->isUrgentOverride = sitting.room != DeadlineReservation::Room::open;
    block->isMustDo = made.chosenIDs.contains(task.id()) && read.firstDay && read.calendar.isSameDay(sitting.span.start, *read.firstDay);
    return block;
}

// Lays the reserved sittings on their days, each keeping other work off itself and its rest.
void layReservedSittings(WindowReservation& made, const DeadlineReservation::Result& result,
                         const QHash<QString, const UnifiedTask*>& ownerByID, const FreeTimeModel& freeTime,
                         const DatedWorkReading& read)
{
    for (const DeadlineReservation::Sitting& sitting : result.sittings) {
        const UnifiedTask& task = *ownerByID.value(sitting.taskID);
        const double load = SchedulingEngine::clampedLoad(task.meta().get());
        const double length = sitting.span.duration();
        const Date day = read.calendar.startOfDay(sitting.span.start);
        made.blocksByDay[day].push_back(reservedSittingBlock(sitting, task, result, made, read));
        made.busyByDay[day].push_back(keptOff(sitting.span, SchedulingEngine::breakSeconds(length, load).value_or(0.0), freeTime.day(day)));
        made.secondsByDay[day] += length;
    }
}

// The reservation answers for all the dated work it was given: what it could not hold before the due
// is named now, and neither pacing nor the day placer deals it again.
void answerForDatedWork(WindowReservation& made, const std::vector<DeadlineReservation::Task>& tasks,
                        const DeadlineReservation::Result& result)
{
    std::vector<std::pair<const QString*, double>> held;
    held.reserve(tasks.size());
    for (const DeadlineReservation::Task& task : tasks)
        held.emplace_back(&task.id, task.owedSeconds);
    made.heldByTask = mapByID(held);
    for (const auto& [id, seconds] : result.shortSeconds) {
        if (seconds > 60.0)
            made.namedIDs.append(id);
    }
    made.namedIDs.removeDuplicates();
}

}  // namespace

WindowReservation WindowComposer::reserveDeadlines(const WindowCompositionInput& input,
                                                   const std::vector<std::optional<Date>>& windowDays,
                                                   const FreeTimeModel& freeTime) const
{
    WindowReservation made;
    const platform::Calendar calendar = engine_.calendar();
    const Date now = engine_.clock().now();
    const std::optional<Date> windowEnd = reservationWindowEnd(windowDays, calendar);
    if (!windowEnd)
        return made;
    const DatedWorkReading read = readDatedWork(input, windowDays, freeTime, engine_, calendar, now, *windowEnd);
    DatedWorkDue due = datedWorkDue(read);
    made.chosenIDs = std::move(due.chosenIDs);
    if (due.tasks.empty())
        return made;

    std::vector<DeadlineReservation::Day> days;
    for (const std::optional<Date>& start : windowDays) {
        if (start)
            days.push_back(reservationDay(*start, freeTime, read));
    }
    // Looked up for every sitting: hashed.
    QHash<QString, const UnifiedTask*> ownerByID;
    ownerByID.reserve(qsizetype(due.tasks.size()));
    for (std::size_t k = 0; k < due.tasks.size(); ++k)
        ownerByID[due.tasks[k].id] = due.owners[k];
    const DeadlineReservation::Result result =
        reserveKeepingWhatServes(days, due.tasks, made.chosenIDs, read, slotScoringChoice(ownerByID, input, engine_));

    layReservedSittings(made, result, ownerByID, freeTime, read);
    answerForDatedWork(made, due.tasks, result);
    return made;
}

}  // namespace mirn

namespace mirn {

WeeklyPacingEngine::DayCapacities WindowComposer::capacitiesLeft(const WeeklyPacingEngine::DayCapacities& capacities,
                                                                 const WindowReservation& reservation)
{
    WeeklyPacingEngine::DayCapacities left = capacities;
    for (const auto& [day, seconds] : reservation.secondsByDay) {
        for (auto* map : {&left.pacedSeconds, &left.wholeDayPacedSeconds, &left.freeSeconds}) {
            if (const auto entry = map->find(day); entry != map->end())
                entry->second = std::max(0.0, entry->second - seconds);
        }
        const auto free = left.freeSeconds.find(day);
        const auto longest = left.longestFreeSeconds.find(day);
        if (free != left.freeSeconds.end() && longest != left.longestFreeSeconds.end())
            longest->second = std::min(longest->second, free->second);
    }
    return left;
}

void WindowComposer::nameReservationShortfall(WindowComposition& composition, const WindowReservation& reservation)
{
    if (reservation.namedIDs.isEmpty())
        return;
    QStringList shortfall = composition.windowShortfallIDs;
    shortfall.append(reservation.namedIDs);
    shortfall.removeDuplicates();
    IDTextOrder::sort(shortfall);
    // The couldn't-fit list starts with the shortfall and goes on with the rest it named.
    const QSet<QString> named(shortfall.begin(), shortfall.end());
    QStringList unplaced = shortfall;
    for (const QString& id : composition.unplacedIDs) {
        if (!named.contains(id))
            unplaced.append(id);
    }
    composition.windowShortfallIDs = std::move(shortfall);
    composition.unplacedIDs = std::move(unplaced);
}

}  // namespace mirn
