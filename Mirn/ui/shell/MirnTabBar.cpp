/*
 * Paints the left rail and turns pointer input into a hover state and two signals. Painting,
 * clicks, hover and tooltips each build a RailLayout from the current height, so they agree on
 * where the parts are without any stored geometry. A click leaves selectedTab_ alone: clickAt
 * emits a request, and the selection moves when setSelectedTab is called. The setters for
 * selectedTab_ and hovered_ schedule the repaint in which paintEvent reads them.
 */
#include "ui/shell/MirnTabBar.h"

#include "app/AppIcon.h"
#include "ui/kit/Tokens.h"
#include "ui/shell/RailLayout.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <cmath>
#include <numbers>

namespace mirn {

namespace {

// The glyphs are drawn on an 18 by 18 canvas.
constexpr double kGlyph = 18;

// The flat cap ends a line exactly at its endpoints. Strokes that pass Qt::RoundCap reach half the
// pen width further at each end.
QPen stroke(const QColor& color, double width, Qt::PenCapStyle cap = Qt::FlatCap, Qt::PenJoinStyle join = Qt::MiterJoin)
{
    return QPen(color, width, Qt::SolidLine, cap, join);
}

// Like the other canvas glyphs, this expects the painter to be translated so that the canvas's top
// left corner is the origin. The ring reaches 7.3 + 0.7 = 8 from the centre, inside the canvas's
// 9.
void drawNow(QPainter& p, const QColor& ink)
{
    const QPointF c(kGlyph / 2, kGlyph / 2);
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(ink, 1.4));
    p.drawEllipse(c, 7.3, 7.3);
    p.setPen(stroke(withOpacity(ink, 0.35), 1.1));
    for (int quarter = 0; quarter < 4; ++quarter) {
        // Angles start at the top and run clockwise because y grows downwards: quarter 0 gives (0,
        // -1), quarter 1 gives (1, 0). Each mark runs inwards from the ring, from 7.3 to 5.7.
        const double angle = quarter * std::numbers::pi / 2;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        p.drawLine(c + direction * 7.3, c + direction * 5.7);
    }
    p.setPen(stroke(ink, 1.4, Qt::RoundCap));
    p.drawLine(c, c + QPointF(3.3, -4.3));
    p.setPen(stroke(ink, 1.8, Qt::RoundCap));
    p.drawLine(c, c + QPointF(-3.2, -2.7));
    // The hub is painted last so that it covers the point where the two hands meet.
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(c, 1.1, 1.1);
}

void drawSchedule(QPainter& p, const QColor& ink, const QColor& gold)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(ink, 1.4));
    // The frame runs from 1.7 to 16.3 across and from 3.2 to 16.3 down, which leaves room above it
    // for the two pegs that cross its top edge.
    p.drawRoundedRect(QRectF(1.7, 3.2, kGlyph - 3.4, kGlyph - 4.9), 3, 3);
    p.setPen(stroke(ink, 1.4, Qt::RoundCap));
    p.drawLine(QPointF(6.2, 1.2), QPointF(6.2, 4.8));
    p.drawLine(QPointF(11.8, 1.2), QPointF(11.8, 4.8));
    p.setPen(stroke(withOpacity(ink, 0.45), 1));
    p.drawLine(QPointF(3.4, 7.2), QPointF(kGlyph - 3.4, 7.2));
    // The pen stays set between calls, so it must be cleared here or the dot would get the rule's
    // outline. The dot is centred across the canvas: 7.4 + 3.2 / 2 = 9.
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawEllipse(QRectF(7.4, 9.9, 3.2, 3.2));
}

void drawTasks(QPainter& p, const QColor& ink, const QColor& gold)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(ink, 1.35));
    p.drawRoundedRect(QRectF(2, 2.6, 5.4, 5.4), 1.5, 1.5);
    p.setPen(stroke(gold, 1.5, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(3.4, 5.4), QPointF(4.6, 6.6), QPointF(7.1, 3.9)}));
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, 0.75));
    p.drawRoundedRect(QRectF(9.6, 4.5, 6.6, 1.7), 0.85, 0.85);
    // Without clearing the brush, the second box would be filled with the ink of the bar above.
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(withOpacity(ink, 0.55), 1.35));
    p.drawRoundedRect(QRectF(2, 10.4, 5.4, 5.4), 1.5, 1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(ink, 0.45));
    p.drawRoundedRect(QRectF(9.6, 12.3, 4.8, 1.7), 0.85, 0.85);
}

void drawStudy(QPainter& p, const QColor& ink, const QColor& gold)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(stroke(ink, 1.4));
    p.drawRoundedRect(QRectF(3.2, 2.6, kGlyph - 6.4, kGlyph - 5.2), 2, 2);
    p.setPen(stroke(withOpacity(ink, 0.45), 1));
    p.drawLine(QPointF(5.9, 3.3), QPointF(5.9, kGlyph - 3.3));
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    // The ribbon's lower edge rises from 8.2 to 7.0 in the middle, which cuts the notch between
    // its two tails.
    p.drawPolygon(QPolygonF({QPointF(9.9, 3.3), QPointF(9.9, 8.2), QPointF(11.2, 7.0), QPointF(12.5, 8.2),
                             QPointF(12.5, 3.3)}));
}

// A gear of eight teeth around a hollow hub, 16 across.
void drawGear(QPainter& p, const QPointF& centre, const QColor& ink)
{
    QPainterPath gear;
    const int teeth = 8;
    // Sixteen steps of 22.5 degrees alternate between tooth (radius 8) and gap (6.2). The start is
    // turned back by half a step, so step 0 runs from -11.25 to 11.25 degrees and the first tooth
    // is centred on the horizontal.
    for (int i = 0; i < teeth * 2; ++i) {
        const double angle = i * std::numbers::pi / teeth - std::numbers::pi / (teeth * 2);
        const double radius = i % 2 == 0 ? 8.0 : 6.2;
        const QPointF a = centre + QPointF(std::cos(angle), std::sin(angle)) * radius;
        const QPointF b = centre + QPointF(std::cos(angle + std::numbers::pi / teeth), std::sin(angle + std::numbers::pi / teeth)) * radius;
        if (i == 0)
            gear.moveTo(a);
        else
            gear.lineTo(a);
        // Both ends of a step have the same radius. The next step starts at this angle with the
        // other radius, so the line to it forms the side of a tooth.
        gear.lineTo(b);
    }
    gear.closeSubpath();
    gear.addEllipse(centre, 2.6, 2.6);
    // The hub circle lies inside the outline, so the odd-even rule leaves it as a hole whichever
    // way the two paths wind.
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawPath(gear);
}

}  // namespace

MirnTabBar::MirnTabBar(QWidget* parent) : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is held, and the hover wash would
    // not follow a free pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setFixedWidth(static_cast<int>(RailLayout::kWidth));
}

QSize MirnTabBar::sizeHint() const
{
    return {static_cast<int>(RailLayout::kWidth), 600};
}

// Emits nothing, so a handler of tabRequested can call it without starting a loop.
void MirnTabBar::setSelectedTab(AppTab tab)
{
    if (tab == selectedTab_)
        return;
    selectedTab_ = tab;
    update();
}

void MirnTabBar::setHovered(const std::optional<AppTab>& target)
{
    if (target == hovered_)
        return;
    hovered_ = target;
    update();
}

void MirnTabBar::clickAt(const QPointF& point)
{
    const std::optional<RailLayout::Hit> hit = RailLayout(height()).hitTest(point);
    if (!hit)
        return;
    // The gear is handled before the comparison with selectedTab_, so it opens the settings even
    // when that tab is the selected one.
    if (!hit->isLogo && hit->tab == AppTab::settings) {
        Q_EMIT openSettings();
        return;
    }
    // A logo hit carries AppTab::now, so clicking the logo while Now is selected emits nothing.
    if (hit->tab != selectedTab_)
        Q_EMIT tabRequested(hit->tab);
}

void MirnTabBar::mouseMoveEvent(QMouseEvent* event)
{
    const RailLayout layout(height());
    // The hover area is wider than the click area. In the gap between two items the nearest one is
    // washed while the cursor stays an arrow, because hitTest finds nothing there.
    setHovered(layout.hoverTarget(event->position()));
    setCursor(layout.hitTest(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void MirnTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The widget holds the mouse while a button is down, so a release can arrive from outside it;
    // the bounds check drops those.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        clickAt(event->position());
    QWidget::mouseReleaseEvent(event);
}

void MirnTabBar::leaveEvent(QEvent* event)
{
    // No move event follows once the pointer has left, so the wash would otherwise stay on the
    // last item.
    setHovered(std::nullopt);
    unsetCursor();
    QWidget::leaveEvent(event);
}

bool MirnTabBar::event(QEvent* event)
{
    // The rail is one widget with several tips, so the text is looked up by position on each
    // request. Over a gap or the padding, a tip still showing is hidden.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<RailLayout::Hit> hit = RailLayout(height()).hitTest(help->pos());
        if (hit)
            QToolTip::showText(help->globalPos(), hit->isLogo ? QStringLiteral("Mirn home") : toRaw(hit->tab), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void MirnTabBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = isDark(this);
    const RailLayout layout(height());

    // The column's surface with a faint shadow below it.
    const QRectF surface = layout.surface();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 15));
    painter.drawRoundedRect(surface.translated(0, 1), 14, 14);
    painter.setBrush(MirnPalette::railSurface.resolve(dark));
    painter.drawRoundedRect(surface, 14, 14);

    paintAppIcon(painter, layout.logo(), dark);

    const QColor selectedInk = MirnPalette::ink.resolve(dark);
    const QColor idleInk = MirnPalette::tabLabel.resolve(dark);
    for (AppTab tab : RailLayout::kItems) {
        const QRectF item = layout.item(tab);
        const bool active = tab == selectedTab_;
        // An empty hovered_ equals no tab. When the hovered item is also the selected one, the
        // wash is painted first and the pill goes over it.
        if (hovered_ == tab) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(MirnPalette::railHover.resolve(dark));
            painter.drawRoundedRect(item, 8, 8);
        }
        if (active) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0, 0, 0, 15));
            painter.drawRoundedRect(item.translated(0, 1), 8, 8);
            painter.setBrush(MirnPalette::highlight.resolve(dark));
            painter.setPen(QPen(withOpacity(MirnPalette::railRing.resolve(dark), 0.3), 1));
            // A pen 1 wide straddles its path, so the inset of 0.5 keeps the ring inside the
            // item's rectangle.
            painter.drawRoundedRect(item.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        }
        const QColor ink = active ? selectedInk : idleInk;
        const QColor gold = withOpacity(MirnPalette::gold.resolve(dark), active ? 1.0 : 0.55);
        // The translation below adds to the painter's transform; without save and restore each
        // glyph would be shifted by those before it.
        painter.save();
        if (tab == AppTab::settings) {
            drawGear(painter, item.center(), ink);
        } else {
            // Centres the canvas in the item: for an item of 46 by 38 the glyph starts 14 from its
            // left and 10 from its top. The gear needs no shift, as it is built around the centre
            // it is given.
            painter.translate(item.center() - QPointF(kGlyph / 2, kGlyph / 2));
            switch (tab) {
            case AppTab::now:
                drawNow(painter, ink);
                break;
            case AppTab::calendar:
                drawSchedule(painter, ink, gold);
                break;
            case AppTab::tasks:
                drawTasks(painter, ink, gold);
                break;
            case AppTab::renaissance:
                drawStudy(painter, ink, gold);
                break;
            // Taken by the branch above, so this case only completes the switch.
            case AppTab::settings:
                break;
            }
        }
        painter.restore();
    }
}

}  // namespace mirn
