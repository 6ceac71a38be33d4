#include "state/MirnArch.h"

#include "app/LaunchSequence.h"
#include "model/PersonalSpeedProfile.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/DayPlacement.h"
#include "scheduling/FreeTime.h"
#include "scheduling/SchedulingEngine.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace mirn {

namespace {

constexpr double kShortfallFloorSeconds = 60.0;
constexpr double kConservationCeilingSeconds = 36000.0;

QString conservationShortID(const QString& taskID)
{
    return taskID.left(8);
}

std::set<QUuid> conservationBlockIDs(const std::vector<ScheduledBlockRef>& blocks)
{
    std::set<QUuid> ids;
    for (const ScheduledBlockRef& block : blocks)
        ids.insert(block->id());
    return ids;
}

// Untouched work that runs outside the person's hours (from its start or past their end) stood there
// only by its lock, which lapsed with its start, or by a drop that pushed it along: it is not put back
// there. A time the person fixed ahead keeps its place, and a closed day keeps the work due on it.
bool lapsedOutsideHours(const ScheduledBlock& block, platform::Date now, const FreeTimeModel& freeTime)
{
    if (block.timerProgressLogged != 0.0)
        return false;
    const DayFreeTime* day = freeTime.dayHolding(block.scheduledTime());
    if (!day || day->inHours(DateInterval{block.scheduledTime(), block.endTime()}))
        return false;
    if (block.scheduledTime() < now)
        return true;
    if (block.isLockedToTime || block.isAppointment)
        return false;
    const bool dueThatDay = block.dueDate && !(*block.dueDate < day->day) && *block.dueDate < day->span.end;
    return !day->closed || !dueThatDay;
}

// A placement keeps to the day's free time: what the model holds taken is busy for it.
void keepToFreeTime(DayPlacementRequest& request, const DayFreeTime& day)
{
    std::set<QString> placing;
    for (const UnifiedTask& task : request.tasks)
        placing.insert(task.id());
    const std::vector<DateInterval> taken = day.takenFromHours(placing);
    request.extraBusyIntervals.insert(request.extraBusyIntervals.end(), taken.begin(), taken.end());
}

void appendConserved(std::vector<ScheduledBlockRef>& plan, const std::vector<ScheduledBlockRef>& added)
{
    plan.insert(plan.end(), added.begin(), added.end());
}

// Work laid on a later day takes the breathing room it lands in: what it leaves of that room is
// breathing room again where it is still long enough to be some.
void appendIntoRoom(std::vector<ScheduledBlockRef>& plan, const std::vector<ScheduledBlockRef>& added)
{
    plan = MirnArch::mergeAddedBlocks(plan, added, SchedulingEngine::residualBreathingRoomMinSecs);
}

// Previous work kept in place (by start) gives back what its task still owes beyond what was re-homed,
// never more: the previous plan may have held more (work credited since, a shorter estimate).
std::vector<ScheduledBlockRef> keptWithinOwed(const std::vector<ScheduledBlockRef>& kept, const std::vector<ScheduledBlockRef>& rehomed,
                                              std::map<QString, double> left)
{
    for (const ScheduledBlockRef& block : rehomed) {
        if (const auto owes = left.find(block->taskID()); owes != left.end())
            owes->second -= block->duration();
    }
    std::vector<ScheduledBlockRef> within;
    for (const ScheduledBlockRef& block : kept) {
        const auto owes = left.find(block->taskID());
        if (owes == left.end()) {
            within.push_back(block);
            continue;
        }
        const double seconds = std::min(block->duration(), owes->second);
        if (seconds < kShortfallFloorSeconds)
            continue;
        within.push_back(seconds < block->duration() ? block->copy(seconds) : block);
        owes->second -= seconds;
    }
    return within;
}

std::set<QString> conservedTaskIDs(const std::vector<ScheduledBlockRef>& blocks)
{
    std::set<QString> ids;
    for (const ScheduledBlockRef& block : blocks)
        ids.insert(block->taskID());
    return ids;
}

// The handed tasks the plan gives no work.
std::set<QString> handedWithoutWork(const std::vector<ScheduledBlockRef>& plan, const std::set<QString>& handedIDs)
{
    std::set<QString> without = handedIDs;
    for (const ScheduledBlockRef& block : plan) {
        if (isWorkBlock(*block))
            without.erase(block->taskID());
    }
    return without;
}

// The tasks whose lost work is no loss: the unplaceable ones (conserved on their own), the pass's
// own tasks, those that moved to another day, and those that left the work lists.
std::set<QString> excludedFromShortfall(const MirnArch::ReplanConservationInput& input, const std::set<QString>& unplaceable)
{
    std::set<QString> excluded = unplaceable;
    excluded.insert(input.ownTaskIDs.begin(), input.ownTaskIDs.end());
    for (const QString& id : input.otherDayTaskIDs) {
        if (!input.keptOtherDayTaskIDs.contains(id))
            excluded.insert(id);
    }
    excluded.insert(input.nonWorkTaskIDs.begin(), input.nonWorkTaskIDs.end());
    return excluded;
}

// The short tasks neither re-homed, refilled nor kept in place.
std::vector<QString> shortWithNoHome(const std::map<QString, double>& shortfall, const std::set<QString>& handled,
                                     const std::vector<ScheduledBlockRef>& keptInPlace)
{
    const std::set<QString> keptTasks = conservedTaskIDs(keptInPlace);
    std::vector<QString> noHome;
    for (const auto& [id, seconds] : shortfall) {
        if (!handled.contains(id) && !keptTasks.contains(id))
            noHome.push_back(id);
    }
    return noHome;
}

// Each short task's shortfall less the work the blocks conserve for it, never below nothing.
void takeConservedFromShortfall(std::map<QString, double>& shortfall, const std::vector<ScheduledBlockRef>& conserved)
{
    for (const ScheduledBlockRef& block : conserved) {
        if (isWorkBlock(*block) && shortfall.contains(block->taskID()))
            shortfall[block->taskID()] = std::max(0.0, shortfall[block->taskID()] - block->duration());
    }
}

// A placement of the conservation: generous ceiling, no work-ahead cap, nothing recorded as drawn.
DayPlacementRequest conservationRequest(const MirnArch::ReplanConservationInput& input, platform::Date day)
{
    DayPlacementRequest request;
    request.day = day;
    request.dailyCeilingSeconds = kConservationCeilingSeconds;
    request.ignoresWorkAheadCap = true;
    request.preferences = *input.preferences;
    request.learnedDurations = *input.learned;
    request.recordsHorizonDraws = false;
    request.composeRuns = composeRunsEnabled();
    return request;
}

// The day placed within its free time; the edge deferrals of today stay as the pass found them.
std::vector<ScheduledBlockRef> placeConservedDay(SchedulingEngine& engine, DayPlacementRequest& request, const DayFreeTime& day,
                                                 const MirnArch::ReplanConservationInput& input)
{
    keepToFreeTime(request, day);
    std::vector<ScheduledBlockRef> placed = engine.placeDay(day.events, request);
    engine.lastDeferredByEdgeIDs = input.todayDeferredByEdge;
    return placed;
}

// Tomorrow's placed work of the short tasks that is not in the plan yet and still fits it.
std::vector<ScheduledBlockRef> shortfallFitTomorrow(const std::vector<ScheduledBlockRef>& plan,
                                                    const std::vector<ScheduledBlockRef>& tomorrowPlaced,
                                                    const std::map<QString, double>& shortfall)
{
    const std::set<QUuid> inPlan = conservationBlockIDs(plan);
    std::vector<ScheduledBlockRef> placed = tomorrowPlaced;
    std::stable_sort(placed.begin(), placed.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    // Work due tomorrow is laid there whole: a task takes back no more than it is short, beside the
    // work the plan still holds for it.
    std::map<QString, double> left = shortfall;
    std::vector<ScheduledBlockRef> candidates;
    for (const ScheduledBlockRef& block : placed) {
        if (!isWorkBlock(*block) || !shortfall.contains(block->taskID()) || inPlan.contains(block->id()))
            continue;
        double& owed = left[block->taskID()];
        if (owed < kShortfallFloorSeconds)
            continue;
        candidates.push_back(block->duration() > owed + kShortfallFloorSeconds ? block->copy(owed) : block);
        owed = std::max(0.0, owed - candidates.back()->duration());
    }
    return MirnArch::neverVanishFit(candidates, plan);
}

// The previous blocks of the short tasks not yet handled that still fit the plan, by start.
std::vector<ScheduledBlockRef> keptInPlaceWithinShortfall(const std::vector<ScheduledBlockRef>& plan,
                                                          const MirnArch::ReplanConservationInput& input,
                                                          const std::map<QString, double>& shortfall,
                                                          const std::set<QString>& handled)
{
    const std::set<QUuid> inPlan = conservationBlockIDs(plan);
    std::vector<ScheduledBlockRef> candidates;
    for (const ScheduledBlockRef& block : *input.before) {
        if (isWorkBlock(*block) && !block->isCompleted && shortfall.contains(block->taskID())
            && !handled.contains(block->taskID()) && !inPlan.contains(block->id())
            && !lapsedOutsideHours(*block, input.now, *input.freeTime))
            candidates.push_back(block);
    }
    // A task keeps no more of its previous blocks than it is still short: work re-homed when it
    // had no home (step 5) already holds the rest, and a whole lapsed block on top of it would plan
    // the task beyond what it owes.
    std::stable_sort(candidates.begin(), candidates.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    std::map<QString, double> keepable = shortfall;
    std::vector<ScheduledBlockRef> kept;
    std::vector<ScheduledBlockRef> fitInto = plan;
    for (const ScheduledBlockRef& candidate : candidates) {
        double& left = keepable[candidate->taskID()];
        if (candidate->duration() >= left + kShortfallFloorSeconds)
            continue;
        if (MirnArch::neverVanishFit({candidate}, fitInto).empty())
            continue;
        kept.push_back(candidate);
        fitInto.push_back(candidate);
        left = std::max(0.0, left - candidate->duration());
    }
    return kept;
}

}  // namespace

std::map<QString, double> MirnArch::shortfallByTask(const std::vector<ScheduledBlockRef>& before,
                                                    const std::vector<ScheduledBlockRef>& after,
                                                    const std::set<QString>& excluding)
{
    const std::map<QString, double> planned = plannedSecondsByTask(before);
    const std::map<QString, double> kept = plannedSecondsByTask(after);
    std::map<QString, double> shortfall;
    for (const auto& [taskID, seconds] : planned) {
        if (excluding.contains(taskID))
            continue;
        const auto found = kept.find(taskID);
        const double lost = seconds - (found == kept.end() ? 0.0 : found->second);
        if (lost >= kShortfallFloorSeconds)
            shortfall[taskID] = lost;
    }
    return shortfall;
}

std::vector<ScheduledBlockRef> MirnArch::neverVanishFit(const std::vector<ScheduledBlockRef>& candidates,
                                                        const std::vector<ScheduledBlockRef>& plan)
{
    std::vector<DateInterval> occupied;
    for (const ScheduledBlockRef& block : plan) {
        if (!block->isCompleted && block->isBreathingRoom != true)
            occupied.push_back(DateInterval{block->scheduledTime(), block->endTime()});
    }
    std::vector<ScheduledBlockRef> ordered = candidates;
    std::stable_sort(ordered.begin(), ordered.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    std::vector<ScheduledBlockRef> kept;
    for (const ScheduledBlockRef& candidate : ordered) {
        if (candidate->isCompleted || candidate->isBreathingRoom == true) {
            kept.push_back(candidate);
            continue;
        }
        if (!(candidate->duration() > 0.0))
            continue;
        const platform::Date start = candidate->scheduledTime();
        const platform::Date end = candidate->endTime();
        const bool collides = std::any_of(occupied.begin(), occupied.end(), [&](const DateInterval& span) {
            return start < span.end && span.start < end;
        });
        if (collides)
            continue;
        kept.push_back(candidate);
        occupied.push_back(DateInterval{start, end});
    }
    return kept;
}

MirnArch::NeverVanishRehome MirnArch::neverVanishRehome(const std::vector<ScheduledBlockRef>& plan,
                                                        const std::vector<ScheduledBlockRef>& tomorrow,
                                                        const std::vector<ScheduledBlockRef>& before,
                                                        const std::set<QString>& unplaceable, const FreeTimeModel& freeTime) const
{
    NeverVanishRehome result{plan, {}};
    if (unplaceable.empty())
        return result;

    std::vector<ScheduledBlockRef> rehomed;
    std::set<QString> homed;
    for (const ScheduledBlockRef& block : tomorrow) {
        if (isWorkBlock(*block) && unplaceable.contains(block->taskID())) {
            rehomed.push_back(block);
            homed.insert(block->taskID());
        }
    }
    std::vector<ScheduledBlockRef> candidates;
    const platform::Date now = clock().now();
    const platform::Calendar current = calendar();
    for (const ScheduledBlockRef& block : before) {
        if (isWorkBlock(*block) && !block->isCompleted && unplaceable.contains(block->taskID())
            && !homed.contains(block->taskID()) && !lapsedOutsideHours(*block, now, freeTime))
            candidates.push_back(block);
    }
    std::vector<ScheduledBlockRef> fitInto = plan;
    appendConserved(fitInto, rehomed);
    // What each listed task still owes, as the person estimated it: nothing is kept or refused beyond it.
    std::map<QString, double> owed;
    for (const QString& taskID : unplaceable) {
        if (const UnifiedTask* task = findTask(unifiedTasks_, taskID))
            owed[taskID] = schedulingEngine_->remainingSeconds(*task->reminder(), task->meta().get(), nullptr);
    }
    const std::vector<ScheduledBlockRef> kept = keptWithinOwed(neverVanishFit(candidates, fitInto), rehomed, owed);

    const std::map<QString, double> planned = plannedSecondsByTask(before);
    for (const QString& taskID : unplaceable) {
        const auto found = planned.find(taskID);
        double missing = found == planned.end() ? 0.0 : found->second;
        if (const auto owes = owed.find(taskID); owes != owed.end())
            missing = std::min(missing, owes->second);
        for (const std::vector<ScheduledBlockRef>* list : std::initializer_list<const std::vector<ScheduledBlockRef>*>{&rehomed, &kept}) {
            for (const ScheduledBlockRef& block : *list) {
                if (block->taskID() == taskID)
                    missing -= block->duration();
            }
        }
        if (missing >= kShortfallFloorSeconds)
            result.refused[taskID] = missing;
    }

    for (const ScheduledBlockRef& block : kept) {
        const double minutes = block->scheduledTime().timeIntervalSince(current.startOfDay(block->scheduledTime())) / 60.0;
        schedulingLogger().info("neverVanish-keep: placed=%{public}ldm", static_cast<qint64>(std::trunc(minutes)));
    }
    for (const auto& [taskID, seconds] : result.refused) {
        schedulingLogger().notice("neverVanish-refused: task=%{public}s seconds=%{public}ld", conservationShortID(taskID),
                                  static_cast<qint64>(seconds));
    }
    appendConserved(result.plan, rehomed);
    appendConserved(result.plan, kept);
    return result;
}

void MirnArch::capShortfallAtRemainingWork(std::map<QString, double>& shortfall, const std::vector<ScheduledBlockRef>& plan,
                                           const LearnedDurationModel* learned) const
{
    // The previous plan may have held more than the task still owes (work credited since, a shorter
    // estimate, a hand-made plan): conservation gives back what is owed, never more.
    const std::map<QString, double> planned = plannedSecondsByTask(plan);
    for (auto entry = shortfall.begin(); entry != shortfall.end();) {
        const UnifiedTask* task = findTask(unifiedTasks_, entry->first);
        if (task) {
            const auto held = planned.find(entry->first);
            const double owed = schedulingEngine_->remainingSeconds(*task->reminder(), task->meta().get(), learned)
                                - (held == planned.end() ? 0.0 : held->second);
            entry->second = std::min(entry->second, owed);
        }
        entry = entry->second >= kShortfallFloorSeconds ? std::next(entry) : shortfall.erase(entry);
    }
}

MirnArch::ReplanConservation MirnArch::conserveReplan(std::vector<ScheduledBlockRef>& plan, const ReplanConservationInput& input)
{
    ReplanConservation outcome;
    const platform::Calendar current = calendar();

    // 1. Handed tasks that the pass left without any work.
    outcome.unplaceable = handedWithoutWork(plan, input.handedIDs);

    // 2. What each other task lost; work that moved to today, left with its task or left the work
    //    lists is no loss.
    std::map<QString, double> shortfall = shortfallByTask(*input.before, plan, excludedFromShortfall(input, outcome.unplaceable));
    std::optional<LearnedDurationModel> learned;
    if (const std::shared_ptr<PersonalSpeedProfile> profile = ensurePersonalSpeedProfile())
        learned = profile->learnedDurationModel(input.now);
    capShortfallAtRemainingWork(shortfall, plan, learned ? &*learned : nullptr);
    outcome.deferSet = outcome.unplaceable;
    for (const auto& [id, seconds] : shortfall)
        outcome.deferSet.insert(id);
    if (outcome.deferSet.empty())
        return outcome;

    // 3.–4. Tomorrow takes what it can: the whole of an unplaceable task, a short task's shortfall.
    const platform::Date tomorrow = current.startOfDay(current.addingDays(1, input.today));
    const std::vector<ScheduledBlockRef> tomorrowPlaced = placeDeferredTomorrow(plan, input, outcome.deferSet, shortfall, tomorrow);

    // 5. Unplaceable tasks: re-homed tomorrow, else their previous blocks where they still fit.
    NeverVanishRehome rehome = neverVanishRehome(plan, tomorrowPlaced, *input.before, outcome.unplaceable, *input.freeTime);
    plan = std::move(rehome.plan);

    // 6. Refused work is short too.
    for (const auto& [id, seconds] : rehome.refused) {
        if (seconds >= kShortfallFloorSeconds)
            shortfall[id] += seconds;
    }
    if (!shortfall.empty())
        conserveShortfall(plan, input, shortfall, tomorrowPlaced, learned ? &*learned : nullptr, outcome);
    // Work no plan held before (a task just added) that neither today nor tomorrow could take: the
    // next day with room takes it.
    std::map<QString, std::optional<double>> unhomed;
    for (const QString& id : handedWithoutWork(plan, outcome.unplaceable)) {
        if (!rehome.refused.contains(id))
            unhomed[id] = std::nullopt;
    }
    appendIntoRoom(plan, placeOnLaterDays(plan, input, unhomed));

    // 12. A sealed tomorrow follows the new plan only for the tasks it held or that are locked there.
    if (followSealedTomorrow(plan, tomorrow))
        outcome.tomorrowSealChanged = true;

    // 13.
    const auto tomorrowWork = std::count_if(tomorrowPlaced.begin(), tomorrowPlaced.end(),
                                            [](const ScheduledBlockRef& block) { return isWorkBlock(*block); });
    schedulingLogger().debug("replan defer pass: %ld unplaceable today → %ld re-homed tomorrow, rest keep previous blocks",
                             static_cast<qint64>(outcome.unplaceable.size()), static_cast<qint64>(tomorrowWork));
    return outcome;
}

std::vector<ScheduledBlockRef> MirnArch::placeDeferredTomorrow(const std::vector<ScheduledBlockRef>& plan,
                                                               const ReplanConservationInput& input,
                                                               const std::set<QString>& deferSet,
                                                               const std::map<QString, double>& shortfall, platform::Date tomorrow)
{
    const platform::Calendar current = calendar();
    const std::map<QString, std::set<platform::Date>> asideDays = setAsideDaysByTask();
    DayPlacementRequest request = conservationRequest(input, tomorrow);
    for (const ScheduledBlockRef& block : plan) {
        if (current.isSameDay(block->scheduledTime(), tomorrow))
            request.extraBusyIntervals.push_back(DateInterval{block->scheduledTime(), block->endTime()});
    }
    for (const UnifiedTask& task : unifiedTasks_) {
        const auto aside = asideDays.find(task.id());
        if (deferSet.contains(task.id()) && !(aside != asideDays.end() && aside->second.contains(tomorrow)))
            request.tasks.push_back(task);
    }
    for (const auto& [id, seconds] : shortfall)
        request.horizonPortions[id][tomorrow] = seconds;
    return placeConservedDay(*schedulingEngine_, request, *input.freeTime->day(tomorrow), input);
}

// 7.–11. The shortfall re-homed tomorrow, else refilled today, else kept in place; the rest is named.
void MirnArch::conserveShortfall(std::vector<ScheduledBlockRef>& plan, const ReplanConservationInput& input,
                                 std::map<QString, double>& shortfall, const std::vector<ScheduledBlockRef>& tomorrowPlaced,
                                 const LearnedDurationModel* learned, ReplanConservation& outcome)
{
    // 7. Re-home the shortfall tomorrow.
    const std::vector<ScheduledBlockRef> rehomedTomorrow = shortfallFitTomorrow(plan, tomorrowPlaced, shortfall);
    appendConserved(plan, rehomedTomorrow);
    std::set<QString> handled = conservedTaskIDs(rehomedTomorrow);

    // 8. Refill the rest of today.
    std::vector<ScheduledBlockRef> refilled;
    std::set<QString> refill;
    for (const auto& [id, seconds] : shortfall) {
        if (!handled.contains(id))
            refill.insert(id);
    }
    if (!refill.empty()) {
        refilled = refillToday(plan, input, shortfall, refill, learned);
        appendConserved(plan, refilled);
        for (const ScheduledBlockRef& block : refilled)
            handled.insert(block->taskID());
    }

    // 9. Keep previous blocks in place where they still fit.
    const std::vector<ScheduledBlockRef> keptInPlace = keptInPlaceWithinShortfall(plan, input, shortfall, handled);
    appendConserved(plan, keptInPlace);

    // 10. What has no home yet goes to the next day with room; what none takes is left with no home.
    std::map<QString, std::optional<double>> owed;
    for (const QString& id : shortWithNoHome(shortfall, handled, keptInPlace))
        owed[id] = shortfall[id];
    const std::vector<ScheduledBlockRef> later = placeOnLaterDays(plan, input, owed);
    appendIntoRoom(plan, later);
    std::vector<QString> noHome;
    for (const auto& [id, left] : owed) {
        if (left.value_or(0.0) >= kShortfallFloorSeconds)
            noHome.push_back(id);
    }
    for (const std::vector<ScheduledBlockRef>* list :
         std::initializer_list<const std::vector<ScheduledBlockRef>*>{&rehomedTomorrow, &refilled, &keptInPlace, &later})
        takeConservedFromShortfall(shortfall, *list);
    double shortSeconds = 0.0;
    for (const auto& [id, seconds] : shortfall) {
        shortSeconds += seconds;
        if (seconds > 0.0)
            outcome.remainingShortfall[id] = seconds;
    }
    nameTasksWithNoHome(noHome);

    // 11. The summary.
    lastReplanConservationSummary = QStringLiteral("%1 task(s) short %2m → %3 re-homed tomorrow, %4 refilled today, "
                                                   "%5 kept in place, %6 with no home")
                                        .arg(shortfall.size())
                                        .arg(static_cast<qint64>(std::trunc(shortSeconds / 60.0)))
                                        .arg(rehomedTomorrow.size() + later.size())
                                        .arg(refilled.size())
                                        .arg(keptInPlace.size())
                                        .arg(noHome.size());
    schedulingLogger().notice("replan conservation: %{public}s", lastReplanConservationSummary);
}

// The rest of today placed again for the tasks to refill, each given its shortfall today; what of it
// still fits the plan.
std::vector<ScheduledBlockRef> MirnArch::refillToday(const std::vector<ScheduledBlockRef>& plan, const ReplanConservationInput& input,
                                                     std::map<QString, double>& shortfall, const std::set<QString>& refill,
                                                     const LearnedDurationModel* learned)
{
    const platform::Calendar current = calendar();
    DayPlacementRequest request = conservationRequest(input, input.now);
    for (const ScheduledBlockRef& block : plan) {
        if (current.isSameDay(block->scheduledTime(), input.today) && block->duration() > 0.0
            && block->isBreathingRoom != true)
            request.extraBusyIntervals.push_back(DateInterval{block->scheduledTime(), block->endTime()});
        if (current.isSameDay(block->scheduledTime(), input.today) && isWorkBlock(*block) && !block->isCompleted)
            request.secondsAlreadyUsed += block->duration();
    }
    for (const UnifiedTask& task : unifiedTasks_) {
        if (!refill.contains(task.id()))
            continue;
        const double owed = shortfall[task.id()];
        const double remaining = schedulingEngine_->remainingSeconds(*task.reminder(), task.meta().get(), learned);
        request.windowSecondsByTask[task.id()] = std::max(0.0, remaining - owed);
        request.horizonPortions[task.id()][input.today] = owed;
        request.tasks.push_back(task);
    }
    std::vector<ScheduledBlockRef> candidates;
    if (!request.tasks.empty()) {
        for (const ScheduledBlockRef& block : placeConservedDay(*schedulingEngine_, request, *input.freeTime->day(input.today), input)) {
            if (isWorkBlock(*block) && refill.contains(block->taskID()) && current.isSameDay(block->scheduledTime(), input.today))
                candidates.push_back(block);
        }
    }
    return neverVanishFit(candidates, plan);
}

std::vector<ScheduledBlockRef> MirnArch::placeOnLaterDays(const std::vector<ScheduledBlockRef>& plan,
                                                          const ReplanConservationInput& input,
                                                          std::map<QString, std::optional<double>>& owed)
{
    const platform::Calendar current = calendar();
    std::vector<ScheduledBlockRef> laid;
    std::vector<ScheduledBlockRef> fitInto = plan;
    for (int offset = 1; offset < kRegenerationWindowDays; ++offset) {
        const platform::Date day = current.startOfDay(current.addingDays(offset, input.today));
        // A settled day keeps its plan.
        if (!day.isFinite() || sealedSchedules.contains(day))
            continue;
        DayPlacementRequest request = laterDayRequest(input, day, fitInto, owed);
        if (request.tasks.empty()) {
            const bool anyOwed = std::any_of(owed.begin(), owed.end(), [](const auto& entry) {
                return entry.second.value_or(kShortfallFloorSeconds) >= kShortfallFloorSeconds;
            });
            if (!anyOwed)
                break;
            continue;
        }
        std::vector<CalendarEventSnapshot> events;
        for (const platform::CalendarEvent& event : fetchEvents(input.preferences->daySpan(day, current)))
            events.push_back(CalendarEventSnapshot::of(event));
        const FreeTimeModel freeTime = freeTimeOf({day}, *input.preferences, events, *input.before, {});
        const DayFreeTime* dayFree = freeTime.day(day);
        if (!dayFree || dayFree->closed)
            continue;
        std::vector<ScheduledBlockRef> candidates;
        for (const ScheduledBlockRef& block : placeConservedDay(*schedulingEngine_, request, *dayFree, input)) {
            if (isWorkBlock(*block) && owed.contains(block->taskID()) && current.isSameDay(block->scheduledTime(), day))
                candidates.push_back(block);
        }
        for (const ScheduledBlockRef& block : neverVanishFit(candidates, fitInto)) {
            std::optional<double>& left = owed[block->taskID()];
            if (left && *left < kShortfallFloorSeconds)
                continue;
            const ScheduledBlockRef kept = left && block->duration() > *left + kShortfallFloorSeconds ? block->copy(*left) : block;
            laid.push_back(kept);
            fitInto.push_back(kept);
            // Work given all it needs asks no later day; work with no amount of its own is home once laid.
            left = left ? std::optional<double>(std::max(0.0, *left - kept->duration())) : std::optional<double>(0.0);
        }
    }
    return laid;
}

// One later day's placement of the tasks still owed work: around what the plan holds there, each task
// given what it is still owed (none: whatever it needs), none after its due or on a day set aside.
DayPlacementRequest MirnArch::laterDayRequest(const ReplanConservationInput& input, platform::Date day,
                                              const std::vector<ScheduledBlockRef>& plan,
                                              const std::map<QString, std::optional<double>>& owed) const
{
    const platform::Calendar current = calendar();
    const std::map<QString, std::set<platform::Date>> asideDays = setAsideDaysByTask();
    const LearnedDurationModel* learned = input.learned && *input.learned ? &**input.learned : nullptr;
    DayPlacementRequest request = conservationRequest(input, day);
    // The day is open: its breathing room is time the plan left free, and work may take it.
    for (const ScheduledBlockRef& block : plan) {
        if (current.isSameDay(block->scheduledTime(), day) && block->isBreathingRoom != true)
            request.extraBusyIntervals.push_back(DateInterval{block->scheduledTime(), block->endTime()});
    }
    for (const UnifiedTask& task : unifiedTasks_) {
        const auto entry = owed.find(task.id());
        if (entry == owed.end() || entry->second.value_or(kShortfallFloorSeconds) < kShortfallFloorSeconds)
            continue;
        if (const auto aside = asideDays.find(task.id()); aside != asideDays.end() && aside->second.contains(day))
            continue;
        // Work due before the day is not laid after its due: it stays named.
        if (const std::optional<platform::Date> due = task.dueDate(current); due && current.startOfDay(*due) < day)
            continue;
        request.tasks.push_back(task);
        if (!entry->second)
            continue;
        // As today's refill: the rest of the task counts as planned, so that its shortfall is all it asks.
        const double remaining = schedulingEngine_->remainingSeconds(*task.reminder(), task.meta().get(), learned);
        request.windowSecondsByTask[task.id()] = std::max(0.0, remaining - *entry->second);
        request.horizonPortions[task.id()][day] = *entry->second;
    }
    return request;
}

void MirnArch::nameTasksWithNoHome(const std::vector<QString>& noHome)
{
    std::vector<QString> listed = lastUnplacedTaskIDs_;
    const std::size_t listedBefore = listed.size();
    for (const QString& id : noHome) {
        if (std::find(listed.begin(), listed.end(), id) == listed.end())
            listed.push_back(id);
    }
    if (listed.size() != listedBefore)
        setLastUnplacedTaskIDs(listed);
}

bool MirnArch::followSealedTomorrow(const std::vector<ScheduledBlockRef>& plan, platform::Date tomorrow)
{
    const auto sealed = sealedSchedules.find(tomorrow);
    if (sealed == sealedSchedules.end())
        return false;
    const platform::Calendar current = calendar();
    std::set<QString> keep = lockedIDs(tomorrow);
    for (const ScheduledBlockRef& block : sealed->second)
        keep.insert(block->taskID());
    std::vector<ScheduledBlockRef> tomorrows;
    for (const ScheduledBlockRef& block : plan) {
        if (current.isSameDay(block->scheduledTime(), tomorrow) && keep.contains(block->taskID()))
            tomorrows.push_back(block);
    }
    sealed->second = tomorrows;
    return true;
}

}  // namespace mirn
