/*
 * Exercises dragging a task block across the week grid, using made-up pointer positions and a
 * clock the tests advance by hand. A carry runs from beginCarry through updateCarry, which works
 * out the legal start, to endCarry, which launches a traveling card if such a start exists. The
 * card then waits for its destination to be confirmed, for a refused commit to send it back, or
 * for its time to run out. The fixture's harness supplies the schedule state and the clock that
 * the coordinator works on, so a block or a time set there shapes the outcome.
 */
#include "ScheduleHarness.h"

#include "model/TaskMeta.h"
#include "ui/kit/Motion.h"
#include "ui/schedule/WeekGeometry.h"
#include "ui/schedule/WeekTaskDragCoordinator.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::workBlock;
using Coordinator = WeekTaskDragCoordinator;

std::shared_ptr<platform::Reminder> dragReminder(const QString& id, const QString& title)
{
    auto reminder = std::make_shared<platform::Reminder>();
    reminder->calendarItemIdentifier = id;
    reminder->title = title;
    return reminder;
}

// Now is Thursday 6 March 2025, 13:45. The grid's content x picks the day: below 0 Thursday, then
// Friday up to 100, Saturday beyond.
class DragCoordinatorTest : public ::testing::Test {
protected:
    DragCoordinatorTest()
    {
        // The switch is static and outlives the fixture, so the destructor turns animations on
        // again for whichever test runs next.
        MirnMotion::setAnimationsEnabled(false);
        h.state->setUnifiedTasks({UnifiedTask(dragReminder(QStringLiteral("t"), QStringLiteral("Essay")),
                                              std::make_shared<TaskMeta>(QStringLiteral("t"), 3600.0, false, QString()))});
        block = workBlock(QStringLiteral("t"), h.at(3, 7, 10), 60);
        ScheduledBlockRef locked = workBlock(QStringLiteral("fixed"), h.at(3, 7, 12), 60);
        // The lock makes 12:00 to 13:00 on Friday an obstacle, which the "locked hour" cases below
        // run into.
        locked->isLockedToTime = true;
        h.state->setGhostBlocks({block, locked});
    }
    ~DragCoordinatorTest() override { MirnMotion::setAnimationsEnabled(true); }

    platform::Date dayAt(double x) const
    {
        const platform::Calendar calendar = h.calendar();
        return calendar.startOfDay(x < 0 ? h.at(3, 6, 12) : x < 100 ? h.at(3, 7, 12) : h.at(3, 8, 12));
    }
    // With hour 0 at the top and 60 points an hour, one point is one minute: 10:00 lies at y 600,
    // which is where the literal frames in these tests come from.
    double yOf(platform::Date date) const { return weekYOffset(date, 0, 60, h.calendar()); }
    void move(const QPointF& to, const QPointF& from)
    {
        // The translation is always the pointer's distance from the grab point, not from the
        // previous move, so each call stands alone.
        drag.updateCarry({to, from, QSizeF(to.x() - from.x(), to.y() - from.y())}, 0, 24,
                         [this](double x) { return dayAt(x); },
                         [this](platform::Date day) { return h.state->fixedIntervals(day, drag.carriedTaskID()); }, 60);
    }

    test::ScheduleHarness h;
    // Holds on to the harness's state and clock, so it must stay declared after `h`: members are
    // built in this order and destroyed in reverse.
    Coordinator drag{*h.state, h.clock};
    ScheduledBlockRef block;
};

TEST_F(DragCoordinatorTest, TheLegalStartFollowsThePointerOnTheFiveMinuteGrid)
{
    // Grabbed 20 points below the block's top edge at 10:00 on Friday.
    const QPointF grab(50, yOf(h.at(3, 7, 10)) + 20);
    struct Case {
        const char* name;
        QPointF to;
        platform::Date expected;
        // True when an obstacle, the present moment or the day's end forced the start elsewhere;
        // rounding to the grid and stopping at midnight above the first hour don't count.
        bool blocked;
    };
    // Offsets read as minutes from 10:00. Plus 130 asks for 12:10, where 13:00 is 50 minutes away
    // and 11:00 is 70, so it lands after the lock; plus 115 asks for 11:55, 55 minutes from 11:00
    // and 65 from 13:00, so it lands before.
    const Case cases[] = {
        {"no move", grab, h.at(3, 7, 10), false},
        {"an hour down, two minutes off the grid", grab + QPointF(0, 62), h.at(3, 7, 11), false},
        {"onto a locked hour: after it, the nearer side", grab + QPointF(0, 130), h.at(3, 7, 13), true},
        {"onto a locked hour: before it, the nearer side", grab + QPointF(0, 115), h.at(3, 7, 11), true},
        {"past the day's end: pulled back to end by midnight", QPointF(50, yOf(h.at(3, 7, 23, 50)) + 20), h.at(3, 7, 23), true},
        {"above the first hour", QPointF(50, -40), h.at(3, 7, 0), false},
        {"today, before now: not into the past", QPointF(-50, grab.y()), h.at(3, 6, 13, 45), true},
        {"the next column", grab + QPointF(100, 0), h.at(3, 8, 10), false},
    };
    // One carry serves all the cases, so a blocked case must leave nothing behind that alters the
    // next.
    drag.beginCarry(*block, h.at(3, 7, 10));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        move(c.to, grab);
        ASSERT_TRUE(drag.lockedStartTime());
        EXPECT_EQ(*drag.lockedStartTime(), c.expected);
        EXPECT_EQ(drag.wasBlockedInCarry(), c.blocked);
        EXPECT_TRUE(h.calendar().isSameDay(*drag.targetDay(), c.expected));
    }
    // Reads what the last case left, so "the next column" has to stay last in the table.
    EXPECT_EQ(drag.carryTranslation(), QSizeF(100, 0));
}

TEST_F(DragCoordinatorTest, OnlyTheCarriedOccurrenceInItsSourceColumnIsLifted)
{
    drag.beginCarry(*block, h.at(3, 7, 10));
    ASSERT_TRUE(drag.dragState());
    EXPECT_EQ(drag.dragState()->taskTitle, QStringLiteral("Essay"));
    EXPECT_EQ(drag.dragState()->sourceDay, h.calendar().startOfDay(h.at(3, 7, 10)));
    EXPECT_TRUE(drag.isCarried(*block, h.at(3, 7, 0)));
    EXPECT_FALSE(drag.isCarried(*block, h.at(3, 8, 0))) << "another column";
    // Same task and same day but another start: matching on the task's id alone would lift both
    // blocks.
    EXPECT_FALSE(drag.isCarried(*workBlock(QStringLiteral("t"), h.at(3, 7, 15), 60), h.at(3, 7, 0))) << "another block";

    // A release before any move has no legal start: the carry ends and nothing is committed.
    drag.endCarry(0, 91, block, false, 60, 100, QRectF(4, 600, 92, 56));
    EXPECT_FALSE(drag.dragState());
    EXPECT_FALSE(drag.carriedTaskID());
    EXPECT_FALSE(drag.travelingCard());

    // A stray release changes nothing.
    drag.endCarry(0, 91, block, false, 60, 100, QRectF(4, 600, 92, 56));
    EXPECT_FALSE(drag.dragState());
    EXPECT_FALSE(drag.travelingCard());
}

TEST_F(DragCoordinatorTest, TheTravelingCardLandsIsPutDownAndLeaves)
{
    const QRectF frame(4, yOf(h.at(3, 7, 10)), 92, 56);
    const auto release = [&] {
        drag.beginCarry(*block, h.at(3, 7, 10));
        const QPointF grab(50, frame.top() + 20);
        // 100 points right and 60 down turns Friday 10:00 into Saturday 11:00.
        move(grab + QPointF(100, 60), grab);
        drag.endCarry(0, 91, block, false, 60, 100, frame);
        ASSERT_TRUE(drag.travelingCard());
    };
    const auto landed = [&](platform::Date start) { return workBlock(QStringLiteral("t"), start, 60); };
    const platform::Date saturday = h.calendar().startOfDay(h.at(3, 8, 0));

    // Released on Saturday at 11:00: the card starts where the pointer let go and flies to its place.
    release();
    // Column 91 at 100 points wide, plus the frame's left edge of 4 and the 100 dragged, gives x
    // 9204; y is 600 + 60 = 660.
    EXPECT_EQ(drag.travelingCard()->sourceOrigin, QPointF(91 * 100 + 4 + 100, frame.top() + 60));
    EXPECT_EQ(drag.travelingCard()->landedStart, h.at(3, 8, 11));
    // Until a destination is confirmed, the card is shown where it was released.
    EXPECT_EQ(drag.travelDisplayRect().topLeft(), drag.travelingCard()->sourceOrigin);
    EXPECT_TRUE(drag.isHiddenForTravel(*block, h.at(3, 7, 0)));
    // Clears the card so that the next release starts afresh.
    drag.cancelTravel();

    // Never confirmed: removed 2.5 s after the release.
    release();
    drag.resetDrag();
    // 2.4 s and then 2.6 s in total fall on either side of the 2.5 s limit.
    h.clock.advance(2.4);
    EXPECT_TRUE(drag.travelingCard());
    h.clock.advance(0.2);
    EXPECT_FALSE(drag.travelingCard());

    // Confirmed early: kept until the put-down has finished, about 0.64 s after the release.
    release();
    drag.resetDrag();
    drag.confirmDestination(*landed(h.at(3, 8, 11, 0) + 1.5), saturday, QRectF(9104, 660, 92, 56));
    EXPECT_FALSE(drag.travelDestinationConfirmed()) << "1.5 s away is another block";
    // The commit placed it half an hour later: that start confirms.
    Coordinator::DragState state;
    state.taskID = QStringLiteral("t");
    // Moves the start the card expects from 11:00 to 11:30; without this the confirmation below
    // would not match.
    drag.retargetTravelingCard(h.at(3, 8, 11, 30), state);
    drag.confirmDestination(*landed(h.at(3, 8, 11, 30)), saturday, QRectF(9204, 690, 92, 56));
    EXPECT_TRUE(drag.travelDestinationConfirmed());
    EXPECT_EQ(drag.travelDisplayRect(), QRectF(9204, 690, 92, 56));
    // The clock has stood still since the release, so these two steps reach 0.6 s and 0.65 s, on
    // either side of the put-down's end.
    h.clock.advance(0.6);
    EXPECT_TRUE(drag.travelingCard());
    h.clock.advance(0.05);
    EXPECT_FALSE(drag.travelingCard());

    // A refused commit sends the card back once; it leaves 0.55 s later.
    release();
    // The drag state is still there after endCarry, and a refused commit clears it itself, so this
    // path needs no resetDrag.
    drag.finishCommit(false, *drag.dragState());
    ASSERT_TRUE(drag.travelingCard());
    EXPECT_TRUE(drag.travelingCard()->returning);
    EXPECT_EQ(drag.travelDisplayRect().topLeft(), drag.travelingCard()->sourceOrigin);
    // The card carries the block at its original Friday 10:00 again, not at the refused Saturday
    // start.
    EXPECT_EQ(drag.travelingCard()->block->scheduledTime(), h.at(3, 7, 10));
    EXPECT_FALSE(drag.dragState());
    // The card is already returning, so asking again must not change when it leaves: still there
    // at 0.5 s, gone by 0.6 s.
    drag.returnTravelingCard();
    h.clock.advance(0.5);
    EXPECT_TRUE(drag.travelingCard());
    h.clock.advance(0.1);
    EXPECT_FALSE(drag.travelingCard());
    EXPECT_FALSE(drag.travelDestinationConfirmed());
}

}  // namespace
}  // namespace mirn
