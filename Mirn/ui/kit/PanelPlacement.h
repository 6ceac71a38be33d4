#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace mirn {

// Where floating panels go: the arithmetic of the panel host, free of widgets.
struct PanelPlacement {
    static constexpr qreal margin = 48;       // between a panel and each window edge
    static constexpr qreal sideGap = 12;      // between an anchor and a panel beside it
    static constexpr qreal verticalGap = 8;   // between an anchor and a panel above or below it
    static constexpr qreal capReserve = 96;   // window height minus this caps a panel's height

    // The greatest panel height for a container height; 0 (no cap) when the container is not
    // higher than the reserve.
    static qreal cap(qreal containerHeight);
    // The height a panel of `contentHeight` is shown at: the cap when the content is taller (it then
    // scrolls), else the content's own height.
    static qreal shownHeight(qreal containerHeight, qreal contentHeight);

    // Top-left corner of a panel of `size` opened beside `anchor` in a container: right of it when it
    // fits there (and there is at least as much room as on the left, or the left is too small), else
    // left, else centred on it below or above, always inside the margins when it fits.
    static QPointF anchoredOrigin(const QSizeF& container, const QRectF& anchor, const QSizeF& size);

    // The panel's frame inside `bounds`: beside the anchor (height capped by `cap` when `cap` > 0),
    // or centred at `width` by `measuredHeight` without one, or all of `bounds` when morphing.
    static QRectF frame(const QRectF& bounds, const std::optional<QRectF>& anchor, qreal cap, qreal width,
                        qreal measuredHeight, bool morphing);

    // The point of a panel (0…1 each way) nearest the anchor's centre; the centre for an empty size.
    static QPointF unitPoint(const QRectF& anchor, const QPointF& origin, const QSizeF& size);
    // The same point relative to the whole container; the centre for an empty container.
    static QPointF containerUnitPoint(const QRectF& anchor, const QPointF& origin, const QSizeF& size,
                                      const QSizeF& container);
};

}  // namespace mirn
