/*
 * Turns a finished drop into a log line, an offer for a task that was due on its source day, and
 * an advisory about the landing. giveDragCommitFeedback drives this and stores the results, while
 * dragAdvisoryDecision and dueTodayOfferCopy only compute theirs.
 */
#include "state/MirnArch.h"

namespace mirn {

using platform::Date;

namespace {

// Whole minutes (fractions cut off) from the start of the moment's day.
qint64 feedbackMinutesIntoDay(Date moment, const platform::Calendar& calendar)
{
    // This is elapsed time, not the clock reading: 10:30 is normally 630, but 570 on a day whose
    // clocks went forward an hour before then.
    return static_cast<qint64>((moment - calendar.startOfDay(moment)) / 60.0);
}

// Fifteen minutes, compared strictly: for a landing at 10:00, a placed block at 9:40 brings the
// advisory and one at 9:45 does not.
constexpr platform::TimeInterval kEarlierOpeningSeconds = 900.0;

}  // namespace

std::pair<QString, QString> MirnArch::dueTodayOfferCopy(Date day, const platform::Calendar& calendar)
{
    const DueTodayDragOffer offer = DueTodayDragOffer::make(QString(), day, calendar);
    return {offer.primaryCopy, offer.deadlineCopy};
}

std::optional<DragAdvisoryDecision> MirnArch::dragAdvisoryDecision(const DragCommitFeedback& feedback)
{
    // Running past the edge outranks an earlier opening, since this returns first. With the edge
    // at 18:00, a 90-minute block landing at 17:00 ends at 18:30 and is offered 16:30; one ending
    // exactly at the edge passes.
    if (feedback.edge && feedback.landedStart + feedback.duration > *feedback.edge) {
        return DragAdvisoryDecision{DragAdvisoryIdentity{feedback.taskID, feedback.landedStart, DragAdvisoryReason::outsideDay},
                                    QStringLiteral("This rests beyond the daylight edge."),
                                    DragAdvisoryAction{QStringLiteral("Move inside the day"), *feedback.edge - feedback.duration}};
    }
    for (const ScheduledBlockRef& block : feedback.placedDay) {
        if (block->taskID() != feedback.taskID)
            continue;
        if (block->scheduledTime() < feedback.landedStart - kEarlierOpeningSeconds) {
            return DragAdvisoryDecision{
                DragAdvisoryIdentity{feedback.taskID, feedback.landedStart, DragAdvisoryReason::laterThanOpening},
                QStringLiteral("An earlier opening is still clear."),
                DragAdvisoryAction{QStringLiteral("Move earlier"), block->scheduledTime()}};
        }
        break;  // only the task's first block in the placed day is asked
    }
    return std::nullopt;
}

void MirnArch::giveDragCommitFeedback(const DragCommitFeedback& feedback)
{
    const platform::Calendar current = calendar();
    const bool pastEdge = feedback.edge && feedback.landedStart + feedback.duration > *feedback.edge;
    schedulingLogger().notice("drag-commit: displaced=%{public}ld requested=%{public}ldm landed=%{public}ldm pastEdge=%{bool,public}d",
                              static_cast<qint64>(feedback.displacedCount), feedbackMinutesIntoDay(feedback.requestedStart, current),
                              feedbackMinutesIntoDay(feedback.landedStart, current), pastEdge);
    // Both branches set the offer, so one left from an earlier drop does not outlive this one.
    if (feedback.dueOnSourceDay) {
        const auto [primary, deadline] = dueTodayOfferCopy(feedback.targetDayStart, current);
        setDueTodayDragOffer(DueTodayDragOffer{feedback.taskID, feedback.targetDayStart, primary, deadline});
    } else
        setDueTodayDragOffer(std::nullopt);
    // An empty decision is passed on too, with the task's ID.
    recordDragAdvisory(dragAdvisoryDecision(feedback), feedback.taskID);
}

}  // namespace mirn
