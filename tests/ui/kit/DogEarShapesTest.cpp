#include "ui/kit/DogEarShapes.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <vector>

namespace mirn {
namespace {

std::vector<QPointF> elementsOf(const QPainterPath& path)
{
    std::vector<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i)
        points.emplace_back(path.elementAt(i).x, path.elementAt(i).y);
    return points;
}

TEST(DogEarShapes, TheSlipsCutAndTheFlapShareTheirEdge)
{
    const QRectF r(10, 20, 100, 50);
    struct Case {
        const char* name;
        DogEarSlipShape slip;
        QPointF cutStart;
        QPointF control;
        QPointF cutEnd;
    };
    const Case cases[] = {
        {"straight cut", {11, 7, 0}, {99, 20}, {104.5, 25.5}, {110, 31}},
        {"a negative softening counts as none", {11, 7, -4}, {99, 20}, {104.5, 25.5}, {110, 31}},
        {"softened half way", {10, 7, 10}, {90, 20}, {105, 25}, {110, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<QPointF> points = elementsOf(c.slip.path(r));
        // Move to the top edge after the top-left rounding, line to the cut, then the cut's curve, which
        // the path keeps as a cubic: its first control point lies two thirds of the way to the quadratic one.
        ASSERT_GE(points.size(), 5u);
        EXPECT_EQ(points[0], QPointF(17, 20));
        EXPECT_EQ(points[1], c.cutStart);
        const QPointF control = points[1] + 1.5 * (points[2] - points[1]);
        EXPECT_NEAR(control.x(), c.control.x(), 1e-9);
        EXPECT_NEAR(control.y(), c.control.y(), 1e-9);
        EXPECT_EQ(points[4], c.cutEnd);
    }

    // No fold: the cut shrinks to the corner, which stays square; the path goes straight down from it.
    const std::vector<QPointF> square = elementsOf(DogEarSlipShape{0, 7, 0}.path(r));
    ASSERT_GE(square.size(), 3u);
    EXPECT_EQ(square[1], QPointF(110, 20));
    EXPECT_EQ(square[2], QPointF(110, 63));

    // With fold 11 and no softening the flap's long side lies on the slip's cut.
    const std::vector<QPointF> flap = elementsOf(DogEarFlapShape{11}.path(r));
    ASSERT_GE(flap.size(), 3u);
    EXPECT_EQ(flap[0], QPointF(99, 20));
    EXPECT_EQ(flap[1], QPointF(110, 31));
    EXPECT_EQ(flap[2], QPointF(99, 31));

    // Square corners without a radius; an animated change passes through the mixed values.
    EXPECT_EQ(DogEarSlipShape({0, 0, 0}).path(r).boundingRect(), r);
    const DogEarSlipShape halfway = DogEarSlipShape::interpolated({10, 4, 0}, {20, 8, 6}, 0.5);
    EXPECT_DOUBLE_EQ(halfway.fold, 15);
    EXPECT_DOUBLE_EQ(halfway.radius, 6);
    EXPECT_DOUBLE_EQ(halfway.topRightRadius, 3);
}

}  // namespace
}  // namespace mirn
