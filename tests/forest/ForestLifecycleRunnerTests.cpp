/*
 * Tests how a lifecycle run plays the growth of unseen sessions and moves the store's last-seen
 * mark once it ends. The fixture submits a forest to the warmer, begins a run with the sessions
 * since the mark, and steps a manual clock to either side of the expected end. The mark is the
 * main evidence: it must stay put while a run is playing, waiting for its plate, cancelled or
 * destroyed, and move to the newest session on completion. A run that has to wait starts only when
 * the test reports the plate as published.
 */
#include "ForestFixtures.h"
#include "PlateFixtures.h"
#include "forest/ForestLifecycleRunner.h"
#include "forest/ForestMap.h"
#include "forest/ForestPlateWarmer.h"
#include "forest/ForestSurfaces.h"
#include "forest/InkFlowGrowth.h"
#include "forest/InkPlate.h"
#include "platform/Clock.h"
#include "platform/FileManager.h"
#include "practices/HabitStore.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace mirn {
namespace {

// Points the store's application support directory at the test's temporary folder instead of the
// user's own.
class RunnerFolderFiles : public platform::LocalFileManager {
public:
    explicit RunnerFolderFiles(QString support) : m_support(std::move(support)) {}
    std::optional<QString> applicationSupportDirectory() const override { return m_support; }

private:
    QString m_support;
};

// A person with two practices whose map was last looked at three sessions ago, a warmer with that
// forest's plate shown, and a clock the test steps.
class ForestLifecycleRunnerTest : public testing::Test {
protected:
    ForestLifecycleRunnerTest() {
        practices = {test::grownPractice(1, PracticeDomain::craft, 0, 10, 2, 1, 500), test::grownPractice(2, PracticeDomain::body, 1, 6, 3, 1, 700)};
        // This session falls on day 12.5. After it come days 14.5, 16.5 and 18.5 of the first
        // practice and days 13.5 and 16.5 of the second, so the newest unseen session is the first
        // practice's last.
        const HabitSession& lastLooked = practices[0].practiceLog[6];
        store.setLastSeen(lastLooked.startedAt, lastLooked.id, ForestSurface::map);
        warmer.submit(ForestMap::build(practices, 77, {}));
    }
    // Worked out from the store's current mark on each call, so the result shrinks once a run has
    // marked its sessions.
    std::vector<HabitSession> unseen(ForestSurface surface) { return ForestSurfaces::sessionsSinceLastSeen(surface, practices, store); }
    // The id of the session last seen on a surface, or nothing when that surface has no mark yet.
    std::optional<QUuid> markOf(ForestSurface surface) {
        const auto mark = store.lastSeen(surface);
        return mark ? std::optional<QUuid>(mark->second) : std::nullopt;
    }
    void begin(bool reduceMotion = false) { runner.begin(ForestSurface::map, unseen(ForestSurface::map), warmer, store, reduceMotion); }

    // Members are built in this order: the files need the folder's path, the store needs the files
    // and the clock, and the runner needs the clock. The runner is also destroyed first, while the
    // clock it was given still exists.
    platform::ManualClock clock{test::forestDay(40)};
    QTemporaryDir folder;
    RunnerFolderFiles files{folder.path()};
    HabitStore store{files, clock, true};
    std::vector<Habit> practices;
    ForestPlateWarmer warmer{test::sketchBuilders(), [] { return std::chrono::nanoseconds(0); }, [] { return 172; }};
    ForestLifecycleRunner runner{clock};
};

TEST_F(ForestLifecycleRunnerTest, ARunFromTheLastLookToNowMarksTheNewestSessionSeenAtItsEnd) {
    // Taken before the run, because the list is empty once the mark has moved.
    const std::vector<HabitSession> before = unseen(ForestSurface::map);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.back().id, practices[0].practiceLog.back().id);
    int clockChanges = 0;
    QObject::connect(&runner, &ForestLifecycleRunner::clockChanged, [&] { ++clockChanges; });
    begin();
    ASSERT_TRUE(runner.clock().run);
    EXPECT_EQ(runner.clock().run->kind, ForestLifecycleClock::Run::Kind::staged);
    const double length = runner.clock().runLength();
    EXPECT_GT(length, 0.0);
    EXPECT_LE(length, 8.0);
    EXPECT_EQ(runner.startedAt(), clock.now());
    EXPECT_DOUBLE_EQ(runner.reading(clock.now() + 1.5).elapsed, 1.5);
    EXPECT_EQ(clockChanges, 1);

    // Stops 0.01 s before the end, then goes 0.01 s past it. Advancing the clock is enough to
    // finish the run; the test makes no call to do so.
    clock.advance(length - 0.01);
    EXPECT_EQ(markOf(ForestSurface::map), practices[0].practiceLog[6].id) << "nothing is seen before the run ends";
    clock.advance(0.02);
    EXPECT_EQ(markOf(ForestSurface::map), before.back().id);
    EXPECT_FALSE(markOf(ForestSurface::vignette).has_value()) << "only the runner's surface is marked";
    EXPECT_TRUE(runner.clock().isIdle());
    EXPECT_TRUE(runner.playing().empty());
    EXPECT_FALSE(runner.isSettling());
    // One change when the run began and one when it went idle.
    EXPECT_EQ(clockChanges, 2);
    EXPECT_TRUE(unseen(ForestSurface::map).empty());
}

TEST_F(ForestLifecycleRunnerTest, LeavingMidRunMarksNothingAndTheSameSessionsPlayAgain) {
    const std::vector<HabitSession> before = unseen(ForestSurface::map);
    begin();
    clock.advance(2.0);
    runner.cancel();
    EXPECT_TRUE(runner.clock().isIdle());
    // Well past the 8 seconds a run may last, so an end left scheduled by the cancelled run would
    // have fired by now.
    clock.advance(30.0);
    EXPECT_EQ(markOf(ForestSurface::map), practices[0].practiceLog[6].id);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    const std::vector<HabitSession> again = unseen(ForestSurface::map);
    ASSERT_EQ(again.size(), before.size());
    EXPECT_EQ(again.back().id, before.back().id);
}

TEST_F(ForestLifecycleRunnerTest, ASecondBeginCancelsTheFirstRunsEnd) {
    begin();
    const double length = runner.clock().runLength();
    clock.advance(1.0);
    begin();
    // With a run of length L, the first would end at L and the second, begun at 1.0, at L + 1.
    // This step reaches L + 0.5, between the two, and the next one reaches L + 1.1.
    clock.advance(length - 0.5);
    EXPECT_EQ(markOf(ForestSurface::map), practices[0].practiceLog[6].id) << "the first run's end was cancelled";
    clock.advance(0.6);
    EXPECT_EQ(markOf(ForestSurface::map), practices[0].practiceLog.back().id);
}

TEST_F(ForestLifecycleRunnerTest, ReduceMotionPlaysAShortCrossFade) {
    begin(true);
    ASSERT_TRUE(runner.clock().run);
    EXPECT_EQ(*runner.clock().run, ForestLifecycleClock::Run::crossFade(0.8));
    clock.advance(0.79);
    EXPECT_EQ(markOf(ForestSurface::map), practices[0].practiceLog[6].id);
    clock.advance(0.02);
    EXPECT_EQ(markOf(ForestSurface::map), practices[0].practiceLog.back().id);
}

TEST_F(ForestLifecycleRunnerTest, SessionsNotOnTheMapAreMarkedSeenAtOnce) {
    // Its practice id matches neither practice, so the map has no point for it and there is
    // nothing to play. Marking it at once keeps it from staying unseen for good.
    const HabitSession stray = test::forestSession(9000, test::forestUuid(77), 39, 1);
    runner.begin(ForestSurface::vignette, {stray}, warmer, store, false);
    EXPECT_TRUE(runner.clock().isIdle());
    EXPECT_EQ(markOf(ForestSurface::vignette), stray.id);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);

    // With an empty list there is no newest session to mark, so even an explicit finish leaves the
    // earlier mark alone.
    runner.begin(ForestSurface::map, {}, warmer, store, false);
    runner.finish(store);
    EXPECT_EQ(markOf(ForestSurface::map), practices[0].practiceLog[6].id) << "no sessions mark nothing";
}

TEST_F(ForestLifecycleRunnerTest, ARunWaitsForThePlateTheWarmerIsBuilding) {
    // A session logged since: the warmer builds the new forest's plate while the old one is shown.
    practices[1].practiceLog.push_back(test::forestSession(800, practices[1].id, 40, 1));
    warmer.submit(ForestMap::build(practices, 77, {}));
    ASSERT_TRUE(warmer.incoming());
    // Held so that the plate shown later can be compared with this one after the warmer has no
    // incoming plate.
    const std::shared_ptr<InkPlate> building = warmer.incoming();

    int waiting = 0;
    QObject::connect(&runner, &ForestLifecycleRunner::isWaitingForItsPlateChanged, [&] { ++waiting; });
    begin();
    EXPECT_TRUE(runner.isWaitingForItsPlate());
    EXPECT_EQ(runner.awaitingPlate(), building);
    // A start in the distant future makes the elapsed time hugely negative, so no reading can get
    // past the start of the growth while the plate is missing.
    EXPECT_EQ(runner.startedAt(), platform::Date::distantFuture());
    EXPECT_LT(runner.reading(clock.now()).elapsed, -1e9) << "the painter shows the growth at its start";
    clock.advance(20.0);
    EXPECT_EQ(markOf(ForestSurface::map), practices[0].practiceLog[6].id) << "a waiting run does not end";

    warmer.setViewport(ForestRect{-100, -100, 100, 100});
    // The step that completes the plate may report no further work, so a false result is accepted
    // only if nothing is incoming any more. Otherwise the assertion ends a loop that would never
    // finish.
    while (warmer.incoming())
        ASSERT_TRUE(warmer.pumpStep() || !warmer.incoming());
    ASSERT_EQ(warmer.plate(), building);
    const platform::Date published = clock.now();
    // The run is timed from this call and not from begin, so the 20 seconds spent waiting do not
    // shorten it.
    runner.platePublished(store);
    EXPECT_FALSE(runner.isWaitingForItsPlate());
    // Once when the wait began and once when it ended.
    EXPECT_EQ(waiting, 2);
    EXPECT_EQ(runner.startedAt(), published);
    clock.advance(runner.clock().runLength() + 0.01);
    // The newest session is now the one added on day 40, in the second practice.
    EXPECT_EQ(markOf(ForestSurface::map), practices[1].practiceLog.back().id);
}

TEST_F(ForestLifecycleRunnerTest, AReleasedRunnerMarksNothing) {
    auto owned = std::make_unique<ForestLifecycleRunner>(clock);
    owned->begin(ForestSurface::map, unseen(ForestSurface::map), warmer, store, false);
    ASSERT_TRUE(owned->isSettling());
    // Destroyed while its end is still pending. Going 10 seconds on, past the longest run, shows
    // that the end no longer takes effect.
    owned.reset();
    clock.advance(10.0);
    EXPECT_EQ(markOf(ForestSurface::map), practices[0].practiceLog[6].id);
}

}  // namespace
}  // namespace mirn
