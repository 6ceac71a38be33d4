/*
 * Builds the outlines of a slip with a folded top right corner: one function traces the slip's
 * body with that corner cut away, the other the triangular flap that lies inside the cut.
 */
#include "ui/evening/DogEarShapes.h"

#include <algorithm>

namespace mirn {

QPainterPath dogEarSlipPath(const QRectF& rect, double fold, double radius, double topRightRadius)
{
    // The corner's reach is the sum of both amounts, so a fold easing into a rounding keeps one
    // continuous curve; negative amounts count as zero.
    const double cut = std::max(0.0, fold) + std::max(0.0, topRightRadius);
    const double r = std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2.0);
    const double corner = std::min(cut, std::min(rect.width(), rect.height()));
    QPainterPath path;
    path.moveTo(rect.left() + r, rect.top());
    path.lineTo(rect.right() - corner, rect.top());
    // The control point sits on the corner for a rounded corner and halfway along the cut for a fold.
    const double folded = cut > 0 ? std::max(0.0, fold) / cut : 0.0;
    // With fold 12 and topRightRadius 4 on a large enough rect, the cut is 16 and the fold's share
    // 0.75, so the control point lies 6 in from both edges. At a share of 1 it is the cut's
    // midpoint and the curve is a straight line.
    const QPointF control(rect.right() - corner * folded * 0.5, rect.top() + corner * folded * 0.5);
    path.quadTo(control, QPointF(rect.right(), rect.top() + corner));
    path.lineTo(rect.right(), rect.bottom() - r);
    // Qt measures arc angles counterclockwise from three o'clock, so the negative sweeps keep the
    // outline running clockwise.
    path.arcTo(QRectF(rect.right() - 2 * r, rect.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
    path.lineTo(rect.left() + r, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * r, 2 * r, 2 * r), -90, -90);
    path.lineTo(rect.left(), rect.top() + r);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * r, 2 * r), 180, -90);
    path.closeSubpath();
    return path;
}

// The diagonal matches the slip's cut when topRightRadius is zero and the fold is no longer than
// the rect's shorter side. Without a positive fold the path is empty.
QPainterPath dogEarFlapPath(const QRectF& rect, double fold)
{
    QPainterPath path;
    if (fold <= 0)
        return path;
    path.moveTo(rect.right() - fold, rect.top());
    path.lineTo(rect.right(), rect.top() + fold);
    path.lineTo(rect.right() - fold, rect.top() + fold);
    path.closeSubpath();
    return path;
}

}  // namespace mirn
