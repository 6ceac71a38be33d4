/*
 * Turns strokes on a grid of half-hour cells into edits of a week's hours. rectangle and dragCells
 * turn a drag into a set of cells; apply groups such a set by column and rebuilds each touched day
 * from its painted slots and its edge. The toggles ask allPainted, which reads the week through
 * fill, whether to erase or paint, and then go through apply as well. Columns are screen
 * positions, which dayIndex translates into weekday indexes using the order set at construction.
 */
#include "model/AvailabilityGrid.h"

#include <algorithm>
#include <map>

namespace mirn {

namespace {

qint64 positiveModulo(qint64 value, qint64 modulus)
{
    // In C++ the remainder takes the sign of the dividend, so -1 % 7 is -1; adding the modulus and
    // reducing again gives 6.
    return ((value % modulus) + modulus) % modulus;
}

}  // namespace

AvailabilityGrid::AvailabilityGrid(WeeklyAvailability initialWeek, const platform::Calendar& calendar) : week(std::move(initialWeek))
{
    // The calendar counts weekdays from 1 and the week from 0. A first weekday of 2 gives first =
    // 1 and the column order 1, 2, 3, 4, 5, 6, 0.
    const qint64 first = positiveModulo(calendar.firstWeekday() - 1, 7);
    for (qint64 i = 0; i < 7; ++i)
        order_[static_cast<std::size_t>(i)] = (first + i) % 7;
}

qint64 AvailabilityGrid::rowCount(const WeeklyAvailability& week)
{
    qint64 latestEnd = 0;
    for (const DayAvailability& day : week.days)
        latestEnd = std::max(latestEnd, day.endMinute);
    // Ends are bounded when read from the store; a week built in code past the day range still gets
    // no more rows than the grid can hold.
    latestEnd = std::min(latestEnd, kLatestDayMinute);
    // Rounds up so that a partly used half-hour still gets a row: an end at 1560 needs 52 rows,
    // one at 1561 needs 53.
    const qint64 rows = (latestEnd + 29) / 30;
    return std::clamp<qint64>(rows, 52, kMaxRowCount);
}

std::size_t AvailabilityGrid::dayIndex(qint64 column) const
{
    return static_cast<std::size_t>(positiveModulo(order_[static_cast<std::size_t>(positiveModulo(column, 7))], 7));
}

AvailabilityCellFill AvailabilityGrid::fill(qint64 column, qint64 slot) const
{
    const DayAvailability& day = week.days[dayIndex(column)];
    if (!day.paintedSlots().contains(slot))
        return AvailabilityCellFill::none;
    // A painted slot on a day without an edge counts as open; with an edge, the edge's own slot is
    // already stretch.
    if (!day.edgeMinute || slot < DayAvailability::slotBoundary(*day.edgeMinute))
        return AvailabilityCellFill::open;
    return AvailabilityCellFill::stretch;
}

bool AvailabilityGrid::allPainted(const std::set<AvailabilityCell>& cells) const
{
    return std::all_of(cells.begin(), cells.end(),
                       [this](const AvailabilityCell& cell) { return fill(cell.column, cell.slot) != AvailabilityCellFill::none; });
}

std::set<AvailabilityCell> AvailabilityGrid::rectangle(AvailabilityCell from, AvailabilityCell to)
{
    // Only the grid's own cells: corners outside it are brought to its border.
    const auto column = [](qint64 value) { return std::clamp<qint64>(value, 0, 6); };
    const auto row = [](qint64 value) { return std::clamp<qint64>(value, 0, kMaxRowCount - 1); };
    std::set<AvailabilityCell> cells;
    // The braced form returns values: the two-argument one would hand back references to temporaries.
    const auto [left, right] = std::minmax({column(from.column), column(to.column)});
    // Sorting the corners lets a drag upwards or to the left give the same cells as the opposite
    // drag.
    const auto [top, bottom] = std::minmax({row(from.slot), row(to.slot)});
    for (qint64 column = left; column <= right; ++column) {
        for (qint64 slot = top; slot <= bottom; ++slot)
            cells.insert({column, slot});
    }
    return cells;
}

std::set<AvailabilityCell> AvailabilityGrid::dragCells(AvailabilityCell from, AvailabilityCell to,
                                                       AvailabilityPaintAction action) const
{
    std::set<AvailabilityCell> cells = rectangle(from, to);
    if (action != AvailabilityPaintAction::paint(AvailabilityBrush::stretch) || cells.empty())
        return cells;
    // The set is ordered by column and then slot, and a rectangle is completely filled, so its
    // first and last cells are the top-left and bottom-right corners.
    const qint64 left = cells.begin()->column;
    const qint64 right = cells.rbegin()->column;
    const qint64 top = cells.begin()->slot;
    const qint64 bottom = cells.rbegin()->slot;
    for (qint64 column = left; column <= right; ++column) {
        const DayAvailability& day = week.days[dayIndex(column)];
        // The end boundary is exclusive, hence the minus one for the last row. If the boundary is
        // slot 40, a stroke over rows 30 to 34 is extended to row 39; a stroke already reaching
        // lower keeps its own bottom.
        const qint64 dayEnd = std::min(DayAvailability::slotBoundary(day.endMinute) - 1, kMaxRowCount - 1);
        for (qint64 slot = top; slot <= std::max(bottom, dayEnd); ++slot)
            cells.insert({column, slot});
    }
    return cells;
}

void AvailabilityGrid::apply(AvailabilityPaintAction action, const std::set<AvailabilityCell>& cells)
{
    if (cells.empty())
        return;
    std::map<qint64, std::set<qint64>> slotsByColumn;
    for (const AvailabilityCell& cell : cells) {
        // The grid has no rows beyond the day range; a cell there paints nothing.
        if (cell.slot >= 0 && cell.slot < kMaxRowCount)
            slotsByColumn[cell.column].insert(cell.slot);
    }
    if (slotsByColumn.empty())
        return;

    for (const auto& [column, stroke] : slotsByColumn) {
        const std::size_t index = dayIndex(column);
        // A copy, because the old day is still needed as input when its place in the week is
        // overwritten below.
        const DayAvailability previous = week.days[index];
        std::set<qint64> painted = previous.paintedSlots();

        // The edge of a closed day is ignored, so painting on such a day starts without one.
        bool hasEdge = previous.edgeMinute && !previous.isClosed();
        qint64 edgeSlot = hasEdge ? DayAvailability::slotBoundary(*previous.edgeMinute) : 0;
        if (action.kind == AvailabilityPaintAction::Kind::erase) {
            for (qint64 slot : stroke)
                painted.erase(slot);
        } else {
            painted.insert(stroke.begin(), stroke.end());
            // With the edge at slot 36, a stretch stroke over 32 to 35 moves it to 32. An open
            // stroke over 34 to 37 moves it to 38, while one that ends at 35 leaves it alone.
            if (action.brush == AvailabilityBrush::stretch) {
                edgeSlot = *stroke.begin();
                hasEdge = true;
            } else if (hasEdge && *stroke.rbegin() >= edgeSlot) {
                edgeSlot = *stroke.rbegin() + 1;  // open hours push the edge down past the stroke
            }
        }
        // A day that had no edge gets one just past its last painted slot, so all its painted
        // slots lie before the edge. Slots 16 to 33, for example, give an edge at 34.
        if (!painted.empty() && !hasEdge) {
            edgeSlot = *painted.rbegin() + 1;
            hasEdge = true;
        }
        week.days[index] = DayAvailability::fromPaintedSlots(painted, edgeSlot, !hasEdge, previous);
        // Set for each rebuilt day without comparing it with the old one; nothing in this class
        // sets it back to false.
        hasEdits = true;
    }
}

void AvailabilityGrid::toggleColumn(qint64 column)
{
    std::set<AvailabilityCell> cells;
    // The height comes from the whole week, so a column can be filled beyond its own day's end,
    // down to the row of the latest end and at least through row 51.
    const qint64 rows = rowCount(week);
    for (qint64 slot = 0; slot < rows; ++slot)
        cells.insert({column, slot});
    apply(allPainted(cells) ? AvailabilityPaintAction::erase() : AvailabilityPaintAction::paint(AvailabilityBrush::open), cells);
}

void AvailabilityGrid::toggleHour(qint64 hour)
{
    std::set<AvailabilityCell> cells;
    const qint64 rows = rowCount(week);
    // Refuses extreme hours before they are doubled, which keeps 2 * hour from overflowing. This
    // limit counts rows, so the exact test follows per slot: with 53 rows, hour 26 keeps slot 52
    // and drops 53.
    if (hour < 0 || hour >= rows)
        return;
    for (qint64 column = 0; column < 7; ++column) {
        for (qint64 slot : {2 * hour, 2 * hour + 1}) {
            if (slot < rows)
                cells.insert({column, slot});
        }
    }
    // An hour can pass the first check and still have no row, such as hour 30 (slots 60 and 61) in
    // a grid of 52 rows.
    if (cells.empty())
        return;
    apply(allPainted(cells) ? AvailabilityPaintAction::erase() : AvailabilityPaintAction::paint(AvailabilityBrush::open), cells);
}

}  // namespace mirn
