/*
 * Draws a short text that can roll from an old value to a new one, character by character when the
 * lengths match. The widget keeps the arriving text, the leaving text and a progress value; rollTo
 * sets all three and starts the animation, whose value changes trigger repaints. The drawing
 * itself is in the static paintRoll, which takes everything as arguments and so also works without
 * the widget. An empty leaving text or a progress of 1 means rest, and the new text is then drawn
 * alone.
 */
#include "ui/kit/RollingText.h"

#include "ui/kit/MirnFaces.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

// How far a leaving or arriving character travels, in lines.
constexpr double kTravel = 0.6;

// The width of `text`, its digits in cells of the widest digit when `tabular`.
double rollWidth(const QFontMetricsF& metrics, const QString& text, bool tabular)
{
    // Measuring and drawing both go through this choice; if they differed, aligned text would sit
    // off its place.
    return tabular ? tabularTextWidth(metrics, text) : metrics.horizontalAdvance(text);
}

QPointF textOrigin(const QRectF& rect, Qt::Alignment alignment, const QFontMetricsF& metrics, const QString& text, bool tabular)
{
    const double width = rollWidth(metrics, text, tabular);
    double x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = rect.center().x() - width / 2;
    // drawText wants a baseline, so the line is centred first and the ascent added. In a rect 20
    // high with a line height of 16 and an ascent of 12, that is 10 - 8 + 12 = 14. Vertical
    // alignment flags have no effect.
    const double y = rect.center().y() - metrics.height() / 2 + metrics.ascent();
    return {x, y};
}

}  // namespace

RollingText::RollingText(const QString& text, Tone ink, const QFont& font, QWidget* parent)
    : QWidget(parent), text_(text), ink_(ink), progress_(new MotionValue(1, this))
{
    setFont(font);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(progress_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    // Clearing the old text at the end lets sizeHint go back to the width of the new text alone.
    connect(progress_, &MotionValue::finished, this, [this] { leaving_.clear(); });
}

void RollingText::setText(const QString& text)
{
    // These two lines come before the comparison on purpose: calling this with the text already
    // set still ends a running roll, which hideEvent relies on.
    leaving_.clear();
    progress_->setValue(1);
    if (text == text_)
        return;
    text_ = text;
    updateGeometry();
    update();
}

void RollingText::rollTo(const QString& text, const Animation& animation, bool countsDown)
{
    // A roll already heading for this text carries on undisturbed.
    if (text == text_)
        return;
    countsDown_ = countsDown;
    // In mid-roll the text that was still arriving becomes the leaving one, and the older text is
    // dropped. A roll from 4 to 5 sent on to 6 continues as 5 to 6.
    leaving_ = text_;
    text_ = text;
    updateGeometry();
    progress_->setValue(0);
    progress_->animateTo(1, animation);
    update();
}

void RollingText::setTabularDigits(bool tabular)
{
    if (tabular_ == tabular)
        return;
    tabular_ = tabular;
    updateGeometry();
    update();
}

void RollingText::setAlignment(Qt::Alignment alignment)
{
    alignment_ = alignment;
    update();
}

QSize RollingText::sizeHint() const
{
    const QFontMetricsF metrics(font());
    // While a roll runs, room is kept for the wider of the two texts, so neither is cut off when
    // 100 counts down to 99.
    const double width = std::max(rollWidth(metrics, text_, tabular_), rollWidth(metrics, leaving_, tabular_));
    return {static_cast<int>(std::ceil(width)) + 1, static_cast<int>(std::ceil(metrics.height()))};
}

void RollingText::paintRoll(QPainter& painter, const QRectF& rect, Qt::Alignment alignment, const QFont& font,
                            const QColor& color, const QString& from, const QString& to, double progress, bool countsDown,
                            bool reduced, bool tabular)
{
    const QFontMetricsF metrics(font);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // Guards against a progress outside 0 to 1, which would give opacities out of range and carry
    // characters beyond their travel.
    const double p = std::clamp(progress, 0.0, 1.0);
    const QPointF toOrigin = textOrigin(rect, alignment, metrics, to, tabular);
    const double cell = tabular ? tabularTextWidth(metrics, QStringLiteral("0")) : 0;
    // One character of `text` at index `i`, from its origin; a tabular digit is centred in its cell.
    const auto drawChar = [&](const QPointF& origin, const QString& text, int i, double dy) {
        const QChar c = text[i];
        double x = origin.x() + rollWidth(metrics, text.left(i), tabular);
        if (tabular && c.isDigit())
            x += (cell - metrics.horizontalAdvance(QString(c))) / 2;
        painter.drawText(QPointF(x, origin.y() + dy), QString(c));
    };
    // At rest, proportional text is drawn in one call, so the font's kerning applies; tabular text
    // still goes digit by digit to keep its cells.
    if (p >= 1 || from.isEmpty()) {
        if (tabular) {
            for (int i = 0; i < to.size(); ++i)
                drawChar(toOrigin, to, i, 0);
        } else {
            painter.drawText(toOrigin, to);
        }
        painter.restore();
        return;
    }
    // setOpacity replaces the current value, so the caller's opacity is saved here and multiplied
    // into each piece.
    const double base = painter.opacity();
    // The old text is aligned by its own width, so with right or centred alignment the two texts
    // can start at different places.
    const QPointF fromOrigin = textOrigin(rect, alignment, metrics, from, tabular);
    // Counting up the old text leaves upwards and the new one rises from below; down, the reverse.
    const double travel = reduced ? 0.0 : (countsDown ? -1.0 : 1.0) * kTravel * metrics.height();
    // Moving characters are cut off 2 units above and below the rect, within whatever clip the
    // caller had set.
    painter.setClipRect(rect.adjusted(0, -2, 0, 2), Qt::IntersectClip);
    // Inside this lambda `from` is a start index and hides the outer string of the same name.
    const auto drawAt = [&](const QPointF& origin, const QString& text, int from, int count, double dy, double opacity) {
        painter.setOpacity(base * opacity);
        if (tabular) {
            for (int i = from; i < from + count; ++i)
                drawChar(origin, text, i, dy);
            return;
        }
        const double x = origin.x() + metrics.horizontalAdvance(text.left(from));
        painter.drawText(QPointF(x, origin.y() + dy), text.mid(from, count));
    };
    if (from.size() == to.size()) {
        // Same length: only the characters that changed move; the others stay put.
        for (int i = 0; i < to.size(); ++i) {
            // From 41 to 42 the 4 is drawn once at full opacity and just the last place rolls.
            if (from[i] == to[i]) {
                drawAt(toOrigin, to, i, 1, 0, 1);
                continue;
            }
            // With a line height of 20 the travel is 12. Counting up at p = 0.25, the old
            // character is 3 above its place at opacity 0.75 and the new one 9 below at 0.25; both
            // offsets change sign when counting down.
            drawAt(fromOrigin, from, i, 1, -travel * p, 1 - p);
            drawAt(toOrigin, to, i, 1, travel * (1 - p), p);
        }
    } else {
        drawAt(fromOrigin, from, 0, static_cast<int>(from.size()), -travel * p, 1 - p);
        drawAt(toOrigin, to, 0, static_cast<int>(to.size()), travel * (1 - p), p);
    }
    painter.restore();
}

void RollingText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paintRoll(painter, QRectF(rect()), alignment_, font(), ink_.in(this), leaving_, text_, progress(), countsDown_,
              MirnMotion::reduceMotion(), tabular_);
}

void RollingText::hideEvent(QHideEvent* event)
{
    // Out of sight a roll has nothing to show: it lands.
    QWidget::hideEvent(event);
    // Passing the current text changes no wording; it just drops the leaving text and sets the
    // progress to 1.
    if (isRolling())
        setText(text_);
}

}  // namespace mirn
