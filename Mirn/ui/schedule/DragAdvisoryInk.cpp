/*
 * Measures and draws the advisory note in two separate steps. layout() turns the advisory and the
 * block's rectangle into a frame and two text rectangles, and paint() draws from that result
 * alone. Both take their fonts from the same two helpers, so the text is drawn in the fonts it was
 * measured in. Nothing is kept between calls: a moved block or a new advisory needs a new layout.
 */
#include "ui/schedule/DragAdvisoryInk.h"

#include "ui/kit/Tokens.h"
#include "ui/schedule/WeekPainters.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

QFont advisoryLineFont()
{
    return weekSans(12, QFont::Normal);
}

QFont advisoryActionFont()
{
    QFont font = weekSans(11, QFont::DemiBold);
    font.setUnderline(true);
    return font;
}

}  // namespace

DragAdvisoryInk::Layout DragAdvisoryInk::layout(const DragAdvisoryDecision& advisory, const QRectF& block)
{
    Layout result;
    result.line = advisory.line;
    result.label = advisory.action.label;
    const QFontMetricsF lineMetrics(advisoryLineFont());
    const QFontMetricsF actionMetrics(advisoryActionFont());
    // The note wraps within its block's column rather than running into the next day.
    const double limit = std::max(48.0, block.width() - kLeadingInset);
    // The huge height leaves the text free to grow downwards, so only the width makes it wrap.
    const QRectF wrapped = lineMetrics.boundingRect(QRectF(0, 0, limit, 1e6), Qt::TextWordWrap | Qt::AlignLeft, result.line);
    const QSizeF lineSize(std::min(limit, std::ceil(wrapped.width())), std::ceil(wrapped.height()));
    const QSizeF actionSize(actionMetrics.horizontalAdvance(result.label), actionMetrics.height());
    // The label is measured on one line and not held to the limit, so a long one can make the
    // frame wider than the block.
    const double width = kLeadingInset + std::max(lineSize.width(), actionSize.width());
    const double height = lineSize.height() + kSpacing + actionSize.height();
    // The bottom is fixed and the top follows: with the block's bottom at 200 and a height of 50,
    // the note spans 184 to 234, overlapping the block by 16.
    const QPointF topLeft(block.left(), block.bottom() + kDropBelow - height);
    result.frame = QRectF(topLeft, QSizeF(width, height));
    result.lineRect = QRectF(topLeft + QPointF(kLeadingInset, 0), lineSize);
    result.actionRect = QRectF(topLeft + QPointF(kLeadingInset, lineSize.height() + kSpacing), actionSize);
    return result;
}

void DragAdvisoryInk::paint(QPainter& painter, const Layout& layout, double drying, bool dark)
{
    const double opacity = std::clamp(1.0 - drying, 0.0, 1.0);
    if (opacity <= 0)
        return;
    painter.save();
    // Multiplied with the painter's own opacity so a fade already set by the caller still counts.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = MirnPalette::inkSecondary.resolve(dark);
    QPainterPath stroke;
    const QRectF bar(layout.frame.left(), layout.frame.top(), 1, layout.frame.height());
    stroke.addRoundedRect(bar, 0.5, 0.5);
    painter.fillPath(stroke, withOpacity(ink, 0.32));
    painter.setPen(withOpacity(ink, 0.86));
    painter.setFont(advisoryLineFont());
    painter.drawText(layout.lineRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, layout.line);
    painter.setFont(advisoryActionFont());
    painter.drawText(layout.actionRect, Qt::AlignLeft | Qt::AlignTop, layout.label);
    painter.restore();
}

}  // namespace mirn
