/*
 * Deletes tasks through the real main window and follows each delete through its undo window, on a
 * harness clock that the tests step by hand. A delete hides the task from the page and raises a
 * corner card at once, while the stored reminder stays until the window runs out; undo within that
 * time brings everything back. The fixture plans two tasks in a sealed day, and its helpers act
 * with menu, mouse and key events sent to the widgets. Tests then compare three places: what the
 * page draws, what the store holds, and what MirnArch records.
 */
#include "ShellHarness.h"

#include "support/MainWindowHarness.h"

#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "ui/kit/Motion.h"
#include "ui/now/NowDay.h"
#include "ui/now/NowView.h"
#include "ui/schedule/ScheduleTab.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/CornerCardStack.h"
#include "ui/tasks/TasksView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QTimer>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using CardKind = CornerCardStack::CardKind;

Date undoAt(int day, int hour, int minute = 0)
{
    return test::dateIn(test::kShellZone, 2025, 3, day, hour, minute);
}

// Opens a widget's context menu at a point as a right click does and chooses `item` in it; gives the
// menu's titles (none chosen when `item` is not among them).
std::vector<QString> chooseFromMenu(QWidget& widget, const QPoint& at, const QString& item)
{
    std::vector<QString> titles;
    // Queued before the event is sent, so that it also runs if the menu blocks in an event loop of
    // its own; a menu that doesn't block is reached by the processEvents() below. Either way it
    // has run before `titles`, captured by reference, is returned.
    QTimer::singleShot(0, &widget, [&titles, item] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without an open popup the list stays empty, which a caller can tell from a menu that
        // lacks the item.
        if (!menu)
            return;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            titles.push_back(action->text());
            if (action->text() == item)
                chosen = action;
        }
        // The match is held until all titles are gathered, and the popup is closed before the
        // action starts its own work.
        menu->close();
        if (chosen)
            chosen->trigger();
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
    QCoreApplication::processEvents();
    return titles;
}

// The main window as the app composes it over a task list with two real tasks, "Essay" and "Email",
// both planned today (Wednesday 5 March 2025, 10:00 in Berlin) in a sealed day.
class DeleteWithUndoScreen : public ::testing::Test {
protected:
    DeleteWithUndoScreen()
    {
        // The grid shows a change at once, with no quill run on the frame clock.
        MirnMotion::setAnimationsEnabled(false);
        MirnMotion::setReduceMotionPreference(true);
        WeeklyAvailability week;
        // All seven days get the same hours, so the plan does not hinge on the weekday, and they
        // are saved before the window is shown.
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, 20 * 60, {}};
        week.save(harness.defaults);
        arch.setModelContext(&harness.container->mainContext());
        const platform::StoreCalendar work = harness.addList(QStringLiteral("Work"));
        essay = harness.addTask(work, QStringLiteral("Essay"));
        email = harness.addTask(work, QStringLiteral("Email"));
        harness.show();
        // The first fetch brings the two stored reminders into the task list, the loop below gives
        // each its metadata record, and the second fetch reads the list again with those records
        // in place.
        arch.fetchUnifiedTasks();
        QCoreApplication::processEvents();
        // Loops over a copy, so a change to the task list during ensureTaskMeta cannot invalidate
        // the iteration.
        for (const UnifiedTask& task : std::vector<UnifiedTask>(arch.unifiedTasks()))
            arch.ensureTaskMeta(*task.reminder());
        arch.fetchUnifiedTasks();
        QCoreApplication::processEvents();
        const auto block = [](const QString& id, Date start) {
            return ScheduledBlock::make(id, start, SchedulingState::suggested, 3600, 0);
        };
        arch.setGhostBlocks({block(essay, undoAt(5, 13)), block(email, undoAt(5, 15))});
        // The sealed day is keyed by the start of the day in the shell's zone, so 5 March is
        // looked up by its Berlin midnight. It gets blocks of its own, with the same times as the
        // plan: Essay 13:00 to 14:00, Email 15:00 to 16:00.
        arch.sealedSchedules[test::calendarIn(test::kShellZone).startOfDay(undoAt(5, 0))] = {block(essay, undoAt(5, 13)),
                                                                                               block(email, undoAt(5, 15))};
    }
    ~DeleteWithUndoScreen() override
    {
        // An empty optional removes the override made in the constructor instead of setting the
        // preference to false.
        MirnMotion::setReduceMotionPreference(std::nullopt);
        MirnMotion::setAnimationsEnabled(true);
    }

    WeekGridView& openSchedule()
    {
        harness.window().resize(1440, 900);
        harness.clickTab(AppTab::calendar);
        auto* tab = qobject_cast<ScheduleTab*>(view.screen());
        EXPECT_NE(tab, nullptr);
        WeekGridView& grid = *tab->grid();
        QCoreApplication::processEvents();
        harness.step(4);  // the plan is written in
        grid.scroller().setContentY(12 * 60);
        // repaint() draws immediately instead of queueing, so the grid has been painted at its new
        // scroll offset before a caller asks for card places.
        grid.repaint();
        return grid;
    }
    // Finds the task's card in the first column and gives its centre in grid coordinates; no value
    // means that no card is laid out, which the tests read as "gone". Card rectangles are relative
    // to their column: with an origin of (60, 0), a card at (4, 100) sized 200 by 50 has its
    // centre at (104, 125) and is reported at (164, 125).
    static std::optional<QPoint> cardCentre(WeekGridView& grid, const QString& taskID)
    {
        for (const AccurateTaskLayout& card : grid.column(0).cards()) {
            if (card.block->taskID() == taskID)
                return (grid.columnOrigin(0) + QRectF(card.x, card.y, card.width, card.height).center()).toPoint();
        }
        return std::nullopt;
    }
    void clickUndo()
    {
        CornerCardStack& cards = *view.cornerCards();
        const std::optional<QRectF> frame = cards.targetFrame(CornerCardStack::Target::undoDelete);
        ASSERT_TRUE(frame);
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // As in a real click, the left button counts as held during the press and no longer
            // during the release, though it is the button that caused both events.
            QMouseEvent event(type, frame->center(), cards.mapToGlobal(frame->center()), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(&cards, &event);
        }
        QCoreApplication::processEvents();
    }
    bool hasDeleteCard() const
    {
        const std::vector<CardKind> cards = view.cornerCards()->cards();
        return std::find(cards.begin(), cards.end(), CardKind::deleteUndo) != cards.end();
    }
    // Asks the store and not the page, so it stays true for a deleted task whose undo window is
    // still running.
    bool stored(const QString& id) const { return harness.store->reminder(id).has_value(); }
    // Deletes a task from its row's menu on the Tasks page, as a person does.
    void deleteFromTasksPage(const QString& id)
    {
        harness.clickTab(AppTab::tasks);
        auto* page = harness.find<TasksView>();
        ASSERT_NE(page, nullptr);
        QCoreApplication::processEvents();
        const TasksListSurface::RowPlace* place = page->surface()->place(id);
        ASSERT_NE(place, nullptr);
        // A point inside the row, 60 to the right of and 12 below its top left corner: a row at
        // (20, 100) is clicked at (80, 112).
        const QPoint at(static_cast<int>(place->rect.left() + 60), static_cast<int>(place->rect.top() + 12));
        chooseFromMenu(*page->surface(), at, QStringLiteral("Delete"));
    }

    test::MainWindowHarness harness;
    MirnArch& arch = *harness.state;
    ContentView& view = harness.content();
    QString essay;
    QString email;
};

TEST_F(DeleteWithUndoScreen, TheCardsMenuDeletesItsTaskAndUndoPutsTaskRecordAndBlocksBack)
{
    WeekGridView& grid = openSchedule();
    const std::optional<QPoint> at = cardCentre(grid, essay);
    ASSERT_TRUE(at);

    const std::vector<QString> titles = chooseFromMenu(grid, *at, QStringLiteral("Delete"));
    EXPECT_EQ(titles, std::vector<QString>{QStringLiteral("Delete")});
    harness.step(0.5);  // the grid writes the change in
    EXPECT_FALSE(cardCentre(grid, essay)) << "the card leaves the sealed day at once";
    EXPECT_TRUE(cardCentre(grid, email));
    ASSERT_TRUE(hasDeleteCard());
    harness.screenshot(QStringLiteral("delete-undo-toast"));

    harness.step(2);
    clickUndo();
    EXPECT_FALSE(arch.showUndoToast());
    harness.step(0.5);
    EXPECT_TRUE(cardCentre(grid, essay));
    // By now 9 seconds have passed since the delete (0.5 + 2 + 0.5 + 6), well beyond the undo
    // window. A delete still pending after the undo would have run by this point and removed the
    // reminder, its record and the card.
    harness.step(6);
    EXPECT_TRUE(stored(essay));
    EXPECT_TRUE(arch.taskMetaRecord(essay));
    EXPECT_TRUE(arch.deletedHistory().empty());
    EXPECT_TRUE(cardCentre(grid, essay));
    EXPECT_FALSE(hasDeleteCard());
}

TEST_F(DeleteWithUndoScreen, DeleteOverACardDeletesItsTaskWhenTheWindowEnds)
{
    WeekGridView& grid = openSchedule();
    const std::optional<QPoint> at = cardCentre(grid, email);
    ASSERT_TRUE(at);
    // A key press carries no position, so the grid has to learn from this move which card the
    // pointer is over before Delete arrives.
    QMouseEvent move(QEvent::MouseMove, QPointF(*at), grid.mapToGlobal(QPointF(*at)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&grid, &move);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&grid, &press);
    harness.step(0.5);
    EXPECT_FALSE(cardCentre(grid, email));
    EXPECT_TRUE(hasDeleteCard());

    // Brackets the end of the window: at 0.5 + 4.0 = 4.5 seconds the reminder is still stored, and
    // at 5.1 seconds it is gone.
    harness.step(4.0);
    EXPECT_TRUE(stored(email));
    harness.step(0.6);
    EXPECT_FALSE(stored(email));
    EXPECT_FALSE(arch.taskMetaRecord(email));
    ASSERT_EQ(arch.deletedHistory().size(), 1u);
    EXPECT_EQ(arch.deletedHistory().front().title, QStringLiteral("Email"));
    EXPECT_FALSE(hasDeleteCard());
    EXPECT_TRUE(stored(essay));
}

TEST_F(DeleteWithUndoScreen, TheTasksPagesDeleteWaitsOutTheSameWindow)
{
    harness.clickTab(AppTab::tasks);
    auto* page = harness.find<TasksView>();
    ASSERT_NE(page, nullptr);
    QCoreApplication::processEvents();
    // Looked up again for every click, since rows can shift when one is deleted or put back.
    const auto rowCentre = [page](const QString& id) -> std::optional<QPoint> {
        const TasksListSurface::RowPlace* place = page->surface()->place(id);
        if (!place)
            return std::nullopt;
        return QPoint(static_cast<int>(place->rect.left() + 60), static_cast<int>(place->rect.top() + 12));
    };
    ASSERT_TRUE(rowCentre(essay));

    chooseFromMenu(*page->surface(), *rowCentre(essay), QStringLiteral("Delete"));
    harness.step(0.3);
    EXPECT_EQ(page->rowView(essay), nullptr);
    EXPECT_TRUE(hasDeleteCard());
    clickUndo();
    harness.step(0.3);
    ASSERT_NE(page->rowView(essay), nullptr);

    // The second delete gets a full window of its own after the undo. The single history entry
    // checked below shows that the undone delete left none behind.
    chooseFromMenu(*page->surface(), *rowCentre(essay), QStringLiteral("Delete"));
    harness.step(5.1);
    EXPECT_FALSE(stored(essay));
    EXPECT_EQ(page->rowView(essay), nullptr);
    ASSERT_EQ(arch.deletedHistory().size(), 1u);
    EXPECT_TRUE(stored(email));
}

TEST_F(DeleteWithUndoScreen, DeletingTodaysLastOpenMustDoLetsTheCoreWinsBeDone)
{
    // Essay and Email are today's must-dos; Essay is done, and a third task keeps the day open.
    const QString tidy = harness.addTask(harness.calendarManager->userLists().front(), QStringLiteral("Tidy"));
    arch.fetchUnifiedTasks();
    QCoreApplication::processEvents();
    const Date today = test::calendarIn(test::kShellZone).startOfDay(undoAt(5, 0));
    // The refs point at the blocks themselves, so this marks the sealed day in place: Essay done,
    // Email open.
    for (const ScheduledBlockRef& block : arch.sealedSchedules[today])
        block->isCompleted = block->taskID() == essay;
    const ScheduledBlockRef later = ScheduledBlock::make(tidy, undoAt(5, 16), SchedulingState::suggested, 1800, 0);
    arch.sealedSchedules[today].push_back(later);
    // The plan is given the sealed day's own three blocks, so both agree on what is done.
    arch.setGhostBlocks(arch.sealedSchedules[today]);
    arch.setMustDoTaskIDs({essay, email});
    // Email sits in both sets, so the delete has to take its ID out of each and leave the other ID
    // alone: {essay, email} becomes {essay}, and {email, tidy} becomes {tidy}. With Email gone,
    // the one must-do left is done, which turns coreWinsDone() true although Tidy is still open.
    arch.setLockedInForTomorrow({email, tidy});
    ASSERT_FALSE(arch.coreWinsDone());

    deleteFromTasksPage(email);
    // Uses the app's own constant plus a small margin, so the wait follows the window if its
    // length changes.
    harness.step(MirnArch::kUndoDeleteWindowSeconds + 0.1);
    ASSERT_FALSE(stored(email));
    EXPECT_EQ(arch.mustDoTaskIDs(), std::set<QString>{essay});
    EXPECT_EQ(arch.lockedInForTomorrow(), std::set<QString>{tidy});
    EXPECT_TRUE(arch.coreWinsDone());

    harness.clickTab(AppTab::now);
    harness.step(0.5);
    auto* now = harness.find<NowView>();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->shownState(), DayStateCase::coreWinsDone) << "the day's core wins are done once the open one is deleted";
    for (const QSize size : {QSize(1440, 900), QSize(1000, 700)}) {
        harness.window().resize(size);
        harness.step(0.5);
        harness.screenshot(QStringLiteral("delete-last-must-do-core-wins-%1").arg(size.width()));
    }
}

}  // namespace
}  // namespace mirn
