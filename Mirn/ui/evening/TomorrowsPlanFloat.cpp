/*
 * Draws a small paper slip that works as a button, showing TOMORROW above a date. The date comes
 * from a callback asked again at every size hint and paint, so the text is not stored here.
 * paintEvent passes the button's state to the static paintSlip, which can draw the same slip on
 * another painter. setPresence fades the slip.
 */
#include "ui/evening/TomorrowsPlanFloat.h"

#include "ui/evening/RitualPaper.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

#include <algorithm>

namespace mirn {

namespace {

QFont eyebrowFont()
{
    QFont font = MirnFont::sans(9, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
    return font;
}

}  // namespace

TomorrowsPlanFloat::TomorrowsPlanFloat(std::function<QString()> dateText, QWidget* parent)
    : QAbstractButton(parent), dateText_(std::move(dateText))
{
    setObjectName(QStringLiteral("tomorrowsPlanFloat"));
    setCursor(Qt::PointingHandCursor);
    setToolTip(tr("Open tomorrow's plan"));
}

QSize TomorrowsPlanFloat::sizeHint() const
{
    // These sums mirror the offsets in paintSlip and must change with them: 15 is the paper's
    // inset of 4 plus 11 to the text, and the upper 10 is 2 plus 8.
    const QFontMetricsF top(eyebrowFont());
    const QFontMetricsF date(MirnFont::serif(14));
    const double width = std::max(top.horizontalAdvance(QStringLiteral("TOMORROW")), date.horizontalAdvance(dateText_()));
    return {qCeil(15 + width + 27), qCeil(10 + top.height() + 2 + date.height() + 10)};
}

void TomorrowsPlanFloat::setPresence(double presence)
{
    // Clamping before the comparison means an overshoot such as 1.2 on a fully shown slip counts
    // as no change and causes no repaint.
    presence = std::clamp(presence, 0.0, 1.0);
    if (presence == presence_)
        return;
    presence_ = presence;
    // A slip on its way out takes no more clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents, presence_ < 0.5);
    update();
}

void TomorrowsPlanFloat::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintSlip(painter, size(), dateText_(), isDark(this), presence_);
}

void TomorrowsPlanFloat::paintSlip(QPainter& painter, const QSizeF& size, const QString& date, bool dark, double presence)
{
    painter.setOpacity(presence);
    const QRectF paper = QRectF(QPointF(0, 0), size).adjusted(4, 2, -4, -6);
    RitualPaper::paint(painter, paper, RitualPaper::closedShape(), dark, RitualPaper::floatPaper, MirnPalette::slipBorder, 1.0);
    const QFontMetricsF top(eyebrowFont());
    painter.setFont(eyebrowFont());
    painter.setPen(MirnPalette::inkMuted.resolve(dark));
    painter.drawText(QPointF(paper.left() + 11, paper.top() + 8 + top.ascent()), QStringLiteral("TOMORROW"));
    painter.setFont(MirnFont::serif(14));
    painter.setPen(MirnPalette::ink.resolve(dark));
    const QFontMetricsF metrics(painter.font());
    painter.drawText(QPointF(paper.left() + 11, paper.top() + 8 + top.height() + 2 + metrics.ascent()), date);
}

}  // namespace mirn
