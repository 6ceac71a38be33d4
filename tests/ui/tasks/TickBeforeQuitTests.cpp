#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"

#include "state/MirnArch.h"
#include "ui/kit/AppTab.h"
#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

// The titles of the events in the own calendar's folder, as another calendar program finds them there.
QStringList ownCalendarTitles(const MainWindowHarness& h)
{
    const QString folder = h.store->rootPath() + QLatin1Char('/') + h.calendarManager->mirnFocusCalendar()->calendarIdentifier;
    QStringList titles;
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.ics")}, QDir::Files)) {
        QFile file(folder + QLatin1Char('/') + name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = file.readAll();
        const qsizetype at = text.indexOf("\nSUMMARY:");
        if (at >= 0)
            titles.push_back(QString::fromUtf8(text.mid(at + 9, text.indexOf('\r', at + 9) - at - 9)));
    }
    return titles;
}

// Presses and releases the mouse on the task's round mark in the Tasks list, as a person ticks it off.
void tickOff(TasksView& page, const QString& taskID)
{
    TasksListSurface& surface = *page.surface();
    const TasksListSurface::RowPlace* place = surface.place(taskID);
    ASSERT_TRUE(place);
    const QPoint at = (place->rect.topLeft() + page.rowView(taskID)->checkRect().center()).toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, at, surface.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&surface, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, surface.mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&surface, &release);
}

// Two tasks with planned work today are ticked off in the Tasks list, one eight seconds before the
// window closes and one just before: once the program has quit, the own calendar holds no event of
// either for other programs to show as planned, and the rest of the plan is still there.
TEST(TickBeforeQuitTest, TheOwnCalendarNoLongerShowsTasksTickedOffBeforeTheQuit)
{
    MainWindowHarness h;  // 10:00 on Wednesday 5 March 2025, Berlin
    ApplicationLifecycleEvents application;
    h.state->startSubscriptions(&application, true);
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const auto dueToday = [](int hour) { return test::dateIn("Europe/Berlin", 2025, 3, 5, hour); };
    const QString report = h.addTask(work, QStringLiteral("Write the report"), dueToday(18), true);
    const QString train = h.addTask(work, QStringLiteral("Book the train"), dueToday(16), true);
    h.addTask(work, QStringLiteral("Call the bank"), dueToday(17), true);
    h.state->fetchUnifiedTasks();
    h.show();
    // The launch runs on the window's first showing, on the test's clock: it reads the list with the task
    // records. Without it the list read above, made before the records were open, was read again only by
    // the application turning active, which happens once in a process.
    h.step(0.05);
    ASSERT_TRUE(h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); }));
    h.step(2.0);
    const QStringList planned = ownCalendarTitles(h);
    for (const char* title : {"Write the report", "Book the train", "Call the bank"})
        ASSERT_TRUE(planned.contains(QString::fromLatin1(title))) << title << ": " << planned.join(',').toStdString();

    h.clickTab(AppTab::tasks);
    auto* page = h.find<TasksView>();
    ASSERT_TRUE(page);
    for (const QString& id : {report, train}) {
        tickOff(*page, id);
        h.step(TaskRowView::kCompletionWriteDelay + 0.01);
        ASSERT_TRUE(h.store->reminder(id)->isCompleted);
        if (id == report)
            h.step(8.0);
    }

    Q_EMIT application.willTerminate();
    const QStringList left = ownCalendarTitles(h);
    EXPECT_FALSE(left.contains(QStringLiteral("Write the report"))) << left.join(',').toStdString();
    EXPECT_FALSE(left.contains(QStringLiteral("Book the train"))) << left.join(',').toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("Call the bank"))) << "the rest of the plan stays for others to read";
}

}  // namespace
}  // namespace mirn
