/*
 * Works out where a floating panel's rectangle goes in its container and which of its points lies
 * nearest the anchor. It keeps no state: each result follows from the arguments and the constants
 * of the struct. frame chooses the mode and asks anchoredOrigin for a corner, a second time if the
 * panel had to be shortened. That corner and the anchor are both measured from the container's top
 * left, and frame adds the offset of its bounds only at the end.
 */
#include "ui/kit/PanelPlacement.h"

#include <algorithm>

namespace mirn {

qreal PanelPlacement::cap(qreal containerHeight)
{
    return std::max<qreal>(0, containerHeight - capReserve);
}

qreal PanelPlacement::shownHeight(qreal containerHeight, qreal contentHeight)
{
    // The reserve is subtracted without a floor, and a result of 0 or less means no cap. A
    // container of 800 gives 704, so content of 900 is shown at 704 and content of 300 stays 300.
    const qreal capped = containerHeight - capReserve;
    return capped > 0 && capped < contentHeight ? capped : contentHeight;
}

QPointF PanelPlacement::anchoredOrigin(const QSizeF& container, const QRectF& anchor, const QSizeF& size)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal xMax = container.width() - margin - w;
    const qreal yMax = container.height() - margin - h;
    // When the panel cannot fit between the margins, the near margin wins and the overflow goes to
    // the far side. With a container 400 wide and a panel of 340, xMax is 12, so x becomes 48.
    auto clampX = [&](qreal v) { return xMax < margin ? margin : std::min(xMax, std::max(margin, v)); };
    auto clampY = [&](qreal v) { return yMax < margin ? margin : std::min(yMax, std::max(margin, v)); };

    // Gap and margin are already taken off, so each room compares directly with the panel's size
    // and may be negative. In a width of 1000, an anchor from 100 to 200 leaves 740 on the right
    // and 40 on the left.
    const qreal right = container.width() - margin - anchor.right() - sideGap;
    const qreal left = anchor.left() - sideGap - margin;
    const qreal below = container.height() - margin - anchor.bottom() - verticalGap;
    const qreal above = anchor.top() - verticalGap - margin;

    if (right >= w && (right >= left || left < w))
        return {clampX(anchor.right() + sideGap), clampY(anchor.top())};
    if (left >= w)
        return {clampX(anchor.left() - sideGap - w), clampY(anchor.top())};
    const qreal x = clampX(anchor.center().x() - w / 2);
    if (below >= h && below >= above)
        return {x, clampY(anchor.bottom() + verticalGap)};
    if (above >= h)
        return {x, clampY(anchor.top() - verticalGap - h)};
    // Neither side holds the full height here, so the result may cover the anchor; frame tests for
    // that overlap.
    return {x, above > below ? margin : clampY(anchor.bottom() + verticalGap)};
}

QRectF PanelPlacement::frame(const QRectF& bounds, const std::optional<QRectF>& anchor, qreal capHeight, qreal width,
                             qreal measuredHeight, bool morphing)
{
    if (morphing)
        return bounds;
    if (!anchor) {
        QRectF centred(0, 0, width, measuredHeight);
        centred.moveCenter(bounds.center());
        return centred;
    }
    qreal height = capHeight > 0 && measuredHeight > capHeight ? capHeight : measuredHeight;
    QPointF origin = anchoredOrigin(bounds.size(), *anchor, QSizeF(width, height));
    if (QRectF(origin, QSizeF(width, height)).intersects(*anchor)) {
        // Too tall for either side of its anchor: shortened to the larger side (it then scrolls), so
        // the control that opened it stays in sight.
        const qreal below = bounds.height() - margin - anchor->bottom() - verticalGap;
        const qreal above = anchor->top() - verticalGap - margin;
        if (const qreal room = std::max(above, below); room > 0) {
            // With a height of 600 and an anchor from 250 to 290 there is 254 below and 194 above,
            // so a panel of 400 is cut to 254 and the second call puts it at 298.
            height = std::min(height, room);
            origin = anchoredOrigin(bounds.size(), *anchor, QSizeF(width, height));
        }
    }
    return {bounds.topLeft() + origin, QSizeF(width, height)};
}

QPointF PanelPlacement::unitPoint(const QRectF& anchor, const QPointF& origin, const QSizeF& size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {0.5, 0.5};
    // The clamp moves a centre outside the panel to the nearest edge: a panel starting at 212 with
    // the anchor's centre at 150 gives 0.
    return {std::clamp((anchor.center().x() - origin.x()) / size.width(), 0.0, 1.0),
            std::clamp((anchor.center().y() - origin.y()) / size.height(), 0.0, 1.0)};
}

QPointF PanelPlacement::containerUnitPoint(const QRectF& anchor, const QPointF& origin, const QSizeF& size,
                                           const QSizeF& container)
{
    if (container.width() <= 0 || container.height() <= 0)
        return {0.5, 0.5};
    const QPointF u = unitPoint(anchor, origin, size);
    return {(origin.x() + u.x() * size.width()) / container.width(),
            (origin.y() + u.y() * size.height()) / container.height()};
}

}  // namespace mirn
