#include "scheduling/DayPlacer.h"

#include <algorithm>
#include <cmath>

namespace mirn {

bool DayPlacer::decideAmount(TaskPass& pass)
{
    const platform::Reminder& reminder = *pass.reminder;
    const TaskMeta* meta = pass.meta;
    const QString& id = pass.id;

    // SchedulingEngine::secondsOnDay over the entries looked up once: a horizon portion above 0.
    const TaskFacts& allotted = allotmentsOf(*pass.task, *pass.facts);
    const std::optional<double> horizon =
        allotted.horizonOnDay() && *allotted.horizonOnDay() > 0.0 ? allotted.horizonOnDay() : std::nullopt;
    pass.hasHorizonPortion = horizon.has_value();
    pass.horizonPortion = horizon.value_or(0.0);
    const std::optional<double> reserved = allotted.reservedOnDay();
    const auto pinned = request_.pinnedPortions.find(id);
    pass.pinned = pinned == request_.pinnedPortions.end() ? nullptr : &pinned->second;
    pass.alreadyPlaced = windowSecondsOf(pass.idNumber, id);

    const SchedulingEngine::CapacityByDay* capacity = request_.capacityByDay ? &*request_.capacityByDay : nullptr;
    auto pacing = [&]() {
        // The portion its run rider worked out, where that asked the same as this would.
        const RunRider* rider = pacedRider(pass);
        if (rider && rider->byRunway)
            return riderPortion(*rider);
        const WeeklyPacingEngine::PacingRunway* runway = rider ? nullptr : runwayOf(pass.idNumber, id);
        if (runway)
            return engine_.pacingPortion(pacingOf(*pass.task, *pass.facts), reminder, meta, day_, capacity, true,
                                         pass.alreadyPlaced, *runway, nullptr);
        // Only a task without a runway is paced over its listed days.
        const auto pacedDays = request_.pacingDaysByTask.find(id);
        if (rider && pacedDays == request_.pacingDaysByTask.end())
            return riderPortion(*rider);
        return engine_.pacingPortion(pacingOf(*pass.task, *pass.facts), reminder, meta, day_, capacity, true,
                                     pass.alreadyPlaced, std::nullopt,
                                     pacedDays == request_.pacingDaysByTask.end() ? nullptr : &pacedDays->second);
    };

    if (const auto pinRest = pinRest_.find(id); pinRest != pinRest_.end()) {
        // What a lock at its kept length left of the day's share: no more, whatever pacing would ask now.
        pass.seconds = pinRest->second.seconds;
        pass.label = pinRest->second.label;
    } else if (pass.pinned) {
        const SchedulingEngine::PacedSeconds portion = pacing();
        pass.seconds = pass.pinned->seconds;
        pass.label = portion.label;
        pass.damageControl = portion.isDamageControl;
    } else if (pass.hasHorizonPortion) {
        // What an earlier day's sitting left undone is carried onto this day's reservation.
        pass.seconds = std::max(pass.horizonPortion, reserved.value_or(0.0));
        if (const auto labels = request_.horizonPortionLabels.find(id); labels != request_.horizonPortionLabels.end()) {
            if (const auto label = labels->second.find(day_); label != labels->second.end())
                pass.label = label->second;
        }
    } else if (reserved && *reserved > 0.0) {
        pass.shareA = true;
        pass.damageControl = pacing().isDamageControl;
        pass.seconds = *reserved;
    } else {
        const SchedulingEngine::PacedSeconds portion = pacing();
        pass.seconds = portion.seconds;
        pass.label = portion.label;
        pass.damageControl = portion.isDamageControl;
    }
    if (pass.hasHorizonPortion && request_.recordsHorizonDraws)
        horizonDraws_[id] = pass.seconds;

    const double planned = plannedOf(*pass.task, *pass.facts);
    const double completed = recordOf(meta, *pass.facts).completed;
    double corrected = pass.seconds;
    if (pass.alreadyPlaced > 0.0) {
        if (!pass.hasHorizonPortion) {
            // What the task still needs as every stage counts it: work near done keeps its last stretch.
            const double remaining = SchedulingEngine::remainingAfterSpent(planned, completed) - pass.alreadyPlaced;
            if (value(daySeconds_, id) > 0.0) {
                pass.seconds = std::min(std::max(0.0, remaining), pass.seconds);
                // A second piece on the day is no scrap shorter than a piece, unless it is all the task
                // still needs: that last stretch is laid, not lost.
                if (pass.seconds < minimumPiece(pass.load) && (pass.seconds < remaining || !(pass.seconds > 0.0)))
                    return false;
            } else {
                if (remaining < 0.0)
                    return false;
                pass.seconds = std::min(pass.seconds, remaining);
                if (pass.seconds < 1.0)
                    return false;
            }
        } else {
            const double remaining = std::max(0.0, planned - completed - pass.alreadyPlaced);
            if (!(remaining > 0.0))
                return false;
            pass.seconds = std::min(remaining, pass.seconds);
        }
        corrected = pass.seconds;
    }

    pass.dueSoon = pass.due && pass.daysUntilDue && *pass.daysUntilDue <= request_.dueSoonDays;
    pass.emergency = (pass.dueSoon || pass.mustDo) && pass.damageControl;
    const double remaining = std::max(0.0, planned - completed - pass.alreadyPlaced);
    if (pass.emergency) {
        const double supply = SchedulingEngine::intervalSeconds(free_);
        const int days = request_.countsWorkableDays ? engine_.workableDaysUntilDue(day_, pass.due, capacity) : 1;
        const double share = SchedulingEngine::frontLoadedDayShares(days).front();
        const double want = std::min(remaining, std::min(share * remaining, supply));
        if (want > pass.seconds) {
            if (meta && recordOf(meta, *pass.facts).mayCap && meta->effortCapSeconds(day_, calendar_))
                pass.seconds = std::max(pass.seconds,
                                        std::min(want, engine_.remainingEffortCap(reminder, meta, day_, daySeconds_)));
            else
                pass.seconds = want;
        }
    }
    if (pass.alreadyPlaced > 0.0 && !request_.countsWorkableDays)
        pass.seconds = corrected;
    // A portion, share or pin never lays more than the task still needs (an open task credited past its
    // estimate still needs its last stretch), and a day never takes an amount that names no time.
    const double owed = std::max(0.0, SchedulingEngine::remainingAfterSpent(planned, completed) - pass.alreadyPlaced);
    pass.seconds = std::min(pass.seconds, owed);
    return std::isfinite(pass.seconds) && pass.seconds > 0.0;
}

bool DayPlacer::admitByCaps(TaskPass& pass)
{
    const platform::Reminder& reminder = *pass.reminder;
    const TaskMeta* meta = pass.meta;
    const double piece = minimumPiece(pass.load);
    if (meta && recordOf(meta, *pass.facts).mayCap && meta->effortCapSeconds(day_, calendar_)) {
        const double left = engine_.remainingEffortCap(reminder, meta, day_, daySeconds_);
        // What is left of the cap must hold a whole minimum piece, however little the task asks today.
        if (left < piece) {
            engine_.lastDeferredByCapIDs.append(pass.id);
            log().notice("defer(effort-cap): '%{private}s' id=%{public}s headroom=%{public}s", titleOf(reminder), pass.id,
                         SchedulingEngine::minutesText(left));
            return false;
        }
        pass.seconds = std::min(pass.seconds, left);
    }
    const double headroom = SchedulingEngine::ceilingHeadroom(request_.dailyCeilingSeconds, request_.secondsAlreadyUsed,
                                                              placedMinutes_);
    if (pass.seconds > headroom) {
        if (std::min(pass.seconds, piece) > headroom) {
            engine_.lastDeferredByCapIDs.append(pass.id);
            log().notice("defer(daily-ceiling): '%{private}s' id=%{public}s headroom=%{public}s", titleOf(reminder),
                         pass.id, SchedulingEngine::minutesText(headroom));
            return false;
        }
        pass.seconds = headroom;
    }
    if (pass.hasHorizonPortion) {
        const double completed = recordOf(meta, *pass.facts).completed;
        const double remaining = std::max(0.0, plannedOf(*pass.task, *pass.facts) - completed - pass.alreadyPlaced);
        if (pass.seconds < 3600.0 && pass.seconds < remaining - 1.0) {
            engine_.lastDeferredByCapIDs.append(pass.id);
            log().notice("defer(project-crumb): '%{private}s' id=%{public}s would have drawn=%{public}s",
                         titleOf(reminder), pass.id, SchedulingEngine::minutesText(pass.seconds));
            return false;
        }
    }
    return true;
}

bool DayPlacer::admitByBudget(TaskPass& pass)
{
    const platform::Reminder& reminder = *pass.reminder;
    const TaskMeta* meta = pass.meta;
    pass.urgent = pass.dueSoon || pass.mustDo;
    const auto consumed = engine_.grantedSessionsConsumedThisWindow.find(pass.id);
    const TaskFacts::Record& record = recordOf(meta, *pass.facts);
    pass.extraSessionsLeft = int(record.extraSessions -
                                 (consumed == engine_.grantedSessionsConsumedThisWindow.end() ? 0 : consumed->second));
    pass.novel = record.novel;
    const double minutes = pass.seconds / 60.0;
    const bool dueNow = pass.deadlineUrgency >= 1.0;

    // What deferred work due earlier, still to come in the list, holds of the budget. It can only tip work
    // the budget would still admit, so a day already spent skips the count (a long list made it costly).
    double held = 0.0;
    if (!dueNow && !pass.mustDo && !pass.dueSoon && !(placedMinutes_ + minutes > workTargetMinutes_)) {
        const double due = pass.due ? pass.due->timeIntervalSinceReferenceDate() : Date::distantFuture().timeIntervalSinceReferenceDate();
        for (const BudgetClaim& claim : budgetClaims_) {
            if (!(claim.due < due))
                break;
            if (claim.position > pass.position)
                held += claim.minutes;
        }
    }
    const bool overBudget =
        (!pass.pinned || pass.pinned->seconds <= 0.0) && placedMinutes_ + minutes + held > workTargetMinutes_;
    bool workAheadTest = false;
    if (overBudget) {
        pass.overCap = true;
        if (dueNow || pass.mustDo) {
        } else if (pass.extraSessionsLeft <= 0) {
            // Dated work the window finds in its last days gets the day's leftover time.
            const bool lastDays = inLastDays(pass);
            if (!pass.dueSoon && !(lastChance_ && lastDays)) {
                if (lastDays && !lastChance_)
                    lastChanceDeferred_.push_back(pass.position);
                engine_.lastDeferredByCapIDs.append(pass.id);
                // A long list over budget would write a line per task and day: the first few are named,
                // the rest counted into one line when the day closes.
                if (budgetDeferrals_.name()) {
                    log().notice("defer(budget): '%{private}s' id=%{public}s timeCap=%{bool,public}d cuCap=%{bool,public}d",
                                 titleOf(reminder), pass.id, true, false);
                }
                return false;
            }
            // The leftover time lies in what gaps the day has left: with none for all of it, it takes them.
            if (lastChance_ && lastDays && !pass.dueSoon && request_.datedWork.anyGapIDs.contains(pass.id))
                pass.emergency = true;
        } else {
            pass.usesGrantedSession = true;
            workAheadTest = !request_.ignoresWorkAheadCap && !pass.dueSoon;
        }
    } else if (!request_.ignoresWorkAheadCap && !pass.mustDo && !dueNow && !pass.dueSoon) {
        workAheadTest = true;
    }
    if (workAheadTest && pass.due && workAheadExempt(pass.idNumber, pass.id))
        workAheadTest = false;
    if (workAheadTest) {
        const double u = engine_.urgency(reminder, meta, day_, pass.due).urgency;
        if (!(u >= 0.7)) {
            if (workAheadMinutes_ + minutes <= workAheadCapMinutes_) {
                pass.countsAsWorkAhead = true;
            } else {
                defer(engine_.lastDeferredByCapIDs, "defer(work-ahead-cap): '%{private}s' id=%{public}s", pass);
                return false;
            }
        }
    }
    if (pass.novel) {
        const double sum = noveltySeconds_ + pass.seconds;
        if (pass.mustDo || pass.urgent || dueNow) {
            if (sum > 12600.0)
                pass.overCap = true;
        } else if (sum > 12600.0) {
            defer(engine_.lastDeferredByCapIDs, "defer(novelty-cap): '%{private}s' id=%{public}s", pass);
            return false;
        }
    }
    return true;
}

}  // namespace mirn
