#pragma once

#include "forest/ForestRandom.h"

#include <QPointF>
#include <QSizeF>
#include <QTransform>
#include <optional>
#include <vector>

namespace mirn {

// The full forest map's camera: a pan (offset of the world origin from the view centre) and a zoom
// (view points per world unit). Input only sets velocities and targets; `step` moves the camera one
// frame of a 60 Hz clock. Every constant is per step, not per second.
class ForestMapCamera {
public:
    static constexpr double kKeyPanSpeed = 16.0;
    static constexpr double kKeyPanAccel = 0.22;
    static constexpr double kThrowDecay = 0.95;
    static constexpr double kThrowCap = 36.0;
    static constexpr double kThrowMinSpeed = 0.5;
    static constexpr double kDragFollowK = 0.45;
    static constexpr double kDragSettleThreshold = 0.4;
    static constexpr double kEaseK = 0.18;
    static constexpr double kGlideK = 0.16;
    static constexpr double kDragClickThreshold = 4.0;
    static constexpr double kMinZoom = 0.3;
    static constexpr double kMaxZoom = 4.0;
    static constexpr double kPanMargin = 600.0;
    static constexpr double kScrollFactor = 0.0025;
    static constexpr double kLineScrollMultiplier = 12.0;
    static constexpr double kDragSampleWindow = 0.25;
    static constexpr double kThrowWindow = 0.09;
    static constexpr double kSmallestThrowInterval = 0.008;

    struct DragSample {
        double time = 0.0;
        QPointF translation;
    };
    enum class DragEnd { throwOrRest, click };

    QPointF pan;
    double zoom = 1.0;
    double targetZoom = 1.0;
    std::optional<QPointF> zoomFocusView;
    std::optional<QPointF> zoomFocusWorld;
    std::optional<double> pinchBase;
    QPointF panVelocity;
    QPointF keyVec;
    std::optional<QPointF> dragBasePan;
    std::optional<QPointF> dragTargetPan;
    std::vector<DragSample> dragSamples;
    std::optional<QPointF> panTarget;
    QSizeF viewSize;
    std::optional<ForestRect> lastWarmedViewport;

    // The box of every path point of the map; none leaves the camera unbounded.
    void setPointBounds(std::optional<ForestRect> bounds) { m_bounds = bounds; }
    const std::optional<ForestRect>& pointBounds() const { return m_bounds; }

    // The pan that keeps the path points' box within 600 points beyond every edge of the view.
    QPointF clampedPan(QPointF pan, double zoom, QSizeF size) const;
    // World to view: a world point p lands at size/2 + pan + zoom × p.
    QTransform worldTransform(QSizeF size) const;
    QPointF viewToWorld(QPointF view, QSizeF size) const;
    // The view rectangle (0, 0, w, h) in world coordinates.
    ForestRect visibleRect(QSizeF size) const;

    // One frame. Returns the visible world rectangle when it differs from the one last handed to the
    // plate warmer (the caller hands it on); none otherwise, and always none without a size.
    std::optional<ForestRect> step();
    // Whether a step would move anything; a still camera needs no frames.
    bool needsSteps() const;

    // Eases back to zoom 1 with the world origin at the view centre.
    void recentre();
    // Glides so that the world point comes to the view centre at the current zoom.
    void glide(ForestPoint world);

    // A scroll-wheel event; `precise` is false for a line-based wheel. Does nothing before the view has a size.
    void scroll(double dy, bool precise, std::optional<QPointF> hoverPoint);
    // A pinch: the magnification since it began; zooms about the view centre.
    void magnifyChanged(double magnification);
    void magnifyEnded() { pinchBase.reset(); }
    // A drag with the gesture's time (seconds) and translation since it began.
    void dragChanged(double time, QPointF translation);
    // Ends the drag: a throw when it travelled at least 4 points (velocity set), else a click.
    DragEnd dragEnded(double time, QPointF translation);

private:
    std::optional<ForestRect> m_bounds;
};

}  // namespace mirn
