#include "ui/study/ForestStudyFixture.h"
#include "ui/study/ForestStudyScreen.h"

#include "forest/ForestBodyMemo.h"
#include "forest/ForestLifecycleRunner.h"
#include "forest/ForestPlateWarmer.h"
#include "forest/ForestPresenter.h"
#include "forest/ForestSurfaces.h"
#include "practices/HabitStore.h"
#include "practices/PracticeStoreFixture.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "ui/kit/Motion.h"
#include "ui/shell/LaunchGate.h"
#include "ui/study/ForestVignette.h"

#include <QAccessible>
#include <QImage>
#include <QPointer>
#include <algorithm>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

std::vector<QUuid> idsOf(const std::vector<HabitSession>& sessions)
{
    std::vector<QUuid> ids;
    for (const HabitSession& session : sessions)
        ids.push_back(session.id);
    return ids;
}

// The main window over a practices store of its own: a violin practice of fourteen daily hours whose
// band last showed the tenth session, so four sessions are waiting to grow.
class ForestVignetteGrowthTest : public test::ForestStudyScreen {
protected:
    ~ForestVignetteGrowthTest() override { MirnMotion::setReduceMotionPreference(std::nullopt); }

    void plantWithUnseenSessions(int sessions = 14, int seen = 10)
    {
        const Habit violin = test::plantPractice(*store, QStringLiteral("Violin"), PracticeDomain::craft, h->clock.now(), sessions, 1.0);
        std::vector<HabitSession> log = violin.practiceLog;
        std::sort(log.begin(), log.end(), [](const HabitSession& a, const HabitSession& b) { return a.startedAt < b.startedAt; });
        lastSeenBefore = log[static_cast<std::size_t>(seen - 1)];
        store->setLastSeen(lastSeenBefore.startedAt, lastSeenBefore.id, ForestSurface::vignette);
        unseen = ForestSurfaces::sessionsSinceLastSeen(ForestSurface::vignette, store->habits(), *store);
        ASSERT_EQ(unseen.size(), static_cast<std::size_t>(sessions - seen));
    }
    QUuid lastSeenID() const
    {
        const auto mark = store->lastSeen(ForestSurface::vignette);
        return mark ? mark->second : QUuid();
    }

    HabitSession lastSeenBefore;
    std::vector<HabitSession> unseen;
};

TEST_F(ForestVignetteGrowthTest, UnseenSessionsGrowOnceAndAreThenMarkedSeen)
{
    struct Case {
        bool reduceMotion;
        ForestLifecycleClock::Run::Kind kind;
    };
    for (const Case c : {Case{false, ForestLifecycleClock::Run::Kind::staged}, Case{true, ForestLifecycleClock::Run::Kind::crossFade}}) {
        SCOPED_TRACE(c.reduceMotion ? "reduce motion" : "full motion");
        if (c.reduceMotion) {
            h.reset();
            store.reset();
            practices.execute(QStringLiteral("DELETE FROM habit_sessions; DELETE FROM habits;"));
            store = practices.open();
            h = std::make_unique<MainWindowHarness>();
            h->state->setHabitStore(store.get());
        }
        MirnMotion::setReduceMotionPreference(c.reduceMotion);
        plantWithUnseenSessions();
        openStudy();
        ForestVignette* band = vignette();
        ASSERT_TRUE(band);
        const ForestLifecycleRunner& runner = band->inkFlow();
        ASSERT_TRUE(runner.clock().run);
        EXPECT_EQ(runner.clock().run->kind, c.kind);
        const double length = runner.clock().runLength();
        if (c.reduceMotion)
            EXPECT_DOUBLE_EQ(length, 0.8);
        else
            EXPECT_LE(length, 8.0);
        EXPECT_EQ(idsOf(runner.playing()), idsOf(unseen));
        EXPECT_FALSE(runner.isWaitingForItsPlate()) << "the first plate is shown at once";
        EXPECT_TRUE(band->isAnimatingGrowth());

        h->step(length / 2);
        EXPECT_EQ(lastSeenID(), lastSeenBefore.id) << "nothing is seen while the run plays";
        h->step(8.0);
        EXPECT_TRUE(runner.clock().isIdle());
        EXPECT_EQ(lastSeenID(), unseen.back().id) << "the newest session is seen";
        EXPECT_FALSE(band->isAnimatingGrowth()) << "no frames tick at rest";

        // Back on the band later: nothing left to grow, so no run and no frames.
        h->clickTab(QStringLiteral("Tasks"));
        h->clickTab(QStringLiteral("Study"));
        band = vignette();
        ASSERT_TRUE(band);
        EXPECT_TRUE(band->inkFlow().clock().isIdle());
        EXPECT_FALSE(band->isAnimatingGrowth());
    }
}

TEST_F(ForestVignetteGrowthTest, LeavingMidRunMarksNothingAndTheSameSessionsGrowOnReturn)
{
    plantWithUnseenSessions();
    openStudy();
    ForestVignette* band = vignette();
    ASSERT_TRUE(band);
    h->step(2.0);
    ASSERT_TRUE(band->inkFlow().clock().run);

    QPointer<ForestVignette> left(band);
    h->clickTab(QStringLiteral("Tasks"));
    if (left) {
        EXPECT_FALSE(left->isAnimatingGrowth()) << "the run's frames stop with it";
    }
    h->step(10.0);
    EXPECT_EQ(lastSeenID(), lastSeenBefore.id);

    // The Study screen is built afresh when its tab is chosen again.
    h->clickTab(QStringLiteral("Study"));
    band = vignette();
    ASSERT_TRUE(band);
    ASSERT_TRUE(band->inkFlow().clock().run);
    EXPECT_EQ(idsOf(band->inkFlow().playing()), idsOf(unseen));
    h->step(8.0);
    EXPECT_EQ(lastSeenID(), unseen.back().id);
}

TEST_F(ForestVignetteGrowthTest, ASessionLoggedWhileTheBandShowsGrowsOnceItsPlateIsPublished)
{
    plantWithUnseenSessions();
    openStudy();
    h->step(8.0);
    ASSERT_EQ(lastSeenID(), unseen.back().id);
    ForestVignette* band = vignette();
    ASSERT_TRUE(band);

    const HabitSession logged{QUuid::createUuid(), unseen.back().habitId, h->clock.now() - 600.0, 1800.0, std::nullopt};
    store->logSession(logged, true);
    MainWindowHarness::settle();
    ASSERT_TRUE(band->inkFlow().clock().run);
    // The plate of the new map is composed before it replaces the shown one; until then the run waits
    // at its start, without frames.
    if (band->inkFlow().isWaitingForItsPlate()) {
        EXPECT_FALSE(band->isAnimatingGrowth());
    }
    ASSERT_TRUE(MainWindowHarness::settleUntil([&] { return !band->inkFlow().isWaitingForItsPlate(); }));
    EXPECT_TRUE(band->isAnimatingGrowth());
    EXPECT_EQ(idsOf(band->inkFlow().playing()), std::vector<QUuid>{logged.id});
    h->step(8.0);
    EXPECT_EQ(lastSeenID(), logged.id);
    EXPECT_FALSE(band->isAnimatingGrowth());
}

TEST_F(ForestVignetteGrowthTest, TheBandRevealsTheNewGrowthOverTheRunAndSpeaksItsSummary)
{
    plantWithUnseenSessions(30, 22);
    openStudy();
    ForestVignette* band = vignette();
    ASSERT_TRUE(band);
    // The manual clock stands still while the plate's cells are composed, so the run waits at its start.
    ForestPlateWarmer& warmer = band->model().warmer();
    const auto warm = [&] { return warmer.plate() && !warmer.isPumping(); };
    for (int i = 0; i < 4 && !warm(); ++i)
        MainWindowHarness::settleUntil(warm);
    ASSERT_TRUE(warm());
    ASSERT_TRUE(band->inkFlow().clock().run);

    const QImage atStart = band->band()->grab().toImage();
    // A fifth of the way in, the trail is being drawn.
    h->step(band->inkFlow().clock().runLength() * 0.2);
    // The trail's sprites come from the tile workers: on a busy machine they land a moment after the step.
    MainWindowHarness::settleUntil([&] { return band->band()->grab().toImage() != atStart; });
    const QImage midway = band->band()->grab().toImage();
    h->screenshot(QStringLiteral("study-forest-growth-midway"));
    h->step(8.0);
    ASSERT_TRUE(band->inkFlow().clock().isIdle());
    // The still picture waits for sprites the workers may still be making.
    band->band()->grab();
    ASSERT_TRUE(MainWindowHarness::settleUntil([&] { return !band->model().isPreparingPicture(); }));
    const QImage grown = band->band()->grab().toImage();
    EXPECT_NE(atStart, midway);
    EXPECT_NE(midway, grown);
    EXPECT_NE(atStart, grown) << "at rest the band shows the grown forest, not bare paper";
    EXPECT_EQ(grown, band->band()->grab().toImage()) << "at rest the still picture is shown";

    // To assistive technology the band is one button named by the forest's summary.
    const QString summary = forestSummarySentence(store->habits(), std::nullopt) + QStringLiteral(" Opens the full forest map.");
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(band->band());
    ASSERT_TRUE(spoken);
    EXPECT_EQ(spoken->role(), QAccessible::Button);
    EXPECT_EQ(spoken->text(QAccessible::Name), summary);
    ASSERT_TRUE(spoken->actionInterface());
    spoken->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(ForestPresenter::shared().isOpen());
}

}  // namespace
}  // namespace mirn
