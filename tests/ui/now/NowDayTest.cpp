/*
 * Tests the questions NowDay answers about the current day: which blocks make up the plan, what
 * comes next and later, whether a break or breathing room is on, and whether to ask for reminders
 * access. Each test writes blocks, seals, timer or permissions into the harness and then queries
 * the one NowDay built over it, which reads that state at the time of the call. The harness clock
 * stays at 10:00 throughout, so expected results follow from block times relative to that.
 */
#include "NowHarness.h"

#include "ui/now/NowDay.h"

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

class NowDayTest : public ::testing::Test {
protected:
    // Declared before the NowDay below, which is built from its members: it is constructed first
    // and destroyed last.
    NowHarness h;
    NowDay day{*h.state, *h.preferences, *h.calendarManager};
};

// Keeps order and duplicates, so a task listed twice would show up in a comparison.
std::vector<QString> nowDayTasks(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<QString> ids;
    for (const ScheduledBlockRef& block : blocks)
        ids.push_back(block->taskID());
    return ids;
}

TEST_F(NowDayTest, ASealedDayHidesThePublishedBlocksAndSetAsideWorkLeavesEveryList)
{
    const ScheduledBlockRef ghost = NowHarness::block(QStringLiteral("a"), h.at(11), 1800);
    h.state->setGhostBlocks({ghost});
    const ScheduledBlockRef done = NowHarness::block(QStringLiteral("b"), h.at(9), 1800);
    done->isCompleted = true;
    // The seal is keyed by the start of the day. While it exists, it replaces the published
    // blocks, so the open 11:00 block doesn't appear either.
    h.state->sealedSchedules[h.calendar().startOfDay(h.at(10))] = {done};
    EXPECT_TRUE(day.todayPlanBlocks().empty()) << "a sealed day of only completed blocks is an empty plan";

    h.state->sealedSchedules.clear();
    const ScheduledBlockRef aside = NowHarness::block(QStringLiteral("c"), h.at(13), 1800);
    const ScheduledBlockRef asideDone = NowHarness::block(QStringLiteral("c"), h.at(9), 1800);
    asideDone->isCompleted = true;
    const ScheduledBlockRef practice = NowHarness::block(QStringLiteral("c"), h.at(15), 1800);
    practice->isHabitBlock = true;
    const ScheduledBlockRef tomorrow = NowHarness::block(QStringLiteral("c"), h.at(13) + 86400, 1800);
    h.state->setGhostBlocks({ghost, aside, asideDone, practice, tomorrow});
    h.state->setAsideByDay[h.calendar().dayKey(h.at(10))].insert(QStringLiteral("c"));
    const std::vector<ScheduledBlockRef> plan = day.todayPlanBlocks();
    // Four blocks share the set-aside task "c". The open one at 13:00 is dropped, while the
    // completed one and the practice stay; tomorrow's is outside today's plan. The published order
    // is kept, so 11:00 comes before 9:00.
    EXPECT_EQ(plan, (std::vector<ScheduledBlockRef>{ghost, asideDone, practice}));
}

TEST_F(NowDayTest, BlocksNextAndLaterTodayFollowTheTimerRunsAndTasks)
{
    const ScheduledBlockRef a = NowHarness::block(QStringLiteral("a"), h.at(10), 1800);
    const ScheduledBlockRef b1 = NowHarness::block(QStringLiteral("b"), h.at(11), 1800);
    const ScheduledBlockRef tie = NowHarness::block(QStringLiteral("t"), h.at(11), 1800);
    const ScheduledBlockRef b2 = NowHarness::block(QStringLiteral("b"), h.at(12), 1800);
    const ScheduledBlockRef rest = NowHarness::block(QString::fromLatin1(ScheduledBlock::kBreakTaskID), h.at(12, 30), 600);
    rest->isBreak = true;
    std::vector<ScheduledBlockRef> plan{b2, b1, tie, a, rest};
    for (int i = 0; i < 5; ++i)
        plan.push_back(NowHarness::block(QStringLiteral("x%1").arg(i), h.at(13 + i), 1800));
    h.state->setGhostBlocks(plan);

    const std::vector<ScheduledBlockRef> blocks = day.workBlocks();
    // Ten blocks were published; the break isn't work, which leaves nine.
    ASSERT_EQ(blocks.size(), 9u);
    EXPECT_EQ(blocks[0], a);
    EXPECT_EQ(blocks[1], b1) << "equal starts keep the plan's order";
    EXPECT_EQ(blocks[2], tie);
    EXPECT_EQ(day.nextBlock(blocks), a);

    const std::vector<ScheduledBlockRef> later = day.upcomingBlocks(blocks);
    // With a as the hero, the candidates are b, t, b again, then x0 to x4. The second b is dropped
    // as a repeat, and the limit of five cuts x3 and x4.
    EXPECT_EQ(nowDayTasks(later), (std::vector<QString>{QStringLiteral("b"), QStringLiteral("t"), QStringLiteral("x0"),
                                                         QStringLiteral("x1"), QStringLiteral("x2")}))
        << "one block per task, at most five, the hero left out";

    h.state->setActiveTimerBlock(a);
    EXPECT_EQ(day.nextBlock(blocks), b1) << "the timer's own block is skipped";
    h.state->setActiveTimerBlock(nullptr);

    // A break is over when its end is reached; breathing room still counts at its end.
    EXPECT_EQ(day.breakAt(h.at(12, 30)), rest);
    // The break starts at 12:30 and lasts 600 seconds, so 12:40 is its end and already outside it.
    EXPECT_EQ(day.breakAt(h.at(12, 40)), nullptr);
    const ScheduledBlockRef room = NowHarness::block(QString::fromLatin1(ScheduledBlock::kBreathingRoomTaskID), h.at(9, 30), 1800);
    room->isBreathingRoom = true;
    plan.push_back(room);
    h.state->setGhostBlocks(plan);
    EXPECT_EQ(day.currentBreathingRoom(), room) << "10:00 is the room's end, inclusive";
}

TEST_F(NowDayTest, TheAccessAskShowsOnlyForAccessOnceGrantedAndNowMissing)
{
    struct Row {
        bool onboarded;
        bool everGranted;
        platform::AuthorizationStatus reminders;
        platform::AuthorizationStatus events;
        std::optional<RemindersAccessAsk> expected;
    };
    using S = platform::AuthorizationStatus;
    {
        // Never granted: onboarding asks, not this screen.
        NowHarness fresh(S::denied);
        EXPECT_FALSE(NowDay(*fresh.state, *fresh.preferences, *fresh.calendarManager).remindersAccessAsk());
    }
    // Missing events access alone doesn't bring up the ask; reminders access has to be missing. In
    // the expected values the first flag is true where events lack full access too, and the second
    // only where both are restricted.
    const Row rows[] = {
        {false, true, S::denied, S::fullAccess, std::nullopt},
        {true, true, S::fullAccess, S::denied, std::nullopt},
        {true, true, S::denied, S::fullAccess, RemindersAccessAsk{false, false}},
        {true, true, S::writeOnly, S::fullAccess, RemindersAccessAsk{false, false}},
        {true, true, S::notDetermined, S::denied, RemindersAccessAsk{true, false}},
        {true, true, S::restricted, S::restricted, RemindersAccessAsk{true, true}},
    };
    for (const Row& row : rows) {
        UserPreferences value = h.preferences->preferences();
        value.hasCompletedOnboarding = row.onboarded;
        h.preferences->update(value);
        // The fixture's harness began with full access, and that grant stays remembered while the
        // rows change the current status.
        ASSERT_EQ(h.calendarManager->remindersEverGranted(), row.everGranted);
        // Both statuses are set for each row, so nothing carries over from the row before.
        h.store->setAuthorizationStatus(platform::EntityType::reminder, row.reminders);
        h.store->setAuthorizationStatus(platform::EntityType::event, row.events);
        EXPECT_EQ(day.remindersAccessAsk(), row.expected)
            << static_cast<int>(row.reminders) << " " << static_cast<int>(row.events) << " " << row.onboarded;
    }
}

}  // namespace
}  // namespace mirn
