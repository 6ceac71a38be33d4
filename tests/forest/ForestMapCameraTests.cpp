#include "forest/ForestMapCamera.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mirn;

namespace {

ForestMapCamera cameraOfSize(double w = 1000, double h = 800) {
    ForestMapCamera camera;
    camera.viewSize = QSizeF(w, h);
    return camera;
}

// Steps until the camera needs no more frames; the number of steps taken (at most `limit`).
int settleMapCamera(ForestMapCamera& camera, int limit = 5000) {
    int steps = 0;
    while (camera.needsSteps() && steps < limit) {
        camera.step();
        ++steps;
    }
    return steps;
}

double cameraSpeedOf(QPointF v) { return std::hypot(v.x(), v.y()); }

}  // namespace

TEST(ForestMapCamera, ScrollZoomsByTheWheelFactorWithinTheLimits)
{
    struct Case {
        const char* name;
        double start;
        double dy;
        bool precise;
        double expected;
    };
    const Case cases[] = {
        {"a line step", 1.0, 1.0, false, std::exp(0.03)},
        {"a trackpad delta", 1.0, 1.0, true, std::exp(0.0025)},
        {"far in stops at 4", 3.5, 400.0, false, 4.0},
        {"far out stops at 0.3", 0.5, -400.0, false, 0.3},
        {"out from the top", 4.0, -1.0, false, 4.0 * std::exp(-0.03)},
    };
    for (const Case& c : cases) {
        ForestMapCamera camera = cameraOfSize();
        camera.targetZoom = c.start;
        camera.scroll(c.dy, c.precise, std::nullopt);
        EXPECT_DOUBLE_EQ(camera.targetZoom, c.expected) << c.name;
    }

    ForestMapCamera unsized;
    unsized.scroll(50.0, false, QPointF(10, 10));
    EXPECT_EQ(unsized.targetZoom, 1.0);
    EXPECT_FALSE(unsized.zoomFocusView);
}

TEST(ForestMapCamera, WheelZoomKeepsTheWorldPointUnderThePointer)
{
    ForestMapCamera camera = cameraOfSize();
    camera.pan = QPointF(40, -25);
    const QPointF pointer(820, 130);
    const QPointF before = camera.viewToWorld(pointer, camera.viewSize);
    camera.scroll(60.0, false, pointer);
    const int steps = settleMapCamera(camera);
    EXPECT_GT(steps, 10);
    EXPECT_NEAR(camera.zoom, camera.targetZoom, 0.001);
    // The focus lets go within 0.001 of the target zoom; the last easing after that drifts a hair.
    const QPointF after = camera.viewToWorld(pointer, camera.viewSize);
    EXPECT_NEAR(after.x(), before.x(), 0.05);
    EXPECT_NEAR(after.y(), before.y(), 0.05);
    EXPECT_FALSE(camera.zoomFocusView);

    // Without a pointer over the map the zoom holds the view centre.
    ForestMapCamera centred = cameraOfSize();
    centred.scroll(-30.0, false, std::nullopt);
    EXPECT_EQ(*centred.zoomFocusView, QPointF(500, 400));
}

TEST(ForestMapCamera, PinchZoomsFromItsBaseAboutTheCentre)
{
    ForestMapCamera camera = cameraOfSize();
    camera.zoom = 2.0;
    camera.targetZoom = 2.0;
    camera.pan = QPointF(100, 50);
    camera.magnifyChanged(1.5);
    camera.magnifyChanged(3.0);
    EXPECT_EQ(camera.targetZoom, 4.0);  // 2 × 3 = 6, held at 4
    EXPECT_EQ(*camera.pinchBase, 2.0);
    EXPECT_EQ(*camera.zoomFocusWorld, QPointF(-50, -25));
    camera.magnifyEnded();
    EXPECT_FALSE(camera.pinchBase);
    EXPECT_TRUE(camera.zoomFocusView);
}

TEST(ForestMapCamera, DragFollowsItsTargetThenSnaps)
{
    struct Case {
        double gap;
        double expectedPanX;
    };
    // Below 0.01 the pan stays; below 0.4 it snaps; from 0.4 it closes 0.45 of the gap.
    const Case cases[] = {{0.005, 0.0}, {0.3, 0.3}, {0.4, 0.4 * 0.45}, {10.0, 4.5}};
    for (const Case& c : cases) {
        ForestMapCamera camera = cameraOfSize();
        camera.dragChanged(0.0, QPointF(c.gap, 0));
        camera.step();
        EXPECT_DOUBLE_EQ(camera.pan.x(), c.expectedPanX) << c.gap;
    }

    // Zooming during a drag moves only the target zoom.
    ForestMapCamera dragging = cameraOfSize();
    dragging.dragChanged(0.0, QPointF(30, 0));
    dragging.scroll(40.0, false, std::nullopt);
    for (int i = 0; i < 30; ++i)
        dragging.step();
    EXPECT_EQ(dragging.zoom, 1.0);
    EXPECT_GT(dragging.targetZoom, 1.0);
}

TEST(ForestMapCamera, ThrowSpeedFromTheLastSamples)
{
    struct Case {
        const char* name;
        std::vector<ForestMapCamera::DragSample> samples;
        double endTime;
        QPointF end;
        double expectedSpeed;
        bool click;
    };
    const Case cases[] = {
        // 60 points in the last 0.05 s: 1200 points a second, 20 per step.
        {"a steady drag", {{0.00, {0, 0}}, {0.90, {140, 0}}, {0.95, {200, 0}}}, 1.0, {260, 0}, 20.0, false},
        {"a fast flick is capped", {{0.00, {0, 0}}, {0.95, {0, 0}}}, 1.0, {0, 400}, 36.0, false},
        // Every sample is older than 0.09 s: the oldest kept one is used and the rest slows the throw.
        {"a drag released after resting", {{0.70, {10, 0}}, {0.80, {20, 0}}}, 1.2, {20, 0}, 0.0, false},
        {"only a sample from just now", {{0.995, {0, 0}}}, 1.0, {50, 0}, 0.0, false},
        {"back within 4 points of the start", {{0.0, {0, 0}}, {0.5, {80, 0}}}, 1.0, {2, 3}, 0.0, true},
    };
    for (const Case& c : cases) {
        ForestMapCamera camera = cameraOfSize(4000, 4000);
        for (const auto& s : c.samples)
            camera.dragChanged(s.time, s.translation);
        const ForestMapCamera::DragEnd end = camera.dragEnded(c.endTime, c.end);
        EXPECT_EQ(end == ForestMapCamera::DragEnd::click, c.click) << c.name;
        EXPECT_NEAR(cameraSpeedOf(camera.panVelocity), c.expectedSpeed, 1e-9) << c.name;
        EXPECT_FALSE(camera.dragTargetPan) << c.name;
        EXPECT_TRUE(camera.dragSamples.empty()) << c.name;
    }
}

TEST(ForestMapCamera, ThrownPanDecaysUntilItRests)
{
    ForestMapCamera camera = cameraOfSize();
    camera.panVelocity = QPointF(20, 0);
    double expected = 20.0;
    double travelled = 0.0;
    int steps = 0;
    while (camera.needsSteps()) {
        const double before = camera.pan.x();
        camera.step();
        if (camera.panVelocity.x() != 0.0) {
            expected *= 0.95;
            ASSERT_NEAR(camera.panVelocity.x(), expected, 1e-9);
        }
        travelled += camera.pan.x() - before;
        ++steps;
    }
    // 20 × 0.95^n falls below 0.05 after 117 steps; one more step sets it to rest.
    EXPECT_EQ(steps, 118);
    EXPECT_EQ(camera.panVelocity, QPointF());
    EXPECT_NEAR(travelled, 20.0 * 0.95 * (1 - std::pow(0.95, 117)) / 0.05, 1e-6);
}

TEST(ForestMapCamera, GlideSnapsWithinHalfAPoint)
{
    for (const double gap : {0.5, 0.49}) {
        ForestMapCamera camera = cameraOfSize();
        camera.panTarget = QPointF(gap, 0);
        camera.step();
        if (gap < 0.5) {
            EXPECT_EQ(camera.pan.x(), gap);
            EXPECT_FALSE(camera.panTarget);
        } else {
            EXPECT_DOUBLE_EQ(camera.pan.x(), gap * 0.16);
            EXPECT_TRUE(camera.panTarget);
        }
    }

    // A held key ends a glide and key motion takes over.
    ForestMapCamera gliding = cameraOfSize();
    gliding.glide({300, 0});
    gliding.keyVec = QPointF(0, 1);
    gliding.step();
    EXPECT_FALSE(gliding.panTarget);
    EXPECT_DOUBLE_EQ(gliding.pan.y(), -16 * 0.22);
    EXPECT_EQ(gliding.pan.x(), 0.0);
}

TEST(ForestMapCamera, HeldKeysReachTheSameSpeedStraightOrDiagonal)
{
    for (const QPointF keys : {QPointF(1, 0), QPointF(-1, -1)}) {
        ForestMapCamera camera = cameraOfSize();
        camera.keyVec = keys;
        for (int i = 0; i < 200; ++i)
            camera.step();
        EXPECT_NEAR(cameraSpeedOf(camera.panVelocity), 16.0, 1e-6);
        // D travels toward larger world x, so the world slides left.
        EXPECT_LT(camera.panVelocity.x() * keys.x(), 0.0);
    }
}

TEST(ForestMapCamera, PanIsClampedToThePathPointsBox)
{
    ForestMapCamera camera = cameraOfSize(1000, 800);
    EXPECT_EQ(camera.clampedPan(QPointF(1e6, -1e6), 2.0, camera.viewSize), QPointF(1e6, -1e6));

    camera.setPointBounds(ForestRect{-100, -200, 300, 0});
    // x: half = 200 × 2 + 500 + 600 = 1500, centre = 100 × 2 = 200; y: half = 100 × 2 + 400 + 600 = 1200, centre = -100 × 2.
    EXPECT_EQ(camera.clampedPan(QPointF(5000, 5000), 2.0, camera.viewSize), QPointF(1300, 1400));
    EXPECT_EQ(camera.clampedPan(QPointF(-5000, -5000), 2.0, camera.viewSize), QPointF(-1700, -1000));
    EXPECT_EQ(camera.clampedPan(QPointF(10, 20), 2.0, camera.viewSize), QPointF(10, 20));

    // Recentring over far-away paths sets the pan to the origin and then clamps it.
    camera.setPointBounds(ForestRect{5000, 5000, 5200, 5200});
    camera.zoom = 1.5;
    camera.recentre();
    camera.step();
    EXPECT_NE(camera.pan, QPointF(0, 0));
    EXPECT_EQ(camera.pan, camera.clampedPan(camera.pan, camera.zoom, camera.viewSize));
    settleMapCamera(camera);
    EXPECT_NEAR(camera.zoom, 1.0, 0.001);
}

TEST(ForestMapCamera, WithoutASizeStepsChangeNothingButTargetsAreSet)
{
    ForestMapCamera camera;
    camera.panVelocity = QPointF(10, 0);
    EXPECT_FALSE(camera.step());
    EXPECT_EQ(camera.pan, QPointF());
    EXPECT_FALSE(camera.needsSteps());
    camera.glide({10, 10});
    EXPECT_TRUE(camera.panTarget);
    camera.recentre();
    EXPECT_EQ(camera.targetZoom, 1.0);
}

TEST(ForestMapCamera, StepsHandTheWarmerEachNewViewOnce)
{
    ForestMapCamera camera = cameraOfSize(440, 220);
    const std::optional<ForestRect> first = camera.step();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (ForestRect{-220, -110, 220, 110}));
    EXPECT_FALSE(camera.step());
    EXPECT_FALSE(camera.needsSteps());
    camera.panVelocity = QPointF(-10, 0);
    // A step hands over the view it starts from, so the move shows at the next one.
    EXPECT_FALSE(camera.step());
    const std::optional<ForestRect> moved = camera.step();
    ASSERT_TRUE(moved);
    EXPECT_DOUBLE_EQ(moved->minX, -220 + 9.5);
}
