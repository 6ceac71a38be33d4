#include "scheduling/DayPlacer.h"

#include "model/DayAvailability.h"
#include "model/WeeklyAvailability.h"
#include "scheduling/BlockPredicates.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace mirn {

namespace {

std::optional<platform::Date> lockedStartOf(const UnifiedTask& task)
{
    return task.meta() ? task.meta()->lockedStartTime() : std::nullopt;
}

// A found fixed task's time: its lock, else the time typed for it; none for neither.
std::optional<platform::Date> foundFixedTime(const UnifiedTask& task, const std::map<QString, platform::Date>& doneAtTimes)
{
    if (const auto locked = lockedStartOf(task))
        return locked;
    const auto found = doneAtTimes.find(task.id());
    return found == doneAtTimes.end() ? std::nullopt : std::optional<platform::Date>(found->second);
}

// Colliding fixed times go to locked work before done-at work, then to the earlier time, then to the
// older task, never to the order the tasks were read in, so the same tasks give the same day.
void sortFoundFixedTimes(std::vector<UnifiedTask>& fixed, const std::map<QString, platform::Date>& doneAtTimes)
{
    const auto anchorOf = [&](const UnifiedTask& task) {
        return foundFixedTime(task, doneAtTimes).value_or(platform::Date::distantFuture());
    };
    std::stable_sort(fixed.begin(), fixed.end(), [&](const UnifiedTask& a, const UnifiedTask& b) {
        const bool lockedA = lockedStartOf(a).has_value(), lockedB = lockedStartOf(b).has_value();
        if (lockedA != lockedB)
            return lockedA;
        const platform::Date left = anchorOf(a), right = anchorOf(b);
        if (left != right)
            return left < right;
        return SchedulingEngine::creationOrder(*a.reminder(), *b.reminder());
    });
}

}  // namespace

DayPlacer::FixedSelection DayPlacer::selectFixedTasks()
{
    FixedSelection selection;
    bool& open = selection.open;
    std::vector<bool>& fixedNumbers = selection.fixedNumbers;
    const SchedulingPreferencesSnapshot& preferences = request_.preferences;
    // A day with free time takes every task: its hours are read once, not once per task.
    open =
        !preferences.availability.day(day_, preferences.availabilityExceptions, calendar_).freeIntervals().empty();
    // The fixed times the window's free time holds: a closed day lays them too. Hashed: every task of
    // the day is looked up in it.
    QSet<QString> heldIDs;
    if (request_.fixedTimes) {
        for (const HardReservation& reservation : *request_.fixedTimes)
            heldIDs.insert(reservation.taskID);
    }
    for (const UnifiedTask& task : request_.tasks)
        if (open || heldIDs.contains(task.id()) || engine_.isEligible(*task.reminder(), task.meta().get(), day_, preferences))
            eligible_.push_back(&task);

    // Only a task with a locked start or one done at its due time can be fixed, and most are neither:
    // the rest are looked at no further.
    std::vector<UnifiedTask> mayBeFixed;
    eligibleFacts_.reserve(eligible_.size());
    // Room for the day's tasks joining the memo, made ahead with some to spare: growing a step at a time
    // hashes every id again at each step.
    if (const std::size_t wanted = memo_->facts.size() + eligible_.size(); wanted > memo_->facts.bucket_count()) {
        memo_->facts.reserve(2 * wanted);
        memo_->idNumbers.reserve(2 * wanted);
        memo_->numberByText.reserve(2 * wanted);
    }
    for (const UnifiedTask* eligible : eligible_) {
        const UnifiedTask& task = *eligible;
        TaskFacts& taskFacts = factsOf(task);
        eligibleFacts_.push_back(&taskFacts);
        OrderFacts& facts = taskFacts.order;
        if (!facts.mayBeFixed()) {
            const TaskMeta* meta = task.meta().get();
            facts.setMayBeFixed(meta &&
                                (meta->lockedStartTime() || meta->timeSemanticUserRaw() == QStringLiteral("done_at")));
        }
        // A sealed share of locked work is held with no lock on its record.
        if (*facts.mayBeFixed() || heldIDs.contains(task.id()))
            mayBeFixed.push_back(task);
    }
    std::set<QString> fixedIDs;
    if (request_.fixedTimes)
        selectHeldFixedTimes(mayBeFixed, heldIDs, fixedIDs);
    else
        selectFoundFixedTimes(mayBeFixed, selection, fixedIDs);

    // Nothing reads the eligible list after this: its tasks move on.
    if (fixedIDs.empty()) {
        rest_ = std::move(eligible_);
        restFacts_ = std::move(eligibleFacts_);
    } else {
        // Every fixed id is an eligible task's, numbered in the memo above: marked by number.
        fixedNumbers.assign(memo_->idNumbers.size(), false);
        for (const QString& id : fixedIDs)
            fixedNumbers[memo_->idNumbers.at(id)] = true;
        // A task the day lists twice is laid at its fixed time once: the second copy would find the time
        // taken by the first and go elsewhere, over another fixed time.
        std::vector<bool> laid(fixedNumbers.size(), false);
        for (std::size_t i = 0; i < eligible_.size(); ++i) {
            if (const std::size_t number = eligibleFacts_[i]->idNumber; fixedNumbers[number]) {
                if (!laid[number])
                    fixed_.push_back(*eligible_[i]);
                laid[number] = true;
            } else {
                rest_.push_back(eligible_[i]);
                restFacts_.push_back(eligibleFacts_[i]);
            }
        }
    }
    return selection;
}

// The day's fixed times as the window's free time holds them: each is the person's commitment, laid
// whatever the day's limit; the limit only counts what they take.
void DayPlacer::selectHeldFixedTimes(const std::vector<UnifiedTask>& mayBeFixed, const QSet<QString>& heldIDs,
                                     std::set<QString>& fixedIDs)
{
    double fixedSeconds = 0.0;
    for (const HardReservation& reservation : *request_.fixedTimes)
        fixedSeconds += reservation.span.duration();
    for (const UnifiedTask& task : mayBeFixed) {
        if (heldIDs.contains(task.id()))
            fixedIDs.insert(task.id());
    }
    const double ceiling = request_.dailyCeilingSeconds;
    remainingCeiling_ = std::isfinite(ceiling)
                            ? std::max(0.0, ceiling - std::max(0.0, request_.secondsAlreadyUsed) - fixedSeconds)
                            : std::numeric_limits<double>::infinity();
}

// The day's locks and typed times as the placer finds them itself, when no free time model is given
// (a first placement of one task, a drag): locks, then typed times, whatever the day's limit.
void DayPlacer::selectFoundFixedTimes(const std::vector<UnifiedTask>& mayBeFixed, FixedSelection& selection,
                                      std::set<QString>& fixedIDs)
{
    const SchedulingPreferencesSnapshot& preferences = request_.preferences;
    const bool open = selection.open;
    std::map<QString, Date>& doneAtTimes = selection.doneAtTimes;
    std::vector<UnifiedTask> locked;
    for (const UnifiedTask& task : mayBeFixed) {
        if (engine_.isLockedInWindow(task, day_, preferences)) {
            locked.push_back(task);
            fixedIDs.insert(task.id());
        }
    }
    const double ceiling = request_.dailyCeilingSeconds;
    remainingCeiling_ = std::isfinite(ceiling)
                            ? std::max(0.0, ceiling - std::max(0.0, request_.secondsAlreadyUsed) -
                                                SchedulingEngine::sumOfEstimates(locked))
                            : std::numeric_limits<double>::infinity();

    std::vector<SchedulingEngine::DoneAtAnchor> doneAt = engine_.doneAtAnchors(
        SchedulingEngine::tasksWithoutDate(mayBeFixed, SchedulingEngine::TaskDateField::lockedStartTime));
    // A closed day's waking hours hold typed times, not other work: a typed time they do not hold (a
    // change of zone can put it in the night) is named as not fitting rather than laid there as work.
    std::erase_if(doneAt, [&](const SchedulingEngine::DoneAtAnchor& anchor) {
        if (engine_.isDoneAtInWindow(anchor.time, day_, preferences))
            return false;
        if (!open) {
            fixedIDs.insert(anchor.task.id());
            engine_.lastUnplacedTaskIDs.append(anchor.task.id());
        }
        return true;
    });
    std::stable_sort(doneAt.begin(), doneAt.end(), SchedulingEngine::doneAtOrder);
    // A typed time is the person's commitment: the limit counts what it takes and never turns it away.
    for (const SchedulingEngine::DoneAtAnchor& anchor : doneAt) {
        const double cost = anchor.task.meta() ? anchor.task.meta()->estimatedDuration() : SchedulingEngine::kDefaultEstimate;
        remainingCeiling_ = std::max(0.0, remainingCeiling_ - cost);
        fixedIDs.insert(anchor.task.id());
        doneAtTimes.emplace(anchor.task.id(), anchor.time);
    }
}

void DayPlacer::placeFixedTasks()
{
    const FixedSelection selection = selectFixedTasks();
    if (request_.fixedTimes)
        layHeldFixedTimes(selection.open);
    else
        layFoundFixedTimes(selection);
    // A lock's rest joins the day's other work, in the eligible order.
    if (!pinRest_.empty()) {
        const std::vector<bool>& fixedNumbers = selection.fixedNumbers;
        rest_.clear();
        restFacts_.clear();
        for (std::size_t i = 0; i < eligible_.size(); ++i) {
            if (!fixedNumbers[eligibleFacts_[i]->idNumber] || pinRest_.contains(eligible_[i]->id())) {
                rest_.push_back(eligible_[i]);
                restFacts_.push_back(eligibleFacts_[i]);
            }
        }
    }
}

// The title of the task whose fixed time starts at `start`, as a lock cut short there names it.
QString DayPlacer::titleOfFixedTimeAt(platform::Date start, const std::map<QString, const UnifiedTask*>& fixedByID) const
{
    for (const HardReservation& reservation : *request_.fixedTimes) {
        const auto task = fixedByID.find(reservation.taskID);
        if (reservation.span.start == start && task != fixedByID.end() && !task->second->reminder()->title.isEmpty())
            return task->second->reminder()->title;
    }
    return QStringLiteral("another fixed time");
}

// The held fixed times of the day, each at its instant for its whole length. One that cannot stand as
// typed (over a meeting or another fixed time, on a closed day, outside the waking hours) stays there,
// marked, and says why; none is moved, cut or dropped.
void DayPlacer::layHeldFixedTimes(bool open)
{
    std::map<QString, const UnifiedTask*> fixedByID;
    for (const UnifiedTask& task : fixed_)
        fixedByID.emplace(task.id(), &task);
    std::vector<const HardReservation*> order;
    for (const HardReservation& reservation : *request_.fixedTimes) {
        if (fixedByID.contains(reservation.taskID))
            order.push_back(&reservation);
    }
    const DateInterval waking{day_ + double(request_.preferences.wakeMinute()) * 60.0, day_ + double(request_.preferences.bedMinute()) * 60.0};
    const SchedulingEngine::CapacityByDay* capacity = request_.capacityByDay ? &*request_.capacityByDay : nullptr;
    for (const HardReservation* reservation : order) {
        const UnifiedTask& task = *fixedByID.at(reservation->taskID);
        const DateInterval span = reservation->span;
        if (!(span.duration() > 0.0) || !std::isfinite(span.duration()))
            continue;
        const bool isLock = reservation->kind == HardReservation::Kind::lock;
        // Over another fixed time, laid in this pass or standing from an earlier one: the free time
        // marked the later of the two.
        const std::optional<QString>& over = reservation->overFixedTime;
        std::optional<QString> why;
        if (reservation->overMeeting)
            why = keptAtItsTimeNote(QStringLiteral("over %1").arg(reservation->overMeeting->isEmpty() ? QStringLiteral("a meeting") : *reservation->overMeeting));
        else if (over)
            why = keptAtItsTimeNote(QStringLiteral("over %1").arg(*over));
        else if (!open)
            why = keptAtItsTimeNote(QStringLiteral("on a day you keep free"));
        else if (span.start < waking.start || waking.end < span.end)
            why = keptAtItsTimeNote(QStringLiteral("outside your waking hours"));
        else if (reservation->cutShort > 0.0)
            why = keptAtItsTimeNote(QStringLiteral("until %1 begins").arg(titleOfFixedTimeAt(span.end, fixedByID)));
        const SchedulingEngine::PacedSeconds portion = isLock ? fixedPortion(task, capacity) : SchedulingEngine::PacedSeconds{};
        // One laid over another fixed time scores below it, so that a repair of overlaps keeps the first.
        ScheduledBlockRef block = fixedBlock(task, span, true, isLock, portion.label, over ? 199.0 : 200.0);
        if (reservation->overMeeting)
            block->conflictingEventName = *reservation->overMeeting;
        block->explanationText = why;
        bookings_.push_back(span);
        placed_.push_back(block);
        SchedulingEngine::removeOccupied(span.start, span.duration(), free_);
        placedMinutes_ += span.duration() / 60.0;
        if (isLock)
            holdLockRest(task, reservation->cutShort, portion, open);
    }
}

// What a lock laid at its kept length leaves of the day's share (the pacing portion, the time pacing
// reserves for the task on the day, or what a later fixed time cut off its length, whichever is most):
// ordinary work of an open day, named as not fitting on a closed one.
void DayPlacer::holdLockRest(const UnifiedTask& task, double cutShort, const SchedulingEngine::PacedSeconds& portion, bool open)
{
    const TaskMeta* meta = task.meta().get();
    const QString id = task.id();
    const double planned = engine_.plannedDuration(*task.reminder(), meta);
    const double completed = meta ? meta->portionCompletedSeconds() : 0.0;
    const double stillOwed = std::max(0.0, SchedulingEngine::remainingAfterSpent(planned, completed) - value(windowSeconds_, id));
    double reservedToday = 0.0;
    if (const auto reserved = request_.reservedSeconds.find(id); reserved != request_.reservedSeconds.end()) {
        if (const auto onDay = reserved->second.find(day_); onDay != reserved->second.end())
            reservedToday = onDay->second;
    }
    // The window's seconds count the fixed times already, so pacing dealt the day only what the task
    // owes beyond the lock: that share is the rest whole, not less what the lock laid.
    const double share = std::isfinite(portion.seconds) ? std::max(0.0, portion.seconds) : 0.0;
    const double rest = std::min(stillOwed, std::max({share, reservedToday, cutShort}));
    if (rest < 60.0)
        return;
    if (open)
        pinRest_[id] = PinRest{rest, portion.label};
    else
        engine_.lastUnplacedTaskIDs.append(id);
}

SchedulingEngine::PacedSeconds DayPlacer::fixedPortion(const UnifiedTask& task, const SchedulingEngine::CapacityByDay* capacity)
{
    const QString id = task.id();
    const auto runway = request_.pacingRunways.find(id);
    const auto pacedDays = request_.pacingDaysByTask.find(id);
    return engine_.pacingPortion(*task.reminder(), task.meta().get(), day_, capacity, model_, true, value(windowSeconds_, id),
                                 runway == request_.pacingRunways.end() ? std::nullopt
                                                                        : std::optional<WeeklyPacingEngine::PacingRunway>(runway->second),
                                 pacedDays == request_.pacingDaysByTask.end() ? nullptr : &pacedDays->second);
}

// A fixed task's block at `span`: at its own time (a lock or a typed time kept) or moved off it.
ScheduledBlockRef DayPlacer::fixedBlock(const UnifiedTask& task, const DateInterval& span, bool atOwnTime, bool isLock,
                                        const std::optional<QString>& label, double score)
{
    const platform::Reminder& reminder = *task.reminder();
    const TaskMeta* meta = task.meta().get();
    const QString id = task.id();
    const double seconds = span.duration();
    ScheduledBlockRef block = ScheduledBlock::make(
        id, span.start, SchedulingState::suggested, seconds, score,
        atOwnTime ? QStringLiteral("locked-to-time") : QStringLiteral("locked-time-unavailable-rerouted"));
    block->isLockedToTime = atOwnTime && isLock;
    block->isAppointment = atOwnTime && !isLock;
    block->isMustDo = request_.mustDoTaskIDs.contains(id);
    block->cognitiveLoad = SchedulingEngine::clampedLoad(meta);
    if (!reminder.title.isEmpty())
        block->taskTitle = reminder.title;
    block->portionLabel = label;
    if (meta)
        block->declaredTotalDuration = meta->portionTotalDuration().value_or(meta->estimatedDuration());
    block->pressureScore = meta ? meta->pressureScore() : std::nullopt;
    block->dueDate = dueOf(task);
    const std::optional<QString> source = meta ? meta->durationSource() : std::nullopt;
    block->isDurationEstimated = !source || source->isEmpty() || *source == QStringLiteral("keyword") ||
                                 *source == QStringLiteral("default");
    block->crossedEdge = edge_ && span.end > *edge_;
    if (const auto event = SchedulingEngine::firstOverlappingEvent(events_, span))
        block->conflictingEventName = event->title;
    return block;
}

// The day's fixed tasks as the placer found them: colliding ones give way, a share is cut at the next
// fixed time, and one that cannot stay is moved to the best free slot and named.
void DayPlacer::layFoundFixedTimes(const FixedSelection& selection)
{
    sortFoundFixedTimes(fixed_, selection.doneAtTimes);
    // A share cut at a later fixed time protects that time only when its task stays there: a time left
    // by its task is let go and the fixed tasks are laid again, so the earlier lock keeps what fits.
    struct Laid {
        std::vector<DateInterval> bookings, free;
        std::vector<ScheduledBlockRef> placed;
        double placedMinutes;
        std::map<QString, double> windowSeconds;
        QStringList unplaced;
    };
    std::optional<Laid> before;
    if (fixed_.size() > 1)
        before = Laid{bookings_, free_, placed_, placedMinutes_, windowSeconds_, engine_.lastUnplacedTaskIDs};
    // The times the person fixed on this day, dropped or written: a lock laid before one ends there.
    FoundFixedRound round;
    for (const UnifiedTask& task : fixed_)
        round.held.push_back(foundFixedTime(task, selection.doneAtTimes).value_or(Date::distantFuture()));
    for (;;) {
        round.leanedOn.clear();
        round.kept.clear();
        pinRest_.clear();
        for (const UnifiedTask& task : fixed_)
            layFoundFixedTime(task, selection, round);
        std::erase_if(round.leanedOn,
                      [&](const Date time) { return std::find(round.kept.begin(), round.kept.end(), time) != round.kept.end(); });
        if (round.leanedOn.empty() || !before)
            break;
        // Each round lets go of at least one held time, so the rounds end.
        std::erase_if(round.held, [&](const Date time) {
            return std::find(round.leanedOn.begin(), round.leanedOn.end(), time) != round.leanedOn.end();
        });
        bookings_ = before->bookings;
        free_ = before->free;
        placed_ = before->placed;
        placedMinutes_ = before->placedMinutes;
        windowSeconds_ = before->windowSeconds;
        engine_.lastUnplacedTaskIDs = before->unplaced;
    }
}

// One found fixed task laid: at its own time when that is clear (a lock's share cut to what is),
// else in the best free slot, named as not fitting there.
void DayPlacer::layFoundFixedTime(const UnifiedTask& task, const FixedSelection& selection, FoundFixedRound& round)
{
    const TaskMeta* meta = task.meta().get();
    const QString id = task.id();
    const std::optional<Date> lockedStart = lockedStartOf(task);
    const std::optional<Date> anchorTime = foundFixedTime(task, selection.doneAtTimes);
    if (!anchorTime)
        return;
    const double load = SchedulingEngine::clampedLoad(meta);
    const SchedulingEngine::CapacityByDay* capacity = request_.capacityByDay ? &*request_.capacityByDay : nullptr;
    const SchedulingEngine::PacedSeconds portion = fixedPortion(task, capacity);
    double seconds = foundFixedSeconds(task, lockedStart.has_value(), portion, selection.open);
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return;

    DateInterval own{*anchorTime, *anchorTime + seconds};
    const bool stays =
        lockedStart ? lockStandsAtItsTime(id, own, seconds, load, round) : SchedulingEngine::isClear(own, false, bookings_);
    Date start = *anchorTime;
    if (!stays) {
        const std::optional<Date> moved = freeSlotForFixedTime(task, seconds, load);
        // Moved off the time the person gave it, or with no room at all: named as not fitting there, as
        // a task with no room is.
        engine_.lastUnplacedTaskIDs.append(id);
        if (!moved)
            return;
        start = *moved;
    }
    const bool atOwnTime = start == *anchorTime;
    if (atOwnTime)
        round.kept.push_back(start);
    // Every fixed block is booked, also a rerouted one, so no later fixed task stays on top of it.
    bookings_.push_back(DateInterval{start, start + seconds});

    placed_.push_back(fixedBlock(task, DateInterval{start, start + seconds}, atOwnTime, lockedStart.has_value(), portion.label));
    SchedulingEngine::removeOccupied(start, seconds, free_);
    placedMinutes_ += seconds / 60.0;
    windowSeconds_[id] += seconds;
}

// The seconds a found fixed task lays at its time: a typed time holds the whole task, a lock the day's
// share (or the length the person kept for its block).
double DayPlacer::foundFixedSeconds(const UnifiedTask& task, bool isLock, const SchedulingEngine::PacedSeconds& portion, bool open)
{
    const TaskMeta* meta = task.meta().get();
    const QString id = task.id();
    const double already = value(windowSeconds_, id);
    const double completed = meta ? meta->portionCompletedSeconds() : 0.0;
    const double planned = engine_.plannedDuration(*task.reminder(), meta);
    const double owed = std::max(0.0, planned - completed - already);
    if (!isLock)
        return owed;
    // A lock that kept the length the person gave its block lays that much (a task worked to near its
    // end still keeps its last quarter hour there); the rest of the day's share is ordinary work of an
    // open day, and on a closed one it is named as not fitting.
    if (const std::optional<double> heldLength = meta->heldLockLength()) {
        const double stillOwed = std::max(0.0, SchedulingEngine::remainingAfterSpent(planned, completed) - already);
        const double share = std::isfinite(portion.seconds) ? std::min(portion.seconds, stillOwed) : stillOwed;
        const double seconds = std::min(*heldLength, stillOwed);
        if (share - seconds >= 60.0) {
            if (open)
                pinRest_[id] = PinRest{share - seconds, portion.label};
            else
                engine_.lastUnplacedTaskIDs.append(id);
        }
        return seconds;
    }
    return already > 0.0 ? std::min(portion.seconds, owed) : portion.seconds;
}

// Whether a lock stays at its time, over `own`: whole when nothing busy and no later fixed time is in
// the way, else cut to what fits before the next busy time (`own` and `seconds` shortened, the task
// named as not fitting), or not at all when that is too short.
bool DayPlacer::lockStandsAtItsTime(const QString& id, DateInterval& own, double& seconds, double load, FoundFixedRound& round)
{
    const Date anchorTime = own.start;
    const bool fits = SchedulingEngine::fitsInFreeTime(anchorTime, free_, seconds);
    std::vector<DateInterval> taken = busy_;
    taken.insert(taken.end(), bookings_.begin(), bookings_.end());
    // A later fixed time on this day holds: this one's share ends where that one starts, so a long share
    // laid whole never takes a shorter lock's or a written time's place.
    bool runsOverLock = false;
    for (const Date other : round.held) {
        if (other > anchorTime && other < own.end) {
            taken.push_back(DateInterval{other, own.end});
            runsOverLock = true;
        }
    }
    if (SchedulingEngine::isClear(own, fits && !runsOverLock, taken))
        return true;
    // The person put a sitting at this time: when the day's whole share does not fit there, the time
    // keeps what fits before the next busy time, and the rest is named as not fitting.
    Date clearUntil = own.end;
    for (const DateInterval& busy : taken) {
        if (busy.end > anchorTime && busy.start < clearUntil)
            clearUntil = std::max(anchorTime, busy.start);
    }
    // Up to another fixed time the person chose both: a piece shorter than a sitting still keeps its
    // time there, where a meeting would take it off.
    const bool endsAtLock = std::find(round.held.begin(), round.held.end(), clearUntil) != round.held.end();
    const double least = endsAtLock ? 0.0 : std::min(seconds, SchedulingEngine::sessionFloor(load));
    if (!(clearUntil > anchorTime && clearUntil - anchorTime >= least))
        return false;
    seconds = clearUntil - anchorTime;
    own = DateInterval{anchorTime, clearUntil};
    engine_.lastUnplacedTaskIDs.append(id);
    if (endsAtLock)
        round.leanedOn.push_back(clearUntil);
    return true;
}

// The best free slot of the day for a fixed task that cannot stay at its time; none when no slot holds it.
std::optional<platform::Date> DayPlacer::freeSlotForFixedTime(const UnifiedTask& task, double seconds, double load)
{
    const TaskMeta* meta = task.meta().get();
    SchedulingEngine::SlotRequest slot;
    slot.reminder = task.reminder().get();
    slot.meta = meta;
    slot.category = meta ? meta->taskCategoryRaw() : std::nullopt;
    slot.seconds = seconds;
    slot.load = load;
    slot.startOffset = 60.0;
    slot.latenessAllowance = 0.0;
    slot.dayDip = dayDip_;
    slot.earliestFirst = false;
    slot.intervals = free_;
    slot.preferences = &request_.preferences;
    const std::optional<SchedulingEngine::ScoredSlot> found = engine_.scoreSlots(slot);
    if (!found)
        return std::nullopt;
    return found->start;
}

}  // namespace mirn
