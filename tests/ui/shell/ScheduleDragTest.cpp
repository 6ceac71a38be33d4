#include "ShellHarness.h"

#include "support/MainWindowHarness.h"

#include "model/WeeklyAvailability.h"
#include "scheduling/SchedulingTestSupport.h"
#include "ui/kit/Motion.h"
#include "ui/schedule/ScheduleTab.h"
#include "ui/schedule/WeekShortfallViews.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekTaskDragCoordinator.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/CornerCardStack.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <map>

namespace mirn {
namespace {

using platform::Date;

Date dragAt(int day, int hour, int minute = 0)
{
    return test::dateIn(test::kShellZone, 2025, 3, day, hour, minute);
}

std::map<QString, std::vector<Date>> dragStarts(const std::vector<ScheduledBlockRef>& blocks)
{
    std::map<QString, std::vector<Date>> starts;
    for (const ScheduledBlockRef& block : blocks)
        starts[block->taskID()].push_back(block->scheduledTime());
    return starts;
}

// The main window as the app composes it, on the Schedule tab reached through the rail. Now is
// Wednesday 5 March 2025, 10:00 in Berlin; days end at 20:00 by the daylight edge.
class ScheduleDragTest : public ::testing::Test {
protected:
    ScheduleDragTest()
    {
        MirnMotion::setAnimationsEnabled(false);
        MirnMotion::setReduceMotionPreference(false);
        WeeklyAvailability week;
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, 20 * 60, {}};
        week.save(harness.defaults);
    }
    ~ScheduleDragTest() override
    {
        MirnMotion::setReduceMotionPreference(std::nullopt);
        MirnMotion::setAnimationsEnabled(true);
    }

    void plan(const std::vector<QString>& tasks, const std::vector<ScheduledBlockRef>& blocks)
    {
        std::vector<UnifiedTask> unified;
        for (const QString& id : tasks)
            unified.emplace_back(test::reminder(id), test::meta(id, 3600));
        arch.setUnifiedTasks(unified);
        arch.setGhostBlocks(blocks);
    }
    static ScheduledBlockRef block(const char* task, Date start, double minutes = 60)
    {
        return ScheduledBlock::make(QString::fromUtf8(task), start, SchedulingState::suggested, minutes * 60, 0);
    }
    void seal(Date day)
    {
        std::vector<ScheduledBlockRef> sealed;
        for (const ScheduledBlockRef& each : arch.ghostBlocks()) {
            if (test::calendarIn(test::kShellZone).isSameDay(each->scheduledTime(), day))
                sealed.push_back(each->copy());
        }
        arch.sealedSchedules[test::calendarIn(test::kShellZone).startOfDay(day)] = sealed;
    }

    // Opens the window with its content at 1400 × 900 and clicks the rail's Schedule item; the grid
    // shows the evening hours.
    WeekGridView& openSchedule()
    {
        harness.show();
        harness.window().resize(harness.window().size() - view.size() + QSize(1400, 900));
        harness.clickTab(AppTab::calendar);
        auto* tab = qobject_cast<ScheduleTab*>(view.screen());
        EXPECT_NE(tab, nullptr);
        WeekGridView& grid = *tab->grid();
        QCoreApplication::processEvents();
        harness.clock.advance(0.1);
        grid.scroller().setContentY(17 * 60);
        grid.repaint();
        return grid;
    }
    // The new plan is written in (a quill run of a few seconds at most).
    void settle()
    {
        harness.clock.advance(4);
        QCoreApplication::processEvents();
    }
    // The centre of a task's card, in the grid's coordinates.
    static QPointF cardCentre(WeekGridView& grid, int dayOffset, const QString& taskID)
    {
        for (const AccurateTaskLayout& card : grid.column(dayOffset).cards()) {
            if (card.block->taskID() == taskID)
                return grid.columnOrigin(dayOffset) + QRectF(card.x, card.y, card.width, card.height).center();
        }
        ADD_FAILURE() << "no card of " << taskID.toStdString() << " on day " << dayOffset;
        return {};
    }
    static void send(QWidget& widget, QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, at, widget.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
    static void click(QWidget& widget, const QPointF& at)
    {
        send(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
        send(widget, QEvent::MouseButtonRelease, at, Qt::NoButton);
    }
    // Presses on a card and moves in steps by `by`, leaving the button down.
    static void carry(WeekGridView& grid, const QPointF& from, const QPointF& by)
    {
        send(grid, QEvent::MouseButtonPress, from, Qt::LeftButton);
        for (int step = 1; step <= 4; ++step)
            send(grid, QEvent::MouseMove, from + by * (step / 4.0), Qt::LeftButton);
    }
    static void release(WeekGridView& grid, const QPointF& at)
    {
        send(grid, QEvent::MouseButtonRelease, at, Qt::NoButton);
        QCoreApplication::processEvents();  // the placement, then the commit
        QCoreApplication::processEvents();
    }

    test::MainWindowHarness harness;
    MirnArch& arch = *harness.state;
    ContentView& view = harness.content();
};

TEST_F(ScheduleDragTest, ACarryAcrossTwoDaysPushesWorkOntoTheNextDayAndUndoPutsEverythingBack)
{
    WeekGridView& grid = openSchedule();
    plan({QStringLiteral("X"), QStringLiteral("A")}, {block("X", dragAt(5, 18)), block("A", dragAt(7, 22, 30))});
    seal(dragAt(5, 0));
    seal(dragAt(7, 0));
    arch.sealedSchedules[test::calendarIn(test::kShellZone).startOfDay(dragAt(8, 0))] = {};
    arch.lockTasks({QStringLiteral("A")}, test::calendarIn(test::kShellZone).startOfDay(dragAt(7, 0)));
    const auto before = dragStarts(arch.ghostBlocks());
    const auto plannedBefore = MirnArch::plannedSecondsByTask(arch.ghostBlocks());
    const auto sealedBefore = dragStarts(arch.sealedSchedules[test::calendarIn(test::kShellZone).startOfDay(dragAt(7, 0))]);
    settle();

    // From today's 18:00 to Friday 22:30, two columns on: A is pushed past the day onto Saturday.
    const QPointF from = cardCentre(grid, 0, QStringLiteral("X"));
    const double columnWidth = grid.metrics().columnWidth(WeekGridConfig::todayIndex);
    const QPointF by(2 * columnWidth, 270);
    carry(grid, from, by);
    ASSERT_TRUE(grid.dragCoordinator().carriedTaskID());
    EXPECT_EQ(grid.dragCoordinator().lockedStartTime(), dragAt(7, 22, 30));
    release(grid, from + by);

    const std::map<QString, std::vector<Date>> moved{{QStringLiteral("X"), {dragAt(7, 22, 30)}},
                                                      {QStringLiteral("A"), {dragAt(8, 9)}}};
    EXPECT_EQ(dragStarts(arch.ghostBlocks()), moved);
    EXPECT_EQ(MirnArch::plannedSecondsByTask(arch.ghostBlocks()), plannedBefore) << "no planned second is lost";
    EXPECT_FALSE(grid.dragCoordinator().dragState());
    EXPECT_TRUE(arch.showMoveUndoToast());
    ASSERT_TRUE(view.cornerCards()->targetFrame(CornerCardStack::Target::undo));

    // The traveling card flew to Friday and leaves once the landed block shows (after the pushed
    // block has dried off its old place, 0.75 s) and it is put down.
    harness.clock.advance(1.0);
    EXPECT_FALSE(grid.dragCoordinator().travelingCard());

    // Undo from the toast: the plan, the sealed days and the day lock as they were.
    view.cornerCards()->clickAt(view.cornerCards()->targetFrame(CornerCardStack::Target::undo)->center());
    EXPECT_EQ(dragStarts(arch.ghostBlocks()), before);
    EXPECT_EQ(dragStarts(arch.sealedSchedules[test::calendarIn(test::kShellZone).startOfDay(dragAt(7, 0))]), sealedBefore);
    EXPECT_TRUE(arch.sealedSchedules[test::calendarIn(test::kShellZone).startOfDay(dragAt(8, 0))].empty());
    EXPECT_TRUE(arch.lockedIDs(test::calendarIn(test::kShellZone).startOfDay(dragAt(7, 0))).contains(QStringLiteral("A")));
    EXPECT_EQ(MirnArch::plannedSecondsByTask(arch.ghostBlocks()), plannedBefore);
}

// A block pinned by a drop is dragged on once its toast has gone; the Undo of that second drop puts
// it back at its pin, locked, with the length the pin kept.
TEST_F(ScheduleDragTest, UndoingADragOfAPinnedBlockGivesBackItsPinAndItsLength)
{
    WeekGridView& grid = openSchedule();
    plan({QStringLiteral("X")}, {block("X", dragAt(6, 18))});
    settle();
    grid.scroller().setContentY(11 * 60);
    grid.repaint();
    const double columnWidth = grid.metrics().columnWidth(WeekGridConfig::todayIndex);

    // Thursday 18:00 to today 12:05: the drop pins it there.
    const QPointF first = cardCentre(grid, 1, QStringLiteral("X"));
    carry(grid, first, QPointF(-columnWidth, -355));
    release(grid, first + QPointF(-columnWidth, -355));
    const UnifiedTask& task = arch.unifiedTasks().front();
    ASSERT_EQ(task.meta()->lockedStartTime(), dragAt(5, 12, 5));
    ASSERT_EQ(task.meta()->heldLockLength(), 3600.0);
    harness.clock.advance(6);
    QCoreApplication::processEvents();
    ASSERT_FALSE(arch.showMoveUndoToast()) << "the first toast has gone";
    grid.repaint();

    // On to Friday 14:00, then Undo on its toast.
    const QPointF second = cardCentre(grid, 0, QStringLiteral("X"));
    carry(grid, second, QPointF(2 * columnWidth, 115));
    release(grid, second + QPointF(2 * columnWidth, 115));
    ASSERT_EQ(dragStarts(arch.ghostBlocks()), (std::map<QString, std::vector<Date>>{{QStringLiteral("X"), {dragAt(7, 14)}}}));
    ASSERT_TRUE(view.cornerCards()->targetFrame(CornerCardStack::Target::undo));
    view.cornerCards()->clickAt(view.cornerCards()->targetFrame(CornerCardStack::Target::undo)->center());

    EXPECT_EQ(task.meta()->lockedStartTime(), dragAt(5, 12, 5)) << "the pin did not come back";
    EXPECT_EQ(task.meta()->heldLockLength(), 3600.0);
    ASSERT_EQ(arch.ghostBlocks().size(), 1u);
    EXPECT_EQ(arch.ghostBlocks().front()->scheduledTime(), dragAt(5, 12, 5));
    EXPECT_TRUE(arch.ghostBlocks().front()->isLockedToTime) << "a replan would move it";
}

// Work due on Friday dragged from Friday to today is moved early, not late: no "Due today" offer, and
// the toast goes after the usual five seconds. Dragged on past its due, the offer comes.
TEST_F(ScheduleDragTest, OnlyADropPastTheDueOffersTheTaskBack)
{
    WeekGridView& grid = openSchedule();
    arch.setUnifiedTasks({UnifiedTask(test::reminder(QStringLiteral("X"), dragAt(7, 17)), test::meta(QStringLiteral("X"), 3600))});
    arch.setGhostBlocks({block("X", dragAt(7, 18))});
    settle();
    const double columnWidth = grid.metrics().columnWidth(WeekGridConfig::todayIndex);

    const QPointF from = cardCentre(grid, 2, QStringLiteral("X"));
    carry(grid, from, QPointF(-2 * columnWidth, 0));
    release(grid, from + QPointF(-2 * columnWidth, 0));
    ASSERT_EQ(dragStarts(arch.ghostBlocks()), (std::map<QString, std::vector<Date>>{{QStringLiteral("X"), {dragAt(5, 18)}}}));
    EXPECT_FALSE(arch.dueTodayDragOffer()) << "a move five days early is offered back";
    QCoreApplication::processEvents();
    EXPECT_FALSE(view.cornerCards()->targetFrame(CornerCardStack::Target::putBack));
    harness.clock.advance(5.1);
    EXPECT_FALSE(arch.showMoveUndoToast());

    // Back on Friday and on to Saturday, after its due.
    arch.setGhostBlocks({block("X", dragAt(7, 18))});
    settle();
    grid.repaint();
    const QPointF late = cardCentre(grid, 2, QStringLiteral("X"));
    carry(grid, late, QPointF(columnWidth, 0));
    release(grid, late + QPointF(columnWidth, 0));
    ASSERT_TRUE(arch.dueTodayDragOffer());
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.cornerCards()->targetFrame(CornerCardStack::Target::putBack));
}

// A click on the toast's "Undo" goes where a person's would: into the window at that point, to
// whichever widget is on top there, at any moment of the toast's five seconds, with the cards moving.
class UndoToastMoment : public ScheduleDragTest, public ::testing::WithParamInterface<double> {};

TEST_P(UndoToastMoment, UndoOnTheMoveToastTakesTheClick)
{
    const double moment = GetParam();
    MirnMotion::setAnimationsEnabled(true);
    FrameClock::shared().setManual(true);
    WeekGridView& grid = openSchedule();
    plan({QStringLiteral("X")}, {block("X", dragAt(5, 18))});
    seal(dragAt(5, 0));
    settle();
    FrameClock::shared().advance(2.0);
    const std::map<QString, std::vector<Date>> before = dragStarts(arch.ghostBlocks());
    const QPointF from = cardCentre(grid, 0, QStringLiteral("X"));
    const QPointF by(grid.metrics().columnWidth(WeekGridConfig::todayIndex), 0);
    carry(grid, from, by);
    release(grid, from + by);
    ASSERT_NE(dragStarts(arch.ghostBlocks()), before);
    ASSERT_TRUE(arch.showMoveUndoToast());

    // The toast lives on the central state's clock; its cards move on the frame clock.
    for (double at = 0; at < moment; at += 0.1) {
        const double step = std::min(0.1, moment - at);
        harness.clock.advance(step);
        FrameClock::shared().advance(step);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(arch.showMoveUndoToast());
    CornerCardStack& cards = *view.cornerCards();
    const std::optional<QRectF> undo = cards.targetFrame(CornerCardStack::Target::undo);
    ASSERT_TRUE(undo);
    QWidget& window = harness.window();
    const QPoint inWindow = cards.mapTo(&window, undo->center().toPoint());
    QWidget* under = window.childAt(inWindow);
    ASSERT_NE(under, nullptr);
    EXPECT_EQ(under, &cards) << "the click lands on " << under->metaObject()->className() << " "
                             << under->objectName().toStdString();
    const QPoint local = under->mapFrom(&window, inWindow);
    send(*under, QEvent::MouseButtonPress, local, Qt::LeftButton);
    send(*under, QEvent::MouseButtonRelease, local, Qt::NoButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(dragStarts(arch.ghostBlocks()), before);
    EXPECT_FALSE(arch.showMoveUndoToast());
    FrameClock::shared().setManual(false);
    MirnMotion::setAnimationsEnabled(false);
}

INSTANTIATE_TEST_SUITE_P(AnyMomentOfItsLife, UndoToastMoment, ::testing::Values(0.3, 1.0, 2.0, 3.1, 3.4, 3.7, 3.9, 4.4, 4.9));

TEST_F(ScheduleDragTest, ACarryWithinTheDayLandsOnTheFiveMinuteGridAndATapOpensTheTaskPanel)
{
    WeekGridView& grid = openSchedule();
    plan({QStringLiteral("X")}, {block("X", dragAt(6, 18))});
    const auto plannedBefore = MirnArch::plannedSecondsByTask(arch.ghostBlocks());
    settle();

    const QPointF from = cardCentre(grid, 1, QStringLiteral("X"));
    carry(grid, from, QPointF(0, 47));  // 47 minutes down: 18:45 on the grid
    release(grid, from + QPointF(0, 47));
    EXPECT_EQ(dragStarts(arch.ghostBlocks()), (std::map<QString, std::vector<Date>>{{QStringLiteral("X"), {dragAt(6, 18, 45)}}}));
    EXPECT_FALSE(grid.dragCoordinator().travelingCard()) << "the same day shows no traveling card";
    EXPECT_EQ(MirnArch::plannedSecondsByTask(arch.ghostBlocks()), plannedBefore);

    // A press and release in place is a tap: the task's panel opens anchored to its block.
    harness.clock.advance(3);
    const QPointF card = cardCentre(grid, 1, QStringLiteral("X"));
    click(grid, card);
    ASSERT_TRUE(grid.selectedTask());
    EXPECT_EQ(grid.selectedTask()->id(), QStringLiteral("X"));
    ASSERT_TRUE(grid.taskEditPanelID());
    ASSERT_EQ(harness.panels.stack().size(), 1u);
    EXPECT_EQ(harness.panels.stack().back().id, *grid.taskEditPanelID());
    EXPECT_EQ(harness.panels.stack().back().placement, MirnPanelPlacement::anchored(QStringLiteral("taskBlock")));
    test::saveScreenshots(view, QStringLiteral("schedule-tapped-block-panel"));

    // Closing it clears the selection.
    harness.panels.dismiss(*grid.taskEditPanelID());
    EXPECT_FALSE(grid.selectedTask());
    EXPECT_FALSE(grid.taskEditPanelID());
}

TEST_F(ScheduleDragTest, ARefusedDropSendsTheCardBackAndChangesNothing)
{
    // A block of a task the lists no longer hold: the placement pins it, the commit refuses.
    WeekGridView& grid = openSchedule();
    plan({}, {block("gone", dragAt(6, 18))});
    const auto before = dragStarts(arch.ghostBlocks());
    settle();

    const QPointF from = cardCentre(grid, 1, QStringLiteral("gone"));
    const double columnWidth = grid.metrics().columnWidth(WeekGridConfig::todayIndex);
    carry(grid, from, QPointF(columnWidth, 0));
    test::saveScreenshots(view, QStringLiteral("schedule-drag-in-flight"));
    release(grid, from + QPointF(columnWidth, 0));

    const auto& card = grid.dragCoordinator().travelingCard();
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->returning);
    EXPECT_EQ(grid.dragCoordinator().travelDisplayRect().topLeft(), card->sourceOrigin);
    EXPECT_EQ(dragStarts(arch.ghostBlocks()), before);
    EXPECT_FALSE(arch.showMoveUndoToast());
    harness.clock.advance(0.6);
    EXPECT_FALSE(grid.dragCoordinator().travelingCard());
}

TEST_F(ScheduleDragTest, ADropPastTheEdgeInksItsAdvisoryOnTheNextVisitAndItsMoveIsTaken)
{
    WeekGridView* grid = &openSchedule();
    plan({QStringLiteral("X")}, {block("X", dragAt(6, 18))});
    settle();

    // Thursday 18:00 to 22:30, past the 20:00 edge: an advisory, not inked on the visit of the drop.
    const QPointF from = cardCentre(*grid, 1, QStringLiteral("X"));
    carry(*grid, from, QPointF(0, 270));
    release(*grid, from + QPointF(0, 270));
    ASSERT_TRUE(arch.dragAdvisory());
    settle();
    grid->repaint();
    EXPECT_FALSE(grid->advisoryInkRect());

    // Away and back: the block is seen on a new visit, and its note hangs under it.
    harness.clickTab(AppTab::tasks);
    harness.clickTab(AppTab::calendar);
    grid = qobject_cast<ScheduleTab*>(view.screen())->grid();
    grid->scroller().setContentY(17 * 60);
    grid->repaint();
    QCoreApplication::processEvents();
    ASSERT_TRUE(arch.dragAdvisoryLifecycle());
    EXPECT_EQ(arch.dragAdvisoryLifecycle()->qualifyingVisits, 1);
    grid->repaint();
    ASSERT_TRUE(grid->advisoryInkRect());
    const QPointF card = cardCentre(*grid, 1, QStringLiteral("X"));
    EXPECT_GT(grid->advisoryInkRect()->top(), card.y());
    // The note stays in Thursday's column, clear of Friday's.
    EXPECT_LE(grid->advisoryInkRect()->right(), grid->columnOrigin(2).x());
    test::saveScreenshots(view, QStringLiteral("schedule-advisory-ink"));

    // Its offered move: back inside the day, and the note is gone.
    const DragAdvisoryIdentity advised = arch.dragAdvisory()->identity;
    const Date proposed = arch.dragAdvisory()->action.proposedStart;
    click(*grid, grid->advisoryActionRect()->center());
    harness.clock.advance(0.01);  // the move follows in its own turn
    EXPECT_TRUE(!arch.dragAdvisory() || arch.dragAdvisory()->identity != advised);
    EXPECT_EQ(dragStarts(arch.ghostBlocks()), (std::map<QString, std::vector<Date>>{{QStringLiteral("X"), {proposed}}}));
}

TEST_F(ScheduleDragTest, TheShortfallMarkOpensItsReadOutWhoseMovesGoToTheTaskOrTheCentralState)
{
    WeekGridView& grid = openSchedule();
    // Thirty hours due on Friday and three days of eight hours before it: a short week.
    std::vector<UnifiedTask> tasks{UnifiedTask(test::reminder(QStringLiteral("big"), dragAt(7, 17)),
                                               test::meta(QStringLiteral("big"), 30 * 3600.0))};
    arch.setUnifiedTasks(tasks);
    WeeklyPacingEngine::DayMap capacities;
    for (int day = 5; day <= 7; ++day)
        capacities[dragAt(day, 0)] = 8 * 3600.0;
    const std::optional<PlanOverflow::WeekSurface> surface =
        MirnArch::weekShortfall(tasks, dragAt(5, 0), 3, capacities, arch.calendar(), arch.clock().now());
    ASSERT_TRUE(surface);
    arch.setWeekShortfallSurface(surface);
    arch.setWeekShortfallMarkSurface(arch.weekShortfallMark(surface));
    ASSERT_NE(grid.shortfallMark(), nullptr);
    ASSERT_TRUE(grid.shortfallMark()->isVisible());
    EXPECT_EQ(grid.shortfallMark()->markLine(), surface->markLine);

    const QRect mark = grid.shortfallMark()->geometry();
    click(grid, mark.center());  // the grid passes the click to the mark on top
    click(*grid.shortfallMark(), QRectF(grid.shortfallMark()->rect()).center());
    ASSERT_TRUE(grid.shortfallPanelID());
    ASSERT_EQ(harness.panels.stack().size(), 1u);
    EXPECT_EQ(harness.panels.stack().back().placement, MirnPanelPlacement::anchored(QStringLiteral("shortfallMark")));
    QCoreApplication::processEvents();
    auto* readOut = view.findChild<ShortfallReadView*>();
    ASSERT_NE(readOut, nullptr);
    bool headlineShown = false;
    for (const QLabel* label : readOut->findChildren<QLabel*>())
        headlineShown = headlineShown || label->text() == surface->reported.headline;
    EXPECT_TRUE(headlineShown);
    ASSERT_EQ(readOut->moveButtons().size(), surface->reported.moves.size());
    test::saveScreenshots(view, QStringLiteral("schedule-shortfall-read-out"));

    // Close, then a move that edits the task: the read-out goes and the task's panel opens unanchored.
    readOut->closeButton()->click();
    EXPECT_FALSE(grid.shortfallPanelID());
    EXPECT_FALSE(grid.shortfallReadOpen());
    const auto editsTask = std::find_if(surface->reported.moves.begin(), surface->reported.moves.end(), [](const PlanOverflow::Move& move) {
        return std::holds_alternative<PlanOverflow::Move::MoveDeadline>(move.kind);
    });
    ASSERT_NE(editsTask, surface->reported.moves.end());
    grid.setShortfallReadOpen(true);
    QCoreApplication::processEvents();
    readOut = view.findChild<ShortfallReadView*>();
    ASSERT_NE(readOut, nullptr);
    readOut->moveButtons()[static_cast<size_t>(editsTask - surface->reported.moves.begin())]->click();
    EXPECT_FALSE(grid.shortfallPanelID());
    ASSERT_TRUE(grid.selectedTask());
    EXPECT_EQ(grid.selectedTask()->id(), QStringLiteral("big"));
    ASSERT_EQ(harness.panels.stack().size(), 1u);
    EXPECT_EQ(harness.panels.stack().back().id, *grid.taskEditPanelID());

    // No surface: the mark goes.
    arch.setWeekShortfallMarkSurface(std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_FALSE(grid.shortfallMark()->isVisible());
}

}  // namespace
}  // namespace mirn
