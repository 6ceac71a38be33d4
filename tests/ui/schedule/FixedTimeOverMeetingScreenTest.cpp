#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekPainters.h"
#include "ui/schedule/WeekScroll.h"
#include "ui/shell/MainWindow.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

// Keys as a person presses them, through the window.
void meetingPress(QWidget* target, int key, const QString& text)
{
    QObject* receiver = target->window()->windowHandle() ? static_cast<QObject*>(target->window()->windowHandle()) : target;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(receiver, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(receiver, &release);
}

// A line typed into the field and entered, a key at a time.
void meetingType(QWidget* field, const QString& line)
{
    field->setFocus();
    for (const QChar c : line)
        meetingPress(field, c.isLetter() ? Qt::Key_A + (c.toUpper().unicode() - 'A') : c.unicode(), QString(c));
    meetingPress(field, Qt::Key_Return, QStringLiteral("\r"));
}

// The week planned afresh and the Schedule open on it.
WeekGridView* planAndOpenTheWeek(MainWindowHarness& h)
{
    bool done = false;
    h.state->forceRegenerateSchedule([&] { done = true; });
    MainWindowHarness::settleUntil([&] { return done; });
    h.step(4);
    h.clickTab(QStringLiteral("Schedule"));
    h.step(1);
    return h.find<WeekGridView>(QStringLiteral("weekGrid"));
}

platform::Date meetingAt(int day, int hour, int minute = 0)
{
    return test::dateIn("Europe/Berlin", 2025, 3, day, hour, minute);
}

// Wednesday 5 March 2025, 10:00 in Berlin: a weekly team sync on Monday 10:00 to 11:00, and a call
// typed for Monday at 10am on the Tasks page.
TEST(FixedTimeOverMeeting, ATypedTimeOverAMeetingIsMarkedAndLeavesTheMeetingsTitleReadable)
{
    MainWindowHarness h;
    h.addList(QStringLiteral("Home"));
    const platform::StoreCalendar calendar = h.addCalendar(QStringLiteral("Office"), {0.31, 0.49, 0.67, 1.0});
    h.addEvent(calendar, QStringLiteral("Team sync (weekly)"), meetingAt(10, 10), meetingAt(10, 11));
    h.show();
    h.window().resize(1440, 900);
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();

    h.clickTab(QStringLiteral("Tasks"));
    QWidget* field = h.find<QWidget>(QStringLiteral("quickAddField"));
    ASSERT_TRUE(field);
    meetingType(field, QStringLiteral("call the bank monday 10am 15m"));
    h.step(1);
    ASSERT_TRUE(h.state->lastCreatedTaskID);
    const QString call = *h.state->lastCreatedTaskID;
    WeekGridView* grid = planAndOpenTheWeek(h);
    ASSERT_NE(grid, nullptr);
    for (const QSize size : {QSize(1440, 900), QSize(1000, 700)}) {
        SCOPED_TRACE(size.width());
        h.window().resize(size);
        h.step(0.5);
        DayColumn& monday = grid->column(5);
        const auto card = std::find_if(monday.cards().begin(), monday.cards().end(),
                                       [&](const AccurateTaskLayout& each) { return each.block->taskID() == call; });
        ASSERT_NE(card, monday.cards().end());
        const std::size_t index = static_cast<std::size_t>(card - monday.cards().begin());
        EXPECT_EQ(monday.cardInputs()[index].conflictText, QStringLiteral("Over Team sync (weekly)"));
        // The quarter hour's card is the shortest there is; its stripe runs its whole height.
        const std::optional<QRectF> mark = monday.cardLayouts()[index].conflictMark;
        ASSERT_TRUE(mark);
        EXPECT_GE(mark->height(), card->height - 0.5);
        // The meeting's title is written below the card rather than under it.
        ASSERT_EQ(monday.eventLayouts().size(), 1u);
        const EventBlockPainter::Layout& meeting = monday.eventLayouts().front();
        ASSERT_GT(meeting.titleRuns, 0u);
        EXPECT_TRUE(meeting.runs.front().text.startsWith(QStringLiteral("Team sync")));
        EXPECT_GE(meeting.runs.front().rect.top(), card->y + card->height);
        EXPECT_LE(meeting.runs.front().rect.bottom(), meeting.frame.bottom());
        grid->scroller().setContentY(std::max(0.0, card->y - 160));
        // Monday in view at the narrower size too.
        const double beyond = grid->columnOrigin(5).x() + card->width / 0.92 - grid->width();
        if (beyond > 0)
            grid->scroller().setContentX(grid->scroller().contentX() + beyond + 60);
        h.step(0.5);
        h.screenshot(QStringLiteral("fixed-time-over-meeting-%1").arg(size.width()));
    }
}

// A typed time over another was dropped by the repair of overlaps, and one outside the waking hours was
// kept with a note no screen showed: both stand, their cards carrying the conflict mark and saying why.
TEST(FixedTimeOverMeeting, AFixedTimeKeptWhereItCannotStandIsMarkedOnItsCard)
{
    MainWindowHarness h;
    h.addList(QStringLiteral("Home"));
    h.show();
    h.window().resize(1440, 900);
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();

    h.clickTab(QStringLiteral("Tasks"));
    QWidget* field = h.find<QWidget>(QStringLiteral("quickAddField"));
    ASSERT_TRUE(field);
    for (const QString& line : {QStringLiteral("dentist monday 10am 1h"), QStringLiteral("call the bank monday 10:30am 30m"),
                                QStringLiteral("swim monday 6am 30m")}) {
        meetingType(field, line);
        h.step(1);
    }
    WeekGridView* grid = planAndOpenTheWeek(h);
    ASSERT_NE(grid, nullptr);
    DayColumn& monday = grid->column(5);
    std::map<QString, QString> marks;
    for (std::size_t i = 0; i < monday.cards().size(); ++i) {
        const ScheduledBlock& block = *monday.cards()[i].block;
        if (block.taskTitle && monday.cardLayouts()[i].conflictMark)
            marks[*block.taskTitle] = monday.cardInputs()[i].conflictText;
    }
    EXPECT_EQ(marks, (std::map<QString, QString>{{QStringLiteral("call the bank"), QStringLiteral("Over dentist")},
                                                 {QStringLiteral("swim"), QStringLiteral("Outside your waking hours")}}));
}

}  // namespace
}  // namespace mirn
