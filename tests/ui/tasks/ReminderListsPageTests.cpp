/*
 * Builds the reminder lists page over a harness with made-up lists and checks its rows, state
 * control, colour card, accessible actions and motion. Choices made on the page travel one way:
 * the control or card reports them, h.pass(0) runs the queued turn, and the result is read back
 * from the preferences. A list's state is held there as membership of two sets, one for hidden
 * lists and one for just reminders; a list in neither is work. The motion cases step a shared
 * frame clock by hand, so that clock and the motion settings have to be put back afterwards.
 */
#include "TasksPageHarness.h"

#include "ui/kit/ListColourCard.h"
#include "ui/kit/Motion.h"
#include "ui/tasks/ReminderListStateControl.h"
#include "ui/tasks/ReminderListsPage.h"

#include <QAccessible>

#include <gtest/gtest.h>

using namespace mirn;
using test::TasksPageHarness;

namespace {

// Callers load the harness first, so the page is built over lists that are already there. The page
// is given the harness's state and preferences, so the harness must outlive it. It is shown and
// events are run because several cases ask whether its parts are visible.
std::unique_ptr<ReminderListsPage> makeListsPage(TasksPageHarness& h)
{
    auto page = std::make_unique<ReminderListsPage>(*h.state, *h.preferences, ReminderListsPage::Chrome::sheet, true);
    page->resize(480, 420);
    page->show();
    QCoreApplication::processEvents();
    return page;
}

}  // namespace

TEST(ReminderListsPageTest, RowsAreSortedCountedAndTakeTheirState)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("work"));
    const platform::StoreCalendar admin = h.addList(QStringLiteral("Admin"));
    const platform::StoreCalendar home = h.addList(QStringLiteral("Home"));
    h.addTask(work, QStringLiteral("One"));
    h.addTask(work, QStringLiteral("Two"));
    const QString done = h.addTask(home, QStringLiteral("Done already"));
    h.load();
    // Completed after loading but before the page is built. Home then has one task and none open,
    // so its count is 0, while work counts both of its tasks.
    findTask(h.state->unifiedTasks(), done)->reminder()->isCompleted = true;
    UserPreferences prefs = h.preferences->preferences();
    // Home is put in both sets on purpose: being hidden wins over just reminders, so its row reads
    // off. Admin is only in the first set and work in neither, which covers all three states.
    prefs.justReminderListIDs = {admin.calendarIdentifier, home.calendarIdentifier};
    prefs.hiddenTasksPageListIDs = {home.calendarIdentifier};
    h.preferences->setPreferences(prefs);

    auto page = makeListsPage(h);
    std::vector<std::tuple<QString, int, ReminderListState>> rows;
    for (const auto& row : page->rows())
        rows.emplace_back(row.title, row.openCount, row.state);
    // The lists were added as work, Admin, Home, so this order can't be the order of adding.
    EXPECT_EQ(rows, (std::vector<std::tuple<QString, int, ReminderListState>>{
                        {QStringLiteral("Admin"), 0, ReminderListState::justReminders},
                        {QStringLiteral("Home"), 0, ReminderListState::off},
                        {QStringLiteral("work"), 2, ReminderListState::work}}));
}

TEST(ReminderListsPageTest, TheStateControlShowsAChoiceAtOnceAndCommitsItThroughThePreferences)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    h.load();
    auto page = makeListsPage(h);
    ReminderListStateControl* control = page->stateControl(work.calendarIdentifier);
    ASSERT_TRUE(control);

    control->select(ReminderListState::work);  // the option already shown: nothing
    EXPECT_FALSE(control->pending());
    // shown() moves to the new choice at once, while the preferences and state() follow only when
    // the queued report runs in h.pass(0). Until then the two may differ, and that gap is what
    // pending() tells.
    control->select(ReminderListState::off);
    EXPECT_EQ(control->shown(), ReminderListState::off);
    EXPECT_FALSE(h.preferences->preferences().hiddenTasksPageListIDs.contains(work.calendarIdentifier))
        << "the choice is reported on the next turn";
    h.pass(0);
    EXPECT_TRUE(h.preferences->preferences().hiddenTasksPageListIDs.contains(work.calendarIdentifier));
    EXPECT_EQ(control->state(), ReminderListState::off);
    EXPECT_FALSE(control->pending());

    // Two quick taps: both are reported in order and the last one stands.
    control->select(ReminderListState::justReminders);
    // Chosen before the first report has run. The end state needs the list to be in neither set,
    // so going back to work must also undo the just reminders entry made by the first tap.
    control->select(ReminderListState::work);
    h.pass(0);
    const UserPreferences prefs = h.preferences->preferences();
    EXPECT_FALSE(prefs.hiddenTasksPageListIDs.contains(work.calendarIdentifier));
    EXPECT_FALSE(prefs.justReminderListIDs.contains(work.calendarIdentifier));
    EXPECT_EQ(control->shown(), ReminderListState::work);
}

TEST(ReminderListsPageTest, TheColourCardPicksAndClearsASwatch)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"), {0.2, 0.45, 0.85, 1});
    h.addList(QStringLiteral("Home"), {0.9, 0.35, 0.35, 1});
    h.load();
    auto page = makeListsPage(h);
    const QString id = work.calendarIdentifier;

    page->toggleColorCard(id);
    ASSERT_TRUE(page->colorCard());
    EXPECT_EQ(page->colorHint(id), QStringLiteral("Using the list's own color"));
    // Emitting the card's own signal stands in for a click on a swatch. The override is stored
    // under the swatch's name, and the hint is built from the same choice.
    emit page->colorCard()->picked(MirnListSwatch::sage);
    h.pass(0);
    EXPECT_EQ(h.preferences->preferences().listColorOverrides.at(id), QStringLiteral("sage"));
    EXPECT_EQ(page->colorHint(id), QStringLiteral("Colored sage"));
    EXPECT_EQ(page->openListID(), id) << "picking keeps the card open";

    emit page->colorCard()->clearedToReminders();
    h.pass(0);
    // Clearing removes the list's entry altogether instead of storing an empty name, so the
    // absence of a key means the list's own colour.
    EXPECT_FALSE(h.preferences->preferences().listColorOverrides.contains(id));
    // A second toggle for the same list closes the card, and both the open list and the card are
    // gone without another turn.
    page->toggleColorCard(id);
    EXPECT_FALSE(page->openListID());
    EXPECT_FALSE(page->colorCard());
}

TEST(ReminderListsPageTest, TheCardOpensBelowItsDotUnlessThereIsNoRoom)
{
    struct Case {
        QRectF dot;
        double pageHeight;
        double top;
        bool above;
    };
    // Below, the top is the dot's bottom plus 8, but at most the page height less 52: 108 + 8 =
    // 116, while 348 + 8 = 356 is held at 400 - 52 = 348. Above, it is the dot's top less 52, but
    // at least 8: 345 - 52 = 293, while 20 - 52 = -32 becomes 8. The side depends on the room
    // under the dot: 400 - 348 = 52 is just enough, 400 - 353 = 47 is not.
    const std::vector<Case> cases = {
        {QRectF(31, 100, 8, 8), 400, 116, false},  // room below
        {QRectF(31, 340, 8, 8), 400, 348, false},  // exactly 52 below: below, kept on the page
        {QRectF(31, 345, 8, 8), 400, 293, true},   // less than 52 below: above the dot
        {QRectF(31, 20, 8, 8), 50, 8, true},       // a page too short for the card
        {QRectF(31, 10, 8, 8), 60, 8, true},
    };
    for (const Case& c : cases) {
        const auto [top, above] = ReminderListsPage::cardTop(c.dot, c.pageHeight);
        EXPECT_DOUBLE_EQ(top, c.top) << c.dot.top();
        EXPECT_EQ(above, c.above) << c.dot.top();
    }
}

TEST(ReminderListsPageTest, ScreenshotsWithTheCardOpen)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"), {0.2, 0.45, 0.85, 1});
    const platform::StoreCalendar home = h.addList(QStringLiteral("Home"), {0.9, 0.35, 0.35, 1});
    const platform::StoreCalendar study = h.addList(QStringLiteral("Study"), {0.3, 0.7, 0.35, 1});
    h.addList(QStringLiteral("Errands"), {0.85, 0.65, 0.15, 1});
    h.addTask(work, QStringLiteral("One"));
    h.addTask(home, QStringLiteral("Two"));
    h.load();
    h.preferences->setListState(ReminderListState::justReminders, home.calendarIdentifier);
    h.preferences->setListState(ReminderListState::off, study.calendarIdentifier);
    auto page = makeListsPage(h);
    // With animations on, a picture would stand in for the card at first and the card itself would
    // be hidden. The switch is shared by the whole program, so it goes back on as soon as the card
    // is open.
    MirnMotion::setAnimationsEnabled(false);  // the card as it stands once in
    page->openColorCard(work.calendarIdentifier);
    MirnMotion::setAnimationsEnabled(true);
    for (bool dark : {false, true})
        test::tasksShot(*page, dark, QStringLiteral("reminder-lists-page"));
    EXPECT_TRUE(page->colorCard() && page->colorCard()->isVisible());
}

// Each row is one accessible element whose four named actions do what the dot and the control do.
TEST(ReminderListsPageTest, ARowsAccessibleActionsChangeItsColourCardAndState)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    h.load();
    auto page = makeListsPage(h);
    const QString id = work.calendarIdentifier;
    // Looked up afresh after each change, so the test doesn't depend on the same row widget
    // surviving it.
    const auto rowOf = [&] { return page->findChild<QWidget*>(QStringLiteral("listRow-") + id); };
    ASSERT_TRUE(rowOf());
    QAccessibleInterface* row = QAccessible::queryAccessibleInterface(rowOf());
    ASSERT_TRUE(row && row->actionInterface());
    EXPECT_EQ(row->text(QAccessible::Name), QStringLiteral("Work"));
    // The value is the state's label, which here happens to equal the list's title. The loop below
    // tells them apart with "Off" and "Just reminders".
    EXPECT_EQ(row->text(QAccessible::Value), QStringLiteral("Work"));
    // No children are exposed, so the dot and the state control can be reached only through the
    // row's actions.
    EXPECT_EQ(row->childCount(), 0);
    EXPECT_EQ(row->actionInterface()->actionNames(),
              (QStringList{QStringLiteral("Change color"), QStringLiteral("Let Mirn schedule this list"),
                           QStringLiteral("Keep as just reminders"), QStringLiteral("Turn this list off")}));

    row->actionInterface()->doAction(QStringLiteral("Change color"));
    h.pass(0);
    EXPECT_EQ(page->openListID(), id);

    // The row starts as work, so the order makes each step a real change. Every step checks both
    // sets, which shows that entering one state also leaves the one before.
    const struct {
        const char* action;
        ReminderListState state;
        const char* value;
    } cases[] = {{"Turn this list off", ReminderListState::off, "Off"},
                 {"Keep as just reminders", ReminderListState::justReminders, "Just reminders"},
                 {"Let Mirn schedule this list", ReminderListState::work, "Work"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        QAccessible::queryAccessibleInterface(rowOf())->actionInterface()->doAction(QString::fromLatin1(c.action));
        h.pass(0);
        const UserPreferences prefs = h.preferences->preferences();
        EXPECT_EQ(prefs.hiddenTasksPageListIDs.contains(id), c.state == ReminderListState::off);
        EXPECT_EQ(prefs.justReminderListIDs.contains(id), c.state == ReminderListState::justReminders);
        ASSERT_TRUE(rowOf());
        EXPECT_EQ(QAccessible::queryAccessibleInterface(rowOf())->text(QAccessible::Value), QString::fromLatin1(c.value));
    }
}

// The card comes in over 0.16 s (0.12 s, fading only, under reduce motion) and leaves over 0.12 s;
// its picture stands in for it meanwhile and is gone afterwards.
TEST(ReminderListsPageTest, TheColourCardFadesInAndOut)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        TasksPageHarness h;
        const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
        h.load();
        MirnMotion::setReduceMotionPreference(reduce);
        FrameClock::shared().setManual(true);
        auto page = makeListsPage(h);
        // Only visible pictures count, since one that has finished may be hidden and still be a
        // child of the page.
        const auto ghost = [&] {
            const auto pictures = page->findChildren<QWidget*>(QStringLiteral("listCardGhost"));
            return std::any_of(pictures.begin(), pictures.end(), [](const QWidget* w) { return w->isVisible(); });
        };

        page->openColorCard(work.calendarIdentifier);
        ASSERT_TRUE(page->colorCard());
        EXPECT_TRUE(ghost());
        EXPECT_FALSE(page->colorCard()->isVisible());
        if (!reduce) {
            FrameClock::shared().advance(0.04);
            test::tasksShot(*page, false, QStringLiteral("reminder-lists-card-coming-in"));
            FrameClock::shared().advance(0.09);
        } else {
            // 0.13 s lies between the two durations: past the 0.12 s of reduced motion, so the
            // card is visible, but short of 0.16 s, so in full motion (0.04 + 0.09) the picture
            // still stands in. The next 0.05 s makes 0.18 s, past both.
            FrameClock::shared().advance(0.13);
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(page->colorCard()->isVisible(), reduce);
        FrameClock::shared().advance(0.05);
        QCoreApplication::processEvents();
        EXPECT_TRUE(page->colorCard()->isVisible());
        EXPECT_FALSE(ghost());

        page->closeColorCard();
        // The card is let go at once on closing; what fades is its picture alone, which has gone
        // by 0.13 s.
        EXPECT_FALSE(page->colorCard());
        EXPECT_TRUE(ghost());
        FrameClock::shared().advance(0.13);
        QCoreApplication::processEvents();
        EXPECT_FALSE(ghost());

        // The clock and the preference are shared, so they are restored before the next round and
        // the tests that follow.
        FrameClock::shared().setManual(false);
        MirnMotion::setReduceMotionPreference(std::nullopt);
    }
}

// A new choice slides the gold dot across over 0.16 s; under reduce motion it fades across in 0.12 s.
TEST(ReminderListsPageTest, TheStateDotSlidesUnlessMotionIsReduced)
{
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduce motion" : "full motion");
        MirnMotion::setReduceMotionPreference(reduce);
        FrameClock::shared().setManual(true);
        ReminderListStateControl control(ReminderListState::work, [](ReminderListState) {});
        control.select(ReminderListState::off);
        FrameClock::shared().advance(0.06);
        // A travelling mark exists only while the dot slides. At 0.06 s of 0.16 s it has to lie
        // strictly between the two options, off being to the right of work; a fade has no position
        // to report.
        const std::optional<QPointF> mark = control.travellingMark();
        if (reduce) {
            EXPECT_FALSE(mark);
        } else {
            ASSERT_TRUE(mark);
            EXPECT_GT(mark->x(), control.markRect(ReminderListState::work).center().x());
            EXPECT_LT(mark->x(), control.markRect(ReminderListState::off).center().x());
        }
        // 0.06 + 0.065 = 0.125 s ends the 0.12 s fade but not the 0.16 s slide. Another 0.05 s
        // makes 0.175 s and ends both.
        FrameClock::shared().advance(0.065);
        EXPECT_EQ(control.isSliding(), !reduce);
        FrameClock::shared().advance(0.05);
        EXPECT_FALSE(control.isSliding());
        EXPECT_FALSE(control.travellingMark());
        FrameClock::shared().setManual(false);
        MirnMotion::setReduceMotionPreference(std::nullopt);
    }
}
