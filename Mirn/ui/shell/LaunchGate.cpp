#include "ui/shell/LaunchGate.h"

#include "app/AppIcon.h"
#include "platform/BackgroundWork.h"
#include "state/MirnArch.h"
#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QResizeEvent>
#include <QVariantAnimation>
#include <QtConcurrent/QtConcurrentRun>
#include <QtMath>

namespace mirn {

namespace {

constexpr double kIconSide = 100;
constexpr double kSpacing = 22;
constexpr double kRise = 8;
// Room around the mark for its shadow.
constexpr double kMarkMargin = 12;
// When the covered content is first drawn (seconds after the gate appears), well inside the splash's
// shortest stay.
constexpr double kContentWarmUpAfter = 0.3;
// In how many bands, a turn each.
constexpr int kContentWarmUpBands = 4;

double mix(double from, double to, double t)
{
    return from + (to - from) * t;
}

}  // namespace

LaunchView::LaunchView(QWidget* parent) : QWidget(parent)
{
    // It paints its paper over its whole rectangle: the content laid underneath is not painted first,
    // not at the first paint nor at each breath (while it fades, its effect lets the content through).
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Its two typefaces are loaded and its words laid out while the window is made, so that the first
    // paint only draws them. Its mark is drawn meanwhile on a pooled thread: the raster engine hands a
    // large fill's lines to Qt's pool and waits for them, which on a busy machine held up the first paint.
    earlyMark_ = QtConcurrent::run(&platform::backgroundPool(), [dark = isDark(this), ratio = 2.0 * devicePixelRatioF()] {
        return drawMark(dark, ratio);
    });
    (void)QFontMetricsF(titleFont()).horizontalAdvance(QStringLiteral("Mirn"));
    (void)QFontMetricsF(subtitleFont()).horizontalAdvance(QStringLiteral("Settling your day"));
    settle_ = new QVariantAnimation(this);
    settle_->setStartValue(0.0);
    settle_->setEndValue(1.0);
    settle_->setDuration(MirnMotion::settleMs);
    settle_->setEasingCurve(QEasingCurve::OutCubic);
    connect(settle_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        settled_ = value.toDouble();
        update();
    });

    // There and back, for ever, until the splash goes.
    pulse_ = new QVariantAnimation(this);
    pulse_->setKeyValueAt(0.0, 0.0);
    pulse_->setKeyValueAt(0.5, 1.0);
    pulse_->setKeyValueAt(1.0, 0.0);
    pulse_->setDuration(2 * MirnMotion::breatheMs);
    pulse_->setLoopCount(-1);
    pulse_->setEasingCurve(QEasingCurve::Linear);
    connect(pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // Each half eases in and out on its own.
        breathe_ = QEasingCurve(QEasingCurve::InOutSine).valueForProgress(value.toDouble());
        // A breath this slow needs no more than thirty frames a second.
        if (sinceFrame_.isValid() && sinceFrame_.elapsed() < 33)
            return;
        sinceFrame_.start();
        update();
    });
}

void LaunchView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!MirnMotion::animationsEnabled()) {
        settled_ = 1.0;
        update();
        return;
    }
    if (settle_->state() != QAbstractAnimation::Running && settled_ < 1.0)
        settle_->start();
    if (pulse_->state() != QAbstractAnimation::Running)
        pulse_->start();
}

QFont LaunchView::titleFont()
{
    QFont title = MirnFont::serif(38, QFont::Light);
    title.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    return title;
}

QFont LaunchView::subtitleFont()
{
    return MirnFont::serif(13, QFont::Light, true);
}

void LaunchView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(rect(), MirnPalette::paper.in(this));

    const QFont title = titleFont();
    const QFont subtitle = subtitleFont();
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF subtitleMetrics(subtitle);
    const double height = kIconSide + kSpacing + titleMetrics.height() + kSpacing + subtitleMetrics.height();
    const double top = (this->height() - height) / 2 + (1.0 - settled_) * kRise;
    painter.setOpacity(settled_);

    // The mark, with a soft shadow, swelling and brightening with the pulse.
    const double scale = mix(0.94, 1.0, breathe_);
    const QRectF icon(width() / 2.0 - kIconSide / 2, top, kIconSide, kIconSide);
    painter.save();
    painter.translate(icon.center());
    painter.scale(scale, scale);
    painter.translate(-icon.center());
    painter.setOpacity(settled_ * mix(0.6, 0.95, breathe_));
    const QPixmap& mark = markLayer(isDark(this));
    const double margin = kMarkMargin;
    painter.drawPixmap(icon.adjusted(-margin, -margin, margin, margin), mark, QRectF(QPointF(0, 0), mark.size()));
    painter.restore();

    double y = icon.bottom() + kSpacing;
    painter.setFont(title);
    painter.setPen(MirnPalette::ink.in(this));
    painter.drawText(QRectF(0, y, width(), titleMetrics.height()), Qt::AlignHCenter | Qt::AlignTop, QStringLiteral("Mirn"));
    y += titleMetrics.height() + kSpacing;
    painter.setOpacity(settled_ * mix(0.4, 0.85, breathe_));
    painter.setFont(subtitle);
    painter.setPen(MirnPalette::inkSecondary.in(this));
    painter.drawText(QRectF(0, y, width(), subtitleMetrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Settling your day"));
}

const QPixmap& LaunchView::markLayer(bool dark)
{
    // Drawn at twice the screen's ratio, so that the slight scaling of the pulse stays sharp.
    const double ratio = 2.0 * devicePixelRatioF();
    if (!mark_.isNull() && markDark_ == dark && qFuzzyCompare(mark_.devicePixelRatioF(), ratio))
        return mark_;
    Mark made;
    if (earlyMark_.isValid()) {
        made = earlyMark_.result();
        earlyMark_ = {};
    }
    if (made.image.isNull() || made.dark != dark || !qFuzzyCompare(made.image.devicePixelRatioF(), ratio))
        made = drawMark(dark, ratio);
    mark_ = QPixmap::fromImage(std::move(made.image));
    markDark_ = dark;
    return mark_;
}

LaunchView::Mark LaunchView::drawMark(bool dark, double ratio)
{
    const double side = kIconSide + 2 * kMarkMargin;
    QImage layer(QSize(qCeil(side * ratio), qCeil(side * ratio)), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(ratio);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF icon(kMarkMargin, kMarkMargin, kIconSide, kIconSide);
    // A soft shadow 3 below the mark: black at about 12 %, spread over a few widening rings.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 8));
    const QRectF shadow = icon.adjusted(4, 4, -4, -4).translated(0, 3);
    for (int ring = 0; ring < 4; ++ring) {
        const double spread = ring * 2.0;
        painter.drawRoundedRect(shadow.adjusted(-spread, -spread, spread, spread), 20 + spread, 20 + spread);
    }
    paintAppIcon(painter, icon, dark);
    painter.end();
    return {std::move(layer), dark};
}

LaunchGate::LaunchGate(MirnArch& arch, platform::Clock& clock, QWidget* content, QWidget* parent)
    : QWidget(parent), arch_(arch), clock_(clock), model_(clock), content_(content)
{
    content_->setParent(this);
    splash_ = new LaunchView(this);
    splash_->raise();
    connect(&arch_, &MirnArch::hasCompletedFirstLoadChanged, this,
            [this] { model_.firstLoadChanged(arch_.hasCompletedFirstLoad()); });
    connect(&model_, &LaunchGateModel::splashFinished, this, &LaunchGate::dismissSplash);
}

void LaunchGate::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    model_.begin(arch_.hasCompletedFirstLoad());
    // The splash hides the content from every paint: it is drawn once off screen in turns of its own,
    // so that its typefaces and pictures are ready when the splash fades, rather than all made in the
    // fade's first frame (which follows the first plan's own busy turn).
    if (splash_ && !contentWarmUpAsked_) {
        contentWarmUpAsked_ = true;
        clock_.scheduleAfter(kContentWarmUpAfter, this, [this] { warmUpContent(0); });
    }
}

void LaunchGate::warmUpContent(int band)
{
    if (!splash_ || !content_->isVisible() || content_->size().isEmpty())
        return;
    // A band of the content a turn: the whole window in one went over 50 ms on a busy machine, most of
    // it in making and first touching the window-sized scratch picture.
    const int top = content_->height() * band / kContentWarmUpBands;
    const int bottom = content_->height() * (band + 1) / kContentWarmUpBands;
    const QRect area(0, top, content_->width(), bottom - top);
    if (!area.isEmpty()) {
        const qreal ratio = devicePixelRatioF();
        QImage scratch(area.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(ratio);
        content_->render(&scratch, QPoint(), QRegion(area));
    }
    if (band + 1 < kContentWarmUpBands)
        QMetaObject::invokeMethod(this, [this, band] { warmUpContent(band + 1); }, Qt::QueuedConnection);
}

void LaunchGate::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    content_->setGeometry(rect());
    if (splash_)
        splash_->setGeometry(rect());
}

void LaunchGate::dismissSplash()
{
    if (!splash_)
        return;
    LaunchView* leaving = splash_;
    fadeOut(leaving, MirnMotion::launchFadeMs, [this, leaving] {
        if (splash_ == leaving)
            splash_ = nullptr;
        leaving->deleteLater();
    });
}

}  // namespace mirn
