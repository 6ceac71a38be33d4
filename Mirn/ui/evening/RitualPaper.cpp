/*
 * Draws a sheet of paper with a folded corner, built up from the back: soft shadow, contact
 * shadow, fill, edge and last the ear, so that each part covers what lies under it. One outline
 * serves the shadows, the fill and the edge, which keeps them in step as the shape changes.
 */
#include "ui/evening/RitualPaper.h"

#include "ui/kit/DogEarShapes.h"

namespace mirn {

QPainterPath RitualPaper::outline(const QRectF& rect, const Shape& shape)
{
    return DogEarSlipShape{shape.fold, shape.radius, shape.topRightRadius}.path(rect);
}

void RitualPaper::paint(QPainter& painter, const QRectF& rect, const Shape& shape, bool dark, const Tone& paper,
                        const Tone& edge, double earOpacity)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath slip = outline(rect, shape);
    // A soft shadow built from a few widening translucent copies, then the tight contact shadow.
    const QColor soft = slipShadow.resolve(dark);
    // With a shadow radius of 8 the spread runs from 8 down to 1.33, half of it on each side.
    // Where the six copies overlap, their sixths of the alpha build up to nearly the full tone.
    const int layers = 6;
    for (int i = layers; i >= 1; --i) {
        const double spread = shape.shadowRadius * i / layers;
        QColor layer = soft;
        layer.setAlphaF(soft.alphaF() / layers);
        Shape wider = shape;
        wider.radius += spread / 2;
        painter.fillPath(outline(rect.adjusted(-spread / 2, -spread / 2 + shape.shadowOffset, spread / 2,
                                               spread / 2 + shape.shadowOffset),
                                 wider),
                         layer);
    }
    painter.fillPath(outline(rect.translated(0, 1), shape),
                     slipContactShadow.resolve(dark));
    painter.fillPath(slip, paper.resolve(dark));
    painter.setPen(QPen(edge.resolve(dark), 1));
    painter.drawPath(slip);
    if (earOpacity > 0 && shape.fold > 0) {
        // Multiplied rather than set, so a painter that arrives half faded keeps its fade.
        painter.setOpacity(painter.opacity() * earOpacity);
        const QPainterPath flap = DogEarFlapShape{shape.fold}.path(rect);
        painter.fillPath(flap, ear.resolve(dark));
        painter.setPen(QPen(withOpacity(MirnPalette::slipBorder.resolve(dark), 0.9), 1));
        painter.drawPath(flap);
    }
    painter.restore();
}

}  // namespace mirn
