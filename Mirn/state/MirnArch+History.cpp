/*
 * Builds a history record for a completed block and keeps the completed and deleted histories in
 * the defaults store. A new completed entry goes in front, the list is set whole, and saving
 * follows from that updated list. The stored copy is cut from the back, so the order in memory
 * decides what is still there after a restart.
 */
#include "state/MirnArch.h"

#include "model/TaskMeta.h"
#include "state/HistoryEntry.h"

namespace mirn {

namespace {

// The newest entries only: the stored list is bounded, the list in memory is not.
QByteArray storedHistoryBytes(const std::vector<HistoryEntry>& entries, std::size_t limit)
{
    if (entries.size() <= limit)
        return encodeHistory(entries);
    return encodeHistory(std::vector<HistoryEntry>(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(limit)));
}

}  // namespace

HistoryEntry MirnArch::completionEntry(const ScheduledBlock& block, const QString& taskTitle, const TaskMeta* meta,
                                       platform::Date date, double seconds)
{
    HistoryEntry entry;
    // A title held by the block itself wins over the task's title.
    entry.title = block.taskTitle.value_or(taskTitle);
    entry.date = date;
    entry.taskID = block.taskID();
    entry.isMustDo = block.isMustDo;
    entry.cognitiveLoad = block.cognitiveLoad;
    // Without meta the list and category stay unset, so a weekly goal linked to either passes this
    // entry over.
    if (meta) {
        entry.listId = meta->listId();
        entry.taskCategoryRaw = meta->taskCategoryRaw();
    }
    entry.durationSeconds = seconds;
    return entry;
}

void MirnArch::addCompletedHistoryEntry(const HistoryEntry& entry)
{
    std::vector<HistoryEntry> history = completedHistory_;
    history.insert(history.begin(), entry);
    setCompletedHistory(history);
    saveCompletedHistory();
}

void MirnArch::saveCompletedHistory()
{
    defaults().setData(QString::fromLatin1(completedHistoryKey), storedHistoryBytes(completedHistory_, kStoredHistoryLimit));
}

void MirnArch::saveDeletedHistory()
{
    defaults().setData(QString::fromLatin1(deletedHistoryKey), storedHistoryBytes(deletedHistory_, kStoredHistoryLimit));
}

}  // namespace mirn
