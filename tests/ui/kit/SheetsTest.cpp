/*
 * Exercises two sheets, one that edits the working hours of a single date and one that picks a
 * time of day. The hours tests present the sheet in a panel host, drive its steppers and buttons,
 * then load the exceptions afresh from the preferences, so they judge what was written and not
 * what the sheet shows. Saving happens at once, while closing a panel takes stepped time, so the
 * clock must advance before the presenter's stack is expected to be empty. The time picker is
 * shown without a host and reports through a callback.
 */
#include "KitTestSupport.h"
#include "model/AvailabilityExceptions.h"
#include "model/MirnPreferencesManager.h"
#include "model/WeeklyAvailability.h"
#include "support/TestSupport.h"
#include "ui/kit/OneDayHoursSheet.h"
#include "ui/kit/PanelHost.h"
#include "ui/kit/PanelPresenter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPushButton>

namespace mirn {
namespace {

// A window with a panel host, a Berlin week in which Monday runs 9:00–17:00 and Tuesday 8:00–18:00 with
// its edge at 16:00 and a lunch gap, "now" on Sunday 2026-03-01 and the sheet for a date presented as a
// panel.
class OneDayHoursSheetTest : public ::testing::Test {
protected:
    OneDayHoursSheetTest()
    {
        prefs.clock.setNow(test::dateIn("Europe/Berlin", 2026, 3, 1, 9, 0));
        WeeklyAvailability week = WeeklyAvailability::defaultWeek();
        // Hours are minutes from midnight: 540 to 1020, with no edge and no gaps. Index argument 2
        // is Monday and 3 is Tuesday.
        week.days[static_cast<std::size_t>(WeeklyAvailability::index(2))] = DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        week.days[static_cast<std::size_t>(WeeklyAvailability::index(3))] =
            DayAvailability{8 * 60, 18 * 60, 16 * 60, {AvailabilityGap{12 * 60, 13 * 60}}};
        prefs.manager->setWeeklyAvailability(week);
        window.resize(900, 700);
        // The window owns the host. The presenter and anchors are declared before the window, so
        // they are still alive when it deletes the host.
        host = new MirnPanelHost(presenter, anchors, &window);
        window.show();
    }

    OneDayHoursSheet* open(platform::Date date)
    {
        // The content factory writes to this local through a reference, so it has to run before
        // open returns. The pointer stays null if no sheet was built.
        OneDayHoursSheet* made = nullptr;
        PanelPresenter::Panel panel;
        panel.id = QUuid::createUuid();
        panel.width = OneDayHoursSheet::kPanelWidth;
        panel.placement = MirnPanelPlacement::centered();
        panel.content = [this, date, &made](std::function<void()>) {
            made = new OneDayHoursSheet(date, services());
            return made;
        };
        presenter.present(panel);
        // Half a second of stepped time passes before the test touches the new panel.
        clock.advance(0.5);
        return made;
    }

    OneDayHoursSheet::Services services()
    {
        // The pointers lead into prefs, which must outlive every sheet opened with them; the
        // calendar is fetched when the sheet asks for it.
        return {prefs.manager.get(), &prefs.defaults, &prefs.clock, [this] { return prefs.calendar(); }};
    }

    AvailabilityExceptions stored() const
    {
        return AvailabilityExceptions::load(prefs.clock.now(), prefs.calendar(), prefs.defaults);
    }

    // Declared first, so stepped time is set up before the panels and window are built and is torn
    // down after them.
    test::SteppedClock clock;
    test::KitPreferences prefs;
    PanelPresenter presenter;
    MirnPanelAnchorStore anchors;
    QWidget window;
    MirnPanelHost* host = nullptr;
    // The 15:00 is not part of what gets stored: exceptions are keyed by the day alone, as in
    // "2026-03-02".
    const platform::Date monday = test::dateIn("Europe/Berlin", 2026, 3, 2, 15, 0);
    const platform::Date tuesday = test::dateIn("Europe/Berlin", 2026, 3, 3, 15, 0);
};

TEST(OneDayHoursSheetTimeTest, TimeTextWrapsPastMidnight)
{
    EXPECT_EQ(OneDayHoursSheet::timeText(9), QStringLiteral("9:00"));
    EXPECT_EQ(OneDayHoursSheet::timeText(23.5), QStringLiteral("23:30"));
    EXPECT_EQ(OneDayHoursSheet::timeText(24), QStringLiteral("0:00 (next day)"));
    // Hours are fractional and run on past 24: 25.5 - 24 = 1.5 shows as 1:30, while minutes keeps
    // the full 25.5 * 60 = 1530.
    EXPECT_EQ(OneDayHoursSheet::timeText(25.5), QStringLiteral("1:30 (next day)"));
    EXPECT_EQ(OneDayHoursSheet::timeText(30), QStringLiteral("6:00 (next day)"));
    EXPECT_EQ(OneDayHoursSheet::minutes(25.5), 1530);
}

TEST_F(OneDayHoursSheetTest, OpensWithTheUsualDayAndKeepingItUnchangedStoresNothing)
{
    OneDayHoursSheet* sheet = open(monday);
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isLoaded());
    EXPECT_EQ(sheet->startHour(), 9.0);
    EXPECT_EQ(sheet->endHour(), 17.0);
    EXPECT_EQ(sheet->edgeHour(), 17.0);  // no wind-down time: the end
    EXPECT_FALSE(sheet->findChild<QPushButton*>(QStringLiteral("backToUsual"))->isVisible());
    auto* end = sheet->findChild<QDoubleSpinBox*>(QStringLiteral("endHour"));
    EXPECT_EQ(end->text(), QStringLiteral("17:00"));
    EXPECT_EQ(end->minimum(), 0.5);
    // An end of 30 is 6:00 the next morning, and a start stops at 23:30, so a start always falls
    // on the date itself.
    EXPECT_EQ(end->maximum(), 30.0);
    EXPECT_EQ(sheet->findChild<QDoubleSpinBox*>(QStringLiteral("startHour"))->maximum(), 23.5);
    sheet->resize(sheet->sizeHint());
    test::saveKitScreenshots(*sheet, QStringLiteral("OneDayHoursSheet"));

    // The usual day has no wind-down time, so keeping it as shown adds one: that is an exception.
    sheet->keep();
    clock.advance(1.0);
    EXPECT_TRUE(presenter.stack().empty());
    // Stops the test before at(), which throws for a missing key.
    ASSERT_EQ(stored().days.count(QStringLiteral("2026-03-02")), 1u);
    // The stored 1020 stands where the usual Monday has no edge, and that one difference is enough
    // to make an exception.
    EXPECT_EQ(stored().days.at(QStringLiteral("2026-03-02")).edgeMinute, 17 * 60);

    // Tuesday as usual, kept as is, removes any exception (its own edge and gaps match).
    OneDayHoursSheet* second = open(tuesday);
    EXPECT_EQ(second->edgeHour(), 16.0);
    second->keep();
    EXPECT_EQ(stored().days.count(QStringLiteral("2026-03-03")), 0u);
}

TEST_F(OneDayHoursSheetTest, KeepsEditedHoursWithTheUsualGapsAndOffersTheWayBack)
{
    OneDayHoursSheet* sheet = open(tuesday);
    sheet->setStartHour(7.5);
    sheet->setEndHour(25.5);
    auto* end = sheet->findChild<QDoubleSpinBox*>(QStringLiteral("endHour"));
    EXPECT_EQ(end->text(), QStringLiteral("1:30 (next day)"));
    // Return keeps, from inside a stepper.
    end->setFocus();
    // Key presses go to the focused widget of the active window, here the end stepper.
    QApplication::setActiveWindow(&window);
    EXPECT_TRUE(test::pressKeyInWindow(window, Qt::Key_Return));
    clock.advance(1.0);
    const DayAvailability kept = stored().days.at(QStringLiteral("2026-03-03"));
    EXPECT_EQ(kept.startMinute, 450);
    EXPECT_EQ(kept.endMinute, 1530);
    // Edge and gap were not edited, so Tuesday's usual 960 and 720 to 780 are stored beside the
    // new 450 and 1530.
    EXPECT_EQ(kept.edgeMinute, 16 * 60);
    EXPECT_EQ(kept.gaps, (std::vector<AvailabilityGap>{{12 * 60, 13 * 60}}));

    OneDayHoursSheet* again = open(tuesday);
    // The sheet now opens from the stored exception; the usual Tuesday would give 18.
    EXPECT_EQ(again->endHour(), 25.5);
    auto* back = again->findChild<QPushButton*>(QStringLiteral("backToUsual"));
    ASSERT_TRUE(back->isVisible());
    back->click();
    clock.advance(1.0);
    EXPECT_TRUE(presenter.stack().empty());
    EXPECT_EQ(stored().days.count(QStringLiteral("2026-03-03")), 0u);
}

TEST_F(OneDayHoursSheetTest, AnEndBeforeTheStartClosesTheDayAndCancelStoresNothing)
{
    OneDayHoursSheet* sheet = open(monday);
    sheet->setStartHour(20);
    sheet->setEndHour(10);
    sheet->findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    clock.advance(1.0);
    EXPECT_TRUE(presenter.stack().empty());
    EXPECT_TRUE(stored().days.empty());

    // Cancel dropped the edits, so the new sheet starts from the usual Monday and they are made
    // again.
    sheet = open(monday);
    sheet->setStartHour(20);
    sheet->setEndHour(10);
    sheet->keep();
    const DayAvailability kept = stored().days.at(QStringLiteral("2026-03-02"));
    EXPECT_EQ(kept.startMinute, 1200);
    // The end of 10:00 is 600, before the start at 1200, so it is raised to 1200. The window is
    // empty; it does not run on into the next day.
    EXPECT_EQ(kept.endMinute, 1200);

    // A day whose window is empty opens with Wind down at equal to End.
    OneDayHoursSheet* closed = open(monday);
    EXPECT_EQ(closed->edgeHour(), closed->endHour());
}

}  // namespace
}  // namespace mirn

#include "ui/kit/LockTimePickerSheet.h"

#include <QTimeEdit>

namespace mirn {
namespace {

TEST(LockTimePickerSheetTest, LockHandsBackTheSelectionAndCancelNothing)
{
    const platform::Calendar berlin = test::calendarIn("Europe/Berlin");
    // The picker shows only 14:25, so the 17 seconds reveal whether the seed itself is kept.
    const platform::Date seed = test::dateIn("Europe/Berlin", 2026, 3, 2, 14, 25, 17);
    std::vector<platform::Date> locked;
    bool closedWhenLocked = false;
    // The callback needs the sheet that is still being constructed, so it goes through this
    // pointer, which is set before anything can click lock.
    LockTimePickerSheet* sheetPointer = nullptr;
    LockTimePickerSheet sheet(seed, [&](platform::Date time) {
        locked.push_back(time);
        closedWhenLocked = !sheetPointer->isVisible();
    }, berlin);
    sheetPointer = &sheet;
    EXPECT_EQ(sheet.width(), LockTimePickerSheet::kWidth);
    auto* picker = sheet.findChild<QTimeEdit*>(QStringLiteral("selectTime"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->time(), QTime(14, 25));
    EXPECT_EQ(picker->minimumTime(), QTime(0, 0));
    EXPECT_EQ(picker->maximumTime(), QTime(23, 59));
    sheet.show();
    test::saveKitScreenshots(sheet, QStringLiteral("LockTimePickerSheet"));

    // Untouched: the seed comes back as it was, seconds and all, before the sheet closes.
    sheet.findChild<QPushButton*>(QStringLiteral("lock"))->click();
    ASSERT_EQ(locked.size(), 1u);
    EXPECT_EQ(locked[0], seed);
    EXPECT_FALSE(closedWhenLocked);
    EXPECT_FALSE(sheet.isVisible());

    // Only hour and minute move, held to their bounds; the day stays.
    sheet.show();
    // Minute 75 is cut to 59 and does not carry into the next hour.
    sheet.setHourAndMinute(23, 75);
    EXPECT_EQ(sheet.selectedTime(), test::dateIn("Europe/Berlin", 2026, 3, 2, 23, 59, 17));
    // Hour -2 is raised to 0 and does not step back to the day before.
    sheet.setHourAndMinute(-2, 5);
    EXPECT_EQ(sheet.selectedTime(), test::dateIn("Europe/Berlin", 2026, 3, 2, 0, 5, 17));
    sheet.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
    // Still the one entry from the first lock, although the time was changed before cancelling.
    EXPECT_EQ(locked.size(), 1u);
    EXPECT_FALSE(sheet.isVisible());
    // In a Qt dialog, Return can press an auto-default button while the focus is elsewhere, so
    // both have it off.
    for (const char* name : {"lock", "cancel"})
        EXPECT_FALSE(sheet.findChild<QPushButton*>(QString::fromLatin1(name))->autoDefault());
}

}  // namespace
}  // namespace mirn
