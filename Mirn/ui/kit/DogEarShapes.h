#pragma once

#include <QPainterPath>
#include <QRectF>

namespace mirn {

// A slip of paper with its top-right corner folded down: the slip's outline (three corners rounded by
// quadratic curves, the fourth cut along a diagonal softened by `topRightRadius`) and the folded flap.
// Fold and radius are not clamped; callers keep them inside the rectangle.
struct DogEarSlipShape {
    double fold = 0;
    double radius = 0;
    double topRightRadius = 0;

    QPainterPath path(const QRectF& rect) const;
    // Component-wise between two slips, for an animated change.
    static DogEarSlipShape interpolated(const DogEarSlipShape& from, const DogEarSlipShape& to, double progress);
};

struct DogEarFlapShape {
    double fold = 0;

    QPainterPath path(const QRectF& rect) const;
};

}  // namespace mirn
