/*
 * Checks the state object's side of focus signals: finding the task planned now, and starting or
 * pausing the timer on request. currentPlannedBlock reads today's sealed schedule if there is one
 * and the ghost blocks otherwise. autoStartTimer takes a reminder, looks up a block of that task
 * for today and starts it unless a timer is already running; autoStopTimer pauses a running
 * session and keeps its block. The tests set up the blocks, move the shared clock and then compare
 * the timer state with the recorded events.
 */
#include "ArchHarness.h"

#include "focus/FocusTimerSnapshot.h"
#include "focus/TimerEvent.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Monday 10 March 2025 in Berlin; tasks A and B are loaded.
class FocusSignalTest : public ::testing::Test {
protected:
    FocusSignalTest()
    {
        // Whole events are kept, not just their types, because some tests also check the task and
        // the duration at the event.
        arch().timerEventRecorder = [this](const TimerEvent& event) { events.push_back(event); };
        arch().focusTickStarter = [] {};
        arch().setUnifiedTasks({test::ArchHarness::task(QStringLiteral("A"), 3600), test::ArchHarness::task(QStringLiteral("B"), 3600)});
    }

    MirnArch& arch() { return *h.arch; }
    static Date at(int hour, int minute = 0) { return berlin(2025, 3, 10, hour, minute); }
    static ScheduledBlockRef block(const QString& task, Date start, double duration)
    {
        return test::ArchHarness::block(task, start, duration);
    }
    // The id must belong to a loaded task, here A or B, since the lookup result is dereferenced
    // without a check.
    const platform::Reminder& reminderOf(const QString& id) const { return *findTask(h.arch->unifiedTasks(), id)->reminder(); }
    // Reduces the events to type and task, so a test can compare the complete list in order
    // without spelling out times.
    std::vector<std::pair<QString, QString>> logged() const
    {
        std::vector<std::pair<QString, QString>> rows;
        for (const TimerEvent& event : events)
            rows.emplace_back(event.eventType, event.taskId);
        return rows;
    }

    test::ArchHarness h{berlin(2025, 3, 10, 9)};
    std::vector<TimerEvent> events;
};

TEST_F(FocusSignalTest, ThePlannedTaskIsTheFirstOpenBlockSpanningNow)
{
    // The break comes first and spans 10:00 to 10:30, so the 10:15 case finds A only if breaks are
    // passed over.
    const ScheduledBlockRef pause = block(QStringLiteral("__break__"), at(10), 1800);
    pause->isBreak = true;
    const ScheduledBlockRef a = block(QStringLiteral("A"), at(10), 3600);
    const ScheduledBlockRef unknown = block(QStringLiteral("gone"), at(12), 3600);
    const ScheduledBlockRef b = block(QStringLiteral("B"), at(12), 3600);
    const ScheduledBlockRef doneB = block(QStringLiteral("B"), at(14), 3600);
    doneB->isCompleted = true;
    // Sealed schedules are keyed by the start of their day, hence midnight.
    arch().sealedSchedules[at(0)] = {pause, a, unknown, b, doneB};
    // The plan says otherwise; the sealed day wins.
    arch().setGhostBlocks({block(QStringLiteral("B"), at(10), 7200)});

    struct Case {
        Date now;
        std::optional<QString> task;
    };
    // At 11:00 the plan's B block (10:00 to 12:00) does span now, yet no task is expected: a
    // sealed day replaces the plan entirely and its gaps are not filled from it. At 12:30 the
    // search ends at the block of the unloaded task and does not go on to B.
    const std::vector<Case> cases = {
        {at(10, 15), QStringLiteral("A")},
        {at(10), QStringLiteral("A")},       // the start counts
        {at(11), std::nullopt},              // the end does not
        {at(12, 30), std::nullopt},          // the first block spanning now has no loaded task
        {at(14, 30), std::nullopt},          // completed
        {at(9, 59), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.now.timeIntervalSinceReferenceDate());
        h.clock.setNow(c.now);
        const std::optional<UnifiedTask> task = arch().currentPlannedBlock();
        EXPECT_EQ(task ? std::optional<QString>(task->taskID()) : std::nullopt, c.task);
    }

    // Without a sealed day the plan is read.
    arch().sealedSchedules.clear();
    // 11:30 lies inside the plan's B block, which ends at 12:00, but in no block of the sealed day
    // removed above.
    h.clock.setNow(at(11, 30));
    ASSERT_TRUE(arch().currentPlannedBlock());
    EXPECT_EQ(arch().currentPlannedBlock()->taskID(), QStringLiteral("B"));
}

TEST_F(FocusSignalTest, AutoStartReplacesAPausedSessionWithTheTasksFirstBlock)
{
    h.clock.setNow(at(15, 5));
    const ScheduledBlockRef morningA = block(QStringLiteral("A"), at(9), 1800);
    morningA->isCompleted = true;  // first in the list: taken whatever its state
    // This block spans the current time, 15:05, and is still not the one chosen; list order
    // decides, not the clock.
    const ScheduledBlockRef afternoonA = block(QStringLiteral("A"), at(15), 1800);
    const ScheduledBlockRef b = block(QStringLiteral("B"), at(14), 1800);
    arch().setGhostBlocks({morningA, b, afternoonA});

    // B was running and is paused.
    arch().startTimer(b);
    h.clock.advance(120);
    arch().togglePause();
    events.clear();

    // A paused session does not block an automatic start, a running one does. B's session is
    // therefore replaced here, while the second call below is ignored.
    arch().autoStartTimer(reminderOf(QStringLiteral("A")));
    EXPECT_EQ(arch().activeTimerBlock(), morningA);
    EXPECT_FALSE(arch().isTimerPaused());
    EXPECT_EQ(arch().focusSession->taskID, QStringLiteral("A"));
    // Only the last two events are fixed; replacing B's session may record others before them.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.back().eventType, QStringLiteral("auto_start"));
    EXPECT_EQ(events.back().taskId, QStringLiteral("A"));
    // The new session begins at zero; the 120 seconds worked on B are not carried over to A.
    EXPECT_EQ(events.back().durationAtEvent, 0.0);
    EXPECT_EQ(events[events.size() - 2].eventType, QStringLiteral("start"));

    // Running now: another signal changes nothing.
    events.clear();
    arch().autoStartTimer(reminderOf(QStringLiteral("B")));
    EXPECT_EQ(arch().activeTimerBlock(), morningA);
    EXPECT_TRUE(events.empty());
}

TEST_F(FocusSignalTest, AutoStartWithoutABlockOfTheTaskTodayDoesNothing)
{
    arch().setGhostBlocks({block(QStringLiteral("B"), at(10), 1800), block(QStringLiteral("A"), berlin(2025, 3, 11, 10), 1800)});
    // Today is sealed without A; tomorrow's block of A is not today's.
    arch().sealedSchedules[at(0)] = {arch().ghostBlocks().front()};
    arch().autoStartTimer(reminderOf(QStringLiteral("A")));
    EXPECT_FALSE(arch().activeTimerBlock());
    EXPECT_TRUE(events.empty());
}

TEST_F(FocusSignalTest, AutoStopPausesARunningSessionWithoutFinishingIt)
{
    const ScheduledBlockRef a = block(QStringLiteral("A"), at(9), 3600);
    arch().setGhostBlocks({a});
    arch().startTimer(a);
    h.clock.advance(600);
    events.clear();

    // Stopping automatically is a pause: the block stays active and the session stays in place, so
    // the 600 seconds worked are kept. The pause reason remains none.
    arch().autoStopTimer();
    EXPECT_TRUE(arch().isTimerPaused());
    EXPECT_EQ(arch().timerPauseReason(), TimerPauseReason::none);
    EXPECT_EQ(arch().activeTimerBlock(), a);
    EXPECT_EQ(arch().focusClock().elapsed(), 600.0);
    EXPECT_FALSE(arch().focusSession->isRunning());
    // The full list is compared, so an ordinary pause event beside auto_stop would fail here.
    EXPECT_EQ(logged(), (std::vector<std::pair<QString, QString>>{{QStringLiteral("auto_stop"), QStringLiteral("A")}}));
    EXPECT_EQ(events.front().durationAtEvent, 600.0);
    // The stored snapshot holds the pause.
    const auto data = h.defaults.data(QString::fromLatin1(MirnArch::focusSnapshotKey));
    ASSERT_TRUE(data);
    EXPECT_EQ(FocusTimerSnapshot::decode(*data).session.accumulatedActiveSeconds, 600.0);

    // Paused, or no timer at all: nothing more.
    h.clock.advance(60);
    // A repeated stop must neither add the 60 paused seconds to the elapsed time nor record a
    // second event.
    arch().autoStopTimer();
    EXPECT_EQ(arch().focusClock().elapsed(), 600.0);
    EXPECT_EQ(events.size(), 1u);
}

}  // namespace
}  // namespace mirn
