#include "scheduling/DayPlacer.h"

#include "scheduling/HorizonAllocator.h"
#include "scheduling/RunComposer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

namespace mirn {

namespace {

std::vector<RunComposer::Member> runPieceMembers(const std::vector<std::vector<SchedulingEngine::RunMemberPlacement>>& runs)
{
    std::vector<RunComposer::Member> members;
    for (const std::vector<SchedulingEngine::RunMemberPlacement>& run : runs)
        for (const SchedulingEngine::RunMemberPlacement& entry : run)
            members.push_back(RunComposer::Member{entry.task.id(), entry.duration, entry.load});
    return members;
}

double runPieceSeconds(const std::vector<std::vector<SchedulingEngine::RunMemberPlacement>>& runs)
{
    double total = 0.0;
    for (const std::vector<SchedulingEngine::RunMemberPlacement>& run : runs)
        for (const SchedulingEngine::RunMemberPlacement& entry : run)
            total += entry.duration;
    return total;
}

bool runPieceIsEstimated(const TaskMeta* meta)
{
    const std::optional<QString> source = meta ? meta->durationSource() : std::nullopt;
    return !source || source->isEmpty() || *source == QStringLiteral("keyword") || *source == QStringLiteral("default");
}

// The last members of the last runs let go until the runs take no more than `cap`; what they still take.
double trimRunPieces(std::vector<std::vector<SchedulingEngine::RunMemberPlacement>>& pieces, double cap)
{
    double total = runPieceSeconds(pieces);
    while (total > cap) {
        const auto last = std::find_if(pieces.rbegin(), pieces.rend(),
                                       [](const std::vector<SchedulingEngine::RunMemberPlacement>& run) { return !run.empty(); });
        if (last == pieces.rend())
            break;
        total -= last->back().duration;
        last->pop_back();
    }
    return total;
}

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr std::size_t kNoRider = std::numeric_limits<std::size_t>::max();
// A project sitting's runs: at most two members and this many seconds each.
constexpr int kProjectRunMembers = 2;
constexpr double kProjectRunSeconds = 3600.0;
// Riders are passed over when their seconds exceed what the run can still take by more than this, far
// beyond any rounding of the run's sum.
constexpr double kJoinSlack = 1.0;
// The novel work a day takes, run riders included.
constexpr double kNoveltyCeiling = 12600.0;

// A tree of minima over the riders' seconds, the leaves (one a rider) from `leaves` on.
void setRiderSeconds(std::vector<double>& tree, std::size_t leaves, std::size_t index, double seconds)
{
    std::size_t node = index + leaves;
    tree[node] = seconds;
    // Above a node whose minimum stays as it was, every minimum stays.
    for (node /= 2; node > 0; node /= 2) {
        const double least = std::min(tree[2 * node], tree[2 * node + 1]);
        if (least == tree[node])
            break;
        tree[node] = least;
    }
}

// The first rider from `from` on whose seconds are at most `cap`, or kNoRider.
std::size_t firstRiderAtMost(const std::vector<double>& tree, std::size_t leaves, std::size_t from, double cap)
{
    if (from >= leaves)
        return kNoRider;
    std::size_t node = from + leaves;
    for (;;) {
        if (tree[node] <= cap) {
            while (node < leaves) {
                node *= 2;
                if (!(tree[node] <= cap))
                    ++node;
            }
            return node - leaves;
        }
        while (node & 1) {
            if (node == 1)
                return kNoRider;
            node /= 2;
        }
        ++node;
    }
}

}  // namespace

// Light short tasks later in the list that may ride behind the task's sittings, composed into runs and
// trimmed to what the day's target and ceiling still take.
void DayPlacer::composeFirstRun(TaskPass& pass, std::size_t position)
{
    composeRun(pass, position, true);
}

// The riders a run may take, gathered behind one task: its pool.
struct DayPlacer::RunPool {
    bool poolRiders = false;
    // What the day's target and ceiling still take beside the task itself.
    double cap = 0.0;
    // The anchor's own novel seconds, and the novel seconds the pool took.
    double anchorNovelty = 0.0;
    double novelty = 0.0;
    // Whether the anchor is a project's task, once asked.
    std::optional<bool> projectTask;
    // The pool, kept for a project sitting's runs only: outside one the run's builder takes it as it grows.
    std::vector<SchedulingEngine::RunCandidate> candidates;
    std::optional<RunComposer::RunBuilder> builder;
    // The riders taken into the pool, in the order taken; their entries are made for the run's members only.
    std::vector<std::pair<RunRider*, double>> taken;
    bool pooled = false;

    // Outside a project sitting the pool only feeds one run, built as the pool grows: once it is full no
    // later rider joins, and only the riders whose look notes a deferral are still looked at. Without a
    // pool every look is such a look.
    bool full(bool ridersUnique) const { return !poolRiders || (builder && ridersUnique && builder->full()); }
    // A rider that cannot join the run leaves no trace in the pool unless it is novel (its seconds
    // count against the novelty the pool may take) or has a namesake (the last of a run member's
    // namesakes taken gives the member's entry): the others that cannot join are not looked for.
    double joinCap() const { return std::min(cap, (builder ? builder->room() : kProjectRunSeconds) + kJoinSlack); }
};

void DayPlacer::composeRun(TaskPass& pass, std::size_t position, bool poolRiders)
{
    pass.runList.clear();
    pass.runPieces.clear();
    if (!mayComposeRun(pass))
        return;
    RunPool pool = gatherRunPool(pass, position, poolRiders);
    if (!pool.pooled)
        return;

    std::vector<std::vector<RunComposer::Member>> runs;
    if (pass.projectSitting) {
        runs = projectSittingRuns(pass, pool);
    } else {
        std::vector<RunComposer::Member> run = pool.builder->take();
        if (!run.empty())
            runs.push_back(std::move(run));
    }
    std::vector<std::vector<RunEntry>> pieces = runEntriesOf(runs, pool.taken);
    const double total = trimRunPieces(pieces, pool.cap);
    if (!(total > 0.0))
        return;

    pass.runPieces = std::move(pieces);
    pass.runList.push_back(RunEntry{*pass.task, pass.seconds, pass.load, pass.label});
    for (const std::vector<RunEntry>& run : pass.runPieces)
        pass.runList.insert(pass.runList.end(), run.begin(), run.end());
    pass.span = total + pass.sittingsSpan;
}

// No run rides behind must-do, damage-control, anchored or pinned work, work with seconds placed
// already, or work whose last sitting is longer than one sitting at its load.
bool DayPlacer::mayComposeRun(const TaskPass& pass)
{
    const TaskMeta* meta = pass.meta;
    if (!request_.composeRuns || !request_.ignoresWorkAheadCap || pass.mustDo || pass.damageControl || pass.anchor)
        return false;
    if (meta && (pass.facts ? recordOf(meta, *pass.facts).pinnedTime : meta->pinnedTime().has_value()))
        return false;
    if ((windowSecondsOf(pass.idNumber, pass.id) != 0.0 && !pass.hasHorizonPortion) || value(daySeconds_, pass.id) != 0.0)
        return false;
    return !pass.sittings.empty() && !(pass.sittings.back() > SchedulingEngine::longestSitting(pass.load));
}

DayPlacer::RunPool DayPlacer::gatherRunPool(const TaskPass& pass, std::size_t position, bool poolRiders)
{
    RunPool pool;
    pool.poolRiders = poolRiders;
    pool.cap = std::min(std::max(0.0, workTargetMinutes_ - placedMinutes_ - pass.seconds / 60.0) * 60.0,
                        std::max(0.0, SchedulingEngine::ceilingHeadroom(request_.dailyCeilingSeconds,
                                                                        request_.secondsAlreadyUsed, placedMinutes_) -
                                          pass.seconds));
    pool.anchorNovelty = pass.novel ? pass.seconds : 0.0;
    // Only the entries after this one that can ride at all: looking at every later entry for every task
    // made the day's placement grow with the square of its list.
    std::vector<RunRider>& riders = runRiders();
    touchRunRiders(position);
    const auto first = position < firstRiderAfter_.size()
        ? riders.begin() + std::ptrdiff_t(firstRiderAfter_[position])
        : std::upper_bound(riders.begin(), riders.end(), position,
                           [](std::size_t at, const RunRider& rider) { return at < rider.position; });
    if (poolRiders && !pass.projectSitting)
        pool.builder.emplace(pass.id, pass.sittings.back(), pass.load);
    for (std::size_t at = std::size_t(first - riders.begin()); at < riders.size();) {
        const std::size_t index = nextRiderForPool(at, pool);
        if (index >= riders.size())
            break;
        at = index + 1;
        lookAtRider(pass, index, pool);
    }
    return pool;
}

// A rider is looked at in list order when its look may note a deferral, or when its seconds may fit the
// pool; the others would be passed over without a trace.
std::size_t DayPlacer::nextRiderForPool(std::size_t at, const RunPool& pool)
{
    std::size_t index = nextRunRiderToLook(at);
    if (pool.full(runRidersUnique_))
        return index;
    index = std::min(index, firstRiderAtMost(runRiderSeconds_, runRiderLeaves_, at, pool.joinCap()));
    // A novel rider joins the pool while the day's novelty takes it, whether or not it can join.
    const double noveltyLeft = kNoveltyCeiling - (pool.anchorNovelty + noveltySeconds_ + pool.novelty);
    index = std::min(index, firstRiderAtMost(runRiderNovelSeconds_, runRiderLeaves_, at, std::min(pool.cap, noveltyLeft + kJoinSlack)));
    if (!runRidersUnique_)
        index = std::min(index, firstRiderAtMost(runRiderNamesakeSeconds_, runRiderLeaves_, at, pool.cap));
    return index;
}

void DayPlacer::lookAtRider(const TaskPass& pass, std::size_t index, RunPool& pool)
{
    RunRider& rider = (*runRiders_)[index];
    if (rider.gone)
        return;
    // The anchor named again later in the list is the same work: riding behind itself would give the
    // task its amount twice. Namesakes share their number, so the texts need not be read.
    if (workFacts_[rider.position]->idNumber == pass.idNumber)
        return;
    if (!riderStillFree(index, rider))
        return;
    if (rider.load > (runAnchorIsProject(pass, pool) ? 1.0 : pass.load))
        return;
    // Work that keeps its time on the day waits for its own turn there rather than ride wherever this
    // run goes; no task rides that did not ride before.
    const QString& id = riderID(rider);
    if (keptRiders_ && (withheld_.contains(id) || !keptRiders_->contains(id)))
        return;
    lookUpRiderPortion(index, rider);
    if (pool.full(runRidersUnique_) || rider.damageControl)
        return;
    poolRider(rider, pool);
}

// Handled work and work with seconds placed stay so for the rest of the day. Only a rider whose id was
// placed since it was last found free needs the lookups again.
bool DayPlacer::riderStillFree(std::size_t index, RunRider& rider)
{
    if (rider.stillFree)
        return true;
    const QString& id = riderID(rider);
    if (handled_.count(id) || value(windowSeconds_, id) != 0.0 || value(daySeconds_, id) != 0.0) {
        rider.gone = true;
        dropRunRiderLook(index);
        setRunRiderSeconds(index, kNever);
        return false;
    }
    rider.stillFree = true;
    return true;
}

bool DayPlacer::runAnchorIsProject(const TaskPass& pass, RunPool& pool)
{
    if (!pool.projectTask)
        pool.projectTask = pass.hasHorizonPortion || HorizonAllocator::isProjectTask(*pass.reminder, pass.meta, calendar_);
    return *pool.projectTask;
}

// The rider's pacing portion for the day, worked out at its first look (within its pinned portion);
// a later look notes its session-ceiling deferral again.
void DayPlacer::lookUpRiderPortion(std::size_t index, RunRider& rider)
{
    const QString& id = riderID(rider);
    if (rider.hasPortion) {
        if (rider.notesCeiling)
            engine_.lastSessionCeilingDeferredIDs.append(id);
        return;
    }
    const UnifiedTask& task = workList_[rider.position].task;
    TaskFacts& riderFacts = *workFacts_[rider.position];
    const SchedulingEngine::CapacityByDay* capacity = request_.capacityByDay ? &*request_.capacityByDay : nullptr;
    const WeeklyPacingEngine::PacingRunway* runway = runwayOf(riderFacts.idNumber, id);
    const qsizetype ceilingNotes = engine_.lastSessionCeilingDeferredIDs.size();
    rider.setPortion(engine_.pacingPortion(
        pacingOf(task, riderFacts), *task.reminder(), task.meta().get(), day_, capacity, true, 0.0,
        runway ? std::optional<WeeklyPacingEngine::PacingRunway>(*runway) : std::nullopt, nullptr));
    rider.notesCeiling = engine_.lastSessionCeilingDeferredIDs.size() != ceilingNotes;
    rider.byRunway = runway != nullptr;
    rider.seconds = rider.portionSeconds;
    if (const auto pinned = request_.pinnedPortions.find(id); pinned != request_.pinnedPortions.end())
        rider.seconds = std::min(rider.seconds, pinned->second.seconds);
    if (!rider.notesCeiling) {
        dropRunRiderLook(index);
        if (!rider.damageControl && rider.seconds > 0.0)
            setRunRiderSeconds(index, rider.seconds);
    }
}

// The rider joins the pool when its seconds fit what the day still takes and, if novel, the day's novelty.
void DayPlacer::poolRider(RunRider& rider, RunPool& pool)
{
    const double seconds = rider.seconds;
    if (!(seconds > 0.0) || seconds > pool.cap)
        return;
    const std::size_t next = rider.position;
    if (recordOf(workList_[next].task.meta().get(), *workFacts_[next]).novel) {
        if (pool.anchorNovelty + noveltySeconds_ + pool.novelty + seconds > kNoveltyCeiling)
            return;
        pool.novelty += seconds;
    }
    pool.pooled = true;
    const QString& id = riderID(rider);
    if (pool.builder)
        pool.builder->offer(RunComposer::Member{id, seconds, rider.load});
    else
        pool.candidates.push_back(SchedulingEngine::RunCandidate{next, RunComposer::Member{id, seconds, rider.load}});
    pool.taken.emplace_back(&rider, seconds);
}

// A project sitting's runs, a few members each, drawn from the pool in the runs' member order.
std::vector<std::vector<RunComposer::Member>> DayPlacer::projectSittingRuns(const TaskPass& pass, RunPool& pool)
{
    // Work due by the day goes first; whether a rider is, is the same all day. Namesakes share their
    // id's number, and with it the preference.
    std::unordered_set<std::uint32_t> preferred;
    for (const auto& [rider, seconds] : pool.taken) {
        if (!rider->dueByDay) {
            const UnifiedTask& task = workList_[rider->position].task;
            rider->dueByDay = dueOf(task) && engine_.isDue(task, day_, calendar_);
        }
        if (*rider->dueByDay)
            preferred.insert(workFacts_[rider->position]->idNumber);
    }
    std::vector<SchedulingEngine::RunCandidate>& candidates = pool.candidates;
    for (SchedulingEngine::RunCandidate& candidate : candidates)
        candidate.preferred = preferred.count(workFacts_[candidate.position]->idNumber) > 0;
    // The runs take a few members off the front of the pool's order, so the pool is drawn from a heap in
    // that order rather than sorted whole: a sort of every later rider for each project sitting made a
    // long day's placement grow faster than the square of its list.
    const auto later = [](const SchedulingEngine::RunCandidate& a, const SchedulingEngine::RunCandidate& b) {
        return SchedulingEngine::runMemberOrder(b, a);
    };
    std::make_heap(candidates.begin(), candidates.end(), later);
    auto undrawn = candidates.end();
    const RunComposer::MemberSource next = [&]() -> std::optional<RunComposer::Member> {
        if (undrawn == candidates.begin())
            return std::nullopt;
        std::pop_heap(candidates.begin(), undrawn, later);
        --undrawn;
        return std::move(undrawn->member);
    };
    return RunComposer::composeRuns(next, int(pass.sittings.size()), kProjectRunMembers, kProjectRunSeconds);
}

// The runs' members as entries, each with the seconds its rider (the last of its namesakes) was taken at.
std::vector<std::vector<DayPlacer::RunEntry>> DayPlacer::runEntriesOf(const std::vector<std::vector<RunComposer::Member>>& runs,
                                                                      const std::vector<std::pair<RunRider*, double>>& taken) const
{
    std::set<QString> runMemberIDs;
    for (const std::vector<RunComposer::Member>& run : runs) {
        for (const RunComposer::Member& member : run)
            runMemberIDs.insert(member.id);
    }
    std::map<QString, RunEntry> entries;
    for (const auto& [rider, seconds] : taken) {
        if (const QString& id = riderID(*rider); runMemberIDs.contains(id))
            entries.insert_or_assign(id, RunEntry{workList_[rider->position].task, seconds, rider->load, rider->portion().label});
    }
    return SchedulingEngine::entriesOfRuns(runs, entries);
}

std::vector<DayPlacer::RunRider>& DayPlacer::runRiders()
{
    if (runRiders_)
        return *runRiders_;
    runRiders_.emplace();
    riderAtPosition_.assign(workList_.size(), kNoRiderIndex);
    std::vector<std::uint8_t> listings(memo_->idNumbers.size(), 0);
    std::vector<std::uint32_t> numbers;
    // The riders' positions, gathered first so that the riders take exactly their room.
    std::vector<std::uint32_t> positions;
    for (std::size_t position = 0; position < workList_.size(); ++position) {
        const Flagged& candidate = workList_[position];
        const UnifiedTask& task = candidate.task;
        const TaskMeta* meta = task.meta().get();
        TaskFacts& facts = *workFacts_[position];
        const std::uint32_t number = facts.idNumber;
        if (number >= listings.size())
            listings.resize(std::size_t(number) + 1, 0);
        listings[number] = std::uint8_t(std::min(2, listings[number] + 1));
        if (candidate.flag)
            continue;
        const TaskFacts::Record& record = recordOf(meta, facts);
        if (record.fixedInTime)
            continue;
        if (hasHorizonEntry(facts, task.id()))
            continue;
        if (record.mayCap && meta->effortCapSeconds(day_, calendar_))
            continue;
        if (!allottedToDay(task, facts))
            continue;
        if (anchorOf(task, facts))
            continue;
        riderAtPosition_[position] = std::uint32_t(positions.size());
        positions.push_back(std::uint32_t(position));
        numbers.push_back(number);
    }
    // Per work list position, the first rider after it: the riders are in list order.
    firstRiderAfter_.assign(workList_.size(), 0);
    std::uint32_t after = std::uint32_t(positions.size());
    for (std::size_t position = workList_.size(); position-- > 0;) {
        firstRiderAfter_[position] = after;
        if (riderAtPosition_[position] != kNoRiderIndex)
            after = riderAtPosition_[position];
    }
    runRiders_->reserve(positions.size());
    for (const std::uint32_t position : positions) {
        RunRider& rider = runRiders_->emplace_back();
        rider.position = position;
        rider.load = workFacts_[position]->record.load;
    }
    listedOnce_.assign(listings.size(), false);
    for (std::size_t number = 0; number < listings.size(); ++number)
        listedOnce_[number] = listings[number] == 1;
    const std::size_t count = runRiders_->size();
    // The riders by their id's number, namesakes chained in list order.
    runRiderFirstOfNumber_.assign(listings.size(), 0);
    runRiderNextOfID_.assign(count, 0);
    runRiderHasNamesake_.assign(count, false);
    std::vector<std::uint32_t> lastOfNumber(listings.size(), 0);
    for (std::size_t index = 0; index < count; ++index) {
        const std::uint32_t number = numbers[index];
        if (const std::uint32_t last = lastOfNumber[number]) {
            runRidersUnique_ = false;
            runRiderNextOfID_[last - 1] = std::uint32_t(index + 1);
            for (std::uint32_t other = runRiderFirstOfNumber_[number]; other != 0; other = runRiderNextOfID_[other - 1])
                runRiderHasNamesake_[other - 1] = true;
        } else {
            runRiderFirstOfNumber_[number] = std::uint32_t(index + 1);
        }
        lastOfNumber[number] = std::uint32_t(index + 1);
    }
    // A rider whose id holds no seconds and no handled work now is free until a block of its id is
    // placed: only the ids that do are looked up, rather than every rider at its first look.
    for (RunRider& rider : *runRiders_)
        rider.stillFree = true;
    for (const std::map<QString, double>* seconds : {&windowSeconds_, &daySeconds_})
        for (const auto& [id, placed] : *seconds)
            if (placed != 0.0)
                touchRunRiderID(id);
    for (const QString& id : handled_)
        touchRunRiderID(id);
    // Every rider is looked at until its portion is worked out.
    runRiderLookNext_.resize(count + 1);
    for (std::size_t index = 0; index <= count; ++index)
        runRiderLookNext_[index] = index;
    runRiderLeaves_ = std::bit_ceil(std::max<std::size_t>(count, 1));
    runRiderSeconds_.assign(2 * runRiderLeaves_, kNever);
    runRiderNovelSeconds_.assign(2 * runRiderLeaves_, kNever);
    runRiderNamesakeSeconds_.assign(runRidersUnique_ ? 0 : 2 * runRiderLeaves_, kNever);
    runRidersSeenBlocks_ = placed_.size();
    runRidersSeenPosition_ = 0;
    return *runRiders_;
}

SchedulingEngine::PacedSeconds DayPlacer::riderPortion(const RunRider& rider)
{
    if (rider.notesCeiling)
        engine_.lastSessionCeilingDeferredIDs.append(riderID(rider));
    return rider.portion();
}

std::size_t DayPlacer::nextRunRiderToLook(std::size_t from)
{
    if (from >= runRiderLookNext_.size())
        return runRiderLookNext_.size();
    std::size_t index = from;
    while (runRiderLookNext_[index] != index) {
        // Halve the path on the way.
        runRiderLookNext_[index] = runRiderLookNext_[runRiderLookNext_[index]];
        index = runRiderLookNext_[index];
    }
    return index;
}

void DayPlacer::dropRunRiderLook(std::size_t index)
{
    if (index + 1 < runRiderLookNext_.size())
        runRiderLookNext_[index] = index + 1;
}

void DayPlacer::setRunRiderSeconds(std::size_t index, double seconds)
{
    setRiderSeconds(runRiderSeconds_, runRiderLeaves_, index, seconds);
    const std::size_t position = (*runRiders_)[index].position;
    if (recordOf(workList_[position].task.meta().get(), *workFacts_[position]).novel)
        setRiderSeconds(runRiderNovelSeconds_, runRiderLeaves_, index, seconds);
    else if (runRiderHasNamesake_[index])
        setRiderSeconds(runRiderNamesakeSeconds_, runRiderLeaves_, index, seconds);
}

void DayPlacer::touchRunRiderID(const QString& id)
{
    const std::uint32_t* number = memo_->numberOf(id);
    if (!number || *number >= runRiderFirstOfNumber_.size())
        return;
    for (std::uint32_t index = runRiderFirstOfNumber_[*number]; index != 0; index = runRiderNextOfID_[index - 1])
        (*runRiders_)[index - 1].stillFree = false;
}

void DayPlacer::touchRunRiders(std::size_t position)
{
    // Seconds placed or work handled under an id always come with a block of that id.
    for (; runRidersSeenBlocks_ < placed_.size(); ++runRidersSeenBlocks_)
        touchRunRiderID(placed_[runRidersSeenBlocks_]->taskID());
    // The blocks cover every change the lookups see; with namesakes among the riders the ids of the
    // entries taken so far are touched as well, as a safeguard where the riders are not told apart by id.
    if (runRidersUnique_)
        return;
    for (; runRidersSeenPosition_ <= position && runRidersSeenPosition_ < workList_.size(); ++runRidersSeenPosition_)
        touchRunRiderID(workList_[runRidersSeenPosition_].task.id());
}

DayPlacer::TimeInterval DayPlacer::composeRunForSittings(TaskPass& pass, std::size_t sittingCount)
{
    if (pass.runList.empty())
        return 0.0;
    if (pass.runPieces.size() != sittingCount) {
        const std::vector<RunComposer::Member> members = runPieceMembers(pass.runPieces);
        std::map<QString, RunEntry> entries;
        for (const std::vector<RunEntry>& run : pass.runPieces)
            for (const RunEntry& entry : run)
                entries.emplace(entry.task.id(), entry);
        std::vector<std::vector<RunComposer::Member>> runs;
        if (pass.projectSitting) {
            runs = RunComposer::composeRuns(members, int(sittingCount), 2, 3600.0);
        } else {
            const double lastSitting = pass.sittings.empty() ? pass.seconds : pass.sittings.back();
            runs = RunComposer::composeRuns(members, int(sittingCount), int(members.size()),
                                            std::max(lastSitting + 1800.0, 5400.0));
        }
        pass.runPieces = SchedulingEngine::entriesOfRuns(runs, entries);
        const RunEntry anchor = pass.runList.front();
        pass.runList.assign(1, anchor);
        for (const std::vector<RunEntry>& run : pass.runPieces)
            pass.runList.insert(pass.runList.end(), run.begin(), run.end());
    }
    const double pieceSeconds = runPieceSeconds(pass.runPieces);
    const double chain = sittingCount >= 2 ? pass.seconds + double(sittingCount - 1) * pass.breakSeconds : pass.seconds;
    pass.span = chain + pieceSeconds;
    return pieceSeconds;
}

void DayPlacer::layRunPieces(TaskPass& pass, std::size_t sitting, Date& cursor, const std::optional<QUuid>& runID)
{
    if (sitting >= pass.runPieces.size())
        return;
    for (const RunEntry& entry : pass.runPieces[sitting]) {
        const platform::Reminder& reminder = *entry.task.reminder();
        const TaskMeta* meta = entry.task.meta().get();
        const QString id = entry.task.id();
        ScheduledBlockRef block =
            ScheduledBlock::make(id, cursor, SchedulingState::suggested, entry.duration, pass.slot->score);
        block->runID = runID;
        block->cognitiveLoad = entry.load;
        if (!reminder.title.isEmpty())
            block->taskTitle = reminder.title;
        block->portionLabel = entry.portionLabel;
        if (meta)
            block->declaredTotalDuration = meta->portionTotalDuration().value_or(meta->estimatedDuration());
        block->pressureScore = meta ? meta->pressureScore() : std::nullopt;
        block->dueDate = dueOf(entry.task);
        block->isDurationEstimated = runPieceIsEstimated(meta);
        block->cognitiveCostCU =
            SchedulingEngine::fatigueCostWithCandidate(id, cursor, placed_, busy_, entry.duration, entry.load).candidateCost;
        placed_.push_back(block);

        placedMinutes_ += entry.duration / 60.0;
        windowSeconds_[id] += entry.duration;
        daySeconds_[id] += entry.duration;
        handled_.insert(id);
        cursor = cursor + entry.duration;
    }
}

void DayPlacer::logRun(const TaskPass& pass) const
{
    if (pass.runList.empty())
        return;
    log().info("run: %{public}ld pieces spanning %{public}s", qint64(pass.runList.size()),
               SchedulingEngine::minutesText(pass.span));
}

}  // namespace mirn
