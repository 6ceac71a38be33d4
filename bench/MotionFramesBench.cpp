// One frame of each motion that runs on the frame clock outside the week grid and the forest: the
// quill text halfway written (blurred glyphs from kept images), the thinking dots, the reading
// shimmer fading out, a rolling figure, a page sliding off (onboarding steps, the ritual's beats)
// and the tour's dim fading over a whole window. Each is painted as its view paints it, into an image
// the size of the view.
// Target: under 8 ms a frame (Release, one core).
#include "OffscreenGuiApplication.h"
#include "ui/kit/BlockModifiers.h"
#include "ui/kit/MirnFaces.h"
#include "ui/kit/PageSlide.h"
#include "ui/kit/QuietQuillText.h"
#include "ui/kit/RollingText.h"
#include "ui/kit/ThinkingDots.h"
#include "ui/kit/Tokens.h"
#include "ui/tour/TourLayer.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <benchmark/benchmark.h>

namespace {

void BM_QuillTitleFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    mirn::MirnFaces::registerInstalledFaces();
    const mirn::QuietQuillText text(QStringLiteral("Write the quarterly letter to the garden club"),
                                    mirn::MirnFont::sans(13), mirn::QuillTextMode::write(0), 2, 160);
    QImage image(QSize(180, 48) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    // Walk through the whole write so every frame's blur step has been seen once, as a view would.
    double progress = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        text.paint(painter, QPointF(4, 4), Qt::black, progress);
        painter.end();
        progress = progress >= 1 ? 0 : progress + 1.0 / 48;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_QuillTitleFrame)->Unit(benchmark::kMillisecond);

void BM_ThinkingDotsFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    QImage image(QSize(24, 8) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double elapsed = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        mirn::ThinkingDotsWave::paintRow(painter, QRectF(0, 0, 24, 8), 4.5, 3, Qt::darkYellow,
                                         mirn::ThinkingDotsWave::litDots(elapsed));
        painter.end();
        elapsed += 0.05;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_ThinkingDotsFrame)->Unit(benchmark::kMillisecond);

void BM_ShimmerFadeFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    QImage image(QSize(320, 36) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double since = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        mirn::NLPShimmerOverlay::paintBand(painter, QRectF(0, 0, 320, 36), mirn::NLPShimmerOverlay::phase(since, 0),
                                           mirn::NLPShimmerOverlay::fadeOutOpacity(since));
        painter.end();
        since = since >= mirn::NLPShimmerOverlay::kFadeOut ? 0 : since + 1.0 / 60;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_ShimmerFadeFrame)->Unit(benchmark::kMillisecond);

void BM_RollingFigureFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    mirn::MirnFaces::registerInstalledFaces();
    const QFont font = mirn::MirnFont::sans(42, QFont::DemiBold);
    QImage image(QSize(210, 60) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double progress = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        mirn::RollingText::paintRoll(painter, QRectF(0, 0, 210, 60), Qt::AlignCenter, font, Qt::black,
                                     QStringLiteral("7:45 AM"), QStringLiteral("8:00 AM"), progress, false, false);
        painter.end();
        progress = progress >= 1 ? 0 : progress + 1.0 / 30;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RollingFigureFrame)->Unit(benchmark::kMillisecond);

// The leaving page of an onboarding step (620 by 520 at scale 2) drawn as it slides and fades.
void BM_PageSlideFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    QPixmap leaving(QSize(620, 520) * 2);
    leaving.setDevicePixelRatio(2);
    leaving.fill(QColor(240, 235, 225));
    QImage image(QSize(620, 520) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double progress = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        const mirn::PageSlide::Frame f = mirn::PageSlide::frame(progress, 620, mirn::PageSlide::Travel::forward, false);
        painter.setOpacity(f.leavingOpacity);
        painter.drawPixmap(QPointF(f.leavingX, 0), leaving);
        painter.end();
        progress = progress >= 1 ? 0 : progress + 1.0 / 40;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PageSlideFrame)->Unit(benchmark::kMillisecond);

// The tour's dim over a 1280 by 860 window at scale 2, with its hole, at a fading opacity.
void BM_TourDimFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    QImage image(QSize(1280, 860) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const QPainterPath dim = mirn::TourLayer::dimPath(QRectF(0, 0, 1280, 860), QRectF(400, 300, 180, 60), mirn::TourRingShape::rounded);
    double opacity = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        painter.fillPath(dim, QColor(20, 16, 10, 110));
        painter.end();
        opacity = opacity >= 1 ? 0 : opacity + 1.0 / 24;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_TourDimFrame)->Unit(benchmark::kMillisecond);

}  // namespace
