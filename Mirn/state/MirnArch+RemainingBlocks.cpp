/*
 * Finds the sittings a task still has ahead and moves time between them when one ran short or
 * long. The search merges sealed days with the ghost plan and stops before a recurring task's next
 * occurrence. Spare time goes whole to the first later sitting with room for it, while an overrun
 * is cut from later sittings, the furthest first. Both changes end in the same step, which
 * rewrites the ghost plan and the sealed day together and then persists.
 */
#include "state/MirnArch.h"

#include "scheduling/BlockPredicates.h"
#include "state/Orderings.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace mirn {

namespace {

// A block stands for another when it is the same object or the same task less than a second apart
// (the published plan and a sealed day hold the same block as two objects).
bool remainingStandsFor(const ScheduledBlock& candidate, const ScheduledBlock& block)
{
    if (candidate.id() == block.id())
        return true;
    return candidate.taskID() == block.taskID() && std::abs(candidate.scheduledTime() - block.scheduledTime()) < 1.0;
}

void remainingSortByStart(std::vector<ScheduledBlockRef>& blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        return ordering::ascendingKey(a->scheduledTime(), b->scheduledTime());
    });
}

// The plan with every open block of `block`'s task starting less than 1 s from it grown by `extra`; one
// shortened to nothing leaves the plan.
std::vector<ScheduledBlockRef> remainingLengthened(const std::vector<ScheduledBlockRef>& blocks, const ScheduledBlock& block,
                                                   platform::TimeInterval extra)
{
    std::vector<ScheduledBlockRef> mapped;
    mapped.reserve(blocks.size());
    for (const ScheduledBlockRef& candidate : blocks) {
        // The distance test is negated so that a distance that is not a number leaves the block as
        // it was. Completed blocks are never resized.
        if (candidate->isCompleted || candidate->taskID() != block.taskID()
            || !(std::abs(candidate->scheduledTime() - block.scheduledTime()) < 1.0))
            mapped.push_back(candidate);
        else if (candidate->duration() + extra >= 1.0)
            mapped.push_back(candidate->copy(candidate->duration() + extra));
    }
    return mapped;
}

}  // namespace

// Gives the day on which the occurrence after `start` begins, judged by the first recurrence rule
// alone. No value means the task is unknown or does not repeat, and callers then search without an
// end.
std::optional<platform::Date> MirnArch::nextOccurrenceBoundary(const QString& taskID, platform::Date start) const
{
    const UnifiedTask* task = findTask(unifiedTasks_, taskID);
    if (!task || !task->reminder() || task->reminder()->recurrenceRules.empty())
        return std::nullopt;
    const platform::RecurrenceRule& rule = task->reminder()->recurrenceRules.front();
    const platform::Calendar cal = calendar();
    const platform::Date day0 = cal.startOfDay(start);
    // An interval of zero would put the boundary on the start day itself, so at least one step is
    // taken.
    const int step = std::max(1, rule.interval);

    if (rule.frequency == platform::RecurrenceFrequency::weekly && !rule.daysOfTheWeek.empty()) {
        // Starting at 1 skips the start day, and 7 reaches the same weekday a week later. From a
        // Wednesday, a rule for Monday and Wednesday gives Monday, 5 days on; a rule for Wednesday
        // alone gives day 7. If no weekday matches, the plain step below decides.
        for (int k = 1; k <= 7; ++k) {
            const platform::Date candidate = cal.addingDays(k, day0);
            const int weekday = cal.weekday(candidate);
            if (std::find(rule.daysOfTheWeek.begin(), rule.daysOfTheWeek.end(), weekday) != rule.daysOfTheWeek.end())
                return candidate;
        }
    }
    switch (rule.frequency) {
    case platform::RecurrenceFrequency::weekly:
        return cal.addingWeeks(step, day0);
    case platform::RecurrenceFrequency::monthly:
        return cal.addingMonths(step, day0);
    case platform::RecurrenceFrequency::yearly:
        return cal.addingYears(step, day0);
    default:
        return cal.addingDays(step, day0);
    }
}

// Collects the task's open work blocks by day, sorted by start. `from` is compared with the start
// of each day, so it should be a start of day itself, or the day it falls in is left out; `until`
// is exclusive.
std::vector<ScheduledBlockRef> MirnArch::upcomingBlocks(const QString& taskID, platform::Date from,
                                                        std::optional<platform::Date> until)
{
    const platform::Calendar cal = calendar();
    std::set<platform::Date> days;
    for (const auto& entry : sealedSchedules)
        days.insert(entry.first);
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (block->taskID() == taskID)
            days.insert(cal.startOfDay(block->scheduledTime()));
    }

    std::vector<ScheduledBlockRef> result;
    for (const platform::Date day : days) {
        if (day < from || (until && day >= *until))
            continue;
        std::vector<ScheduledBlockRef> dayList;
        // A sealed day answers for itself even when it holds nothing of this task. Reading the
        // ghost plan as well would list a block twice, since both can hold it as separate objects.
        if (const auto sealed = sealedSchedules.find(day); sealed != sealedSchedules.end()) {
            dayList = sealed->second;
        } else {
            const auto& byDay = ghostBlocksByDay(cal);
            if (const auto ghost = byDay.find(day); ghost != byDay.end())
                dayList = ghost->second;
        }
        for (const ScheduledBlockRef& block : dayList) {
            if (block->taskID() == taskID && !block->isCompleted && isWorkBlock(*block))
                result.push_back(block);
        }
    }
    remainingSortByStart(result);
    return result;
}

// Lists what the task has left from today on, without `block` itself. Entries earlier than `block`
// can be among them, so a caller that wants later ones has to filter.
std::vector<ScheduledBlockRef> MirnArch::remainingBlocks(const ScheduledBlock& block)
{
    const platform::Calendar cal = calendar();
    const std::optional<platform::Date> until = nextOccurrenceBoundary(block.taskID(), block.scheduledTime());
    std::vector<ScheduledBlockRef> list = upcomingBlocks(block.taskID(), cal.startOfDay(clock().now()), until);

    const bool anyStandsFor = std::any_of(list.begin(), list.end(),
                                          [&block](const ScheduledBlockRef& entry) { return remainingStandsFor(*entry, block); });
    if (anyStandsFor) {
        std::erase_if(list, [&block](const ScheduledBlockRef& entry) { return remainingStandsFor(*entry, block); });
        return list;
    }

    // The block left the plan: the same-day entry closest to its start takes its place.
    const platform::Date blockDay = cal.startOfDay(block.scheduledTime());
    auto closest = list.end();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (cal.startOfDay((*it)->scheduledTime()) != blockDay)
            continue;
        // For a block that stood at 9:00, entries at 9:30 and 14:00 the same day lose the 9:30
        // one. The strict comparison keeps the earlier entry on a tie.
        if (closest == list.end()
            || std::abs((*it)->scheduledTime() - block.scheduledTime()) < std::abs((*closest)->scheduledTime() - block.scheduledTime()))
            closest = it;
    }
    if (closest != list.end())
        list.erase(closest);
    return list;
}

// Returns the seconds handed on, or 0 when nothing moved. A 3600 second block worked for 2700
// leaves 900, which go to one later block in full or not at all.
double MirnArch::carryOverSpareTime(const ScheduledBlock& block, double workedSeconds)
{
    // A negative or non-finite worked time counts as none.
    const double worked = std::isfinite(workedSeconds) ? std::max(0.0, workedSeconds) : 0.0;
    const double spare = block.duration() - worked;
    if (!(spare >= 60.0))
        return 0.0;

    std::vector<ScheduledBlockRef> rest = remainingBlocks(block);
    const std::map<QString, std::set<platform::Date>> aside = setAsideDaysByTask();
    if (!aside.empty()) {
        const platform::Calendar cal = calendar();
        // Sittings that do not survive their task being set aside must not receive time.
        std::erase_if(rest, [&aside, &cal](const ScheduledBlockRef& candidate) {
            return !blockSurvivesSetAside(*candidate, aside, cal);
        });
    }

    for (const ScheduledBlockRef& later : rest) {
        if (!(later->scheduledTime() > block.scheduledTime()))
            continue;
        if (canLengthen(*later, spare)) {
            lengthen(*later, spare);
            return spare;
        }
    }
    return 0.0;
}

// Returns the seconds taken from `later`, 0 when there is no overrun or the task has no reminder
// to plan from.
double MirnArch::takeOverrunFromLaterBlocks(const ScheduledBlock& block, double workedSeconds, const std::vector<ScheduledBlockRef>& later)
{
    const double worked = std::isfinite(workedSeconds) ? std::max(0.0, workedSeconds) : 0.0;
    const double overrun = worked - block.duration();
    const UnifiedTask* task = findTask(unifiedTasks_, block.taskID());
    if (!(overrun > 0.0) || !task || !task->reminder())
        return 0.0;
    const TaskMeta* meta = task->meta().get();
    const double owed = SchedulingEngine::remainingAfterSpent(schedulingEngine_->plannedDuration(*task->reminder(), meta),
                                                              meta ? meta->portionCompletedSeconds() : 0.0);
    const platform::Date now = clock().now();
    std::vector<ScheduledBlockRef> ahead;
    double held = 0.0;
    for (const ScheduledBlockRef& candidate : later) {
        // A sitting already under way still counts, with its full duration.
        if (candidate->endTime() > now) {
            ahead.push_back(candidate);
            held += candidate->duration();
        }
    }
    // Only what the plan holds beyond what the task still owes, as the next plan would count it.
    double cut = std::min(overrun, held - owed);
    // Saved before the loop, which counts `cut` down as it goes.
    const double taken = std::max(0.0, cut);
    // The furthest sitting gives first, a time the person fixed last.
    std::stable_sort(ahead.begin(), ahead.end(), [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) {
        if (a->isLockedToTime != b->isLockedToTime)
            return !a->isLockedToTime;
        return a->scheduledTime() > b->scheduledTime();
    });
    for (const ScheduledBlockRef& candidate : ahead) {
        if (!(cut > 0.0))
            break;
        const double part = std::min(cut, candidate->duration());
        // A sitting that gives its whole duration drops out of the plan.
        lengthen(*candidate, -part);
        cut -= part;
    }
    return taken;
}

// Tells whether the block can grow by `extra` where it stands: the new end must stay inside the
// day's work window and must not pass the nearest kept gap or other block.
bool MirnArch::canLengthen(const ScheduledBlock& block, platform::TimeInterval extra)
{
    const platform::Calendar cal = calendar();
    const platform::Date day = cal.startOfDay(block.scheduledTime());
    const platform::Date end = block.endTime();
    const platform::Date newEnd = end + extra;
    // NaN ends compare false everywhere, so they are refused explicitly.
    if (std::isnan(newEnd.timeIntervalSinceReferenceDate()))
        return false;
    const SchedulingPreferencesSnapshot preferences = schedulingPreferences();
    if (newEnd > preferences.workEnd(day, cal))
        return false;

    // The earliest obstacle after the block's end; unset means only the work window limits it.
    // With an end at 10:00 and a gap from 12:00, two more hours fit exactly.
    std::optional<platform::Date> boundary;
    // A gap the person keeps free in the day's hours ends the stretch as a block does.
    const DayAvailability hours = preferences.availability.day(day, preferences.availabilityExceptions, cal);
    if (!hours.isClosed()) {
        for (const AvailabilityGap& gap : hours.gaps) {
            const std::optional<DateInterval> kept = gap.dateInterval(day, cal);
            if (!kept || !(kept->end > end))
                continue;
            const platform::Date limit = std::max(kept->start, end);
            if (!boundary || limit < *boundary)
                boundary = limit;
        }
    }
    for (const ScheduledBlockRef& other : blocks(day)) {
        if (other->id() == block.id() || !(other->endTime() > end))
            continue;
        // Something that started earlier but runs past the block's end puts the limit at that end,
        // leaving no room to grow.
        const platform::Date limit = std::max(other->scheduledTime(), end);
        if (!boundary || limit < *boundary)
            boundary = limit;
    }
    return !boundary || newEnd <= *boundary;
}

// Applies the change without testing for room, so a caller that adds time has to ask `canLengthen`
// first. Negative `extra` shortens.
void MirnArch::lengthen(const ScheduledBlock& block, platform::TimeInterval extra)
{
    // The block may be one of the objects being replaced; keep what identifies it.
    const ScheduledBlockRef original = block.copy();
    setGhostBlocks(remainingLengthened(ghostBlocks_, *original, extra));
    const platform::Date day = calendar().startOfDay(original->scheduledTime());
    // The sealed day may hold its own object for the same block, so it gets the same change;
    // otherwise the two plans would disagree on its length.
    if (const auto sealed = sealedSchedules.find(day); sealed != sealedSchedules.end())
        sealed->second = remainingLengthened(sealed->second, *original, extra);
    persistSealedSchedules();
}

}  // namespace mirn
