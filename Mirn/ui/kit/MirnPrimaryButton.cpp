#include "ui/kit/MirnPrimaryButton.h"

#include "ui/kit/Tokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace mirn {

namespace {

constexpr int kHorizontalInset = 32;
constexpr int kVerticalInset = 14;

}  // namespace

MirnPrimaryButton::MirnPrimaryButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFont(MirnFont::button());
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize MirnPrimaryButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 2 * kHorizontalInset, metrics.height() + 2 * kVerticalInset};
}

void MirnPrimaryButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool enabled = isEnabled();
    const bool pressed = isDown();
    if (pressed && enabled) {
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(0.98, 0.98);
        painter.translate(-centre);
    }
    QColor fill = enabled ? MirnPalette::buttonFill.in(this) : MirnPalette::rule.in(this);
    if (pressed)
        fill.setAlphaF(0.82F);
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
