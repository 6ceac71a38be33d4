/*
 * Paints a push button by hand as bare text, without the style's frame or background. The size
 * hint and the painting rest on the same font metrics, so their margins must change together.
 */
#include "ui/study/InkTextButton.h"

#include <QFontMetrics>
#include <QPainter>

namespace mirn {

InkTextButton::InkTextButton(const QString& text, Tone ink, const QFont& font, QWidget* parent)
    : QPushButton(text, parent), ink_(ink)
{
    setFont(font);
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
}

void InkTextButton::setInk(Tone ink)
{
    if (ink == ink_)
        return;
    ink_ = ink;
    update();
}

void InkTextButton::setUnderline(std::optional<Tone> tone)
{
    underline_ = tone;
    // The underline makes the size hint 2 taller, so the layout has to ask again.
    updateGeometry();
    update();
}

QSize InkTextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // With a font height of 15 this gives 19, or 21 when underlined; the line is then painted from
    // 19 to 20.
    return {metrics.horizontalAdvance(text()) + 4, metrics.height() + (underline_ ? 6 : 4)};
}

void InkTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor colour = isEnabled() ? MirnPalette::textForm(ink_).in(this) : MirnPalette::inkMuted.in(this);
    // A pressed button keeps 70% of its ink's opacity.
    if (isDown())
        colour.setAlphaF(colour.alphaF() * 0.7);
    painter.setFont(font());
    painter.setPen(colour);
    const QFontMetrics metrics(font());
    const QRectF textRect(0, 0, width(), metrics.height() + 4);
    painter.drawText(textRect, Qt::AlignCenter, text());
    if (underline_) {
        const qreal textWidth = metrics.horizontalAdvance(text());
        const qreal left = (width() - textWidth) / 2;
        painter.fillRect(QRectF(left, textRect.bottom() - 2 + 2, textWidth, 1), underline_->in(this));
    }
}

}  // namespace mirn
