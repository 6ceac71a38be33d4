/*
 * Drives the main window through finishing a sitting, once for a scheduled task and once for a
 * practice, and reads how the title is drawn before and just after the Finish click. Both tests
 * take their readings through one helper that works on the live widget tree. Order matters: the
 * sitting must be running before the finish, and the finishing look has to be read before the
 * clock steps on, because that step ends it.
 */
#include "support/MainWindowHarness.h"

#include "model/Habit.h"
#include "state/MirnArch.h"
#include "ui/kit/BlockModifiers.h"
#include "ui/kit/InkLabel.h"
#include "ui/now/FocusControlRow.h"
#include "ui/now/FocusHeroFace.h"
#include "ui/now/NowButtons.h"
#include "ui/now/NowView.h"
#include "ui/now/PracticeFace.h"
#include "ui/now/UpNextFace.h"

#include <QGraphicsOpacityEffect>

#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::MainWindowHarness;

// How the title of a finishing sitting reads on screen: struck or not, and the opacity it is drawn at
// (its own arrival fade times the completion's dimming of the row around it).
struct StrikeReading {
    bool struck = false;
    double opacity = 1.0;
};

StrikeReading strikeReading(const QLabel& title)
{
    StrikeReading reading;
    reading.struck = title.font().strikeOut();
    // Opacity effects multiply down the widget tree, so the walk covers the title and its
    // ancestors: a title at 1.0 inside a row at 0.4 reads 1.0 * 0.4 = 0.4. A disabled effect isn't
    // applied when painting, so its opacity is skipped.
    for (const QWidget* widget = &title; widget; widget = widget->parentWidget()) {
        if (const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect()); effect && effect->isEnabled())
            reading.opacity *= effect->opacity();
    }
    return reading;
}

TEST(NowCompletionStrikeScreen, FinishingASittingStrikesAndDimsItsTitleUntilTheNextFaceArrives)
{
    MainWindowHarness h;
    const platform::StoreCalendar list = h.addList(QStringLiteral("Work"));
    h.addTask(list, QStringLiteral("Draft the grant summary"), h.clock.now());
    h.show();
    h.state->forceRegenerateSchedule();
    ASSERT_TRUE(h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); }));
    auto* now = h.find<NowView>();
    ASSERT_NE(now, nullptr);
    ASSERT_TRUE(h.settleUntil([&] { return qobject_cast<UpNextFace*>(now->face()) != nullptr; }));

    MainWindowHarness::click(*qobject_cast<UpNextFace*>(now->face())->startButton());
    h.step(1.0);
    auto* hero = qobject_cast<FocusHeroFace*>(now->face());
    ASSERT_NE(hero, nullptr);
    const StrikeReading running = strikeReading(*hero->titleLabel());
    EXPECT_FALSE(running.struck);
    EXPECT_DOUBLE_EQ(running.opacity, 1.0);

    h.step(20 * 60);
    MainWindowHarness::click(*hero->controls()->finishButton());
    ASSERT_TRUE(now->isCompletingHeroTask());
    // The face must still be the same object, since the readings below go through the pointer
    // taken before the click.
    ASSERT_EQ(now->face(), hero);
    const StrikeReading finishing = strikeReading(*hero->titleLabel());
    EXPECT_TRUE(finishing.struck);
    EXPECT_NEAR(finishing.opacity, 0.4, 1e-6);
    EXPECT_TRUE(hero->titleCompletion().isCompleting());
    h.screenshot(QStringLiteral("now-finishing-struck-title"));

    h.step(0.8);
    EXPECT_FALSE(h.state->activeTimerBlock());
    // The old face may already be deleted, so its pointer is only compared, not dereferenced.
    EXPECT_NE(now->face(), hero);
}

TEST(NowCompletionStrikeScreen, APracticeNameIsStruckWhileItsSittingIsLogged)
{
    MainWindowHarness h;
    h.show();
    auto* now = h.find<NowView>();
    ASSERT_NE(now, nullptr);
    Habit practice;
    practice.id = QUuid::createUuid();
    practice.name = QStringLiteral("Cello bowing");
    // Starting the practice straight on the state means no list, task or schedule is needed.
    h.state->switchPractice(practice);
    h.step(90);
    auto* face = qobject_cast<PracticeFace*>(now->face());
    ASSERT_NE(face, nullptr);
    EXPECT_FALSE(strikeReading(*face->nameLabel()).struck);

    MainWindowHarness::click(*face->controls()->finishButton());
    const StrikeReading finishing = strikeReading(*face->nameLabel());
    EXPECT_TRUE(finishing.struck);
    EXPECT_NEAR(finishing.opacity, 0.4, 1e-6);
    h.step(0.8);
    EXPECT_FALSE(h.state->activePracticeHabit());
}

}  // namespace
}  // namespace mirn
