/*
 * Exercises a task row on a live Tasks page: taps on its band, the effort and due date actions of
 * its editor, pending notes and the context menu. OneTaskPage stores one task, loads it and opens
 * its row; tests then act through the row, its editor or the surface and read the outcome back
 * from the stored reminder or the task's record. Edits arrive there without a wait, while a delete
 * first takes the row off the page and removes the reminder only after the undo window. pass(0)
 * runs posted work without moving the clock, and pass(5) goes beyond that window.
 */
#include "TasksPageHarness.h"

#include "model/TaskMeta.h"
#include "ui/kit/AppTab.h"
#include "ui/kit/RuledNoteEditor.h"
#include "ui/tasks/TaskRowDetailView.h"
#include "ui/tasks/TaskRowView.h"

#include <QAbstractButton>
#include <QMenu>

#include <gtest/gtest.h>

using namespace mirn;
using test::TasksPageHarness;

namespace {

// The order of the steps counts: the task has to be stored before load() can give it a record, and
// the page has to exist before a row can be opened on it.
struct OneTaskPage {
    explicit OneTaskPage(std::optional<platform::Date> due, bool timed = true)
    {
        const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
        id = h.addTask(work, QStringLiteral("Write report"), due, timed);
        h.load();
        page = h.makePage();
        page->setExpanded(id, true);
        h.pass(0);
    }
    // Looks the row up anew on each call and dereferences it unchecked, so it must not be called
    // once a delete has taken the row away.
    TaskRowView& row() { return *page->rowView(id); }
    TaskRowEditor& editor() { return row().editor(); }

    TasksPageHarness h;
    QString id;
    // Not owned: the page belongs to the harness's window.
    TasksView* page = nullptr;
};

}  // namespace

// In a band 600 wide the delete zone begins at 600 - 28 = 572. A tap at 571 therefore still
// collapses the row and one at 572 deletes the task.
TEST(TaskRowTest, TheBandsTrailing28PointsDelete)
{
    OneTaskPage p(std::nullopt);
    // Beyond the title but short of the delete zone: the row collapses.
    p.row().handleBandTap(571, 600);
    p.h.pass(0);
    EXPECT_FALSE(p.page->expandedTaskID());
    ASSERT_TRUE(p.h.stored(p.id));

    p.page->setExpanded(p.id, true);
    p.h.pass(0);
    p.row().handleBandTap(10, 600);  // on the title: editing starts, the row stays open
    EXPECT_TRUE(p.row().isEditingTitle());
    // The same kind of tap collapsed the row above; while the title is being edited it ends the
    // editing instead.
    p.row().handleBandTap(300, 600);  // beyond it: editing ends, the row stays open
    EXPECT_FALSE(p.row().isEditingTitle());
    EXPECT_EQ(p.page->expandedTaskID(), p.id);
    p.row().handleBandTap(572, 600);
    p.h.pass(0);
    EXPECT_EQ(p.page->rowView(p.id), nullptr);
    EXPECT_TRUE(p.h.stored(p.id)) << "the task waits out its undo window";
    p.h.pass(5);
    EXPECT_FALSE(p.h.stored(p.id));
}

// The drawn trash glyph is also a named button for keyboard and assistive tools.
TEST(TaskRowTest, TheDeleteButtonIsNamedAndDeletes)
{
    OneTaskPage p(std::nullopt);
    QAbstractButton* button = p.page->surface()->deleteButton();
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Delete task"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Delete"));
    const TasksListSurface::RowPlace* place = p.page->surface()->place(p.id);
    ASSERT_TRUE(place);
    // deleteRect() is in the row's own coordinates and the button's geometry in the surface's, so
    // the rect is moved by the row's top left corner before the two are compared.
    EXPECT_TRUE(button->geometry().contains(
        p.row().deleteRect(place->rect.width()).translated(place->rect.topLeft()).center().toPoint()));
    button->click();
    p.h.pass(0);
    EXPECT_FALSE(button->isVisible());
    p.h.pass(5);
    EXPECT_FALSE(p.h.stored(p.id));
}

TEST(TaskRowTest, EffortIsWrittenAtOnceOnlyWhenItChanges)
{
    OneTaskPage p(std::nullopt);
    const auto meta = p.h.state->taskMetaRecord(p.id);
    meta->setCognitiveLoad(0.42);
    // Collapsing and opening again makes the editor take up the load just set on the record behind
    // its back.
    p.page->setExpanded(p.id, false);
    p.page->setExpanded(p.id, true);
    p.h.pass(0);
    EXPECT_TRUE(TaskRowEditor::effortSelected(p.editor().editLoad, 0.5));
    EXPECT_FALSE(TaskRowEditor::effortSelected(p.editor().editLoad, 0.85));
    // The ranges of neighbouring choices overlap: 0.32 lies 0.17 from 0.15 and 0.18 from 0.5, and
    // both count as selected. Above, 0.42 is 0.08 from 0.5 but 0.43 from 0.85.
    EXPECT_TRUE(TaskRowEditor::effortSelected(0.32, 0.15) && TaskRowEditor::effortSelected(0.32, 0.5));

    p.editor().chooseEffort(0.85);
    EXPECT_EQ(meta->cognitiveLoad(), 0.85);
    EXPECT_EQ(meta->loadWasUserSet(), true);
    // Cleared by hand as a tripwire: a second write would set the flag again.
    meta->setLoadWasUserSet(false);
    p.editor().chooseEffort(0.85);  // the same value again writes nothing
    EXPECT_EQ(meta->loadWasUserSet(), false);
}

TEST(TaskRowTest, DueDateActionsWriteTheReminderAtOnce)
{
    OneTaskPage p(std::nullopt);
    // Reads the store on each call, not the editor's fields, so a value that has not been saved
    // fails the check. A missing reminder and a missing due date both give nullopt.
    const auto dueOf = [&]() -> std::optional<platform::DateComponents> {
        const auto stored = p.h.stored(p.id);
        if (!stored || !stored->dueDateComponents)
            return std::nullopt;
        return stored->dueDateComponents->components;
    };

    // "add date" gives today as a date only.
    p.editor().openDueDate();
    ASSERT_TRUE(dueOf());
    EXPECT_EQ(dueOf()->day, 10);
    EXPECT_FALSE(p.editor().reminderHasTimeOfDay());
    // "add a time" is 17:00 that day; "remove the time" goes back to midnight.
    p.editor().addTime();
    EXPECT_EQ(dueOf()->hour, 17);
    EXPECT_EQ(dueOf()->minute, 0);
    EXPECT_TRUE(p.editor().editDueDateHasTime());
    p.editor().removeTime();
    EXPECT_EQ(dueOf()->hour.value_or(0), 0);
    // A pick inside the same minute as the stored date writes nothing new.
    p.editor().pickDueDate(p.h.at(12, 9, 30));
    const auto modified = p.h.stored(p.id)->lastModifiedDate;
    // 20 seconds past 9:30 is still the minute the reminder already holds.
    p.editor().pickDueDate(p.h.at(12, 9, 30) + 20);
    EXPECT_EQ(p.h.stored(p.id)->lastModifiedDate, modified);
    EXPECT_EQ(dueOf()->day, 12);
    // "clear date" removes the components and the row shows "add date" again.
    p.editor().clearDueDate();
    EXPECT_FALSE(dueOf());
    EXPECT_FALSE(p.editor().editHasDueDate);
}

TEST(TaskRowTest, TheQuitNoticeWritesPendingNotesWithoutCollapsing)
{
    OneTaskPage p(std::nullopt);
    RuledNoteEditor* notes = p.page->detailView()->notesEditor();
    notes->setNote(QStringLiteral("Ask Sam for the figures"));
    emit notes->noteEdited(notes->note());
    EXPECT_TRUE(p.editor().isDirty);
    p.h.notifications.post(QString::fromLatin1(kCommitPendingEditsNotification));
    // No pass() comes before this check: the notes have to be in the record when post() returns,
    // since at quit a later turn of the event loop cannot be counted on.
    EXPECT_EQ(p.h.state->taskMetaRecord(p.id)->notes(), QStringLiteral("Ask Sam for the figures"));
    EXPECT_FALSE(p.editor().isDirty);
    EXPECT_EQ(p.page->expandedTaskID(), p.id);
}

TEST(TaskRowTest, TheRowMenuCompletesAtOnceAndDeletesAfterTheUndoWindow)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString done = h.addTask(work, QStringLiteral("Finish slides"), h.at(10, 15));
    const QString gone = h.addTask(work, QStringLiteral("Old idea"));
    h.load();
    auto page = h.makePage();
    const auto run = [&](const QString& id, const QString& item) {
        // The menu is filled but not shown. A text that matches no action triggers nothing, so a
        // renamed item surfaces as a failed check after the run.
        QMenu menu;
        page->surface()->fillContextMenu(menu, id);
        for (QAction* action : menu.actions()) {
            if (action->text() == item)
                action->trigger();
        }
        h.pass(0);
    };
    run(done, QStringLiteral("Mark as Done"));
    EXPECT_TRUE(h.stored(done)->isCompleted);
    run(gone, QStringLiteral("Delete"));
    // Already at zero although the second reminder is still stored: a task in its undo window is
    // not counted as open.
    EXPECT_EQ(page->subtitle(), QStringLiteral("0 open"));
    EXPECT_TRUE(h.stored(gone));
    h.pass(5);
    EXPECT_FALSE(h.stored(gone));
    // Just the deleted task enters the history; the completed one does not.
    EXPECT_EQ(h.state->deletedHistory().size(), 1u);
    EXPECT_EQ(page->subtitle(), QStringLiteral("0 open"));
}
