#pragma once

#include "model/AvailabilityGrid.h"
#include "platform/Calendar.h"

#include <QPointF>
#include <QString>
#include <functional>
#include <optional>

namespace mirn {

// What the hours grid does with the pointer, without a window: maps points of the paint field to
// cells, turns a drag into a stroke (paint with the chosen brush from an empty square, rub out from a
// painted one), previews the stroke while it lasts, commits it on release, and hands the whole week
// to `onSave` after every edit. The settings week page and onboarding share it.
class AvailabilityGridPainter {
public:
    static constexpr double kRowHeight = 12.0;
    using SaveHandler = std::function<void(const WeeklyAvailability&)>;

    AvailabilityGridPainter(WeeklyAvailability week, const platform::Calendar& calendar, SaveHandler onSave);

    const AvailabilityGrid& grid() const { return grid_; }
    const WeeklyAvailability& week() const { return grid_.week; }
    AvailabilityBrush brush() const { return brush_; }
    void setBrush(AvailabilityBrush brush) { brush_ = brush; }
    // The drag in progress; outside a drag the action is erase and there are no cells.
    const AvailabilityPaintSession& session() const { return session_; }

    // The paint field's laid-out width; until the first layout it counts as 1.
    void setFieldWidth(double width) { fieldWidth_ = width; }
    double fieldWidth() const { return fieldWidth_; }
    qint64 rowCount() const { return AvailabilityGrid::rowCount(grid_.week); }
    double fieldHeight() const { return static_cast<double>(rowCount()) * kRowHeight; }

    // The cell under a point of the field; points outside it take the nearest edge cell.
    AvailabilityCell cellAt(QPointF point) const;
    // The minutes from the weekday's midnight that a row covers: [start, end).
    static std::pair<qint64, qint64> minutesOf(qint64 slot) { return {slot * 30, slot * 30 + 30}; }

    // The stroke from the drag's start to where the pointer is now; the week does not change yet.
    void updateSession(QPointF start, QPointF current);
    // The stroke once more from the final points, applied to the week, then saved.
    void commitDrag(QPointF start, QPointF end);
    // A drag that ends without release (the pointer grab lost): nothing changes.
    void cancelDrag() { session_ = {}; }
    // The person's waking hours as minutes from midnight, [wake, bed); the bed minute may pass 24 hours.
    using WakingMinutes = std::function<std::pair<qint64, qint64>()>;
    void setWakingMinutes(WakingMinutes waking) { waking_ = std::move(waking); }
    // The day name: a day with anything painted is cleared; an empty one opens for the waking hours
    // (the whole day when they are not known).
    void toggleDay(qint64 column);
    // The hour label: takes the hour across the week, or clears it when it is fully painted.
    void toggleHour(qint64 hour);

    // A square as the field shows it: the stroke's preview over the week's own state.
    AvailabilityCellFill shownFill(qint64 column, qint64 slot) const;

    // "12 AM", "1 PM"; past midnight the morning labels repeat.
    static QString hourLabel(qint64 hour);
    // The short weekday name of the day a column shows.
    QString dayLabel(qint64 column) const;

private:
    void saveIfEdited();

    AvailabilityGrid grid_;
    AvailabilityBrush brush_ = AvailabilityBrush::open;
    AvailabilityPaintSession session_;
    double fieldWidth_ = 0.0;
    SaveHandler onSave_;
    WakingMinutes waking_;
};

}  // namespace mirn
