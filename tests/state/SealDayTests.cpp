/*
 * Tests what sealing a day does to the stored days, the plan and the task marks, with the clock at
 * 7:00 on 10 March 2026, so the 10th is today and the 11th tomorrow. sealDay writes copies of the
 * given blocks into sealedSchedules under the start of the day and puts the given blocks
 * themselves into the plan. Further tests reseal days, insert and remove blocks, and follow how
 * locks, hand-added tasks and set-aside tasks affect one another. Within a test the order of calls
 * matters, because marks and locks left by one call feed the next.
 */
#include "state/ArchHarness.h"

#include "platform/Logger.h"

namespace mirn::test {
namespace {

using platform::Date;

class SealDay : public ::testing::Test {
protected:
    SealDay() : h(berlin(2026, 3, 10, 7)) {}

    static ScheduledBlockRef at(const char* task, int day, int hour, int minute = 0, double seconds = 3600)
    {
        return ArchHarness::block(QString::fromLatin1(task), berlin(2026, 3, day, hour, minute), seconds);
    }
    // Indexing adds an empty entry for a day that has none, so a check that a day is unsealed has
    // to ask sealedSchedules.contains, and must do so before this is called for that day.
    std::vector<ScheduledBlockRef>& sealed(int day) { return h.arch->sealedSchedules[berlin(2026, 3, day)]; }
    QStringList ghostText() const
    {
        // Gives task@day/hour in plan order, such as "A@10/9". Minutes are dropped, so a start at
        // 9:00:30 reads like 9:00.
        QStringList text;
        for (const ScheduledBlockRef& block : h.arch->ghostBlocks())
            text.append(block->taskID() + "@" + QString::number(calendarIn(kZone).day(block->scheduledTime())) + "/"
                        + QString::number(calendarIn(kZone).hour(block->scheduledTime())));
        return text;
    }

    ArchHarness h;
};

TEST_F(SealDay, TodayIsStoredAsCopiesAndOnlyItsOwnGhostBlocksAreReplaced)
{
    // 23:00 plus 5400 seconds ends at 0:30 on the 10th. A block belongs to the day it starts in,
    // so this one survives the seal, as does the one at midnight on the 11th.
    const ScheduledBlockRef lateYesterday = at("Y", 9, 23, 0, 5400);  // runs into today
    const ScheduledBlockRef oldToday = at("O", 10, 15);
    const ScheduledBlockRef nextMidnight = at("N", 11, 0);
    h.arch->setGhostBlocks({lateYesterday, oldToday, nextMidnight});

    const ScheduledBlockRef a = at("A", 10, 9, 0, 1800);
    // The extra 30 seconds show that the copy keeps the exact start while the log gives whole
    // minutes of the day: 9:00:30 becomes 540 and 13:15 becomes 795.
    a->setScheduledTime(a->scheduledTime() + 30);  // 09:00:30
    const ScheduledBlockRef b = at("B", 10, 13, 15);
    b->isMustDo = true;
    h.arch->setMustDoTaskIDs({QStringLiteral("elsewhere")});
    platform::LogCapture log;
    h.arch->sealDay({a, b}, berlin(2026, 3, 10, 18), std::nullopt, true);

    ASSERT_EQ(sealed(10).size(), 2u);
    EXPECT_NE(sealed(10)[0], a) << "the sealed day holds copies";
    EXPECT_NE(sealed(10)[0]->id(), a->id());
    EXPECT_EQ(sealed(10)[0]->scheduledTime(), a->scheduledTime());
    EXPECT_EQ(ghostText().join(',').toStdString(), "Y@9/23,A@10/9,B@10/13,N@11/0")
        << "a neighbour day's block stays with its own day, the day's old plan goes";
    EXPECT_EQ(h.arch->ghostBlocks()[1], a) << "the plan holds the caller's blocks";
    EXPECT_TRUE(log.contains("seal-write: n=2 mins=540,795"));
    EXPECT_EQ(h.arch->mustDoTaskIDs(), std::set<QString>{QStringLiteral("B")}) << "today's seal replaces the marks";
    EXPECT_TRUE(h.defaults.data(QString::fromLatin1(MirnArch::sealedSchedulesKey)));

    // Later edits of the caller's blocks do not reach the sealed day.
    a->setScheduledTime(berlin(2026, 3, 10, 16));
    EXPECT_EQ(sealed(10)[0]->scheduledTime(), berlin(2026, 3, 10, 9) + 30);

    // An empty day is sealed as empty and empties its plan.
    h.arch->sealDay({}, berlin(2026, 3, 10), std::nullopt, true);
    EXPECT_TRUE(sealed(10).empty());
    EXPECT_EQ(ghostText().join(',').toStdString(), "Y@9/23,N@11/0");
    EXPECT_TRUE(log.contains("seal-write: n=0 mins="));
}

TEST_F(SealDay, TomorrowsMarksFollowTheLockedInSet)
{
    struct Case {
        const char* name;
        std::optional<std::set<QString>> lockedIn;
        std::set<QString> lockedInBefore;
        bool clearing;
        int day;
        bool mustA, mustB;               // flags after the seal (B comes in flagged)
        std::set<QString> mustDo;        // the marks after
        std::set<QString> lockedInAfter;
    };
    const std::set<QString> none;
    const std::set<QString> previous{QStringLiteral("P")};
    // For tomorrow the given set decides, or the locked-in set when none is given: A gains the
    // flag and B loses its own. With nothing locked in, the blocks' flags count and B is marked.
    // Sealing today goes by the flags even though a set is passed, and keeps the locked-in set
    // even with clearing on. Sealing the 12th changes neither flags nor marks, so P stays.
    const Case cases[] = {
        {"given set", std::set<QString>{"A"}, {}, false, 11, true, false, {"A"}, {}},
        {"locked-in set, cleared", std::nullopt, {"A"}, true, 11, true, false, {"A"}, {}},
        {"locked-in set, kept", std::nullopt, {"A"}, false, 11, true, false, {"A"}, {"A"}},
        {"nothing locked in", std::nullopt, {}, true, 11, false, true, {"B"}, {}},
        {"today keeps the locked-in set", std::set<QString>{"A"}, {"A"}, true, 10, false, true, {"B"}, {"A"}},
        {"a later day leaves the marks", std::set<QString>{"A"}, {}, true, 12, false, true, previous, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        h.arch->setMustDoTaskIDs(previous);
        h.arch->setLockedInForTomorrow(c.lockedInBefore);
        const ScheduledBlockRef a = at("A", c.day, 9);
        const ScheduledBlockRef b = at("B", c.day, 11);
        b->isMustDo = true;
        // A flagged break between A and B. Its ID must not turn up among the marks, and it puts B
        // at index 2 of the sealed day.
        auto breakBlock = ArchHarness::block(ScheduledBlock::kBreakTaskID, berlin(2026, 3, c.day, 10), 900);
        breakBlock->isBreak = true;
        breakBlock->isMustDo = true;
        h.arch->sealDay({a, breakBlock, b}, berlin(2026, 3, c.day, 12), c.lockedIn, c.clearing);
        EXPECT_EQ(sealed(c.day)[0]->isMustDo, c.mustA);
        EXPECT_EQ(sealed(c.day)[2]->isMustDo, c.mustB);
        EXPECT_EQ(h.arch->mustDoTaskIDs(), c.mustDo);
        EXPECT_EQ(h.arch->lockedInForTomorrow(), c.lockedInAfter);
    }
}

TEST_F(SealDay, SetAsideWorkIsNeitherSealedNorPlanned)
{
    ASSERT_TRUE(h.arch->setAside(QStringLiteral("A"), berlin(2026, 3, 11)));
    const ScheduledBlockRef open = at("A", 11, 9);
    const ScheduledBlockRef done = at("A", 11, 7);
    done->isCompleted = true;
    // A's open block is dropped because of the set-aside made before the seal, while its completed
    // block stays in both the sealed day and the plan.
    h.arch->sealDay({done, open, at("B", 11, 11)}, berlin(2026, 3, 11), std::nullopt, true);
    ASSERT_EQ(sealed(11).size(), 2u);
    EXPECT_TRUE(sealed(11)[0]->isCompleted);
    EXPECT_EQ(sealed(11)[1]->taskID(), "B");
    EXPECT_EQ(ghostText().join(',').toStdString(), "A@11/7,B@11/11");
    EXPECT_EQ(h.arch->sealedTaskIDs(berlin(2026, 3, 11, 15)), std::set<QString>{QStringLiteral("B")});
}

TEST_F(SealDay, ResealingInsertingAndRemovingNeverSealANewDay)
{
    h.arch->sealDay({at("A", 11, 9)}, berlin(2026, 3, 11), std::nullopt, false);
    h.arch->sealDay({at("B", 12, 9)}, berlin(2026, 3, 12), std::nullopt, false);
    platform::LogCapture log;

    // A drag moved A to the 13th (not sealed) and B within the 12th.
    h.arch->resealDays({berlin(2026, 3, 11), berlin(2026, 3, 12), berlin(2026, 3, 13)}, {at("A", 13, 9), at("B", 12, 14)});
    EXPECT_TRUE(sealed(11).empty()) << "a sealed day whose blocks all left is sealed empty";
    ASSERT_EQ(sealed(12).size(), 1u);
    EXPECT_EQ(sealed(12)[0]->scheduledTime(), berlin(2026, 3, 12, 14));
    EXPECT_FALSE(h.arch->sealedSchedules.contains(berlin(2026, 3, 13)));
    EXPECT_TRUE(log.contains("seal-resync: days=2"));

    const ScheduledBlockRef pushed = at("C", 12, 8);
    // Returns the copies it stored, which the caller needs to undo the insertion. C goes in at
    // 8:00 ahead of B at 14:00; D is left out.
    const std::vector<ScheduledBlockRef> inserted = h.arch->insertPushedBlocks({pushed, at("D", 13, 8)});
    ASSERT_EQ(inserted.size(), 1u) << "a day that is not sealed takes nothing";
    EXPECT_TRUE(log.contains("seal-insert-pushed: blocks=1"));
    EXPECT_EQ(sealed(12).front(), inserted[0]) << "kept in start order";

    h.arch->removePushedBlocks({pushed});
    EXPECT_EQ(sealed(12).size(), 2u) << "only the inserted copies themselves are removed";
    h.arch->removePushedBlocks(inserted);
    EXPECT_EQ(sealed(12).size(), 1u);
}

TEST_F(SealDay, TheEveningsSealLocksItsTasksUnlessLockedElsewhere)
{
    const Date tomorrow = berlin(2026, 3, 11);
    const Date thursday = berlin(2026, 3, 12);
    // Both tasks start out locked to the 12th, but H alone is then chosen by hand for tomorrow. H
    // therefore ends up locked on the 11th while T keeps its lock, although both are in the sealed
    // plan.
    h.arch->lockTasks({QStringLiteral("T"), QStringLiteral("H")}, thursday);
    h.arch->toggleTomorrowByHand(QStringLiteral("H"));
    h.arch->toggleTomorrowByHand(QStringLiteral("X"));
    h.arch->toggleTomorrowByHand(QStringLiteral("X"));  // taken back out
    EXPECT_EQ(h.arch->lockedInForTomorrow(), std::set<QString>{QStringLiteral("H")});
    EXPECT_EQ(h.arch->tasksAddedByHandForTomorrow, std::set<QString>{QStringLiteral("H")});

    auto practice = at("habit-P", 11, 7);
    practice->isHabitBlock = true;
    auto done = at("D", 11, 8);
    done->isCompleted = true;
    // Neither the practice block nor the completed one ends up locked. The seal also uses up the
    // hand-added tasks, their day and the locked-in set, so they do not carry over.
    h.arch->sealHandPlannedDay({practice, done, at("T", 11, 9), at("H", 11, 11), at("N", 11, 13)}, tomorrow,
                               std::set<QString>{"T", "H", "N"}, true);
    EXPECT_EQ(h.arch->lockedIDs(tomorrow), (std::set<QString>{"H", "N"}));
    EXPECT_EQ(h.arch->lockedIDs(thursday), std::set<QString>{QStringLiteral("T")}) << "a lock elsewhere wins";
    EXPECT_TRUE(h.arch->tasksAddedByHandForTomorrow.empty());
    EXPECT_EQ(h.arch->tasksAddedByHandDay, std::nullopt);
    EXPECT_TRUE(h.arch->lockedInForTomorrow().empty());

    // The time of day is lost: 21:30 reads back as midnight of the 11th.
    h.arch->setExplicitlyLockedPlanDay(berlin(2026, 3, 11, 21, 30));
    EXPECT_EQ(h.arch->explicitlyLockedPlanDay(), tomorrow);
    // Stored text that is not a day key reads as no day. Setting nullopt below removes the entry
    // itself.
    h.defaults.setString(QString::fromLatin1(MirnArch::kExplicitlyLockedPlanDayKey), QStringLiteral("tomorrow"));
    EXPECT_EQ(h.arch->explicitlyLockedPlanDay(), std::nullopt);
    h.arch->setExplicitlyLockedPlanDay(std::nullopt);
    EXPECT_FALSE(h.defaults.string(QString::fromLatin1(MirnArch::kExplicitlyLockedPlanDayKey)));
}

TEST_F(SealDay, TomorrowsChoiceSetsAsideOrTakesBack)
{
    const Date tomorrow = berlin(2026, 3, 11);
    h.arch->setUnifiedTasks({ArchHarness::task("F", 1800), ArchHarness::task("D", 1800, berlin(2026, 3, 11, 12))});
    h.arch->lockTasks({QStringLiteral("F")}, tomorrow);

    h.arch->toggleTomorrowChoice(QStringLiteral("D"));
    EXPECT_TRUE(h.arch->setAsideForTomorrow().empty()) << "due tomorrow: it cannot be set aside";

    // Moves F from locked to set aside, in tomorrow's set as well as in the record kept by day.
    // The second toggle reverses both and also puts F into the locked-in set.
    h.arch->toggleTomorrowChoice(QStringLiteral("F"));
    EXPECT_EQ(h.arch->setAsideForTomorrow(), std::set<QString>{QStringLiteral("F")});
    EXPECT_EQ(h.arch->setAsideIDs(tomorrow), std::set<QString>{QStringLiteral("F")});
    EXPECT_TRUE(h.arch->lockedIDs(tomorrow).empty()) << "the set-aside releases the lock";

    h.arch->toggleTomorrowChoice(QStringLiteral("F"));
    EXPECT_TRUE(h.arch->setAsideForTomorrow().empty());
    EXPECT_TRUE(h.arch->setAsideIDs(tomorrow).empty());
    EXPECT_EQ(h.arch->lockedIDs(tomorrow), std::set<QString>{QStringLiteral("F")}) << "taking it back restores the lock";
    EXPECT_EQ(h.arch->lockedInForTomorrow(), std::set<QString>{QStringLiteral("F")});
    // Removes the IDs of the second argument and keeps the order and repeats of the first.
    EXPECT_EQ(MirnArch::orderedIDs({"a", "b", "a", "c"}, {"b"}), (std::vector<QString>{"a", "a", "c"}));
}

}  // namespace
}  // namespace mirn::test
