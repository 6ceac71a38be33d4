/*
 * Checks how timed work is remembered in two places: a map in the defaults with progress per
 * block, and the logged seconds on each task's TaskMeta. Map keys join the start of the day, the
 * task ID and the block's number among that task's blocks of the day, so they depend on the plan
 * that is set when progress is recorded or restored. Tests therefore set the ghost and sealed
 * plans first. The task tests register tasks through addTask and read the results from the
 * TaskMeta it returns.
 */
#include "platform/Logger.h"
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirn;
using platform::Date;
using test::berlin;

namespace {

const QString kProgress = QString::fromLatin1(MirnArch::timerProgressKey);

// Builds the expected key from the start of the day in whole Unix seconds followed by the rest,
// such as "|T#1" for the second block of task T on that day.
QString keyOn(Date day, const char* rest)
{
    return QString::number(static_cast<qint64>(day.timeIntervalSince1970())) + QString::fromLatin1(rest);
}

class TimerProgressTest : public ::testing::Test {
protected:
    // Sets the whole list again with the new task appended, so tasks added earlier stay
    // registered. The returned record is the one the state object changes, which lets tests read
    // results without a lookup.
    std::shared_ptr<TaskMeta> addTask(const QString& id, double logged = 0.0)
    {
        auto task = test::ArchHarness::task(id, 3600);
        task.meta()->setLoggedSeconds(logged);
        tasks.push_back(task);
        arch.setUnifiedTasks(tasks);
        return task.meta();
    }

    test::ArchHarness h{berlin(2026, 3, 4, 8)};
    // Bound once when the fixture is built, so h has to be declared before it.
    MirnArch& arch = *h.arch;
    std::vector<UnifiedTask> tasks;
    const Date today = berlin(2026, 3, 4);
    const Date tomorrow = berlin(2026, 3, 5);
};

}  // namespace

TEST_F(TimerProgressTest, KeysNumberATasksBlocksOfADayByStartTime)
{
    const auto late = test::ArchHarness::block("T", berlin(2026, 3, 4, 14), 1800);
    const auto early = test::ArchHarness::block("T", berlin(2026, 3, 4, 9), 1800);
    const auto next = test::ArchHarness::block("T", berlin(2026, 3, 5, 9), 1800);
    const auto other = test::ArchHarness::block("U", berlin(2026, 3, 4, 8), 1800);
    const auto absent = test::ArchHarness::block("T", berlin(2026, 3, 4, 16), 1800);
    // The order of the list does not matter: the 9:00 block is #0 and the 14:00 block #1 although
    // the later one comes first. Numbering restarts on the next day and skips task U. A block that
    // is not in the list gets #0, even at 16:00, after both others.
    const std::vector<ScheduledBlockRef> list{late, early, next, other};
    const platform::Calendar calendar = test::calendarIn(test::kZone);

    EXPECT_EQ(MirnArch::timerProgressMapKey(*early, list, calendar), keyOn(today, "|T#0"));
    EXPECT_EQ(MirnArch::timerProgressMapKey(*late, list, calendar), keyOn(today, "|T#1"));
    EXPECT_EQ(MirnArch::timerProgressMapKey(*next, list, calendar), keyOn(tomorrow, "|T#0"));
    EXPECT_EQ(MirnArch::timerProgressMapKey(*absent, list, calendar), keyOn(today, "|T#0"));
}

TEST_F(TimerProgressTest, ProgressIsRecordedAgainstTheSealedPlanOfTheDayWhenThereIsOne)
{
    const auto ghostLate = test::ArchHarness::block("T", berlin(2026, 3, 4, 14), 1800);
    arch.setGhostBlocks({test::ArchHarness::block("T", berlin(2026, 3, 4, 9), 1800), ghostLate,
                         test::ArchHarness::block("T", berlin(2026, 3, 5, 14), 1800)});
    // The sealed plan of tomorrow has no earlier block of the task; the ghost plan's tomorrow is unsealed.
    const auto sealedTomorrow = test::ArchHarness::block("T", berlin(2026, 3, 5, 14), 1800);
    // The sealed 9:00 block makes the 14:00 one #1. The ghost plan has a single block of T
    // tomorrow, so numbering against it would give #0.
    arch.sealedSchedules[tomorrow] = {test::ArchHarness::block("T", berlin(2026, 3, 5, 9), 1800), sealedTomorrow};

    // An entry whose value is not a number disappears once progress is recorded.
    h.defaults.set(kProgress, QVariantMap{{QStringLiteral("junk"), QStringLiteral("text")}});
    arch.recordTimerProgress(*ghostLate, 300.0);
    arch.recordTimerProgress(*sealedTomorrow, 120.0);
    // A value that is not a number is ignored and leaves the 300 s recorded above.
    arch.recordTimerProgress(*ghostLate, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(*h.defaults.dictionary(kProgress), (QVariantMap{{keyOn(today, "|T#1"), 300.0}, {keyOn(tomorrow, "|T#1"), 120.0}}));
}

TEST_F(TimerProgressTest, LaunchPutsProgressBackOnThePlanAndPrunesEntriesOfBlocksThatLeftIt)
{
    const Date yesterday = berlin(2026, 3, 3);
    const auto first = test::ArchHarness::block("T", berlin(2026, 3, 4, 9), 1800);
    const auto second = test::ArchHarness::block("T", berlin(2026, 3, 4, 14), 1800);
    arch.setGhostBlocks({first, second});
    arch.sealedSchedules[tomorrow] = {test::ArchHarness::block("S", berlin(2026, 3, 5, 9), 1800)};
    // The zero entry is kept because its block is still planned, and the entry for S because the
    // sealed plan of tomorrow holds its block. Only yesterday's entry has no block left.
    const QVariantMap stored{{keyOn(today, "|T#0"), 0.0},
                             {keyOn(today, "|T#1"), 840.0},
                             {keyOn(tomorrow, "|S#0"), 60.0},
                             {keyOn(yesterday, "|T#0"), 500.0}};
    h.defaults.set(kProgress, stored);

    // With false the progress is put on the blocks and the map stays untouched; with true the map
    // is pruned as well.
    arch.restoreTimerProgress(false);
    EXPECT_EQ(first->timerProgressLogged, 0.0);
    EXPECT_EQ(second->timerProgressLogged, 840.0);
    EXPECT_EQ(*h.defaults.dictionary(kProgress), stored);

    arch.restoreTimerProgress(true);
    QVariantMap kept = stored;
    kept.remove(keyOn(yesterday, "|T#0"));
    EXPECT_EQ(*h.defaults.dictionary(kProgress), kept);
}

TEST_F(TimerProgressTest, WorkCreditAndTheDurationMark)
{
    auto meta = addTask("T", -5.0);
    arch.creditWork("T", 0.0);
    arch.creditWork("T", -10.0);
    EXPECT_EQ(meta->loggedSeconds(), -5.0);
    // A negative mark counts as zero before work is added: -5 and 60 give 60, not 55. Credits of
    // zero or less change nothing, not even the negative mark.
    arch.creditWork("T", 60.0);
    EXPECT_EQ(meta->loggedSeconds(), 60.0);
    arch.creditWork("T", 30.0);
    EXPECT_EQ(meta->loggedSeconds(), 90.0);

    arch.markLoggedSecondsSeen("T");
    EXPECT_EQ(meta->loggedSecondsSeen(), 90.0);
    for (double mark : {-1.0, std::numeric_limits<double>::quiet_NaN()}) {
        arch.setDurationMark("T", mark);
        EXPECT_EQ(meta->loggedSeconds(), 0.0);
    }
    arch.setDurationMark("T", 1200.0);
    EXPECT_EQ(meta->loggedSeconds(), 1200.0);
    EXPECT_EQ(meta->loggedSecondsSeen(), 90.0);
    arch.creditWork("missing", 60.0);  // no task: nothing to credit, nothing thrown
}

TEST_F(TimerProgressTest, ReconcilingGivesAMarkOnlyToTasksWithWorkButNoMark)
{
    auto marked = addTask("M", 12.0);
    auto unmarked = addTask("U");
    auto idle = addTask("I");
    unmarked->setPortionCompletedSeconds(600.0);
    auto worked = test::ArchHarness::block("U", berlin(2026, 3, 4, 9), 1800);
    worked->timerProgressLogged = 500.0;
    auto done = test::ArchHarness::block("U", berlin(2026, 3, 4, 7), 1800);
    done->timerProgressLogged = 400.0;
    auto markedBlock = test::ArchHarness::block("M", berlin(2026, 3, 4, 10), 1800);
    markedBlock->timerProgressLogged = 2000.0;
    // Task U has 500 s on its planned block and 400 s on the completed one, which gives a mark of
    // 900. The 600 portion seconds are not added on top. M already has a mark, so its 2000 s are
    // left out.
    arch.setGhostBlocks({worked, markedBlock});
    arch.setCompletedTodayBlocks({done});

    platform::LogCapture log;
    arch.reconcileDurationMarks();
    EXPECT_EQ(marked->loggedSeconds(), 12.0);
    EXPECT_EQ(unmarked->loggedSeconds(), 900.0);
    EXPECT_EQ(unmarked->loggedSecondsSeen(), 900.0);
    EXPECT_EQ(idle->loggedSeconds(), 0.0);
    EXPECT_TRUE(log.contains(QStringLiteral("duration mark: credited work recorded before the mark on 1 tasks")));

    // U now has a mark, so a second run finds nothing to credit and logs nothing.
    platform::LogCapture again;
    arch.reconcileDurationMarks();
    EXPECT_TRUE(again.messages(QStringLiteral("Scheduling")).empty());
}
