/*
 * Builds the outlines of a sheet with its top-right corner turned down: the slip with that corner
 * cut away, and the triangle of the flap. Both measure from the rectangle's right and top edges,
 * so with the same rectangle and fold they meet along the cut when `topRightRadius` is 0.
 */
#include "ui/kit/DogEarShapes.h"

#include <cmath>

namespace mirn {

QPainterPath DogEarSlipShape::path(const QRectF& r) const
{
    const double f = fold;
    const double R = radius;
    const double t = std::isnan(topRightRadius) || topRightRadius < 0 ? 0.0 : topRightRadius;
    // `k` slides the control point from the middle of the cut (0, a straight diagonal) to the true
    // corner (1, an ordinary rounded corner). Fold 12 with `t` 4 gives 0.25: the cut starts 16
    // from the corner and `c` lies 6 in from both edges.
    const double k = f + t > 0 ? t / (f + t) : 0.0;
    const QPointF a(r.right() - f - t, r.top());
    const QPointF b(r.right(), r.top() + f + t);
    const QPointF m = (a + b) / 2.0;
    const QPointF c(m.x() + (r.right() - m.x()) * k, m.y() + (r.top() - m.y()) * k);

    QPainterPath path;
    path.moveTo(r.left() + R, r.top());
    path.lineTo(a);
    path.quadTo(c, b);
    path.lineTo(r.right(), r.bottom() - R);
    path.quadTo(QPointF(r.right(), r.bottom()), QPointF(r.right() - R, r.bottom()));
    path.lineTo(r.left() + R, r.bottom());
    path.quadTo(QPointF(r.left(), r.bottom()), QPointF(r.left(), r.bottom() - R));
    path.lineTo(r.left(), r.top() + R);
    path.quadTo(QPointF(r.left(), r.top()), QPointF(r.left() + R, r.top()));
    path.closeSubpath();
    return path;
}

DogEarSlipShape DogEarSlipShape::interpolated(const DogEarSlipShape& from, const DogEarSlipShape& to, double progress)
{
    // Progress is not clamped, so a value past 1 extrapolates beyond `to`.
    const auto mix = [progress](double a, double b) { return a + (b - a) * progress; };
    return {mix(from.fold, to.fold), mix(from.radius, to.radius), mix(from.topRightRadius, to.topRightRadius)};
}

QPainterPath DogEarFlapShape::path(const QRectF& r) const
{
    QPainterPath path;
    path.moveTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right() - fold, r.top() + fold);
    path.closeSubpath();
    return path;
}

}  // namespace mirn
