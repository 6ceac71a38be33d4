/*
 * Checks what happens to the plan when a task is ticked off outside the program. The first test
 * goes the whole way: a task file is rewritten on disk, the store is reset, and a store-change
 * pass clears the task's blocks, writes history and an inferred sitting, and puts off a
 * regeneration. The later tests set up blocks by hand and call single operations directly, such as
 * handling a completion or removing blocks up to a cut-off. The harness clock starts at 10:30 on
 * 10 March 2025 in Berlin and moves on request, so whether a block counts as begun, ahead or
 * another day's follows from that moment.
 */
#include "ArchHarness.h"

#include "model/SittingRecord.h"
#include "platform/Logger.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

class ExternalCompletionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is saved before the store opens, and its identifier later names the folder
        // writeTask uses.
        work = h.saveTaskList(QStringLiteral("Work"));
        h.openStore();
        h.calendarManager->setIsRemindersAuthorized(true);
    }

    // Writes a task file into the list folder the way another reminders program does.
    void writeTask(const QByteArray& body) const
    {
        // Truncate makes a second call replace the task's earlier state instead of appending
        // another calendar. The UID written below is what a block's task ID must equal. The file
        // is flushed and closed when it goes out of scope, so a test can read it as soon as this
        // returns.
        QFile file(h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QStringLiteral("/essay.ics"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Neighbour//EN\r\nBEGIN:VTODO\r\nUID:essay-1\r\nSUMMARY:Essay\r\n"
                   "DUE;TZID=Europe/Berlin:20250312T170000\r\n" + body + "END:VTODO\r\nEND:VCALENDAR\r\n");
    }

    // No block of the task is left in the published plan or any sealed day.
    bool taskLeftPlan(const QString& taskID) const
    {
        // Used for the published plan and for each sealed day, since a block can sit in a sealed
        // day without being published.
        const auto holds = [&](const std::vector<ScheduledBlockRef>& blocks) {
            return std::any_of(blocks.begin(), blocks.end(), [&](const ScheduledBlockRef& b) { return b->taskID() == taskID; });
        };
        if (holds(arch.ghostBlocks()))
            return false;
        return std::none_of(arch.sealedSchedules.begin(), arch.sealedSchedules.end(),
                            [&](const auto& day) { return holds(day.second); });
    }

    ArchHarness h{berlin(2025, 3, 10, 10, 30)};
    // Members are initialised in the order declared, so h has to come before this reference. It
    // stays bound to the first state object and does not follow h.rebuild().
    MirnArch& arch = *h.arch;
    platform::StoreCalendar work;
    platform::LogCapture log;
};

}  // namespace

TEST_F(ExternalCompletionTest, ATaskCompletedInAnotherProgramLeavesThePlanAsFinishedWork)
{
    const QString id = QStringLiteral("essay-1");
    // Loaded as open first, so that the later rewrite is a change from open to completed.
    writeTask("STATUS:NEEDS-ACTION\r\n");
    arch.fetchUnifiedTasks();
    ASSERT_EQ(arch.unifiedTasks().size(), 1u);

    // A sealed block this morning, already past, that the published plan holds as the same object,
    // a block tomorrow and a break.
    const auto morning = ArchHarness::block(id, berlin(2025, 3, 10, 9), 1800);
    // Set on the morning block alone; the fatigue check below expects exactly this value.
    morning->cognitiveLoad = 0.8;
    const auto tomorrow = ArchHarness::block(id, berlin(2025, 3, 11, 10), 3600);
    const auto other = ArchHarness::block(QString::fromLatin1(ScheduledBlock::kBreakTaskID), berlin(2025, 3, 10, 11), 900);
    other->isBreak = true;
    arch.setGhostBlocks({morning, other, tomorrow});
    // Both portions now appear twice, once published and once sealed, as shared objects. Each must
    // count once: 1800 + 3600 gives 5400 seconds and portions=2, where counting appearances would
    // give 10800 and 4.
    arch.sealedSchedules = {{berlin(2025, 3, 10), {morning, other}}, {berlin(2025, 3, 11), {tomorrow}}};
    arch.setMustDoTaskIDs({id});
    arch.setLockedInForTomorrow({id});

    // This stamp is 09:00 UTC, or 10:00 in Berlin, yet the checks below expect the clock's 10:30:
    // the completion is dated by when the pass notices it.
    writeTask("STATUS:COMPLETED\r\nCOMPLETED:20250310T090000Z\r\n");
    h.store->reset();
    const int requestsBefore = h.planner->requests;
    bool finished = false;
    arch.runStoreChangePass([&] { finished = true; });
    // The clock has not moved since the call, so the callback must have run before
    // runStoreChangePass returned.
    ASSERT_TRUE(finished);

    const platform::Date now = h.clock.now();
    EXPECT_TRUE(taskLeftPlan(id));
    EXPECT_EQ(arch.ghostBlocks(), std::vector<ScheduledBlockRef>{other});
    ASSERT_EQ(arch.completedTodayBlocks(), std::vector<ScheduledBlockRef>{morning}) << "tomorrow's portion is not today's work";
    EXPECT_TRUE(morning->isCompleted);
    EXPECT_EQ(morning->completedAt, now);
    EXPECT_TRUE(tomorrow->isCompleted) << "every portion is finished, not only today's";
    EXPECT_TRUE(arch.mustDoTaskIDs().empty());
    EXPECT_TRUE(arch.lockedInForTomorrow().empty());
    // The stamp pairs the task with the start of the day, not with the moment of completion.
    EXPECT_TRUE(h.calendarManager->justCompletedToday().contains(CalendarManager::CompletionStamp{id, berlin(2025, 3, 10)}));
    EXPECT_DOUBLE_EQ(h.fatigue.lastCompletionLoad(), 0.8);

    ASSERT_FALSE(arch.completedHistory().empty());
    const HistoryEntry& entry = arch.completedHistory().front();
    EXPECT_EQ(entry.title, QStringLiteral("Essay"));
    EXPECT_EQ(entry.taskID, id);
    EXPECT_TRUE(entry.isMustDo);
    EXPECT_EQ(entry.durationSeconds, 5400.0) << "the planned time of both portions";
    EXPECT_EQ(entry.date, now);

    // The begun morning block was worked on elsewhere: one inferred sitting up to now.
    const auto sittings = h.container->mainContext().fetch<SittingRecord>();
    // From 9:00 to 10:30 is 5400 seconds. That equals the history duration only by the choice of
    // numbers: history adds up planned time, while the sitting runs past the block's planned end
    // at 9:30.
    ASSERT_EQ(sittings.size(), 1u);
    EXPECT_EQ(sittings.front()->startedAt(), berlin(2025, 3, 10, 9));
    EXPECT_EQ(sittings.front()->endedAt(), now);
    EXPECT_EQ(sittings.front()->activeSeconds(), 5400.0);
    EXPECT_EQ(sittings.front()->provenanceRaw(), QStringLiteral("inferred"));

    EXPECT_TRUE(log.contains(QStringLiteral("external-completion: task=essay-1 portions=2")));
    EXPECT_EQ(h.planner->requests, requestsBefore) << "the regeneration runs later, not inside the pass";
    // Advancing by zero moves no time but lets work that was put off run, here the regeneration.
    h.clock.advance(0.0);
    EXPECT_GT(h.planner->requests, requestsBefore) << "tomorrow's portion asks for a fresh plan";

    // What the completion wrote outlives the process: history and sealed days are stored.
    h.rebuild();
    // The new state object is reached through h.arch, because the fixture's reference still names
    // the earlier one.
    h.arch->loadCompletedHistory();
    ASSERT_FALSE(h.arch->completedHistory().empty());
    EXPECT_EQ(h.arch->completedHistory().front().taskID, id);
}

// The cases run on one fixture, so history and sittings pile up. Sittings and planner requests are
// therefore compared with counts taken before each call, and history is read at the front, where
// the newest entry goes.
TEST_F(ExternalCompletionTest, PortionsOnOtherDaysOrNoneAtAll)
{
    struct Case {
        const char* name;
        QString id;
        std::vector<platform::Date> starts;
        std::optional<double> duration;
        std::size_t sittings;
        bool keptAsToday;
        bool regenerates;
    };
    // A sitting is inferred once a block has begun, whichever day it was on; keeping the block
    // needs it to be today's; a new plan is asked for when a later day loses a block. Yesterday's
    // 14:00 block thus gives a sitting and nothing else, and today's 15:00 block is kept without
    // one. With no block there is no planned time, so the duration is empty rather than zero.
    for (const Case& c : std::vector<Case>{
             {"no block in the plan", "none", {}, std::nullopt, 0, false, false},
             {"only yesterday's block", "past", {berlin(2025, 3, 9, 14)}, 1200.0, 1, false, false},
             {"a block later today, not begun", "later", {berlin(2025, 3, 10, 15)}, 1200.0, 0, true, false},
             {"a block the day after tomorrow", "ahead", {berlin(2025, 3, 12, 9)}, 1200.0, 0, false, true},
         }) {
        const QString id = c.id;
        std::vector<ScheduledBlockRef> blocks;
        for (const platform::Date start : c.starts)
            blocks.push_back(ArchHarness::block(id, start, 1200));
        arch.setGhostBlocks(blocks);
        // Emptied so that the keptAsToday check speaks for this case and not for an earlier one.
        arch.setCompletedTodayBlocks({});
        const std::size_t sittingsBefore = h.container->mainContext().fetch<SittingRecord>().size();
        const int requestsBefore = h.planner->requests;

        const UnifiedTask task = ArchHarness::task(id, 1200);
        arch.handleExternalCompletion(*task.reminder(), nullptr);
        // Gives a deferred regeneration its chance to run; without it the cases that expect none
        // would prove nothing.
        h.clock.advance(0.0);

        EXPECT_TRUE(std::none_of(arch.ghostBlocks().begin(), arch.ghostBlocks().end(),
                                 [&](const ScheduledBlockRef& b) { return b->taskID() == id; }))
            << c.name;
        EXPECT_EQ(arch.completedHistory().front().durationSeconds, c.duration) << c.name;
        EXPECT_FALSE(arch.completedHistory().front().cognitiveLoad) << c.name << ": no record, no load";
        EXPECT_EQ(h.container->mainContext().fetch<SittingRecord>().size() - sittingsBefore, c.sittings) << c.name;
        EXPECT_EQ(!arch.completedTodayBlocks().empty(), c.keptAsToday) << c.name;
        EXPECT_EQ(h.planner->requests > requestsBefore, c.regenerates) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("external-completion: task=%1 portions=%2").arg(id.left(8)).arg(c.starts.size())))
            << c.name;
    }
}

// Two blocks count as the same when they share the task and their starts lie less than a second
// apart, in either direction. At +0.5 and -0.9 seconds they match; at exactly +1.0 they do not.
TEST_F(ExternalCompletionTest, FinishedBlocksAndTheirCopiesLeaveThePlan)
{
    const platform::Date nine = berlin(2025, 3, 10, 9);
    const auto done = ArchHarness::block(QStringLiteral("t"), nine, 1800);
    const auto halfSecond = ArchHarness::block(QStringLiteral("t"), nine + 0.5, 1800);   // a copy with its own id
    const auto oneSecond = ArchHarness::block(QStringLiteral("t"), nine + 1.0, 1800);    // another block
    const auto beforeBy = ArchHarness::block(QStringLiteral("t"), nine - 0.9, 1800);     // a copy, earlier
    const auto otherTask = ArchHarness::block(QStringLiteral("u"), nine, 1800);
    // The sealed day holds a separate object, so removal there cannot rely on finding the same
    // one.
    const auto sealedTwin = done->copy();
    arch.setGhostBlocks({done, halfSecond, oneSecond, beforeBy, otherTask});
    arch.sealedSchedules = {{berlin(2025, 3, 10), {sealedTwin}}};

    arch.removeFinishedBlock(*done);
    EXPECT_EQ(arch.ghostBlocks(), (std::vector<ScheduledBlockRef>{oneSecond, otherTask}));
    ASSERT_TRUE(arch.sealedSchedules.contains(berlin(2025, 3, 10))) << "an emptied sealed day stays sealed";
    EXPECT_TRUE(arch.sealedSchedules.at(berlin(2025, 3, 10)).empty());

    // Keeping today's finished blocks: once per task and start.
    arch.recordCompletedTodayBlock(done);
    arch.recordCompletedTodayBlock(halfSecond);
    arch.recordCompletedTodayBlock(oneSecond);
    EXPECT_EQ(arch.completedTodayBlocks(), (std::vector<ScheduledBlockRef>{done, oneSecond}));
}

// The cut-off is weighed against the start of a block's day, not against the block's own start.
// Midnight on the 12th spares the 12th. At 08:00 that day's midnight lies before the cut-off, so
// even the 09:00 block goes.
TEST_F(ExternalCompletionTest, TakingATasksBlocksUpToACutOff)
{
    const auto today = ArchHarness::block(QStringLiteral("t"), berlin(2025, 3, 10, 16), 1800);
    const auto tomorrow = ArchHarness::block(QStringLiteral("t"), berlin(2025, 3, 11, 9), 1800);
    const auto dayAfter = ArchHarness::block(QStringLiteral("t"), berlin(2025, 3, 12, 9), 1800);
    const auto sealedOnly = ArchHarness::block(QStringLiteral("t"), berlin(2025, 3, 11, 14), 1800);
    const auto otherTask = ArchHarness::block(QStringLiteral("u"), berlin(2025, 3, 11, 9), 1800);
    arch.setGhostBlocks({today, tomorrow, dayAfter, otherTask});
    arch.sealedSchedules = {{berlin(2025, 3, 11), {tomorrow, sealedOnly, otherTask}}, {berlin(2025, 3, 12), {dayAfter}}};

    const auto removed = arch.removeTaskBlocks(QStringLiteral("t"), berlin(2025, 3, 12));
    // The block for tomorrow is both published and sealed but is returned once; sealedOnly follows
    // because it is found only in the sealed day.
    EXPECT_EQ(removed, (std::vector<ScheduledBlockRef>{today, tomorrow, sealedOnly})) << "published first, each block once";
    EXPECT_EQ(arch.ghostBlocks(), (std::vector<ScheduledBlockRef>{dayAfter, otherTask}));
    EXPECT_EQ(arch.sealedSchedules.at(berlin(2025, 3, 11)), std::vector<ScheduledBlockRef>{otherTask});
    EXPECT_EQ(arch.sealedSchedules.at(berlin(2025, 3, 12)), std::vector<ScheduledBlockRef>{dayAfter});

    // A cut-off later in a day takes that day too; none takes everything.
    EXPECT_EQ(arch.removeTaskBlocks(QStringLiteral("t"), berlin(2025, 3, 12, 8)), std::vector<ScheduledBlockRef>{dayAfter});
    EXPECT_EQ(arch.removeTaskBlocks(QStringLiteral("u"), std::nullopt), std::vector<ScheduledBlockRef>{otherTask});
    EXPECT_TRUE(arch.ghostBlocks().empty());
}

TEST_F(ExternalCompletionTest, TheNextTaskIsOfferedOnlyForWorkOfTodayAndNotWhenHoldingStill)
{
    struct Case {
        const char* name;
        AssistantPosture posture;
        platform::Date portion;
        bool offered;
    };
    for (const Case& c : std::vector<Case>{
             {"suggest, a portion today", AssistantPosture::suggest, berlin(2025, 3, 10, 9), true},
             {"tend, a portion today", AssistantPosture::tend, berlin(2025, 3, 10, 9), true},
             {"hold still", AssistantPosture::holdStill, berlin(2025, 3, 10, 9), false},
             {"suggest, a portion tomorrow only", AssistantPosture::suggest, berlin(2025, 3, 11, 9), false},
         }) {
        h.preferences.assistantPosture = c.posture;
        const auto next = ArchHarness::block(QStringLiteral("next"), berlin(2025, 3, 10, 14), 1800);
        arch.setGhostBlocks({ArchHarness::block(QStringLiteral("done"), c.portion, 1800), next});
        // Cleared for each case, or an offer left from the one before would hide a missing one.
        arch.setSettlingConsideredTaskID(std::nullopt);

        const UnifiedTask task = ArchHarness::task(QStringLiteral("done"), 1800);
        arch.handleExternalCompletion(*task.reminder(), task.meta());
        // An empty optional compares unequal to any ID, so no offer reads as false here.
        EXPECT_EQ(arch.settlingConsideredTaskID() == QStringLiteral("next"), c.offered) << c.name;
    }
}
