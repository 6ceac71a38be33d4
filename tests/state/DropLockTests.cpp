/*
 * Checks lockToTimeOnDrop, which fixes a task to the time it was dropped at. The lock is written
 * to the task's record, and the blocks it applies to are moved there and marked: all the task's
 * sittings when no origin is given, otherwise the one that blocksToLock picks. The blocks are
 * fixture members shared with the state object, so the tests read the result straight from them.
 * The last test follows the length kept with the lock until suspendLock clears it.
 */
#include "state/ArchHarness.h"

#include <gtest/gtest.h>

using namespace mirn;
using platform::Date;
using test::ArchHarness;
using test::berlin;

namespace {

// Sunday 8 March 2026, noon; the essay has two sittings on Tuesday.
class DropLockTest : public ::testing::Test {
protected:
    DropLockTest()
    {
        // "bare" is a task with a reminder but no record, and "other" has a block but no task in
        // the list, so the tests can tell a missing record and a foreign block apart from the
        // essay.
        arch.setUnifiedTasks({essay, UnifiedTask(test::reminder("bare"))});
        first->conflictingEventName = QStringLiteral("Dentist");
        arch.setGhostBlocks({first, other, second, bare});
    }

    static Date tuesday(int hour, int minute = 0) { return berlin(2026, 3, 10, hour, minute); }

    ArchHarness h{berlin(2026, 3, 8, 12)};
    MirnArch& arch = *h.arch;
    UnifiedTask essay = ArchHarness::task("essay", 3600);
    ScheduledBlockRef first = ArchHarness::block("essay", tuesday(9), 1800);
    ScheduledBlockRef other = ArchHarness::block("other", tuesday(10), 1800);
    ScheduledBlockRef second = ArchHarness::block("essay", tuesday(14), 1800);
    ScheduledBlockRef bare = ArchHarness::block("bare", tuesday(15), 1800);
};

}  // namespace

TEST_F(DropLockTest, ATaskWithoutARecordOrUnknownLocksNothing)
{
    // There is no record to hold the lock, so the call returns false and the block keeps its place
    // even though the origin matches it exactly.
    EXPECT_FALSE(arch.lockToTimeOnDrop("bare", tuesday(11), tuesday(15)));
    EXPECT_FALSE(arch.lockToTimeOnDrop("unknown", tuesday(11)));
    EXPECT_EQ(bare->scheduledTime(), tuesday(15));
    EXPECT_FALSE(bare->isLockedToTime);
}

TEST_F(DropLockTest, WithoutAnOriginEverySittingMovesAndTheRecordIsLockedAndSaved)
{
    platform::ModelContext& context = h.openStore();
    // The record is inserted and saved first, so that a context without changes after the drop
    // shows that the lock was saved too.
    context.insert(essay.meta());
    context.save();

    ASSERT_TRUE(arch.lockToTimeOnDrop("essay", tuesday(11)));

    EXPECT_EQ(essay.meta()->lockedStartTime(), tuesday(11));
    EXPECT_FALSE(context.hasChanges());
    for (const ScheduledBlockRef& block : {first, second}) {
        EXPECT_EQ(block->scheduledTime(), tuesday(11));
        EXPECT_TRUE(block->isLockedToTime);
        EXPECT_FALSE(block->conflictingEventName);
    }
    EXPECT_EQ(other->scheduledTime(), tuesday(10));
    EXPECT_FALSE(other->isLockedToTime);
}

// A drop of the task's other work over the sitting under way locks the dropped work, never the sitting.
TEST_F(DropLockTest, TheSittingUnderWayStaysWhereItIsWhenTheLockStartsAtItsTime)
{
    // The origin 14:00 would pick this sitting, but the running timer keeps it out; the record
    // still takes the new time, 15:00.
    arch.setActiveTimerBlock(second);

    ASSERT_TRUE(arch.lockToTimeOnDrop("essay", tuesday(15), tuesday(14)));

    EXPECT_EQ(second->scheduledTime(), tuesday(14));
    EXPECT_FALSE(second->isLockedToTime);
    EXPECT_EQ(essay.meta()->lockedStartTime(), tuesday(15));
}

TEST_F(DropLockTest, AnOriginPicksItsSittingOrOneAnEarlierLockAlreadyMoved)
{
    struct Case {
        const char* name;
        Date origin;
        Date time;
        std::vector<ScheduledBlockRef> expected;
    };
    // In the second case nothing starts at the origin 13:00, so the sitting already at the target
    // 9:00 is taken. The third case also shows that blocksToLock only picks: had the first case
    // moved its sitting to 16:00, it would match here.
    const std::vector<Case> cases = {
        {"the sitting at the origin", tuesday(14), tuesday(16), {second}},
        {"a sitting already at the time", tuesday(13), tuesday(9), {first}},
        {"no sitting matches", tuesday(13), tuesday(16), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(arch.blocksToLock(c.origin, "essay", c.time), c.expected);
    }

    // Relocking the moved sitting clears its conflict note; a lock that matches no block still holds.
    ASSERT_TRUE(arch.lockToTimeOnDrop("essay", tuesday(9), tuesday(13)));
    EXPECT_TRUE(first->isLockedToTime);
    EXPECT_FALSE(first->conflictingEventName);
    EXPECT_FALSE(second->isLockedToTime);

    ASSERT_TRUE(arch.lockToTimeOnDrop("essay", tuesday(16, 30), tuesday(12)));
    EXPECT_EQ(essay.meta()->lockedStartTime(), tuesday(16, 30));
    EXPECT_EQ(first->scheduledTime(), tuesday(9));
    EXPECT_EQ(second->scheduledTime(), tuesday(14));
}

// The lock keeps the length of the block the person put at its time; a lock that holds no block keeps
// none, and the length goes with the lock.
TEST_F(DropLockTest, TheLockKeepsTheLengthOfItsBlockAndLosesItWithTheLock)
{
    // Takes the place of the second sitting with 45 minutes instead of 30, so the length that is
    // kept can be told from the usual 1800 seconds.
    const ScheduledBlockRef longer = ArchHarness::block("essay", tuesday(14), 2700);
    arch.setGhostBlocks({first, other, longer, bare});

    ASSERT_TRUE(arch.lockToTimeOnDrop("essay", tuesday(11), tuesday(14)));
    EXPECT_EQ(essay.meta()->lockedDuration(), 2700.0);
    EXPECT_EQ(essay.meta()->heldLockLength(), 2700.0);
    EXPECT_EQ(longer->duration(), 2700.0) << "the block keeps its length where it lands";

    // The block now stands at 11:00, so neither 12:00 nor 16:30 finds one, and the length from the
    // earlier lock must not stay behind.
    ASSERT_TRUE(arch.lockToTimeOnDrop("essay", tuesday(16, 30), tuesday(12)));
    EXPECT_EQ(essay.meta()->lockedDuration(), std::nullopt) << "no block at the lock: the day's share goes there";

    ASSERT_TRUE(arch.lockToTimeOnDrop("essay", tuesday(9), tuesday(9)));
    EXPECT_EQ(essay.meta()->lockedDuration(), 1800.0);
    arch.suspendLock("essay");
    EXPECT_EQ(essay.meta()->lockedStartTime(), std::nullopt);
    EXPECT_EQ(essay.meta()->lockedDuration(), std::nullopt);
    EXPECT_EQ(essay.meta()->heldLockLength(), std::nullopt);
}
