/*
 * Drives the real main window through the test harness and checks what the week grid's day headers
 * show for tomorrow. Both tests set up their data before the window is shown, step the harness,
 * open the Schedule tab and then look up the grid's child widgets. One follows the mark for a day
 * with its own hours until those hours are cleared, the other the chip of an all-day event.
 * Widgets count only while visible, and their spoken names are read through Qt's accessibility
 * interface.
 */
#include "model/MirnPreferencesManager.h"
#include "model/WeeklyAvailability.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "ui/kit/Masthead.h"
#include "ui/schedule/AllDayEventChip.h"
#include "ui/schedule/WeekGeometry.h"
#include "ui/schedule/WeekGridView.h"

#include <QAccessible>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

TEST(DayHeaderMarkScreen, ADayWithItsOwnHoursCarriesTheKitsMarkAndSaysSo)
{
    MainWindowHarness h;
    // Tomorrow's hours are set for that day only.
    const platform::Date tomorrow = h.state->startOfTomorrow();
    // Hours are minutes from midnight: 600 is 10:00 and 840 is 14:00.
    h.preferences->setAvailabilityException(DayAvailability{10 * 60, 14 * 60, 14 * 60, {}}, tomorrow, h.calendar());
    h.show();
    h.step(1.0);
    h.clickTab(QStringLiteral("Schedule"));
    h.step(0.05);
    auto* grid = h.find<WeekGridView>();
    ASSERT_NE(grid, nullptr);

    std::vector<ChangedDayMarkView*> marks;
    // findChildren returns hidden children too, so visibility decides which marks count.
    for (ChangedDayMarkView* mark : grid->findChildren<ChangedDayMarkView*>()) {
        if (mark->isVisible())
            marks.push_back(mark);
    }
    ASSERT_EQ(marks.size(), 1u) << "only the day with its own hours is marked";
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(marks.front());
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("These hours are just for this day"));
    // It sits at the foot of the header, not over the hours.
    EXPECT_LT(marks.front()->geometry().bottom(), WeekGridConfig::headerHeight);

    // Clearing the day's own hours takes the mark away.
    h.preferences->clearAvailabilityException(tomorrow, h.calendar());
    h.step(0.05);
    MainWindowHarness::settle();
    // The exception was cleared with the grid already on screen, so this count shows that an open
    // grid follows the change.
    int shown = 0;
    for (ChangedDayMarkView* other : grid->findChildren<ChangedDayMarkView*>())
        shown += other->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 0);
}

TEST(DayHeaderMarkScreen, AnAllDayEventShowsAsAChipInItsDaysHeader)
{
    MainWindowHarness h;
    // Stored as a whole-day VEVENT (DTSTART;VALUE=DATE) in the vdir tree, beside a timed one.
    const platform::Date tomorrow = h.state->startOfTomorrow();
    const platform::StoreCalendar home = h.addCalendar(QStringLiteral("Home"), {0.8, 0.3, 0.3, 1.0});
    // The whole-day event ends at the start of the following day, found by calendar arithmetic so
    // that a 23- or 25-hour day still ends at midnight.
    h.addEvent(home, QStringLiteral("Company holiday"), tomorrow, h.calendar().addingDays(1, tomorrow), true);
    h.addEvent(home, QStringLiteral("Dentist"), tomorrow + 10 * 3600, tomorrow + 11 * 3600);
    h.show();
    h.step(1.0);
    h.clickTab(QStringLiteral("Schedule"));
    auto* grid = h.find<WeekGridView>();
    ASSERT_NE(grid, nullptr);
    // This wait ends at the first chip in the list, visible or not; shown() then filters by
    // visibility.
    ASSERT_TRUE(MainWindowHarness::settleUntil([&] { return !grid->allDayChips().empty(); }));

    auto shown = [&] {
        std::vector<AllDayEventChip*> visible;
        for (AllDayEventChip* chip : grid->allDayChips()) {
            if (chip->isVisible())
                visible.push_back(chip);
        }
        return visible;
    };
    const std::vector<AllDayEventChip*> chips = shown();
    ASSERT_EQ(chips.size(), 1u) << "one chip, for the whole-day event only";
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(chips.front());
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("All day: Company holiday"));
    const QRectF cell = grid->headerCellRect(1);
    EXPECT_TRUE(cell.contains(QRectF(chips.front()->geometry()).center())) << "in tomorrow's header cell";
}

}  // namespace
}  // namespace mirn
