// What the Now screen says of the plan around it: the banner and marks of a replan that moved
// today's work, and the capsule, led by the launch's beacon, while the day is being shaped.
#include "NowHarness.h"

#include "state/MirnArch.h"
#include "ui/now/UpNextFace.h"
#include "ui/now/UpcomingBlockCard.h"
#include "ui/kit/Tokens.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace mirn {
namespace {

using test::NowHarness;

bool nowPlansTask(const MirnArch& arch, const QString& taskID)
{
    for (const ScheduledBlockRef& block : arch.ghostBlocks()) {
        if (block->taskID() == taskID)
            return true;
    }
    return false;
}

TEST(NowReplanBanner, ATaskArrivingFromTheFolderReplansTheDayAndTheNowScreenSaysWhatMoved)
{
    NowHarness h;
    h.addTask(QStringLiteral("Outline the talk"));
    h.addTask(QStringLiteral("Answer mail"));
    NowView* now = h.open({1100, 700});
    ASSERT_NE(now, nullptr);
    ASSERT_TRUE(h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); }));
    h.pass(1.0);
    ASSERT_NE(now->replanBanner(), nullptr);
    EXPECT_FALSE(now->showReplanBanner());
    EXPECT_FALSE(now->replanBanner()->isVisible());

    // Another device adds a task due today to the synced folder: the day is replanned around it.
    const QString arrived = h.MainWindowHarness::addTask(h.work, QStringLiteral("Book the venue"), h.at(17), true);
    h.state->runStoreChangePass();
    ASSERT_TRUE(h.settleUntil([&] { return nowPlansTask(*h.state, arrived); }));
    h.settle();
    ASSERT_TRUE(h.state->affectedReplanTaskIDs().contains(arrived));
    EXPECT_TRUE(now->showReplanBanner());
    EXPECT_TRUE(now->replanBanner()->isVisible());
    EXPECT_LT(now->replanBanner()->geometry().bottom(), NowView::kTopInset) << "the banner keeps to the band over the face";

    // Each block of today whose task the latest replan moved gets its mark, a beat apart, grown to
    // 36 points; the others have none.
    h.pass(3.0);
    NowView::BlockRef marked;
    for (const NowView::BlockRef& block : now->blocks()) {
        const bool moved = h.state->affectedReplanTaskIDs().contains(block->taskID());
        EXPECT_DOUBLE_EQ(now->replanHighlight(block->id()), moved ? 36.0 : 0.0) << block->taskID().toStdString();
        if (moved && !marked)
            marked = block;
    }
    ASSERT_NE(marked, nullptr);
    // Where a marked block is in the Later today row, its card carries the gold mark.
    for (UpcomingBlockCard* card : now->findChildren<UpcomingBlockCard*>()) {
        if (!card->isVisible() || now->replanHighlight(card->block()->id()) == 0.0)
            continue;
        const QImage image = card->grab().toImage();
        EXPECT_EQ(image.pixelColor(1, image.height() / 2).name(), MirnPalette::gold.in(card).name());
    }
    h.screenshot(QStringLiteral("now-replan-banner"));

    // The notice passes after a few seconds.
    h.pass(6.0);
    EXPECT_FALSE(now->showReplanBanner());
    EXPECT_EQ(now->replanHighlight(marked->id()), 0.0);
}

TEST(NowSettlingCapsule, ALongReshapingShowsTheBeaconBeforeItsWords)
{
    NowHarness h;
    NowView* now = h.open();
    ASSERT_NE(now, nullptr);
    h.state->setIsSettling(true);
    h.pass(0.4);
    ASSERT_TRUE(now->showSettling());
    QWidget* capsule = now->findChild<QWidget*>(QStringLiteral("nowSettlingCapsule"));
    ASSERT_NE(capsule, nullptr);
    ASSERT_TRUE(capsule->isVisible());
    QWidget* beacon = capsule->findChild<QWidget*>(QStringLiteral("nowSettlingBeacon"));
    ASSERT_NE(beacon, nullptr);
    EXPECT_TRUE(beacon->isVisible());
    EXPECT_EQ(beacon->size(), QSize(16, 14));
    auto* words = capsule->findChild<QLabel*>();
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(words->text(), QStringLiteral("Shaping your day\u2026"));
    EXPECT_LT(beacon->geometry().right(), words->geometry().left());
    // The beacon's inner triangle is drawn in gold.
    const QImage image = capsule->grab().toImage();
    const QColor middle = image.pixelColor(beacon->geometry().center() + QPoint(0, 2));
    EXPECT_GT(middle.red() - middle.blue(), 50) << middle.name().toStdString();
    h.state->setIsSettling(false);
    h.pass(0.5);
}

}  // namespace
}  // namespace mirn
