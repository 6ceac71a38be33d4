/*
 * Two buttons that paint themselves, with QAbstractButton supplying the text, the clicks and the
 * down state. Setters that change the size hint call updateGeometry; those that change only the
 * look call update, and paintEvent reads the stored values back. Ink, scale and presence act at
 * paint time alone, so animating them never moves the neighbours in a layout.
 */
#include "ui/now/NowButtons.h"

#include "ui/now/NowGlyph.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace mirn {

NowTextButton::NowTextButton(const QString& text, Tone ink, const QFont& font, QWidget* parent)
    : QAbstractButton(parent), ink_(ink), inkBlend_(new MotionValue(1.0, this))
{
    // Each step of the blend reaches the screen through this repaint; qOverload<> picks the
    // update() without arguments.
    connect(inkBlend_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    setText(text);
    setFont(font);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void NowTextButton::setInk(Tone ink)
{
    if (ink_ == ink)
        return;
    ink_ = ink;
    // With fromInk_ empty, paintEvent draws ink_ unmixed whatever value the blend holds.
    fromInk_.reset();
    inkBlend_->setValue(1.0);
    update();
}

void NowTextButton::blendInk(Tone ink, const Animation& animation)
{
    // A blend already heading for this ink runs on undisturbed.
    if (ink_ == ink)
        return;
    if (!isVisible()) {
        setInk(ink);
        return;
    }
    // The old ink has to be saved before ink_ is overwritten, and the value set to 0 before
    // animating, so that the mix begins at the old ink's end.
    fromInk_ = ink_;
    ink_ = ink;
    inkBlend_->setValue(0.0);
    inkBlend_->animateTo(1.0, animation);
}

double NowTextButton::inkBlend() const
{
    return inkBlend_->value();
}

void NowTextButton::setMaximumTextWidth(int width)
{
    // 0, the starting value, means no limit, since sizeHint applies the limit only when it is
    // positive.
    maximumTextWidth_ = width;
    updateGeometry();
}

void NowTextButton::setScale(double scale)
{
    if (scale_ == scale)
        return;
    scale_ = scale;
    update();
}

QSize NowTextButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The drawn glyphs can reach past the advance; leave them room so neither edge is clipped.
    int width = std::max(metrics.horizontalAdvance(text()), metrics.boundingRect(text()).width()) + 8;
    // A text 120 wide asks for 128; with a maximum of 100 it asks for 100 and paintEvent elides
    // the rest.
    if (maximumTextWidth_ > 0)
        width = std::min(width, maximumTextWidth_);
    return {width, metrics.height() + 2};
}

void NowTextButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor color = MirnPalette::textForm(ink_).in(this);
    // Mixes channel by channel: red going from 0.2 to 0.6 is 0.3 at t = 0.25. fromInk_ stays set
    // after a blend, so t < 1 is what ends the mixing; the clamp keeps an overshooting value from
    // pushing a channel out of range.
    if (const double t = std::clamp(inkBlend_->value(), 0.0, 1.0); fromInk_ && t < 1.0) {
        const QColor from = MirnPalette::textForm(*fromInk_).in(this);
        color = QColor::fromRgbF(from.redF() + (color.redF() - from.redF()) * t, from.greenF() + (color.greenF() - from.greenF()) * t,
                                 from.blueF() + (color.blueF() - from.blueF()) * t,
                                 from.alphaF() + (color.alphaF() - from.alphaF()) * t);
    }
    if (!isEnabled())
        color.setAlphaF(color.alphaF() * 0.45);
    else if (isDown())
        color.setAlphaF(color.alphaF() * 0.7);
    if (scale_ != 1.0) {
        // Moving the centre to the origin and back makes it the fixed point of the scaling. QRectF
        // keeps the half pixel that QRect::center() would round away.
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale_, scale_);
        painter.translate(-centre);
    }
    painter.setPen(color);
    painter.setFont(font());
    // Elided to the real width, so it also holds when the button is laid out narrower than its
    // hint.
    const QString shown = QFontMetrics(font()).elidedText(text(), Qt::ElideRight, width());
    painter.drawText(rect(), Qt::AlignCenter, shown);
}

NowCapsuleButton::NowCapsuleButton(const QString& text, Style style, QWidget* parent) : QAbstractButton(parent), style_(style)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The style picks the starting font and padding, both of which feed sizeHint; a later
    // setPadding replaces the padding.
    switch (style) {
    case Style::filled:
        setFont(MirnFont::button());
        setPadding(22, 11);
        break;
    case Style::tinted:
        setFont(MirnFont::sans(13, QFont::Medium));
        setPadding(16, 8);
        break;
    case Style::outlined:
        setFont(MirnFont::sans(15));
        setPadding(20, 10);
        break;
    case Style::plain:
        setFont(MirnFont::sans(15));
        setPadding(20, 6);
        break;
    }
}

void NowCapsuleButton::setPadding(int horizontal, int vertical)
{
    padH_ = horizontal;
    padV_ = vertical;
    updateGeometry();
}

void NowCapsuleButton::setGlyph(const QString& glyph)
{
    glyph_ = glyph;
    updateGeometry();
}

void NowCapsuleButton::setPresence(double presence, double smallest)
{
    if (presence_ == presence && smallest_ == smallest)
        return;
    presence_ = presence;
    smallest_ = smallest;
    update();
}

QSize NowCapsuleButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    // The 18 wide glyph frame and a gap of 8, the same 26 by which paintEvent shifts the label;
    // the two must change together.
    const int glyph = glyph_.isEmpty() ? 0 : 18 + 8;
    return {metrics.horizontalAdvance(text()) + glyph + 2 * padH_ + 2, metrics.height() + 2 * padV_};
}

void NowCapsuleButton::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void NowCapsuleButton::leaveEvent(QEvent* event)
{
    hovering_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void NowCapsuleButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    double opacity = presence_;
    // A disabled button dims only at full presence. While it fades, presence alone sets the
    // opacity: 0.5 stays 0.5.
    if (!isEnabled() && presence_ >= 1.0)
        opacity *= 0.45;
    else if (isDown())
        opacity *= 0.8;
    painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
    if (presence_ < 1.0) {
        // Runs from smallest_ at presence 0 to 1 at full presence: with 0.85, a presence of 0.5
        // draws at 0.925.
        const double scale = smallest_ + (1.0 - smallest_) * std::clamp(presence_, 0.0, 1.0);
        const QPointF centre = QRectF(rect()).center();
        painter.translate(centre);
        painter.scale(scale, scale);
        painter.translate(-centre);
    }
    // Half a pixel in on each side, so the outline's stroke is not clipped at the widget's edge; a
    // radius of half the height rounds the ends fully.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2.0;
    QColor label;
    switch (style_) {
    case Style::filled:
        painter.setPen(Qt::NoPen);
        painter.setBrush(MirnPalette::buttonFill.in(this));
        painter.drawRoundedRect(box, radius, radius);
        label = MirnPalette::buttonLabel.in(this);
        break;
    case Style::tinted:
        painter.setPen(Qt::NoPen);
        painter.setBrush(MirnPalette::highlight.in(this));
        painter.drawRoundedRect(box, radius, radius);
        label = MirnPalette::goldInk.in(this);
        break;
    case Style::outlined:
        painter.setBrush(MirnPalette::card.in(this));
        painter.setPen(QPen(hovering_ ? MirnPalette::gold.in(this) : MirnPalette::rule.in(this), 0.5));
        painter.drawRoundedRect(box, radius, radius);
        label = MirnPalette::inkSecondary.in(this);
        break;
    case Style::plain:
        label = MirnPalette::inkSecondary.in(this);
        break;
    }
    QRectF content = QRectF(rect()).adjusted(padH_, padV_, -padH_, -padV_);
    if (!glyph_.isEmpty()) {
        // The 14 wide symbol starts 2 in, which centres it in its 18 wide frame.
        paintNowGlyph(painter, glyph_, QRectF(content.left() + 2, content.center().y() - 7, 14, 14),
                      MirnPalette::inkMuted.in(this));
        content.setLeft(content.left() + 26);
    }
    painter.setPen(label);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignVCenter | Qt::AlignLeft, text());
}

}  // namespace mirn
