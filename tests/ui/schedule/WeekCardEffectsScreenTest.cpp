#include "model/IntentBlock.h"
#include "model/ScheduledBlock.h"
#include "platform/ModelContext.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/kit/GridPointerEvents.h"
#include "ui/kit/Motion.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekTaskDragCoordinator.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/CornerCardStack.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kEffectsZone = "Europe/Berlin";

Date effectsAt(int day, int hour, int minute = 0)
{
    return test::dateIn(kEffectsZone, 2025, 3, day, hour, minute);
}

// The main window on Wednesday 5 March 2025, 10:00, with a Work list; the Schedule tab is reached
// through the rail and the grid scrolled to the afternoon.
class WeekCardEffectsTest : public ::testing::Test {
protected:
    // Plan changes are written in ink on a frame clock the test moves.
    WeekCardEffectsTest()
    {
        MirnMotion::setReduceMotionPreference(false);
        FrameClock::shared().setManual(true);
        work = h.addList(QStringLiteral("Work"));
    }
    ~WeekCardEffectsTest() override
    {
        FrameClock::shared().setManual(false);
        MirnMotion::setReduceMotionPreference(std::nullopt);
    }

    QString task(const QString& title)
    {
        const QString id = h.addTask(work, title);
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        return id;
    }
    static ScheduledBlockRef block(const QString& taskID, Date start, double minutes = 60)
    {
        return ScheduledBlock::make(taskID, start, SchedulingState::suggested, minutes * 60, 0);
    }
    WeekGridView& openSchedule()
    {
        h.show();
        h.clickTab(QStringLiteral("Schedule"));
        WeekGridView* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
        EXPECT_NE(grid, nullptr);
        h.step(1);
        grid->scroller().setContentY(4 * 60);
        h.step(4);
        return *grid;
    }
    // Puts blocks on the plan and lets the grid write them in.
    void plan(const std::vector<ScheduledBlockRef>& blocks)
    {
        h.state->setGhostBlocks(blocks);
        h.step(4);
    }
    // The centre of a task's card on a day, in the grid's coordinates, scrolled into view.
    static QPoint cardCentre(WeekGridView& grid, int dayOffset, const QString& taskID)
    {
        for (const AccurateTaskLayout& card : grid.column(dayOffset).cards()) {
            if (card.block->taskID() != taskID)
                continue;
            const QRectF frame(card.x, card.y, card.width, card.height);
            const QRectF shown = frame.translated(grid.columnOrigin(dayOffset));
            if (!grid.stripRect().contains(shown)) {
                grid.scroller().setContentY(std::max(0.0, card.y - 80));
                MainWindowHarness::settle();
            }
            return (grid.columnOrigin(dayOffset) + frame.center()).toPoint();
        }
        ADD_FAILURE() << "no card of " << taskID.toStdString() << " on day " << dayOffset;
        return {};
    }
    // Presses on a card, moves in four steps by `by` and lets go, as a person drags.
    void drag(WeekGridView& grid, QPoint from, QPoint by)
    {
        test::pressAt(&grid, from);
        for (int step = 1; step <= 4; ++step)
            test::sendMouse(&grid, QEvent::MouseMove, from + by * step / 4);
        test::releaseAt(&grid, from + by);
        MainWindowHarness::settle();
        MainWindowHarness::settle();
    }
    const UnifiedTask* unified(const QString& taskID) const
    {
        for (const UnifiedTask& each : h.state->unifiedTasks()) {
            if (each.id() == taskID)
                return &each;
        }
        return nullptr;
    }
    std::vector<Date> startsOf(const QString& taskID) const
    {
        std::vector<Date> starts;
        for (const ScheduledBlockRef& each : h.state->ghostBlocks()) {
            if (each->taskID() == taskID)
                starts.push_back(each->scheduledTime());
        }
        return starts;
    }

    MainWindowHarness h;
    platform::StoreCalendar work;
};

TEST_F(WeekCardEffectsTest, AQuietReplanLightsTheCardsItTouchedUntilItEnds)
{
    const QString report = task(QStringLiteral("Write the report"));
    const QString call = task(QStringLiteral("Call the bank"));
    const QString taxes = task(QStringLiteral("File the taxes"));
    WeekGridView& grid = openSchedule();
    ScheduledBlockRef dueSoon = block(taxes, effectsAt(5, 17));
    dueSoon->dueDate = effectsAt(6, 12);  // due tomorrow: its card carries the risk dots
    plan({block(report, effectsAt(5, 14)), block(call, effectsAt(5, 16)), dueSoon});

    cardCentre(grid, 0, report);
    grid.repaint();  // the cards are on screen when the replan marks them
    ASSERT_EQ(grid.column(0).cards().size(), 3U);

    // Under reduce motion a moved card is not written in: the replan marks it and it springs over.
    MirnMotion::setReduceMotionPreference(true);
    std::vector<ScheduledBlockRef> moved;
    for (const ScheduledBlockRef& each : h.state->ghostBlocks())
        moved.push_back(each->copy());
    for (const ScheduledBlockRef& each : moved) {
        if (each->taskID() == report)
            each->setScheduledTime(effectsAt(5, 12));
    }
    h.state->setGhostBlocks(moved);
    ASSERT_TRUE(h.state->isReplanning());
    FrameClock::shared().advance(0.3);
    h.step(0.2);  // the new layout is shown
    auto renderOf = [&](const QString& taskID) {
        for (const AccurateTaskLayout& card : grid.column(0).cards()) {
            if (card.block->taskID() == taskID)
                return card.renderID;
        }
        return QString();
    };
    EXPECT_NEAR(grid.replanGlow(0, renderOf(report)), 1.0, 1e-6);
    EXPECT_EQ(grid.replanGlow(0, renderOf(call)), 0.0) << "an untouched card stays dark";
    cardCentre(grid, 0, report);
    h.screenshot(QStringLiteral("schedule-replan-glow-and-risk-dots"));

    // The replan ends at 0.52 s; the glow is out 0.4 s later.
    h.step(0.4);
    EXPECT_FALSE(h.state->isReplanning());
    FrameClock::shared().advance(0.45);
    EXPECT_EQ(grid.replanGlow(0, renderOf(report)), 0.0);
}

TEST_F(WeekCardEffectsTest, TheDoneControlOfAHoveredCardCompletesItsTaskOnce)
{
    const QString report = task(QStringLiteral("Write the report"));
    const QString call = task(QStringLiteral("Call the bank"));
    WeekGridView& grid = openSchedule();
    plan({block(report, effectsAt(5, 14)), block(call, effectsAt(5, 16), 20)});

    // The control shows only once the pointer has rested half a second on the card.
    const QPoint centre = cardCentre(grid, 0, report);
    test::moveTo(&grid, centre);
    h.step(0.3);
    EXPECT_FALSE(grid.completionControlRect());
    h.step(0.3);
    const std::optional<QRectF> control = grid.completionControlRect();
    ASSERT_TRUE(control);
    EXPECT_LT(control->center().y(), centre.y()) << "over the card's top-trailing corner";
    EXPECT_GT(control->center().x(), centre.x());
    h.screenshot(QStringLiteral("schedule-card-done-control"));

    // A tap just outside the disc still hits it; the task is done and its block leaves the plan.
    test::clickAt(&grid, (control->center() + QPointF(control->width() / 2 + 5, 0)).toPoint());
    EXPECT_TRUE(startsOf(report).empty());
    EXPECT_EQ(h.state->completedTodayBlocks().size(), 1U);
    EXPECT_FALSE(grid.completionControlRect()) << "the control stays away after the tap";
    // The done card dries off the paper (its announcement, which follows the plan, does not cut the
    // run short): 0.3 s on its title is half taken off, last letters first.
    EXPECT_TRUE(grid.quillPlan());
    EXPECT_TRUE(grid.displayedScheduleOverride());
    FrameClock::shared().advance(0.3);
    h.screenshot(QStringLiteral("schedule-card-completed-drying"));
    h.step(4);

    // A card too short for the control (20 minutes is 20 points) never offers it.
    test::moveTo(&grid, cardCentre(grid, 0, call));
    h.step(0.6);
    EXPECT_FALSE(grid.completionControlRect());
    EXPECT_EQ(startsOf(call).size(), 1U);
}

// Dropped at a held time, a task is locked there: on its record and on its block, which shows the
// lock. Undo from the toast puts the block back and holds the task where it was before the drag.
TEST_F(WeekCardEffectsTest, ADropLocksTheTaskToItsTimeAndUndoReleasesIt)
{
    const QString report = task(QStringLiteral("Write the report"));
    WeekGridView& grid = openSchedule();
    plan({block(report, effectsAt(5, 14))});
    ASSERT_TRUE(unified(report) && unified(report)->meta());
    EXPECT_FALSE(unified(report)->meta()->lockedStartTime());

    drag(grid, cardCentre(grid, 0, report), QPoint(0, 75));  // an hour and a quarter later
    ASSERT_EQ(startsOf(report), std::vector<Date>{effectsAt(5, 15, 15)});
    EXPECT_EQ(unified(report)->meta()->lockedStartTime(), effectsAt(5, 15, 15));
    EXPECT_TRUE(h.state->ghostBlocks().front()->isLockedToTime);
    h.step(4);
    ASSERT_EQ(grid.column(0).cards().size(), 1U);
    EXPECT_TRUE(grid.column(0).cardLayouts().front().lockGlyph) << "the card shows its lock";

    CornerCardStack& toast = *h.content().cornerCards();
    ASSERT_TRUE(toast.targetFrame(CornerCardStack::Target::undo));
    toast.clickAt(toast.targetFrame(CornerCardStack::Target::undo)->center());
    EXPECT_EQ(startsOf(report), std::vector<Date>{effectsAt(5, 14)});
    EXPECT_EQ(unified(report)->meta()->lockedStartTime(), effectsAt(5, 14));
}

// A task of one sitting dragged while the week holds other sittings of it keeps only the one
// dropped; no planned second of another task is touched.
TEST_F(WeekCardEffectsTest, ADroppedOneSittingTaskKeepsOnlyItsLandedBlock)
{
    const QString report = task(QStringLiteral("Write the report"));
    const QString call = task(QStringLiteral("Call the bank"));
    WeekGridView& grid = openSchedule();
    plan({block(report, effectsAt(5, 12)), block(call, effectsAt(6, 12)), block(report, effectsAt(6, 14)),
          block(report, effectsAt(7, 14))});
    ASSERT_TRUE(unified(report) && unified(report)->meta());
    unified(report)->meta()->setEstimatedDuration(3600);

    drag(grid, cardCentre(grid, 0, report), QPoint(0, 120));
    EXPECT_EQ(startsOf(report), std::vector<Date>{effectsAt(5, 14)});
    EXPECT_EQ(startsOf(call), std::vector<Date>{effectsAt(6, 12)});
}

// A task due today dragged onto tomorrow: the toast asks whether to put it back or move the
// deadline. Putting it back undoes the move and sends the card travelling home; moving the deadline
// keeps the move and makes the task due on the day it went to.
TEST_F(WeekCardEffectsTest, TheDueTodayOfferPutsTheTaskBackOrMovesItsDeadline)
{
    const QString report = h.addTask(work, QStringLiteral("Write the report"), effectsAt(5, 18), true);
    const QString call = h.addTask(work, QStringLiteral("Call the bank"), effectsAt(5, 18), true);
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    WeekGridView& grid = openSchedule();
    plan({block(report, effectsAt(5, 14)), block(call, effectsAt(5, 16))});
    CornerCardStack& toast = *h.content().cornerCards();
    const int column = static_cast<int>(grid.metrics().columnWidth(WeekGridConfig::todayIndex));

    drag(grid, cardCentre(grid, 0, report), QPoint(column, 0));
    ASSERT_EQ(startsOf(report), std::vector<Date>{effectsAt(6, 14)});
    ASSERT_TRUE(h.state->dueTodayDragOffer());
    EXPECT_EQ(h.state->dueTodayDragOffer()->deadlineCopy, QStringLiteral("Move the deadline to Thursday"));
    h.step(4);
    ASSERT_TRUE(toast.targetFrame(CornerCardStack::Target::putBack));
    toast.clickAt(toast.targetFrame(CornerCardStack::Target::putBack)->center());
    EXPECT_EQ(startsOf(report), std::vector<Date>{effectsAt(5, 14)});
    EXPECT_FALSE(h.state->dueTodayDragOffer());
    EXPECT_TRUE(grid.dragCoordinator().travelingCard()) << "the card travels back to today";
    h.step(4);

    drag(grid, cardCentre(grid, 0, call), QPoint(column, 0));
    ASSERT_EQ(startsOf(call), std::vector<Date>{effectsAt(6, 16)});
    h.step(1);
    ASSERT_TRUE(toast.targetFrame(CornerCardStack::Target::changeDeadline));
    toast.clickAt(toast.targetFrame(CornerCardStack::Target::changeDeadline)->center());
    EXPECT_FALSE(h.state->dueTodayDragOffer());
    EXPECT_EQ(startsOf(call), std::vector<Date>{effectsAt(6, 16)}) << "the move stays";
    ASSERT_TRUE(unified(call));
    const std::optional<Date> due = h.state->reminderDueDate(*unified(call)->reminder());
    ASSERT_TRUE(due);
    EXPECT_TRUE(test::calendarIn(kEffectsZone).isSameDay(*due, effectsAt(6, 0)));
    EXPECT_TRUE(toast.targetFrame(CornerCardStack::Target::undo)) << "Undo stays on offer";
}

// A tap on an intention's block opens the practice the intention cultivates; a tap on a block that
// names nothing the program knows opens nothing.
TEST_F(WeekCardEffectsTest, ATappedIntentionBlockOpensItsPractice)
{
    const QUuid practice = QUuid::createUuid();
    auto intent = std::make_shared<IntentBlock>();
    intent->setId(QStringLiteral("intent-violin"));
    intent->setPracticeID(practice.toString(QUuid::WithoutBraces));
    WeekGridView& grid = openSchedule();
    ASSERT_NE(h.state->modelContext(), nullptr);
    h.state->modelContext()->insert(intent);
    ScheduledBlockRef violin = block(QStringLiteral("intent-violin-task"), effectsAt(5, 14));
    violin->intentBlockID = QStringLiteral("intent-violin");
    plan({violin, block(QStringLiteral("unknown"), effectsAt(5, 16))});

    test::clickAt(&grid, cardCentre(grid, 0, QStringLiteral("unknown")));
    EXPECT_FALSE(grid.selectedHabitID());
    EXPECT_FALSE(grid.selectedTask());
    test::clickAt(&grid, cardCentre(grid, 0, QStringLiteral("intent-violin-task")));
    EXPECT_EQ(grid.selectedHabitID(), practice);
}

// While a task is being read its card shimmers: a band of light crosses it every 1.1 s, from when
// the card was first drawn so; when the reading is done the band fades out.
TEST_F(WeekCardEffectsTest, ACardWhoseTaskIsBeingReadShimmers)
{
    const QString report = task(QStringLiteral("Write the report"));
    WeekGridView& grid = openSchedule();
    plan({block(report, effectsAt(5, 14))});
    const QPoint centre = cardCentre(grid, 0, report);
    const QRectF card = [&] {
        const AccurateTaskLayout& only = grid.column(0).cards().front();
        return QRectF(only.x, only.y, only.width, only.height).translated(grid.columnOrigin(0));
    }();
    const QPoint paper(centre.x(), static_cast<int>(card.bottom()) - 6);  // below the text
    const QColor before = grid.grab().toImage().pixelColor(paper);

    h.state->setRefiningTaskIDs({report});
    grid.repaint();
    ASSERT_EQ(grid.shimmeringCards().size(), 1U);
    FrameClock::shared().advance(0.55);  // the bright line crosses the card's middle
    const QColor during = grid.grab().toImage().pixelColor(paper);
    EXPECT_GT(during.lightness(), before.lightness() + 2);
    h.screenshot(QStringLiteral("schedule-card-shimmer"));

    // The reading done, the band fades out over a quarter second instead of stopping.
    h.state->setRefiningTaskIDs({});
    grid.repaint();
    FrameClock::shared().advance(0.1);
    const QColor fading = grid.grab().toImage().pixelColor(paper);
    EXPECT_GT(fading.lightness(), before.lightness());
    EXPECT_LT(fading.lightness(), during.lightness() + 1);
    FrameClock::shared().advance(0.2);
    grid.repaint();
    EXPECT_TRUE(grid.shimmeringCards().empty());
    EXPECT_EQ(grid.grab().toImage().pixelColor(paper), before);
}

// While the planner weighs a card its thinking dots run, and the grid is redrawn at the dots' own
// pace of 20 times a second, not at the frame rate; once the planner is done nothing redraws.
TEST_F(WeekCardEffectsTest, ThinkingDotsRedrawTheGridAtTheirOwnPace)
{
    const QString report = task(QStringLiteral("Write the report"));
    WeekGridView& grid = openSchedule();
    plan({block(report, effectsAt(5, 14))});
    cardCentre(grid, 0, report);  // scrolled into view
    FrameClock::shared().advance(3);  // the card has been written in
    MainWindowHarness::settle();

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint ? 1 : 0;
            return false;
        }
    } counter;
    grid.installEventFilter(&counter);
    const auto runFrames = [](int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            FrameClock::shared().advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
    };
    h.state->setIsSettling(true);
    h.state->setSettlingConsideredTaskID(report);
    MainWindowHarness::settle();
    counter.paints = 0;
    runFrames(72);  // one cycle of the dots
    EXPECT_GE(counter.paints, 6);
    EXPECT_LE(counter.paints, 25);
    runFrames(18);  // all three lit
    h.screenshot(QStringLiteral("schedule-card-thinking"));

    h.state->setIsSettling(false);
    h.state->setSettlingConsideredTaskID(std::nullopt);
    MainWindowHarness::settle();
    runFrames(6);
    counter.paints = 0;
    runFrames(60);
    EXPECT_EQ(counter.paints, 0);
    grid.removeEventFilter(&counter);
}

}  // namespace
}  // namespace mirn
