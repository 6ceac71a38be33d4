#include "state/MirnArch.h"

namespace mirn {

void MirnArch::putBackDueTodayTask()
{
    if (!dueTodayDragOffer_ || !moveUndoState)
        return;
    const DueTodayDragOffer offer = *dueTodayDragOffer_;
    const platform::Calendar current = calendar();
    const platform::Date fromDay = current.startOfDay(offer.targetDay);
    std::optional<platform::Date> fromStart;
    for (const ScheduledBlockRef& block : ghostBlocks_) {
        if (block && block->taskID() == offer.taskID && current.isSameDay(block->scheduledTime(), fromDay)) {
            fromStart = block->scheduledTime();
            break;
        }
    }
    // The week grid shows the card travelling back only when it goes to another day.
    const std::optional<platform::Date> backTo = moveUndoState->preDragScheduledTime;
    if (putBackTravelHandler && fromStart && backTo && !current.isSameDay(*backTo, fromDay))
        putBackTravelHandler(offer.taskID, fromDay, *fromStart, current.startOfDay(*backTo), *backTo);
    undoLastMove();
}

void MirnArch::acceptDueTodayDragOffer()
{
    if (!dueTodayDragOffer_)
        return;
    const DueTodayDragOffer offer = *dueTodayDragOffer_;
    moveDeadline(offer.taskID, offer.targetDay);
    // The move itself stays undoable until its toast goes.
    setDueTodayDragOffer(std::nullopt);
}

}  // namespace mirn
