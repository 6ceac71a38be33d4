/*
 * Tests a weekly grid in which a column is a day and a row a half-hour slot counted from midnight,
 * so slot 18 is 09:00. A test builds a grid from a week and a calendar, picks cells with rectangle
 * or dragCells and hands them to apply, or uses a toggle button. It then reads the result as
 * minutes in `week.days` or as cell fills through strip. `week.days` starts at Sunday, whichever
 * weekday the calendar puts in the first column.
 */
#include "model/AvailabilityGrid.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace mirn;
using mirn::test::calendarIn;

namespace {

using Fill = AvailabilityCellFill;

// Column 1 is Monday in a Sunday-first grid.
constexpr qint64 kMonday = 1;

AvailabilityGrid defaultGrid()
{
    return AvailabilityGrid(WeeklyAvailability::defaultWeek(), calendarIn("Europe/Berlin"));
}

// Both ends are included: 20 to 23 gives four cells, 10:00 to 12:00.
std::set<AvailabilityCell> column(qint64 c, qint64 from, qint64 to)
{
    return AvailabilityGrid::rectangle({c, from}, {c, to});
}

// One letter per slot 0...47 of a column: '.' none, 'o' open, 's' stretch.
QString strip(const AvailabilityGrid& grid, qint64 c, qint64 from, qint64 to)
{
    QString text;
    for (qint64 slot = from; slot <= to; ++slot) {
        switch (grid.fill(c, slot)) {
        case Fill::none:
            text += '.';
            break;
        case Fill::open:
            text += 'o';
            break;
        case Fill::stretch:
            text += 's';
            break;
        }
    }
    return text;
}

}  // namespace

TEST(AvailabilityGrid, DefaultMondayShowsOpenStretchAndLunch)
{
    const AvailabilityGrid grid = defaultGrid();
    // Slots 16...39: 08:00 to 20:00.
    EXPECT_EQ(strip(grid, kMonday, 16, 39), "..oooooo..oooooooossss..");
    EXPECT_FALSE(grid.hasEdits);
}

TEST(AvailabilityGrid, PaintingAndErasingRebuildTheDay)
{
    struct Case {
        const char* name;
        AvailabilityPaintAction action;
        qint64 from, to;
        DayAvailability expected;
    };
    // An expected day reads start, end, the edge where stretch begins, then gaps, all in minutes.
    // The default Monday is 540, 1140, 1020 with lunch at 720 to 780. Erasing slots 32 to 37
    // removes 16:00 to 19:00, so the end drops to 960 and pulls the edge down from 1020 with it.
    // Stretch on slot 40 moves the end to 1230 and the edge to 1200, and the unpainted slots 38
    // and 39 become the gap 1140 to 1200.
    const Case cases[] = {
        {"erase the last hour", AvailabilityPaintAction::erase(), 36, 37, {540, 1080, 1020, {{720, 780}}}},
        {"erase every stretch cell and more: the edge is clamped", AvailabilityPaintAction::erase(), 32, 37,
         {540, 960, 960, {{720, 780}}}},
        {"stretch after the end", AvailabilityPaintAction::paint(AvailabilityBrush::stretch), 40, 40,
         {540, 1230, 1200, {{720, 780}, {1140, 1200}}}},
        {"open after the end pushes the edge past the stroke", AvailabilityPaintAction::paint(AvailabilityBrush::open), 40, 41,
         {540, 1260, 1260, {{720, 780}, {1140, 1200}}}},
        {"erase everything closes the day but keeps its window", AvailabilityPaintAction::erase(), 0, 51,
         DayAvailability::closed(540, 1140)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AvailabilityGrid grid = defaultGrid();
        grid.apply(c.action, grid.dragCells({kMonday, c.from}, {kMonday, c.to}, c.action));
        EXPECT_EQ(grid.week.days[1], c.expected);
        EXPECT_EQ(grid.week.days[2], WeeklyAvailability::defaultWeek().days[2]);
        EXPECT_TRUE(grid.hasEdits);
    }
}

TEST(AvailabilityGrid, ExactMinutesInUntouchedHalfHoursSurviveAnEdit)
{
    WeeklyAvailability week = WeeklyAvailability::defaultWeek();
    // 09:15, 18:45 and 16:50 all fall inside a half hour. Erasing 12:00 to 13:00 must add that gap
    // without rounding them to slot borders.
    week.days[1] = DayAvailability{555, 1125, 1010, {}};
    AvailabilityGrid grid(week, calendarIn("Europe/Berlin"));
    grid.apply(AvailabilityPaintAction::erase(), column(kMonday, 24, 25));
    EXPECT_EQ(grid.week.days[1], (DayAvailability{555, 1125, 1010, {{720, 780}}}));
}

TEST(AvailabilityGrid, BrushesOnAClosedDay)
{
    WeeklyAvailability week = WeeklyAvailability::defaultWeek();
    week.days[1] = DayAvailability::closed(540, 1140);

    AvailabilityGrid openGrid(week, calendarIn("Europe/Berlin"));
    openGrid.apply(AvailabilityPaintAction::paint(AvailabilityBrush::open), column(kMonday, 20, 23));
    EXPECT_EQ(strip(openGrid, kMonday, 19, 24), ".oooo.");

    AvailabilityGrid stretchGrid(week, calendarIn("Europe/Berlin"));
    // The closed day has no open hours before the stroke, so all four cells stay stretch.
    stretchGrid.apply(AvailabilityPaintAction::paint(AvailabilityBrush::stretch), column(kMonday, 20, 23));
    EXPECT_EQ(strip(stretchGrid, kMonday, 19, 24), ".ssss.");
}

TEST(AvailabilityGrid, AStretchStrokeReachesTheEndOfEachDay)
{
    const AvailabilityGrid grid = defaultGrid();
    const auto stretch = AvailabilityPaintAction::paint(AvailabilityBrush::stretch);
    // Stretch runs from one edge to the end of the day, so a drag over 30 and 31 takes in the
    // slots up to 37, Monday's last. Erase and open strokes keep to the cells dragged over, and a
    // drag upwards gives the same cells as one downwards.
    EXPECT_EQ(grid.dragCells({kMonday, 30}, {kMonday, 31}, stretch), column(kMonday, 30, 37));
    EXPECT_EQ(grid.dragCells({kMonday, 31}, {kMonday, 30}, AvailabilityPaintAction::erase()), column(kMonday, 30, 31));
    EXPECT_TRUE(grid.dragCells({kMonday, 30}, {kMonday, 31}, AvailabilityPaintAction::paint(AvailabilityBrush::open)).size() == 2);
}

TEST(AvailabilityGrid, ToggleButtons)
{
    AvailabilityGrid grid = defaultGrid();
    grid.toggleHour(8);  // nobody works 08:00-09:00 yet: every column paints it open
    for (qint64 c = 0; c < 7; ++c)
        EXPECT_EQ(strip(grid, c, 16, 17), "oo") << c;
    grid.toggleHour(8);  // now all painted: erased everywhere
    for (qint64 c = 0; c < 7; ++c)
        EXPECT_EQ(strip(grid, c, 16, 17), "..") << c;
    // Painting moved the start from 540 to 480; erasing must bring back exactly 540.
    EXPECT_EQ(grid.week.days[1], WeeklyAvailability::defaultWeek().days[1]);

    grid.toggleColumn(kMonday);  // not all painted: open from 00:00 to the last row, no gaps
    EXPECT_EQ(grid.week.days[1].startMinute, 0);
    // 52 rows of 30 minutes end at 1560, which is 02:00 on the following day.
    EXPECT_EQ(grid.week.days[1].endMinute, 52 * 30);
    EXPECT_TRUE(grid.week.days[1].gaps.empty());
    grid.toggleColumn(kMonday);
    EXPECT_TRUE(grid.week.days[1].isClosed());
}

TEST(AvailabilityGrid, ColumnsFollowTheCalendarsFirstWeekday)
{
    AvailabilityGrid grid(WeeklyAvailability::defaultWeek(), calendarIn("Europe/Berlin", 2));
    EXPECT_EQ(grid.order(), (std::array<qint64, 7>{1, 2, 3, 4, 5, 6, 0}));
    grid.apply(AvailabilityPaintAction::erase(), column(6, 0, 51));  // the last column is Sunday
    EXPECT_TRUE(grid.week.days[0].isClosed());
    // Saturday would be closed instead if the column number were used directly as the day index.
    EXPECT_FALSE(grid.week.days[6].isClosed());
}

TEST(AvailabilityGrid, RowCountFollowsTheLatestEndWithinTheDayRange)
{
    WeeklyAvailability week = WeeklyAvailability::defaultWeek();
    EXPECT_EQ(AvailabilityGrid::rowCount(week), 52);
    week.days[3].endMinute = 1590;
    EXPECT_EQ(AvailabilityGrid::rowCount(week), 53);
    // A week built in code far past the day range gets no more rows than the grid holds, and painting
    // it stays bounded.
    week.days[3].endMinute = 9'000'000'000LL;
    EXPECT_EQ(AvailabilityGrid::rowCount(week), AvailabilityGrid::kMaxRowCount);
    AvailabilityGrid grid(week, calendarIn("Europe/Berlin"));
    // Without a bound, a stretch stroke to the end of this day would run over about 300 million
    // slots.
    EXPECT_LE(grid.dragCells({3, 20}, {3, 20}, AvailabilityPaintAction::paint(AvailabilityBrush::stretch)).size(),
              std::size_t(AvailabilityGrid::kMaxRowCount));
    EXPECT_LE(grid.week.days[3].paintedSlots().size(), std::size_t(AvailabilityGrid::kMaxRowCount));

    // Cells beyond the grid's rows paint nothing, however far out they are.
    AvailabilityGrid defaults = defaultGrid();
    defaults.apply(AvailabilityPaintAction::paint(AvailabilityBrush::open), {{kMonday, 0}, {kMonday, 1'000'000'000'000LL}});
    EXPECT_EQ(defaults.week.days[1].startMinute, 0);
    EXPECT_EQ(defaults.week.days[1].endMinute, 1140);
    // The rectangle is clamped without knowing a week: columns 0 to 9 shrink to the seven days,
    // and the rows to 0 up to kMaxRowCount - 1.
    EXPECT_EQ(AvailabilityGrid::rectangle({0, -5}, {9, 1'000'000'000LL}).size(), std::size_t(7 * AvailabilityGrid::kMaxRowCount));
}
