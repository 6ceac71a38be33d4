#pragma once

#include <QPainterPath>
#include <QRectF>

namespace mirn {

// The paper slip with its top-right corner folded: a rounded rectangle whose top edge stops
// `fold` + `topRightRadius` short of the right edge and curves down to the right edge as far below
// the top. With `topRightRadius` 0 the corner is a straight cut; with `fold` 0 a rounded corner.
QPainterPath dogEarSlipPath(const QRectF& rect, double fold, double radius, double topRightRadius);
// The underside of the folded corner: the triangle (maxX − fold, minY), (maxX, minY + fold),
// (maxX − fold, minY + fold).
QPainterPath dogEarFlapPath(const QRectF& rect, double fold);

}  // namespace mirn
