#include "scheduling/WindowComposer.h"

#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacer.h"
#include "scheduling/DeadlineReservation.h"
#include "scheduling/FreeTime.h"

#include <QHash>

#include <algorithm>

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

}  // namespace

WindowReservation WindowComposer::reserveDeadlines(const WindowCompositionInput& input,
                                                   const std::vector<std::optional<Date>>& windowDays,
                                                   const FreeTimeModel& freeTime) const
{
    WindowReservation made;
    const platform::Calendar calendar = engine_.calendar();
    const Date now = engine_.clock().now();
    std::optional<Date> windowEnd;
    for (const std::optional<Date>& day : windowDays) {
        if (day)
            windowEnd = calendar.startOfDay(calendar.addingDays(1, *day));
    }
    if (!windowEnd)
        return made;
    const std::optional<Date> firstDay = windowDays.empty() ? std::nullopt : windowDays.front();
    // Nothing is laid sooner than five minutes from now, and from a five-minute mark as any slot starts:
    // a pass a few seconds later then lays the same plan.
    const Date earliest = SchedulingEngine::roundUpToFiveMinutes(now + 300.0, calendar);

    // The dated work due in the window.
    std::vector<DeadlineReservation::Task> tasks;
    std::vector<const UnifiedTask*> owners;
    const LearnedDurationModel* learned = input.learnedDurations ? &*input.learnedDurations : nullptr;
    // A time the person fixed (a typed time, a lock) is laid where they put it; what its task owes
    // beyond it is dated work as any other.
    std::map<QString, double> fixed;
    for (const DayFreeTime& day : freeTime.days()) {
        for (const HardReservation& reservation : day.reservations)
            fixed[reservation.taskID] += reservation.span.duration();
    }
    // The plan on screen's work by task, in its order: looked up for each dated task rather than read
    // whole for each.
    QHash<QString, std::vector<const WindowCompositionInput::PreviousWork*>> previousByID;
    for (const WindowCompositionInput::PreviousWork& work : input.previousWork)
        previousByID[work.taskID].push_back(&work);
    const std::vector<const WindowCompositionInput::PreviousWork*> nonePrevious;
    const auto previousOf = [&](const QString& id) -> const std::vector<const WindowCompositionInput::PreviousWork*>& {
        const auto found = previousByID.constFind(id);
        return found == previousByID.cend() ? nonePrevious : *found;
    };
    for (const UnifiedTask& task : input.tasks) {
        // Work not due in the window is none of the reservation's: it is passed over before its title
        // is read.
        const auto& components = task.reminder()->dueDateComponents;
        const std::optional<Date> due = components ? task.dueDate(calendar) : std::nullopt;
        if (!due || !due->isFinite())
            continue;
        // A date without a time holds until the end of that day.
        const Date deadline = components->components.hour ? *due : calendar.startOfDay(calendar.addingDays(1, calendar.startOfDay(*due)));
        if (!(deadline > now) || deadline > *windowEnd)
            continue;
        const auto planned = input.plannedOutsideWindow.find(task.id());
        const double outside = planned == input.plannedOutsideWindow.end() ? 0.0 : planned->second;
        const auto fixedHere = fixed.find(task.id());
        const double fixedSeconds = fixedHere == fixed.end() ? 0.0 : fixedHere->second;
        const double owed =
            std::max(0.0, engine_.remainingSeconds(*task.reminder(), task.meta().get(), learned) - std::max(0.0, outside) - fixedSeconds);
        if (!(owed > 0.0))
            continue;
        if (fixedHere == fixed.end() ? keepsItsOwnPlace(task, input, engine_, now, calendar)
                                     : task.meta()->timeSemanticUserRaw() == QStringLiteral("done_at"))
            continue;
        const TaskMeta* meta = task.meta().get();
        const double load = SchedulingEngine::clampedLoad(meta);
        DeadlineReservation::Task reserved;
        reserved.id = task.id();
        reserved.deadline = deadline;
        reserved.owedSeconds = owed;
        reserved.minimumPiece = std::min(DayPlacer::minimumPiece(load), owed);
        // Cut as the day placer cuts it, into even sittings, so that a sitting moved by hand keeps the
        // length the person saw and a drop fits where that length fits.
        reserved.longestSitting = std::min(SchedulingEngine::longestSitting(load), SchedulingEngine::splitIntoSittings(owed, load).front());
        reserved.restAfter = [load](double seconds) { return SchedulingEngine::breakSeconds(seconds, load).value_or(0.0); };
        if (const auto aside = input.setAsideDaysByTask.find(task.id()); aside != input.setAsideDaysByTask.end())
            reserved.setAsideDays = aside->second;
        // Work the person chose for the first day goes there while it has room.
        const bool chosen = input.extraMustDoIDs.contains(task.id()) || input.mustDoTaskIDs.contains(task.id());
        if (chosen && firstDay)
            reserved.previous.push_back({*firstDay, calendar.startOfDay(calendar.addingDays(1, *firstDay))});
        // A time the clock has reached is no longer the plan's to keep: clipped to now it would leave an
        // odd start and a sliver, so the work is laid again as if new.
        for (const WindowCompositionInput::PreviousWork* each : previousOf(task.id())) {
            const WindowCompositionInput::PreviousWork& work = *each;
            reserved.letGoBefore = reserved.letGoBefore || work.letGo;
            if (!(work.span.start < earliest))
                reserved.previous.push_back(work.span);
        }
        if (chosen)
            made.chosenIDs.insert(task.id());
        tasks.push_back(std::move(reserved));
        owners.push_back(&task);
    }
    if (tasks.empty())
        return made;

    // Each day's free time as the window's model reads it (hours, events, gaps, typed times and locks
    // taken out): its open hours and its held-back evening; a closed day offers none. Nothing before now,
    // no stretch shorter than a quarter hour; a committed day keeps what was committed.
    std::vector<DeadlineReservation::Day> days;
    for (const std::optional<Date>& start : windowDays) {
        if (!start)
            continue;
        DeadlineReservation::Day day;
        day.start = *start;
        day.end = calendar.startOfDay(calendar.addingDays(1, *start));
        day.ceilingSeconds = input.dailyCeilingSeconds;
        const DayFreeTime* free = freeTime.day(*start);
        if (free && !input.committedDays.contains(*start)) {
            for (const FreeStretch& stretch : free->free) {
                const DateInterval span{std::max(stretch.span.start, earliest), stretch.span.end};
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
        const auto paced = input.capacities.pacedSeconds.find(*start);
        day.limitSeconds = std::min(openSeconds, paced == input.capacities.pacedSeconds.end() ? openSeconds : paced->second);
        days.push_back(std::move(day));
    }

    // Where in its day a sitting goes is the slot scoring's choice, as for any other work.
    std::map<QString, const UnifiedTask*> ownerByID;
    for (std::size_t k = 0; k < tasks.size(); ++k)
        entryInOrder(ownerByID, tasks[k].id) = owners[k];
    const auto choose = [&](const DeadlineReservation::Task& task, double seconds,
                            const std::vector<DateInterval>& stretches) -> std::optional<Date> {
        const UnifiedTask& owner = *ownerByID.at(task.id);
        SchedulingEngine::SlotRequest request;
        request.reminder = owner.reminder().get();
        request.meta = owner.meta().get();
        request.seconds = seconds;
        request.load = SchedulingEngine::clampedLoad(request.meta);
        request.intervals = stretches;
        request.preferences = &input.preferences;
        const std::optional<SchedulingEngine::ScoredSlot> slot = engine_.scoreSlots(request);
        return slot ? std::optional<Date>(slot->start) : std::nullopt;
    };
    const DeadlineReservation::Result result = DeadlineReservation::reserve(days, tasks, choose, input.workAheadEnabled);

    for (const DeadlineReservation::Sitting& sitting : result.sittings) {
        const UnifiedTask& task = *ownerByID.at(sitting.taskID);
        const TaskMeta* meta = task.meta().get();
        const double load = SchedulingEngine::clampedLoad(meta);
        const double length = sitting.span.duration();
        const QString reasoning = result.letGo.contains(task.id()) ? kLetGoReasoning : QStringLiteral("deadline-reservation");
        ScheduledBlockRef block = ScheduledBlock::make(task.id(), sitting.span.start, SchedulingState::suggested, length, 100.0, reasoning);
        block->cognitiveCostCU = engine_.fatigue().fatigueAdjustedCost(load, length / 60.0, 0.0);
        block->cognitiveLoad = load;
        if (!task.reminder()->title.isEmpty())
            block->taskTitle = task.reminder()->title;
        if (meta) {
            block->declaredTotalDuration = meta->portionTotalDuration().value_or(meta->estimatedDuration());
            block->pressureScore = meta->pressureScore();
        }
        block->dueDate = task.dueDate(calendar);
        block->isUrgentOverride = sitting.room != DeadlineReservation::Room::open;
        block->isMustDo = made.chosenIDs.contains(task.id()) && firstDay && calendar.isSameDay(sitting.span.start, *firstDay);
        const Date day = calendar.startOfDay(sitting.span.start);
        made.blocksByDay[day].push_back(block);
        made.busyByDay[day].push_back(keptOff(sitting.span, SchedulingEngine::breakSeconds(length, load).value_or(0.0), freeTime.day(day)));
        made.secondsByDay[day] += length;
    }
    // The reservation answers for all the dated work it was given: what it could not hold before the due
    // is named now, and neither pacing nor the day placer deals it again.
    for (const DeadlineReservation::Task& task : tasks)
        entryInOrder(made.heldByTask, task.id) = task.owedSeconds;
    for (const auto& [id, seconds] : result.shortSeconds) {
        if (seconds > 60.0)
            made.namedIDs.append(id);
    }
    made.namedIDs.removeDuplicates();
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
