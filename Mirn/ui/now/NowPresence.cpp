/*
 * Fades and shifts a widget through a graphics effect driven by one animated number. A request to
 * show or hide either animates that number or lands it at once, and every change ends in apply,
 * which installs, updates or drops the effect. Listeners hear of the end of a move through the
 * landed signal.
 */
#include "ui/now/NowPresence.h"

#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace mirn {

void NowPresenceEffect::set(double opacity, double offset)
{
    if (opacity == opacity_ && offset == offset_)
        return;
    const bool moved = offset != offset_;
    opacity_ = opacity;
    offset_ = offset;
    // The shift changes the area the effect covers, opacity does not.
    if (moved)
        updateBoundingRect();
    update();
}

QRectF NowPresenceEffect::boundingRectFor(const QRectF& rect) const
{
    // Covers both the resting and the shifted place: a rect from 0 to 40 with offset 12 gives 0 to
    // 52.
    return rect.united(rect.translated(0, offset_));
}

void NowPresenceEffect::draw(QPainter* painter)
{
    if (opacity_ <= 0.0)
        return;
    QPoint origin;
    const QPixmap pixmap = sourcePixmap(Qt::LogicalCoordinates, &origin, QGraphicsEffect::NoPad);
    painter->save();
    painter->setOpacity(painter->opacity() * std::min(opacity_, 1.0));
    painter->drawPixmap(QPointF(origin) + QPointF(0, offset_), pixmap);
    painter->restore();
}

NowPresence::NowPresence(QWidget* widget, double hiddenOffset, double initial)
    : QObject(widget), widget_(widget), hiddenOffset_(hiddenOffset), value_(new MotionValue(initial, this))
{
    connect(value_, &MotionValue::valueChanged, this, &NowPresence::apply);
    // While the value is animating, apply keeps the effect even at 1, so the end of the run has to
    // apply once more to drop it.
    connect(value_, &MotionValue::finished, this, [this] {
        apply(value_->value());
        Q_EMIT landed(value_->value());
    });
    apply(initial);
}

void NowPresence::show(bool shown, const Animation& animation)
{
    const double to = shown ? 1.0 : 0.0;
    if (value_->target() == to && (value_->isAnimating() || value_->value() == to))
        return;
    // A screen no one sees moves nothing.
    if (!widget_ || !widget_->isVisible()) {
        set(shown);
        return;
    }
    value_->animateTo(to, animation);
}

void NowPresence::set(bool shown)
{
    value_->setValue(shown ? 1.0 : 0.0);
    apply(value_->value());
    Q_EMIT landed(value_->value());
}

void NowPresence::apply(double presence)
{
    if (!widget_)
        return;
    if (presence >= 1.0 && !value_->isAnimating()) {
        // Only an effect of this class is removed; one of another kind stays.
        if (qobject_cast<NowPresenceEffect*>(widget_->graphicsEffect()))
            widget_->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<NowPresenceEffect*>(widget_->graphicsEffect());
    if (!effect) {
        effect = new NowPresenceEffect(widget_);
        widget_->setGraphicsEffect(effect);
    }
    // With a hidden offset of 12, presence 0.25 shifts by 9. The offset is not clamped, so an
    // overshoot to 1.1 shifts by -1.2, while opacity stops at 1.
    const double offset = MirnMotion::reduceMotion() ? 0.0 : hiddenOffset_ * (1.0 - presence);
    effect->set(std::clamp(presence, 0.0, 1.0), offset);
}

}  // namespace mirn
