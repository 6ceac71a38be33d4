#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>

class QPainter;
class QPainterPath;

namespace mirn {

enum class MirnPanelSurface;

// Item painters of the kit's three surface styles. Each draws into `rect` (the content's frame);
// shadows fall outside it, so the caller leaves them room.

// A soft shadow of `shape`: `colour` blurred over `radius`, moved by `offset`.
void paintSoftShadow(QPainter& painter, const QPainterPath& shape, const QColor& colour, qreal radius, QPointF offset);
// The same for a rounded rectangle of `cornerRadius`, or with `ring` > 0 for its outline stroked that
// wide; blurs only a small rectangle however long `rect` is.
void paintRoundedRectShadow(QPainter& painter, const QRectF& rect, qreal cornerRadius, qreal ring, const QColor& colour,
                            qreal radius, QPointF offset);

// Cards: the popover shadow (radius 8, 2 down), `background` in a rounded rectangle of radius 16 and a
// 0.5 hairline of `border` centred on its outline. A clear border draws no hairline.
void paintCardStyle(QPainter& painter, const QRectF& rect, const QColor& background, const QColor& border);

// Capsule chips: filled with `fill`, stroked with `border` at `lineWidth`; no padding of its own.
void paintChipStyle(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border, qreal lineWidth);

// Floating panels and sheets: a far shadow (radius 30, 14 down) and a near one (radius 2, 1 down)
// under the sheet's surface and a 1-point border, in the app's colours or the forest's.
void paintSheetChrome(QPainter& painter, const QRectF& rect, qreal cornerRadius, MirnPanelSurface surface, bool dark);
// How far the chrome's shadows reach beyond the panel on each side.
constexpr qreal kSheetShadowReach = 46;

// A title as a chip shows it: trimmed, and past 32 characters cut to 31 (trimmed again) and "…".
QString chipLabel(const QString& title);

}  // namespace mirn
