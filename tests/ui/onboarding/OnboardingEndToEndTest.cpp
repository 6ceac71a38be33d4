/*
 * Takes a new user through onboarding in the main window by mouse, keyboard and accessibility
 * actions, and checks what ends up in the stored preferences, in the calendar folders on disk and
 * in the plan. One test walks the whole way and types a first task; the others cover the lists
 * step, a folder chosen and kept for the next launch, and the fate of the program's own calendar
 * in the folder left behind. Small helpers send events straight to widgets, and settle() then lets
 * posted work run. Tests that choose a folder replace a shared question function and set it back
 * to null at the end.
 */
#include "model/MirnPreferencesManager.h"
#include "platform/EventStore.h"
#include "platform/Paths.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/kit/AvailabilityGridView.h"
#include "ui/kit/CalendarFolderAccess.h"
#include "ui/kit/KitChrome.h"
#include "ui/kit/Tokens.h"
#include "ui/kit/Motion.h"
#include "ui/onboarding/CalendarSelectionStep.h"
#include "ui/onboarding/OnboardingComponents.h"
#include "ui/onboarding/OnboardingView.h"
#include "ui/onboarding/PermissionsStep.h"
#include "ui/onboarding/RhythmQuestionPage.h"
#include "ui/onboarding/TimeControl.h"
#include "ui/onboarding/WorkListsStep.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/RootContentView.h"
#include "ui/tasks/ReminderListStateControl.h"
#include "ui/tasks/TasksQuickAddLine.h"

#include "ui/tour/TourController.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QDir>
#include <QFile>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>

namespace mirn {
namespace {

// The harness and the dates computed in the tests use the same zone, so that "8:00" means one
// moment to both.
const char* const kFirstRunZone = "Europe/Berlin";

// A first launch: a tasks-and-calendars folder with two task lists and two calendars, nothing decided
// yet, in the main window composed the way the program composes it (see MainWindowHarness).
class FirstRunHarness : public test::MainWindowHarness {
public:
    FirstRunHarness() : MainWindowHarness(setup())
    {
        // Lists and calendars can only be added once the base class has built its store. The
        // refresh and fetch at the end let the manager see them before a test shows the window.
        work = addList(QStringLiteral("Work"));
        groceries = addList(QStringLiteral("Groceries"));
        office = addCalendar(QStringLiteral("Office"), {0.3, 0.5, 0.7, 1.0});
        family = addCalendar(QStringLiteral("Family"), {0.7, 0.5, 0.3, 1.0});
        calendarManager->refreshAuthorization();
        calendarManager->fetchReminders();
    }

    // Kept so that tests can look up rows and compare preferences by calendarIdentifier.
    platform::StoreCalendar work;
    platform::StoreCalendar groceries;
    platform::StoreCalendar office;
    platform::StoreCalendar family;

private:
    // Static because it runs to produce the base class's argument, before any part of this object
    // exists.
    static Setup setup()
    {
        Setup setup;
        setup.zone = kFirstRunZone;
        // A Monday at 8:00, so the whole 9:00 to 17:00 working day and the rest of the week still
        // lie ahead for planning.
        setup.now = test::dateIn(kFirstRunZone, 2025, 3, 10, 8);
        setup.onboardingComplete = false;
        return setup;
    }
};

// Handling one event may post another, so a few rounds are run. The harness clock does not move
// here; work that waits for time needs clock.advance or step.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The last argument is the set of buttons held once the event has happened: the left one for a
// press or a move, none for a release.
void mouse(QWidget* target, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// A press and a release at a point of the widget (its centre when none is given).
void clickOn(QWidget* target, std::optional<QPointF> at = std::nullopt)
{
    // A failed ASSERT returns from this helper only. The calling test is marked as failed but
    // carries on with its next line.
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->isVisible()) << target->objectName().toStdString();
    const QPointF point = at.value_or(QRectF(target->rect()).center());
    // The events go directly to the widget, without the window working out what lies under the
    // pointer. That is why visibility is asserted first.
    mouse(target, QEvent::MouseButtonPress, point, Qt::LeftButton);
    mouse(target, QEvent::MouseButtonRelease, point, Qt::NoButton);
    settle();
}

// Both points are in the widget's own coordinates. The stop halfway gives the widget a move
// between the two ends, as a real drag would.
void dragOn(QWidget* target, QPointF from, QPointF to)
{
    mouse(target, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(target, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    mouse(target, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(target, QEvent::MouseButtonRelease, to, Qt::NoButton);
    settle();
}

// Sends to the given widget whether or not it has the focus, and does not settle; callers do that
// once their keys are in.
void key(QWidget* target, int code, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

void type(QWidget* target, const QString& text)
{
    for (const QChar c : text) {
        // For ASCII letters the code is worked out from the letter: 'w' is 22 places after 'A' and
        // gives Key_W. Digits, spaces and '#' go out as Key_unknown, so the field has to take them
        // from the event's text.
        const int code = c.isLetter() && c.unicode() < 128 ? Qt::Key_A + (c.toUpper().unicode() - 'A') : Qt::Key_unknown;
        key(target, code, QString(c));
    }
}

// With animations off, a change of step can complete within settle(), which waits for no time. The
// setting is shared by the whole process, so the destructor turns it on again for tests that run
// later.
class OnboardingEndToEndTest : public ::testing::Test {
protected:
    OnboardingEndToEndTest() { MirnMotion::setAnimationsEnabled(false); }
    ~OnboardingEndToEndTest() override { MirnMotion::setAnimationsEnabled(true); }
};

TEST_F(OnboardingEndToEndTest, AFirstLaunchWalksNineStepsAndTheFirstTaskLandsInThePaintedHours)
{
    FirstRunHarness h;
    // The guided tour that follows onboarding walks the first task through its own stops (its tests
    // cover that); here the person types it straight into the add line.
    h.defaults.setString(QString::fromLatin1(TourController::kStageKey), QStringLiteral("done"));
    h.show();
    RootContentView& root = *h.window().rootContent();
    OnboardingView* view = root.onboardingView();
    ASSERT_NE(view, nullptr);
    // The flow belongs to the onboarding view, and the root lets go of that view after the last
    // step. The reference must not be used beyond that point.
    OnboardingFlow& flow = view->flow();

    h.screenshot(QStringLiteral("Onboarding-1-welcome"));
    EXPECT_FALSE(view->backButton()->isVisible());
    clickOn(view->stepButton());
    ASSERT_EQ(flow.step(), OnboardingStep::howMirnHelps);
    h.screenshot(QStringLiteral("Onboarding-2-howMirnHelps"));
    clickOn(view->continueButton());

    // The folder step: the folder in use, readable, so Continue is open.
    ASSERT_EQ(flow.step(), OnboardingStep::permissions);
    ASSERT_NE(view->permissionsStep(), nullptr);
    EXPECT_TRUE(view->permissionsStep()->folderRowView()->isGranted());
    EXPECT_TRUE(view->permissionsStep()->folderRowView()->status().contains(CalendarFolderAccess::displayPath(h.store->rootPath())));
    EXPECT_TRUE(view->continueButton()->isEnabled());
    h.screenshot(QStringLiteral("Onboarding-3-folder"));
    clickOn(view->continueButton());

    // Calendars: Office ticked, Family not.
    ASSERT_EQ(flow.step(), OnboardingStep::calendarSelection);
    CalendarSelectionStep* calendars = view->calendarSelectionStep();
    ASSERT_NE(calendars, nullptr);
    ASSERT_EQ(calendars->order().size(), 2);
    for (const auto& [id, wanted] : {std::pair{h.office.calendarIdentifier, true}, std::pair{h.family.calendarIdentifier, false}}) {
        // A click flips the row, so it is given only where the present state differs from the
        // wanted one. The test therefore does not depend on which calendars start out ticked.
        if (calendars->row(id)->selection().isSelected != wanted)
            clickOn(calendars->row(id));
        EXPECT_EQ(calendars->row(id)->selection().isSelected, wanted);
    }
    h.screenshot(QStringLiteral("Onboarding-4-calendars"));
    clickOn(view->continueButton());

    // Rhythm: up at 7:00, to bed at 11:00 PM.
    ASSERT_EQ(flow.step(), OnboardingStep::dailyRhythm);
    clickOn(view->wakeControl()->presetButton(QStringLiteral("7:00")));
    // On the bedtime control the "11:00" preset means the evening: it reads 11:00 PM and is stored
    // as 23:00.
    clickOn(view->bedControl()->presetButton(QStringLiteral("11:00")));
    EXPECT_EQ(view->bedControl()->readout(), QStringLiteral("11:00 PM"));
    h.screenshot(QStringLiteral("Onboarding-5-rhythm"));
    clickOn(view->continueButton());

    // The quiz, answered as a morning person: clicks, arrow keys and Return.
    ASSERT_EQ(flow.step(), OnboardingStep::chronotypeQuiz);
    h.screenshot(QStringLiteral("Onboarding-6-quiz-1"));
    for (int question = 0; question < 5; ++question) {
        // Fetched anew for each question, because Return moves on to the next page.
        RhythmQuestionPage* page = view->questionPage();
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->counterText(), QStringLiteral("%1 of 5").arg(question + 1));
        if (question == 1) {
            for (int i = 0; i < 3; ++i)
                key(page, Qt::Key_Down);  // "Very refreshed", and no further
        } else {
            clickOn(page->answerButton(0));
        }
        EXPECT_EQ(flow.step(), OnboardingStep::chronotypeQuiz);  // choosing never moves on
        if (question == 4)
            h.screenshot(QStringLiteral("Onboarding-6-quiz-5"));
        key(page, Qt::Key_Return);
        settle();
    }
    // The five answers add up to 25, and the preferences loaded at the end hold the lion
    // chronotype for them.
    EXPECT_EQ(flow.chronotypeScore(), 25);

    // Hours: weekends rubbed out, weekdays kept to 9:00-17:00.
    ASSERT_EQ(flow.step(), OnboardingStep::chooseHours);
    ASSERT_NE(view->hoursGrid(), nullptr);
    EXPECT_EQ(view->hoursScroll()->width(), OnboardingView::kColumnWidth + 2 * OnboardingView::kHoursOverhang);
    h.screenshot(QStringLiteral("Onboarding-7-hours"));
    AvailabilityGridField* field = view->hoursGrid()->field();
    {
        // The box opens on the morning with "6 AM" whole below the pinned day names.
        QWidget* viewport = view->hoursScroll()->viewport();
        // The top of the "6 AM" label is its centre less half its height, with 5 pixels of margin.
        // This and the header's bottom edge are both mapped to the viewport, so they can be
        // compared directly.
        const double sixTop = field->hourLabelCentre(6).y() - AvailabilityGridField::kHourLabelHeight / 2.0 - 5;
        const int shownTop = field->mapTo(viewport, QPointF(0, sixTop).toPoint()).y();
        const int headerBottom = view->hoursGrid()->header()->mapTo(viewport, QPoint(0, view->hoursGrid()->header()->height())).y();
        EXPECT_GE(shownTop, headerBottom);
    }
    AvailabilityGridPainter& painter = view->hoursGrid()->painter();
    // Finds the column that shows a weekday, counted from 1 for Sunday, while the grid's order
    // counts from 0. Monday is 2 and is looked up as 1. Searching the order keeps the test right
    // whichever day the week starts with; -1 would mean that the day is not in the grid.
    const auto columnOf = [&painter](int weekday) {
        for (qint64 column = 0; column < 7; ++column) {
            if (painter.grid().order()[static_cast<std::size_t>(column)] == weekday - 1)
                return column;
        }
        return qint64(-1);
    };
    // Rows are half hours from midnight: row 14 starts at 7:00 and row 45 ends at 23:00, the
    // waking day chosen in the rhythm step. Each drag therefore clears a whole weekend column.
    for (int weekend : {1, 7})
        dragOn(field, field->cellCentre(columnOf(weekend), 14), field->cellCentre(columnOf(weekend), 45));
    // Each drag covers the rectangle between its two corners, here Monday to Friday. Rows 14 to 17
    // clear 7:00 to 9:00, and rows 34 to 45 clear 17:00 to 23:00. Rows 18 to 33 are left, which is
    // 9:00 to 17:00.
    dragOn(field, field->cellCentre(columnOf(2), 14), field->cellCentre(columnOf(6), 17));
    dragOn(field, field->cellCentre(columnOf(2), 34), field->cellCentre(columnOf(6), 45));
    // Saved as painted, before the step is left.
    const std::optional<WeeklyAvailability> painted = WeeklyAvailability::loadStored(h.defaults);
    ASSERT_TRUE(painted.has_value());
    for (int weekday = 1; weekday <= 7; ++weekday) {
        SCOPED_TRACE(weekday);
        const DayAvailability day = painted->days[static_cast<std::size_t>(WeeklyAvailability::index(weekday))];
        if (weekday == 1 || weekday == 7) {
            EXPECT_TRUE(day.isClosed());
            continue;
        }
        // Intervals are in minutes since midnight, so the one that must remain runs from 540 to
        // 1020.
        EXPECT_EQ(day.freeIntervals(), (std::vector<FreeInterval>{{9 * 60, 17 * 60}}));
    }
    EXPECT_FALSE(h.preferences->preferences().weekendSchedulingEnabled);
    // Scrolled into the hours, the brushes and day names stay in sight, and a day name there still
    // takes or clears its whole day.
    QWidget* header = view->hoursGrid()->header();
    // The box must really be scrolled down here. At offset 0 the header would sit at the top
    // anyway, and the check on its position would prove nothing.
    ASSERT_GT(view->hoursScroll()->verticalScrollBar()->value(), 0);
    // The hours grid's scroll bar wears the kit's slim handle, not the desktop's.
    EXPECT_EQ(view->hoursScroll()->verticalScrollBar()->styleSheet(),
              KitChrome::scrollBarSheet(isDarkPalette(QApplication::palette())));
    EXPECT_EQ(header->mapTo(view->hoursScroll()->viewport(), QPoint(0, 0)).y(), 0);
    EXPECT_TRUE(view->hoursGrid()->brushButton(AvailabilityBrush::stretch)->isVisible());
    // Day names are the lowest row of the header, so the point lies half a row above its bottom
    // edge. The horizontal position comes from the grid field, whose columns the names line up
    // with.
    const QPoint saturdayName(qRound(field->dayNameCentre(columnOf(7)).x()), header->height() - AvailabilityGridField::kDayRowHeight / 2);
    QWidget* names = header->childAt(saturdayName);
    ASSERT_NE(names, nullptr);
    // Loads the stored hours again on every call, so it sees what was saved and not what the grid
    // holds in memory.
    const auto saturdayClosed = [&h] {
        return WeeklyAvailability::loadStored(h.defaults)->days[static_cast<std::size_t>(WeeklyAvailability::index(7))].isClosed();
    };
    // The first click opens the closed Saturday and the second closes it again, so the rest of the
    // test goes on with the hours as painted.
    clickOn(names, QPointF(names->mapFrom(header, saturdayName)));
    EXPECT_FALSE(saturdayClosed());
    clickOn(names, QPointF(names->mapFrom(header, saturdayName)));
    EXPECT_TRUE(saturdayClosed());
    h.screenshot(QStringLiteral("Onboarding-7-hours-painted"));
    clickOn(view->continueButton());

    // Lists: Groceries as just reminders, Work left to plan.
    ASSERT_EQ(flow.step(), OnboardingStep::firstList);
    WorkListsStep* lists = view->workListsStep();
    ASSERT_NE(lists, nullptr);
    ReminderListStateControl* groceries = lists->control(h.groceries.calendarIdentifier);
    ASSERT_NE(groceries, nullptr);
    // The control offers several choices side by side, so the click has to land in the rectangle
    // of the wanted one and not at the centre of the whole.
    clickOn(groceries, groceries->optionRect(ReminderListState::justReminders).center());
    settle();
    // Compared with a set of exactly one list, which also shows that the Work list was not marked
    // along with it.
    EXPECT_EQ(h.preferences->preferences().justReminderListIDs, std::set<QString>{h.groceries.calendarIdentifier});
    EXPECT_EQ(lists->control(h.work.calendarIdentifier)->state(), ReminderListState::work);
    h.screenshot(QStringLiteral("Onboarding-8-lists"));
    clickOn(view->continueButton());

    ASSERT_EQ(flow.step(), OnboardingStep::ready);
    h.screenshot(QStringLiteral("Onboarding-9-ready"));
    clickOn(view->stepButton());
    settle();

    // Loaded afresh from the defaults, so these checks cover what the next launch would read.
    const UserPreferences stored = UserPreferences::load(h.defaults);
    EXPECT_TRUE(stored.hasCompletedOnboarding);
    EXPECT_EQ(stored.chronotype, Chronotype::lion);
    EXPECT_EQ(stored.wakeTime, timeOfDay(7, 0));
    EXPECT_EQ(stored.bedTime, timeOfDay(23, 0));
    EXPECT_EQ(stored.selectedCalendarIDs, QStringList{h.office.calendarIdentifier});
    EXPECT_EQ(stored.justReminderListIDs, std::set<QString>{h.groceries.calendarIdentifier});
    EXPECT_FALSE(stored.weekendSchedulingEnabled);
    EXPECT_EQ(root.onboardingView(), nullptr);

    // The Tasks screen, its add line asked to take the focus once; the first task goes in there.
    ASSERT_EQ(root.contentView()->selectedTab(), AppTab::tasks);
    auto* line = root.findChild<TasksQuickAddLine*>();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(h.defaults.object(QString::fromLatin1(kFocusQuickAddAfterOnboardingKey)).has_value());
    type(line->field(), QStringLiteral("write the essay 1h #work"));
    key(line->field(), Qt::Key_Return, QStringLiteral("\r"));
    settle();
    ASSERT_TRUE(h.state->lastCreatedTaskID.has_value());
    // The clock goes forward in five steps of one second, each followed by settle(), so work that
    // falls due in one step can set off more before the next.
    for (int i = 0; i < 5; ++i) {
        h.clock.advance(1.0);
        settle();
    }
    const QString taskID = *h.state->lastCreatedTaskID;
    std::vector<ScheduledBlockRef> blocks;
    // Every block of the task is collected, since its hour of work need not lie in a single block.
    // Each one must then keep to the painted hours.
    for (const ScheduledBlockRef& block : h.state->blocksForNextDays()) {
        if (block->taskID() == taskID)
            blocks.push_back(block);
    }
    ASSERT_FALSE(blocks.empty());
    const platform::Calendar calendar = h.calendar();
    for (const ScheduledBlockRef& block : blocks) {
        const int weekday = calendar.weekday(block->scheduledTime());
        // Weekdays 2 to 6 are Monday to Friday; both weekend days were cleared in the grid.
        EXPECT_TRUE(weekday >= 2 && weekday <= 6) << weekday;
        const platform::Date dayStart = calendar.startOfDay(block->scheduledTime());
        EXPECT_GE(block->scheduledTime() - dayStart, 9 * 3600.0);
        // A block may end exactly at 17:00, so the end is compared with "at most" and the start
        // with "at least".
        EXPECT_LE(block->endTime() - dayStart, 17 * 3600.0);
    }
}

TEST_F(OnboardingEndToEndTest, TheListsStepCanBeSetByKeyboardAndByAssistiveTechnology)
{
    FirstRunHarness h;
    h.show();
    OnboardingView* view = h.window().rootContent()->onboardingView();
    ASSERT_NE(view, nullptr);
    // Jumps straight to the lists step, so nothing from the earlier steps has been answered in
    // this test.
    view->flow().go(OnboardingStep::firstList);
    settle();
    WorkListsStep* lists = view->workListsStep();
    ASSERT_NE(lists, nullptr);
    const QString groceriesID = h.groceries.calendarIdentifier;
    // Rows carry the object name "list-" followed by the list's identifier, which is how this test
    // finds them.
    auto* row = lists->findChild<QWidget*>(QStringLiteral("list-") + groceriesID);
    ASSERT_NE(row, nullptr);

    // The row is one element: the list's title, its state as the value, three named actions.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(row);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Groceries"));
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("Work"));
    // With no children, assistive technology meets the row as one element and does not come across
    // the control inside it a second time.
    EXPECT_EQ(spoken->childCount(), 0);
    QAccessibleActionInterface* actions = spoken->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_EQ(actions->actionNames(), (QStringList{QStringLiteral("Let Mirn schedule this list"),
                                                   QStringLiteral("Keep as just reminders"), QStringLiteral("Turn this list off")}));
    // The action is called by its name, so the text has to match an entry of actionNames()
    // exactly.
    actions->doAction(QStringLiteral("Keep as just reminders"));
    settle();
    EXPECT_EQ(h.preferences->preferences().justReminderListIDs, std::set<QString>{groceriesID});
    // Looked up again after the change and not reused, so the test holds whether or not the step
    // rebuilds its rows.
    row = lists->findChild<QWidget*>(QStringLiteral("list-") + groceriesID);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(row)->text(QAccessible::Value), QStringLiteral("Just reminders"));

    // By keyboard: the Work list's control takes the focus, and the arrows step its choice.
    ReminderListStateControl* work = lists->control(h.work.calendarIdentifier);
    ASSERT_NE(work, nullptr);
    EXPECT_TRUE(work->focusPolicy() & Qt::TabFocus);
    work->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(work->hasFocus());
    // The choices run from work through just reminders to off. Right goes one step on from work,
    // End jumps to off, and Home returns to work.
    key(work, Qt::Key_Right);
    settle();
    EXPECT_TRUE(h.preferences->preferences().justReminderListIDs.contains(h.work.calendarIdentifier));
    work = lists->control(h.work.calendarIdentifier);
    ASSERT_NE(work, nullptr);
    work->setFocus(Qt::TabFocusReason);
    key(work, Qt::Key_End);
    settle();
    work = lists->control(h.work.calendarIdentifier);
    ASSERT_NE(work, nullptr);
    EXPECT_EQ(work->state(), ReminderListState::off);
    QAccessibleInterface* control = QAccessible::queryAccessibleInterface(work);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->text(QAccessible::Name), QStringLiteral("Work"));
    EXPECT_EQ(control->text(QAccessible::Value), QStringLiteral("Off"));
    EXPECT_TRUE(control->state().focusable);
    key(work, Qt::Key_Home);
    settle();
    EXPECT_EQ(lists->control(h.work.calendarIdentifier)->state(), ReminderListState::work);
}

// A folder of the person's own, with one task list holding one task due on the harness's day.
QString taskFolderWithOneTask(const QTemporaryDir& dir, const QString& title, platform::Date due, QString* taskID)
{
    // The folder lies inside the temporary directory, which is deleted along with the
    // QTemporaryDir object. The caller has to keep that object alive for as long as the path is in
    // use.
    const QString root = dir.path() + QStringLiteral("/synced");
    platform::EventStoreOptions options;
    options.watchWork = platform::EventStoreOptions::watchWorkOnCallingThread();
    platform::EventStore other(root, std::move(options));
    platform::StoreCalendar list;
    list.title = QStringLiteral("Garden");
    list.allowsEvents = false;
    list.allowsReminders = true;
    other.saveCalendar(list);
    platform::Reminder reminder;
    // The list is attached after it has been saved, so the reminder refers to a list that this
    // store already holds.
    reminder.calendar = list;
    reminder.title = title;
    reminder.dueDateComponents = platform::DueDateComponents::minuteOf(due, platform::Calendar::current());
    // The identifier is read from the reminder after this save and handed back through taskID, so
    // that tests can find the task again.
    other.saveReminder(reminder);
    *taskID = reminder.calendarItemIdentifier;
    return root;
}

// Looks through the blocks of the coming days, not only today's, because the task may be planned
// on any of them. An empty plan gives false.
bool planHolds(const test::MainWindowHarness& h, const QString& taskID)
{
    for (const ScheduledBlockRef& block : h.state->blocksForNextDays()) {
        if (block->taskID() == taskID)
            return true;
    }
    return false;
}

TEST_F(OnboardingEndToEndTest, AFolderChosenInTheFolderStepIsReadAndKeptForTheNextLaunch)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString taskID;
    const QString chosen = taskFolderWithOneTask(dir, QStringLiteral("Sort the seed packets"),
                                                 test::dateIn(kFirstRunZone, 2025, 3, 11, 12), &taskID);
    QString askedFrom;
    // Stands in for the folder dialog: it notes the folder the question starts from and answers at
    // once. It captures local variables by reference, so it has to be taken out again before they
    // go away.
    CalendarFolderAccess::folderQuestion() = [&](QWidget*, const QString& start) {
        askedFrom = start;
        return chosen;
    };
    {
        // The inner scope ends the first launch completely before the second begins. Only the
        // folder on disk and the defaults passed in by hand connect the two.
        FirstRunHarness h;
        const QString firstRoot = h.store->rootPath();
        h.show();
        OnboardingView* view = h.window().rootContent()->onboardingView();
        ASSERT_NE(view, nullptr);
        // Two clicks lead from the welcome page past the explanation to the folder step.
        clickOn(view->stepButton());
        clickOn(view->continueButton());
        ASSERT_EQ(view->flow().step(), OnboardingStep::permissions);
        PermissionsStep* step = view->permissionsStep();
        // The text is read as a property, which works without knowing the widget's class. The name
        // of an environment variable must not appear in what the person reads.
        EXPECT_FALSE(step->findChild<QWidget*>(QStringLiteral("folderExplanation"))
                         ->property("text").toString().contains(QStringLiteral("MIRN_CALENDARS_DIR")));

        clickOn(step->chooseFolderButton());
        // The question has to open at the folder in use, so the person starts from a known place.
        EXPECT_EQ(askedFrom, firstRoot);
        EXPECT_EQ(h.store->rootPath(), chosen);
        // The choice is kept under the same key that the second launch below is given.
        EXPECT_EQ(h.defaults.string(QString::fromLatin1(platform::Paths::kCalendarsFolderKey)), chosen);
        EXPECT_TRUE(step->folderRowView()->status().contains(CalendarFolderAccess::displayPath(chosen)));
        // The store's change notice reaches the reads: the chosen folder's task is seen, the old lists are not.
        for (int i = 0; i < 3; ++i)
            h.step(1.0);
        const auto& reminders = h.calendarManager->reminders();
        EXPECT_TRUE(std::any_of(reminders.begin(), reminders.end(),
                                [&](const platform::Reminder& r) { return r.calendarItemIdentifier == taskID; }));
        // Checks by list identifier that nothing from the first folder's Work list remains among
        // the reminders read.
        EXPECT_FALSE(std::any_of(reminders.begin(), reminders.end(),
                                 [&](const platform::Reminder& r) { return r.calendar->calendarIdentifier == h.work.calendarIdentifier; }));
    }
    CalendarFolderAccess::folderQuestion() = nullptr;

    // The next launch reads the remembered folder, and its task is planned.
    test::MainWindowHarness::Setup setup;
    setup.zone = kFirstRunZone;
    setup.now = test::dateIn(kFirstRunZone, 2025, 3, 10, 8);
    // The remembered folder is the only stored value handed over, so finding the task in the plan
    // shows that this key alone leads to it.
    setup.storedDefaults.insert(QString::fromLatin1(platform::Paths::kCalendarsFolderKey), chosen);
    test::MainWindowHarness relaunched(setup);
    relaunched.show();
    EXPECT_EQ(relaunched.store->rootPath(), chosen);
    for (int i = 0; i < 5; ++i)
        relaunched.step(1.0);
    // Composing the plan may take longer than the fixed steps above, so this waits for the
    // condition itself.
    EXPECT_TRUE(test::MainWindowHarness::settleUntil([&] { return planHolds(relaunched, taskID); }));
}

}  // namespace
}  // namespace mirn

namespace mirn {
namespace {

// A folder of the person's own holding two event calendars.
QString folderWithTwoCalendars(const QTemporaryDir& dir)
{
    const QString root = dir.path() + QStringLiteral("/shared");
    platform::EventStoreOptions options;
    options.watchWork = platform::EventStoreOptions::watchWorkOnCallingThread();
    platform::EventStore other(root, std::move(options));
    // Both are saved as event calendars, the kind that the calendar step offers for selection.
    for (const char* title : {"Choir", "Clinic"}) {
        platform::StoreCalendar calendar;
        calendar.title = QString::fromLatin1(title);
        calendar.color = platform::CalendarColor{0.4, 0.5, 0.6, 1.0};
        calendar.allowsEvents = true;
        other.saveCalendar(calendar);
    }
    return root;
}

// Reads the disk directly, without asking a store. Each calendar or list is a subfolder with a
// "displayname" file holding its title; a subfolder without a readable one is skipped. All matches
// are returned, so a test can tell one calendar from duplicates with the same title.
QStringList folderNamesTitled(const QString& root, const QString& title)
{
    QStringList found;
    for (const QString& name : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(QDir(root).filePath(name + QStringLiteral("/displayname")));
        if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).trimmed() == title)
            found << name;
    }
    return found;
}

TEST_F(OnboardingEndToEndTest, TheCalendarStepListsTheChosenFoldersCalendarsAndTheOldFolderKeepsNoMirnCalendar)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chosen = folderWithTwoCalendars(dir);
    CalendarFolderAccess::folderQuestion() = [&](QWidget*, const QString&) { return chosen; };
    {
        FirstRunHarness h;
        const QString firstRoot = h.store->rootPath();
        // At first launch the program's own calendar is made in the folder it starts with.
        ASSERT_EQ(folderNamesTitled(firstRoot, QStringLiteral("Mirn")).size(), 1);
        h.show();
        OnboardingView* view = h.window().rootContent()->onboardingView();
        ASSERT_NE(view, nullptr);
        clickOn(view->stepButton());
        clickOn(view->continueButton());
        ASSERT_EQ(view->flow().step(), OnboardingStep::permissions);
        EXPECT_FALSE(view->permissionsStep()
                         ->findChild<QWidget*>(QStringLiteral("folderExplanation"))
                         ->property("text")
                         .toString()
                         .contains(QStringLiteral("….")));
        clickOn(view->permissionsStep()->chooseFolderButton());
        // The newly chosen folder has to be read before the next step is opened, since that step
        // lists what is known by then.
        for (int i = 0; i < 3; ++i)
            h.step(1.0);
        clickOn(view->continueButton());
        ASSERT_EQ(view->flow().step(), OnboardingStep::calendarSelection);
        CalendarSelectionStep* step = view->calendarSelectionStep();
        ASSERT_NE(step, nullptr);
        QStringList shown;
        for (const CalendarSelection& selection : view->flow().calendarSelections())
            shown << selection.title;
        // Sorted because the order of the selections is not what is tested here. The program's own
        // calendar must be missing from this list, although the last check finds it in the chosen
        // folder.
        shown.sort();
        EXPECT_EQ(shown, (QStringList{QStringLiteral("Choir"), QStringLiteral("Clinic")}));
        EXPECT_EQ(step->order().size(), 2);
        for (const QString& id : step->order()) {
            ASSERT_NE(step->row(id), nullptr);
            EXPECT_TRUE(step->row(id)->isVisible());
        }

        // The old folder keeps the person's lists and calendars but not Mirn's unused one; the new
        // folder has it.
        EXPECT_TRUE(folderNamesTitled(firstRoot, QStringLiteral("Mirn")).isEmpty());
        // The clean-up must be limited to the program's own calendar; what the person had in the
        // first folder stays there.
        EXPECT_EQ(folderNamesTitled(firstRoot, QStringLiteral("Office")).size(), 1);
        EXPECT_EQ(folderNamesTitled(firstRoot, QStringLiteral("Work")).size(), 1);
        EXPECT_EQ(folderNamesTitled(chosen, QStringLiteral("Mirn")).size(), 1);
    }
    // The function refers to the local path, so it is removed before that path goes out of scope.
    CalendarFolderAccess::folderQuestion() = nullptr;
}

// A Mirn calendar the person put something into stays where it is.
TEST_F(OnboardingEndToEndTest, ChoosingAnotherFolderKeepsAMirnCalendarThatHoldsEvents)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString chosen = folderWithTwoCalendars(dir);
    CalendarFolderAccess::folderQuestion() = [&](QWidget*, const QString&) { return chosen; };
    {
        FirstRunHarness h;
        const QString firstRoot = h.store->rootPath();
        // The folder names are kept and compared again at the end. The same folder has to survive,
        // not merely some calendar with the same title.
        const QStringList own = folderNamesTitled(firstRoot, QStringLiteral("Mirn"));
        ASSERT_EQ(own.size(), 1);
        QFile kept(QDir(firstRoot).filePath(own.front() + QStringLiteral("/kept.ics")));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        // The file is a calendar shell without a single event in it. Its presence in the folder
        // has to be enough for the calendar to be kept.
        kept.write("BEGIN:VCALENDAR\r\nEND:VCALENDAR\r\n");
        kept.close();
        h.show();
        OnboardingView* view = h.window().rootContent()->onboardingView();
        clickOn(view->stepButton());
        clickOn(view->continueButton());
        clickOn(view->permissionsStep()->chooseFolderButton());
        EXPECT_EQ(folderNamesTitled(firstRoot, QStringLiteral("Mirn")), own);
    }
    CalendarFolderAccess::folderQuestion() = nullptr;
}

}  // namespace
}  // namespace mirn
