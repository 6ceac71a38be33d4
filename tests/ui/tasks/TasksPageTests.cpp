/*
 * Drives the tasks page with mouse, key, menu and accessibility input and compares what it shows
 * with what the reminder store and app state hold. A test puts lists and tasks into the harness,
 * loads them and then builds the page, whose rows are found through the places and row views of
 * its list surface. Delays, such as the 0.78 s before a completion is written, are stepped through
 * with h.pass(seconds). Dates come from h.at(day, hour) in March 2025, where day 10 is today, a
 * Monday.
 */
#include "TasksPageHarness.h"

#include "model/TaskMeta.h"
#include "ui/kit/DurationField.h"
#include "ui/kit/EmptyState.h"
#include "ui/kit/Masthead.h"
#include "ui/tasks/TaskRowDetailView.h"
#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksEmptyPages.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace mirn;
using test::TasksPageHarness;

namespace {

// A point of a row in the list surface's coordinates, from the row's own (x from its leading edge).
QPointF inRow(TasksView& page, const QString& id, QPointF local)
{
    const TasksListSurface::RowPlace* place = page.surface()->place(id);
    // EXPECT_TRUE does not leave the function, so the return has its own check: a row without a
    // place fails the test and gives the origin instead of reading through null.
    EXPECT_TRUE(place) << id.toStdString();
    return place ? place->rect.topLeft() + local : QPointF();
}

// Turns the centre of the row's mark into a point to click on the surface. The row must be on the
// page, because its view is read before inRow looks up the place.
QPointF checkMarkOf(TasksView& page, const QString& id)
{
    return inRow(page, id, page.rowView(id)->checkRect().center());
}

// The title band depends on the row's width, which is read from the surface's place. The point
// lies 6 in from the band's corner and half a line height down, so it falls on the first line even
// if the band is taller.
QPointF titleOf(TasksView& page, const QString& id)
{
    TaskRowView* row = page.rowView(id);
    const double width = page.surface()->place(id)->rect.width();
    return inRow(page, id, row->bandRect(width).topLeft() + QPointF(6, TaskRowView::kLineHeight / 2));
}

// Opens a row by a click on its title. A failed ASSERT returns from this helper only: the calling
// test is marked as failed but goes on with its next line.
void expand(TasksPageHarness& h, TasksView& page, const QString& id)
{
    test::clickAt(page.surface(), titleOf(page, id));
    h.pass(0);
    ASSERT_EQ(page.expandedTaskID(), id);
    ASSERT_TRUE(page.detailView());
}

}  // namespace

TEST(TasksPageTest, CompletingARowWritesAt078SecondsAndTheRowLeaves)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString id = h.addTask(work, QStringLiteral("Write report"), h.at(10, 15));
    h.addTask(work, QStringLiteral("Other"), h.at(11, 9));
    h.load();
    auto page = h.makePage();

    test::clickAt(page->surface(), checkMarkOf(*page, id));
    TaskRowView* row = page->rowView(id);
    ASSERT_TRUE(row && row->isCompleting());
    test::clickAt(page->surface(), checkMarkOf(*page, id));  // a second click changes nothing
    // Counted from the click, the row is collapsed at 0.46 s, still unwritten at 0.77 s, written
    // at 0.78 s and gone from the page by 0.98 s. The write also shows that the second click did
    // not undo the first.
    h.pass(0.46);
    EXPECT_TRUE(row->rowCollapsed());
    h.pass(0.31);
    EXPECT_FALSE(h.stored(id)->isCompleted) << "nothing is written before 0.78 s";
    h.pass(0.01);
    EXPECT_TRUE(h.stored(id)->isCompleted);
    h.pass(0.2);
    EXPECT_EQ(page->rowView(id), nullptr);
    EXPECT_EQ(page->subtitle(), QStringLiteral("1 open"));
    ASSERT_EQ(h.state->completedHistory().size(), 1u);
}

TEST(TasksPageTest, ARefusedCompletionBringsTheRowBack)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString id = h.addTask(work, QStringLiteral("Write report"), h.at(10, 15));
    h.load();
    auto page = h.makePage();
    // Access is withdrawn after the page is built, so the row is there to click and only the later
    // write is refused.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::denied);

    test::clickAt(page->surface(), checkMarkOf(*page, id));
    h.pass(0.78);
    TaskRowView* row = page->rowView(id);
    ASSERT_TRUE(row);
    // At 0.78 s the write has failed and the toast is up, but the row still looks completed; it is
    // back 0.16 s later, 0.94 s after the click.
    EXPECT_TRUE(row->isCompleting());
    EXPECT_TRUE(h.state->showEventKitWriteFailedToast());
    h.pass(0.16);
    EXPECT_FALSE(row->isCompleting());
    EXPECT_FALSE(row->rowCollapsed());
    EXPECT_FALSE(row->inputs().task.isCompleted());
    // Without access the store lists nothing: give it back to read the file as it stands.
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::fullAccess);
    const std::optional<platform::Reminder> stored = h.stored(id);
    ASSERT_TRUE(stored);
    EXPECT_FALSE(stored->isCompleted);
}

TEST(TasksPageTest, TitleAndLengthEditsWaitForTheCollapse)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString id = h.addTask(work, QStringLiteral("Write report"), h.at(11, 15));
    h.load();
    auto page = h.makePage();
    expand(h, *page, id);

    // A tap on the title starts editing it; typing and the length change stay pending.
    test::clickAt(page->surface(), titleOf(*page, id));
    QLineEdit* title = page->titleField();
    ASSERT_TRUE(title->isVisible());
    title->setText(QStringLiteral("Write final report"));
    // QLineEdit sends textEdited for typing but not for setText, so the test emits it by hand to
    // make the change count as the user's. The length editor below needs the same.
    emit title->textEdited(title->text());
    DurationField* length = page->detailView()->lengthField();
    length->beginEditing();
    length->editor()->setText(QStringLiteral("45"));
    emit length->editor()->textEdited(QStringLiteral("45"));
    h.pass(0);
    // Both edits are still pending here: the old title is stored and the record has its earlier
    // 1800 s. After the collapse the typed 45 minutes become 45 * 60 = 2700 s.
    EXPECT_EQ(h.stored(id)->title, QStringLiteral("Write report"));
    EXPECT_EQ(h.state->taskMetaRecord(id)->estimatedDuration(), 1800.0);

    // Escape collapses the row, which writes both.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(page, &escape);
    h.pass(0);
    EXPECT_FALSE(page->expandedTaskID());
    EXPECT_EQ(h.stored(id)->title, QStringLiteral("Write final report"));
    const auto meta = h.state->taskMetaRecord(id);
    EXPECT_EQ(meta->estimatedDuration(), 2700.0);
    EXPECT_TRUE(meta->durationUserSet());
}

TEST(TasksPageTest, TheListMenuMovesTheTask)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const platform::StoreCalendar home = h.addList(QStringLiteral("Home"), {0.8, 0.4, 0.5, 1.0});
    const QString id = h.addTask(work, QStringLiteral("Fix the shelf"), h.at(12, 9));
    h.load();
    auto page = h.makePage();
    expand(h, *page, id);

    QMenu* menu = page->detailView()->listMenu();
    std::vector<QString> titles;
    QAction* homeItem = nullptr;
    for (QAction* action : menu->actions()) {
        titles.push_back(action->text());
        // The check mark stands on the list the task is in now, so Work is checked and Home is
        // not.
        EXPECT_EQ(action->isChecked(), action->text() == QStringLiteral("Work"));
        if (action->text() == QStringLiteral("Home"))
            homeItem = action;
    }
    EXPECT_EQ(titles.size(), 2u);
    ASSERT_TRUE(homeItem);
    homeItem->trigger();
    h.pass(0);
    ASSERT_TRUE(h.stored(id)->calendar);
    EXPECT_EQ(h.stored(id)->calendar->calendarIdentifier, home.calendarIdentifier);
    EXPECT_EQ(page->detailView()->listButton()->text(), QStringLiteral("Home"));
}

TEST(TasksPageTest, DraggingARowOntoTodayLocksItIn)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString today = h.addTask(work, QStringLiteral("Due today"), h.at(10, 15));
    const QString later = h.addTask(work, QStringLiteral("Due Wednesday"), h.at(12, 9));
    h.load();
    auto page = h.makePage();
    QWidget* surface = page->surface();
    // This point serves both drags; it is still right for the second because the first drop leaves
    // the list as it was.
    const QPointF start = titleOf(*page, later);

    // Released below the today section: nothing changes.
    test::sendMouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton);
    // The row already lies under the today section, so moving 30 further down starts a drag
    // without making the section its target.
    test::sendMouse(surface, QEvent::MouseMove, start + QPointF(0, 30), Qt::LeftButton);
    EXPECT_EQ(page->draggingTaskID(), later);
    EXPECT_FALSE(page->isDragTarget());
    test::sendMouse(surface, QEvent::MouseButtonRelease, start + QPointF(0, 30), Qt::NoButton);
    EXPECT_FALSE(page->draggingTaskID());
    EXPECT_FALSE(h.state->mustDoTaskIDs().contains(later));

    // Over today the section lights up; released there the task is locked in for today.
    const QPointF over = titleOf(*page, today);
    test::sendMouse(surface, QEvent::MouseButtonPress, start, Qt::LeftButton);
    test::sendMouse(surface, QEvent::MouseMove, over, Qt::LeftButton);
    EXPECT_TRUE(page->isDragTarget());
    test::sendMouse(surface, QEvent::MouseButtonRelease, over, Qt::NoButton);
    EXPECT_TRUE(h.state->mustDoTaskIDs().contains(later));
    EXPECT_FALSE(page->isDragTarget());
}

TEST(TasksPageTest, HiddenListsShowAfterTakeALookUntilTheNextVisit)
{
    TasksPageHarness h;
    const platform::StoreCalendar home = h.addList(QStringLiteral("Home"));
    h.addTask(home, QStringLiteral("Water plants"), h.at(10, 18));
    h.addTask(home, QStringLiteral("Call mum"));
    h.load();
    h.preferences->setListState(ReminderListState::off, home.calendarIdentifier);
    auto page = h.makePage();

    EXPECT_TRUE(page->everyListOffNotice()->isVisible());
    EXPECT_TRUE(page->surface()->sections().empty());
    EXPECT_EQ(page->subtitle(), QStringLiteral("0 open"));
    EXPECT_FALSE(page->emptyPage()->isVisible());

    page->everyListOffNotice()->actionButton()->click();
    EXPECT_TRUE(page->isPeekingAtHidden());
    EXPECT_FALSE(page->everyListOffNotice()->isVisible());
    // The task due today and the undated one fall into separate sections, and the subtitle counts
    // 2 open with 1 of them today.
    EXPECT_EQ(page->surface()->sections().size(), 2u);
    EXPECT_EQ(page->subtitle(), QStringLiteral("2 open \u00B7 1 today"));

    // Hiding and showing stands for leaving the page and coming back. That ends the peek, and as
    // the list is still off, the notice returns.
    page->hide();
    page->show();
    h.pass(0);
    EXPECT_FALSE(page->isPeekingAtHidden());
    EXPECT_TRUE(page->everyListOffNotice()->isVisible());
}

// An open row is held in the group it was opened in while what puts it there changes.
TEST(TasksPageTest, AnOpenRowStaysInItsGroupUntilItCloses)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString id = h.addTask(work, QStringLiteral("Write report"), h.at(13, 9));
    h.addTask(work, QStringLiteral("Plan trip"), h.at(13, 10));
    h.load();
    auto page = h.makePage();
    // The task is due on Thursday the 13th, so without the must-do mark it would stand under that
    // day and not under today.
    h.state->setMustDoTaskIDs({id});
    h.state->setGhostBlocks({ScheduledBlock::make(id, h.at(10, 11), SchedulingState::suggested, 1800, 0)});
    page->refreshNow();
    // Looks the task up in the sections the surface holds now. A task found in none gives nullopt,
    // which equals no kind, so the checks below fail cleanly.
    const auto groupOf = [&page](const QString& taskID) -> std::optional<TasksRenderGroup::Kind> {
        for (const auto& section : page->surface()->sections()) {
            for (const auto& row : section.rows) {
                if (row.taskID == taskID)
                    return section.group.kind;
            }
        }
        return std::nullopt;
    };
    ASSERT_EQ(groupOf(id), TasksRenderGroup::Kind::today);

    page->setExpanded(id, true);
    // The mark is taken away while the row is open, and the refresh regroups the list; the open
    // row has to stay under today all the same.
    h.state->setMustDoTaskIDs({});
    page->refreshNow();
    EXPECT_EQ(groupOf(id), TasksRenderGroup::Kind::today);

    page->setExpanded(id, false);
    // No refresh is called before this check: closing the row is itself what lets it move to its
    // due day's group.
    EXPECT_EQ(groupOf(id), TasksRenderGroup::Kind::day);
}

TEST(TasksPageTest, TheListsButtonOpensOnePanelAtATime)
{
    TasksPageHarness h;
    h.addList(QStringLiteral("Work"));
    h.load();
    auto page = h.makePage();
    page->listsButton()->click();
    page->listsButton()->click();
    ASSERT_EQ(h.panels.stack().size(), 1u);
    // The first id is kept to tell a reused panel from a new one: after the dismissal the page
    // drops it, and the next click must open a panel with another id.
    const QUuid first = h.panels.stack().front().id;
    EXPECT_EQ(page->listsPanelID(), first);
    h.panels.dismiss(first);
    EXPECT_FALSE(page->listsPanelID());
    page->listsButton()->click();
    ASSERT_EQ(h.panels.stack().size(), 1u);
    EXPECT_NE(h.panels.stack().front().id, first);
}

TEST(TasksPageTest, EmptyAndAccessPages)
{
    TasksPageHarness h;
    h.addList(QStringLiteral("Work"));
    h.load();
    auto page = h.makePage();
    EXPECT_TRUE(page->emptyPage()->isVisible());
    EXPECT_EQ(page->subtitle(), QStringLiteral("0 open"));
    EXPECT_FALSE(page->accessPage());

    // Access lost after it was once granted, with onboarding done: the access page replaces the list.
    UserPreferences prefs = h.preferences->preferences();
    prefs.hasCompletedOnboarding = true;
    h.preferences->setPreferences(prefs);
    h.calendarManager->setRemindersEverGranted(true);
    // Both states replace the list with the access page, but accessAsk differs: false for denied,
    // true for restricted.
    for (const auto& [status, restricted] : {std::pair{platform::AuthorizationStatus::denied, false},
                                             std::pair{platform::AuthorizationStatus::restricted, true}}) {
        h.store->setAuthorizationStatus(platform::EntityType::reminder, status);
        page->refreshNow();
        EXPECT_EQ(page->accessAsk(), restricted);
        ASSERT_TRUE(page->accessPage());
        EXPECT_TRUE(page->accessPage()->isVisible());
        EXPECT_FALSE(page->scrollArea()->isVisible());
    }
    // The loop above ended on restricted, so the light and dark pictures show that form of the
    // page.
    for (bool dark : {false, true})
        test::tasksShot(*page, dark, QStringLiteral("tasks-access-page"));
    h.store->setAuthorizationStatus(platform::EntityType::reminder, platform::AuthorizationStatus::fullAccess);
    page->refreshNow();
    EXPECT_FALSE(page->accessPage());
    EXPECT_TRUE(page->scrollArea()->isVisible());
}

TEST(TasksPageTest, PaintedRowsAreAccessibleElementsWithActions)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString report = h.addTask(work, QStringLiteral("Write report"), h.at(10, 15));
    const QString call = h.addTask(work, QStringLiteral("Call Anna"), h.at(12, 9));
    const QString bin = h.addTask(work, QStringLiteral("Old draft"));
    h.load();
    auto page = h.makePage();

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(page->surface());
    ASSERT_TRUE(list);
    // The rows come first, in page order, and are found back by index and by point.
    std::vector<QString> names;
    for (int i = 0; i < list->childCount(); ++i) {
        QAccessibleInterface* child = list->child(i);
        ASSERT_TRUE(child);
        if (child->role() != QAccessible::ListItem)
            break;
        names.push_back(child->text(QAccessible::Name));
        EXPECT_EQ(list->indexOfChild(child), i);
        EXPECT_EQ(child->parent()->object(), page->surface());
        // Accessible rectangles and childAt both use screen coordinates, so the centre can be
        // handed back unchanged.
        const QPoint centre = child->rect().center();
        EXPECT_EQ(list->childAt(centre.x(), centre.y()), child);
    }
    EXPECT_EQ(names, (std::vector<QString>{QStringLiteral("Write report"), QStringLiteral("Call Anna"), QStringLiteral("Old draft")}));

    auto rowOf = [&](const QString& id) { return QAccessible::queryAccessibleInterface(page->rowView(id)); };
    QAccessibleInterface* row = rowOf(report);
    EXPECT_EQ(row->text(QAccessible::Value), page->rowView(report)->inputs().scheduledTime.value_or(QString()));
    // Without this check the comparison above would also pass for a row with no scheduled time, as
    // both sides would be empty.
    EXPECT_FALSE(row->text(QAccessible::Value).isEmpty());
    EXPECT_EQ(row->text(QAccessible::Description), QStringLiteral("Work, Not done"));
    EXPECT_TRUE(row->state().collapsed);

    // Expand, then complete through the toggle: written at 0.78 s like a click on the mark.
    row->actionInterface()->doAction(QStringLiteral("Expand"));
    EXPECT_EQ(page->expandedTaskID(), report);
    EXPECT_TRUE(rowOf(report)->state().expanded);
    rowOf(call)->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_TRUE(rowOf(call)->state().checked);
    EXPECT_EQ(rowOf(call)->text(QAccessible::Description), QStringLiteral("Work, Done"));
    h.pass(0.78);
    EXPECT_TRUE(h.stored(call)->isCompleted);

    // The row is off the page by 0.3 s; the store is looked at 5 s after that, so the test does
    // not ask for the removal to be written at once.
    rowOf(bin)->actionInterface()->doAction(QStringLiteral("Delete"));
    h.pass(0.3);
    EXPECT_EQ(page->rowView(bin), nullptr);
    h.pass(5);
    EXPECT_FALSE(h.stored(bin));
}
