/*
 * Checks the locks that hold tasks to days, kept in memory as day keys with sets of task ids and
 * mirrored in the defaults store. Locking, unlocking, launch, the one-time migration and the
 * rollover each have to leave both copies equal, so the tests compare them after a change. Ties,
 * kept in two dictionaries of their own, remember the day of a lock that was lifted so that it can
 * return. The clock stands at 4 March 2026, 10:00, which decides what counts as past.
 */
#include "state/ArchHarness.h"
#include "state/DayKeyedSets.h"

#include <gtest/gtest.h>

using namespace mirn;
using platform::Date;
using test::berlin;

namespace {

const QString kLocks = QString::fromLatin1(MirnArch::lockedByDayKey);
const QString kDoneTies = QString::fromLatin1(MirnArch::doneTiesKey);
const QString kAsideTies = QString::fromLatin1(MirnArch::asideTiesKey);
const QString kMigrated = QString::fromLatin1(MirnArch::lockedByDayMigratedKey);

using Locks = std::map<QString, std::set<QString>>;

class DayLocksTest : public ::testing::Test {
protected:
    // Missing and undecodable data both read as no locks here, so a test that must know whether
    // anything was written looks at the raw data instead.
    Locks storedLocks() const { return decodeDayKeyedSets(h.defaults.data(kLocks).value_or(QByteArray())).value_or(Locks{}); }

    test::ArchHarness h{berlin(2026, 3, 4, 10)};
    MirnArch& arch = *h.arch;
};

}  // namespace

TEST_F(DayLocksTest, LockingMovesATaskToItsNewDayAndUnlockingTouchesOnlyWhatItNames)
{
    // The hour plays no part: 15:00 on the 5th is stored under "2026-03-05". Locking "A" again on
    // the 6th takes it off the 5th, so a task sits on one day at a time.
    arch.lockTasks({"A", "B"}, berlin(2026, 3, 5, 15));
    arch.lockTasks({"A"}, berlin(2026, 3, 6));
    const Locks expected{{"2026-03-05", {"B"}}, {"2026-03-06", {"A"}}};
    EXPECT_EQ(arch.lockedByDay, expected);
    EXPECT_EQ(storedLocks(), expected);
    EXPECT_EQ(arch.lockedDay("A"), berlin(2026, 3, 6));
    EXPECT_EQ(arch.lockEntries("B"), (Locks{{"2026-03-05", {"B"}}}));

    // A day without the task's lock: nothing changes and nothing is written.
    h.defaults.remove(kLocks);
    arch.unlockTask("A", berlin(2026, 3, 5));
    EXPECT_FALSE(h.defaults.data(kLocks));
    // Without a day the lock is lifted wherever it is, and the 6th, now without locks, loses its
    // entry.
    arch.unlockTask("A");
    EXPECT_EQ(arch.lockedByDay, (Locks{{"2026-03-05", {"B"}}}));
    EXPECT_EQ(storedLocks(), arch.lockedByDay);
    EXPECT_FALSE(arch.lockedDay("A"));

    // An empty lock keeps its day, here and stored; the next launch drops it.
    arch.lockTasks({}, berlin(2026, 3, 9));
    EXPECT_TRUE(storedLocks().contains("2026-03-09"));
    // Marks the migration as done, so the relaunch reads the stored locks instead of deriving them
    // from sealed days.
    h.defaults.setBool(kMigrated, true);
    MirnArch relaunched(h.servicesIn([] { return test::calendarIn(test::kZone); }));
    relaunched.restoreLockedByDay();
    EXPECT_EQ(relaunched.lockedByDay, (Locks{{"2026-03-05", {"B"}}}));
    EXPECT_EQ(storedLocks(), relaunched.lockedByDay);
}

TEST_F(DayLocksTest, ALockTieBringsTheLockBackOnlyForItsOwnDayAndNotWhenPast)
{
    // A task without a lock has no day to remember, so not even an empty dictionary is created.
    arch.recordLockTie("free", kDoneTies);
    EXPECT_FALSE(h.defaults.dictionary(kDoneTies));

    arch.lockTasks({"A"}, berlin(2026, 3, 6));
    // Recorded before the unlock, because the tie takes its day from the lock still in place.
    arch.recordLockTie("A", kAsideTies);
    arch.unlockTask("A");
    // The wrong day neither locks nor uses up the tie, so the matching call further down can still
    // succeed.
    arch.restoreLockTie("A", kAsideTies, QStringLiteral("2026-03-07"));
    EXPECT_TRUE(arch.lockedByDay.empty());
    EXPECT_EQ(h.defaults.dictionary(kAsideTies)->value("A").toString(), QStringLiteral("2026-03-06"));

    arch.restoreLockTie("A", kAsideTies, QStringLiteral("2026-03-06"));
    EXPECT_EQ(arch.lockedIDs(berlin(2026, 3, 6)), std::set<QString>{"A"});
    EXPECT_TRUE(h.defaults.dictionary(kAsideTies)->isEmpty());

    // A tie of a past day is consumed without locking.
    h.defaults.set(kDoneTies, QVariantMap{{"B", QStringLiteral("2026-03-03")}, {"C", QStringLiteral("junk")}});
    arch.restoreLockTie("B", kDoneTies);
    arch.restoreLockTie("C", kDoneTies);
    EXPECT_TRUE(arch.lockedIDs(berlin(2026, 3, 3)).empty());
    EXPECT_TRUE(h.defaults.dictionary(kDoneTies)->isEmpty());

    // A dictionary holding anything but text is no ties at all.
    h.defaults.set(kDoneTies, QVariantMap{{"D", QStringLiteral("2026-03-08")}, {"E", 3}});
    arch.restoreLockTie("D", kDoneTies);
    EXPECT_TRUE(arch.lockedIDs(berlin(2026, 3, 8)).empty());
}

TEST_F(DayLocksTest, LaunchKeepsEachTaskOnItsEarliestFutureDayAndRewritesTheStoreWhenItDiffers)
{
    h.defaults.setBool(kMigrated, true);
    // The 3rd is past and goes. "A" is on the 4th and the 6th and keeps the 4th, since today still
    // counts, which leaves the 6th with "B" alone.
    h.defaults.setData(kLocks, encodeDayKeyedSets({{"2026-03-03", {"old"}}, {"2026-03-04", {"A"}}, {"2026-03-06", {"A", "B"}}}));
    h.defaults.set(kDoneTies, QVariantMap{{"past", QStringLiteral("2026-03-02")}, {"kept", QStringLiteral("2026-03-04")}});
    h.defaults.set(kAsideTies, QVariantMap{{"kept", QStringLiteral("2026-03-05")}});

    arch.restoreLockedByDay();
    const Locks expected{{"2026-03-04", {"A"}}, {"2026-03-06", {"B"}}};
    EXPECT_EQ(arch.lockedByDay, expected);
    EXPECT_EQ(storedLocks(), expected);
    EXPECT_EQ(*h.defaults.dictionary(kDoneTies), (QVariantMap{{"kept", QStringLiteral("2026-03-04")}}));
    EXPECT_FALSE(arch.lockedByDayDiffersFromStore());

    // Undecodable stored locks read as none.
    h.defaults.setData(kLocks, "{\"2026-03-05\": [1]}");
    arch.restoreLockedByDay();
    EXPECT_TRUE(arch.lockedByDay.empty());
}

TEST_F(DayLocksTest, TheOneTimeMigrationLocksOpenTaskWorkOfFutureSealedDays)
{
    // The variants built from this differ from plain task work by one mark each, so each reason
    // for leaving a block out is tested on its own.
    auto block = [](const QString& id, Date start) { return test::ArchHarness::block(id, start, 1800); };
    auto done = block("done", berlin(2026, 3, 5, 9));
    done->isCompleted = true;
    auto pause = block("__break__", berlin(2026, 3, 5, 10));
    pause->isBreak = true;
    auto event = block("event", berlin(2026, 3, 5, 11));
    event->isCalendarEvent = true;
    auto practice = block("practice", berlin(2026, 3, 5, 12));
    practice->isHabitBlock = true;
    auto recovery = block("walk", berlin(2026, 3, 5, 13));
    recovery->isActiveRecovery = true;
    auto intent = block("intent", berlin(2026, 3, 5, 14));
    intent->intentBlockID = QStringLiteral("I-1");
    // Today's block gets no lock, because the migration starts with tomorrow. "A" appears on two
    // days and is locked on the earlier one.
    arch.sealedSchedules = {
        {berlin(2026, 3, 4), {block("today", berlin(2026, 3, 4, 11))}},
        {berlin(2026, 3, 5), {block("A", berlin(2026, 3, 5, 15)), done, pause, event, practice, recovery, intent}},
        {berlin(2026, 3, 6), {block("A", berlin(2026, 3, 6, 9)), block("B", berlin(2026, 3, 6, 10))}},
    };

    arch.restoreLockedByDay();
    const Locks expected{{"2026-03-05", {"A"}}, {"2026-03-06", {"B"}}};
    EXPECT_EQ(arch.lockedByDay, expected);
    EXPECT_EQ(storedLocks(), expected);
    EXPECT_TRUE(h.defaults.boolean(kMigrated));

    // Only once.
    arch.unlockTask("B");
    arch.restoreLockedByDay();
    EXPECT_EQ(arch.lockedByDay, (Locks{{"2026-03-05", {"A"}}}));
}

TEST_F(DayLocksTest, PruningAtRolloverDropsPastLocksAndTies)
{
    arch.lockTasks({"A"}, berlin(2026, 3, 4));
    arch.lockTasks({"B"}, berlin(2026, 3, 5));
    h.defaults.set(kAsideTies, QVariantMap{{"A", QStringLiteral("2026-03-04")}});
    // One minute past midnight makes the 4th a past day, while the lock on the 5th is now today's
    // and stays.
    h.clock.setNow(berlin(2026, 3, 5, 0, 1));
    arch.pruneLockTies();
    EXPECT_EQ(arch.lockedByDay, (Locks{{"2026-03-05", {"B"}}}));
    EXPECT_EQ(storedLocks(), arch.lockedByDay);
    EXPECT_TRUE(h.defaults.dictionary(kAsideTies)->isEmpty());
}

TEST(DayKeyParsing, ReadsThreeNumbersWhateverTheirWidth)
{
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    // A doubled hyphen still gives the day, so empty parts are passed over. Two parts, four parts,
    // no hyphens or a part that is not a number give no day.
    const struct {
        const char* key;
        std::optional<Date> day;
    } cases[] = {
        {"2026-03-04", berlin(2026, 3, 4)},
        {"2026-3-4", berlin(2026, 3, 4)},
        {"2026--03-04", berlin(2026, 3, 4)},
        {"2026-03", std::nullopt},
        {"20260304", std::nullopt},
        {"2026-03-04-01", std::nullopt},
        {"2026-0x-04", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MirnArch::dateForDayKey(QString::fromLatin1(c.key), calendar), c.day) << c.key;
}
