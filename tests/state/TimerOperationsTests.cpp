/*
 * Drives the focus timer of a MirnArch by hand against the harness clock and checks what each
 * operation leaves behind: the clock reading, the pause flags, the activity log rows, the stored
 * snapshot and, with a store open, the sitting records. Most tests lay a plan for 10 March with
 * planToday, start one of its blocks, and advance h.clock between operations, so the expected
 * times and seconds follow from those advances. The plan must be in place before startTimer,
 * because the block's position in it decides whether the block is moved. Tests that loop over
 * cases call h.rebuild() before each one, then lay the plan again.
 */
#include "ArchHarness.h"
#include "TimerActivityLog.h"

#include "focus/FocusTimerSnapshot.h"
#include "model/SittingRecord.h"
#include "platform/DatabaseQueue.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;
using test::TimerLogRow;

// The harness clock starts at 9:00 on the date that planToday uses as its sealed key, so the two
// dates have to be changed together.
class TimerOperationsTest : public ::testing::Test {
protected:
    // Looks up h.arch at each call instead of keeping a reference, so code after h.rebuild() works
    // with the state object the harness holds then.
    MirnArch& arch() { return *h.arch; }

    // Times are compared in their database text form, but the seconds as exact doubles, so
    // expected values must come out of whole clock advances.
    TimerLogRow row(Date at, const char* taskID, const char* type, double seconds) const
    {
        return TimerLogRow{platform::databaseDateText(at), QString::fromLatin1(taskID), QString::fromLatin1(type), seconds};
    }

    std::optional<FocusTimerSnapshot> stored() const
    {
        const auto data = h.defaults.data(QString::fromLatin1(MirnArch::focusSnapshotKey));
        return data ? std::optional(FocusTimerSnapshot::decode(*data)) : std::nullopt;
    }

    // Today's plan as a sealed day; the published plan holds separate copies of the same blocks.
    void planToday(const std::vector<ScheduledBlockRef>& sealed)
    {
        // Separate objects let a test tell whether a change made through a sealed block also
        // reached its published counterpart; sharing the pointers would make that check pass by
        // itself.
        std::vector<ScheduledBlockRef> published;
        for (const ScheduledBlockRef& block : sealed)
            published.push_back(block->copy());
        arch().setGhostBlocks(published);
        arch().sealedSchedules[berlin(2025, 3, 10)] = sealed;
    }

    test::ArchHarness h{berlin(2025, 3, 10, 9)};
    test::TimerActivityLog log;
};

TEST_F(TimerOperationsTest, EachOperationWritesItsRowWithTheSecondsItLeavesShown)
{
    const ScheduledBlockRef essay = test::ArchHarness::block(QStringLiteral("essay"), berlin(2025, 3, 10, 9), 3600);
    planToday({essay});
    const Date t0 = h.clock.now();

    arch().startTimer(essay);
    EXPECT_TRUE(arch().isTimerRunning());
    EXPECT_EQ(arch().timerStartTime(), t0);
    h.clock.advance(60);
    arch().togglePause();
    h.clock.advance(30);
    arch().togglePause();
    h.clock.advance(20);
    // The clock ran 60 s before the pause and 20 s after it, so this reset comes at 80 s shown. It
    // moves the start time to t0 + 110 and leaves the timer running.
    arch().resetTimer(h.clock.now());
    EXPECT_EQ(arch().focusClock().elapsed(), 0.0);
    EXPECT_EQ(arch().timerStartTime(), t0 + 110);
    EXPECT_TRUE(arch().isTimerRunning());

    // Idle from t0 + 160 on; the answer at t0 + 1110 counts only the 50 s before the idle stretch.
    h.clock.advance(1000);
    // Being idle for 950 s at t0 + 1110 puts the idle start at t0 + 160, which is 50 s after the
    // reset at t0 + 110.
    arch().checkIdle(950.0, h.clock.now());
    ASSERT_TRUE(arch().stillOnTaskCheckIn());
    arch().markSteppedAway(h.clock.now());
    EXPECT_FALSE(arch().stillOnTaskCheckIn());
    EXPECT_FALSE(arch().pendingIdleStart);
    EXPECT_EQ(arch().timerPauseReason(), TimerPauseReason::manual);
    EXPECT_EQ(arch().focusClock().elapsed(), 50.0);

    // A reset while paused stays paused, at zero.
    h.clock.advance(5);
    arch().resetTimer(h.clock.now());
    EXPECT_TRUE(arch().isTimerPaused());
    EXPECT_FALSE(arch().focusSession->isRunning());
    h.clock.advance(10);
    EXPECT_EQ(arch().focusClock().elapsed(), 0.0);

    // A reset row carries the seconds reached before the clock went to zero: 80 for the first, 50
    // for the second. The pause from t0 + 60 to t0 + 90 adds nothing, so the resume row repeats
    // the 60 of the pause row.
    const std::vector<TimerLogRow> expected{
        row(t0, "essay", "start", 0),           row(t0 + 60, "essay", "pause", 60),
        row(t0 + 90, "essay", "resume", 60),    row(t0 + 110, "essay", "reset", 80),
        row(t0 + 1110, "essay", "stepped_away", 50), row(t0 + 1115, "essay", "reset", 50),
    };
    EXPECT_EQ(log.rows(), expected);
    ASSERT_TRUE(stored());
    EXPECT_EQ(stored()->session, *arch().focusSession);
}

// Reset, away pause and away resume need a session and write nothing without one. Toggling the
// pause and stepping away still set the flags and write rows, and the pause row has an empty task
// ID.
TEST_F(TimerOperationsTest, OperationsWithoutASessionChangeNothingButThePauseFlags)
{
    arch().resetTimer(h.clock.now());
    arch().awayPause(5.0, h.clock.now());
    arch().awayResume(h.clock.now());
    EXPECT_TRUE(log.rows().empty());
    EXPECT_FALSE(stored());

    arch().togglePause();
    EXPECT_TRUE(arch().isTimerPaused());
    arch().markSteppedAway(h.clock.now());
    EXPECT_EQ(arch().timerPauseReason(), TimerPauseReason::manual);
    const std::vector<QString> expected{QStringLiteral("pause"), QStringLiteral("stepped_away")};
    EXPECT_EQ(log.types(), expected);
    EXPECT_EQ(log.rows().front().taskId, QString());
}

TEST_F(TimerOperationsTest, StartingABlockOutOfLineBringsItAndItsCopyToNowAndReplansToday)
{
    struct Case {
        const char* name;
        int startIndex;
        bool moves;
    };
    // At 9:00 the 9:20 block is next in line and keeps its planned time. The 11:00 block has two
    // blocks ahead of it, so starting it moves it to one second before now, 8:59:59, and replans
    // once.
    const Case cases[] = {
        {"the next block, 20 minutes early", 0, false},
        {"the third block in line", 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.rebuild();
        const std::vector<ScheduledBlockRef> sealed{
            test::ArchHarness::block(QStringLiteral("mail"), berlin(2025, 3, 10, 9, 20), 1800),
            test::ArchHarness::block(QStringLiteral("call"), berlin(2025, 3, 10, 10), 1800),
            test::ArchHarness::block(QStringLiteral("draft"), berlin(2025, 3, 10, 11), 1800),
            test::ArchHarness::block(QStringLiteral("draft"), berlin(2025, 3, 10, 15), 1800),
        };
        planToday(sealed);
        const ScheduledBlockRef started = sealed[c.startIndex];
        const Date plannedAt = started->scheduledTime();
        // Taken before the start, so the later check follows this very object whatever the replan
        // does to the published list.
        const ScheduledBlockRef publishedCopy = arch().ghostBlocks()[c.startIndex];
        const int replansBefore = arch().replanCount();

        arch().startTimer(started);

        EXPECT_EQ(arch().activeTimerBlock(), started);
        EXPECT_EQ(arch().replanCount(), replansBefore + (c.moves ? 1 : 0));
        if (!c.moves) {
            EXPECT_EQ(started->scheduledTime(), plannedAt);
            continue;
        }
        const Date nowLessOne = h.clock.now() - 1.0;
        EXPECT_EQ(started->scheduledTime(), nowLessOne);
        EXPECT_EQ(publishedCopy->scheduledTime(), nowLessOne);
        // This block has the same task ID as the started one, so a move that matched blocks by
        // task alone would shift it too.
        EXPECT_EQ(sealed[3]->scheduledTime(), berlin(2025, 3, 10, 15)) << "a later block of the same task stays";
    }
}

TEST_F(TimerOperationsTest, StartRefusesCalendarEventsAndPracticeTimesAndReplacesAnyEarlierSession)
{
    const ScheduledBlockRef first = test::ArchHarness::block(QStringLiteral("first"), berlin(2025, 3, 10, 9), 1800);
    const ScheduledBlockRef second = test::ArchHarness::block(QStringLiteral("second"), berlin(2025, 3, 10, 10), 1800);
    ScheduledBlockRef meeting = test::ArchHarness::block(QStringLiteral("meeting"), berlin(2025, 3, 10, 12), 1800);
    meeting->isCalendarEvent = true;
    planToday({first, second, meeting});

    arch().startTimer(meeting);
    EXPECT_FALSE(arch().activeTimerBlock());

    // The second start needs no stop in between: it replaces the session, and the 45 s of the
    // first block are not carried over.
    arch().startTimer(first);
    h.clock.advance(45);
    arch().startTimer(second);
    EXPECT_EQ(arch().activeTimerBlock(), second);
    EXPECT_EQ(arch().focusSession->taskID, QStringLiteral("second"));
    EXPECT_EQ(arch().focusClock().elapsed(), 0.0);

    arch().setActivePracticeHabit(Habit{});
    arch().startTimer(first);
    EXPECT_EQ(arch().activeTimerBlock(), second);
    const std::vector<QString> expected{QStringLiteral("start"), QStringLiteral("start")};
    EXPECT_EQ(log.types(), expected);
}

TEST_F(TimerOperationsTest, MovingTheTimerToAnotherBlockRecordsTheSittingOfTheOldWorkBlock)
{
    struct Case {
        const char* name;
        double activeSeconds;
        bool oldIsBreak;
        bool sameBlockAgain;
        bool recorded;
    };
    // A sitting needs enough active time (29 s is too little, 45 s is enough), a block that is not
    // a break, and a move to a different block. The last two cases run 300 s, so their length
    // cannot be what holds the record back.
    const Case cases[] = {
        {"45 s on a work block", 45, false, false, true},
        {"29 s", 29, false, false, false},
        {"a break", 300, true, false, false},
        {"the same block again", 300, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.rebuild();
        platform::ModelContext& context = h.openStore();
        const ScheduledBlockRef old = test::ArchHarness::block(QStringLiteral("old"), berlin(2025, 3, 10, 9), 1800);
        old->isBreak = c.oldIsBreak;
        const ScheduledBlockRef next = test::ArchHarness::block(QStringLiteral("next"), berlin(2025, 3, 10, 10), 1800);
        planToday({old, next});
        const Date startedAt = h.clock.now();

        arch().startTimer(old);
        h.clock.advance(c.activeSeconds);
        arch().togglePause();
        h.clock.advance(600);  // paused time is no work
        arch().startTimer(c.sameBlockAgain ? old : next);

        const auto sittings = context.fetch<SittingRecord>();
        ASSERT_EQ(sittings.size(), c.recorded ? 1u : 0u);
        if (!c.recorded)
            continue;
        EXPECT_EQ(sittings[0]->taskID(), QStringLiteral("old"));
        EXPECT_EQ(sittings[0]->startedAt(), startedAt);
        // The end is the moment of the move, 645 s after the start in the recorded case, while the
        // active seconds stay at the 45 before the pause.
        EXPECT_EQ(sittings[0]->endedAt(), h.clock.now());
        EXPECT_EQ(sittings[0]->activeSeconds(), c.activeSeconds);
        EXPECT_EQ(sittings[0]->provenanceRaw(), QStringLiteral("measured"));
        EXPECT_NE(sittings[0]->outcomeRaw(), QStringLiteral("completedTask"));
    }
}

TEST_F(TimerOperationsTest, EndingTheTimerStateStopsTheTickAndForgetsTheSnapshot)
{
    const ScheduledBlockRef essay = test::ArchHarness::block(QStringLiteral("essay"), berlin(2025, 3, 10, 9), 3600);
    planToday({essay});
    arch().startTimer(essay);
    h.clock.advance(30);
    // Raises the check-in and its idle start, so that the checks below see them cleared and not
    // merely never set.
    arch().checkIdle(900.0, h.clock.now());
    ASSERT_TRUE(stored());

    arch().endTimerState();
    h.clock.advance(30);
    EXPECT_FALSE(stored()) << "no tick writes it back";
    EXPECT_FALSE(arch().activeTimerBlock());
    EXPECT_FALSE(arch().focusSession);
    EXPECT_FALSE(arch().timerStartTime());
    EXPECT_FALSE(arch().stillOnTaskCheckIn());
    EXPECT_FALSE(arch().pendingIdleStart);
    EXPECT_EQ(arch().focusClock().elapsed(), 0.0);
    EXPECT_FALSE(arch().timerCancellable);
}

}  // namespace
}  // namespace mirn
