/*
 * Turns pointer positions into edits of a week held as half-hour squares, seven columns wide. A
 * drag keeps its stroke in session_, which shownFill lays over the grid, and the grid itself
 * changes only in commitDrag or the two toggles. Those three end in saveIfEdited, which passes the
 * whole week to the handler. setFieldWidth has to follow the real layout, since the column under a
 * point is worked out from it.
 */
#include "ui/kit/AvailabilityGridPainter.h"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <set>

namespace mirn {

AvailabilityGridPainter::AvailabilityGridPainter(WeeklyAvailability week, const platform::Calendar& calendar, SaveHandler onSave)
    : grid_(std::move(week), calendar), onSave_(std::move(onSave))
{
}

AvailabilityCell AvailabilityGridPainter::cellAt(QPointF point) const
{
    const double width = fieldWidth_ > 0 ? fieldWidth_ : 1.0;
    const double columnWidth = width / 7.0;
    // Truncation toward zero, then into the grid.
    const auto column = static_cast<qint64>(std::trunc(point.x() / columnWidth));
    // With a field 700 wide, the point (250, 30) gives column 2 and slot 2. A drag that leaves the
    // field keeps painting along its edge.
    const auto slot = static_cast<qint64>(std::trunc(point.y() / kRowHeight));
    return {std::clamp<qint64>(column, 0, 6), std::clamp<qint64>(slot, 0, rowCount() - 1)};
}

void AvailabilityGridPainter::updateSession(QPointF start, QPointF current)
{
    // The action is chosen again on each move, yet it holds for the whole drag because the grid
    // under the starting square does not change before the commit.
    const AvailabilityCell from = cellAt(start);
    const AvailabilityCell to = cellAt(current);
    // A stroke that starts on a painted square rubs out, whichever brush is chosen.
    const AvailabilityPaintAction action = grid_.fill(from.column, from.slot) == AvailabilityCellFill::none
                                               ? AvailabilityPaintAction::paint(brush_)
                                               : AvailabilityPaintAction::erase();
    session_ = {action, grid_.dragCells(from, to, action)};
}

void AvailabilityGridPainter::commitDrag(QPointF start, QPointF end)
{
    updateSession(start, end);
    const AvailabilityPaintSession stroke = session_;
    // The preview ends before the grid changes, so the save handler already sees no drag in
    // progress.
    session_ = {};
    if (!stroke.cells.empty())
        grid_.apply(stroke.action, stroke.cells);
    saveIfEdited();
}

void AvailabilityGridPainter::toggleDay(qint64 column)
{
    const qint64 rows = rowCount();
    std::set<AvailabilityCell> painted;
    for (qint64 slot = 0; slot < rows; ++slot) {
        if (grid_.fill(column, slot) != AvailabilityCellFill::none)
            painted.insert({column, slot});
    }
    if (!painted.empty()) {
        grid_.apply(AvailabilityPaintAction::erase(), painted);
    } else {
        // Waking at 7:10 is minute 430 and gives first = 15, the 7:30 row; bed at 22:45 is minute
        // 1365 and gives end = 45, so the last row ends at 22:30. Hours that leave no whole row
        // open the entire day.
        qint64 first = 0;
        qint64 end = rows;
        if (waking_) {
            const auto [wake, bed] = waking_();
            // Whole rows inside the waking hours: a half-hour cut short by waking or bed is left out.
            first = std::clamp<qint64>((wake + 29) / 30, 0, rows);
            end = std::clamp<qint64>(bed / 30, first, rows);
            if (end <= first) {
                first = 0;
                end = rows;
            }
        }
        std::set<AvailabilityCell> cells;
        for (qint64 slot = first; slot < end; ++slot)
            cells.insert({column, slot});
        grid_.apply(AvailabilityPaintAction::paint(AvailabilityBrush::open), cells);
    }
    saveIfEdited();
}

void AvailabilityGridPainter::toggleHour(qint64 hour)
{
    grid_.toggleHour(hour);
    saveIfEdited();
}

AvailabilityCellFill AvailabilityGridPainter::shownFill(qint64 column, qint64 slot) const
{
    if (session_.cells.contains({column, slot})) {
        if (session_.action.kind == AvailabilityPaintAction::Kind::erase)
            return AvailabilityCellFill::none;
        return session_.action.brush == AvailabilityBrush::open ? AvailabilityCellFill::open : AvailabilityCellFill::stretch;
    }
    return grid_.fill(column, slot);
}

QString AvailabilityGridPainter::hourLabel(qint64 hour)
{
    // The second modulo brings negative hours into range: -1 becomes 23, shown as 11 PM, and 24
    // becomes 12 AM.
    const qint64 h = ((hour % 24) + 24) % 24;
    const qint64 shown = h % 12 == 0 ? 12 : h % 12;
    return QStringLiteral("%1 %2").arg(shown).arg(h < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
}

QString AvailabilityGridPainter::dayLabel(qint64 column) const
{
    // The grid's order decides which weekday a column shows, with 0 for Sunday. The name is US
    // English whatever the system locale.
    const qint64 weekdayIndex = grid_.order()[static_cast<std::size_t>(std::clamp<qint64>(column, 0, 6))];
    // Qt counts Monday as 1 and Sunday as 7.
    const int qtDay = weekdayIndex == 0 ? 7 : static_cast<int>(weekdayIndex);
    return QLocale(QLocale::English, QLocale::UnitedStates).dayName(qtDay, QLocale::ShortFormat);
}

void AvailabilityGridPainter::saveIfEdited()
{
    if (grid_.hasEdits && onSave_)
        onSave_(grid_.week);
}

}  // namespace mirn
