#include "TasksPageHarness.h"

#include "ui/tasks/TaskRowView.h"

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

}  // namespace
}  // namespace mirn
