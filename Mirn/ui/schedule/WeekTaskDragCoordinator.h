#pragma once

#include "model/DateInterval.h"
#include "model/ScheduledBlock.h"
#include "platform/Clock.h"
#include "platform/Date.h"
#include "state/OfferRecords.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace mirn {

class MirnArch;
class MotionValue;

// Carries one task block of the week grid to another time or day: the legal 5-minute start under the
// pointer while it moves, the placement and commit through the central state on release, and the
// card that travels to another day's column (or back, when the commit is refused). Positions are in
// the grid's content space: column i begins at x = i × dayWidth, y = 0 at the grid's start hour.
class WeekTaskDragCoordinator final : public QObject {
    Q_OBJECT
public:
    struct DragState {
        QString taskID;
        QString taskTitle;
        platform::Date sourceDay;
        QColor listColor;
        platform::Date sourceScheduledTime;
    };
    // One pointer position of a drag gesture, in content coordinates.
    struct GestureValue {
        QPointF location;
        QPointF startLocation;
        QSizeF translation;
    };
    struct TravelingCard {
        QString taskID;
        platform::Date sourceOccurrenceTime;
        platform::Date sourceDay;
        platform::Date destinationDay;
        platform::Date landedStart;
        ScheduledBlockRef block;
        QPointF sourceOrigin;
        bool returning = false;
    };
    using DayAtX = std::function<platform::Date(double x)>;
    using OccupiedIntervals = std::function<std::vector<DateInterval>(platform::Date day)>;

    WeekTaskDragCoordinator(MirnArch& arch, platform::Clock& clock, QObject* parent = nullptr);
    ~WeekTaskDragCoordinator() override;

    // ---- The carry.
    void beginCarry(const ScheduledBlock& block, platform::Date day);
    void updateCarry(const GestureValue& value, int startHour, int endHour, const DayAtX& dayAtX,
                     const OccupiedIntervals& occupiedIntervals, double hourHeight);
    void endCarry(int startHour, int columnIndex, const ScheduledBlockRef& block, bool reduceMotion, double hourHeight,
                  double dayWidth, const QRectF& blockFrame);
    void dropCarry(const QString& taskID, const std::optional<DragSchedulePreview>& preview, platform::Date day,
                   platform::Date lockedStart);
    void commitDrop();
    void finishCommit(bool succeeded, const DragState& dragState);
    void resetDrag();

    const std::optional<DragState>& dragState() const { return dragState_; }
    const std::optional<DragSchedulePreview>& optimisticPreview() const { return optimisticPreview_; }
    const std::optional<DragSchedulePreview>& realPreview() const { return realPreview_; }
    const std::optional<platform::Date>& lockedStartTime() const { return lockedStartTime_; }
    const std::optional<QString>& carriedTaskID() const { return carriedTaskID_; }
    QSizeF carryTranslation() const { return carryTranslation_; }
    const std::optional<platform::Date>& carriedOccurrenceTime() const { return carriedOccurrenceTime_; }
    const std::optional<double>& carriedBlockDuration() const { return carriedBlockDuration_; }
    const std::optional<platform::Date>& targetDay() const { return targetDay_; }
    bool wasBlockedInCarry() const { return wasBlockedInCarry_; }

    // ---- The traveling card.
    const std::optional<TravelingCard>& travelingCard() const { return travelingCard_; }
    // Where the card is headed (the animation's target) and where it is drawn this frame.
    QPointF travelOrigin() const { return travelOrigin_; }
    QSizeF travelSize() const { return travelSize_; }
    QRectF travelDisplayRect() const;
    bool travelLifted() const { return travelLifted_; }
    // 1 lifted … 0 put down, as drawn this frame.
    double travelLift() const;
    bool travelDestinationConfirmed() const { return travelDestinationConfirmed_; }
    bool travelPutDownDone() const { return travelPutDownDone_; }

    void startTravel(const DragState& state, platform::Date destination, platform::Date landingStart,
                     const ScheduledBlock& block, int sourceColumnIndex, double dayWidth, const QRectF& frame,
                     int startHour, double hourHeight);
    // A card that travels back to where a task is put back (the grid's own moves).
    void beginPutBackTravel(const QString& taskID, platform::Date sourceOccurrenceTime, platform::Date sourceDay,
                            platform::Date destinationDay, platform::Date landedStart, const QPointF& from,
                            const QPointF& to, const QSizeF& size, const ScheduledBlockRef& block);
    void flyTravelingCard(const QString& taskID, const QPointF& to);
    void putDownTravelingCard(const QString& taskID);
    void markTravelPutDown(const QString& taskID);
    void setTravelFrame(const QPointF& origin, const QSizeF& size);
    // A destination column shows a block: confirms the landing when it is the card's block.
    void confirmDestination(const ScheduledBlock& block, platform::Date columnDay, const QRectF& gridFrame);
    void completeTravelIfReady();
    void retargetTravelingCard(platform::Date landedStart, const DragState& state);
    void returnTravelingCard();
    void cancelTravel();
    void endTravel();

    // Whether the block is the carried occurrence drawn in the column of `columnDay`.
    bool isCarried(const ScheduledBlock& block, platform::Date columnDay) const;
    // Whether a traveling card stands for this block (left from it or landing as it).
    bool isHiddenForTravel(const ScheduledBlock& block, platform::Date columnDay) const;

Q_SIGNALS:
    // Any published value changed; the grid redraws.
    void changed();

private:
    void schedulePutDown(const QString& taskID);
    void scheduleFallback(double seconds);
    void cancelTimer(std::optional<platform::Clock::TimerId>& timer);
    void setLifted(bool lifted, double response, double damping);
    void moveCardTo(const QPointF& origin, const QSizeF& size, bool animated, double response, double damping);

    MirnArch& arch_;
    platform::Clock& clock_;

    std::optional<DragState> dragState_;
    std::optional<DragSchedulePreview> optimisticPreview_;
    std::optional<DragSchedulePreview> realPreview_;
    std::optional<platform::Date> lockedStartTime_;
    std::optional<QString> carriedTaskID_;
    QSizeF carryTranslation_;
    std::optional<platform::Date> carriedOccurrenceTime_;
    std::optional<double> carriedBlockDuration_;
    std::optional<platform::Date> targetDay_;
    bool wasBlockedInCarry_ = false;

    std::optional<TravelingCard> travelingCard_;
    QPointF travelOrigin_;
    QSizeF travelSize_;
    bool travelLifted_ = false;
    bool travelDestinationConfirmed_ = false;
    bool travelPutDownDone_ = false;
    std::optional<platform::Clock::TimerId> travelPutDownTask_;
    std::optional<platform::Clock::TimerId> travelFallbackTask_;
    std::optional<platform::Clock::TimerId> travelMarkTask_;
    MotionValue* x_;
    MotionValue* y_;
    MotionValue* w_;
    MotionValue* h_;
    MotionValue* lift_;
};

}  // namespace mirn
