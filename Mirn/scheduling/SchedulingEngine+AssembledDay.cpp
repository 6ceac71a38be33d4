/*
 * Takes blocks off a day where they run into calendar events. Each scheduled block is first
 * reduced to its task, interval and flags; the overlap test then works on those alone and answers
 * with positions in the list it was given, so the caller can pick out its own blocks.
 */
#include "scheduling/SchedulingEngine.h"

#include <set>

namespace mirn {

SchedulingEngine::AssembledBlock SchedulingEngine::assembledBlock(const ScheduledBlock& block)
{
    const bool isWork = !block.isBreak && block.isBreathingRoom != true && !block.isCalendarEvent &&
                        !block.isHabitBlock && !block.intentBlockID;
    // A block locked to a time counts as an appointment here, which exempts it from the overlap
    // test.
    return {block.taskID(), DateInterval{block.scheduledTime(), block.endTime()}, block.isCalendarEvent,
            block.isAppointment || block.isLockedToTime, isWork};
}

SchedulingEngine::CalendarOverlapDrop SchedulingEngine::dropCalendarOverlaps(const std::vector<AssembledBlock>& blocks,
                                                                             const std::vector<DateInterval>& events)
{
    CalendarOverlapDrop result;
    std::set<QString> seen;
    for (std::size_t position = 0; position < blocks.size(); ++position) {
        const AssembledBlock& block = blocks[position];
        bool collides = false;
        if (!block.isCalendarEvent && !block.isAppointment) {
            for (const DateInterval& event : events) {
                // Both comparisons are strict: a block ending at 10:00 stays beside an event
                // starting at 10:00.
                if (event.start < block.interval.end && event.end > block.interval.start) {
                    collides = true;
                    break;
                }
            }
        }
        if (!collides) {
            result.kept.push_back(position);
            continue;
        }
        // Breaks and other non-work are removed without a report, and a task losing two blocks is
        // listed once.
        if (block.isWork && seen.insert(block.taskID).second)
            result.dropped << block.taskID;
    }
    // A task with two blocks that loses one is in dropped but not in droppedWithoutRemainder,
    // because its other block survives.
    std::set<QString> surviving;
    for (const std::size_t position : result.kept)
        if (blocks[position].isWork)
            surviving.insert(blocks[position].taskID);
    for (const QString& id : result.dropped)
        if (!surviving.count(id))
            result.droppedWithoutRemainder << id;
    return result;
}

}  // namespace mirn
