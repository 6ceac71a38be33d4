/*
 * Covers how a finished sitting is judged, placed among its task's blocks of the day, and stored.
 * Two table-driven tests call the free functions sittingOutcome, sittingWallSeconds and
 * sittingChainPosition directly. The last one drives classifySessionOutcome on the state object
 * and reads the resulting SittingRecord values from the store, which has to be opened first for
 * anything to be recorded.
 */
#include "ArchHarness.h"

#include "model/SittingRecord.h"
#include "state/SessionOutcome.h"

#include <gtest/gtest.h>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

// The minute is inclusive on both sides: for a plan of 1800 seconds, 1740 to 1860 ran to the
// planned end, 1739 stopped early and 1861 ran past. Completing the task outranks any wall time,
// and a plan of zero, below zero or NaN gives unknown.
TEST(SittingOutcome, WallTimeAgainstThePlanWithAMinuteEitherWay)
{
    struct Case {
        double planned;
        double wall;
        bool completedTask;
        QLatin1StringView expected;
    };
    const Case cases[] = {
        {1800, 1860, false, SittingOutcome::ranToPlannedEnd},
        {1800, 1861, false, SittingOutcome::ranPast},
        {1800, 1740, false, SittingOutcome::ranToPlannedEnd},
        {1800, 1739, false, SittingOutcome::stoppedEarly},
        {1800, 99999, true, SittingOutcome::completedTask},
        {0, 1800, false, SittingOutcome::unknown},
        {-60, 0, false, SittingOutcome::unknown},
        {std::nan(""), 1800, false, SittingOutcome::unknown},
        {1800, sittingWallSeconds(berlin(2025, 3, 10, 10), berlin(2025, 3, 10, 9)), false, SittingOutcome::stoppedEarly},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.planned << " planned, " << c.wall << " wall");
        EXPECT_EQ(sittingOutcome(c.planned, c.wall, c.completedTask), c.expected);
    }
    // An end before the start counts as no time at all, not as negative time. That is why the same
    // pair in the table is judged as stopped early.
    EXPECT_EQ(sittingWallSeconds(berlin(2025, 3, 10, 10), berlin(2025, 3, 10, 9)), 0.0);
}

TEST(SittingOutcome, TheChainIsTheTasksWorkBlocksOfThatDayEachOnce)
{
    const auto block = [](const char* task, int day, int hour) { return ArchHarness::block(QString::fromLatin1(task), berlin(2025, 3, day, hour), 1800); };
    const ScheduledBlockRef nine = block("t", 10, 9);
    const ScheduledBlockRef eleven = block("t", 10, 11);
    const ScheduledBlockRef two = block("t", 10, 14);
    ScheduledBlockRef pause = block("t", 10, 12);
    pause->isBreak = true;
    ScheduledBlockRef practice = block("t", 10, 13);
    practice->isHabitBlock = true;
    ScheduledBlockRef intent = block("t", 10, 10);
    intent->intentBlockID = QStringLiteral("i");
    const ScheduledBlockRef tomorrow = block("t", 11, 8);
    const ScheduledBlockRef otherTask = block("u", 10, 8);
    const ScheduledBlockRef alone = block("t", 12, 9);
    // Decides which blocks share a day, so the candidates need not be filtered by date beforehand.
    const platform::Calendar calendar = test::calendarIn(test::kZone);

    struct Case {
        const char* name;
        const ScheduledBlock* block;
        std::vector<const ScheduledBlock*> candidates;
        // Zero-based index first, then the length of the chain.
        SittingChainPosition expected;
    };
    // Candidates come in any order and are ranked by start: "eleven" is second of 9:00, 11:00 and
    // 14:00, hence {1, 3}. The block itself counts even when it is missing from the candidates, so
    // "alone" gives {0, 1}. A break gets index 0 beside the count of the real work blocks, {0, 2}.
    const std::vector<Case> cases = {
        {"middle of three; breaks, practices, intents, other days and tasks left out",
         eleven.get(),
         {two.get(), pause.get(), practice.get(), intent.get(), tomorrow.get(), otherTask.get(), nine.get(), eleven.get()},
         {1, 3}},
        {"a block in the plan and its sealed day counts once", two.get(), {nine.get(), two.get(), nine.get(), two.get()}, {1, 2}},
        {"the only block", alone.get(), {}, {0, 1}},
        {"a block that is no work block has no place", pause.get(), {nine.get(), eleven.get()}, {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sittingChainPosition(*c.block, c.candidates, calendar), c.expected);
    }
}

TEST(SittingOutcome, TheStateObjectStoresOneRecordPerSitting)
{
    ArchHarness h(berlin(2025, 3, 10, 12));
    MirnArch& arch = *h.arch;
    const ScheduledBlockRef morning = ArchHarness::block(QStringLiteral("t"), berlin(2025, 3, 10, 9), 1800);
    const ScheduledBlockRef noon = ArchHarness::block(QStringLiteral("t"), berlin(2025, 3, 10, 11), 1800);
    noon->cognitiveLoad = 0.8;
    // "noon" is put in both the plan and the sealed day, "morning" only among today's completed
    // blocks. The chain of 2 expected below needs all three sources merged, with "noon" counted
    // once.
    arch.setGhostBlocks({noon});
    arch.sealedSchedules[berlin(2025, 3, 10)] = {noon};
    arch.setCompletedTodayBlocks({morning});

    // The same call is made again after the store is opened; only that second one may leave a
    // record.
    arch.classifySessionOutcome(*noon, berlin(2025, 3, 10, 11), berlin(2025, 3, 10, 11, 40), false, false, 2000);
    platform::ModelContext& context = h.openStore();
    // 11:00 to 11:40 is 2400 seconds of wall time against 1800 planned, past the minute's
    // tolerance, so the outcome is ranPast.
    arch.classifySessionOutcome(*noon, berlin(2025, 3, 10, 11), berlin(2025, 3, 10, 11, 40), false, false, 2000);
    // The end lies before the start and the active time is negative; both are stored as 0.
    arch.classifySessionOutcome(*morning, berlin(2025, 3, 10, 9, 10), berlin(2025, 3, 10, 9), true, true, -5);

    const auto records = context.fetch<SittingRecord>();
    ASSERT_EQ(records.size(), 2u) << "nothing is recorded before the store is open";
    // The records are told apart by provenance, so the test does not depend on the order of the
    // fetch.
    const auto measured = records[0]->provenanceRaw() == QStringLiteral("measured") ? records[0] : records[1];
    const auto inferred = records[0] == measured ? records[1] : records[0];
    EXPECT_EQ(measured->taskID(), QStringLiteral("t"));
    EXPECT_EQ(measured->blockID(), noon->id().toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(measured->plannedSeconds(), 1800);
    EXPECT_EQ(measured->wallSeconds(), 2400);
    EXPECT_EQ(measured->activeSeconds(), 2000);
    EXPECT_EQ(measured->cognitiveLoad(), 0.8);
    EXPECT_EQ(measured->outcomeRaw(), QStringLiteral("ranPast"));
    EXPECT_EQ(measured->chainIndex(), 1);
    EXPECT_EQ(measured->chainCount(), 2);
    EXPECT_EQ(inferred->provenanceRaw(), QStringLiteral("inferred"));
    EXPECT_EQ(inferred->outcomeRaw(), QStringLiteral("completedTask"));
    EXPECT_EQ(inferred->wallSeconds(), 0);
    EXPECT_EQ(inferred->activeSeconds(), 0);
    // "morning" was given no load of its own, so its record falls back to the middle value.
    EXPECT_EQ(inferred->cognitiveLoad(), 0.5);
    EXPECT_EQ(inferred->chainIndex(), 0);
    EXPECT_NE(measured->id(), inferred->id());
}
