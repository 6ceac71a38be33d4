#include "support/MainWindowHarness.h"
#include "ui/schedule/ScheduleTab.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/shell/MainWindow.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

// The days whose whole header cell stands in the strip, as day offsets from today.
std::vector<int> wholeDaysShown(WeekGridView& grid)
{
    std::vector<int> days;
    const QRectF strip = grid.stripRect();
    for (const int offset : grid.columnsInView()) {
        const QRectF cell = grid.headerCellRect(offset);
        if (cell.left() >= strip.left() - 1 && cell.right() <= strip.right() + 1)
            days.push_back(offset);
    }
    return days;
}

// Wednesday 5 March 2025, 10:00 in Berlin, in a window 1000 wide: the grid has room for six days.
TEST(WeekHeaderRangeScreenTest, TheScheduleLineNamesTheDaysTheGridShows)
{
    MainWindowHarness h;
    h.show();
    h.window().resize(1000, 700);
    MainWindowHarness::settle();
    h.clickTab(QStringLiteral("Schedule"));
    h.step(3);
    auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
    auto* line = h.find<ScheduleSubtitleView>();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(line, nullptr);

    // Yesterday leads: Tuesday 4 to Sunday 9 March.
    EXPECT_EQ(wholeDaysShown(*grid), (std::vector<int>{-1, 0, 1, 2, 3, 4}));
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("March 2025 · Mar 4-9 · "))) << line->text().toStdString();

    // Two days on, snapped to whole columns: Thursday 6 to Tuesday 11.
    grid->scroller().scrollBy(2 * grid->metrics().columnWidth(0) + 12, 0);
    h.step(2);
    EXPECT_EQ(wholeDaysShown(*grid), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("March 2025 · Mar 6-11 · "))) << line->text().toStdString();

    // Wider, the week comes back whole.
    h.window().resize(1400, 800);
    h.step(1);
    ASSERT_EQ(wholeDaysShown(*grid).size(), 7u);
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("March 2025 · Mar 6-12 · "))) << line->text().toStdString();
}

}  // namespace
}  // namespace mirn
