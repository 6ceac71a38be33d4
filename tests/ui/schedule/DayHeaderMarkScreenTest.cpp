#include "model/MirnPreferencesManager.h"
#include "model/WeeklyAvailability.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "ui/kit/Masthead.h"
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
    h.preferences->setAvailabilityException(DayAvailability{10 * 60, 14 * 60, 14 * 60, {}}, tomorrow, h.calendar());
    h.show();
    h.step(1.0);
    h.clickTab(QStringLiteral("Schedule"));
    h.step(0.05);
    auto* grid = h.find<WeekGridView>();
    ASSERT_NE(grid, nullptr);

    std::vector<ChangedDayMarkView*> marks;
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
    int shown = 0;
    for (ChangedDayMarkView* other : grid->findChildren<ChangedDayMarkView*>())
        shown += other->isVisible() ? 1 : 0;
    EXPECT_EQ(shown, 0);
}

}  // namespace
}  // namespace mirn
