#pragma once

#include "model/WeeklyAvailability.h"
#include "platform/Calendar.h"

#include <QtGlobal>
#include <array>
#include <compare>
#include <set>

namespace mirn {

// One cell of the hours grid: a day column (0...6, left to right) and a half-hour row (slot k covers
// minutes 30k to 30k + 30; slots past 47 lie after midnight).
struct AvailabilityCell {
    qint64 column = 0;
    qint64 slot = 0;

    auto operator<=>(const AvailabilityCell&) const = default;
};

// Regular hours (before the daylight edge) or stretch hours (from the edge to the end of the day).
enum class AvailabilityBrush { open, stretch };

struct AvailabilityPaintAction {
    enum class Kind { paint, erase };

    Kind kind = Kind::erase;
    AvailabilityBrush brush = AvailabilityBrush::open;  // for paint

    static AvailabilityPaintAction paint(AvailabilityBrush brush) { return {Kind::paint, brush}; }
    static AvailabilityPaintAction erase() { return {Kind::erase, AvailabilityBrush::open}; }

    bool operator==(const AvailabilityPaintAction& other) const
    {
        return kind == other.kind && (kind == Kind::erase || brush == other.brush);
    }
};

// The action and cells of the drag in progress, kept by the grid view while the drag lasts.
struct AvailabilityPaintSession {
    AvailabilityPaintAction action;
    std::set<AvailabilityCell> cells;

    bool operator==(const AvailabilityPaintSession&) const = default;
};

enum class AvailabilityCellFill { none, open, stretch };

// The value model behind the hours grid: seven day columns by half-hour rows over a week being
// edited. Painting and erasing rebuild the touched days from their painted cells.
class AvailabilityGrid {
public:
    // The most rows the grid shows: the day range every stored minute is bounded to.
    static constexpr qint64 kMaxRowCount = kLatestDayMinute / 30;

    // Columns start at the calendar's first weekday.
    AvailabilityGrid(WeeklyAvailability week, const platform::Calendar& calendar);

    WeeklyAvailability week;
    bool hasEdits = false;  // the view saves only when set

    // Weekday index (0 = Sunday) of each column, left to right.
    const std::array<qint64, 7>& order() const { return order_; }

    // Rows the grid shows: the latest end in half-hours, at least 26 hours' worth.
    static qint64 rowCount(const WeeklyAvailability& week);

    AvailabilityCellFill fill(qint64 column, qint64 slot) const;
    // True when no cell of the set is unpainted (and for the empty set).
    bool allPainted(const std::set<AvailabilityCell>& cells) const;
    // Every cell between two corners, bounds included, in either direction.
    static std::set<AvailabilityCell> rectangle(AvailabilityCell from, AvailabilityCell to);
    // The rectangle; a stretch stroke also reaches down to each day's current end.
    std::set<AvailabilityCell> dragCells(AvailabilityCell from, AvailabilityCell to, AvailabilityPaintAction action) const;
    // Paints or erases the cells and rebuilds the days they touch.
    void apply(AvailabilityPaintAction action, const std::set<AvailabilityCell>& cells);
    // The column header button: erases a fully painted column, else paints it open.
    void toggleColumn(qint64 column);
    // The hour label button: the same for one hour row across the seven days.
    void toggleHour(qint64 hour);

    bool operator==(const AvailabilityGrid&) const = default;

private:
    std::size_t dayIndex(qint64 column) const;

    std::array<qint64, 7> order_{};
};

}  // namespace mirn
