/*
 * Keeps, by day key, the tasks put off for that day, and strips their blocks from new plans.
 * Setting a task aside also gives up its lock for the day; a tie recorded beforehand is what undo
 * uses to bring the lock back. The edits here write the map to the defaults store, and restoring
 * replaces the map in memory with the stored one.
 */
#include "state/MirnArch.h"

#include "state/DayKeyedSets.h"

#include <algorithm>

namespace mirn {

using platform::Date;

// Returns false before touching the lock or the map when the task cannot be set aside that day.
bool MirnArch::setAside(const QString& taskID, Date day)
{
    if (!canSetAside(taskID, day))
        return false;
    const QString key = calendar().dayKey(day);
    // Has to come before unlockTask: the tie is recorded on the evidence of the lock, which is
    // about to be given up.
    if (const auto locked = lockedByDay.find(key); locked != lockedByDay.end() && locked->second.contains(taskID))
        recordLockTie(taskID, QString::fromLatin1(asideTiesKey));
    unlockTask(taskID, day);
    setAsideByDay[key].insert(taskID);
    persistSetAsideByDay();
    return true;
}

void MirnArch::undoSetAside(const QString& taskID, Date day)
{
    const QString key = calendar().dayKey(day);
    if (const auto entry = setAsideByDay.find(key); entry != setAsideByDay.end()) {
        entry->second.erase(taskID);
        // A day whose set runs empty leaves the map, so no empty days are stored.
        if (entry->second.empty())
            setAsideByDay.erase(entry);
    }
    persistSetAsideByDay();
    restoreLockTie(taskID, QString::fromLatin1(asideTiesKey), key);
}

// Takes the task out of every day, past or future, and drops its lock tie instead of restoring it
// as undoSetAside does.
void MirnArch::clearSetAside(const QString& taskID)
{
    dropLockTie(taskID, QString::fromLatin1(asideTiesKey));
    bool removed = false;
    for (auto it = setAsideByDay.begin(); it != setAsideByDay.end();) {
        // The erase stands left of the || on purpose: with `removed` first, short-circuiting would
        // skip the erase on every day after the first match.
        removed = it->second.erase(taskID) > 0 || removed;
        if (it->second.empty())
            it = setAsideByDay.erase(it);
        else
            ++it;
    }
    if (removed)
        persistSetAsideByDay();
}

std::set<QString> MirnArch::setAsideIDs(Date day) const
{
    std::set<QString> ids;
    const auto entry = setAsideByDay.find(calendar().dayKey(day));
    if (entry == setAsideByDay.end())
        return ids;
    for (const QString& id : entry->second) {
        // An id that can no longer be set aside is left out of the answer but stays in the stored
        // map.
        if (canSetAside(id, day))
            ids.insert(id);
    }
    return ids;
}

void MirnArch::persistSetAsideByDay()
{
    defaults().setData(QString::fromLatin1(setAsideByDayKey), encodeDayKeyedSets(setAsideByDay));
}

void MirnArch::restoreSetAsideByDay()
{
    // Cleared first, so absent or unreadable data leaves an empty map and not the earlier one.
    setAsideByDay.clear();
    const auto data = defaults().data(QString::fromLatin1(setAsideByDayKey));
    if (!data)
        return;
    // Past days stay stored until the next write.
    if (const auto stored = decodeDayKeyedSets(*data))
        setAsideByDay = dropPastDays(*stored, calendar().dayKey(clock().now()));
}

// The filter runs three times: on the new plan, on the previous one so that set-aside work is not
// offered for return, and on the result, because a block may come back at a time on another day
// where its task is set aside.
std::vector<ScheduledBlockRef> MirnArch::filterSetAside(const std::vector<ScheduledBlockRef>& newBlocks,
                                                        const std::vector<ScheduledBlockRef>& previousBlocks,
                                                        const std::optional<std::vector<UnifiedTask>>& openTasks)
{
    const auto asideDays = setAsideDaysByTask();
    const platform::Calendar current = calendar();
    auto survivors = [&asideDays, &current](const std::vector<ScheduledBlockRef>& blocks) {
        std::vector<ScheduledBlockRef> kept;
        for (const ScheduledBlockRef& block : blocks) {
            if (blockSurvivesSetAside(*block, asideDays, current))
                kept.push_back(block);
        }
        return kept;
    };
    // Work the new plan lost comes back where it still fits, so a task does not vanish only because
    // a pass did not pick it; what cannot come back is reported as unplaced.
    const PreservedPlan preserved =
        preserveRehome(survivors(newBlocks), survivors(previousBlocks), clock().now(), schedulingPreferences(), openTasks);
    if (!preserved.unplacedTaskIDs.empty()) {
        // Adds to the ids already reported, keeping their order and skipping duplicates.
        std::vector<QString> unplaced = lastUnplacedTaskIDs_;
        for (const QString& id : preserved.unplacedTaskIDs) {
            if (std::find(unplaced.begin(), unplaced.end(), id) == unplaced.end())
                unplaced.push_back(id);
        }
        setLastUnplacedTaskIDs(unplaced);
    }
    return survivors(preserved.blocks);
}

}  // namespace mirn
