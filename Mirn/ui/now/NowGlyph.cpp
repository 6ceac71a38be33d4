/*
 * Draws a small set of named symbols as vector shapes and offers a fixed-size widget that shows
 * one of them. The paint function picks the shape by name and derives its coordinates from the
 * centre and shorter side of the box, so a symbol keeps its proportions at any size. The widget
 * holds the name, tone and opacity. Its setters store a changed value and ask for a repaint, and
 * the paint event then passes that state to the same function.
 */
#include "ui/now/NowGlyph.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace mirn {

void paintNowGlyph(QPainter& painter, const QString& name, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // A box that is not square gets a centred symbol sized by its shorter side: 40 by 24 gives s =
    // 24 and a 2-unit pen. Below s = 12 the pen stays at 1.0, so thin strokes do not fade away.
    const double s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    QPen pen(color, std::max(1.0, s / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (name == QLatin1String("moon.stars")) {
        QPainterPath moon;
        moon.addEllipse(c + QPointF(-s * 0.08, s * 0.05), s * 0.36, s * 0.36);
        QPainterPath bite;
        bite.addEllipse(c + QPointF(s * 0.12, -s * 0.08), s * 0.3, s * 0.3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        // Cutting a smaller circle, shifted up and to the right, out of the disc leaves the
        // crescent; the two dots then sit on the open side.
        painter.drawPath(moon.subtracted(bite));
        painter.drawEllipse(c + QPointF(s * 0.34, -s * 0.34), s * 0.05, s * 0.05);
        painter.drawEllipse(c + QPointF(s * 0.42, -s * 0.08), s * 0.035, s * 0.035);
    } else if (name == QLatin1String("sun.max")) {
        painter.drawEllipse(c, s * 0.2, s * 0.2);
        for (int i = 0; i < 8; ++i) {
            // Eight rays at 45-degree steps, each running from 0.32 s to 0.46 s, which leaves a
            // gap round the disc of radius 0.2 s.
            const double a = i * M_PI / 4.0;
            painter.drawLine(c + QPointF(std::cos(a), std::sin(a)) * s * 0.32, c + QPointF(std::cos(a), std::sin(a)) * s * 0.46);
        }
    } else if (name == QLatin1String("leaf")) {
        QPainterPath leaf;
        const QPointF base = c + QPointF(-s * 0.36, s * 0.36);
        const QPointF tip = c + QPointF(s * 0.38, -s * 0.38);
        leaf.moveTo(base);
        leaf.cubicTo(c + QPointF(-s * 0.4, -s * 0.3), c + QPointF(s * 0.1, -s * 0.45), tip);
        leaf.cubicTo(c + QPointF(s * 0.45, s * 0.1), c + QPointF(s * 0.3, s * 0.4), base);
        painter.drawPath(leaf);
        painter.drawLine(base, c + QPointF(s * 0.12, -s * 0.12));
    } else if (name == QLatin1String("tray")) {
        QPainterPath tray;
        tray.moveTo(c + QPointF(-s * 0.42, 0));
        tray.lineTo(c + QPointF(-s * 0.28, -s * 0.3));
        tray.lineTo(c + QPointF(s * 0.28, -s * 0.3));
        tray.lineTo(c + QPointF(s * 0.42, 0));
        tray.lineTo(c + QPointF(s * 0.42, s * 0.3));
        tray.lineTo(c + QPointF(-s * 0.42, s * 0.3));
        tray.closeSubpath();
        painter.drawPath(tray);
        painter.drawPolyline(QPolygonF({c + QPointF(-s * 0.42, 0), c + QPointF(-s * 0.14, 0), c + QPointF(-s * 0.1, s * 0.1),
                                        c + QPointF(s * 0.1, s * 0.1), c + QPointF(s * 0.14, 0), c + QPointF(s * 0.42, 0)}));
    } else if (name == QLatin1String("checkmark") || name == QLatin1String("checkmark.circle.fill")) {
        const bool filled = name != QLatin1String("checkmark");
        if (filled) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(c, s * 0.48, s * 0.48);
            // The disc has already taken the given colour, so the tick on it has to be white to
            // show.
            pen.setColor(Qt::white);
        }
        pen.setWidthF(std::max(1.5, s / 8.0));
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        // Only the offsets from the centre shrink by k, so the tick stays centred inside the disc
        // while its stroke keeps the full width (3 units at s = 24).
        const double k = filled ? 0.6 : 1.0;
        painter.drawPolyline(QPolygonF({c + QPointF(-s * 0.32, 0) * k, c + QPointF(-s * 0.08, s * 0.24) * k,
                                        c + QPointF(s * 0.34, -s * 0.26) * k}));
    } else if (name == QLatin1String("pause.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(c.x() - s * 0.3, c.y() - s * 0.38, s * 0.2, s * 0.76), s * 0.05, s * 0.05);
        painter.drawRoundedRect(QRectF(c.x() + s * 0.1, c.y() - s * 0.38, s * 0.2, s * 0.76), s * 0.05, s * 0.05);
    } else if (name == QLatin1String("play.fill")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawPolygon(QPolygonF({c + QPointF(-s * 0.28, -s * 0.4), c + QPointF(s * 0.4, 0), c + QPointF(-s * 0.28, s * 0.4)}));
    } else if (name == QLatin1String("arrow.counterclockwise")) {
        const QRectF arc(c.x() - s * 0.36, c.y() - s * 0.36, s * 0.72, s * 0.72);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock. The
        // sweep runs from 100 to 390 degrees, leaving a 70-degree gap at the upper right.
        painter.drawArc(arc, 100 * 16, 290 * 16);
        // The point on the arc at 100 degrees, where the head is drawn; the sine is negated
        // because y grows downwards. Its radius must stay equal to the arc's 0.36 s or the head
        // comes loose.
        const QPointF end = c + QPointF(std::cos(100 * M_PI / 180) * s * 0.36, -std::sin(100 * M_PI / 180) * s * 0.36);
        painter.drawPolyline(QPolygonF({end + QPointF(s * 0.2, -s * 0.1), end, end + QPointF(s * 0.12, s * 0.18)}));
    } else if (name == QLatin1String("arrow.right.circle")) {
        painter.drawEllipse(c, s * 0.44, s * 0.44);
        painter.drawLine(c + QPointF(-s * 0.22, 0), c + QPointF(s * 0.22, 0));
        painter.drawPolyline(QPolygonF({c + QPointF(s * 0.04, -s * 0.18), c + QPointF(s * 0.22, 0), c + QPointF(s * 0.04, s * 0.18)}));
    }
    painter.restore();
}

NowGlyph::NowGlyph(const QString& name, int size, Tone ink, QWidget* parent) : QWidget(parent), name_(name), ink_(ink)
{
    setFixedSize(size, size);
    // Clicks and hovers pass through to the widget underneath, so a symbol laid on a button does
    // not swallow its input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void NowGlyph::setName(const QString& name)
{
    if (name_ == name)
        return;
    name_ = name;
    update();
}

void NowGlyph::setGlyphOpacity(double opacity)
{
    if (opacity_ == opacity)
        return;
    opacity_ = opacity;
    update();
}

void NowGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Set before the symbol is painted, so it applies to strokes and fills alike; the paint
    // function changes pen and brush but leaves the opacity alone.
    painter.setOpacity(opacity_);
    paintNowGlyph(painter, name_, QRectF(rect()), ink_.in(this));
}

}  // namespace mirn
