/*
 * Keeps account of worked seconds in two places: a total on each task's record, and progress per
 * block in a map held by the defaults store. The task side adds to the total, replaces it or marks
 * it as seen, and can fill totals that are still zero from other recorded progress. The block side
 * files a value under a key made of day, task and position, and finds it again by building the
 * same key. Writing and restoring therefore only meet when a block holds the same position among
 * its task's blocks that day.
 */
#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "platform/StoreError.h"

#include <QVariantMap>
#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace mirn {

using platform::Date;

namespace {

// Null covers both an unknown task and a task without a record; callers treat the two alike and do
// nothing.
std::shared_ptr<TaskMeta> recordOf(const std::vector<UnifiedTask>& tasks, const QString& taskID)
{
    const UnifiedTask* task = findTask(tasks, taskID);
    return task ? task->meta() : nullptr;
}

// Replaces the whole stored map, so callers must pass every entry that should survive, not just
// the changed one.
void writeTimerProgress(platform::DefaultsStore& defaults, const char* key, const std::map<QString, double>& map)
{
    QVariantMap stored;
    for (const auto& [entry, seconds] : map)
        stored.insert(entry, seconds);
    defaults.set(QString::fromLatin1(key), stored);
}

}  // namespace

void MirnArch::creditWork(const QString& taskID, double seconds)
{
    // The negated comparison turns away NaN along with zero and negative values; the second test
    // stops infinity.
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return;
    const auto meta = recordOf(unifiedTasks_, taskID);
    if (!meta)
        return;
    const double logged = meta->loggedSeconds();
    // A negative or NaN total counts as zero before the new work is added: -30 with a credit of
    // 600 becomes 600, not 570.
    meta->setLoggedSeconds((logged >= 0.0 ? logged : 0.0) + seconds);
    if (modelContext_)
        modelContext_->trySave();
}

// Replaces the total instead of adding to it, so unlike creditWork it can also lower it.
void MirnArch::setDurationMark(const QString& taskID, double seconds)
{
    const auto meta = recordOf(unifiedTasks_, taskID);
    if (!meta)
        return;
    // Not a number, a negative and an infinite mark all mean no work.
    meta->setLoggedSeconds(seconds >= 0.0 && std::isfinite(seconds) ? seconds : 0.0);
    if (modelContext_)
        modelContext_->trySave();
}

void MirnArch::markLoggedSecondsSeen(const QString& taskID)
{
    const auto meta = recordOf(unifiedTasks_, taskID);
    // When both marks already agree there is nothing to write, and the save is avoided.
    if (!meta || meta->loggedSecondsSeen() == meta->loggedSeconds())
        return;
    meta->setLoggedSecondsSeen(meta->loggedSeconds());
    if (modelContext_)
        modelContext_->trySave();
}

void MirnArch::reconcileDurationMarks()
{
    qint64 credited = 0;
    // Each task's logged progress, summed in the blocks' order once rather than over every block per
    // task: ten thousand tasks against a planned window held the main thread for a long moment.
    std::unordered_map<QString, double> progressByTask;
    // Progress from both lists goes into one sum per task, so a task with 600 seconds in the plan
    // and 900 in a completed block gets 1500.
    for (const auto* list : {&ghostBlocks_, &completedTodayBlocks_}) {
        for (const ScheduledBlockRef& block : *list)
            progressByTask[block->taskID()] += block->timerProgressLogged;
    }
    for (const UnifiedTask& task : unifiedTasks_) {
        const auto& meta = task.meta();
        // Only a total of exactly zero is filled. A task credited once is skipped on the next run,
        // so repeated calls do not add the work again.
        if (!meta || meta->loggedSeconds() != 0.0)
            continue;
        const auto found = progressByTask.find(task.id());
        const double progress = found == progressByTask.end() ? 0.0 : found->second;
        // The larger figure is taken, not the sum: 1200 seconds of completed portions and 1800 of
        // block progress give 1800.
        const double credit = std::max(meta->portionCompletedSeconds(), progress);
        if (credit > 0.0) {
            meta->setLoggedSeconds(credit);
            // Logged and seen are set to the same value, so the credited work does not stand out
            // as unseen.
            meta->setLoggedSecondsSeen(credit);
            ++credited;
        }
    }
    if (credited == 0)
        return;
    if (modelContext_)
        modelContext_->trySave();
    schedulingLogger().notice("duration mark: credited work recorded before the mark on %{public}ld tasks", credited);
}

std::vector<ScheduledBlockRef> MirnArch::dayBlocks(const ScheduledBlock& block) const
{
    const platform::Calendar current = calendar();
    const Date day = current.startOfDay(block.scheduledTime());
    // A sealed day takes precedence over the live plan, but an empty sealed list falls through to
    // the plan blocks of that day.
    if (const auto sealed = sealedSchedules.find(day); sealed != sealedSchedules.end() && !sealed->second.empty())
        return sealed->second;
    std::vector<ScheduledBlockRef> list;
    for (const ScheduledBlockRef& ghost : ghostBlocks_) {
        if (current.isSameDay(ghost->scheduledTime(), day))
            list.push_back(ghost);
    }
    return list;
}

// Builds the key from the day's start in seconds, the task id and the block's position among that
// task's blocks on the day. With blocks at 9:00, 11:00 and 14:00, the 11:00 block ends in #1.
// Moving it to 11:30 keeps the key; moving it past 14:00 changes it to #2.
QString MirnArch::timerProgressMapKey(const ScheduledBlock& block, const std::vector<ScheduledBlockRef>& blocks,
                                      const platform::Calendar& calendar)
{
    const Date dayStart = calendar.startOfDay(block.scheduledTime());
    std::vector<Date> starts;
    for (const ScheduledBlockRef& other : blocks) {
        if (other->taskID() == block.taskID() && calendar.startOfDay(other->scheduledTime()) == dayStart)
            starts.push_back(other->scheduledTime());
    }
    // Sorting by start makes the position independent of the order in which the list holds the
    // blocks.
    std::sort(starts.begin(), starts.end());
    const auto found = std::find(starts.begin(), starts.end(), block.scheduledTime());
    // A block whose start is not in the list gets position 0. Blocks of one task with the same
    // start share the first matching position, and so the same key.
    const qint64 ordinal = found == starts.end() ? 0 : static_cast<qint64>(found - starts.begin());
    const auto daySeconds = static_cast<qint64>(dayStart.timeIntervalSince1970());
    return QStringLiteral("%1|%2#%3").arg(daySeconds).arg(block.taskID()).arg(ordinal);
}

std::optional<std::map<QString, double>> MirnArch::storedTimerProgress() const
{
    const auto stored = defaults().dictionary(QString::fromLatin1(timerProgressKey));
    if (!stored)
        return std::nullopt;
    std::map<QString, double> map;
    for (auto it = stored->constBegin(); it != stored->constEnd(); ++it) {
        const int type = it.value().metaType().id();
        // One value of another type rejects the whole map, so callers get either a fully numeric
        // map or nothing.
        if (type != QMetaType::Double && type != QMetaType::LongLong && type != QMetaType::Int)
            return std::nullopt;
        map[it.key()] = it.value().toDouble();
    }
    return map;
}

void MirnArch::recordTimerProgress(const ScheduledBlock& block, double seconds)
{
    // The map is a property list of numbers; a value that is not finite cannot be stored in it.
    if (!std::isfinite(seconds))
        return;
    // The stored map is read first and written back with the one entry changed, because writing
    // replaces all of it. A missing or rejected map starts empty.
    std::map<QString, double> map = storedTimerProgress().value_or(std::map<QString, double>{});
    map[timerProgressMapKey(block, dayBlocks(block), calendar())] = seconds;
    writeTimerProgress(defaults(), timerProgressKey, map);
}

void MirnArch::restoreTimerProgress(bool prune)
{
    const auto stored = storedTimerProgress();
    if (!stored)
        return;
    const platform::Calendar current = calendar();
    if (!ghostBlocks_.empty() && !stored->empty()) {
        for (const ScheduledBlockRef& block : ghostBlocks_) {
            const auto value = stored->find(timerProgressMapKey(*block, ghostBlocks_, current));
            // A stored zero or negative value leaves the block's own progress as it is.
            if (value != stored->end() && value->second > 0.0)
                block->timerProgressLogged = value->second;
        }
    }
    if (!prune)
        return;
    // A key is worth keeping when a plan block or a sealed block still produces it. Sealed blocks
    // are placed within their own day's list, as dayBlocks does when progress is recorded.
    std::set<QString> valid;
    for (const ScheduledBlockRef& block : ghostBlocks_)
        valid.insert(timerProgressMapKey(*block, ghostBlocks_, current));
    for (const auto& [day, blocks] : sealedSchedules) {
        for (const ScheduledBlockRef& block : blocks)
            valid.insert(timerProgressMapKey(*block, blocks, current));
    }
    std::map<QString, double> kept;
    for (const auto& [key, seconds] : *stored) {
        if (valid.contains(key))
            kept.emplace(key, seconds);
    }
    // The kept map is a subset of the stored one, so equal sizes mean nothing was dropped and the
    // write can be skipped.
    if (kept.size() != stored->size())
        writeTimerProgress(defaults(), timerProgressKey, kept);
}

}  // namespace mirn
