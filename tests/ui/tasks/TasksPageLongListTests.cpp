#include "TasksPageHarness.h"

#include "ui/tasks/TaskRowDetailView.h"
#include "ui/tasks/TaskRowView.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::TasksPageHarness;

// Two hundred open tasks, a day apart from Monday 10 March on; the page is 900 × 700.
class TasksPageLongList : public ::testing::Test {
protected:
    TasksPageLongList()
    {
        work = h.addList(QStringLiteral("Work"));
        for (int i = 0; i < kTasks; ++i)
            ids.push_back(h.addTask(work, QStringLiteral("Task %1").arg(i, 3, 10, QLatin1Char('0')), h.at(10 + i % 20, 9), false));
        h.load();
        page = h.makePage();
    }
    int rowObjects() const { return static_cast<int>(page->surface()->findChildren<TaskRowView*>().size()); }
    void paint() { page->grab(); }

    static constexpr int kTasks = 200;
    TasksPageHarness h;
    platform::StoreCalendar work;
    std::vector<QString> ids;
    TasksView* page = nullptr;
};

TEST_F(TasksPageLongList, OnlyTheRowsOnScreenAreMadeAndAFarRowWorksOnceScrolledTo)
{
    paint();
    // Every task is placed; only a screen of rows exists.
    int placed = 0;
    for (const auto& section : page->surface()->sections())
        placed += static_cast<int>(section.rows.size());
    EXPECT_EQ(placed, kTasks);
    EXPECT_GT(rowObjects(), 0);
    EXPECT_LE(rowObjects(), 20);

    // Scrolled to the end, the last row is drawn and answers a click on its done mark.
    QScrollBar* bar = page->scrollArea()->verticalScrollBar();
    bar->setValue(bar->maximum());
    paint();
    const auto& last = page->surface()->sections().back().rows.back();
    TaskRowView* row = page->surface()->row(last.taskID);
    ASSERT_NE(row, nullptr);
    EXPECT_LE(rowObjects(), 40);
    test::clickAt(page->surface(), last.rect.topLeft() + row->checkRect().center());
    EXPECT_TRUE(row->isCompleting());

    // A row asked for by its id (as the keyboard and assistive tools do) is there too.
    EXPECT_NE(page->rowView(ids[kTasks / 2]), nullptr);
    EXPECT_EQ(page->rowView(QStringLiteral("no such task")), nullptr);
}

// Rows already made stay the rows they are when the store is read again and a task moves ahead of them:
// the open row keeps its detail area, and a row on screen is not made anew but takes the reminder read.
TEST_F(TasksPageLongList, MadeRowsOutliveAReadOfTheStoreAndAReorder)
{
    paint();
    const QString open = ids[1];
    page->setExpanded(open, true);
    QCoreApplication::processEvents();
    TaskRowView* openRow = page->rowView(open);
    TaskRowView* shownRow = page->rowView(ids[2]);
    ASSERT_TRUE(openRow && shownRow && page->detailView());
    TaskRowDetailView* detail = page->detailView();
    const platform::Reminder* reminderBefore = findTask(h.state->unifiedTasks(), ids[2])->reminder().get();

    // The last task moves to the top of the list, saved and read back as an outside edit would be.
    platform::Reminder moved = *findTask(h.state->unifiedTasks(), ids.back())->reminder();
    moved.dueDateComponents = platform::DueDateComponents::minuteOf(h.at(9, 9), h.calendar());
    h.store->saveReminder(moved);
    h.state->fetchUnifiedTasks();
    h.pass(0);
    ASSERT_EQ(page->model().shownBuckets().front().rows.front().task->id(), ids.back());

    EXPECT_EQ(page->rowView(open), openRow);
    EXPECT_EQ(page->detailView(), detail);
    EXPECT_EQ(page->expandedTaskID(), open);
    EXPECT_EQ(page->rowView(ids[2]), shownRow);
    // The read gives every task a fresh reminder: the row is found again by its id.
    const UnifiedTask* readAgain = findTask(h.state->unifiedTasks(), ids[2]);
    ASSERT_TRUE(readAgain);
    ASSERT_NE(readAgain->reminder().get(), reminderBefore);
    EXPECT_EQ(shownRow->inputs().task.reminder(), readAgain->reminder());
    // Either way the row stands where the list now puts it.
    const TasksListSurface::RowPlace* place = page->surface()->place(ids[2]);
    ASSERT_TRUE(place);
    EXPECT_GT(place->rect.top(), page->surface()->place(ids.back())->rect.top());
}

// A list past the length at which the page waits for a burst of changes and lays its rows out in the
// turn after the one that made its model.
TEST(TasksPageLongerList, AChangeBehindTheOpenPageReachesItsModelAndItsRows)
{
    TasksPageHarness h;
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    for (int i = 0; i < 2000; ++i)
        h.addTask(work, QStringLiteral("Task %1").arg(i, 4, 10, QLatin1Char('0')), h.at(10 + i % 20, 9), false);
    h.load();
    TasksView* page = h.makePage();
    const auto listed = [page](const QString& id) {
        for (const auto& section : page->surface()->sections()) {
            for (const auto& row : section.rows) {
                if (row.taskID == id)
                    return true;
            }
        }
        return false;
    };
    // Waits on the page itself, however long a loaded machine takes.
    const auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };

    const QString added = h.addTask(work, QStringLiteral("Added behind the page"), h.at(10, 9), false);
    h.state->fetchUnifiedTasks();
    ASSERT_TRUE(waitFor([&] { return listed(added); }));
    const std::vector<UnifiedTask>& open = page->model().openTasks();
    EXPECT_TRUE(std::any_of(open.begin(), open.end(), [&](const UnifiedTask& task) { return task.id() == added; }));
    EXPECT_NE(page->rowView(added), nullptr);
}

}  // namespace
}  // namespace mirn
