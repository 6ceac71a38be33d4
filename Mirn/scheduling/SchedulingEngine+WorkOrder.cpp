#include "scheduling/DayPlacer.h"

#include "scheduling/HorizonAllocator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <unordered_map>

namespace mirn {

namespace {

// Moments further than this from the reference date are left to the engine's own day arithmetic.
constexpr double kNumberedDaySpan = 1.0e13;

// The calendar day of a moment as a number of days from the reference date's, where the moment is
// finite and near enough that two such numbers subtract to the days between them.
std::optional<int> dayNumber(const platform::Calendar& calendar, platform::Date moment)
{
    const double seconds = moment.timeIntervalSinceReferenceDate();
    if (!std::isfinite(seconds) || std::abs(seconds) > kNumberedDaySpan)
        return std::nullopt;
    return calendar.daysBetween(platform::Date(), moment);
}

// A key for answers that depend only on a day number or its absence (and one more flag).
std::int64_t dayKey(const std::optional<int>& day, bool flag = false)
{
    return (day ? std::int64_t(*day) * 2 + 1 : 0) * 2 + (flag ? 1 : 0);
}

// Numbers the creation keys of facts that join the memo among those already numbered. Few join on most
// days, so each finds its place by halves. Each key is made once, when its facts join, and kept with them.
void numberCreation(DayPlacementMemo& memo, const std::vector<DayPlacementMemo::Facts*>& facts)
{
    using Facts = DayPlacementMemo::Facts;
    using placement::CreationKey;
    if (facts.empty())
        return;
    std::vector<CreationKey> keys;
    keys.reserve(facts.size());
    for (const Facts* each : facts)
        keys.push_back(placement::creationKey(*each->reminder));
    // The joining facts' places are sorted rather than their keys: the same comparisons, lighter moves.
    std::vector<std::uint32_t> joining(facts.size());
    std::iota(joining.begin(), joining.end(), std::uint32_t(0));
    placement::sortByCreation(joining, keys);
    for (std::size_t i = 0; i < facts.size(); ++i)
        facts[i]->creation = std::move(keys[i]);
    const auto before = [](const Facts* a, const Facts* b) { return placement::createdBefore(a->creation, b->creation); };
    std::vector<Facts*> merged;
    merged.reserve(memo.byCreation.size() + joining.size());
    auto from = memo.byCreation.begin();
    // Those before the first to join keep their place and number.
    std::size_t settled = memo.byCreation.size();
    for (const std::uint32_t join : joining) {
        Facts* joiner = facts[join];
        const auto at = std::upper_bound(from, memo.byCreation.end(), joiner, before);
        if (merged.empty())
            settled = std::size_t(at - memo.byCreation.begin());
        merged.insert(merged.end(), from, at);
        from = at;
        merged.push_back(joiner);
    }
    merged.insert(merged.end(), from, memo.byCreation.end());
    // The list is numbered in order, tied neighbours alike: a settled start is numbered as it was.
    std::int64_t number = settled > 0 ? merged[settled - 1]->order.created : -1;
    std::int64_t previous = number;  // the number the previous facts held before, below 0 when they joined now
    for (std::size_t i = settled; i < merged.size(); ++i) {
        Facts* each = merged[i];
        const std::int64_t held = each->order.created;
        // Two numbered before keep their equality; otherwise the keys tell, the list being in order.
        const bool tied = i > 0 && (held >= 0 && previous >= 0 ? held == previous : !before(merged[i - 1], each));
        if (!tied)
            ++number;
        each->order.created = number;
        previous = held;
    }
    memo.byCreation = std::move(merged);
}

bool hasOwnTier(const TaskMeta* meta)
{
    return meta && (meta->pinnedDay() || meta->pinnedTime() || meta->lockedStartTime() || meta->todayEffortCapDay() ||
                    meta->timeSemanticUserRaw() == QStringLiteral("done_at"));
}

}  // namespace

SchedulingEngine::SecondsToPlace DayPlacer::secondsToPlace(const UnifiedTask& task, TaskFacts& facts,
                                                           std::optional<double>& estimate)
{
    // SchedulingEngine::secondsToPlace on the day, with the task's allotments looked up once per placement.
    const platform::Reminder& reminder = *task.reminder();
    const TaskMeta* meta = task.meta().get();
    SchedulingEngine::SecondsToPlace result;
    double seconds = 0.0;
    const auto pinned = request_.pinnedPortions.find(reminder.calendarItemIdentifier);
    if (pinned != request_.pinnedPortions.end() && pinned->second.seconds > 0.0) {
        seconds = pinned->second.seconds;
        result.isProject = pinned->second.isSitting;
    } else {
        const TaskFacts& allotted = allotmentsOf(task, facts);
        if (const double horizon = allotted.horizonOnDay().value_or(0.0); horizon > 0.0) {
            seconds = horizon;
            result.isProject = true;
        } else if (const double reserved = allotted.reservedOnDay().value_or(0.0); reserved > 0.0) {
            seconds = reserved;
        } else {
            estimate = estimateOf(task, facts);
            seconds = *estimate;
        }
    }
    result.seconds = std::isfinite(seconds)
                         ? std::max(0.0, std::min(seconds, effortCapLeft(reminder, meta, facts)))
                         : 0.0;
    return result;
}

double DayPlacer::unplacedSeconds(double estimate, const TaskMeta* meta, TaskFacts& facts, double alreadyPlaced)
{
    // SchedulingEngine::unplacedSeconds, with the completed seconds the record gave once.
    double result = estimate;
    if (meta) {
        const double done = recordOf(meta, facts).completed;
        if (std::isfinite(done) && done >= 0.0)
            result -= done;
    }
    if (std::isfinite(alreadyPlaced) && alreadyPlaced >= 0.0)
        result -= alreadyPlaced;
    return std::max(0.0, result);
}

double DayPlacer::busyMinutesBefore(std::optional<int> open, int ceiling) const
{
    if (!open || ceiling <= *open)
        return 0.0;
    double free = 0.0;
    for (const DateInterval& interval : free_) {
        const double from = engine_.startMinute(interval);
        const double to = from + interval.duration() / 60.0;
        free += std::max(0.0, std::min(to, double(ceiling)) - std::max(from, double(*open)));
    }
    return std::max(0.0, double(ceiling - *open) - free);
}

void DayPlacer::listChosenWork(std::vector<std::size_t>& sequence, const std::vector<const UnifiedTask*>& ordinary,
                               const std::vector<SchedulingEngine::DayShapeRank>& ranks,
                               const std::vector<std::size_t>& lastOfID, const std::vector<TaskFacts*>& facts)
{
    const auto addChosen = [&](const std::vector<UnifiedTask>& tasks) {
        for (const UnifiedTask& task : tasks) {
            workList_.push_back({task, true});
            workFacts_.push_back(&factsOf(task));
        }
    };
    addChosen(mustDoPinned_);
    // Work due at a time of this day, earlier than every chosen task placed by load is due, goes before
    // that work: after it, it would be pushed past its due while the chosen work still had time later.
    Date earliestChosen = Date::distantFuture();
    for (const UnifiedTask& task : mustDoHeavy_)
        earliestChosen = std::min(earliestChosen, factsOf(task).due.value_or(Date::distantFuture()));
    std::vector<std::size_t> dueFirst;
    for (const std::size_t position : sequence) {
        const SchedulingEngine::DayShapeRank& rank = ranks[lastOfID[facts[position]->idNumber]];
        const std::optional<Date>& due = facts[position]->due;
        if (!mustDoHeavy_.empty() && rank.isDueToday && rank.doneByCeilingMinutes && due && *due < earliestChosen)
            dueFirst.push_back(position);
    }
    std::stable_sort(dueFirst.begin(), dueFirst.end(), [&](std::size_t a, std::size_t b) { return *facts[a]->due < *facts[b]->due; });
    for (const std::size_t position : dueFirst) {
        workList_.push_back({*ordinary[position], false});
        workFacts_.push_back(facts[position]);
    }
    std::erase_if(sequence, [&](std::size_t position) { return std::find(dueFirst.begin(), dueFirst.end(), position) != dueFirst.end(); });
    addChosen(mustDoHeavy_);
}

// What ranking the day's ordinary work gives: each task's day-shape rank (namesakes share the last
// one's) and sort key, and the short dated work that must go first when the day cannot hold it all.
struct DayPlacer::WorkRanking {
    std::vector<SchedulingEngine::DayShapeRank> ranks;
    std::vector<placement::Key> keys;  // each points at its task's rank
    std::vector<std::size_t> critical;
    double criticalSeconds = 0.0;
    double sittingDemand = 0.0;
};

// The ordinary work, in place, and its facts: the rest of the day's tasks less the chosen work, which is
// split into the pinned (by time) and the heavy (by load).
void DayPlacer::splitOutChosenWork(std::vector<const UnifiedTask*>& ordinary, std::vector<TaskFacts*>& facts)
{
    const QStringList& mustDo = request_.mustDoTaskIDs;
    if (mustDo.isEmpty()) {
        ordinary = std::move(rest_);
        facts = std::move(restFacts_);
        return;
    }
    std::vector<UnifiedTask> rest;
    rest.reserve(rest_.size());
    for (const UnifiedTask* task : rest_)
        rest.push_back(*task);
    SchedulingEngine::TaskSplit split = SchedulingEngine::splitByIDs(rest, mustDo);
    mustDoPinned_ = SchedulingEngine::pinnedTasks(split.matching);
    std::stable_sort(mustDoPinned_.begin(), mustDoPinned_.end(), SchedulingEngine::pinnedTimeOrder);
    mustDoHeavy_ = SchedulingEngine::tasksWithoutDate(split.matching, SchedulingEngine::TaskDateField::pinnedTime);
    std::stable_sort(mustDoHeavy_.begin(), mustDoHeavy_.end(), SchedulingEngine::loadOrder);
    notMustDo_ = std::move(split.others);
    ordinary.reserve(notMustDo_.size());
    facts.reserve(notMustDo_.size());
    for (const UnifiedTask& task : notMustDo_) {
        ordinary.push_back(&task);
        facts.push_back(&factsOf(task));
    }
}

// The day-independent facts of the order, worked out once per composition.
void DayPlacer::learnOrderFacts(const std::vector<const UnifiedTask*>& ordinary, const std::vector<TaskFacts*>& facts)
{
    const platform::Calendar& cal = calendar_;
    std::vector<TaskFacts*> joining;
    for (std::size_t i = 0; i < ordinary.size(); ++i) {
        const platform::Reminder& reminder = *ordinary[i]->reminder();
        const TaskMeta* meta = ordinary[i]->meta().get();
        TaskFacts& taskFacts = *facts[i];
        OrderFacts& known = taskFacts.order;
        if (known.ordered())
            continue;
        const std::optional<Date>& due = taskFacts.due;
        known.dueSeconds = due.value_or(Date::distantFuture()).timeIntervalSinceReferenceDate();
        recordOf(meta, taskFacts);
        bool plainTier = !hasOwnTier(meta);
        std::optional<int> tierDueDay;
        if (plainTier && reminder.dueDateComponents) {
            if (const std::optional<Date> raw = reminder.dueDateComponents->date(cal.timeZone())) {
                tierDueDay = dayNumber(cal, *raw);
                plainTier = tierDueDay.has_value();
            }
        }
        known.setOrdered(due ? dayNumber(cal, *due) : std::nullopt, placement::statedPressure(meta),
                         placement::urgencyFloor(engine_, meta, due), plainTier, tierDueDay,
                         HorizonAllocator::isProjectWork(meta));
        joining.push_back(&taskFacts);
    }
    numberCreation(*memo_, joining);
}

// Each ordinary task's sort key and day-shape rank on this day.
void DayPlacer::rankOrdinaryWork(const std::vector<const UnifiedTask*>& ordinary, const std::vector<TaskFacts*>& facts,
                                 const std::vector<std::size_t>& lastOfID, WorkRanking& ranking)
{
    const platform::Calendar& cal = calendar_;
    // Answers that depend on the day and otherwise only on a due day's number: asked of the engine once
    // per day and number.
    struct DueAnswers {
        std::optional<int> days;
        double urgency = 0.0;
    };
    placement::KeyedAnswers<DueAnswers> dueAnswers;
    const auto answersFor = [&](const TaskFacts& known) {
        if (known.due && !known.order.dueDay())
            return DueAnswers{engine_.daysUntilDue(known.due, day_), engine_.deadlineUrgency(known.due, day_)};
        return dueAnswers.of(dayKey(known.order.dueDay()), [&] {
            return DueAnswers{engine_.daysUntilDue(known.due, day_), engine_.deadlineUrgency(known.due, day_)};
        });
    };
    const WeeklyPacingEngine pacing = placement::tierEngine(engine_);
    const std::set<QString> mustDoIDs(request_.mustDoTaskIDs.begin(), request_.mustDoTaskIDs.end());
    const std::set<QString> noIDs;
    placement::KeyedAnswers<int> plainTiers;
    const auto tierOf = [&](const UnifiedTask& task, const OrderFacts& known) {
        // No ordinary task is a must-do, so a plain task's tier is that of any other with its keys.
        if (!known.plainTier())
            return pacing.placementTier(task, mustDoIDs, day_, day_, cal);
        return plainTiers.of(dayKey(known.tierDueDay(), known.projectWork()),
                             [&] { return pacing.placementTier(task, noIDs, day_, day_, cal); });
    };

    const std::optional<int> dayOpen =
        free_.empty() ? std::nullopt : std::optional<int>(engine_.startMinute(free_.front()));
    ranking.ranks.resize(ordinary.size());
    ranking.keys.resize(ordinary.size());
    for (std::size_t i = 0; i < ordinary.size(); ++i) {
        const UnifiedTask& task = *ordinary[i];
        const TaskFacts& taskFacts = *facts[i];
        const OrderFacts& known = taskFacts.order;
        const DueAnswers due = answersFor(taskFacts);

        placement::Key& key = ranking.keys[i];
        key.rank = &ranking.ranks[lastOfID[taskFacts.idNumber]];
        key.tier = tierOf(task, known);
        key.priority = placement::basePriority(placement::flooredUrgency(due.urgency, known.urgencyFloor(), day_),
                                               known.pressure);
        key.due = known.dueSeconds;
        key.load = taskFacts.record.load;
        key.created = known.created;

        rankDayShape(task, *facts[i], due.days, dayOpen, i, ranking);
    }
}

// The task's day-shape rank (at its place `i`), and its share of the demand that decides whether the
// short dated work must go first.
void DayPlacer::rankDayShape(const UnifiedTask& task, TaskFacts& taskFacts, std::optional<int> daysUntilDue,
                             std::optional<int> dayOpen, std::size_t i, WorkRanking& ranking)
{
    const TaskMeta* meta = task.meta().get();
    SchedulingEngine::DayShapeRank rank;
    rank.load = taskFacts.record.load;
    std::optional<double> estimate;
    const SchedulingEngine::SecondsToPlace amount = secondsToPlace(task, taskFacts, estimate);
    rank.isProject = amount.isProject;
    rank.seconds = amount.seconds;
    // Whether what is left to place of the task fits one sitting: the tests below ask no more of it.
    // Asked only where the answer turns on it; what is left is never more than before the window's
    // placed seconds come off, so the window's tally is read only where that is over a sitting.
    std::optional<bool> fitsMemo;
    const auto fitsOneSitting = [&] {
        if (!fitsMemo) {
            if (!estimate)
                estimate = estimateOf(task, taskFacts);
            fitsMemo = unplacedSeconds(*estimate, meta, taskFacts, 0.0) <= 5400.0 ||
                       unplacedSeconds(*estimate, meta, taskFacts,
                                       windowSecondsOf(taskFacts.idNumber, task.reminder()->calendarItemIdentifier)) <= 5400.0;
        }
        return *fitsMemo;
    };
    const double seconds = amount.seconds;
    rank.isSitting = amount.isProject || rank.load >= 0.7 || seconds > 5400.0 || (seconds == 5400.0 && fitsOneSitting());
    // Asked of amounts of at most a sitting only, where a full sitting is partial when work is left over.
    const auto partial = [&] { return amount.isProject || seconds < 5400.0 || !fitsOneSitting(); };
    if (taskFacts.due && daysUntilDue && *daysUntilDue <= 0) {
        const std::optional<TaskAnchor>& anchor = anchorOf(task, taskFacts);
        if (anchor && anchor->contract == TaskAnchor::TimeContract::doneBy) {
            rank.doneByCeilingMinutes = anchor->clockMinutes;
            rank.busyBeforeCeilingMinutes = busyMinutesBefore(dayOpen, anchor->clockMinutes);
        }
        rank.isOverdue = *daysUntilDue < 0;
        rank.isDueToday = *daysUntilDue == 0;
    }
    rank.dayOpenMinutes = dayOpen;
    double demand = 0.0;
    if (rank.isSitting) {
        const std::size_t sittings = request_.splitsIntoSittings ? SchedulingEngine::sittingCount(seconds, rank.load) : 1;
        rank.sittings = int(sittings);
        demand = seconds + double(sittings) * breakLength(rank.load);
    }
    ranking.ranks[i] = rank;

    if (taskFacts.due && seconds > 0.0 && seconds <= 5400.0 && allottedToDay(task, taskFacts)) {
        if (!rank.isSitting) {
            if (fitsOneSitting()) {
                ranking.criticalSeconds += seconds;
                ranking.critical.push_back(i);
            }
        } else {
            ranking.sittingDemand += demand;
            if (fitsOneSitting() && !partial())
                ranking.critical.push_back(i);
        }
    } else if (rank.isSitting) {
        ranking.sittingDemand += demand;
    }
}

// The ordinary work after the chosen work, in the order of `sequence`; dated work that holds its share
// of the day's budget is noted where it stands.
void DayPlacer::listOrdinaryWork(const std::vector<std::size_t>& sequence, const std::vector<const UnifiedTask*>& ordinary,
                                 const WorkRanking& ranking, const std::vector<std::size_t>& lastOfID,
                                 const std::vector<TaskFacts*>& facts)
{
    for (const std::size_t position : sequence) {
        // Dated work an earlier day deferred, or with no slack left, holds its share of the day's budget
        // against work due later that comes before it in the list: else it is deferred day after day
        // until its due day has no gap left for it.
        const SchedulingEngine::DayShapeRank& rank = ranking.ranks[lastOfID[facts[position]->idNumber]];
        if (facts[position]->due && !rank.isOverdue && !rank.isDueToday && rank.seconds > 0.0 &&
            workAheadExempt(facts[position]->idNumber, ordinary[position]->id()))
            budgetClaims_.push_back({ranking.keys[position].due, rank.seconds / 60.0, workList_.size()});
        workList_.push_back({*ordinary[position], false});
        workFacts_.push_back(facts[position]);
    }
    placement::stableOrderByDue(budgetClaims_);
}

void DayPlacer::buildWorkOrder()
{
    // Read in place: the work list refers to them.
    std::vector<const UnifiedTask*> ordinary;
    // Each ordinary task's facts in the memo.
    std::vector<TaskFacts*> facts;
    splitOutChosenWork(ordinary, facts);
    learnOrderFacts(ordinary, facts);

    // Namesakes share one day-shape rank: the last one's, as a rank kept by id would be.
    std::vector<std::size_t> lastOfID(memo_->idNumbers.size(), 0);
    for (std::size_t i = 0; i < facts.size(); ++i)
        lastOfID[facts[i]->idNumber] = i;
    WorkRanking ranking;
    rankOrdinaryWork(ordinary, facts, lastOfID, ranking);
    std::vector<SchedulingEngine::DayShapeRank*> ownRanks;
    for (std::size_t i = 0; i < ordinary.size(); ++i) {
        if (lastOfID[facts[i]->idNumber] == i)
            ownRanks.push_back(&ranking.ranks[i]);
    }
    placement::markCeilingYields(ownRanks);
    const double capacity = SchedulingEngine::capacityBeforeEdge(edge_, free_);
    if (!ranking.critical.empty() && ranking.criticalSeconds + ranking.sittingDemand > capacity) {
        for (const std::size_t i : ranking.critical)
            ranking.ranks[lastOfID[facts[i]->idNumber]].mustGoFirst = true;
    }

    // The days of a composition order much the same tasks much the same way: each day's sort starts
    // from the order the last one gave.
    std::vector<std::uint32_t> hints(ordinary.size());
    for (std::size_t i = 0; i < ordinary.size(); ++i)
        hints[i] = facts[i]->order.lastPlace;
    std::vector<std::size_t> sequence = placement::sequence(ranking.keys, &hints);
    for (std::size_t place = 0; place < sequence.size(); ++place)
        facts[sequence[place]]->order.lastPlace = std::uint32_t(place + 1);

    workFacts_.reserve(mustDoPinned_.size() + mustDoHeavy_.size() + ordinary.size());
    workList_.reserve(mustDoPinned_.size() + mustDoHeavy_.size() + ordinary.size());
    listChosenWork(sequence, ordinary, ranking.ranks, lastOfID, facts);
    listOrdinaryWork(sequence, ordinary, ranking, lastOfID, facts);

    workTargetMinutes_ = request_.workTargetSeconds ? *request_.workTargetSeconds / 60.0
                                                    : SchedulingEngine::schedulingTargetUtilization * freeMinutes_;
    workAheadCapMinutes_ = 0.25 * workTargetMinutes_;
}

}  // namespace mirn
