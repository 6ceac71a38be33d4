/*
 * Checks two rules for dragging scheduled blocks: which ones may be picked up, and which ones
 * stand as obstacles on the day of a drop. The first tests ask isDraggable about single blocks,
 * changed one property at a time or tied to the running timer. The last gives the harness a whole
 * day of ghost blocks and compares the intervals fixedIntervals returns. The two rules differ on
 * purpose in the expectations: a time-locked block or an intent block may be dragged, yet it still
 * holds its place against another task.
 */
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirn;
using platform::Date;
using test::ArchHarness;
using test::berlin;

namespace {

Date eligibilityDay(int hour = 0, int minute = 0)
{
    return berlin(2026, 3, 10, hour, minute);
}

ScheduledBlockRef eligibilityBlock(Date start, double duration = 1800, const QString& taskID = QStringLiteral("t"))
{
    return ArchHarness::block(taskID, start, duration);
}

}  // namespace

TEST(DragEligibility, OnlyOpenWorkWithoutLoggedTimeAndStartingByTheDaysEndMayMove)
{
    ArchHarness h(berlin(2026, 3, 9, 12));
    using Edit = std::function<void(ScheduledBlock&)>;
    struct Case {
        const char* name;
        Edit edit;
        bool draggable;
    };
    // The two start-time rows show that the day has an upper bound and no lower one: 11 March
    // 00:00 is refused, while 9 March 22:00 is accepted. NaN compares false with everything, so a
    // check written as "progress greater than zero" would wrongly let that row through.
    const std::vector<Case> cases = {
        {"plain work", [](ScheduledBlock&) {}, true},
        {"completed", [](ScheduledBlock& b) { b.isCompleted = true; }, false},
        {"a break", [](ScheduledBlock& b) { b.isBreak = true; }, false},
        {"breathing room", [](ScheduledBlock& b) { b.isBreathingRoom = true; }, false},
        {"breathing room flag false", [](ScheduledBlock& b) { b.isBreathingRoom = false; }, true},
        {"a calendar event", [](ScheduledBlock& b) { b.isCalendarEvent = true; }, false},
        {"a practice", [](ScheduledBlock& b) { b.isHabitBlock = true; }, false},
        {"an intent block", [](ScheduledBlock& b) { b.intentBlockID = QStringLiteral("intent"); }, true},
        {"time-locked", [](ScheduledBlock& b) { b.isLockedToTime = true; }, true},
        {"30 s of timer work", [](ScheduledBlock& b) { b.timerProgressLogged = 30.0; }, false},
        {"a non-numeric amount of timer work",
         [](ScheduledBlock& b) { b.timerProgressLogged = std::numeric_limits<double>::quiet_NaN(); }, false},
        {"starting at the next midnight", [](ScheduledBlock& b) { b.setScheduledTime(berlin(2026, 3, 11)); }, false},
        {"starting the evening before", [](ScheduledBlock& b) { b.setScheduledTime(berlin(2026, 3, 9, 22)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh block for each case keeps one edit from leaking into the next.
        const ScheduledBlockRef block = eligibilityBlock(eligibilityDay(10));
        c.edit(*block);
        // The day is passed as 15:00, later than the block's 10:00 start, so the argument names a
        // day and is not an earliest time.
        EXPECT_EQ(h.arch->isDraggable(*block, eligibilityDay(15)), c.draggable);
    }
}

TEST(DragEligibility, TheBlockTheTimerRunsOnMovesAgainOnceTheTimerStops)
{
    ArchHarness h(berlin(2026, 3, 9, 12));
    const ScheduledBlockRef running = eligibilityBlock(eligibilityDay(10));
    // Shares the default task ID "t" with the running block, so the timer must hold back the block
    // itself and not every block of its task.
    const ScheduledBlockRef other = eligibilityBlock(eligibilityDay(11));
    h.arch->setActiveTimerBlock(running);
    EXPECT_FALSE(h.arch->isDraggable(*running, eligibilityDay()));
    EXPECT_TRUE(h.arch->isDraggable(*other, eligibilityDay()));
    h.arch->setActiveTimerBlock(nullptr);
    EXPECT_TRUE(h.arch->isDraggable(*running, eligibilityDay()));
}

TEST(DragFixedIntervals, OnlyBlocksADropCannotMoveAreFixedAndTheCarriedTaskIsLeftOut)
{
    ArchHarness h(berlin(2026, 3, 9, 12));
    auto event = eligibilityBlock(eligibilityDay(9), 3600, QStringLiteral("__calendar_event__e"));
    event->isCalendarEvent = true;
    auto practice = eligibilityBlock(eligibilityDay(10), 1200, QStringLiteral("practice"));
    practice->isHabitBlock = true;
    auto recovery = eligibilityBlock(eligibilityDay(10, 30), 600, QStringLiteral("walk"));
    recovery->isActiveRecovery = true;
    auto intent = eligibilityBlock(eligibilityDay(11), 900, QStringLiteral("intent"));
    intent->intentBlockID = QStringLiteral("i");
    auto done = eligibilityBlock(eligibilityDay(12), 1800, QStringLiteral("done"));
    done->isCompleted = true;
    // The negative length must be clamped to zero: the expected interval runs from 13:00 to 13:00,
    // not back to 12:59.
    auto locked = eligibilityBlock(eligibilityDay(13), -60, QStringLiteral("locked"));
    locked->isLockedToTime = true;
    auto carriedLocked = eligibilityBlock(eligibilityDay(14), 1800, QStringLiteral("carried"));
    carriedLocked->isLockedToTime = true;
    // Breaks and breathing room stay out of the result even when locked.
    auto lockedBreak = eligibilityBlock(eligibilityDay(15), 600, QString::fromLatin1(ScheduledBlock::kBreakTaskID));
    lockedBreak->isBreak = true;
    lockedBreak->isLockedToTime = true;
    auto lockedBreathing = eligibilityBlock(eligibilityDay(15, 30), 600, QString::fromLatin1(ScheduledBlock::kBreathingRoomTaskID));
    lockedBreathing->isBreathingRoom = true;
    lockedBreathing->isLockedToTime = true;
    // Locked like the 13:00 block and under the same task ID, but on 11 March, so it must drop out
    // by date.
    auto otherDay = eligibilityBlock(berlin(2026, 3, 11, 9), 1800, QStringLiteral("locked"));
    otherDay->isLockedToTime = true;
    h.arch->setGhostBlocks({event, eligibilityBlock(eligibilityDay(9, 30)), practice, recovery, intent, done, locked, carriedLocked, lockedBreak,
                            lockedBreathing, otherDay});

    // The vectors are compared element by element, so order counts. The plain 09:30 block is
    // absent because a drop can move it.
    const std::vector<DateInterval> expected = {{eligibilityDay(9), eligibilityDay(10)},         {eligibilityDay(10), eligibilityDay(10, 20)},
                                                {eligibilityDay(10, 30), eligibilityDay(10, 40)}, {eligibilityDay(11), eligibilityDay(11, 15)},
                                                {eligibilityDay(12), eligibilityDay(12, 30)},     {eligibilityDay(13), eligibilityDay(13)}};
    EXPECT_EQ(h.arch->fixedIntervals(eligibilityDay(16), QStringLiteral("carried")), expected);

    // With no carried task named, its locked block counts too, and 14:00 to 14:30 comes last.
    // Naming the task keeps its old place from blocking its own drop.
    std::vector<DateInterval> withCarried = expected;
    withCarried.push_back({eligibilityDay(14), eligibilityDay(14, 30)});
    EXPECT_EQ(h.arch->fixedIntervals(eligibilityDay(16), std::nullopt), withCarried);
}
