/*
 * Paints two nested triangles and a dot from fractions of the given frame, so the mark scales with
 * it, and leaves the painter's state as it was.
 */
#include "ui/kit/LaunchBeacon.h"

#include "ui/kit/Tokens.h"

#include <QPolygonF>

namespace mirn {

void LaunchBeacon::paint(QPainter& painter, const QRectF& frame, const QColor& gold)
{
    const double w = frame.width();
    const double h = frame.height();
    const QPointF o = frame.topLeft();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(gold, 0.14));
    painter.drawPolygon(QPolygonF({o + QPointF(0.5 * w, 0), o + QPointF(0.18 * w, 0.92 * h), o + QPointF(0.82 * w, 0.92 * h)}));
    painter.setBrush(withOpacity(gold, 0.92));
    painter.drawPolygon(QPolygonF({o + QPointF(0.5 * w, 0.12 * h), o + QPointF(0.3 * w, 0.88 * h), o + QPointF(0.7 * w, 0.88 * h)}));
    painter.setBrush(withOpacity(gold, 0.95));
    // The radius follows the height alone, so the dot stays round in a frame that is not square.
    painter.drawEllipse(o + QPointF(0.5 * w, 0.12 * h), 0.09 * h, 0.09 * h);
    painter.restore();
}

}  // namespace mirn
