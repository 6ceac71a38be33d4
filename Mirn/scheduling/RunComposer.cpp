/*
 * Groups short tasks around a longer one, deals tasks into a fixed number of runs, and finds the
 * placed blocks that belong to one run. Composition around an anchor goes through a builder that
 * takes candidates one by one and gives up its result at the end, while dealing carries
 * passed-over members from run to run. Both are greedy in the order given: a member that does not
 * fit is skipped and a later, shorter one may still join. Placed blocks are tied together by a
 * shared run id plus closeness in time.
 */
#include "scheduling/RunComposer.h"

#include "platform/DefaultsStore.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace mirn {

namespace {

// Consecutive blocks of a run may be apart by rounding, never by a real pause.
constexpr double kRunJoinTolerance = 1.0;

// Overlapping blocks give a negative gap and count as touching.
bool touchesNext(const ScheduledBlock& earlier, const ScheduledBlock& later)
{
    const double gap = later.scheduledTime() - earlier.endTime();
    return gap <= kRunJoinTolerance;  // false for a gap that is not a number
}

platform::TimeInterval longestSittingForRun(double load)
{
    // The heavier the load, the shorter the sitting: 0.7 allows 5400 s, 0.5 allows 6300 s and 0.2
    // allows 7200 s.
    if (load >= 0.7)
        return 5400.0;
    return load >= 0.3 ? 6300.0 : 7200.0;
}

}  // namespace

std::vector<ScheduledBlockRef> RunComposer::run(const ScheduledBlockRef& block, const std::vector<ScheduledBlockRef>& blocks)
{
    if (!block || !block->runID)
        return {};
    std::vector<ScheduledBlockRef> same;
    // A listed block with the same id is left out and the caller's own ref added instead, so it
    // appears once and its times are the ones compared.
    for (const ScheduledBlockRef& other : blocks)
        if (other && other->runID == block->runID && other->id() != block->id())
            same.push_back(other);
    same.push_back(block);
    std::stable_sort(same.begin(), same.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return a->scheduledTime() < b->scheduledTime();
    });
    const auto found = std::find(same.begin(), same.end(), block);
    if (found == same.end())
        return {block};
    std::size_t first = static_cast<std::size_t>(found - same.begin());
    std::size_t last = first;
    // Each step compares neighbours, not the starting block, so the chain can reach far from it;
    // the first real pause ends it, even if later blocks share the run id.
    while (first > 0 && touchesNext(*same[first - 1], *same[first]))
        --first;
    while (last + 1 < same.size() && touchesNext(*same[last], *same[last + 1]))
        ++last;
    return {same.begin() + static_cast<std::ptrdiff_t>(first), same.begin() + static_cast<std::ptrdiff_t>(last) + 1};
}

std::vector<RunComposer::Member> RunComposer::composeRun(const QString& anchorID, platform::TimeInterval duration,
                                                         double load, const std::vector<Member>& candidates)
{
    RunBuilder builder(anchorID, duration, load);
    for (const Member& candidate : candidates) {
        if (builder.full())
            break;
        builder.offer(candidate);
    }
    return builder.take();
}

// An anchor of 2700 s gets a ceiling of 5400 s, one of 4500 s gets 6300 s. An anchor that is not
// valid leaves the run empty, and full() then turns every offer away.
RunComposer::RunBuilder::RunBuilder(const QString& anchorID, platform::TimeInterval duration, double load)
    : valid_(duration > 0.0 && duration <= longestSittingForRun(load))
    , load_(load)
    , total_(duration)
    , ceiling_(std::max(duration + 1800.0, 5400.0))
{
    if (valid_)
        run_.push_back(Member{anchorID, duration, load});
}

namespace {

// Runs up to this many members are searched for an id one by one.
constexpr std::size_t kRunScannedForIDs = 16;

}  // namespace

bool RunComposer::RunBuilder::uses(const QString& id) const
{
    if (run_.size() <= kRunScannedForIDs)
        return std::any_of(run_.begin(), run_.end(), [&](const Member& member) { return member.id == id; });
    return used_.count(id) != 0;
}

// Must follow the push into run_. When the 17th member arrives the set is filled from the whole
// run, that member included; uses() switches to the set at the same size, so no earlier id is
// missed.
void RunComposer::RunBuilder::use(const QString& id)
{
    if (run_.size() <= kRunScannedForIDs)
        return;
    if (used_.empty()) {
        for (const Member& member : run_)
            used_.insert(member.id);
    }
    used_.insert(id);
}

void RunComposer::RunBuilder::offer(const Member& candidate)
{
    if (full())
        return;
    // Written so that a load that is not a number is skipped.
    if (!(candidate.load <= load_) || !(candidate.duration > 0.0) || uses(candidate.id))
        return;
    // With an anchor of 3600 s and a ceiling of 5400 s, 1200 s joins (4800 s), 900 s is passed
    // over (5700 s) and a later 600 s fills the run exactly.
    if (total_ + candidate.duration <= ceiling_) {
        run_.push_back(candidate);
        total_ += candidate.duration;
        use(candidate.id);
    }
}

std::vector<RunComposer::Member> RunComposer::RunBuilder::take()
{
    // An anchor with no companion is not a run.
    if (run_.size() < 2)
        return {};
    // Moves the members out, so this is the last call on a builder.
    return std::move(run_);
}

std::vector<std::vector<RunComposer::Member>> RunComposer::composeRuns(const std::vector<Member>& members, int count,
                                                                       int maxMembers, double maxSeconds)
{
    std::size_t next = 0;
    return composeRuns(
        [&]() -> std::optional<Member> {
            if (next == members.size())
                return std::nullopt;
            return members[next++];
        },
        count, maxMembers, maxSeconds);
}

// The source may be asked again by a later run after it has reported the end, so it must go on
// returning none.
std::vector<std::vector<RunComposer::Member>> RunComposer::composeRuns(const MemberSource& next, int count, int maxMembers,
                                                                       double maxSeconds)
{
    if (count <= 0)
        return {};
    std::vector<std::vector<Member>> runs(static_cast<std::size_t>(count));
    // The members drawn and passed over so far, in order; the undrawn ones follow them.
    std::vector<Member> pool;
    // Shared by all the runs, so an id placed in one cannot turn up in another.
    std::set<QString> used;
    for (std::vector<Member>& run : runs) {
        double total = 0.0;
        std::vector<Member> leftOver;
        std::size_t at = 0;
        // A full run passes every later member over, in order, to the next run.
        while (static_cast<qint64>(run.size()) < maxMembers) {
            std::optional<Member> member;
            // Members passed over by earlier runs come before new ones from the source, which
            // keeps the original order.
            if (at < pool.size())
                member = std::move(pool[at++]);
            else if (!(member = next()))
                break;
            // Dropped for good, not passed on: a member without a positive duration or with a used
            // id can join no later run.
            if (!(member->duration > 0.0) || used.count(member->id))
                continue;
            // With maxSeconds 3600, room for two members and durations 2400, 1800 and 1200, the
            // first run takes 2400 and 1200; 1800 waits for the second.
            if (total + member->duration <= maxSeconds) {
                total += member->duration;
                used.insert(member->id);
                run.push_back(std::move(*member));
            } else {
                leftOver.push_back(std::move(*member));
            }
        }
        // A run that reached maxMembers may stop partway through the pool. The unread tail goes
        // behind the members just passed over, which stood before it.
        leftOver.insert(leftOver.end(), std::make_move_iterator(pool.begin() + std::ptrdiff_t(at)),
                        std::make_move_iterator(pool.end()));
        pool = std::move(leftOver);
    }
    return runs;
}

std::optional<QUuid> RunComposer::runIDForSitting(bool composeRunsEnabled, std::size_t memberCount,
                                                  std::size_t sittingCount, platform::TimeInterval taskSeconds)
{
    if (!composeRunsEnabled)
        return std::nullopt;
    // A lone sitting of exactly 5400 s without members gets no id.
    if (memberCount > 0 || sittingCount > 1 || taskSeconds > 5400.0)
        return QUuid::createUuid();
    return std::nullopt;
}

bool RunComposer::composeRunsSetting(const platform::DefaultsStore& defaults)
{
    const std::optional<QVariant> stored = defaults.object(QStringLiteral("mirn.debug.composeRuns"));
    // A stored number or text is ignored, not converted, and leaves the setting on.
    if (stored && stored->typeId() == QMetaType::Bool)
        return stored->toBool();
    return true;
}

}  // namespace mirn
