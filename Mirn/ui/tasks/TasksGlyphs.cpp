/*
 * Draws small line glyphs from coordinates given as fractions of a square, so one set of numbers
 * serves any size. paint() fits the square into the frame and strokes the chosen shape; icon()
 * runs the same routine on a double-density pixmap for buttons. The painter's pen, brush and hints
 * are put back at the end.
 */
#include "ui/tasks/TasksGlyphs.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace mirn::TasksGlyphs {

void paint(QPainter& painter, Glyph glyph, const QRectF& frame, const QColor& ink)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The glyph takes the largest centred square: in a 30 × 20 frame `s` is 20 and the origin lies
    // 5 in from the left.
    const double s = std::min(frame.width(), frame.height());
    const QPointF o(frame.center().x() - s / 2, frame.center().y() - s / 2);
    const auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
    // The stroke grows with the square but never falls below 1; a side of 44 gives 3.96.
    QPen pen(ink, std::max(1.0, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::trash: {
        painter.drawLine(at(0.18, 0.26), at(0.82, 0.26));
        painter.drawLine(at(0.4, 0.26), at(0.42, 0.14));
        painter.drawLine(at(0.42, 0.14), at(0.58, 0.14));
        painter.drawLine(at(0.58, 0.14), at(0.6, 0.26));
        QPainterPath can;
        can.moveTo(at(0.26, 0.26));
        can.lineTo(at(0.31, 0.86));
        can.lineTo(at(0.69, 0.86));
        can.lineTo(at(0.74, 0.26));
        painter.drawPath(can);
        painter.drawLine(at(0.44, 0.4), at(0.45, 0.72));
        painter.drawLine(at(0.56, 0.4), at(0.55, 0.72));
        break;
    }
    case Glyph::listBullet:
        for (int i = 0; i < 3; ++i) {
            const double y = 0.28 + i * 0.22;
            // A single point drawn with a round-capped pen comes out as a dot of the pen's width.
            painter.drawPoint(at(0.2, y));
            painter.drawLine(at(0.36, y), at(0.84, y));
        }
        break;
    case Glyph::clockArrow: {
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. Starting at
        // 200° and sweeping 290° ends at 130°, which leaves a 70° gap on the left; the arrowhead's
        // tip at (0.2, 0.6) sits by the 200° end.
        painter.drawArc(QRectF(at(0.16, 0.16), at(0.84, 0.84)), 200 * 16, 290 * 16);
        painter.drawLine(at(0.5, 0.32), at(0.5, 0.52));
        painter.drawLine(at(0.5, 0.52), at(0.64, 0.6));
        painter.drawLine(at(0.14, 0.44), at(0.2, 0.6));
        painter.drawLine(at(0.2, 0.6), at(0.33, 0.5));
        break;
    }
    case Glyph::plusCircle: {
        painter.setPen(Qt::NoPen);
        painter.setBrush(ink);
        painter.drawEllipse(QRectF(at(0.05, 0.05), at(0.95, 0.95)));
        // The disc is already filled with `ink`, so the plus needs a colour of its own to show.
        QPen white(Qt::white, std::max(1.0, s * 0.12), Qt::SolidLine, Qt::RoundCap);
        painter.setPen(white);
        painter.drawLine(at(0.5, 0.3), at(0.5, 0.7));
        painter.drawLine(at(0.3, 0.5), at(0.7, 0.5));
        break;
    }
    case Glyph::checkmark:
        pen.setWidthF(std::max(1.2, s * 0.16));
        // The painter holds a copy of the pen, so the new width counts only once it is set again.
        painter.setPen(pen);
        painter.drawLine(at(0.2, 0.52), at(0.42, 0.74));
        painter.drawLine(at(0.42, 0.74), at(0.82, 0.28));
        break;
    case Glyph::chevronDown:
        painter.drawLine(at(0.2, 0.38), at(0.5, 0.66));
        painter.drawLine(at(0.5, 0.66), at(0.8, 0.38));
        break;
    case Glyph::xmark:
        painter.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        painter.drawLine(at(0.75, 0.25), at(0.25, 0.75));
        break;
    case Glyph::eyeSlash: {
        QPainterPath eye;
        eye.moveTo(at(0.08, 0.5));
        eye.quadTo(at(0.5, 0.1), at(0.92, 0.5));
        eye.quadTo(at(0.5, 0.9), at(0.08, 0.5));
        painter.drawPath(eye);
        painter.drawEllipse(QRectF(at(0.4, 0.4), at(0.6, 0.6)));
        painter.drawLine(at(0.16, 0.16), at(0.84, 0.84));
        break;
    }
    }
    painter.restore();
}

QIcon icon(Glyph glyph, const QColor& ink, int size)
{
    // Two pixels per unit of size: the default 22 gives a 44 × 44 pixmap.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is altered and copied into the icon.
        QPainter painter(&pixmap);
        paint(painter, glyph, QRectF(0, 0, size * 2, size * 2), ink);
    }
    // Set after painting, so that paint() works in raw pixels. Set earlier, the pixmap would
    // measure 22 units to the painter and a 44-unit frame would run off it.
    pixmap.setDevicePixelRatio(2.0);
    return QIcon(pixmap);
}

}  // namespace mirn::TasksGlyphs
