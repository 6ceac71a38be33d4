/*
 * Follows forceRegenerateSchedule from request to finished run. One run may hold several passes:
 * requests made during a pass are folded into one more, and a request too soon after a run waits
 * for a trailing one. An edit of today while the planner is composing raises the edit epoch and
 * makes the pass drop its result. Most tests set the planner to hold its answers, look at the
 * flags in between and then release them one at a time; the others let a pass finish within the
 * call.
 */
#include "ArchHarness.h"

#include "letters/LetterboxStore.h"
#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"

#include <gtest/gtest.h>

#include <functional>

#include <algorithm>

using namespace mirn;
using test::berlin;

namespace {

long regenerationDriverCountOf(const std::vector<QString>& messages, const QString& message)
{
    return std::count(messages.begin(), messages.end(), message);
}

// The work of a plan, without the breaks and breathing room the placer adds around it.
std::vector<ScheduledBlockRef> regenerationDriverWork(const std::vector<ScheduledBlockRef>& blocks)
{
    std::vector<ScheduledBlockRef> work;
    // Published plans can hold more than the tasks' own blocks, so tests that count work have to
    // filter first.
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(work), [](const ScheduledBlockRef& b) { return isWorkBlock(*b); });
    return work;
}

// The block total covers everything published, breaks included, so callers pass the size of the
// unfiltered list. The two zeros hold because these tests add no calendar or habit blocks.
QString regenerationDriverDoneLine(std::size_t blocks)
{
    return QStringLiteral("forceRegenerateSchedule done: %1 blocks (0 cal, 0 habit)").arg(blocks);
}

class RegenerationDriverTest : public ::testing::Test {
protected:
    test::ArchHarness h{berlin(2025, 3, 10, 8)};  // a Monday before the day's window
    MirnArch& arch = *h.arch;

    void SetUp() override
    {
        // The store is opened before the task is set and before a test asks for a pass.
        h.openStore();
        arch.setUnifiedTasks({test::ArchHarness::task("a1b2c3d4e5", 3600)});
    }
};

}  // namespace

TEST_F(RegenerationDriverTest, TheFirstRequestRunsAPassAndReturnsWhenTheRunHasEnded)
{
    platform::LogCapture log;
    bool done = false;
    // With the planner holding, the call returns in the middle of the pass, the only point at
    // which the in-flight flags can be seen set.
    h.planner->holding = true;

    arch.forceRegenerateSchedule([&] { done = true; });
    EXPECT_TRUE(arch.regenInFlight);
    EXPECT_TRUE(arch.isSettling());
    EXPECT_TRUE(arch.regenPerformInProgress);
    EXPECT_FALSE(done);

    // Releasing the answer runs the rest of the pass before the call returns, so all checks below
    // need no waiting.
    h.planner->releaseOne();
    EXPECT_TRUE(done);
    EXPECT_FALSE(arch.regenInFlight);
    EXPECT_FALSE(arch.isSettling());
    EXPECT_FALSE(arch.regenPerformInProgress);
    EXPECT_EQ(arch.lastRegenCompletion, h.clock.now());
    EXPECT_EQ(arch.lastScheduleRefresh, h.clock.now());
    const std::vector<ScheduledBlockRef> work = regenerationDriverWork(arch.ghostBlocks());
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0]->taskID(), QStringLiteral("a1b2c3d4e5"));
    // It is 08:00 and the day opens at 09:00, so the first work starts at the opening and not at
    // the current time.
    EXPECT_EQ(work[0]->scheduledTime(), berlin(2025, 3, 10, 9));
    EXPECT_EQ(arch.geneticResults().at(ScheduleSpecies::balanced), arch.ghostBlocks());
    EXPECT_EQ(arch.replanCount(), 1);
    ASSERT_TRUE(arch.scheduleAnimationEvent());
    // The first plan changes every id it holds and nothing else.
    const std::set<QString>& affected = arch.scheduleAnimationEvent()->affectedTaskIDs;
    EXPECT_TRUE(affected.contains(QStringLiteral("a1b2c3d4e5")));
    for (const QString& id : affected) {
        EXPECT_TRUE(std::any_of(arch.ghostBlocks().begin(), arch.ghostBlocks().end(),
                                [&id](const ScheduledBlockRef& b) { return b->taskID() == id; }))
            << id.toStdString();
    }

    const std::size_t published = arch.ghostBlocks().size();
    const auto scheduling = log.messages("Scheduling");
    EXPECT_EQ(regenerationDriverCountOf(scheduling, regenerationDriverDoneLine(published)), 1);
    // The line shortens the task id to its first eight characters and gives the start in minutes
    // after midnight: 9 * 60 = 540.
    EXPECT_EQ(regenerationDriverCountOf(scheduling, "today-blocks: a1b2c3d4:540m"), 1);
    EXPECT_EQ(h.breadcrumbs, (std::vector<QString>{"schedule regenerate started",
                                                   QStringLiteral("schedule regenerate done: %1 blocks").arg(published)}));
}

TEST_F(RegenerationDriverTest, APassWithoutTasksStillCommitsAnEmptyWindow)
{
    arch.setUnifiedTasks({});
    platform::LogCapture log;
    arch.forceRegenerateSchedule();
    const auto scheduling = log.messages("Scheduling");
    EXPECT_EQ(regenerationDriverCountOf(scheduling, regenerationDriverDoneLine(arch.ghostBlocks().size())), 1);
    // The line is written even with nothing to list, ending after the colon and space.
    EXPECT_EQ(regenerationDriverCountOf(scheduling, "today-blocks: "), 1);
    EXPECT_TRUE(regenerationDriverWork(arch.ghostBlocks()).empty());
    // An empty task list is no shortcut: the planner is still asked once.
    EXPECT_EQ(h.planner->requests, 1);
}

TEST_F(RegenerationDriverTest, RequestsDuringAPassBecomeOneMorePassOfTheSameRun)
{
    platform::LogCapture log;
    h.planner->holding = true;
    bool starterDone = false;
    arch.forceRegenerateSchedule([&] { starterDone = true; });

    int coalescedDone = 0;
    for (int i = 0; i < 3; ++i)
        arch.forceRegenerateSchedule([&] { ++coalescedDone; });
    // Their callbacks mean that the request was taken in, not that a new plan exists.
    EXPECT_EQ(coalescedDone, 3);  // folded requests return before any pass has run for them
    EXPECT_EQ(regenerationDriverCountOf(log.messages("Scheduling"), "forceRegenerateSchedule: coalesced (in-flight/trailing)"), 3);

    h.planner->releaseOne();
    // Ending the first pass starts the second at once, and three folded requests add one planner
    // request, not three. The starter's callback waits because the run is not over.
    EXPECT_EQ(h.planner->requests, 2);
    EXPECT_FALSE(starterDone);
    EXPECT_TRUE(arch.isSettling());

    h.planner->releaseOne();
    EXPECT_TRUE(starterDone);
    EXPECT_EQ(h.planner->requests, 2);
    EXPECT_EQ(h.planner->heldCount(), 0u);
    EXPECT_FALSE(arch.isSettling());
}

TEST_F(RegenerationDriverTest, ARequestInsideTheSpacingIsDeferredIntoOneTrailingRun)
{
    arch.forceRegenerateSchedule();
    ASSERT_EQ(h.planner->requests, 1);

    platform::LogCapture log;
    // The last run ended at 08:00:00, so this request comes 0.4 s later, inside the spacing of 1.5
    // s.
    h.clock.advance(0.4);
    bool done = false;
    arch.forceRegenerateSchedule([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(regenerationDriverCountOf(log.messages("Scheduling"), "forceRegenerateSchedule: coalesced (deferred to trailing run)"), 1);
    EXPECT_EQ(h.planner->requests, 1);

    // At 0.9 s a trailing run is already waiting, so this request joins it. That is why the
    // message differs from the one above.
    h.clock.advance(0.5);
    arch.forceRegenerateSchedule();
    EXPECT_EQ(regenerationDriverCountOf(log.messages("Scheduling"), "forceRegenerateSchedule: coalesced (in-flight/trailing)"), 1);

    h.clock.advance(0.5999);  // 1.4999 s after the run ended
    EXPECT_EQ(h.planner->requests, 1);
    // The wait counts from the end of the last run, 0.4 + 0.5 + 0.5999 + 0.0001 = 1.5 s, and the
    // second request did not push it back.
    h.clock.advance(0.0001);
    EXPECT_EQ(h.planner->requests, 2);
    EXPECT_EQ(arch.lastRegenCompletion, berlin(2025, 3, 10, 8) + 1.5);
    // Ten more seconds show that the two deferred requests left exactly one run and no timer.
    h.clock.advance(10);
    EXPECT_EQ(h.planner->requests, 2);
    EXPECT_EQ(h.clock.pendingTimerCount(), 0u);
}

TEST_F(RegenerationDriverTest, ARequestAtTheSpacingOrAfterTheClockWentBackRunsAtOnce)
{
    struct Case {
        const char* name;
        double sinceLastRun;
    };
    // The spacing includes its end point, so exactly 1.5 s runs at once. A negative gap counts as
    // no gap to wait out; otherwise a clock set back a minute would hold requests up.
    const Case cases[] = {{"exactly 1.5 s later", 1.5}, {"the clock set back", -60.0}, {"long after", 3600.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arch.forceRegenerateSchedule();
        // Counted after the first run, so the comparison below measures the second request alone.
        const int before = h.planner->requests;
        h.clock.setNow(*arch.lastRegenCompletion + c.sinceLastRun);
        arch.forceRegenerateSchedule();
        EXPECT_EQ(h.planner->requests, before + 1);
        EXPECT_FALSE(arch.regenTrailingPending);
        // Moves well past the spacing so that the first request of the next case is not deferred.
        h.clock.setNow(*arch.lastRegenCompletion + 3600.0);
    }
}

TEST_F(RegenerationDriverTest, TodaysFingerprintIgnoresOrderButSeesMarksLoadsAndLocks)
{
    // The fractions are there to be cut off: 1800.9 seconds appear in the fingerprint as 1800, and
    // the load of 0.7 as 0.
    const auto a = test::ArchHarness::block("a", berlin(2025, 3, 10, 11), 1800.9);
    a->cognitiveLoad = 0.7;
    const auto b = test::ArchHarness::block("b", berlin(2025, 3, 10, 14), 3600);
    const auto tomorrow = test::ArchHarness::block("c", berlin(2025, 3, 11, 9), 3600);
    arch.setGhostBlocks({a, b, tomorrow});
    const QString fingerprint = arch.todayPlanFingerprint();
    const QString aStart = QString::number(static_cast<qint64>(berlin(2025, 3, 10, 11).timeIntervalSince1970()));
    EXPECT_TRUE(fingerprint.startsWith(QStringLiteral("a|") + aStart + QStringLiteral("|1800|false|false|0|false|false,b|")))
        << fingerprint.toStdString();
    EXPECT_FALSE(fingerprint.contains(QStringLiteral("c|")));

    arch.setGhostBlocks({b, a, tomorrow});
    EXPECT_EQ(arch.todayPlanFingerprint(), fingerprint) << "reordering alone is no edit";
    // The changes pile up on the same block, so the fingerprint is taken again before each one to
    // show that every mark counts by itself.
    for (const auto& change : std::vector<std::function<void()>>{[&] { b->isMustDo = true; }, [&] { b->isLockedToTime = true; },
                                                                 [&] { b->isPinned = true; }, [&] { b->cognitiveLoad = 1.0; }}) {
        const QString before = arch.todayPlanFingerprint();
        change();
        EXPECT_NE(arch.todayPlanFingerprint(), before);
    }
    arch.sealedSchedules[berlin(2025, 3, 10)] = {};
    EXPECT_EQ(arch.todayPlanFingerprint(), QString()) << "a sealed today, even empty, is what counts";
}

TEST_F(RegenerationDriverTest, AnEditOfTodayWhileComposingDiscardsThePassAndRunsAnother)
{
    platform::LogCapture log;
    h.planner->holding = true;
    bool done = false;
    arch.forceRegenerateSchedule([&] { done = true; });

    // The person moves a block on today while the window is composing.
    const QString before = arch.todayPlanFingerprint();
    const std::vector<ScheduledBlockRef> edited = {test::ArchHarness::block("mine", berlin(2025, 3, 10, 15), 1800)};
    arch.setGhostBlocks(edited);
    arch.noteTodayEdit(before);
    EXPECT_EQ(arch.scheduleEditEpoch, 1);
    EXPECT_TRUE(arch.regenTrailingPending);

    // The held answer was composed for the day before the edit. It is thrown away, the edited
    // blocks stay, and the next pass starts within this call, which is why one request is held
    // again.
    h.planner->releaseOne();
    EXPECT_EQ(regenerationDriverCountOf(log.messages("Scheduling"), "regen-discarded: today changed mid-run"), 1);
    EXPECT_EQ(arch.ghostBlocks(), edited);
    EXPECT_FALSE(arch.lastWindowPlanningFacts);
    EXPECT_TRUE(arch.isSettling());
    EXPECT_FALSE(done);
    ASSERT_EQ(h.planner->heldCount(), 1u);

    h.planner->releaseOne();
    EXPECT_TRUE(done);
    EXPECT_FALSE(arch.isSettling());
    // Still one, so the second pass was not discarded: it started after the edit and nothing
    // changed while it composed.
    EXPECT_EQ(regenerationDriverCountOf(log.messages("Scheduling"), "regen-discarded: today changed mid-run"), 1);
    const std::vector<ScheduledBlockRef> work = regenerationDriverWork(arch.ghostBlocks());
    ASSERT_EQ(work.size(), 1u);
    EXPECT_EQ(work[0]->taskID(), QStringLiteral("a1b2c3d4e5"));
}

TEST_F(RegenerationDriverTest, AnEditAfterThePassPublishedCountsButAsksForNoFurtherPass)
{
    // The breadcrumb of a finished pass is recorded after its commit.
    h.onBreadcrumb = [&](const QString& message) {
        if (message.startsWith(QStringLiteral("schedule regenerate done"))) {
            const QString before = arch.todayPlanFingerprint();
            arch.setGhostBlocks({});
            arch.noteTodayEdit(before);
        }
    };
    bool done = false;
    arch.forceRegenerateSchedule([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_EQ(arch.scheduleEditEpoch, 1);
    // The epoch rose, but no second request follows, so the emptied plan stays as the person left
    // it.
    EXPECT_EQ(h.planner->requests, 1);
    EXPECT_TRUE(arch.ghostBlocks().empty());
}

TEST_F(RegenerationDriverTest, APassSettlesTheRePoursRecordedUpToItsStart)
{
    arch.repouringTaskEpochs = {{"settled", 3}, {"later", 5}};
    // The pass starts at epoch 4. The entry from epoch 3 is covered by it and removed; the one
    // from epoch 5 is newer and has to wait for a later pass.
    arch.scheduleEditEpoch = 4;
    arch.forceRegenerateSchedule();
    EXPECT_EQ(arch.repouringTaskEpochs, (std::map<QString, int>{{"later", 5}}));
}

TEST_F(RegenerationDriverTest, ASettledRePourThatRunsPastItsDeadlineIsWrittenAsNoRoom)
{
    LetterboxStore letters{std::nullopt, h.clock};
    arch.letterbox = &letters;
    // An hour of work due at 09:30 today, re-poured before the pass: its 09:00 block ends half an hour late.
    arch.setUnifiedTasks({test::ArchHarness::task("a1b2c3d4e5", 3600, berlin(2025, 3, 10, 9, 30))});
    // Epoch 0 equals the edit epoch at the start of the pass, and an equal epoch counts as
    // settled.
    arch.repouringTaskEpochs = {{"a1b2c3d4e5", 0}};
    arch.forceRegenerateSchedule();
    EXPECT_TRUE(arch.repouringTaskEpochs.empty());
    // Counted by the exact producer key, so other letters the pass may write do not matter and a
    // second letter for the same task would fail the test.
    const auto noRoom = std::count_if(letters.letters().begin(), letters.letters().end(),
                                      [](const Letter& l) { return l.producerKey == QStringLiteral("no-room:a1b2c3d4e5"); });
    EXPECT_EQ(noRoom, 1);
}
