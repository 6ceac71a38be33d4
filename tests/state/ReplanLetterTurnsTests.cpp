#include "ArchHarness.h"

#include "letters/LetterboxStore.h"
#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <functional>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// A long task list (its no-room letters follow a replan a turn later) on Monday 10 March 2025 at 10:00
// in Berlin, today pinned full and tomorrow planned through, so that work added today and due tomorrow
// finds no room.
class ReplanLetterTurnsTest : public ::testing::Test {
protected:
    ReplanLetterTurnsTest()
    {
        arch.letterbox = &letters;
        tasks = {ArchHarness::task("b", 1800), ArchHarness::task("d", 1800), ArchHarness::task("new", 1800, berlin(2025, 3, 11, 17)),
                 ArchHarness::task("second", 1800, berlin(2025, 3, 11, 17))};
        for (int i = 0; i < 420; ++i)
            tasks.push_back(ArchHarness::task(QStringLiteral("filler-%1").arg(i), 1800));
        arch.setUnifiedTasks(tasks);
        fillToday();
    }

    void fillToday()
    {
        const platform::Date now = h.clock.now();
        std::vector<ScheduledBlockRef> plan{ArchHarness::block("b", now, berlin(2025, 3, 10, 17).timeIntervalSince(now)),
                                            ArchHarness::block("d", berlin(2025, 3, 11, 9), 8 * 3600.0)};
        plan[0]->isPinned = true;
        arch.setGhostBlocks(plan);
    }

    bool hasLetter(const QString& taskID) const
    {
        return std::any_of(letters.letters().begin(), letters.letters().end(),
                           [&](const Letter& letter) { return letter.producerKey == QStringLiteral("no-room:") + taskID; });
    }

    long writes() const
    {
        const std::vector<QString> lines = log.messages();
        return std::count_if(lines.begin(), lines.end(), [](const QString& line) { return line.startsWith(QStringLiteral("no-room letters:")); });
    }

    static void turns()
    {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    ArchHarness h{berlin(2025, 3, 10, 10)};
    MirnArch& arch = *h.arch;
    LetterboxStore letters{std::nullopt, h.clock};
    platform::LogCapture log;
    std::vector<UnifiedTask> tasks;
};

}  // namespace

TEST_F(ReplanLetterTurnsTest, ALongListsReplanWritesItsLettersOnceAfterThePlanAndKeepsItsRecord)
{
    arch.replan(ReplanTrigger::newTaskAdded("new"), false, true);
    EXPECT_EQ(arch.replanCount(), 1) << "the plan stands at once";
    EXPECT_FALSE(hasLetter("new")) << "the letters wait for a turn of their own";

    turns();
    EXPECT_TRUE(hasLetter("new"));
    EXPECT_EQ(writes(), 1);
    EXPECT_EQ(arch.noRoomLettersWrittenByThisReplan.writtenKeys, std::set<QString>{QStringLiteral("no-room:new")})
        << "the replan's record is its own reconciliation's, run once";

    turns();
    EXPECT_EQ(writes(), 1) << "nothing is reconciled twice";
}

TEST_F(ReplanLetterTurnsTest, WaitingReplanLettersRunInOrderBeforeAnythingElseReconciles)
{
    struct Case {
        const char* name;
        std::function<void()> between;
        bool newKeepsItsLetter;
        bool secondHasALetter = false;
    };
    const std::vector<Case> cases{
        // A second capture's replan before the turn: both tasks keep their letters.
        {"a second replan", [this] { arch.replan(ReplanTrigger::newTaskAdded("second"), false, true); },
         true, true},
        // The day frees up and the task is replanned into it: the later replan's take-down comes last.
        {"a replan that finds room",
         [this] {
             arch.setGhostBlocks({});
             arch.replan(ReplanTrigger::newTaskAdded("new"), false, true);
         },
         false},
        // Another reconciliation (as a regeneration's) that considered the task and found it room.
        {"another reconciliation",
         [this] {
             arch.reconcileNoRoomLetters({}, tasks, {}, {}, {}, {QStringLiteral("new")}, h.clock.now(), false, std::nullopt);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        letters.merge({}, {QStringLiteral("no-room:new"), QStringLiteral("no-room:second")});
        h.clock.advance(60);
        fillToday();
        arch.replan(ReplanTrigger::newTaskAdded("new"), false, true);
        c.between();
        turns();
        EXPECT_EQ(hasLetter("new"), c.newKeepsItsLetter);
        EXPECT_EQ(hasLetter("second"), c.secondHasALetter);
    }
}
