/*
 * Sizes and paints one all-day event as a tinted capsule with a dot and a title. `sizeHint` and
 * `titleRect` add up the same paddings, so a chip given its full hint shows its whole title, and a
 * narrower one has it shortened by `shownTitle` at paint time.
 */
#include "ui/schedule/AllDayEventChip.h"

#include "ui/kit/SurfaceStyles.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace mirn {
namespace {

constexpr int allDayPadding = 8;
constexpr int allDayVerticalPadding = 4;
constexpr int allDayDot = 7;
constexpr int allDaySpacing = 5;

}  // namespace

AllDayEventChip::AllDayEventChip(const QString& title, Tone calendarColor, QWidget* parent)
    : QWidget(parent), title_(title), calendarColor_(calendarColor)
{
    setObjectName(QStringLiteral("allDayEventChip"));
    setAccessibleName(tr("All day: %1").arg(title_));
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

QFont AllDayEventChip::titleFont() const
{
    return MirnFont::serif(11);
}

QSize AllDayEventChip::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    const qreal content = std::max<qreal>(allDayDot, metrics.height());
    // Rounded up so that a fraction never costs the title its last letters: 50 of text gives 16 +
    // 7 + 5 + 50 = 78.
    return {static_cast<int>(std::ceil(2 * allDayPadding + allDayDot + allDaySpacing + metrics.horizontalAdvance(title_))),
            static_cast<int>(std::ceil(2 * allDayVerticalPadding + content))};
}

QRectF AllDayEventChip::titleRect() const
{
    const qreal left = allDayPadding + allDayDot + allDaySpacing;
    // The title starts at 20, so a chip 24 wide would leave -4; the width stops at 0.
    return {left, static_cast<qreal>(allDayVerticalPadding), std::max<qreal>(0, width() - left - allDayPadding),
            static_cast<qreal>(height() - 2 * allDayVerticalPadding)};
}

QString AllDayEventChip::shownTitle() const
{
    return QFontMetricsF(titleFont()).elidedText(title_, Qt::ElideRight, titleRect().width());
}

void AllDayEventChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(this);
    const QColor colour = calendarColor_.resolve(dark);
    // The half-unit inset keeps the outline, 1 wide and centred on the edge, inside the widget.
    paintChipStyle(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), withOpacity(colour, dark ? 0.28 : 0.16),
                   withOpacity(colour, 0.55), 1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(allDayPadding, (height() - allDayDot) / 2.0, allDayDot, allDayDot));
    painter.setFont(titleFont());
    painter.setPen(MirnPalette::ink.resolve(dark));
    painter.drawText(titleRect(), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

}  // namespace mirn
