/*
 * Checks what happens to a task's other planned blocks once one sitting is over. One group covers
 * unused time passing on to a later block of the same task, with its limits: the smallest amount,
 * the next block, the end of the day and gaps in the hours. The other covers which blocks still
 * count as remaining, bounded by the task's next recurrence. The carry-over tests fill both the
 * shown plan and the sealed day, because a change of length must reach both. The clock stands at
 * 09:00, so the usual finished block starts right at now.
 */
#include "ArchHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;

// Monday 10 March 2025 in Berlin, 09:00; the day is open 09:00 to 17:00.
class RemainingBlocksTest : public ::testing::Test {
protected:
    // Runs after all members are initialised, so `h` is ready although it is declared at the end
    // of the class.
    RemainingBlocksTest() { h.arch->setUnifiedTasks({test::ArchHarness::task(QStringLiteral("A"), 3600)}); }

    MirnArch& arch() { return *h.arch; }
    static Date at(int hour, int minute = 0) { return berlin(2025, 3, 10, hour, minute); }
    static ScheduledBlockRef block(const QString& task, Date start, double duration)
    {
        return test::ArchHarness::block(task, start, duration);
    }
    // Puts the same block objects into the plan and into the seal of 10 March, whose key is that
    // day's midnight. A test that needs two separate copies has to build them itself.
    void seal(const std::vector<ScheduledBlockRef>& blocks)
    {
        arch().sealedSchedules[at(0)] = blocks;
        arch().setGhostBlocks(blocks);
    }
    std::vector<double> durationsOf(const QString& task) const
    {
        std::vector<double> result;
        for (const ScheduledBlockRef& b : h.arch->ghostBlocks()) {
            if (b->taskID() == task)
                result.push_back(b->duration());
        }
        return result;
    }
    // Replaces whatever rules the first task had, so it can be called again for each row. Day
    // numbers start with Sunday as 1, which makes Monday 2 and Thursday 5.
    void repeat(platform::RecurrenceFrequency frequency, int interval, std::vector<int> days = {})
    {
        platform::RecurrenceRule rule;
        rule.frequency = frequency;
        rule.interval = interval;
        rule.daysOfTheWeek = std::move(days);
        arch().unifiedTasks().front().reminder()->recurrenceRules = {rule};
    }

    test::ArchHarness h{berlin(2025, 3, 10, 9)};
};

// Spare time is the finished block's 3600 seconds less the time worked, with negative, infinite
// and NaN values taken as zero work. It goes undivided to one later block of the same task, or
// nowhere.
TEST_F(RemainingBlocksTest, CarryOverGivesSpareTimeToTheFirstLaterBlockWithRoom)
{
    struct Case {
        const char* name;
        double worked;               // seconds worked on the 09:00-10:00 block
        std::vector<std::pair<QString, std::pair<Date, double>>> laterBlocks;  // after the finished block
        double carried;
        std::vector<double> durationsOfA;  // the finished block first
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const QString A = QStringLiteral("A");
    const QString B = QStringLiteral("B");
    // Two limits with their numbers: a block from 16:00 lasting 3000 s ends at 16:50, and 600 s
    // more brings it to 17:00 exactly, while 601 s would pass the work end. A block from 11:00
    // lasting 1800 s grows by 600 s to 11:40, so a neighbour starting at 11:40 is fine and one a
    // second earlier blocks it.
    const std::vector<Case> cases = {
        {"exactly 60 s spare", 3540, {{A, {at(11), 1800}}}, 60, {3600, 1860}},
        {"59 s spare", 3541, {{A, {at(11), 1800}}}, 0, {3600, 1800}},
        {"negative work counts as none", -50, {{A, {at(11), 1800}}}, 3600, {3600, 5400}},
        {"infinite work counts as none", inf, {{A, {at(11), 1800}}}, 3600, {3600, 5400}},
        {"NaN work counts as none", nan, {{A, {at(11), 1800}}}, 3600, {3600, 5400}},
        {"new end exactly at the work end", 3000, {{A, {at(16), 3000}}}, 600, {3600, 3600}},
        {"one second past the work end", 2999, {{A, {at(16), 3000}}}, 0, {3600, 3000}},
        {"next block starts at the new end", 3000, {{A, {at(11), 1800}}, {B, {at(11, 40), 600}}}, 600, {3600, 2400}},
        {"next block starts a second earlier", 3000, {{A, {at(11), 1800}}, {B, {at(11, 40) - 1, 600}}}, 0, {3600, 1800}},
        {"an overlapping block leaves no room", 3000, {{A, {at(11), 1800}}, {B, {at(11, 20), 1800}}}, 0, {3600, 1800}},
        {"only the first later block with room grows", 3000,
         {{A, {at(11), 1800}}, {B, {at(11, 30), 1800}}, {A, {at(13), 1800}}, {A, {at(15), 1800}}},
         600, {3600, 1800, 2400, 1800}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Always 09:00 to 10:00, so 3540 s of work leaves 60 s, the smallest amount that is
        // carried, and 3541 s leaves 59 s, which is dropped.
        const ScheduledBlockRef finished = block(A, at(9), 3600);
        std::vector<ScheduledBlockRef> plan{finished};
        for (const auto& later : c.laterBlocks)
            plan.push_back(block(later.first, later.second.first, later.second.second));
        seal(plan);

        EXPECT_EQ(arch().carryOverSpareTime(*finished, c.worked), c.carried);
        // Checks every block of the task in plan order, which proves that no second block grew and
        // that the finished one kept its length.
        EXPECT_EQ(durationsOf(A), c.durationsOfA);
        // The sealed day follows the plan and is stored.
        double sealedTotal = 0;
        for (const ScheduledBlockRef& b : arch().sealedSchedules.at(at(0)))
            sealedTotal += b->taskID() == A ? b->duration() : 0;
        // Comparing totals shows the growth reached the seal too; blocks of the other task add
        // nothing to either sum.
        double ghostTotal = 0;
        for (double d : durationsOf(A))
            ghostTotal += d;
        EXPECT_EQ(sealedTotal, ghostTotal);
    }
}

TEST_F(RemainingBlocksTest, CarryOverSkipsSetAsideWorkAndGrowsBothCopies)
{
    // Today's later block is held twice: by the plan and by the sealed day, as two objects.
    const ScheduledBlockRef finished = block(QStringLiteral("A"), at(9), 3600);
    const ScheduledBlockRef later = block(QStringLiteral("A"), at(14), 1800);
    // A separate object, so growing the plan's block cannot change the sealed one by accident.
    // Each copy has to be handled on its own.
    const ScheduledBlockRef sealedTwin = later->copy();
    arch().sealedSchedules[at(0)] = {finished, sealedTwin};
    arch().setGhostBlocks({finished, later});

    // Set aside for today, the later block takes nothing.
    arch().setAsideByDay[QStringLiteral("2025-03-10")] = {QStringLiteral("A")};
    // Half of the finished hour is spare, but the only later block belongs to a task set aside for
    // that day, so nothing is carried.
    EXPECT_EQ(arch().carryOverSpareTime(*finished, 1800), 0);
    EXPECT_EQ(arch().ghostBlocks().at(1)->duration(), 1800);

    arch().setAsideByDay.clear();
    // With the mark gone the same call succeeds: 1800 s spare on top of 1800 s planned makes 3600
    // s, from 14:00 to 15:00.
    EXPECT_EQ(arch().carryOverSpareTime(*finished, 1800), 1800);
    EXPECT_EQ(arch().ghostBlocks().at(1)->duration(), 3600);
    EXPECT_EQ(arch().sealedSchedules.at(at(0)).at(1)->duration(), 3600);
    // The grown blocks are new objects: the old ones stay as they were.
    EXPECT_EQ(later->duration(), 1800);
    EXPECT_NE(arch().ghostBlocks().at(1)->id(), later->id());
    // The grown seal must also have been written to the defaults, so that it outlasts the object
    // in memory.
    EXPECT_TRUE(h.defaults.data(QString::fromLatin1(MirnArch::sealedSchedulesKey)).has_value());
}

// The boundary is the midnight that opens the next occurrence's day, even though the question is
// asked for 15:00.
TEST_F(RemainingBlocksTest, NextOccurrenceBoundaryFollowsTheFirstRule)
{
    using F = platform::RecurrenceFrequency;
    struct Case {
        const char* name;
        F frequency;
        int interval;
        std::vector<int> days;
        Date expected;
    };
    // Counted from Monday 10 March. Named weekdays win over the interval: Monday with interval 3
    // gives the 17th. Without days the interval counts weeks, so 2 gives the 24th. An interval of
    // 0 acts as 1, and hourly with 3 gives three days.
    const std::vector<Case> cases = {
        {"weekly on Monday and Thursday", F::weekly, 1, {2, 5}, berlin(2025, 3, 13)},
        {"weekly on Monday only", F::weekly, 3, {2}, berlin(2025, 3, 17)},
        {"weekly without days, interval 2", F::weekly, 2, {}, berlin(2025, 3, 24)},
        {"daily with interval 0", F::daily, 0, {}, berlin(2025, 3, 11)},
        {"monthly", F::monthly, 1, {}, berlin(2025, 4, 10)},
        {"yearly", F::yearly, 1, {}, berlin(2026, 3, 10)},
        {"hourly counts as days", F::hourly, 3, {}, berlin(2025, 3, 13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        repeat(c.frequency, c.interval, c.days);
        EXPECT_EQ(arch().nextOccurrenceBoundary(QStringLiteral("A"), at(15)), c.expected);
    }
    arch().unifiedTasks().front().reminder()->recurrenceRules.clear();
    // No rule and no such task both yield an empty result, which callers have to read as having no
    // boundary.
    EXPECT_FALSE(arch().nextOccurrenceBoundary(QStringLiteral("A"), at(15)));
    EXPECT_FALSE(arch().nextOccurrenceBoundary(QStringLiteral("unknown"), at(15)));
}

TEST_F(RemainingBlocksTest, RemainingBlocksStayWithinTheOccurrenceAndLeaveTheGivenBlockOut)
{
    // Daily task: tomorrow's block belongs to the next occurrence.
    repeat(platform::RecurrenceFrequency::daily, 1);
    const ScheduledBlockRef given = block(QStringLiteral("A"), at(9), 1800);
    const ScheduledBlockRef twin = block(QStringLiteral("A"), at(9) + 0.5, 1800);  // another id, same sitting
    const ScheduledBlockRef later = block(QStringLiteral("A"), at(13), 1800);
    const ScheduledBlockRef done = block(QStringLiteral("A"), at(14), 1800);
    done->isCompleted = true;
    const ScheduledBlockRef pause = block(QStringLiteral("A"), at(15), 600);
    pause->isBreak = true;
    const ScheduledBlockRef tomorrow = block(QStringLiteral("A"), berlin(2025, 3, 11, 9), 1800);
    // The later block stands before the given one in the list, so a place further down the list is
    // not what makes a block count as remaining.
    arch().setGhostBlocks({later, twin, given, done, pause, tomorrow});

    // The daily rule puts the boundary at midnight on 11 March, which shuts out tomorrow's block.
    // The twin, half a second off, is treated as the given sitting, and the completed block and
    // the break drop out.
    EXPECT_EQ(arch().remainingBlocks(*given), std::vector<ScheduledBlockRef>{later});

    // Without the rule the range is open-ended.
    arch().unifiedTasks().front().reminder()->recurrenceRules.clear();
    EXPECT_EQ(arch().remainingBlocks(*given), (std::vector<ScheduledBlockRef>{later, tomorrow}));
}

// When the given block is not in the plan, the nearest one of the same day is taken to be its
// replacement. From 11:30, the block at 12:00 is 30 minutes away and the one at 10:00 is 90, so
// 12:00 drops out.
TEST_F(RemainingBlocksTest, AGivenBlockNoLongerPlannedDropsTheClosestSameDayBlock)
{
    const ScheduledBlockRef early = block(QStringLiteral("A"), at(10), 1800);
    const ScheduledBlockRef close = block(QStringLiteral("A"), at(12), 1800);
    const ScheduledBlockRef tomorrow = block(QStringLiteral("A"), berlin(2025, 3, 11, 11), 1800);
    arch().setGhostBlocks({early, close, tomorrow});

    const ScheduledBlockRef gone = block(QStringLiteral("A"), at(11, 30), 1800);
    // The 10:00 block stays in although it starts before the given block: remaining does not mean
    // later than the one asked about.
    EXPECT_EQ(arch().remainingBlocks(*gone), (std::vector<ScheduledBlockRef>{early, tomorrow}));

    // No block on its day: nothing is taken out.
    const ScheduledBlockRef otherDay = block(QStringLiteral("A"), berlin(2025, 3, 12, 11), 1800);
    EXPECT_EQ(arch().remainingBlocks(*otherDay), (std::vector<ScheduledBlockRef>{early, close, tomorrow}));
}


// Spare time of a short sitting lands in the next block only while that block stays out of a gap the
// person keeps in the day's hours (lunch 12:00 to 13:00 here).
TEST_F(RemainingBlocksTest, CarryOverStopsAtAGapInTheHours)
{
    // Opening times are in minutes from midnight, and every day of the week gets the same hours
    // and the same gap.
    WeeklyAvailability week;
    for (DayAvailability& day : week.days)
        day = DayAvailability{9 * 60, 17 * 60, std::nullopt, {AvailabilityGap{12 * 60, 13 * 60}}};
    week.save(h.defaults);
    const QString A = QStringLiteral("A");
    struct Case {
        const char* name;
        std::vector<std::pair<Date, double>> later;
        double carried;
        std::vector<double> durationsOfA;
    };
    // The spare time is 1800 - 1680 = 120 s. A block from 10:30 lasting 5400 s already ends at
    // 12:00, so the 13:00 block gets it instead and becomes 3720 s. From 10:28 the end moves from
    // 11:58 to 12:00 exactly, which still fits; one second later it would reach into the gap.
    const std::vector<Case> cases = {
        {"a block up to the gap passes the spare on", {{at(10, 30), 5400}, {at(13), 3600}}, 120, {1800, 5400, 3720}},
        {"a block that ends two minutes before the gap takes it", {{at(10, 28), 5400}}, 120, {1800, 5520}},
        {"a block that ends a second later keeps its length", {{at(10, 28) + 1, 5400}}, 0, {1800, 5400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScheduledBlockRef finished = block(A, at(9, 30), 1800);
        std::vector<ScheduledBlockRef> plan{finished};
        for (const auto& [start, length] : c.later)
            plan.push_back(block(A, start, length));
        seal(plan);
        EXPECT_EQ(arch().carryOverSpareTime(*finished, 1680), c.carried);
        EXPECT_EQ(durationsOf(A), c.durationsOfA);
    }
}

}  // namespace
}  // namespace mirn
