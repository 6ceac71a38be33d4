#include "scheduling/DayPlacer.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// The per-slot lines are on when either switch is set; read once, the environment does not change
// under a running placement.
bool placerPrintsSlots()
{
    static const bool enabled =
        qEnvironmentVariableIsSet("MIRN_PRINT_SLOTS") || qEnvironmentVariableIsSet("TEST_RUNNER_MIRN_PRINT_SLOTS");
    return enabled;
}

QString placerAnchorText(const std::optional<TaskAnchor>& anchor)
{
    if (!anchor)
        return QStringLiteral("none");
    return QStringLiteral("%1@%2m")
        .arg(anchor->contract == TaskAnchor::TimeContract::doneBy ? QStringLiteral("by") : QStringLiteral("around"))
        .arg(anchor->clockMinutes);
}

// The longest length from `lo`, which fits, towards `hi`, which does not, in 300-second steps.
template <typename Fits>
double longestFitting(double lo, double hi, const Fits& fits)
{
    while (hi - lo > 300.0) {
        const double mid = 300.0 * std::floor((0.5 * (hi - lo) + lo) / 300.0);
        if (mid <= lo || mid >= hi)
            break;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}

}  // namespace

bool DayPlacer::noGapHolds(TimeInterval seconds) const
{
    // As the slot search tells a gap that holds a piece: from its start.
    return std::none_of(free_.begin(), free_.end(),
                        [&](const DateInterval& gap) { return !(gap.start + 0.0 + seconds > gap.end); });
}

bool DayPlacer::projectSittingFlag(const TaskPass& pass) const
{
    if (pass.hasHorizonPortion || (pass.pinned && pass.pinned->isSitting) || pass.load >= 0.7)
        return true;
    if (pass.seconds > 5400.0)
        return true;
    return pass.seconds == 5400.0 &&
           engine_.unplacedSeconds(*pass.reminder, pass.meta, pass.alreadyPlaced) <= pass.seconds;
}

void DayPlacer::prepareRequest(TaskPass& pass, std::size_t position)
{
    const TaskMeta* meta = pass.meta;
    // The record's fields are read once per composition.
    if (meta)
        pass.category = pass.facts ? recordOf(meta, *pass.facts).category : meta->taskCategoryRaw();
    pass.sittings = request_.splitsIntoSittings ? SchedulingEngine::splitIntoSittings(pass.seconds, pass.load)
                                                : std::vector<double>{pass.seconds};
    pass.breakSeconds = breakLength(pass.load);
    pass.sittingsSpan = pass.seconds + double(pass.sittings.size() - 1) * pass.breakSeconds;
    pass.span = pass.seconds;
    pass.projectSitting = projectSittingFlag(pass);

    // The seconds queued behind each entry, summed once per day rather than once per task.
    if (queuedAfter_.size() != workList_.size() + 1) {
        queuedAfter_.assign(workList_.size() + 1, 0.0);
        // Each entry's figure is read of its record once per composition: the records stay as they are.
        for (std::size_t next = workList_.size(); next-- > 0;) {
            TaskFacts& facts = *workFacts_[next];
            if (!facts.queuedAsked()) {
                const TaskMeta* queued = workList_[next].task.meta().get();
                facts.setQueued(queued ? queued->portionTotalDuration().value_or(queued->estimatedDuration())
                                       : SchedulingEngine::kDefaultEstimate);
            }
            queuedAfter_[next] = queuedAfter_[next + 1] + facts.queuedSeconds;
        }
    }
    pass.queuedSeconds = position + 1 < queuedAfter_.size() ? queuedAfter_[position + 1] : 0.0;
    pass.dueToday = pass.due && pass.daysUntilDue && *pass.daysUntilDue == 0;
    pass.overdue = pass.due && pass.daysUntilDue && *pass.daysUntilDue < 0;

    // When no gap holds the task alone, no request of its own length or longer finds a slot, with or
    // without a run behind it; a run then changes the outcome only where the choice of a slot tries
    // the gaps in other ways when the task rides alone (work due today or early tomorrow, shrinkable
    // shares). Elsewhere the run is not composed; its riders' looks are still made, for what they note.
    // (A second under the task's length keeps the answer clear of any rounding of a run's span.)
    const bool dueEarlyTomorrow = pass.due && pass.daysUntilDue && *pass.daysUntilDue == 1 &&
                                  pass.reminder->dueDateComponents &&
                                  pass.reminder->dueDateComponents->components.hour.has_value();
    // Nor does a run find one when no gap holds the task alone: it is shed rider by rider down to the
    // task alone, which is where the request starts without one. Room held for kept times is not among
    // the gaps, so with any held the run is still composed.
    const bool noRun = !placerPrintsSlots() && withheld_.empty() && noGapHolds(pass.seconds - 1.0);
    const bool noSlot = !pass.mustDo && !pass.dueToday && !dueEarlyTomorrow && !pass.shareA &&
                        !pass.hasHorizonPortion && !placerPrintsSlots() && noGapHolds(pass.seconds - 1.0);
    composeRun(pass, position, !noSlot && !noRun);
    if (noSlot) {
        pass.slot.reset();
        return;
    }

    if (pass.mustDo && meta) {
        if (const std::optional<Date> pinnedTime = meta->pinnedTime();
            pinnedTime && SchedulingEngine::fitsInFreeTime(*pinnedTime, free_, pass.seconds)) {
            pass.slot = SchedulingEngine::ScoredSlot{*pinnedTime, 100.0, {}};
            pass.heldAtPin = true;
            return;
        }
    }
    if (placerPrintsSlots()) {
        QStringList openings;
        for (const DateInterval& interval : free_) {
            const QString start = interval.start.toQDateTime().toTimeZone(calendar_.timeZone()).toString(
                QStringLiteral("MM-dd HH:mm"));
            openings << QStringLiteral("%1+%2").arg(start).arg(qint64(interval.duration()));
        }
        log().notice("gaps: %{public}s want=%{public}ld anchor=%{public}s emergency=%{bool,public}d shareA=%{bool,public}d "
                     "slots=[%{public}s]",
                     titleOf(*pass.reminder), qint64(pass.span), placerAnchorText(pass.anchor), pass.emergency,
                     pass.shareA, openings.join(QLatin1Char(' ')));
    }
    pass.slot = requestSlot(pass, pass.span);
}

bool DayPlacer::cutsIntoSittings(const TaskPass& pass) const
{
    if (!(pass.shareA || pass.due) || pass.hasHorizonPortion || pass.emergency || pass.heldAtPin ||
        (pass.pinned && pass.pinned->seconds > 0.0))
        return false;
    // Work the person set to a time of its own is not spread over other gaps.
    if (engine_.anchoredStart(*pass.task))
        return false;
    // A later day dealt before the due takes the rest as it is.
    const std::map<Date, double>* reserved = nullptr;
    if (const AllotmentIndex& index = allotmentIndex_; index.built && index.used && pass.idNumber < index.numbered) {
        reserved = index.reservedDays ? (*index.reservedDays)[pass.idNumber] : nullptr;
    } else if (const auto dealt = request_.reservedSeconds.find(pass.id); dealt != request_.reservedSeconds.end()) {
        reserved = &dealt->second;
    }
    if (!reserved || !pass.due)
        return true;
    // Most reservations hold no later day: the due's day is worked out only for those that do.
    auto later = reserved->upper_bound(day_);
    if (later == reserved->end())
        return true;
    const Date dueDay = calendar_.startOfDay(*pass.due);
    for (; later != reserved->end() && !(later->first > dueDay); ++later) {
        if (later->second > 0.0)
            return false;
    }
    return true;
}

void DayPlacer::chooseSlot(TaskPass& pass)
{
    // A run that finds no slot sheds riders, then rides alone; the task alone then goes on as one that
    // never rode (its fragments when due today, its shrink).
    while (!pass.slot && !pass.runList.empty()) {
        std::optional<RunEntry> removed;
        if (pass.runList.size() >= 3)
            removed = SchedulingEngine::shrinkRunForRetry(pass.runList, pass.runPieces);
        if (removed) {
            pass.span -= removed->duration;
            pass.slot = requestSlot(pass, pass.span);
            continue;
        }
        pass.runList.clear();
        pass.runPieces.clear();
        pass.span = pass.seconds;
        pass.slot = requestSlot(pass, pass.seconds);
    }

    // A project's sitting may shrink too, though never below an hour: shorter draws are crumbs. Dated
    // work shrinks to what one gap holds, and the rest is cut into sittings in the other gaps.
    const double piece = pass.hasHorizonPortion ? std::max(3600.0, minimumPiece(pass.load)) : minimumPiece(pass.load);
    // The gaps first: on a full day none holds a piece, and the record is not read.
    const bool cut = !noGapHolds(piece - 1.0) && cutsIntoSittings(pass);
    const bool shrinkable = (pass.shareA || pass.hasHorizonPortion || cut) && pass.runList.empty() && !pass.emergency;

    // Work due today has no later day to take the rest of a shrunk piece: with no gap for all of it, it
    // takes the gaps there are.
    // Work due tomorrow at a time too early for tomorrow's hours to hold it takes today's gaps too.
    bool dueTooEarlyTomorrow = false;
    if (!pass.slot && pass.due && pass.daysUntilDue && *pass.daysUntilDue == 1 && pass.reminder->dueDateComponents &&
        pass.reminder->dueDateComponents->components.hour.has_value()) {
        const std::optional<DateInterval> hours = workWindowOfDue(*pass.due);
        dueTooEarlyTomorrow = hours && *pass.due - hours->start < pass.seconds;
    }
    if (!pass.slot && (pass.dueToday || dueTooEarlyTomorrow) && pass.runList.empty() && placeEmergencyFragments(pass))
        return;

    // Whole sittings first, then the longest length that still finds a slot.
    // A single sitting has no shorter whole sittings to try.
    if (!pass.slot && shrinkable && SchedulingEngine::sittingCount(pass.seconds, pass.load) > 1) {
        std::vector<double> sittings = SchedulingEngine::splitIntoSittings(pass.seconds, pass.load);
        while (sittings.size() > 1) {
            sittings.pop_back();
            double total = 0.0;
            for (const double sitting : sittings)
                total += sitting;
            if (!(total > 0.0))
                break;
            pass.slot = requestSlot(pass, total);
            if (pass.slot) {
                // Reserved work that leaves the day is reported, as the length search reports it.
                if (pass.seconds - total >= 900.0)
                    engine_.lastUnplacedTaskIDs.append(pass.id);
                pass.seconds = total;
                pass.span = total;
                break;
            }
        }
    }
    if (!pass.slot && shrinkable && pass.seconds > piece && requestSlot(pass, piece)) {
        const double lo = longestFitting(piece, pass.seconds, [&](double length) { return requestSlot(pass, length).has_value(); });
        pass.slot = requestSlot(pass, lo);
        if (pass.slot) {
            if (pass.seconds - lo >= 900.0)
                engine_.lastUnplacedTaskIDs.append(pass.id);
            pass.seconds = lo;
            pass.span = lo;
        }
    }

    if (pass.runList.empty()) {
        const bool flag = projectSittingFlag(pass);
        if (flag != pass.projectSitting) {
            pass.projectSitting = flag;
            pass.span = pass.seconds;
            if (pass.slot)
                pass.slot = requestSlot(pass, pass.seconds);
        }
    }
    if (pass.slot && !pass.runList.empty()) {
        const bool shorterGapBefore = std::any_of(free_.begin(), free_.end(), [&](const DateInterval& gap) {
            return SchedulingEngine::isShorterGap(gap, pass.slot->start, pass.sittingsSpan, pass.span);
        });
        if (shorterGapBefore) {
            const std::optional<SchedulingEngine::ScoredSlot> alone = requestSlot(pass, pass.sittingsSpan);
            if (alone && alone->start < pass.slot->start) {
                pass.runList.clear();
                pass.runPieces.clear();
                pass.span = pass.seconds;
                pass.slot = alone;
            }
        }
    }
    if (pass.slot) {
        startOverdueWorkEarlier(pass);
        return;
    }
    if (pass.emergency && placeEmergencyFragments(pass))
        return;
    recordUnplaced(pass);
}

void DayPlacer::startOverdueWorkEarlier(TaskPass& pass)
{
    if (!pass.overdue || !pass.runList.empty() || pass.heldAtPin || !cutsIntoSittings(pass))
        return;
    // A piece shorter than the whole by less than a minimum piece would leave a rest no gap could take.
    const TimeInterval piece = minimumPiece(pass.load);
    const TimeInterval longest = pass.seconds - piece;
    if (longest < piece)
        return;
    // The free time alone is searched: room held for another task's kept times is not taken for a piece.
    std::map<QString, std::vector<DateInterval>> held;
    std::swap(held, withheld_);
    constexpr TimeInterval kGridStep = 300.0;
    TimeInterval length = 0.0;
    std::optional<SchedulingEngine::ScoredSlot> first;
    if (const std::optional<SchedulingEngine::ScoredSlot> earliest = requestSlot(pass, piece);
        earliest && earliest->start + kGridStep < pass.slot->start) {
        // The longest piece that still takes that start; the rest goes on to the other gaps.
        const auto startsThere = [&](TimeInterval seconds) {
            const std::optional<SchedulingEngine::ScoredSlot> slot = requestSlot(pass, seconds);
            return slot && !(slot->start > earliest->start);
        };
        length = startsThere(longest) ? longest : longestFitting(piece, longest, startsThere);
        first = requestSlot(pass, length);
    }
    std::swap(held, withheld_);
    if (!first)
        return;
    // Reported as the shrink reports it, until the rest is laid.
    if (pass.seconds - length >= 900.0)
        engine_.lastUnplacedTaskIDs.append(pass.id);
    pass.slot = first;
    pass.seconds = length;
    pass.span = length;
    pass.sittings =
        request_.splitsIntoSittings ? SchedulingEngine::splitIntoSittings(length, pass.load) : std::vector<double>{length};
    pass.sittingsSpan = length + double(pass.sittings.size() - 1) * pass.breakSeconds;
    pass.projectSitting = projectSittingFlag(pass);
}

void DayPlacer::layRestInOtherGaps(const TaskPass& first, TimeInterval rest, qsizetype unplacedBefore)
{
    const TimeInterval piece = minimumPiece(first.load);
    while (rest >= piece && !noGapHolds(piece - 1.0)) {
        TaskPass next = first;
        next.runList.clear();
        next.runPieces.clear();
        next.usesGrantedSession = false;
        next.crossedEdge = false;
        // The longest gap first; a shorter length only where the slot search turns that one down.
        TimeInterval longest = 0.0;
        for (const DateInterval& gap : free_)
            longest = std::max(longest, gap.end - gap.start);
        TimeInterval length = std::min(rest, longest);
        // A rest under a minimum piece could never be laid: this sitting leaves a whole one or none.
        if (rest - length > 0.0 && rest - length < piece && length - (piece - (rest - length)) >= piece)
            length = rest - piece;
        next.seconds = length;
        next.span = length;
        next.projectSitting = projectSittingFlag(next);
        next.slot = requestSlot(next, length);
        if (!next.slot) {
            if (!requestSlot(next, piece))
                break;
            const double lo = longestFitting(piece, length, [&](double l) { return requestSlot(next, l).has_value(); });
            next.seconds = lo;
            next.span = lo;
            next.projectSitting = projectSittingFlag(next);
            next.slot = requestSlot(next, lo);
            if (!next.slot)
                break;
        }
        next.sittings = request_.splitsIntoSittings ? SchedulingEngine::splitIntoSittings(next.seconds, next.load)
                                                    : std::vector<double>{next.seconds};
        next.sittingsSpan = next.seconds + double(next.sittings.size() - 1) * next.breakSeconds;
        if (!checkHeldSlot(next))
            break;
        layTask(next);
        rest -= next.seconds;
    }
    // The shrink listed the task as short of the day's amount; with the rest laid it is not.
    if (rest < 900.0) {
        QStringList& unplaced = engine_.lastUnplacedTaskIDs;
        for (qsizetype i = unplaced.size(); i-- > unplacedBefore;) {
            if (unplaced[i] == first.id) {
                unplaced.removeAt(i);
                break;
            }
        }
    }
}

bool DayPlacer::checkHeldSlot(TaskPass& pass)
{
    if (!pass.runList.empty()) {
        const bool crosses = edge_ && pass.slot->start + pass.span > *edge_;
        const double total = SchedulingEngine::fatigueCostWithCandidate(QStringLiteral("__run-span__"), pass.slot->start,
                                                                        placed_, busy_, pass.span, pass.load)
                                 .total;
        if (crosses || total > 6.0) {
            if (dissolvedRuns_.name())
                log().notice("run(dissolved): id=%{public}s crossesEdge=%{bool,public}d", pass.id, crosses);
            pass.runList.clear();
            pass.runPieces.clear();
            pass.span = pass.seconds;
            if (const std::optional<SchedulingEngine::ScoredSlot> alone = requestSlot(pass, pass.seconds))
                pass.slot = alone;
        }
    }

    const SchedulingEngine::CandidateFatigue fatigue = SchedulingEngine::fatigueCostWithCandidate(
        QStringLiteral("__candidate__"), pass.slot->start, placed_, busy_, pass.seconds, pass.load);
    const bool dueNow = pass.deadlineUrgency >= 1.0;
    if (fatigue.total > 6.0 && !(dueNow || pass.mustDo || pass.extraSessionsLeft >= 1 || pass.urgent)) {
        defer(engine_.lastDeferredByCapIDs, "defer(chronological-cu): '%{private}s' id=%{public}s", pass);
        return false;
    }
    pass.costCU = fatigue.candidateCost;
    pass.dayCostWithTask = fatigue.total;
    if (fatigue.total > 6.0 && !dueNow)
        pass.usesGrantedSession = !pass.mustDo && pass.extraSessionsLeft >= 1;

    const SchedulingEngine::EdgeVerdict verdict = SchedulingEngine::edgeVerdict(
        pass.slot->start + pass.seconds, edge_, dueNow, pass.daysUntilDue, pass.mustDo, pass.urgent);
    if (verdict.deferByEdge) {
        defer(engine_.lastDeferredByEdgeIDs, "defer(edge): '%{private}s' id=%{public}s endsPastEdge urgent=false", pass);
        return false;
    }
    pass.crossedEdge = verdict.crossesEdge;
    if (verdict.crossesEdge)
        log().info("place(past-edge): '%{private}s' id=%{public}s urgent=%{bool,public}d dueDaysOut=%{public}ld",
                   titleOf(*pass.reminder), pass.id, pass.urgent, qint64(pass.daysUntilDue.value_or(-999)));
    if (pass.anchor && pass.anchor->hasHardFloor)
        log().info("anchored-commit: anchor=%{public}ldm placed=%{public}ldm", qint64(pass.anchor->clockMinutes),
                   qint64(std::trunc((pass.slot->start - day_) / 60.0)));
    return true;
}

}  // namespace mirn
