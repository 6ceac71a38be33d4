/*
 * Carries out a proposed remedy as if the person had dragged the task in the week view. The target
 * is today, or tomorrow when the block is to be deferred. A preview of the drag comes first and
 * may end the matter; after that the drag is committed with the day and start of the block it
 * takes, and the calendar is asked for.
 */
#include "state/MirnArch.h"

#include "scheduling/OverflowRemedies.h"

namespace mirn {

namespace {

// The block a remedy drags: the task's open block of today when it has one, else its first open block.
ScheduledBlockRef remedySourceBlock(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID, platform::Date today,
                                    const platform::Calendar& calendar)
{
    ScheduledBlockRef first;
    for (const ScheduledBlockRef& block : blocks) {
        if (!block || block->taskID() != taskID || block->isCompleted)
            continue;
        if (calendar.isSameDay(block->scheduledTime(), today))
            return block;
        // Kept as the fallback while the search goes on for a block of today; the result is null
        // when the task has no open block.
        if (!first)
            first = block;
    }
    return first;
}

}  // namespace

void MirnArch::applyRemedy(const RemedyProposal& proposal)
{
    const platform::Calendar current = calendar();
    const platform::Date today = current.startOfDay(clock().now());
    platform::Date targetDay = today;
    if (std::holds_alternative<RemedyProposal::DeferBlock>(proposal.kind)) {
        const platform::Date tomorrow = current.addingDays(1, today);
        if (!tomorrow.isFinite())
            return;
        targetDay = current.startOfDay(tomorrow);
    }
    const std::optional<DragSchedulePreview> preview = previewWeekDrag(proposal.taskID, targetDay);
    if (!preview)
        return;
    const ScheduledBlockRef source = remedySourceBlock(ghostBlocks_, proposal.taskID, today, current);
    // A task with no open block is dragged from today, with no start to name.
    const platform::Date sourceDay = source ? current.startOfDay(source->scheduledTime()) : today;
    const std::optional<platform::Date> sourceStart = source ? std::optional<platform::Date>(source->scheduledTime()) : std::nullopt;
    commitWeekDrag(proposal.taskID, sourceDay, targetDay, *preview, std::nullopt, sourceStart);
    setNavigateToCalendarRequested(true);
}

}  // namespace mirn
