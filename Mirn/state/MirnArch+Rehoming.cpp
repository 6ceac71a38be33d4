/*
 * Carries blocks from one plan into the next. One method refills the sealed days ahead from the
 * published plan, then persists them; on committed days it turns away tasks the day does not keep
 * and tallies their seconds in shared state. The other compares a new plan with the previous one
 * and puts back open work that vanished, provided its old place is still allowed and free, and
 * returns the merged plan with the ids of tasks it tried but could not place. The file-local
 * predicates sort blocks into kinds for both, and the work window check treats hours past midnight
 * as part of the day before.
 */
#include "state/MirnArch.h"

#include "model/AvailabilityGap.h"
#include "model/DayAvailability.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace mirn {

namespace {

// This and the next two predicates split all blocks three ways: each block is a marker or event,
// fixed, or work, and never two of them. The marker test wins, so a break that carries an intent
// id is still a marker. An unset breathing room flag counts as false.
bool isRehomeMarkerOrEvent(const ScheduledBlock& block)
{
    return block.isBreak || block.isBreathingRoom.value_or(false) || block.isCalendarEvent;
}

bool isRehomeFixed(const ScheduledBlock& block)
{
    return !isRehomeMarkerOrEvent(block) && (block.isHabitBlock || block.isActiveRecovery || block.intentBlockID.has_value());
}

bool isRehomeWork(const ScheduledBlock& block)
{
    return !isRehomeMarkerOrEvent(block) && !block.isHabitBlock && !block.isActiveRecovery && !block.intentBlockID.has_value();
}

bool isRehomeOpenWork(const ScheduledBlock& block)
{
    return isRehomeWork(block) && !block.isCompleted;
}

// The block lies in one stretch of its day's hours: a day closed or narrowed since takes none back there.
bool withinDayHours(const ScheduledBlock& block, const SchedulingPreferencesSnapshot& preferences, const platform::Calendar& calendar)
{
    const platform::Date day = calendar.startOfDay(block.scheduledTime());
    const DayAvailability hours = preferences.availability.day(day, preferences.availabilityExceptions, calendar);
    return liesWithin(hours.freeIntervals(), {block.scheduledTime(), block.endTime()}, day, calendar);
}

// Takes its list by value, so the caller's order is untouched; blocks with equal starts keep their
// relative order.
std::vector<ScheduledBlockRef> startSorted(std::vector<ScheduledBlockRef> blocks)
{
    std::stable_sort(blocks.begin(), blocks.end(),
                     [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); });
    return blocks;
}

// An open work block of a task set aside for its block's day leaves.
bool rehomeSetAside(const ScheduledBlock& block, const std::map<QString, std::set<platform::Date>>& asideDays,
                    const platform::Calendar& calendar)
{
    if (!isRehomeOpenWork(block))
        return false;
    const auto entry = asideDays.find(block.taskID());
    return entry != asideDays.end() && entry->second.contains(calendar.startOfDay(block.scheduledTime()));
}

// The day whose work window a moment belongs to: the previous day while that day's window still runs.
platform::Date rehomeWorkingDay(platform::Date start, const SchedulingPreferencesSnapshot& preferences,
                                const platform::Calendar& calendar)
{
    // If Monday's window ends Tuesday at 01:00, a block starting Tuesday at 00:30 belongs to
    // Monday, and one starting at 01:00 belongs to Tuesday. When the previous day cannot be
    // computed, the calendar day itself is used.
    const platform::Date day = calendar.startOfDay(start);
    const platform::Date shifted = calendar.addingDays(-1, day);
    const platform::Date previous = shifted.isFinite() ? shifted : day;
    return start < preferences.workEnd(previous, calendar) ? previous : day;
}

}  // namespace

void MirnArch::rehomeLockedBlocks(const std::vector<ScheduledBlockRef>& published, int horizonDays)
{
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    const platform::Date end = current.addingDays(horizonDays, today);
    if (!end.isFinite())
        return;
    std::vector<platform::Date> days;
    for (const auto& entry : sealedSchedules) {
        // Today and the end day are both left out: a horizon of 7 covers sealed days 1 to 6 days
        // ahead. Days without a sealed entry are not created.
        if (entry.first > today && entry.first < end)
            days.push_back(entry.first);
    }
    if (days.empty())
        return;

    // These three are taken once before the loop, so rewriting one day cannot change how the
    // following days are judged.
    const std::map<QString, platform::Date> lockedDays = lockedDayByTask();
    const std::set<platform::Date> committed = committedDaysAhead();
    const std::map<QString, std::set<platform::Date>> asideDays = setAsideDaysByTask();
    for (const platform::Date day : days) {
        // The must-do marks live on the day's old blocks, so they have to be collected before the
        // list is replaced at the end of this pass.
        std::set<QString> mustDo;
        for (const ScheduledBlockRef& block : sealedSchedules[day]) {
            if (block->isMustDo)
                mustDo.insert(block->taskID());
        }
        const std::set<QString> keep = tasksSealedDayKeeps(day);

        std::vector<ScheduledBlockRef> arrivals;
        for (const ScheduledBlockRef& block : published) {
            if (!current.isSameDay(block->scheduledTime(), day))
                continue;
            if (!asideDays.empty() && rehomeSetAside(*block, asideDays, current))
                continue;
            arrivals.push_back(block);
        }

        // True for a task whose lock sits on a different day; a task without a lock gives false.
        auto lockedElsewhere = [&lockedDays, day](const QString& taskID) {
            const auto locked = lockedDays.find(taskID);
            return locked != lockedDays.end() && locked->second != day;
        };
        if (committed.contains(day)) {
            // The tally must run before the erase below, while the refused blocks are still in the
            // list. It counts open blocks that are neither markers nor events, and adds to
            // whatever the task already has there.
            for (const ScheduledBlockRef& block : arrivals) {
                const bool open = !isRehomeMarkerOrEvent(*block) && !block->isCompleted;
                if (open && !keep.contains(block->taskID()) && !lockedElsewhere(block->taskID()))
                    bannedArrivalSecondsByTask[block->taskID()] += block->duration();
            }
            std::erase_if(arrivals, [&](const ScheduledBlockRef& block) {
                return !keep.contains(block->taskID()) && !lockedElsewhere(block->taskID());
            });
        }
        for (const ScheduledBlockRef& block : arrivals) {
            // Blocks are shared by reference, so the mark also shows on the published plan's own
            // object.
            if (mustDo.contains(block->taskID()))
                block->isMustDo = true;
        }
        // The old list is replaced, not merged: a day with no arrivals stays sealed but empty.
        sealedSchedules[day] = arrivals;
    }
    persistSealedSchedules();
}

MirnArch::PreservedPlan MirnArch::preserveRehome(const std::vector<ScheduledBlockRef>& newBlocks,
                                                 const std::vector<ScheduledBlockRef>& previousBlocks, platform::Date now,
                                                 const SchedulingPreferencesSnapshot& preferences,
                                                 const std::optional<std::vector<UnifiedTask>>& openTasks)
{
    // Holds the tasks only when the caller passed none; `open` refers to one or the other, so
    // nothing is copied when a list was given.
    std::vector<UnifiedTask> fetched;
    if (!openTasks)
        fetched = incompleteTasks();
    const std::vector<UnifiedTask>& open = openTasks ? *openTasks : fetched;
    if (open.empty())
        return {startSorted(newBlocks), {}};
    // Only the previous plan's tasks are asked about: of a list of thousands, just those are kept.
    std::set<QString> previousIDs;
    for (const ScheduledBlockRef& block : previousBlocks) {
        if (isRehomeOpenWork(*block))
            previousIDs.insert(block->taskID());
    }
    std::set<QString> openIDs;
    if (!previousIDs.empty()) {
        for (const UnifiedTask& task : open) {
            if (previousIDs.contains(task.id()))
                openIDs.insert(task.id());
        }
    }

    std::set<QString> newWork;
    for (const ScheduledBlockRef& block : newBlocks) {
        // Completed work counts too: one work block of a task anywhere in the new plan means none
        // of its previous blocks are put back.
        if (isRehomeWork(*block))
            newWork.insert(block->taskID());
    }
    std::vector<ScheduledBlockRef> lost;
    for (const ScheduledBlockRef& block : previousBlocks) {
        const QString& task = block->taskID();
        if (isRehomeOpenWork(*block) && openIDs.contains(task) && !rejectedSessionIDs.contains(task)
            && !repouringTaskEpochs.contains(task) && !newWork.contains(task))
            lost.push_back(block);
    }
    if (lost.empty())
        return {startSorted(newBlocks), {}};

    const platform::Calendar current = calendar();
    // Time that fixed blocks of the new plan already give a task, per day, so that a lost block
    // returns only for what is left over.
    std::map<std::pair<QString, platform::Date>, double> covered;
    for (const ScheduledBlockRef& block : newBlocks) {
        if (isRehomeFixed(*block))
            covered[{block->taskID(), current.startOfDay(block->scheduledTime())}] += block->duration();
    }

    std::vector<ScheduledBlockRef> result = newBlocks;
    std::set<QString> tried;
    std::set<QString> placed;
    for (const ScheduledBlockRef& block : startSorted(lost)) {
        if (block->scheduledTime() < now || !endsWithinWorkWindow(*block, preferences))
            continue;
        // A lock keeps the time the person gave it; other work goes back only inside the hours.
        if (!block->isLockedToTime && !withinDayHours(*block, preferences, current))
            continue;
        const auto cover = covered.find({block->taskID(), current.startOfDay(block->scheduledTime())});
        // A lost 60 minute block whose task has a 20 minute fixed block that day needs 40 minutes;
        // with 60 or more covered it is skipped.
        const double need = block->duration() - (cover == covered.end() ? 0.0 : cover->second);
        if (!(need > 0.0))
            continue;
        // From here on a failure is reported as unplaced. Blocks skipped above, being past,
        // outside the hours or already covered, are not.
        tried.insert(block->taskID());
        if (!block->isLockedToTime) {
            if (const std::optional<TaskAnchor> anchor = taskAnchor(*block); anchor && anchor->hasHardFloor) {
                const platform::Date workingDay = rehomeWorkingDay(block->scheduledTime(), preferences, current);
                // Minutes run from midnight of the working day, so 00:30 in the previous day's
                // window gives 1470 and still compares as later than that evening. With a clock
                // time of 540 and a tolerance of 15, a contract other than `doneBy` accepts 525
                // and later.
                const auto minutes = static_cast<qint64>(std::floor((block->scheduledTime() - workingDay) / 60.0));
                const bool fits = anchor->contract == TaskAnchor::TimeContract::doneBy
                    ? minutes <= anchor->clockMinutes
                    : minutes >= anchor->clockMinutes - anchor->earlyToleranceMin;
                if (!fits)
                    continue;
            }
        }
        const ScheduledBlockRef candidate = need < block->duration() ? block->copy(need) : block;
        // Blocks that merely touch do not collide: 9:00 to 10:00 leaves 10:00 free. The list
        // already holds the blocks put back earlier in this loop, so the earlier start wins a
        // contested place.
        const bool collides = std::any_of(result.begin(), result.end(), [&candidate](const ScheduledBlockRef& other) {
            return candidate->scheduledTime() < other->endTime() && other->scheduledTime() < candidate->endTime();
        });
        if (collides)
            continue;
        result.push_back(candidate);
        placed.insert(block->taskID());
        schedulingLogger().info("preserve-rehome: placed=%{public}ldm",
                                static_cast<qint64>(std::floor((candidate->scheduledTime()
                                                                - current.startOfDay(candidate->scheduledTime()))
                                                               / 60.0)));
    }
    std::vector<QString> unplaced;
    for (const QString& id : tried) {
        // A task with several lost blocks is left out of this list as soon as one of them was
        // placed.
        if (!placed.contains(id))
            unplaced.push_back(id);
    }
    return {startSorted(result), unplaced};
}

// Only the end is tested, against the window the start belongs to. With a window ending at 01:00,
// a block from 00:30 to 01:00 passes and one ending at 01:30 does not.
bool MirnArch::endsWithinWorkWindow(const ScheduledBlock& block, const SchedulingPreferencesSnapshot& preferences) const
{
    const platform::Calendar current = calendar();
    const platform::Date workingDay = rehomeWorkingDay(block.scheduledTime(), preferences, current);
    return block.endTime() <= preferences.workEnd(workingDay, current);
}

}  // namespace mirn
