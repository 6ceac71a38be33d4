/*
 * Builds a suggested block of work for the schedule tests, turning minutes into the seconds
 * ScheduledBlock::make is given.
 */
#include "ScheduleHarness.h"

#include "ui/kit/Tokens.h"

namespace mirn::test {

ScheduledBlockRef workBlock(const QString& taskID, platform::Date start, double minutes, const std::optional<QString>& title)
{
    ScheduledBlockRef block = ScheduledBlock::make(taskID, start, SchedulingState::suggested, minutes * 60, 1.0);
    block->taskTitle = title;
    return block;
}

}  // namespace mirn::test
