#include "state/MirnArch.h"

#include <cmath>

namespace mirn {

using platform::Date;

namespace {

// The grid draws the note on a block less than a second from the advised placement.
constexpr platform::TimeInterval kAdvisoryPlacementTolerance = 1.0;
constexpr qint64 kAdvisoryMaximumVisits = 3;

}  // namespace

void MirnArch::recordDragAdvisory(const std::optional<DragAdvisoryDecision>& decision, const QString& taskID)
{
    if (!decision) {
        // A drag of another task leaves the standing advisory alone.
        if (dragAdvisoryLifecycle_ && dragAdvisoryLifecycle_->identity.taskID == taskID) {
            setDragAdvisory(std::nullopt);
            setDragAdvisoryLifecycle(std::nullopt);
            persistDragAdvisory();
        }
        return;
    }
    if (!dragAdvisoryLifecycle_ || dragAdvisoryLifecycle_->identity != decision->identity)
        setDragAdvisoryLifecycle(DragAdvisoryLifecycle{decision->identity, calendarVisitID, 0, std::nullopt, false});
    // A placement the person already let go of is never advised again.
    if (dragAdvisoryLifecycle_->isRetired)
        return;
    setDragAdvisory(decision);
    persistDragAdvisory();
}

void MirnArch::adviseDrag(const QString& taskID, Date placement)
{
    if (!dragAdvisory_ || dragAdvisory_->identity.taskID != taskID
        || !(std::abs(placement - dragAdvisory_->identity.placement) < kAdvisoryPlacementTolerance))
        return;
    if (!dragAdvisoryLifecycle_)
        return;
    DragAdvisoryLifecycle lifecycle = *dragAdvisoryLifecycle_;
    // The visit of the drag itself never counts, and each later visit counts once.
    if (!lifecycle.isRetired && lifecycle.qualifyingVisits < kAdvisoryMaximumVisits
        && calendarVisitID != lifecycle.creationCalendarVisit && lifecycle.lastCalendarVisit != calendarVisitID) {
        lifecycle.lastCalendarVisit = calendarVisitID;
        ++lifecycle.qualifyingVisits;
    }
    setDragAdvisoryLifecycle(lifecycle);
    persistDragAdvisory();
}

void MirnArch::dismissDragAdvisory()
{
    if (!dragAdvisoryLifecycle_)
        return;
    DragAdvisoryLifecycle lifecycle = *dragAdvisoryLifecycle_;
    lifecycle.isRetired = true;
    setDragAdvisoryLifecycle(lifecycle);
    // The stored advisory stays until the next write; the retired lifecycle hides it at launch.
    persistDragAdvisory();
    setDragAdvisory(std::nullopt);
}

void MirnArch::applyDragAdvisory()
{
    if (!dragAdvisory_)
        return;
    const DragAdvisoryDecision advisory = *dragAdvisory_;
    const platform::Calendar current = calendar();
    const Date originDay = current.startOfDay(advisory.identity.placement);
    const Date targetDay = current.startOfDay(advisory.action.proposedStart);
    std::optional<DragSchedulePreview> preview = advisoryPreviewBlocks(advisory.identity.taskID, targetDay, advisory.action.proposedStart);
    if (!preview)
        return;
    // The note goes at once; the move follows in its own turn of the main thread.
    dismissDragAdvisory();
    clock().scheduleAfter(0.0, this, [self = QPointer<MirnArch>(this), advisory, originDay, targetDay, preview = std::move(*preview)] {
        if (!self)
            return;
        self->commitWeekDrag(advisory.identity.taskID, originDay, targetDay, preview, advisory.action.proposedStart,
                             advisory.identity.placement);
    });
}

std::optional<DragSchedulePreview> MirnArch::advisoryPreviewBlocks(const QString& taskID, Date day, Date start) const
{
    const auto found = std::find_if(ghostBlocks_.begin(), ghostBlocks_.end(),
                                    [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID; });
    if (found == ghostBlocks_.end())
        return std::nullopt;
    ScheduledBlockRef moved = (*found)->copy();
    moved->setScheduledTime(start);
    moved->isLockedToTime = true;
    return DragSchedulePreview{taskID, calendar().startOfDay(day), start, (*found)->duration(), false, {moved}};
}

}  // namespace mirn
