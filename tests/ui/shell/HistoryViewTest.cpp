/*
 * Tests the history panel on its own, fed from a shell harness whose state holds the completed and
 * deleted lists. Setting a list on the state makes the view rebuild its sections, and the tests
 * read those back through the view's accessors and object names. The fixture's actions just write
 * to a call log and leave the lists alone, so a test that wants a row to vanish has to change the
 * list itself. The last test instead presents the view through the panel controller and closes it
 * with its button.
 */
#include "ShellHarness.h"

#include "ui/kit/Motion.h"
#include "ui/kit/PanelHost.h"
#include "ui/shell/HistoryView.h"
#include "ui/shell/ShellText.h"

#include <QAbstractButton>
#include <QLayout>

#include <gtest/gtest.h>

namespace mirn {
namespace {

// Leaves the entry's own ID at its default and gives entries the same task ID unless told
// otherwise, so the tests tell rows apart by entry ID and never by task ID.
HistoryEntry entry(const QString& title, platform::Date date, std::optional<QString> taskID = QStringLiteral("R1"))
{
    HistoryEntry e;
    e.title = title;
    e.date = date;
    e.taskID = std::move(taskID);
    return e;
}

class HistoryViewTest : public ::testing::Test {
protected:
    HistoryViewTest() { MirnMotion::setAnimationsEnabled(false); }
    ~HistoryViewTest() override { MirnMotion::setAnimationsEnabled(true); }

    std::unique_ptr<HistoryView> make()
    {
        HistoryView::Actions actions;
        actions.undoComplete = [this](const HistoryEntry& e) { calls.push_back(QStringLiteral("undo ") + e.title); };
        actions.restoreDeletedTask = [this](const HistoryEntry& e) { calls.push_back(QStringLiteral("restore ") + e.title); };
        // The view gets the clock as a function. It and the actions capture the fixture, which
        // outlives the view because each test holds the view in a local.
        auto view = std::make_unique<HistoryView>(*harness.state, actions, [this] { return harness.clock.now(); });
        view->resize(HistoryView::kPanelWidth, 500);
        return view;
    }
    static QString labelOf(QWidget* section)
    {
        return section->findChild<ShellText*>(QStringLiteral("historySectionLabel"))->text();
    }
    // The gap above a section is the top margin of the layout around its label, so it is read from
    // the label's parent widget.
    static int labelTop(QWidget* section)
    {
        return section->findChild<ShellText*>(QStringLiteral("historySectionLabel"))->parentWidget()->layout()->contentsMargins().top();
    }

    test::ShellHarness harness;
    std::vector<QString> calls;
};

TEST_F(HistoryViewTest, WithBothListsEmptyOnlyTheEmptyNoteShows)
{
    auto view = make();
    ASSERT_NE(view->emptyNote(), nullptr);
    EXPECT_EQ(view->completedSection(), nullptr);
    EXPECT_EQ(view->deletedSection(), nullptr);
    QStringList texts;
    for (ShellText* text : view->emptyNote()->findChildren<ShellText*>())
        texts << text->text();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("No history yet"), QStringLiteral("Completed and deleted tasks appear here")}));
}

TEST_F(HistoryViewTest, SectionsFollowTheListsInTheirOrderWithDividersBetweenRows)
{
    const platform::Date now = harness.clock.now();
    // Made while both lists are still empty, so the sections below can appear solely because the
    // view follows changes to the state.
    auto view = make();
    harness.state->setDeletedHistory({entry(QStringLiteral("Old draft"), now - 3600)});
    ASSERT_NE(view->deletedSection(), nullptr);
    EXPECT_EQ(view->completedSection(), nullptr);
    EXPECT_EQ(labelOf(view->deletedSection()), QStringLiteral("DELETED"));
    EXPECT_EQ(labelTop(view->deletedSection()), 4);
    // Dividers stand between the rows of a section, one fewer than its rows: a single deleted row
    // has 0, and the three completed rows added next bring the total to 2 + 0 = 2.
    EXPECT_EQ(view->dividerCount(), 0);

    harness.state->setCompletedHistory({entry(QStringLiteral("Essay"), now - 120), entry(QStringLiteral("Email"), now - 7200),
                                        entry(QStringLiteral("Call"), now - 90000)});
    ASSERT_NE(view->completedSection(), nullptr);
    EXPECT_EQ(labelOf(view->completedSection()), QStringLiteral("COMPLETED"));
    // The deleted section was first and had a margin of 4; with the completed section now above
    // it, the margin grows to 26.
    EXPECT_EQ(labelTop(view->deletedSection()), 26);
    EXPECT_EQ(view->dividerCount(), 2);
    QStringList titles;
    for (QWidget* row : view->completedSection()->findChildren<QWidget*>(QStringLiteral("historyRow")))
        titles << row->findChildren<ShellText*>().front()->text();
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Essay"), QStringLiteral("Email"), QStringLiteral("Call")}));
    EXPECT_EQ(HistoryView::relativeText(now - 120, now), QStringLiteral("2 minutes ago"));
    // 7260 seconds are 2 × 3600 + 60, and the 90000 below are 86400 + 3600, so two units are
    // written out; a lone unit, as in 120 seconds, stands by itself.
    EXPECT_EQ(HistoryView::relativeText(now - 7260, now), QStringLiteral("2 hours, 1 minute ago"));
    EXPECT_EQ(HistoryView::relativeText(now - 90000, now), QStringLiteral("1 day, 1 hour ago"));
}

TEST_F(HistoryViewTest, HoverShowsTheRowsButtonAndALateLeaveNeverClearsTheNextRow)
{
    const platform::Date now = harness.clock.now();
    HistoryEntry withTask = entry(QStringLiteral("Essay"), now - 60);
    HistoryEntry withoutTask = entry(QStringLiteral("Note"), now - 90, std::nullopt);
    HistoryEntry deleted = entry(QStringLiteral("Draft"), now - 30);
    harness.state->setCompletedHistory({withTask, withoutTask});
    harness.state->setDeletedHistory({deleted});
    auto view = make();
    // isVisible() is false for any child of a hidden window, so without this the checks for a
    // visible button could not pass.
    view->show();

    EXPECT_EQ(view->buttonFor(withoutTask.id), nullptr);  // never "undo" without a reminder
    ASSERT_NE(view->buttonFor(withTask.id), nullptr);
    EXPECT_FALSE(view->buttonFor(withTask.id)->isVisible());

    view->hoverChanged(true, withTask.id);
    EXPECT_TRUE(view->buttonFor(withTask.id)->isVisible());
    view->hoverChanged(true, deleted.id);   // B claims the hover before A's leave arrives
    // A leave names the row it comes from and clears the hover only if that row still holds it.
    // Essay's leave comes after Draft has taken over, so Draft keeps its button.
    view->hoverChanged(false, withTask.id);
    EXPECT_EQ(view->hoveredEntryID(), std::optional<QUuid>(deleted.id));
    EXPECT_TRUE(view->buttonFor(deleted.id)->isVisible());
    EXPECT_FALSE(view->buttonFor(withTask.id)->isVisible());

    static_cast<QAbstractButton*>(view->buttonFor(deleted.id))->click();
    view->hoverChanged(true, withTask.id);
    static_cast<QAbstractButton*>(view->buttonFor(withTask.id))->click();
    // The order of the log matches the clicks, and the words show which action each list is bound
    // to: restore for a deleted entry, undo for a completed one.
    EXPECT_EQ(calls, (std::vector<QString>{QStringLiteral("restore Draft"), QStringLiteral("undo Essay")}));

    // A restore that took effect removes the row with its list entry.
    harness.state->setDeletedHistory({});
    EXPECT_EQ(view->rowFor(deleted.id), nullptr);
    EXPECT_EQ(view->deletedSection(), nullptr);
}

TEST_F(HistoryViewTest, DoneClosesItsPanelAndChangesNothing)
{
    harness.state->setCompletedHistory({entry(QStringLiteral("Essay"), harness.clock.now())});
    QWidget window;
    window.resize(900, 700);
    // The window is the host's parent and deletes it when it goes out of scope, while the panel
    // controller, a member of the fixture's harness, is still alive.
    new MirnPanelHost(harness.panels, MirnPanelAnchorStore::shared(), &window);
    window.show();
    HistoryView::present(harness.panels, *harness.state, {}, [this] { return harness.clock.now(); }, QStringLiteral("history"));
    ASSERT_EQ(harness.panels.stack().size(), 1u);
    EXPECT_EQ(harness.panels.stack()[0].width, HistoryView::kPanelWidth);
    // Lets the host build the panel's widgets before the button is searched for.
    QCoreApplication::processEvents();
    auto* done = window.findChild<QAbstractButton*>(QStringLiteral("historyDone"));
    ASSERT_NE(done, nullptr);
    done->click();
    EXPECT_TRUE(harness.panels.stack().empty());
    EXPECT_EQ(harness.state->completedHistory().size(), 1u);
}

}  // namespace
}  // namespace mirn
