#include "scheduling/DayPlacer.h"

#include "scheduling/HorizonAllocator.h"
#include "scheduling/RunComposer.h"

#include <algorithm>
#include <bit>
#include <limits>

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

constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr std::size_t kNoRider = std::numeric_limits<std::size_t>::max();

// A tree of minima over the riders' seconds, the leaves (one a rider) from `leaves` on.
void setRiderSeconds(std::vector<double>& tree, std::size_t leaves, std::size_t index, double seconds)
{
    std::size_t node = index + leaves;
    tree[node] = seconds;
    for (node /= 2; node > 0; node /= 2)
        tree[node] = std::min(tree[2 * node], tree[2 * node + 1]);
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
    pass.runList.clear();
    pass.runPieces.clear();
    const TaskMeta* meta = pass.meta;
    if (!request_.composeRuns || !request_.ignoresWorkAheadCap || pass.mustDo || pass.damageControl || pass.anchor)
        return;
    if (meta && meta->pinnedTime())
        return;
    if ((value(windowSeconds_, pass.id) != 0.0 && !pass.hasHorizonPortion) || value(daySeconds_, pass.id) != 0.0)
        return;
    if (pass.sittings.empty() || pass.sittings.back() > SchedulingEngine::longestSitting(pass.load))
        return;

    const bool project = pass.hasHorizonPortion || HorizonAllocator::isProjectTask(*pass.reminder, meta, calendar_);
    const double poolCap =
        std::min(std::max(0.0, workTargetMinutes_ - placedMinutes_ - pass.seconds / 60.0) * 60.0,
                 std::max(0.0, SchedulingEngine::ceilingHeadroom(request_.dailyCeilingSeconds,
                                                                 request_.secondsAlreadyUsed, placedMinutes_) -
                                   pass.seconds));
    const SchedulingEngine::CapacityByDay* capacity = request_.capacityByDay ? &*request_.capacityByDay : nullptr;

    std::vector<SchedulingEngine::RunCandidate> pool;
    // The riders taken into the pool, in the order taken; their entries are made for the run's members only.
    std::vector<std::pair<RunRider*, double>> taken;
    double poolNovelty = 0.0;
    // Only the entries after this one that can ride at all: looking at every later entry for every task
    // made the day's placement grow with the square of its list.
    std::vector<RunRider>& riders = runRiders();
    touchRunRiders(position);
    const auto first = std::upper_bound(riders.begin(), riders.end(), position,
                                        [](std::size_t at, const RunRider& rider) { return at < rider.position; });
    // Outside a project sitting the pool only feeds one run, built as the pool grows: once it is full no
    // later rider joins, and only the riders whose look notes a deferral are still looked at.
    std::optional<RunComposer::RunBuilder> builder;
    if (!pass.projectSitting)
        builder.emplace(pass.id, pass.sittings.back(), pass.load);
    const auto full = [&] { return builder && runRidersUnique_ && builder->full(); };
    // A rider is looked at in list order when its look may note a deferral, or when its seconds may
    // fit the pool; the others would be passed over without a trace.
    for (std::size_t at = std::size_t(first - riders.begin()); at < riders.size();) {
        const auto look = runRidersToLook_.lower_bound(at);
        const std::size_t index =
            std::min(look == runRidersToLook_.end() ? kNoRider : *look,
                     full() ? kNoRider : firstRiderAtMost(runRiderSeconds_, runRiderLeaves_, at, poolCap));
        if (index == kNoRider)
            break;
        at = index + 1;
        RunRider* rider = &riders[index];
        if (rider->gone)
            continue;
        const std::size_t next = rider->position;
        const UnifiedTask& task = workList_[next].task;
        const platform::Reminder& reminder = *task.reminder();
        const TaskMeta* candidateMeta = task.meta().get();
        const QString& id = rider->id;
        const double load = rider->load;
        // Handled work and work with seconds placed stay so for the rest of the day. Only a rider whose
        // id was placed since it was last found free needs the lookups again.
        if (!rider->stillFree) {
            if (handled_.count(id) || value(windowSeconds_, id) != 0.0 || value(daySeconds_, id) != 0.0) {
                rider->gone = true;
                runRidersToLook_.erase(index);
                setRiderSeconds(runRiderSeconds_, runRiderLeaves_, index, kNever);
                continue;
            }
            rider->stillFree = true;
        }
        if (load > (project ? 1.0 : pass.load))
            continue;
        if (!rider->portion) {
            const auto runway = request_.pacingRunways.find(id);
            const qsizetype ceilingNotes = engine_.lastSessionCeilingDeferredIDs.size();
            rider->portion = engine_.pacingPortion(
                reminder, candidateMeta, day_, capacity, model_, true, 0.0,
                runway == request_.pacingRunways.end() ? std::nullopt
                                                       : std::optional<WeeklyPacingEngine::PacingRunway>(runway->second),
                nullptr);
            rider->notesCeiling = engine_.lastSessionCeilingDeferredIDs.size() != ceilingNotes;
            rider->seconds = rider->portion->seconds;
            if (const auto pinned = request_.pinnedPortions.find(id); pinned != request_.pinnedPortions.end())
                rider->seconds = std::min(*rider->seconds, pinned->second.seconds);
            if (!rider->notesCeiling) {
                runRidersToLook_.erase(index);
                if (!rider->portion->isDamageControl && *rider->seconds > 0.0)
                    setRiderSeconds(runRiderSeconds_, runRiderLeaves_, index, *rider->seconds);
            }
        } else if (rider->notesCeiling) {
            engine_.lastSessionCeilingDeferredIDs.append(id);
        }
        if (full())
            continue;
        const SchedulingEngine::PacedSeconds& portion = *rider->portion;
        if (portion.isDamageControl)
            continue;
        const double seconds = *rider->seconds;
        if (!(seconds > 0.0) || seconds > poolCap)
            continue;
        if (isNovel(candidateMeta)) {
            const double anchorNovelty = pass.novel ? pass.seconds : 0.0;
            if (anchorNovelty + noveltySeconds_ + poolNovelty + seconds > 12600.0)
                continue;
            poolNovelty += seconds;
        }
        pool.push_back(SchedulingEngine::RunCandidate{next, RunComposer::Member{id, seconds, load}});
        taken.emplace_back(rider, seconds);
        if (builder)
            builder->offer(pool.back().member);
    }
    if (pool.empty())
        return;

    std::vector<std::vector<RunComposer::Member>> runs;
    if (pass.projectSitting) {
        // Work due by the day goes first; whether a rider is, is the same all day.
        std::set<QString> preferred;
        for (const auto& [rider, seconds] : taken) {
            if (!rider->dueByDay) {
                const UnifiedTask& task = workList_[rider->position].task;
                rider->dueByDay = dueOf(task) && engine_.isDue(task, day_, calendar_);
            }
            if (*rider->dueByDay)
                preferred.insert(rider->id);
        }
        std::stable_sort(pool.begin(), pool.end(),
                         [&](const SchedulingEngine::RunCandidate& a, const SchedulingEngine::RunCandidate& b) {
                             return SchedulingEngine::runMemberOrder(a, b, preferred);
                         });
        std::vector<RunComposer::Member> members;
        for (const SchedulingEngine::RunCandidate& candidate : pool)
            members.push_back(candidate.member);
        runs = RunComposer::composeRuns(members, int(pass.sittings.size()), 2, 3600.0);
    } else {
        std::vector<RunComposer::Member> run = builder->take();
        if (!run.empty())
            runs.push_back(std::move(run));
    }
    std::set<QString> runMemberIDs;
    for (const std::vector<RunComposer::Member>& run : runs) {
        for (const RunComposer::Member& member : run)
            runMemberIDs.insert(member.id);
    }
    std::map<QString, RunEntry> entries;
    for (const auto& [rider, seconds] : taken) {
        if (runMemberIDs.contains(rider->id))
            entries.insert_or_assign(rider->id, RunEntry{workList_[rider->position].task, seconds, rider->load, rider->portion->label});
    }
    std::vector<std::vector<RunEntry>> pieces = SchedulingEngine::entriesOfRuns(runs, entries);

    double total = runPieceSeconds(pieces);
    while (total > poolCap) {
        const auto last = std::find_if(pieces.rbegin(), pieces.rend(),
                                       [](const std::vector<RunEntry>& run) { return !run.empty(); });
        if (last == pieces.rend())
            break;
        total -= last->back().duration;
        last->pop_back();
    }
    if (!(total > 0.0))
        return;

    pass.runPieces = std::move(pieces);
    pass.runList.push_back(RunEntry{*pass.task, pass.seconds, pass.load, pass.label});
    for (const std::vector<RunEntry>& run : pass.runPieces)
        pass.runList.insert(pass.runList.end(), run.begin(), run.end());
    pass.span = total + pass.sittingsSpan;
}

std::vector<DayPlacer::RunRider>& DayPlacer::runRiders()
{
    if (runRiders_)
        return *runRiders_;
    runRiders_.emplace();
    runRiderByID_.reserve(workList_.size());
    for (std::size_t position = 0; position < workList_.size(); ++position) {
        const Flagged& candidate = workList_[position];
        const UnifiedTask& task = candidate.task;
        const TaskMeta* meta = task.meta().get();
        if (candidate.flag)
            continue;
        if (meta && (meta->pinnedTime() || meta->lockedStartTime()))
            continue;
        const QString id = task.id();
        if (request_.horizonPortions.count(id))
            continue;
        if (meta && meta->effortCapSeconds(day_, calendar_))
            continue;
        if (!allottedToDay(task))
            continue;
        if (anchorOf(task))
            continue;
        if (runRiderByID_.count(id))
            runRidersUnique_ = false;
        runRiderByID_.emplace(id, runRiders_->size());
        runRidersToLook_.insert(runRidersToLook_.end(), runRiders_->size());
        runRiders_->push_back(RunRider{position, id, SchedulingEngine::clampedLoad(meta), false, std::nullopt, false, false, std::nullopt, std::nullopt});
    }
    // Every rider is looked at until its portion is worked out.
    runRiderLeaves_ = std::bit_ceil(std::max<std::size_t>(runRiders_->size(), 1));
    runRiderSeconds_.assign(2 * runRiderLeaves_, kNever);
    runRidersSeenBlocks_ = placed_.size();
    runRidersSeenPosition_ = 0;
    return *runRiders_;
}

void DayPlacer::touchRunRiders(std::size_t position)
{
    std::vector<RunRider>& riders = *runRiders_;
    const auto touch = [&](const QString& id) {
        const auto [begin, end] = runRiderByID_.equal_range(id);
        for (auto entry = begin; entry != end; ++entry)
            riders[entry->second].stillFree = false;
    };
    for (; runRidersSeenBlocks_ < placed_.size(); ++runRidersSeenBlocks_)
        touch(placed_[runRidersSeenBlocks_]->taskID());
    for (; runRidersSeenPosition_ <= position && runRidersSeenPosition_ < workList_.size(); ++runRidersSeenPosition_)
        touch(workList_[runRidersSeenPosition_].task.id());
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
