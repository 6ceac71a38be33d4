/*
 * Checks how the state object brings today's plan up to date when time has moved on, a seal exists
 * or an edit arrives while a plan is being composed. The tests put blocks into the shown plan or
 * into the sealed day, run a reflow, a forced regeneration or the ensure call, and then read the
 * plan back. The harness supplies a fixed clock and a counting planner, so the tests can tell a
 * cheap reflow from a composed window and from a full regeneration. Work that moves is measured by
 * summed duration, since one block may come back in several pieces.
 */
#include "ArchHarness.h"

#include "scheduling/BlockPredicates.h"

#include "platform/Logger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

class RegenerationRunTest : public ::testing::Test {
protected:
    // Declared before `arch`, which binds to the object the harness owns; members are initialised
    // in this order.
    test::ArchHarness h{berlin(2025, 3, 10, 10, 10)};  // Monday, mid-morning
    MirnArch& arch = *h.arch;
    const platform::Date today = berlin(2025, 3, 10);
};

// Compares the whole message for equality, so a longer line that merely includes the text does not
// count.
bool logged(const platform::LogCapture& log, const QString& message)
{
    const auto messages = log.messages(QStringLiteral("Scheduling"));
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

}  // namespace

// With the clock at 10:10, a half-hour block from 10:00 has passed its start without being touched
// and has to move. The other rows change one property each, or start at 10:30, and must then stay
// exactly where they are.
TEST_F(RegenerationRunTest, OnlyUntouchedWorkWhoseStartPassedIsReflowed)
{
    struct Case {
        const char* name;
        std::function<void(MirnArch&, ScheduledBlock&)> arrange;
        platform::Date start;
        bool moves;
    };
    const Case cases[] = {
        {"untouched work that started ten minutes ago", [](MirnArch&, ScheduledBlock&) {}, berlin(2025, 3, 10, 10), true},
        {"work with timer progress", [](MirnArch&, ScheduledBlock& b) { b.timerProgressLogged = 60; }, berlin(2025, 3, 10, 10), false},
        {"the running timer's block", [](MirnArch& a, ScheduledBlock& b) { a.setActiveTimerBlock(b.copy()); }, berlin(2025, 3, 10, 10),
         false},
        {"a completed block", [](MirnArch&, ScheduledBlock& b) { b.isCompleted = true; }, berlin(2025, 3, 10, 10), false},
        {"a break", [](MirnArch&, ScheduledBlock& b) { b.isBreak = true; }, berlin(2025, 3, 10, 10), false},
        {"breathing room", [](MirnArch&, ScheduledBlock& b) { b.isBreathingRoom = true; }, berlin(2025, 3, 10, 10), false},
        {"a calendar event", [](MirnArch&, ScheduledBlock& b) { b.isCalendarEvent = true; }, berlin(2025, 3, 10, 10), false},
        {"a practice block", [](MirnArch&, ScheduledBlock& b) { b.isHabitBlock = true; }, berlin(2025, 3, 10, 10), false},
        {"work that starts later", [](MirnArch&, ScheduledBlock&) {}, berlin(2025, 3, 10, 10, 30), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A harness of its own for each row keeps the timer block and the replan count of one case
        // out of the next.
        test::ArchHarness local(berlin(2025, 3, 10, 10, 10));
        auto block = ArchHarness::block("t", c.start, 1800);
        c.arrange(*local.arch, *block);
        // The arrange step sees the block by reference and can hand over only a copy. The timer is
        // pointed here at the very block that goes into the plan.
        if (local.arch->activeTimerBlock())
            local.arch->setActiveTimerBlock(block);
        local.arch->setUnifiedTasks({ArchHarness::task("t", 1800)});
        local.arch->setGhostBlocks({block});

        local.arch->reflowStaleToday();
        // The plan shares the block object with the test, so a start changed in place would leave
        // the list equal. That is why the start is compared as well.
        if (!c.moves) {
            EXPECT_EQ(local.arch->ghostBlocks(), std::vector<ScheduledBlockRef>{block});
            EXPECT_EQ(block->scheduledTime(), c.start);
        }
        double seconds = 0.0;
        for (const ScheduledBlockRef& after : local.arch->ghostBlocks()) {
            // For a row that must stay, the original block is skipped, because its 10:00 start
            // lies before now. Another block for the same task would still be checked.
            if (after->taskID() != QStringLiteral("t") || (!c.moves && after == block))
                continue;
            EXPECT_GE(after->scheduledTime(), local.clock.now()) << "moved ahead of now";
            seconds += after->duration();
        }
        if (c.moves) {
            EXPECT_EQ(seconds, 1800.0) << "the whole of the work moved, none of it vanished";
        }
        EXPECT_EQ(local.arch->replanCount(), c.moves ? 1 : 0);
    }
}

TEST_F(RegenerationRunTest, ACommittedPassReflowsTheStaleWorkOfTodaysSealedPlan)
{
    // The stale block exists only in the sealed day; the shown plan is left unset, so the pass has
    // to find the work through the seal.
    arch.setUnifiedTasks({ArchHarness::task("sealed", 1800)});
    arch.sealedSchedules[today] = {ArchHarness::block("sealed", berlin(2025, 3, 10, 10), 1800)};

    arch.forceRegenerateSchedule();
    double seconds = 0.0;
    for (const ScheduledBlockRef& block : arch.ghostBlocks()) {
        // The pass may put other kinds of block around the work, and those must not enter the
        // total.
        if (!isWorkBlock(*block))
            continue;
        EXPECT_EQ(block->taskID(), QStringLiteral("sealed"));
        EXPECT_GE(block->scheduledTime(), h.clock.now());
        seconds += block->duration();
    }
    EXPECT_EQ(seconds, 1800.0);
    // Today's sealed task is covered by today and not planned again later in the window.
    EXPECT_EQ(h.planner->requests, 1);
}

// Walks through three situations in turn: a plan in place, no plan at all, and a seal without
// work. The planner's request count and `lastRegenCompletion` show which path each one took.
TEST_F(RegenerationRunTest, EnsureTodayScheduledReusesAPlanAndComposesOnlyWhenNeeded)
{
    h.openStore();
    arch.setUnifiedTasks({ArchHarness::task("a", 3600)});

    // A plan in place is only reflowed.
    const auto planned = ArchHarness::block("a", berlin(2025, 3, 10, 13), 3600);
    // At 10:10 a block from 13:00 is not stale, so the reflow leaves the same block in place and
    // the planner is not asked.
    arch.setGhostBlocks({planned});
    bool done = false;
    arch.ensureTodayScheduled([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(h.planner->requests, 0);
    EXPECT_EQ(arch.ghostBlocks(), std::vector<ScheduledBlockRef>{planned});

    // No plan and no seal: the window is composed and adopted outside the driver.
    arch.setGhostBlocks({});
    arch.ensureTodayScheduled();
    EXPECT_EQ(h.planner->requests, 1);
    double adopted = 0.0;
    for (const ScheduledBlockRef& block : arch.ghostBlocks()) {
        if (!isWorkBlock(*block))
            continue;
        EXPECT_EQ(block->taskID(), QStringLiteral("a"));
        EXPECT_GE(block->scheduledTime(), h.clock.now());
        adopted += block->duration();
    }
    EXPECT_EQ(adopted, 3600.0);
    EXPECT_EQ(arch.geneticResults().at(ScheduleSpecies::balanced), arch.ghostBlocks());
    // A fatal check, because the next line dereferences the event.
    ASSERT_TRUE(arch.scheduleAnimationEvent());
    EXPECT_FALSE(arch.scheduleAnimationEvent()->showsUndoBanner);
    // Still unset after composing, which separates this path from the full regeneration at the end
    // of the test, where the stamp appears.
    EXPECT_FALSE(arch.lastRegenCompletion);

    // A seal of today holding no work asks for a full regeneration.
    arch.setGhostBlocks({});
    // A break from 12:00 to 12:15 gives today a sealed entry, yet one with no work in it.
    auto pause = ArchHarness::block("__break__", berlin(2025, 3, 10, 12), 900);
    pause->isBreak = true;
    arch.sealedSchedules[today] = {pause};
    arch.ensureTodayScheduled();
    EXPECT_EQ(arch.lastRegenCompletion, h.clock.now());
}

// Holds the planner's answer back, edits today in between, and then lets the answer arrive. The
// edit has to survive and the late window has to be dropped, while the caller's completion still
// runs.
TEST_F(RegenerationRunTest, EnsureTodayScheduledDoesNotAdoptAWindowComposedAcrossAnEdit)
{
    arch.setUnifiedTasks({ArchHarness::task("a", 3600)});
    h.planner->holding = true;
    platform::LogCapture log;
    bool done = false;
    arch.ensureTodayScheduled([&] { done = true; });
    ASSERT_EQ(h.planner->heldCount(), 1u);

    // Has to be taken before the blocks are replaced: `noteTodayEdit` is given the state from
    // before the edit.
    const QString before = arch.todayPlanFingerprint();
    const std::vector<ScheduledBlockRef> edited = {ArchHarness::block("a", berlin(2025, 3, 10, 15), 3600)};
    arch.setGhostBlocks(edited);
    arch.noteTodayEdit(before);

    h.planner->releaseOne();
    EXPECT_TRUE(done);
    EXPECT_EQ(arch.ghostBlocks(), edited);
    EXPECT_TRUE(logged(log, QStringLiteral("ensureTodayScheduled: discarded, today changed mid-compose")));
    // The discarded window leaves no trace among the stored results either, not just none in the
    // shown plan.
    EXPECT_TRUE(arch.geneticResults().empty());
}

TEST_F(RegenerationRunTest, EnsureTodayScheduledRegeneratesWhenAnEventNowOverlapsTheSealedWork)
{
    platform::StoreCalendar home;
    home.title = QStringLiteral("Home");
    h.store->saveCalendar(home);
    platform::CalendarEvent dentist;
    dentist.calendar = home;
    dentist.title = QStringLiteral("Dentist");
    dentist.startDate = berlin(2025, 3, 10, 14);
    dentist.endDate = berlin(2025, 3, 10, 15);
    h.store->saveEvent(dentist);
    h.calendarManager->refreshAuthorization();
    ASSERT_TRUE(h.calendarManager->isCalendarAuthorized());

    arch.setUnifiedTasks({ArchHarness::task("a", 3600)});
    struct Case {
        const char* name;
        platform::Date sealedStart;
        bool regenerates;
    };
    // The event runs from 14:00 to 15:00. Sealed work from 14:30 to 15:30 shares half an hour with
    // it, whereas work from 15:00 to 16:00 shares only the boundary, which does not count as an
    // overlap.
    const Case cases[] = {{"the event lies on the sealed work", berlin(2025, 3, 10, 14, 30), true},
                          {"the event touches it only", berlin(2025, 3, 10, 15), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows use one state object, so the stamp left by the first would otherwise make the
        // second look regenerated.
        arch.lastRegenCompletion.reset();
        arch.setGhostBlocks({});
        arch.sealedSchedules[today] = {ArchHarness::block("a", c.sealedStart, 3600)};
        arch.ensureTodayScheduled();
        EXPECT_EQ(arch.lastRegenCompletion.has_value(), c.regenerates);
        ASSERT_EQ(arch.ghostBlocks().size(), 1u);
        // Sealed work the event now lies on moves off it; work beside it stays where it was sealed.
        const ScheduledBlockRef& kept = arch.ghostBlocks()[0];
        if (c.regenerates) {
            // Ending exactly when the event starts, or starting exactly when it ends, is allowed.
            EXPECT_TRUE(kept->endTime() <= dentist.startDate || kept->scheduledTime() >= dentist.endDate);
            // The seal must be rewritten along with the plan, or the two would disagree about the
            // same day.
            EXPECT_EQ(arch.sealedSchedules.at(today).front()->scheduledTime(), kept->scheduledTime());
        } else {
            EXPECT_EQ(kept->scheduledTime(), c.sealedStart);
        }
    }
}
