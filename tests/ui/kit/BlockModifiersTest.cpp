#include "KitTestSupport.h"
#include "ui/kit/BlockModifiers.h"
#include "ui/kit/Tokens.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>

namespace mirn {
namespace {

TEST(CompletionAnimationTest, StrikesAndDimsBothWays)
{
    test::SteppedClock clock;
    CompletionAnimation completion;
    EXPECT_EQ(completion.opacity(), 1.0);
    completion.setCompleting(true);
    EXPECT_TRUE(completion.isStruck());
    clock.advance(0.36);
    EXPECT_NEAR(completion.opacity(), 0.4, 1e-9);
    completion.setCompleting(false);
    EXPECT_FALSE(completion.isStruck());
    clock.advance(0.36);
    EXPECT_NEAR(completion.opacity(), 1.0, 1e-9);
}

TEST(NLPShimmerTest, PhaseAndBandPosition)
{
    // The bright line (the gradient's middle, 1.5 W in) crosses the leading edge at p = 0.25 and the
    // trailing edge at p = 0.75: 0.275 s and 0.825 s after the start.
    const double start = 10.0;
    const double atLeading = NLPShimmerOverlay::phase(start + 0.275, start);
    EXPECT_NEAR(atLeading, 0.25, 1e-9);
    EXPECT_NEAR(NLPShimmerOverlay::gradientOffset(atLeading, 100) + 150, 0.0, 1e-6);
    EXPECT_NEAR(NLPShimmerOverlay::gradientOffset(NLPShimmerOverlay::phase(start + 0.825, start), 100) + 150, 100.0, 1e-6);
    EXPECT_NEAR(NLPShimmerOverlay::phase(start + 0.275 + 1.1, start), 0.25, 1e-9);
    EXPECT_LT(NLPShimmerOverlay::phase(start - 0.3, start), 0.0);
}

TEST(NLPShimmerTest, RestartsOnEachActivationFadesOnStopAndSleepsWhenHidden)
{
    test::SteppedClock clock;
    QWidget view;
    view.resize(200, 30);
    auto* shimmer = new NLPShimmerOverlay(&view, true, FrameClock::shared().now() - 0.4);
    const double created = shimmer->startTime();
    view.show();
    EXPECT_TRUE(shimmer->isTicking());
    EXPECT_EQ(shimmer->startTime(), created);  // active when first shown: its own start stands
    EXPECT_EQ(shimmer->overlayOpacity(), 1.0);
    EXPECT_TRUE(shimmer->testAttribute(Qt::WA_TransparentForMouseEvents));

    // Band over a dark view lightens it; black leaves it as it was.
    QWidget dark;
    dark.resize(200, 30);
    dark.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(40, 40, 40));
    dark.setPalette(palette);
    auto* overlay = new NLPShimmerOverlay(&dark, true, FrameClock::shared().now() - 0.275);
    dark.show();
    const QImage lit = dark.grab().toImage();
    EXPECT_GT(lit.pixelColor(1, 15).red(), 200);
    EXPECT_LT(lit.pixelColor(199, 15).red(), 100);  // the band's dark flank
    overlay->setActive(false);
    clock.advance(0.3);
    EXPECT_EQ(overlay->overlayOpacity(), 0.0);
    EXPECT_FALSE(overlay->isTicking());
    EXPECT_NEAR(dark.grab().toImage().pixelColor(1, 15).red(), 40, 3);

    shimmer->setActive(false);
    clock.advance(0.1);
    shimmer->setActive(true);
    EXPECT_EQ(shimmer->startTime(), FrameClock::shared().now());
    EXPECT_EQ(shimmer->overlayOpacity(), 1.0);
    view.hide();
    EXPECT_FALSE(shimmer->isTicking());
    view.show();
    EXPECT_TRUE(shimmer->isTicking());
}

TEST(GatherSweepTest, OneSweepPerSwitchAndTheLightGoesByItself)
{
    GatherSweep gather(false);
    EXPECT_EQ(gather.glowOpacity(0), 0.0);
    EXPECT_EQ(gather.phase(0), -0.75);
    gather.setActive(true, 10);
    EXPECT_NEAR(gather.glowOpacity(10.2), 1.0, 1e-5);
    EXPECT_NEAR(gather.phase(10.9), 1.4, 1e-9);
    EXPECT_GT(gather.glowOpacity(10.9), 0.0);
    EXPECT_NEAR(gather.glowOpacity(11.2), 0.0, 1e-5);
    EXPECT_FALSE(gather.isAnimating(11.25));

    // Off mid-sweep: the band is back at once and the glow gone within 0.3 s; on again runs afresh.
    gather.setActive(false, 20);
    gather.setActive(true, 20.5);
    gather.setActive(false, 20.8);
    EXPECT_EQ(gather.phase(20.8), -0.75);
    EXPECT_NEAR(gather.glowOpacity(21.1), 0.0, 1e-5);
    gather.setActive(true, 22);
    EXPECT_NEAR(gather.phase(22), -0.75, 1e-9);
    EXPECT_GT(gather.glowOpacity(23.0), 0.0);
    EXPECT_NEAR(gather.glowOpacity(23.2), 0.0, 1e-5);

    for (const bool dark : {false, true}) {
        QImage image(QSize(120, 40), QImage::Format_ARGB32_Premultiplied);
        image.fill(MirnPalette::blockPaper.resolve(dark));
        QPainter painter(&image);
        gather.paint(painter, QRectF(0, 0, 120, 40), MirnPalette::gold.resolve(dark), 0.55, 0.85, 22.5);
        painter.end();
        // The outline is lit along the top edge.
        EXPECT_FALSE(test::near(image.pixelColor(60, 0), MirnPalette::blockPaper.resolve(dark), 10));
        const QString folder = qEnvironmentVariable("MIRN_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            image.save(folder + QStringLiteral("/kit-GatherSweep-%1.png").arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
    }
}

TEST(ReplanAnimationTest, LightsOnlyAffectedBlocksUntilTheReplanEnds)
{
    ReplanAnimation unaffected;
    unaffected.setReplanning(true, false, 0);
    EXPECT_EQ(unaffected.glowOpacity(1), 0.0);

    ReplanAnimation block;
    block.setReplanning(true, true, 0);
    EXPECT_NEAR(block.glowOpacity(0.2), 1.0, 1e-5);
    EXPECT_NEAR(block.glowOpacity(5), 1.0, 1e-9);
    EXPECT_NEAR(block.phase(0.9), 1.4, 1e-9);
    block.setReplanning(false, true, 6);
    EXPECT_NEAR(block.glowOpacity(6.4), 0.0, 1e-5);
    EXPECT_NEAR(block.phase(7), 1.4, 1e-9);  // parked past the trailing edge

    // A replan that ends mid-sweep puts the glow out but lets the band run on past the edge.
    ReplanAnimation brief;
    brief.setReplanning(true, true, 0);
    brief.setReplanning(false, true, 0.3);
    EXPECT_GT(brief.phase(0.3), -0.7);
    EXPECT_GT(brief.phase(0.6), brief.phase(0.3));
    EXPECT_NEAR(brief.phase(0.9), 1.4, 1e-9);

    // Outside the set nothing at all is drawn.
    QImage image(QSize(100, 30), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    ReplanAnimation lit;
    lit.setReplanning(true, true, 0);
    {
        QPainter painter(&image);
        lit.paint(painter, QRectF(0, 0, 100, 30), MirnPalette::gold.resolve(false), false, 1);
    }
    EXPECT_EQ(image.pixelColor(50, 1), QColor(Qt::white));
    {
        QPainter painter(&image);
        lit.paint(painter, QRectF(0, 0, 100, 30), MirnPalette::gold.resolve(false), true, 1);
    }
    EXPECT_NE(image.pixelColor(50, 1), QColor(Qt::white));
}

}  // namespace
}  // namespace mirn
