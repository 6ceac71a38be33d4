/*
 * Draws a filled, rounded button whose look follows a press depth between 0 and 1. Qt's pressed
 * and released signals both lead to followPress, which sends press_ to its new target, either by a
 * spring or at once. Each change of that value schedules a repaint, and paintEvent turns the
 * current depth into scale and opacity.
 */
#include "ui/kit/MirnPrimaryButton.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mirn {

namespace {

constexpr int kHorizontalInset = 32;
constexpr int kVerticalInset = 14;

}  // namespace

MirnPrimaryButton::MirnPrimaryButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), press_(new MotionValue(0, this))
{
    setFont(MirnFont::button());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(press_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, &MirnPrimaryButton::followPress);
    connect(this, &QAbstractButton::released, this, &MirnPrimaryButton::followPress);
}

double MirnPrimaryButton::pressDepth() const
{
    return press_->value();
}

void MirnPrimaryButton::followPress()
{
    // One slot serves both signals because Qt updates isDown() before it emits either of them.
    const double target = isDown() ? 1.0 : 0.0;
    if (MirnMotion::reduceMotion())
        press_->setValue(target);
    else
        press_->animateTo(target, Animation::spring(0.15, 1.0));
}

QSize MirnPrimaryButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The insets count on both sides: text 80 wide and 20 high gives 144 by 48.
    return {metrics.horizontalAdvance(text()) + 2 * kHorizontalInset, metrics.height() + 2 * kVerticalInset};
}

void MirnPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    // The clamp holds the scale within 0.98 to 1 and the dimming within 0.82 to 1; half pressed
    // gives 0.99 and 0.91.
    const double depth = std::clamp(press_->value(), 0.0, 1.0);
    if (enabled && depth > 0) {
        const double scale = 1 - 0.02 * depth;
        const QPointF centre = QRectF(rect()).center();
        // Moving the origin to the centre and back makes the button shrink evenly; scaling alone
        // would pull it towards the top left corner.
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    QColor fill = enabled ? MirnPalette::buttonFill.in(this) : MirnPalette::rule.in(this);
    if (depth > 0)
        fill.setAlphaF(static_cast<float>(1 - 0.18 * depth));
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), MirnMetrics::primaryButtonRadius, MirnMetrics::primaryButtonRadius);
    painter.fillPath(shape, fill);
    painter.setPen(enabled ? MirnPalette::buttonLabel.in(this) : MirnPalette::inkSecondary.in(this, 0.8));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
    if (hasFocus()) {
        QPen ring(MirnPalette::gold.in(this), 2);
        painter.setPen(ring);
        painter.drawPath(shape);
    }
}

}  // namespace mirn
