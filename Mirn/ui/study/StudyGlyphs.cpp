/*
 * Draws small line symbols with QPainter, straight onto a widget or into an icon. Both routes
 * share one drawing routine, so an icon has the same shape as the painted glyph.
 */
#include "ui/study/StudyGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mirn::StudyGlyphs {

// Points are fractions of the frame's shorter side, measured from its centre, so a glyph stays
// centred and undistorted in an oblong frame. At side 22 the offset 0.1 is 2.2 units and the pen
// is 1.76 wide; below side 15 the pen stays at 1.2.
void paint(QPainter& painter, Glyph glyph, const QRectF& frame, const QColor& ink)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(frame.width(), frame.height());
    const QPointF c = frame.center();
    const auto at = [&](qreal x, qreal y) { return c + QPointF(x * s, y * s); };
    QPen pen(ink, std::max(1.2, s * 0.08), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    QPainterPath path;
    switch (glyph) {
    case Glyph::chevronLeft:
        path.moveTo(at(0.1, -0.25));
        path.lineTo(at(-0.12, 0));
        path.lineTo(at(0.1, 0.25));
        break;
    case Glyph::chevronRight:
        path.moveTo(at(-0.1, -0.25));
        path.lineTo(at(0.12, 0));
        path.lineTo(at(-0.1, 0.25));
        break;
    case Glyph::plus:
        path.moveTo(at(-0.28, 0));
        path.lineTo(at(0.28, 0));
        path.moveTo(at(0, -0.28));
        path.lineTo(at(0, 0.28));
        break;
    case Glyph::xmark:
        path.moveTo(at(-0.22, -0.22));
        path.lineTo(at(0.22, 0.22));
        path.moveTo(at(0.22, -0.22));
        path.lineTo(at(-0.22, 0.22));
        break;
    case Glyph::play:
        path.moveTo(at(-0.2, -0.26));
        path.lineTo(at(0.26, 0));
        path.lineTo(at(-0.2, 0.26));
        path.closeSubpath();
        painter.setBrush(ink);
        break;
    case Glyph::warning:
        path.moveTo(at(0, -0.34));
        path.lineTo(at(0.36, 0.3));
        path.lineTo(at(-0.36, 0.3));
        path.closeSubpath();
        path.moveTo(at(0, -0.1));
        path.lineTo(at(0, 0.08));
        // This stroke is almost without length; the round caps turn it into the dot of the mark.
        path.moveTo(at(0, 0.19));
        path.lineTo(at(0, 0.2));
        break;
    }
    painter.drawPath(path);
    painter.restore();
}

QIcon icon(Glyph glyph, const QColor& ink, int size)
{
    QIcon result;
    // Size 22 gives pixmaps of 22 and 44 pixels; the device pixel ratio, set before painting, lets
    // both be drawn in the same 22-unit frame.
    for (const qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(painter, glyph, QRectF(0, 0, size, size), ink);
        painter.end();
        result.addPixmap(pixmap);
    }
    return result;
}

}  // namespace mirn::StudyGlyphs
