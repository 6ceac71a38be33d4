/*
 * Covers putting a task aside for a single day: when that is allowed, how it trades places with a
 * lock on the same day, and what planners then see. setAside, undoSetAside and clearSetAside
 * change setAsideByDay in memory and its encoded copy in the defaults, while a separate dictionary
 * of ties remembers which released lock an undo should bring back. The reading methods check due
 * dates again, so an entry can be stored and yet have no effect.
 */
#include "state/ArchHarness.h"
#include "state/DayKeyedSets.h"

#include <gtest/gtest.h>

using namespace mirn;
using platform::Date;
using test::berlin;

namespace {

const QString kAside = QString::fromLatin1(MirnArch::setAsideByDayKey);
const QString kAsideTies = QString::fromLatin1(MirnArch::asideTiesKey);

using DayMap = std::map<QString, std::set<QString>>;

class SetAsideTest : public ::testing::Test {
protected:
    // Wednesday 4 March 2026, 10:00; tomorrow is Thursday.
    test::ArchHarness h{berlin(2026, 3, 4, 10)};
    // Bound to the harness's object, so `h` has to stay declared above it: members are initialised
    // in order of declaration.
    MirnArch& arch = *h.arch;
    const Date tomorrow = berlin(2026, 3, 5);
};

}  // namespace

// The comparison is by day, not by time. A task due on 5 March at 17:00 can be set aside on the
// evening of the 4th, but not on the 5th or later.
TEST_F(SetAsideTest, ATaskCanBeSetAsideOnlyOnDaysBeforeItsDueDay)
{
    auto noDate = test::reminder("loose");
    auto unformable = test::reminder("odd");
    // Empty components form no date, so this task is treated like one without a due date.
    unformable->dueDateComponents = platform::DueDateComponents{};
    arch.setUnifiedTasks({test::ArchHarness::task("due", 1800, berlin(2026, 3, 5, 17)), UnifiedTask(noDate), UnifiedTask(unformable)});

    EXPECT_FALSE(arch.canSetAside("due", tomorrow));
    EXPECT_FALSE(arch.canSetAside("due", berlin(2026, 3, 6)));
    EXPECT_TRUE(arch.canSetAside("due", berlin(2026, 3, 4, 20)));
    EXPECT_TRUE(arch.canSetAside("loose", tomorrow));
    EXPECT_TRUE(arch.canSetAside("odd", tomorrow));
    EXPECT_TRUE(arch.canSetAside("unknown", tomorrow));

    EXPECT_FALSE(arch.setAside("due", tomorrow));
    EXPECT_TRUE(arch.setAsideByDay.empty());
    // A refusal leaves no trace: nothing in memory and no key written.
    EXPECT_FALSE(h.defaults.data(kAside));
}

TEST_F(SetAsideTest, ASetAsideMadeImpossibleByANewDueDateIsIgnoredButKept)
{
    const Date friday = berlin(2026, 3, 6);
    arch.setUnifiedTasks({test::ArchHarness::task("T", 1800, berlin(2026, 3, 9, 17))});
    ASSERT_TRUE(arch.setAside("T", friday));
    EXPECT_EQ(arch.setAsideIDs(friday), std::set<QString>{"T"});

    // The due date moves from the 9th to the 5th, so setting the task aside on Friday the 6th is
    // no longer possible. Both reading methods hide the entry, while the map itself keeps it.
    arch.setUnifiedTasks({test::ArchHarness::task("T", 1800, berlin(2026, 3, 5, 17))});
    EXPECT_TRUE(arch.setAsideIDs(friday).empty());
    EXPECT_TRUE(arch.setAsideDaysByTask().empty());
    EXPECT_EQ(arch.setAsideByDay, (DayMap{{"2026-03-06", {"T"}}}));
}

// A tie is recorded only when the lock is on the very day being set aside. "T" is locked on the
// 5th, so that lock is released and tied; "U" is locked on the 6th and keeps its lock.
TEST_F(SetAsideTest, SettingAsideReleasesThatDaysLockAndUndoingBringsItBack)
{
    arch.lockTasks({"T"}, tomorrow);
    arch.lockTasks({"U"}, berlin(2026, 3, 6));

    ASSERT_TRUE(arch.setAside("T", tomorrow));
    ASSERT_TRUE(arch.setAside("U", tomorrow));
    EXPECT_TRUE(arch.lockedIDs(tomorrow).empty());
    // A lock on another day is neither tied nor released.
    EXPECT_EQ(arch.lockedIDs(berlin(2026, 3, 6)), std::set<QString>{"U"});
    EXPECT_EQ(*h.defaults.dictionary(kAsideTies), (QVariantMap{{"T", QStringLiteral("2026-03-05")}}));
    EXPECT_EQ(decodeDayKeyedSets(*h.defaults.data(kAside)), (DayMap{{"2026-03-05", {"T", "U"}}}));

    arch.undoSetAside("T", tomorrow);
    EXPECT_EQ(arch.lockedIDs(tomorrow), std::set<QString>{"T"});
    EXPECT_TRUE(h.defaults.dictionary(kAsideTies)->isEmpty());
    EXPECT_EQ(arch.setAsideByDay, (DayMap{{"2026-03-05", {"U"}}}));
}

TEST_F(SetAsideTest, UndoingAfterTheDayHasPassedRemovesTheTieWithoutLocking)
{
    arch.lockTasks({"T"}, tomorrow);
    ASSERT_TRUE(arch.setAside("T", tomorrow));
    // The set-aside day, the 5th, is now over. Undo still clears the entry and its tie, but locks
    // nothing onto a past day.
    h.clock.setNow(berlin(2026, 3, 6, 9));
    arch.undoSetAside("T", tomorrow);
    EXPECT_TRUE(arch.lockedByDay.empty());
    EXPECT_TRUE(h.defaults.dictionary(kAsideTies)->isEmpty());
    EXPECT_TRUE(arch.setAsideByDay.empty());
}

TEST_F(SetAsideTest, ClearingForgetsTheTieAndWritesOnlyWhenSomethingWasSetAside)
{
    // A tie with no set-aside behind it. Clearing removes the tie, and since no day held the task,
    // the set-aside key is not written.
    h.defaults.set(kAsideTies, QVariantMap{{"T", QStringLiteral("2026-03-05")}});
    arch.clearSetAside("T");
    EXPECT_TRUE(h.defaults.dictionary(kAsideTies)->isEmpty());
    EXPECT_FALSE(h.defaults.data(kAside));

    arch.setAside("T", tomorrow);
    arch.setAside("T", berlin(2026, 3, 6));
    arch.setAside("V", berlin(2026, 3, 6));
    arch.clearSetAside("T");
    // "T" is gone from both days. The 5th held nothing else, so its key disappears instead of
    // staying with an empty set.
    EXPECT_EQ(arch.setAsideByDay, (DayMap{{"2026-03-06", {"V"}}}));
    EXPECT_EQ(decodeDayKeyedSets(*h.defaults.data(kAside)), arch.setAsideByDay);
}

TEST_F(SetAsideTest, TheFilterDropsOnlyOpenTaskWorkOnTheSetAsideDay)
{
    ASSERT_TRUE(arch.setAside("T", tomorrow));
    // Every block belongs to "T", so the filter can tell them apart only by day and kind.
    auto block = [](Date start) { return test::ArchHarness::block("T", start, 1800); };
    auto open = block(berlin(2026, 3, 5, 9));
    auto otherDay = block(berlin(2026, 3, 6, 9));
    auto done = block(berlin(2026, 3, 5, 10));
    done->isCompleted = true;
    auto practice = block(berlin(2026, 3, 5, 11));
    practice->isHabitBlock = true;
    auto recovery = block(berlin(2026, 3, 5, 12));
    recovery->isActiveRecovery = true;
    auto intent = block(berlin(2026, 3, 5, 13));
    intent->intentBlockID = QStringLiteral("I");
    auto event = block(berlin(2026, 3, 5, 14));
    event->isCalendarEvent = true;

    // Only `open` may go. Each of the others on that day is exempt for one reason alone, and the
    // order of what is kept must not change.
    const auto kept = arch.filterSetAside({open, otherDay, done, practice, recovery, intent, event});
    EXPECT_EQ(kept, (std::vector<ScheduledBlockRef>{otherDay, done, practice, recovery, intent, event}));
}

TEST_F(SetAsideTest, LaunchDropsPastDaysButLeavesTheStoredValueAlone)
{
    // Today is the 4th, so the 3rd is past and is dropped from memory; today's own entry stays.
    const QByteArray stored = encodeDayKeyedSets({{"2026-03-03", {"old"}}, {"2026-3-5", {"T"}}, {"2026-03-04", {"U"}}});
    h.defaults.setData(kAside, stored);
    arch.restoreSetAsideByDay();
    EXPECT_EQ(arch.setAsideByDay, (DayMap{{"2026-03-04", {"U"}}, {"2026-3-5", {"T"}}}));
    EXPECT_EQ(h.defaults.data(kAside), stored);
    // A key written loosely still names its day for the planners.
    EXPECT_EQ(arch.setAsideDaysByTask().at("T"), std::set<Date>{tomorrow});

    // Valid JSON of the wrong shape. It restores as nothing and replaces what the previous restore
    // left in memory.
    h.defaults.setData(kAside, "[]");
    arch.restoreSetAsideByDay();
    EXPECT_TRUE(arch.setAsideByDay.empty());
}
