/*
 * Drives the scheduler's periodic checks on a harness whose clock starts at 10:00 on 10 March
 * 2025, and reads the outcome from the plan, the refresh time and the captured log. Two tests
 * probe single decisions through tables of boundary cases: whether today's plan has gone stale,
 * and whether a block has lapsed. The other two follow lapsed work into a replan, once by
 * advancing the clock under a running timer and once by calling the reschedule directly. Replan
 * passes are counted from log lines, so those tests depend on the wording of the log.
 */
#include "ArchHarness.h"

#include "scheduling/BlockPredicates.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::berlin;

namespace {

class ReplanTimersTest : public ::testing::Test {
protected:
    ReplanTimersTest()
    {
        arch().setUnifiedTasks({test::ArchHarness::task("a", 1800), test::ArchHarness::task("b", 1200),
                                test::ArchHarness::task("later", 1800)});
    }

    MirnArch& arch() { return *h.arch; }

    std::vector<QString> ghostTasks()
    {
        std::vector<QString> tasks;
        for (const ScheduledBlockRef& block : arch().ghostBlocks())
            tasks.push_back(block->taskID());
        return tasks;
    }

    // The triggers of the replan passes that ran, from their closing log lines.
    std::vector<QString> replans() const
    {
        std::vector<QString> triggers;
        // Cuts the 8 characters of "replan: " and keeps what stands before the first arrow, so
        // "replan: blockLapsed(taskID: a) → ..." yields "blockLapsed(taskID: a)".
        for (const QString& line : log.messages(QStringLiteral("Scheduling"))) {
            if (line.startsWith(QStringLiteral("replan: ")))
                triggers.push_back(line.mid(8).section(QStringLiteral(" → "), 0, 0));
        }
        return triggers;
    }

    static ScheduledBlockRef block(const QString& taskID, platform::Date start, double minutes, double loggedMinutes = 0.0)
    {
        ScheduledBlockRef made = test::ArchHarness::block(taskID, start, minutes * 60.0);
        made->timerProgressLogged = loggedMinutes * 60.0;
        return made;
    }

    test::ArchHarness h{berlin(2025, 3, 10, 10)};
    platform::LogCapture log;
};

}  // namespace

TEST_F(ReplanTimersTest, TodayIsStaleOnlyThroughUntouchedWorkAndAfterFiveMinutes)
{
    const platform::Date nine = berlin(2025, 3, 10, 9);
    auto running = block("running", nine, 30);
    struct Case {
        const char* name;
        ScheduledBlockRef block;
        double secondsSinceRefresh;
        bool reflows;
    };
    auto practice = block("practice", nine, 30);
    practice->isHabitBlock = true;
    // The refresh must be more than 300 seconds old: 300 leaves the plan alone, 301 reflows it.
    // The later cases keep 301 and vary the block instead, so a refusal there comes from the block
    // and not from the age.
    const std::vector<Case> cases{
        {"exactly 300 s", block("a", nine, 30), 300.0, false},
        {"301 s", block("a", nine, 30), 301.0, true},
        {"the running timer's block", running, 301.0, false},
        {"some progress logged", block("a", nine, 30, 0.5), 301.0, false},
        {"a practice block", practice, 301.0, false},
        {"not started yet", block("a", berlin(2025, 3, 10, 11), 30), 301.0, false},
    };
    for (const Case& c : cases) {
        arch().setActiveTimerBlock(running);
        arch().setGhostBlocks({c.block});
        const platform::Date refreshed = h.clock.now() - c.secondsSinceRefresh;
        arch().lastScheduleRefresh = refreshed;
        arch().checkStaleToday();
        EXPECT_EQ(arch().lastScheduleRefresh, c.reflows ? h.clock.now() : refreshed) << c.name;
        // Works because a reflow puts a new object into the plan. If it moved the case's own block
        // in place, both sides would read the same time and the change would go unseen.
        EXPECT_EQ(arch().ghostBlocks().front()->scheduledTime() != c.block->scheduledTime(), c.reflows) << c.name;
    }
}

TEST_F(ReplanTimersTest, TheLapseTestNeedsHalfTheWorkUndoneAndFiveMinutesPastTheEnd)
{
    const platform::Date now = h.clock.now();  // 10:00
    auto with = [](ScheduledBlockRef b, auto set) {
        set(*b);
        return b;
    };
    struct Case {
        const char* name;
        ScheduledBlockRef block;
        bool lapses;
    };
    // A 50-minute block from 9:00 ends at 9:50 and is past its 300 seconds of grace at 9:55; 24.9
    // logged minutes are under the half of 25, so it lapses. A 30-minute block from 9:25 ends at
    // 9:55, and the grace takes it to exactly 10:00, which is not yet past. With no duration, half
    // the work is zero, yet the block lapses despite 5 logged minutes, so zero length needs its
    // own handling.
    const std::vector<Case> cases{
        {"less than half logged", block("a", berlin(2025, 3, 10, 9), 50, 24.9), true},
        {"exactly half logged", block("a", berlin(2025, 3, 10, 9), 50, 25), false},
        {"end plus 300 s equals now", block("a", berlin(2025, 3, 10, 9, 25), 30), false},
        {"end plus 300 s just before now", block("a", berlin(2025, 3, 10, 9, 25) - 1.0, 30), true},
        {"no duration", block("a", berlin(2025, 3, 10, 9), 0, 5), true},
        {"practice block", with(block("a", berlin(2025, 3, 10, 8), 30), [](ScheduledBlock& b) { b.isHabitBlock = true; }), true},
        {"break", with(block("a", berlin(2025, 3, 10, 8), 30), [](ScheduledBlock& b) { b.isBreak = true; }), false},
        {"breathing room", with(block("a", berlin(2025, 3, 10, 8), 30), [](ScheduledBlock& b) { b.isBreathingRoom = true; }), false},
        {"calendar event", with(block("a", berlin(2025, 3, 10, 8), 30), [](ScheduledBlock& b) { b.isCalendarEvent = true; }), false},
        {"completed", with(block("a", berlin(2025, 3, 10, 8), 30), [](ScheduledBlock& b) { b.isCompleted = true; }), false},
        {"task already lapsed", block("gone", berlin(2025, 3, 10, 8), 30), false},
    };
    arch().lapsedAndRescheduledTaskIDs = {QStringLiteral("gone")};
    for (const Case& c : cases)
        EXPECT_EQ(arch().isLapsedBlock(*c.block, now, 0.5, 300.0), c.lapses) << c.name;
}

TEST_F(ReplanTimersTest, EachLapsedTaskMovesForwardOncePerTimerStart)
{
    arch().setGhostBlocks({block("a", berlin(2025, 3, 10, 8), 30), block("a", berlin(2025, 3, 10, 9), 30),
                           block("b", berlin(2025, 3, 10, 8, 30), 20), block("later", berlin(2025, 3, 10, 11), 30)});
    // The timer has to start before the clock advances. By 10:01 the blocks ending at 8:30, 8:50
    // and 9:30 have lapsed, and the one at 11:00 has not begun.
    arch().startLapsedBlockTimer();
    h.clock.advance(60);

    // Both lapsed blocks of "a" were taken before anything changed; the second one, right after the
    // first for the same task, waits for one trailing pass.
    EXPECT_EQ(replans(), (std::vector<QString>{"blockLapsed(taskID: a)", "blockLapsed(taskID: b)"}));
    h.clock.advance(0.6);
    EXPECT_EQ(replans(), (std::vector<QString>{"blockLapsed(taskID: a)", "blockLapsed(taskID: b)", "blockLapsed(taskID: a)"}));
    EXPECT_EQ(arch().lastKnownDayKey, berlin(2025, 3, 10)) << "the day rollover check runs first";
    std::set<QString> placed;
    for (const ScheduledBlockRef& block : arch().ghostBlocks()) {
        // The clock now reads 10:00 plus 60.6 seconds, so the bound is 10:00, where the test
        // began. A block may therefore start shortly before the pass that placed it.
        EXPECT_GE(block->scheduledTime(), h.clock.now() - 60.6) << block->taskID().toStdString() << " lies ahead";
        if (isWorkBlock(*block))
            placed.insert(block->taskID());
    }
    EXPECT_EQ(placed, (std::set<QString>{"a", "b", "later"})) << "the lapsed work moved forward, none of it vanished";

    // A lapsed task is not handed back again on later ticks, even with untouched time behind it...
    arch().setGhostBlocks({block("a", berlin(2025, 3, 10, 8), 30)});
    h.clock.advance(120);
    EXPECT_EQ(replans().size(), 3u);

    // ...until the timer is started anew.
    arch().startLapsedBlockTimer();
    // A fourth pass shows that starting the timer forgets which tasks were already handed back.
    h.clock.advance(60);
    ASSERT_EQ(replans().size(), 4u);
    EXPECT_EQ(replans().back(), "blockLapsed(taskID: a)");
}

TEST_F(ReplanTimersTest, NothingLapsesWhileAFocusTimerRuns)
{
    const auto lapsedBlock = block("a", berlin(2025, 3, 10, 8), 30);
    arch().setUnifiedTasks({test::ArchHarness::task("a", 1800)});
    arch().setGhostBlocks({lapsedBlock});
    arch().edgeInForce = [](platform::Date now) { return std::optional<platform::Date>(now - 60.0); };
    // 9:50 plus 30 minutes runs to 10:20, so the focus block spans the current time.
    arch().setActiveTimerBlock(block("focus", berlin(2025, 3, 10, 9, 50), 30));
    arch().rescheduleLapsedBlocks();
    EXPECT_TRUE(replans().empty());
    EXPECT_EQ(ghostTasks(), (std::vector<QString>{"a"}));
    EXPECT_EQ(arch().lastKnownDayKey, berlin(2025, 3, 10)) << "the day rollover check still runs";
    EXPECT_EQ(arch().unifiedTasks().front().meta()->deferralCount(), 1) << "and so does the carry-forward";

    // With the timer stopped the lapsed task is replanned into the rest of today.
    arch().setActiveTimerBlock(nullptr);
    arch().rescheduleLapsedBlocks();
    ASSERT_FALSE(arch().ghostBlocks().empty());
    // Breaks may appear among the new blocks, hence the second condition. The bound on the start
    // shows that the old 8:00 block has left the plan.
    for (const ScheduledBlockRef& block : arch().ghostBlocks()) {
        EXPECT_GE(block->scheduledTime(), h.clock.now());
        EXPECT_TRUE(block->taskID() == "a" || !isWorkBlock(*block));
    }
    EXPECT_TRUE(arch().lapsedAndRescheduledTaskIDs.contains(QStringLiteral("a")));
}
