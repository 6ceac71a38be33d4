#include "state/MirnArch.h"

namespace mirn {

void MirnArch::ghostBlocksDidChange()
{
    ghostDayIndexCache.reset();
    // A new plan ends the record of "no room" letters written by the replan in progress.
    if (!noRoomLettersWrittenByThisReplan.writtenKeys.empty()) {
        noRoomLettersWrittenByThisReplan.writtenKeys.clear();
        noRoomLettersWrittenByThisReplan.lettersThatStoodBefore.clear();
    }
}

bool MirnArch::isGhostDayIndexValid(const platform::Calendar& calendar)
{
    if (!ghostDayIndexCache)
        return false;
    if (!ghostDayIndexCalendar || !(*ghostDayIndexCalendar == calendar))
        return false;
    // Blocks move in place without `ghostBlocks` being assigned; the process-wide counter of start
    // time stores says whether any block moved at all.
    const quint64 generation = ScheduledBlock::scheduleGeneration();
    if (generation == ghostDayIndexGeneration)
        return true;
    if (ghostDayIndexTimeStamp.size() != ghostBlocks_.size())
        return false;
    for (std::size_t i = 0; i < ghostBlocks_.size(); ++i) {
        if (ghostBlocks_[i]->scheduledTime() != ghostDayIndexTimeStamp[i])
            return false;
    }
    ghostDayIndexGeneration = generation;
    return true;
}

const std::map<platform::Date, std::vector<ScheduledBlockRef>>& MirnArch::ghostBlocksByDay(const platform::Calendar& calendar)
{
    if (isGhostDayIndexValid(calendar))
        return *ghostDayIndexCache;
    // Read before building, so a move while building leaves the index stale rather than wrong.
    const quint64 generation = ScheduledBlock::scheduleGeneration();
    std::map<platform::Date, std::vector<ScheduledBlockRef>> index;
    std::vector<platform::Date> stamps;
    stamps.reserve(ghostBlocks_.size());
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        index[calendar.startOfDay(block->scheduledTime())].push_back(block);
        stamps.push_back(block->scheduledTime());
    }
    ghostDayIndexCache = std::move(index);
    ghostDayIndexTimeStamp = std::move(stamps);
    ghostDayIndexGeneration = generation;
    ghostDayIndexCalendar = calendar;
    return *ghostDayIndexCache;
}

platform::Date MirnArch::startOfTomorrow() const
{
    const platform::Calendar current = calendar();
    // Calendar days, not 86,400 s: a daylight-saving day is 23 or 25 hours long.
    return current.startOfDay(current.addingDays(1, current.startOfDay(clock().now())));
}

}  // namespace mirn
