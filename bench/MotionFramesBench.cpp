// One frame of each motion that runs on the frame clock outside the week grid and the forest: the
// quill text halfway written (blurred glyphs from kept images), the thinking dots, the reading
// shimmer fading out, a rolling figure (and one with digits of one width), a page sliding off (onboarding steps, the ritual's beats)
// and the tour's dim fading over a whole window; on the Now screen a block gliding into the up-next
// title, the pause dim, the hero's controls rising into place, the face fading in and the Later today
// cards coming and going; the evening's rows, dots and slip, a set-aside practice row fading, and the week's shortfall
// mark moving with the room of tomorrow's slip. Each is painted as its view paints it, into an image
// the size of the view.
// Target: under 8 ms a frame (Release, one core).
#include "OffscreenApplication.h"
#include "OffscreenGuiApplication.h"
#include "ui/kit/BlockModifiers.h"
#include "ui/kit/FadeSnapshotEffect.h"
#include "ui/kit/MirnFaces.h"
#include "ui/kit/PageSlide.h"
#include "ui/kit/QuietQuillText.h"
#include "ui/kit/RollingText.h"
#include "ui/kit/ThinkingDots.h"
#include "ui/kit/Tokens.h"
#include "ui/now/FocusControlRow.h"
#include "ui/now/FocusHeroFace.h"
#include "ui/now/NowBlockGlide.h"
#include "ui/now/NowPresence.h"
#include "ui/now/UpcomingBlockCard.h"
#include "ui/tour/TourLayer.h"
#include "ui/evening/RitualWidgets.h"
#include "ui/evening/TomorrowsPlanFloat.h"
#include "ui/kit/Motion.h"
#include "ui/onboarding/OnboardingComponents.h"
#include "ui/schedule/WeekShortfallViews.h"

#include <algorithm>
#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

namespace {

// The Now screen's motions come first: their views are widgets, so the program's one application is
// a QApplication, which the other frames paint under too.

// The Now screen: a block gliding from the finishing preview into the up-next title (its picture,
// 340 by 96 at scale 2, fitted into the travelling frame over a 1100 by 700 screen), as the glide
// paints it.
void BM_NowBlockGlideFrame(benchmark::State& state)
{
    mirn::bench::offscreenApplication();
    QPixmap picture(QSize(340, 96) * 2);
    picture.setDevicePixelRatio(2);
    picture.fill(Qt::transparent);
    {
        QPainter title(&picture);
        title.setFont(mirn::MirnFont::serif(72, QFont::Light, true));
        title.drawText(QRectF(0, 0, 340, 96), Qt::AlignCenter, QStringLiteral("Review notes"));
    }
    mirn::NowBlockGlide::Flight flight;
    flight.from = QRectF(470, 560, 160, 46);
    flight.to = QRectF(380, 300, 340, 96);
    flight.fromOpacity = 0.5;
    flight.picture = picture;
    QImage image(QSize(1100, 700) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double progress = 0;
    for (auto _ : state) {
        image.fill(QColor(247, 244, 238));
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const mirn::NowBlockGlide::Frame f = mirn::NowBlockGlide::frame(flight, progress, false);
        painter.setOpacity(f.opacity);
        painter.drawPixmap(mirn::NowBlockGlide::fitted(picture.deviceIndependentSize(), f.rect), picture, QRectF(picture.rect()));
        painter.end();
        progress = progress >= 1 ? 0 : progress + 1.0 / 21;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_NowBlockGlideFrame)->Unit(benchmark::kMillisecond);

// The running face's read-out easing into its paused look (the dim and the pause line), as the
// read-out paints itself, 700 by 240 at scale 2.
void BM_NowPauseDimFrame(benchmark::State& state)
{
    mirn::bench::offscreenApplication();
    mirn::MirnFaces::registerInstalledFaces();
    mirn::TimerHeroText text;
    text.resize(700, text.sizeHint().height());
    mirn::TimerHeroText::Reading reading;
    reading.doneAround = QStringLiteral("10:45");
    reading.isPaused = true;
    text.setReading(reading);
    QImage image(text.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double level = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        text.setPauseLevel(level);
        text.render(&image);
        level = level >= 1 ? 0 : level + 1.0 / 21;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_NowPauseDimFrame)->Unit(benchmark::kMillisecond);

// The hero's control row rising into place and fading in through its presence (an offscreen pass of
// the row, drawn shifted), as the face paints it, 400 by 120 at scale 2.
void BM_NowHeroArrivalFrame(benchmark::State& state)
{
    mirn::bench::offscreenApplication();
    QWidget holder;
    auto* column = new QVBoxLayout(&holder);
    auto* row = new mirn::FocusControlRow(true, &holder);
    column->addWidget(row, 0, Qt::AlignCenter);
    holder.resize(400, 120);
    auto* effect = new mirn::NowPresenceEffect(row);
    row->setGraphicsEffect(effect);
    QImage image(holder.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double presence = 0;
    for (auto _ : state) {
        image.fill(Qt::transparent);
        effect->set(presence, 8.0 * (1.0 - presence));
        holder.render(&image);
        presence = presence >= 1 ? 0 : presence + 1.0 / 14;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_NowHeroArrivalFrame)->Unit(benchmark::kMillisecond);

// The Now screen's face arriving: the face (1100 by 660 at scale 2, a column of wrapped titles as
// labels) fades in and rises 8 points, drawn through a plain opacity effect (0: a fresh offscreen
// pass of the face and its children every frame) or through the kit's fade (1: the face drawn once,
// then its picture at the fading opacity), as the screen renders it.
void BM_NowFaceFadeFrame(benchmark::State& state)
{
    mirn::bench::offscreenApplication();
    QWidget screen;
    screen.resize(1100, 700);
    auto* face = new QWidget(&screen);
    face->setGeometry(0, 40, 1100, 660);
    auto* column = new QVBoxLayout(face);
    for (int i = 0; i < 24; ++i) {
        QString title;
        for (int w = 0; w < 40; ++w)
            title += QStringLiteral("block%1 word%2 ").arg(i).arg(w);
        auto* label = new QLabel(title, face);
        label->setWordWrap(true);
        column->addWidget(label);
    }
    face->layout()->activate();
    QGraphicsOpacityEffect* effect = state.range(0) == 0 ? new QGraphicsOpacityEffect(face)
                                                         : new mirn::FadeSnapshotEffect(face);
    face->setGraphicsEffect(effect);
    QImage image(screen.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double progress = 0.05;
    for (auto _ : state) {
        image.fill(QColor(247, 244, 238));
        const double eased = mirn::easedProgress(mirn::TimedCurve::Ease::easeInOut, progress);
        effect->setOpacity(eased);
        face->move(0, 40 + static_cast<int>(std::lround(8.0 * (1.0 - eased))));
        screen.render(&image);
        progress = progress >= 0.95 ? 0.05 : progress + 1.0 / 30;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_NowFaceFadeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The Later today row (three 256-point cards over 900 by 150 at scale 2) as one card fades in, one
// lifts away fading, and the third's list dot eases to a new colour, each as the card paints itself.
void BM_LaterTodayCardsFrame(benchmark::State& state)
{
    mirn::bench::offscreenApplication();
    mirn::MirnFaces::registerInstalledFaces();
    QImage image(QSize(900, 150) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const QColor from(196, 120, 110);
    const QColor to(120, 150, 120);
    double progress = 0;
    for (auto _ : state) {
        image.fill(QColor(247, 244, 238));
        QPainter painter(&image);
        const double eased = mirn::easedProgress(mirn::TimedCurve::Ease::easeOut, progress);
        const double mix = mirn::easedProgress(mirn::TimedCurve::Ease::easeInOut, progress);
        mirn::UpcomingBlockCard::Face arriving{QStringLiteral("Book the venue"), QStringLiteral("14:00"), from, 0, eased};
        mirn::UpcomingBlockCard::Face leaving{QStringLiteral("Answer mail"), QStringLiteral("13:00"), from, 0, 1 - eased};
        mirn::UpcomingBlockCard::Face easing{QStringLiteral("Write the quarterly report"), QStringLiteral("12:00"),
                                             QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * mix,
                                                              from.greenF() + (to.greenF() - from.greenF()) * mix,
                                                              from.blueF() + (to.blueF() - from.blueF()) * mix)};
        mirn::UpcomingBlockCard::paintFace(painter, QRectF(36, 70, 256, 64), easing);
        mirn::UpcomingBlockCard::paintFace(painter, QRectF(324, 70 - 64 * eased, 256, 64), leaving);
        mirn::UpcomingBlockCard::paintFace(painter, QRectF(612, 70, 256, 64), arriving);
        painter.end();
        progress = progress >= 1 ? 0 : progress + 1.0 / 15;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_LaterTodayCardsFrame)->Unit(benchmark::kMillisecond);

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

// The Study ledger's week time rolling on with digits of one width (16 points, 118 by 24 at scale 2):
// each character drawn in its own place.
void BM_RollingTabularFigureFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    mirn::MirnFaces::registerInstalledFaces();
    const QFont font = mirn::MirnFont::sans(16);
    QImage image(QSize(118, 24) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double progress = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        mirn::RollingText::paintRoll(painter, QRectF(0, 0, 118, 24), Qt::AlignRight | Qt::AlignVCenter, font, Qt::black,
                                     QStringLiteral("1h 11m"), QStringLiteral("1h 48m"), progress, false, false, true);
        painter.end();
        progress = progress >= 1 ? 0 : progress + 1.0 / 15;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RollingTabularFigureFrame)->Unit(benchmark::kMillisecond);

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

// ---- The evening ritual's and the onboarding permission row's motions, painted as their views paint.

namespace {

// Six task rows of the ritual (364 wide, at scale 2) as the second one glides down to the set-aside
// group: each row painted at its place of the frame, the moving one fading and its dot emptying.
void BM_RitualRowGlideFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    mirn::MirnFaces::registerInstalledFaces();
    QImage image(QSize(364, 330) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    mirn::RitualRowButton::Look look;
    look.font = mirn::MirnFont::sans(15);
    const QStringList titles{QStringLiteral("Write the quarterly report"), QStringLiteral("Review notes"),
                             QStringLiteral("Call the bank"), QStringLiteral("Plan the trip"),
                             QStringLiteral("Sort the seed packets"), QStringLiteral("Answer the garden club")};
    double progress = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        const double eased = mirn::easedProgress(mirn::TimedCurve::Ease::easeOut, progress);
        for (int i = 0; i < titles.size(); ++i) {
            const bool moving = i == 1;
            double top = i * 46.0;
            if (moving)
                top = 46 + (5 * 46 + 34 - 46) * eased;
            else if (i > 1)
                top = (i - eased) * 46.0;
            mirn::RitualRowButton::Look rowLook = look;
            mirn::RitualRowButton::MarkMotion motion;
            if (moving) {
                rowLook.rowOpacity = 1 - 0.58 * eased;
                rowLook.markOpacity = 1 - 0.5 * eased;
                motion.dotFill = 1 - eased;
            }
            painter.save();
            painter.translate(0, top);
            mirn::RitualRowButton::paintRow(painter, QSizeF(364, 45), titles[i], rowLook, motion, false);
            painter.restore();
            painter.fillRect(QRectF(20, top - 1, 324, 0.5), QColor(0, 0, 0, 40));
        }
        painter.end();
        progress = progress >= 1 ? 0 : progress + 1.0 / 15;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RitualRowGlideFrame)->Unit(benchmark::kMillisecond);

// A claimed practice's row (the evening card's 27-point title) as its dot springs from hollow to
// filled, growing from half its size, and an add-list row whose dot eases to a new list colour.
void BM_RitualDotChangeFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    mirn::MirnFaces::registerInstalledFaces();
    QImage image(QSize(320, 84) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    mirn::RitualRowButton::Look practice;
    practice.dotSize = 9;
    practice.font = mirn::MirnFont::serif(27);
    practice.horizontalPadding = 0;
    practice.verticalPadding = 0;
    practice.spacing = 10;
    mirn::RitualRowButton::Look candidate;
    candidate.dotSize = 6;
    candidate.markOpacity = 0.8;
    candidate.font = mirn::MirnFont::sans(14);
    candidate.horizontalPadding = 0;
    candidate.verticalPadding = 0;
    const QColor from(196, 120, 110);
    const QColor to(120, 150, 120);
    double t = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        const double fill = mirn::stepSpring({0.32, 0.85}, 0, 1, 0, t).position;
        mirn::RitualRowButton::MarkMotion dot;
        dot.dotFill = fill;
        dot.dotScaled = true;
        mirn::RitualRowButton::paintRow(painter, QSizeF(320, 44), QStringLiteral("Violin"), practice, dot, false);
        const double mix = mirn::easedProgress(mirn::TimedCurve::Ease::easeInOut, std::min(1.0, t / 0.25));
        mirn::RitualRowButton::MarkMotion colour;
        colour.colour = QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * mix, from.greenF() + (to.greenF() - from.greenF()) * mix,
                                         from.blueF() + (to.blueF() - from.blueF()) * mix);
        painter.translate(0, 48);
        mirn::RitualRowButton::paintRow(painter, QSizeF(320, 34), QStringLiteral("Sort the seed packets  +"), candidate, colour, false);
        painter.end();
        t = t >= 0.6 ? 0 : t + 1.0 / 60;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_RitualDotChangeFrame)->Unit(benchmark::kMillisecond);

// Tomorrow's slip fading on the ritual's opening spring.
void BM_TomorrowSlipFadeFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    mirn::MirnFaces::registerInstalledFaces();
    QImage image(QSize(130, 60) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double t = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        const double presence = std::clamp(mirn::stepSpring({0.32, 0.85}, 1, 0, 0, t).position, 0.0, 1.0);
        mirn::TomorrowsPlanFloat::paintSlip(painter, QSizeF(130, 60), QStringLiteral("Thursday 6"), false, presence);
        painter.end();
        t = t >= 0.6 ? 0 : t + 1.0 / 60;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_TomorrowSlipFadeFrame)->Unit(benchmark::kMillisecond);

// A claimed practice's row set aside: its picture (364 by 40 at scale 2) fading out where it stood,
// over the ritual's paper, as the leaving row paints it.
void BM_ClaimedPracticeRowFadeFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    mirn::MirnFaces::registerInstalledFaces();
    QPixmap row(QSize(364, 40) * 2);
    row.setDevicePixelRatio(2);
    row.fill(Qt::transparent);
    {
        QPainter painter(&row);
        mirn::RitualRowButton::Look look;
        look.font = mirn::MirnFont::serif(14);
        look.dotSize = 7;
        mirn::RitualRowButton::paintRow(painter, QSizeF(364, 40), QStringLiteral("Piano"), look, {}, false);
    }
    QImage image(QSize(364, 40) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double progress = 0;
    for (auto _ : state) {
        image.fill(QColor(241, 235, 225));
        QPainter painter(&image);
        painter.setOpacity(1 - mirn::easedProgress(mirn::TimedCurve::Ease::easeOut, progress));
        painter.drawPixmap(QPointF(0, 0), row);
        painter.end();
        progress = progress >= 1 ? 0 : progress + 1.0 / 15;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_ClaimedPracticeRowFadeFrame)->Unit(benchmark::kMillisecond);

// The week's shortfall mark coming down into the room tomorrow's slip leaves (ease-in-out 0.25 s):
// the strip of the grid's corner it crosses (320 by 200 at scale 2) drawn with the mark at its place
// of the frame, as the mark paints itself.
void BM_ShortfallMarkRoomFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    mirn::MirnFaces::registerInstalledFaces();
    mirn::WeekShortfallMark mark(QStringLiteral("This week holds 31h of 40h due Friday"), [] {});
    mark.resize(mark.sizeHint());
    QImage image(QSize(320, 200) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    const int slip = 64;
    double progress = 0;
    for (auto _ : state) {
        image.fill(QColor(232, 224, 208));
        QPainter painter(&image);
        const double room = 1 - mirn::easedProgress(mirn::TimedCurve::Ease::easeInOut, progress);
        const int bottom = 18 + static_cast<int>(std::lround(room * (slip + 18)));
        mark.render(&painter, QPoint(320 - 18 - mark.width() + 10, 200 - bottom - mark.height() + 10), QRegion(),
                    QWidget::DrawChildren);
        painter.end();
        progress = progress >= 1 ? 0 : progress + 1.0 / 15;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_ShortfallMarkRoomFrame)->Unit(benchmark::kMillisecond);

// A permission row's trailing slot as it turns granted: the button (its picture, as the opacity
// effect draws it) fading out while the check mark grows in on the spring.
void BM_PermissionRowGrantFrame(benchmark::State& state)
{
    mirn::bench::offscreenGuiApplication();
    QPixmap button(QSize(160, 30) * 2);
    button.setDevicePixelRatio(2);
    button.fill(QColor(236, 230, 218));
    QImage image(QSize(470, 72) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double t = 0;
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        const double g = mirn::stepSpring({0.35, 0.85}, 0, 1, 0, t).position;
        const double slot = 160 + (24 - 160) * std::clamp(g, 0.0, 1.0);
        painter.save();
        painter.setClipRect(QRectF(470 - 14 - slot, 0, slot, 72));
        painter.setOpacity(std::clamp(1 - g, 0.0, 1.0));
        painter.drawPixmap(QPointF(470 - 14 - 160, 21), button);
        painter.restore();
        painter.translate(470 - 14 - 24, 24);
        mirn::PermissionActionRow::paintCheckMark(painter, QColor(200, 160, 60), Qt::white, std::max(g, 0.00001), std::clamp(g, 0.0, 1.0));
        painter.end();
        t = t >= 0.8 ? 0 : t + 1.0 / 60;
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_PermissionRowGrantFrame)->Unit(benchmark::kMillisecond);

}  // namespace
