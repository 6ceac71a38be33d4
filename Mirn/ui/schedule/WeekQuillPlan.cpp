/*
 * Compares two lists of scheduled blocks and turns the difference into departures, arrivals and
 * nudges, then answers timing questions about the result. The helpers filter the blocks, give them
 * render ids day by day and group them by task; build then pairs the old and new occurrences of a
 * task by their order in time. The finished lists are sorted by start, and arrivalDelay and
 * roleFor take a block's place in them as its place in the stagger, so changing the sort changes
 * the animation. One arrival, the hero, goes first, and the others wait behind it.
 */
#include "ui/schedule/WeekQuillPlan.h"

#include "ui/schedule/WeekBlockIdentity.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <utility>

namespace mirn {

namespace {

// Render ids are worked out within one day, so an id has to be read together with its day; the
// lookups further down compare both.
struct QuillOcc {
    ScheduledBlockRef block;
    QString renderID;
    platform::Date day;
};

// The result runs by day and, within a day, in the order of the input.
std::vector<QuillOcc> quillOccurrences(const std::vector<ScheduledBlockRef>& blocks, const platform::Calendar& calendar)
{
    std::map<platform::Date, std::vector<ScheduledBlockRef>> byDay;
    for (const ScheduledBlockRef& block : blocks) {
        // The null test must stay first, because the other conditions dereference the block. A
        // block with isBreathingRoom unset is kept.
        if (!block || block->isBreak || block->isBreathingRoom.value_or(false) || block->isCalendarEvent || block->isCompleted)
            continue;
        byDay[calendar.startOfDay(block->scheduledTime())].push_back(block);
    }
    std::vector<QuillOcc> result;
    for (const auto& [day, group] : byDay) {
        std::vector<std::pair<QString, platform::Date>> pairs;
        pairs.reserve(group.size());
        for (const ScheduledBlockRef& block : group)
            pairs.emplace_back(block->taskID(), block->scheduledTime());
        // The ids are matched to the group by index, so this relies on one id per pair, in the
        // same order.
        const std::vector<QString> ids = weekBlockRenderIDs(pairs);
        for (std::size_t i = 0; i < group.size(); ++i)
            result.push_back({group[i], ids[i], day});
    }
    return result;
}

std::map<QString, std::vector<QuillOcc>> quillOccurrencesByTask(const std::vector<QuillOcc>& occurrences)
{
    std::map<QString, std::vector<QuillOcc>> byTask;
    for (const QuillOcc& occ : occurrences)
        byTask[occ.block->taskID()].push_back(occ);
    // build pairs old and new occurrences by index, so both sides need the same time order. Equal
    // starts keep their input order.
    for (auto& entry : byTask) {
        std::stable_sort(entry.second.begin(), entry.second.end(), [](const QuillOcc& a, const QuillOcc& b) {
            return a.block->scheduledTime() < b.block->scheduledTime();
        });
    }
    return byTask;
}

// The longer move between days wins, then the longer duration, then the earlier start. A move of 2
// days with duration 30 beats a move of 1 day with duration 90. On a full tie this returns false,
// so the current best stays.
bool beatsHero(const WeekQuillPlan::Arrival& candidate, const WeekQuillPlan::Arrival& best)
{
    if (candidate.dayDistance != best.dayDistance)
        return candidate.dayDistance > best.dayDistance;
    if (candidate.duration != best.duration)
        return candidate.duration > best.duration;
    return candidate.start < best.start;
}

}  // namespace

bool WeekQuillPlan::Arrival::operator==(const Arrival& other) const
{
    return renderID == other.renderID && taskID == other.taskID && start == other.start && duration == other.duration
        && dayDistance == other.dayDistance && viaUserDrag == other.viaUserDrag;
}

// Example: a task on Monday and Wednesday becomes Monday, Thursday and Friday. Monday pairs with
// Monday and is at most a nudge, Wednesday with Thursday gives a departure and an arrival at
// distance 1, and Friday has no partner and is an arrival at distance 0.
WeekQuillPlan WeekQuillPlan::build(const std::vector<ScheduledBlockRef>& previous, const std::vector<ScheduledBlockRef>& next,
                                   const std::optional<QString>& draggedTaskID, const platform::Calendar& calendar)
{
    const auto oldByTask = quillOccurrencesByTask(quillOccurrences(previous, calendar));
    const auto newByTask = quillOccurrencesByTask(quillOccurrences(next, calendar));
    // The union of both sides, so that tasks found in only one list are visited too. Its sorted
    // order also decides between equal starts after the stable sorts below.
    std::set<QString> tasks;
    for (const auto& entry : oldByTask)
        tasks.insert(entry.first);
    for (const auto& entry : newByTask)
        tasks.insert(entry.first);

    WeekQuillPlan plan;
    static const std::vector<QuillOcc> none;
    for (const QString& task : tasks) {
        const auto oldFound = oldByTask.find(task);
        const auto newFound = newByTask.find(task);
        const std::vector<QuillOcc>& olds = oldFound == oldByTask.end() ? none : oldFound->second;
        const std::vector<QuillOcc>& news = newFound == newByTask.end() ? none : newFound->second;
        const bool dragged = draggedTaskID && *draggedTaskID == task;
        for (std::size_t i = 0; i < std::max(olds.size(), news.size()); ++i) {
            if (i >= olds.size()) {
                const QuillOcc& n = news[i];
                // Distance 0 ranks a new occurrence below one that moved to another day when the
                // hero is chosen.
                plan.arrivals.push_back({n.renderID, task, n.block->scheduledTime(), n.block->duration(), 0, dragged});
                continue;
            }
            const QuillOcc& o = olds[i];
            // An occurrence without a successor departs even when its task is the dragged one.
            if (i >= news.size()) {
                plan.departures.push_back({o.renderID, task, o.block->scheduledTime()});
                continue;
            }
            const QuillOcc& n = news[i];
            if (calendar.isSameDay(o.day, n.day)) {
                const double before = o.block->duration();
                const double after = n.block->duration();
                // Exact comparison: a NaN length never compares equal, so it counts as changed.
                if (o.block->scheduledTime() != n.block->scheduledTime() || !(before == after))
                    plan.nudgedRenderIDs.insert(n.renderID);
                continue;
            }
            const int distance = std::abs(calendar.daysBetween(o.day, n.day));
            // A dragged card gets no departure for its old place; its arrival carries the flag
            // that makes roleFor answer with a settle.
            if (!dragged)
                plan.departures.push_back({o.renderID, task, o.block->scheduledTime()});
            plan.arrivals.push_back({n.renderID, task, n.block->scheduledTime(), n.block->duration(), distance, dragged});
        }
    }
    std::stable_sort(plan.departures.begin(), plan.departures.end(),
                     [](const Departure& a, const Departure& b) { return a.start < b.start; });
    std::stable_sort(plan.arrivals.begin(), plan.arrivals.end(),
                     [](const Arrival& a, const Arrival& b) { return a.start < b.start; });
    // Runs after the sort, so among full ties the first in the list leads. Dragged arrivals cannot
    // lead, and if there are no others the hero stays empty.
    for (const Arrival& arrival : plan.arrivals) {
        if (arrival.viaUserDrag)
            continue;
        if (!plan.hero || beatsHero(arrival, *plan.hero))
            plan.hero = arrival;
    }
    return plan;
}

// With arrivals A, B, C and B as hero, B waits 0.496 s, A 0.496 + 0.14 = 0.636 s and C 0.496 +
// 0.28 = 0.776 s. From the sixth non-hero on, the delay stays at 1.336 s. Without a day, the first
// arrival with the id is taken.
std::optional<double> WeekQuillPlan::arrivalDelay(const QString& renderID, std::optional<platform::Date> day,
                                                  const platform::Calendar& calendar) const
{
    const auto found = std::find_if(arrivals.begin(), arrivals.end(), [&](const Arrival& arrival) {
        return arrival.renderID == renderID && (!day || calendar.isSameDay(arrival.start, *day));
    });
    if (found == arrivals.end())
        return std::nullopt;
    if (hero && *found == *hero)
        return kHeroDelay;
    // Counts the non-hero arrivals ahead of this one; dragged ones take a place in the count too.
    int k = 0;
    for (const Arrival& arrival : arrivals) {
        if (hero && arrival == *hero)
            continue;
        if (arrival == *found)
            break;
        ++k;
    }
    return kHeroDelay + kStagger * std::min(k + 1, 6);
}

// showingOverride selects the list: departures while it is set, arrivals otherwise. A block absent
// from that list gets no role, and this includes blocks that were only nudged.
std::optional<QuillRole> WeekQuillPlan::roleFor(const QString& renderID, platform::Date columnDay, bool showingOverride,
                                                 const platform::Calendar& calendar) const
{
    if (showingOverride) {
        for (std::size_t i = 0; i < departures.size(); ++i) {
            // The delay grows with the index, 0, 0.14, 0.28 and 0.42 s, and stays at 0.42 s for
            // later departures.
            if (departures[i].renderID == renderID && calendar.isSameDay(departures[i].start, columnDay))
                return QuillRole::dryingOff(static_cast<double>(std::min<std::size_t>(i, 3)) * kStagger);
        }
        return std::nullopt;
    }
    const auto found = std::find_if(arrivals.begin(), arrivals.end(), [&](const Arrival& arrival) {
        return arrival.renderID == renderID && calendar.isSameDay(arrival.start, columnDay);
    });
    if (found == arrivals.end())
        return std::nullopt;
    if (found->viaUserDrag)
        return QuillRole::dragSettle();
    const std::optional<double> delay = arrivalDelay(renderID, columnDay, calendar);
    if (!delay)
        return std::nullopt;
    return QuillRole::materializing(*delay, hero && *hero == *found);
}

double WeekQuillPlan::runLength(double departurePhase) const
{
    const std::size_t n = arrivals.size();
    const double staggered = n < 2 ? 0.0 : static_cast<double>(std::min<std::size_t>(n, 7) - 1);
    const double writing = kHeroDelay + kStagger * staggered + 0.9;
    return std::max(0.65, writing) + departurePhase + 0.25;
}

}  // namespace mirn
