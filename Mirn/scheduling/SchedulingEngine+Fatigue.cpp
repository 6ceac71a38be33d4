/*
 * Prices work by how tiring it is: hours times load, raised by a multiplier for the heavy minutes
 * already run up. Segments are walked in start order, and the longest free stretch between two of
 * them decides whether the heavy run survives the pause. A candidate block is priced by adding it
 * to the placed work and costing the whole set again.
 */
#include "scheduling/SchedulingEngine.h"

#include "rhythm/FatigueTracker.h"
#include "scheduling/PlanningKeys.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// A NaN would pass through the clamp and spoil the running total, so a non-finite load becomes the
// default first.
double fatigueSegmentLoad(double load)
{
    if (!std::isfinite(load))
        return SchedulingEngine::kDefaultLoad;
    return std::clamp(load, 0.0, 1.0);
}

// The heavy run after a pause of `gapMinutes` following work at `previousLoad`.
double heavyRunAfterPause(double heavyRun, double gapMinutes, double previousLoad)
{
    if (previousLoad < 0.4)
        return gapMinutes >= 3.0 ? 0.0 : heavyRun;
    if (previousLoad < FatigueTracker::kHighLoad)
        return gapMinutes >= 12.0 ? 0.0 : heavyRun;
    // After heavy work a pause of 10 to 20 minutes only eases the run: 60 heavy minutes become 42.
    if (gapMinutes >= 20.0)
        return 0.0;
    return gapMinutes >= 10.0 ? heavyRun * 0.7 : heavyRun;
}

}  // namespace

// Gives minutes, and needs `busy` sorted by start. In a 60-minute window with busy time at minutes
// 10-30 and 20-40, the free pieces are 10 and 20, so the result is 20, not their sum.
double SchedulingEngine::longestFreeStretch(Date from, Date to, const std::vector<DateInterval>& busy)
{
    if (!(to > from))
        return 0.0;
    Date cursor = from;
    TimeInterval longest = 0.0;
    for (const DateInterval& interval : busy) {
        if (!(interval.end > from && interval.start < to))
            continue;
        const Date pieceStart = std::max(interval.start, from);
        const Date pieceEnd = std::min(interval.end, to);
        if (pieceStart > cursor)
            longest = std::max(longest, pieceStart - cursor);
        // The maximum keeps an interval nested in a longer one from moving the cursor back and
        // inventing free time.
        cursor = std::max(cursor, pieceEnd);
    }
    if (cursor < to)
        longest = std::max(longest, to - cursor);
    return longest / 60.0;
}

SchedulingEngine::FatigueCosts SchedulingEngine::fatigueCosts(std::vector<FatigueWorkSegment> segments,
                                                              std::vector<DateInterval> busy)
{
    std::erase_if(segments, [](const FatigueWorkSegment& segment) {
        return !(std::isfinite(segment.duration) && segment.duration > 0.0);
    });
    // The id breaks ties, so segments with equal starts are priced the same way whatever order
    // they arrive in.
    std::stable_sort(segments.begin(), segments.end(), [](const FatigueWorkSegment& a, const FatigueWorkSegment& b) {
        if (a.start != b.start)
            return a.start < b.start;
        return a.id < b.id;
    });
    sortIntervalsByStart(busy);

    FatigueCosts result;
    double heavyRun = 0.0;
    double previousLoad = 0.0;
    std::optional<Date> lastEnd;
    for (const FatigueWorkSegment& segment : segments) {
        if (lastEnd)
            heavyRun = heavyRunAfterPause(heavyRun, longestFreeStretch(*lastEnd, segment.start, busy), previousLoad);
        const double load = fatigueSegmentLoad(segment.cognitiveLoad);
        previousLoad = load;
        // The tracker's streak multiplier: the same pricing as a finished task.
        const double cost = segment.duration / 3600.0 * load * FatigueTracker::multiplier(heavyRun);
        result.costs[segment.id] = cost;
        result.total += cost;
        // The run grows after pricing, so a segment pays for the heavy minutes before it, not for
        // its own.
        if (load >= FatigueTracker::kHighLoad)
            heavyRun += segment.duration / 60.0;
        lastEnd = std::max(lastEnd.value_or(segment.start), segment.start + segment.duration);
    }
    return result;
}

SchedulingEngine::CandidateFatigue SchedulingEngine::fatigueCostWithCandidate(const QString& id, Date start,
                                                                              const std::vector<ScheduledBlockRef>& placed,
                                                                              const std::vector<DateInterval>& busy,
                                                                              TimeInterval duration, double load)
{
    std::vector<FatigueWorkSegment> segments = fatigueSegments(taskWorkBlocks(placed));
    segments.push_back({id, start, duration, load});
    const FatigueCosts costs = fatigueCosts(std::move(segments), busy);
    const auto own = costs.costs.find(id);
    // The total includes what the candidate adds to later segments; its own cost is 0 when its
    // duration was not positive and it was dropped.
    return {costs.total, own == costs.costs.end() ? 0.0 : own->second};
}

}  // namespace mirn
