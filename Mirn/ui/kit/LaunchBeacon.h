#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

namespace mirn {

// The small drawn mark of the settling state: a faint outer triangle, a strong inner one and a dot at
// its tip, in gold; it fills whatever frame it is given and has no motion of its own.
struct LaunchBeacon {
    static void paint(QPainter& painter, const QRectF& frame, const QColor& gold);
};

}  // namespace mirn
