/*
 * Draws three dots whose lit pattern depends only on the time since a start moment, so no
 * animation step is stored. Showing the widget starts the pacer, and each of its ticks compares
 * the current pattern with shown_, the one last painted. Only a difference schedules a repaint,
 * and the paint then records the new pattern. paintRow offers the same row to code that has its
 * own painter and its own pattern.
 */
#include "ui/kit/ThinkingDots.h"

#include "ui/kit/FrameSchedule.h"
#include "ui/kit/Motion.h"

#include <QPainter>

#include <cmath>

namespace mirn {

ThinkingDotsWave::ThinkingDotsWave(double dotSize, double spacing, Tone color, double startTime, QWidget* parent)
    : QWidget(parent), dotSize_(dotSize), spacing_(spacing), color_(color), startTime_(startTime),
      pacer_(new FramePacer(kTickMs / 1000.0, this))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(pacer_, &FramePacer::paced, this, &ThinkingDotsWave::onPaced);
}

bool ThinkingDotsWave::isTicking() const
{
    return pacer_->isRunning();
}

std::array<bool, 3> ThinkingDotsWave::litDots(double elapsed)
{
    // fmod keeps the sign of its first argument, so without this a negative time would fall under
    // 0.15 and light the first dot.
    if (elapsed < 0)
        return {false, false, false};
    // Folds the time into one cycle: 2.5 s leaves 0.1, so only the first dot is lit. From 1.05 to
    // 1.2 all are dark.
    const double c = std::fmod(elapsed, kCycle);
    if (c < 0.15)
        return {true, false, false};
    if (c < 0.3)
        return {true, true, false};
    if (c < 0.75)
        return {true, true, true};
    if (c < 0.75 + 0.15)
        return {false, true, true};
    if (c < 1.05)
        return {false, false, true};
    return {false, false, false};
}

std::array<bool, 3> ThinkingDotsWave::litNow() const
{
    if (MirnMotion::reduceMotion())
        return {true, true, true};
    return litDots(FrameClock::shared().now() - startTime_);
}

QSize ThinkingDotsWave::sizeHint() const
{
    // Rounded up so fractional sizes are not clipped: 4.5 px dots with 3 px gaps need 19.5 by 4.5,
    // which gives 20 by 5.
    return {static_cast<int>(std::ceil(3 * dotSize_ + 2 * spacing_)), static_cast<int>(std::ceil(dotSize_))};
}

void ThinkingDotsWave::paintRow(QPainter& painter, const QRectF& rect, double dotSize, double spacing,
                                const QColor& color, const std::array<bool, 3>& lit)
{
    // The painter belongs to the caller, so its pen, brush and hints are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const double top = rect.center().y() - dotSize / 2;
    for (int i = 0; i < 3; ++i) {
        if (lit[static_cast<std::size_t>(i)])
            painter.drawEllipse(QRectF(rect.left() + i * (dotSize + spacing), top, dotSize, dotSize));
    }
    painter.restore();
}

void ThinkingDotsWave::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_.in(this));
    const std::array<bool, 3> lit = litNow();
    // onPaced() compares against this; a stale value would cause needless repaints or miss a
    // change.
    shown_ = lit;
    ++paints_;
    const double top = (height() - dotSize_) / 2;
    for (int i = 0; i < 3; ++i) {
        if (lit[static_cast<std::size_t>(i)])
            painter.drawEllipse(QRectF(i * (dotSize_ + spacing_), top, dotSize_, dotSize_));
    }
}

void ThinkingDotsWave::updateTicking()
{
    const bool tick = isVisible() && !MirnMotion::reduceMotion();
    if (tick && !pacer_->isRunning())
        pacer_->start(startTime_);
    else if (!tick && pacer_->isRunning())
        pacer_->stop();
}

void ThinkingDotsWave::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTicking();
}

void ThinkingDotsWave::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    pacer_->stop();
}

void ThinkingDotsWave::onPaced()
{
    // Reduce motion may have been switched on since: then the steady dots need no more ticks.
    updateTicking();
    // Checked even when the pacer has just been stopped, so a change to steady dots still gets its
    // last repaint.
    if (litNow() != shown_)
        update();
}

}  // namespace mirn
