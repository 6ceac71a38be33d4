/*
 * Draws two small form buttons by hand: a list row with a check mark, and a round minus or plus.
 * Input and setters don't draw; they set a target on a MotionValue, whose valueChanged calls
 * update(), and paintEvent reads the value reached so far. The row keeps its own chosen flag apart
 * from QAbstractButton's checked state, and no click changes it here, so the owner has to answer
 * clicked with setChosen.
 */
#include "ui/study/PracticeOptionRow.h"

#include "ui/kit/Motion.h"
#include "ui/kit/Tokens.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

namespace mirn {

PracticeOptionRow::PracticeOptionRow(const QString& label, bool checked, QWidget* parent)
    : QAbstractButton(parent), chosen_(checked), highlight_(new MotionValue(0, this)), mark_(new MotionValue(checked ? 1 : 0, this))
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    connect(highlight_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(mark_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
}

// An unchanged value returns early, so an owner may call this repeatedly without restarting the
// mark's animation.
void PracticeOptionRow::setChosen(bool chosen)
{
    if (chosen == chosen_)
        return;
    chosen_ = chosen;
    mark_->animateTo(chosen ? 1 : 0, MirnMotion::quick());
    update();
}

QSize PracticeOptionRow::sizeHint() const
{
    // Must be the font paintEvent uses, or the label would be measured wrongly. A label 100 wide
    // asks for 140, and the 14 added to the height matches the 7 taken off above and below when
    // painting.
    const QFontMetrics metrics(MirnFont::sans(14));
    return {metrics.horizontalAdvance(text()) + 12 + 12 + 16, metrics.height() + 14};
}

void PracticeOptionRow::enterEvent(QEnterEvent* event)
{
    hovering_ = true;
    highlight_->animateTo(1, Animation::timed(TimedCurve::Ease::easeInOut, 0.12));
    QAbstractButton::enterEvent(event);
}

void PracticeOptionRow::leaveEvent(QEvent* event)
{
    hovering_ = false;
    highlight_->animateTo(0, Animation::timed(TimedCurve::Ease::easeInOut, 0.12));
    QAbstractButton::leaveEvent(event);
}

void PracticeOptionRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (highlight_->value() > 0) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, MirnPalette::highlight.in(this, 0.45 * highlight_->value()));
    }
    const QRectF content = QRectF(rect()).adjusted(8, 7, -8, -7);
    painter.setFont(MirnFont::sans(14));
    painter.setPen(MirnPalette::ink.in(this));
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text());
    const double mark = mark_->value();
    if (mark > 0) {
        // The check scales in from 0.6 while it fades in.
        const double scale = 0.6 + 0.4 * mark;
        // The centre lies 14 in from the row's right edge (8 of inset plus 6), so at full scale
        // the mark runs from 19 to 9 short of that edge.
        const QPointF centre(content.right() - 6, content.center().y());
        QPainterPath check;
        check.moveTo(centre + QPointF(-5, 0) * scale);
        check.lineTo(centre + QPointF(-1.5, 3.5) * scale);
        check.lineTo(centre + QPointF(5, -4) * scale);
        painter.setPen(QPen(MirnPalette::gold.in(this, mark), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(check);
    }
}

StepperButton::StepperButton(Symbol symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), scale_(new MotionValue(1, this))
{
    setFixedSize(34, 34);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(symbol == Symbol::minus ? QStringLiteral("Less") : QStringLiteral("More"));
    connect(scale_, &MotionValue::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::pressed, this, [this] { scale_->animateTo(0.94, MirnMotion::quick()); });
    connect(this, &QAbstractButton::released, this, [this] { scale_->animateTo(1, MirnMotion::quick()); });
}

double StepperButton::labelScale() const
{
    return scale_->value();
}

void StepperButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the 1 px ring whole inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(MirnPalette::rule.in(this), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(frame);
    // The ring is already drawn, so the scale touches only the symbol; with the origin at the
    // centre it shrinks in place.
    painter.translate(frame.center());
    painter.scale(scale_->value(), scale_->value());
    painter.setPen(QPen(MirnPalette::emblemInk.in(this), 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(-6, 0), QPointF(6, 0));
    if (symbol_ == Symbol::plus)
        painter.drawLine(QPointF(0, -6), QPointF(0, 6));
}

}  // namespace mirn
