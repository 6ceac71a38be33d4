/*
 * Runs a task block's drag across the week grid from grab to commit, and the card that flies
 * between days afterwards. beginCarry opens the drag, updateCarry turns pointer positions into a
 * legal start time, and endCarry fixes day and time and posts the preview, which dropCarry checks
 * and commitDrop posts on to the model. The card has its own state and timers, so it can outlive
 * the drag. It goes once the grid has confirmed the landing and the put-down has finished, or when
 * a fallback timer fires; a refused commit flies it back first.
 */
#include "ui/schedule/WeekTaskDragCoordinator.h"

#include "platform/Logger.h"
#include "platform/Timing.h"
#include "state/MirnArch.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"
#include "ui/schedule/WeekGeometry.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

const platform::Logger& quillLogger()
{
    static const platform::Logger logger(QStringLiteral("Quill"));
    return logger;
}

QString shortTaskID(const QString& taskID)
{
    return taskID.left(8);
}

// Thirty minutes in seconds, used when neither the carried block nor its preview gives a duration.
constexpr double kCarryDefaultDuration = 1800;
// Half of the five-minute snap step, in seconds. A start pushed from 9:30 to 9:45 is 900 seconds
// off and counts as blocked.
constexpr double kBlockedSeconds = 150;
// The put-down starts after 0.34 seconds and counts as done 0.30 later, so a confirmed card stays
// about 0.64 seconds at least. The fallback has to stay longer than that sum, or it would cut the
// landing short.
constexpr double kPutDownDelay = 0.34;
constexpr double kPutDownSettle = 0.30;
constexpr double kFallbackDelay = 2.5;
constexpr double kReturnRemoval = 0.55;

}  // namespace

WeekTaskDragCoordinator::WeekTaskDragCoordinator(MirnArch& arch, platform::Clock& clock, QObject* parent)
    : QObject(parent), arch_(arch), clock_(clock), x_(new MotionValue(0, this)), y_(new MotionValue(0, this)),
      w_(new MotionValue(0, this)), h_(new MotionValue(0, this)), lift_(new MotionValue(0, this))
{
    for (MotionValue* value : {x_, y_, w_, h_, lift_})
        connect(value, &MotionValue::valueChanged, this, &WeekTaskDragCoordinator::changed);
}

WeekTaskDragCoordinator::~WeekTaskDragCoordinator()
{
    cancelTimer(travelPutDownTask_);
    cancelTimer(travelFallbackTask_);
    cancelTimer(travelMarkTask_);
}

// Empties the optional as well as cancelling, so a second call does nothing. Timer callbacks reset
// their own optional first, as their id is spent once they run.
void WeekTaskDragCoordinator::cancelTimer(std::optional<platform::Clock::TimerId>& timer)
{
    if (timer)
        clock_.cancel(*timer);
    timer.reset();
}

// ---- The carry

void WeekTaskDragCoordinator::beginCarry(const ScheduledBlock& block, platform::Date day)
{
    if (travelingCard_)
        cancelTravel();
    const platform::Calendar calendar = arch_.calendar();
    const platform::Date dayStart = calendar.startOfDay(day);
    std::optional<DragSchedulePreview> preview = arch_.dragPreview(block.taskID(), dayStart);
    // Without a preview from the model, the block's own time and length stand in, with the length
    // raised to at least five minutes.
    if (!preview)
        preview = DragSchedulePreview{block.taskID(), dayStart, block.scheduledTime(), std::max(block.duration(), 300.0),
                                      false, {}};
    const bool wasLocked = block.isLockedToTime;
    // Pairs with resumeSuspendedLock in resetDrag. A new way out of the carry has to go through
    // there, or the lock stays suspended.
    if (wasLocked)
        arch_.suspendLock(block.taskID());
    quillLogger().notice("carry-begin: task=%{public}s wasLocked=%{bool,public}d", shortTaskID(block.taskID()), wasLocked);

    QString title = block.taskTitle.value_or(QString());
    std::optional<QColor> color;
    // Searched even when the block has a title, because the list colour comes from the task. The
    // block's title wins over the task's.
    for (const UnifiedTask& task : arch_.unifiedTasks()) {
        if (task.id() != block.taskID())
            continue;
        if (title.isEmpty())
            title = task.title();
        color = arch_.listColor(*task.reminder());
        break;
    }
    if (title.isEmpty())
        title = QStringLiteral("Task");
    dragState_ = DragState{block.taskID(), title, dayStart, color.value_or(MirnPalette::gold.resolve(false)),
                           block.scheduledTime()};
    targetDay_ = dayStart;
    optimisticPreview_ = preview;
    realPreview_.reset();
    // Empty until updateCarry runs, so a release without any movement finds no landing and
    // endCarry drops the carry.
    lockedStartTime_.reset();
    carriedTaskID_ = block.taskID();
    // Kept beside the task id so isCarried can tell this block from another one of the same task.
    carriedOccurrenceTime_ = block.scheduledTime();
    carriedBlockDuration_ = block.duration();
    carryTranslation_ = QSizeF();
    wasBlockedInCarry_ = false;
    Q_EMIT changed();
}

void WeekTaskDragCoordinator::updateCarry(const GestureValue& value, int startHour, int endHour, const DayAtX& dayAtX,
                                          const OccupiedIntervals& occupiedIntervals, double hourHeight)
{
    if (!carriedTaskID_)
        return;
    const platform::Calendar calendar = arch_.calendar();
    double duration = kCarryDefaultDuration;
    if (carriedBlockDuration_)
        duration = *carriedBlockDuration_;
    else if (optimisticPreview_)
        duration = optimisticPreview_->duration;

    const platform::Date candidateDay = dayAtX(value.location.x());
    if (!targetDay_ || !calendar.isSameDay(*targetDay_, candidateDay))
        targetDay_ = candidateDay;
    const platform::Date dayStart = calendar.startOfDay(candidateDay);
    const platform::Date windowStart = calendar.addingMinutes(startHour * 60, dayStart);
    const platform::Date windowEnd = calendar.addingMinutes(endHour * 60, dayStart);
    const std::vector<DateInterval> occupied = occupiedIntervals(candidateDay);

    const platform::Date anchor = dragState_ ? dragState_->sourceScheduledTime : clock_.now();
    const double blockTop = weekYOffset(anchor, startHour, hourHeight, calendar);
    // How far below the block's top the pointer took hold, measured at the source time because
    // that is where the drag started. Subtracting it keeps the held point under the pointer
    // instead of jumping the top edge there. It is limited to the block's height.
    const double grabbed = value.startLocation.y() - blockTop;
    const double blockHeight = std::max(1.0, duration / 3600.0 * hourHeight);
    const double grab = grabbed <= 0 ? 0.0 : std::min(grabbed, blockHeight);

    // With an hourHeight of 60, a pointer at 100 and a grab of 12, this gives 88 minutes, which
    // snaps to 90 below. With a startHour of 8 the raw start is then 9:30.
    double minutes = (value.location.y() - grab) / hourHeight * 60.0;
    // Written as a negated test so that NaN, as from zero divided by a zero hourHeight, ends at 0
    // just as negative values do.
    if (!(minutes >= 0)) {
        minutes = 0;
    } else {
        double span = (endHour - startHour) * 60.0;
        if (span < 60)
            span = 0;
        minutes = std::min(minutes, span);
    }
    const double snapped = std::round(minutes / 5.0) * 5.0;
    const platform::Date raw = dayStart + (startHour * 60.0 + snapped) * 60.0;
    // Once today's window has opened, the floor is the current time, so snappedLanding gets a
    // lower bound that moves with the clock.
    const platform::Date floor = std::max(windowStart, clock_.now());
    const platform::Date legal = MirnArch::snappedLanding(raw, floor, windowEnd, occupied, duration);

    carryTranslation_ = value.translation;
    lockedStartTime_ = legal;
    // Linux has no haptic device; the blocked stretch is still tracked, once per stretch.
    wasBlockedInCarry_ = std::abs(legal - raw) > kBlockedSeconds;
    Q_EMIT changed();
}

// Settles a release. A drop on the same day makes no card and stays marked as carried until
// dropCarry. A drop on another day hands over to a flying card, or just clears the carry when
// there is no block or motion is reduced. dragState_ is kept in each of these cases, because the
// posted preview still needs it.
void WeekTaskDragCoordinator::endCarry(int startHour, int columnIndex, const ScheduledBlockRef& block, bool reduceMotion,
                                       double hourHeight, double dayWidth, const QRectF& blockFrame)
{
    if (!carriedTaskID_) {
        quillLogger().notice("carry-end: stray-release");
        return;
    }
    if (!dragState_ || !lockedStartTime_) {
        const QString id = dragState_ ? dragState_->taskID : carriedTaskID_.value_or(QStringLiteral("?"));
        quillLogger().notice("carry-end: no-legal-slot task=%{public}s", shortTaskID(id));
        carriedTaskID_.reset();
        carriedOccurrenceTime_.reset();
        carryTranslation_ = QSizeF();
        resetDrag();
        return;
    }
    const DragState state = *dragState_;
    quillLogger().notice("carry-end: release task=%{public}s", shortTaskID(state.taskID));
    const platform::Calendar calendar = arch_.calendar();
    const platform::Date destination = targetDay_.value_or(state.sourceDay);
    const platform::Date lockedStart = *lockedStartTime_;
    if (!calendar.isSameDay(destination, state.sourceDay)) {
        if (!block || reduceMotion) {
            carriedTaskID_.reset();
            carriedOccurrenceTime_.reset();
            carryTranslation_ = QSizeF();
        } else {
            startTravel(state, destination, lockedStart, *block, columnIndex, dayWidth, blockFrame, startHour, hourHeight);
        }
    }
    Q_EMIT changed();
    QPointer<WeekTaskDragCoordinator> self(this);
    // Day and time are captured by value, so later pointer moves can't alter the drop. The
    // QPointer is tested again after the model call, in case that call led to this object being
    // destroyed.
    platform::postTo(this, [self, taskID = state.taskID, destination, lockedStart] {
        if (!self)
            return;
        const std::optional<DragSchedulePreview> preview = self->arch_.previewWeekDrag(taskID, destination);
        if (self)
            self->dropCarry(taskID, preview, destination, lockedStart);
    });
}

void WeekTaskDragCoordinator::dropCarry(const QString& taskID, const std::optional<DragSchedulePreview>& preview,
                                        platform::Date day, platform::Date lockedStart)
{
    // The call arrives by post, so the drag may have been reset or replaced by another task's in
    // the meantime.
    if (!dragState_ || dragState_->taskID != taskID)
        return;
    const auto holdsTask = [&](const DragSchedulePreview& candidate) {
        return std::any_of(candidate.blocks.begin(), candidate.blocks.end(),
                           [&](const ScheduledBlockRef& block) { return block && block->taskID() == taskID; });
    };
    std::optional<DragSchedulePreview> usable;
    // A preview that lacks the task leaves nothing to commit, so it is treated like a missing one
    // and the model is asked for an advisory preview at the released time.
    if (preview && holdsTask(*preview))
        usable = preview;
    else
        usable = arch_.advisoryPreviewBlocks(taskID, day, lockedStart);
    if (!usable) {
        quillLogger().notice("carry-abort: drop-no-preview task=%{public}s", shortTaskID(taskID));
        resetDrag();
        return;
    }
    realPreview_ = usable;
    // Put back to the values of the release, since updateCarry may have changed them while a
    // same-day drop was waiting.
    targetDay_ = day;
    lockedStartTime_ = lockedStart;
    carriedTaskID_.reset();
    carriedOccurrenceTime_.reset();
    carryTranslation_ = QSizeF();
    Q_EMIT changed();
    commitDrop();
}

void WeekTaskDragCoordinator::commitDrop()
{
    if (!dragState_)
        return;
    const DragState state = *dragState_;
    // dropCarry has just set these, but the changed signal it emits in between can run code that
    // resets the drag, so they are checked again.
    const bool ready = targetDay_ && realPreview_
        && std::any_of(realPreview_->blocks.begin(), realPreview_->blocks.end(),
                       [&](const ScheduledBlockRef& block) { return block && block->taskID() == state.taskID; });
    if (!ready) {
        quillLogger().notice("carry-abort: commit-unready task=%{public}s", shortTaskID(state.taskID));
        resetDrag();
        return;
    }
    // The released time wins; only without one does the task's first block in the preview decide.
    std::optional<platform::Date> landing = lockedStartTime_;
    if (!landing) {
        for (const ScheduledBlockRef& block : realPreview_->blocks) {
            if (block && block->taskID() == state.taskID) {
                landing = block->scheduledTime();
                break;
            }
        }
    }
    QPointer<WeekTaskDragCoordinator> self(this);
    // Copies go with the post, because the members may be cleared before it runs. Through the
    // callback the model reports the time it settled on, which becomes the card's expected
    // landing.
    platform::postTo(this, [self, state, target = *targetDay_, preview = *realPreview_, landing] {
        if (!self)
            return;
        const bool succeeded = self->arch_.commitWeekDrag(
            state.taskID, state.sourceDay, target, preview, landing, state.sourceScheduledTime,
            [self, state](platform::Date landed) {
                if (self)
                    self->retargetTravelingCard(landed, state);
            });
        if (self)
            self->finishCommit(succeeded, state);
    });
}

// Both outcomes reset the drag, but only a refusal touches the card. After a success it flies on
// until the grid confirms it or the fallback fires.
void WeekTaskDragCoordinator::finishCommit(bool succeeded, const DragState& dragState)
{
    if (!succeeded) {
        quillLogger().notice("carry-abort: commit-refused task=%{public}s", shortTaskID(dragState.taskID));
        returnTravelingCard();
    }
    resetDrag();
}

// Clears the drag but leaves a travelling card alone, since the card's own timers end it.
void WeekTaskDragCoordinator::resetDrag()
{
    // A carry that moved nothing leaves the block pinned as it was (a commit has taken the lock over).
    arch_.resumeSuspendedLock();
    dragState_.reset();
    optimisticPreview_.reset();
    realPreview_.reset();
    lockedStartTime_.reset();
    targetDay_.reset();
    carriedTaskID_.reset();
    carriedOccurrenceTime_.reset();
    carriedBlockDuration_.reset();
    carryTranslation_ = QSizeF();
    Q_EMIT changed();
}

bool WeekTaskDragCoordinator::isCarried(const ScheduledBlock& block, platform::Date columnDay) const
{
    if (!carriedTaskID_ || *carriedTaskID_ != block.taskID() || !carriedOccurrenceTime_
        || *carriedOccurrenceTime_ != block.scheduledTime() || !dragState_)
        return false;
    return arch_.calendar().isSameDay(dragState_->sourceDay, columnDay);
}

bool WeekTaskDragCoordinator::isHiddenForTravel(const ScheduledBlock& block, platform::Date columnDay) const
{
    if (!travelingCard_ || travelingCard_->taskID != block.taskID())
        return false;
    const platform::Calendar calendar = arch_.calendar();
    // The grid's block is hidden at both ends while the card stands in for it: at the old time in
    // the source column and at landedStart in the destination. The one-second tolerance absorbs
    // small differences between the stored times.
    const bool source = calendar.isSameDay(travelingCard_->sourceDay, columnDay)
        && std::abs(travelingCard_->sourceOccurrenceTime - block.scheduledTime()) < 1.0;
    const bool destination = calendar.isSameDay(travelingCard_->destinationDay, columnDay)
        && std::abs(travelingCard_->landedStart - block.scheduledTime()) < 1.0;
    return source || destination;
}

// ---- The traveling card

QRectF WeekTaskDragCoordinator::travelDisplayRect() const
{
    // The animated values of this moment; travelOrigin_ and travelSize_ already hold the target
    // during a flight.
    return {x_->value(), y_->value(), w_->value(), h_->value()};
}

double WeekTaskDragCoordinator::travelLift() const
{
    return lift_->value();
}

// Records the target at once, then springs towards it or jumps there. The spring settings are
// ignored when animated is false.
void WeekTaskDragCoordinator::moveCardTo(const QPointF& origin, const QSizeF& size, bool animated, double response,
                                         double damping)
{
    travelOrigin_ = origin;
    travelSize_ = size;
    if (animated) {
        const Animation spring = Animation::spring(response, damping);
        x_->animateTo(origin.x(), spring);
        y_->animateTo(origin.y(), spring);
        w_->animateTo(size.width(), spring);
        h_->animateTo(size.height(), spring);
    } else {
        x_->setValue(origin.x());
        y_->setValue(origin.y());
        w_->setValue(size.width());
        h_->setValue(size.height());
    }
}

void WeekTaskDragCoordinator::setLifted(bool lifted, double response, double damping)
{
    travelLifted_ = lifted;
    if (response > 0)
        lift_->animateTo(lifted ? 1 : 0, Animation::spring(response, damping));
    else
        lift_->setValue(lifted ? 1 : 0);
}

void WeekTaskDragCoordinator::startTravel(const DragState& state, platform::Date destination, platform::Date landingStart,
                                          const ScheduledBlock& block, int sourceColumnIndex, double dayWidth,
                                          const QRectF& frame, int startHour, double hourHeight)
{
    const platform::Calendar calendar = arch_.calendar();
    // Negative for an earlier day: from column 4 to two days before gives -2, so the card aims at
    // column 2.
    const int days = calendar.daysBetween(state.sourceDay, destination);
    // The translation starts the card where the block was let go, so it has to be read before it
    // is cleared further down.
    const QPointF sourceOrigin(sourceColumnIndex * dayWidth + frame.x() + carryTranslation_.width(),
                               frame.y() + carryTranslation_.height());
    const QPointF to((sourceColumnIndex + days) * dayWidth + frame.x(),
                     weekYOffset(landingStart, startHour, hourHeight, calendar));
    // A copy, so giving the card its landing time leaves the block passed in unchanged.
    ScheduledBlockRef card = block.copy();
    card->setScheduledTime(landingStart);
    if (travelingCard_)
        cancelTravel();
    travelingCard_ = TravelingCard{state.taskID, state.sourceScheduledTime, state.sourceDay, destination, landingStart,
                                   card, sourceOrigin, false};
    // Placed without animation, so the flight springs from the release point and not from where
    // the last card stood.
    moveCardTo(sourceOrigin, frame.size(), false, 0, 0);
    setLifted(true, 0, 0);
    travelDestinationConfirmed_ = false;
    travelPutDownDone_ = false;
    carriedTaskID_.reset();
    carriedOccurrenceTime_.reset();
    carryTranslation_ = QSizeF();
    Q_EMIT changed();

    QPointer<WeekTaskDragCoordinator> self(this);
    platform::postTo(this, [self, taskID = state.taskID, to] {
        if (self)
            self->flyTravelingCard(taskID, to);
    });
    schedulePutDown(state.taskID);
    scheduleFallback(kFallbackDelay);
}

// Flies a card between two given points without a carry. The block must not be null and is changed
// in place, here and later by retargetTravelingCard or returnTravelingCard, so callers need to
// pass one whose time may change.
void WeekTaskDragCoordinator::beginPutBackTravel(const QString& taskID, platform::Date sourceOccurrenceTime,
                                                 platform::Date sourceDay, platform::Date destinationDay,
                                                 platform::Date landedStart, const QPointF& from, const QPointF& to,
                                                 const QSizeF& size, const ScheduledBlockRef& block)
{
    block->setScheduledTime(landedStart);
    const platform::Calendar calendar = arch_.calendar();
    if (travelingCard_)
        cancelTravel();
    travelingCard_ = TravelingCard{taskID, sourceOccurrenceTime, calendar.startOfDay(sourceDay),
                                   calendar.startOfDay(destinationDay), landedStart, block, from, false};
    moveCardTo(from, size, false, 0, 0);
    setLifted(true, 0, 0);
    travelDestinationConfirmed_ = false;
    travelPutDownDone_ = false;
    Q_EMIT changed();
    QPointer<WeekTaskDragCoordinator> self(this);
    platform::postTo(this, [self, taskID, to] {
        if (self)
            self->flyTravelingCard(taskID, to);
    });
    schedulePutDown(taskID);
    scheduleFallback(kFallbackDelay);
}

void WeekTaskDragCoordinator::schedulePutDown(const QString& taskID)
{
    cancelTimer(travelPutDownTask_);
    travelPutDownTask_ = clock_.scheduleAfter(kPutDownDelay, this, [this, taskID] {
        travelPutDownTask_.reset();
        putDownTravelingCard(taskID);
    });
}

// Ends the card even if the grid never confirms it. Scheduling again replaces the earlier
// deadline.
void WeekTaskDragCoordinator::scheduleFallback(double seconds)
{
    cancelTimer(travelFallbackTask_);
    travelFallbackTask_ = clock_.scheduleAfter(seconds, this, [this] {
        travelFallbackTask_.reset();
        cancelTravel();
    });
}

void WeekTaskDragCoordinator::flyTravelingCard(const QString& taskID, const QPointF& to)
{
    // A post can outlast its card, so it has no effect on another task's card or on one already
    // returning.
    if (!travelingCard_ || travelingCard_->taskID != taskID || travelingCard_->returning)
        return;
    moveCardTo(to, travelSize_, true, 0.45, 0.78);
    Q_EMIT changed();
}

void WeekTaskDragCoordinator::putDownTravelingCard(const QString& taskID)
{
    if (!travelingCard_ || travelingCard_->taskID != taskID || travelingCard_->returning)
        return;
    setLifted(false, 0.24, 0.82);
    Q_EMIT changed();
    cancelTimer(travelMarkTask_);
    travelMarkTask_ = clock_.scheduleAfter(kPutDownSettle, this, [this, taskID] {
        travelMarkTask_.reset();
        markTravelPutDown(taskID);
    });
}

void WeekTaskDragCoordinator::markTravelPutDown(const QString& taskID)
{
    if (!travelingCard_ || travelingCard_->taskID != taskID || travelingCard_->returning)
        return;
    // One half of the finish. confirmDestination sets the other, in either order, and whichever
    // comes second removes the card.
    travelPutDownDone_ = true;
    completeTravelIfReady();
}

void WeekTaskDragCoordinator::setTravelFrame(const QPointF& origin, const QSizeF& size)
{
    moveCardTo(origin, size, true, 0.45, 0.78);
    Q_EMIT changed();
}

void WeekTaskDragCoordinator::confirmDestination(const ScheduledBlock& block, platform::Date columnDay,
                                                 const QRectF& gridFrame)
{
    if (!travelingCard_ || travelingCard_->returning || travelingCard_->taskID != block.taskID())
        return;
    // The expected start must match to within a second. If the commit moved a drop from 9:30 to
    // 9:45, retargetTravelingCard has to run first, or the block at 9:45 is not taken as the
    // landing.
    if (!arch_.calendar().isSameDay(travelingCard_->destinationDay, columnDay)
        || !(std::abs(travelingCard_->landedStart - block.scheduledTime()) < 1.0))
        return;
    travelDestinationConfirmed_ = true;
    // Aims the card at the frame the grid reports, replacing the target set when the flight began.
    setTravelFrame(gridFrame.topLeft(), gridFrame.size());
    completeTravelIfReady();
}

void WeekTaskDragCoordinator::completeTravelIfReady()
{
    if (travelingCard_ && travelDestinationConfirmed_ && travelPutDownDone_ && !travelingCard_->returning)
        cancelTravel();
}

void WeekTaskDragCoordinator::retargetTravelingCard(platform::Date landedStart, const DragState& state)
{
    if (!travelingCard_ || travelingCard_->taskID != state.taskID || travelingCard_->returning)
        return;
    // Changes only the expected time; the flight's path is corrected later, when
    // confirmDestination matches.
    travelingCard_->landedStart = landedStart;
    if (travelingCard_->block)
        travelingCard_->block->setScheduledTime(landedStart);
    Q_EMIT changed();
}

void WeekTaskDragCoordinator::returnTravelingCard()
{
    if (!travelingCard_ || travelingCard_->returning)
        return;
    // Set first, since the fly, put-down, mark and confirm steps all quit on it and so can't pull
    // the card off its way back.
    travelingCard_->returning = true;
    if (travelingCard_->block)
        travelingCard_->block->setScheduledTime(travelingCard_->sourceOccurrenceTime);
    cancelTimer(travelPutDownTask_);
    moveCardTo(travelingCard_->sourceOrigin, travelSize_, true, 0.5, 0.68);
    setLifted(false, 0.5, 0.68);
    // Replaces the outbound flight's deadline, so the card is removed 0.55 seconds into its
    // return.
    scheduleFallback(kReturnRemoval);
    Q_EMIT changed();
}

void WeekTaskDragCoordinator::cancelTravel()
{
    // Stopped before the card is checked, so neither timer stays pending after this call even when
    // there is no card.
    cancelTimer(travelPutDownTask_);
    cancelTimer(travelFallbackTask_);
    if (!travelingCard_)
        return;
    endTravel();
    travelDestinationConfirmed_ = false;
    travelPutDownDone_ = false;
    Q_EMIT changed();
}

void WeekTaskDragCoordinator::endTravel()
{
    travelingCard_.reset();
    travelLifted_ = false;
    // No card is left to lower, so the lift goes straight to 0 without a spring.
    lift_->setValue(0);
    Q_EMIT changed();
}

}  // namespace mirn
