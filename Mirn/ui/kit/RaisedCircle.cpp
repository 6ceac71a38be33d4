/*
 * Maps the chosen and pointer states of a colour disc to a look, blends between looks, and paints
 * the result. RaisedCircleState holds two end looks and a progress value; look() mixes them on
 * demand, so nothing in between is stored. Its changed signal tells a view to fetch look() again
 * and pass it to paintRaisedDisc.
 */
#include "ui/kit/RaisedCircle.h"

#include "ui/kit/Motion.h"
#include "ui/kit/SurfaceStyles.h"

#include <QPainter>
#include <QPainterPath>

namespace mirn {

RaisedCircleLook RaisedCircleLook::of(bool raised, bool lifted)
{
    if (raised && lifted)
        return {1.34, 0.33, 2.6, 2.6};
    if (raised)
        return {1.28, 0.3, 2.2, 2.2};
    if (lifted)
        return {1.12, 0.2, 1.4, 1.2};
    return {};
}

RaisedCircleLook RaisedCircleLook::between(const RaisedCircleLook& from, const RaisedCircleLook& to, double progress)
{
    auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return {mix(from.scale, to.scale), mix(from.shadowOpacity, to.shadowOpacity), mix(from.shadowRadius, to.shadowRadius),
            mix(from.shadowOffset, to.shadowOffset)};
}

void paintRaisedDisc(QPainter& painter, const QRectF& disc, const QColor& fill, const QColor& dot,
                     const RaisedCircleLook& look, bool highlighted, bool dark)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = disc.center();
    painter.translate(centre);
    // The dot and the rim are drawn under this transform too, so they grow with the disc and stay
    // centred on it.
    painter.scale(look.scale, look.scale);
    painter.translate(-centre);
    QPainterPath circle;
    circle.addEllipse(disc);
    if (look.shadowOpacity > 0)
        paintSoftShadow(painter, circle, QColor::fromRgbF(0, 0, 0, static_cast<float>(look.shadowOpacity)),
                        look.shadowRadius, QPointF(0, look.shadowOffset));
    painter.fillPath(circle, fill);
    if (dot.isValid()) {
        // The dot keeps its share of the disc at other sizes: a disc 20 across gets a dot of 8.4.
        const qreal size = disc.width() * 5.88 / 14;
        QRectF dotRect(0, 0, size, size);
        dotRect.moveCenter(centre);
        painter.setPen(Qt::NoPen);
        painter.setBrush(dot);
        painter.drawEllipse(dotRect);
    }
    if (dark && highlighted) {
        // The upper arc from ten to two o'clock.
        QPen rim(QColor(255, 255, 255, 77), 1.1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        painter.setPen(rim);
        painter.setBrush(Qt::NoBrush);
        // Qt takes sixteenths of a degree, counterclockwise from three o'clock: the arc starts at
        // 30° and sweeps 120° over the top to 150°.
        painter.drawArc(disc, 30 * 16, 120 * 16);
    }
    painter.restore();
}

RaisedCircleState::RaisedCircleState(QObject* parent) : QObject(parent), progress_(new MotionValue(1, this))
{
    connect(progress_, &MotionValue::valueChanged, this, &RaisedCircleState::changed);
}

void RaisedCircleState::setState(bool raised, bool lifted, bool reduceMotion)
{
    if (raised == raised_ && lifted == lifted_)
        return;
    // Taken before to_ and the progress change, so a change in mid-animation goes on from what is
    // on screen. Halfway from scale 1 to 1.28, the next blend starts at 1.14.
    from_ = look();
    raised_ = raised;
    lifted_ = lifted;
    to_ = RaisedCircleLook::of(raised, lifted);
    if (reduceMotion) {
        progress_->setValue(1);
    } else {
        progress_->setValue(0);
        progress_->animateTo(1, MirnMotion::quick());
    }
    // Sent in either case, so listeners learn of the new state even if the progress value was
    // already 1.
    Q_EMIT changed();
}

RaisedCircleLook RaisedCircleState::look() const
{
    return RaisedCircleLook::between(from_, to_, progress_->value());
}

}  // namespace mirn
