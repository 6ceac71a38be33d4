#pragma once

#include "scheduling/DragAdvisory.h"

#include <QRectF>
#include <QString>

class QPainter;

namespace mirn {

// The small ink note hung under a dropped block the schedule flags: the advisory's line, the offered
// move as an underlined link, and a thin ink stroke down its leading edge. An item painter; the week
// grid places it, counts its visits and dries it.
class DragAdvisoryInk {
public:
    static constexpr double kDropBelow = 34;  // the note's bottom hangs this far below the block's
    static constexpr double kLeadingInset = 7;
    static constexpr double kSpacing = 5;
    static constexpr double kDryAfter = 4.0;
    static constexpr double kDryingSeconds = 1.4;

    struct Layout {
        QRectF frame;
        QRectF lineRect;
        QRectF actionRect;
        QString line;
        QString label;
    };
    // Laid out against the block's rectangle: left-aligned with it, bottom 34 below its bottom.
    static Layout layout(const DragAdvisoryDecision& advisory, const QRectF& block);
    // `drying` 0 … 1: the note fades out and blurs as it dries.
    static void paint(QPainter& painter, const Layout& layout, double drying, bool dark);
};

}  // namespace mirn
