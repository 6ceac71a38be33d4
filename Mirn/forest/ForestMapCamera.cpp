/*
 * Moves the map view step by step towards what input asked for. A world point appears at half the
 * view size + pan + world * zoom, so pan is in view units. Gestures and commands set targets,
 * velocities and focus points; step() then advances pan and zoom, serving a drag first, then a
 * glide, then keys, throw and zoom together. needsSteps() tells whether motion is left, and its
 * thresholds have to agree with those in step().
 */
#include "forest/ForestMapCamera.h"

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

double cameraLength(QPointF v) { return std::hypot(v.x(), v.y()); }

bool cameraHasSize(QSizeF size) { return size.width() > 0.0 && size.height() > 0.0; }

}  // namespace

QPointF ForestMapCamera::clampedPan(QPointF p, double z, QSizeF size) const {
    if (!m_bounds)
        return p;
    auto axis = [&](double value, double lo, double hi, double extent) {
        // The bounds may slide just past either edge of the view, plus kPanMargin: with bounds 0
        // to 200, zoom 1 and a view 400 wide, pan runs from -400 to 200, widened by the margin at
        // both ends.
        const double half = (hi - lo) / 2.0 * z + extent / 2.0 + kPanMargin;
        const double centre = (lo + hi) / 2.0 * z;
        return std::min(std::max(value, -half - centre), half - centre);
    };
    return {axis(p.x(), m_bounds->minX, m_bounds->maxX, size.width()), axis(p.y(), m_bounds->minY, m_bounds->maxY, size.height())};
}

QTransform ForestMapCamera::worldTransform(QSizeF size) const {
    QTransform t;
    // Qt applies the last call first, so points are scaled and then moved, which leaves pan
    // unscaled.
    t.translate(size.width() / 2.0 + pan.x(), size.height() / 2.0 + pan.y());
    t.scale(zoom, zoom);
    return t;
}

QPointF ForestMapCamera::viewToWorld(QPointF view, QSizeF size) const {
    return (view - QPointF(size.width() / 2.0, size.height() / 2.0) - pan) / zoom;
}

ForestRect ForestMapCamera::visibleRect(QSizeF size) const {
    const double x = -(size.width() / 2.0 + pan.x()) / zoom;
    const double y = -(size.height() / 2.0 + pan.y()) / zoom;
    return {x, y, x + size.width() / zoom, y + size.height() / zoom};
}

std::optional<ForestRect> ForestMapCamera::step() {
    if (!cameraHasSize(viewSize))
        return std::nullopt;
    std::optional<ForestRect> warm;
    const ForestRect visible = visibleRect(viewSize);
    // The rect is handed out only when it differs from the last one, so a still camera asks for no
    // warming.
    if (!lastWarmedViewport || !(*lastWarmedViewport == visible)) {
        warm = visible;
        lastWarmedViewport = visible;
    }

    // Each path in here returns, so keys, glides and zoom easing wait while a drag holds.
    if (dragTargetPan) {
        const QPointF d = *dragTargetPan - pan;
        const double dist = cameraLength(d);
        if (dist < 0.01)
            return warm;
        if (dist < kDragSettleThreshold)
            pan = *dragTargetPan;
        else
            pan += d * kDragFollowK;
        return warm;
    }

    const double k = cameraLength(keyVec);
    if (k > 0.001)
        panTarget.reset();

    if (k < 0.001 && panTarget && !zoomFocusView) {
        const QPointF d = *panTarget - pan;
        if (cameraLength(d) < 0.5) {
            pan = *panTarget;
            panTarget.reset();
        } else {
            pan = clampedPan(pan + d * kGlideK, zoom, viewSize);
        }
        return warm;
    }

    const double speed = cameraLength(panVelocity);
    // At rest, leftover velocity is zeroed, because needsSteps() asks for steps until it is
    // exactly 0.
    if (!zoomFocusView && k < 0.001 && speed < 0.05 && !(std::abs(zoom - targetZoom) > 0.0008)) {
        if (speed != 0.0)
            panVelocity = {};
        return warm;
    }

    if (k > 0.001) {
        // Divided by the length only above 1, so a diagonal (1, 1) is no faster than a single key.
        // The sign is negative because the map moves against the view.
        const QPointF desired = -keyVec / std::max(1.0, k) * kKeyPanSpeed;
        panVelocity += (desired - panVelocity) * kKeyPanAccel;
    } else {
        panVelocity *= kThrowDecay;
    }
    pan += panVelocity;
    zoom += (targetZoom - zoom) * kEaseK;
    if (zoomFocusView && zoomFocusWorld) {
        // Solves for the pan that keeps the focused world point under its view point. It must use
        // the zoom just updated, and it overrides the velocity added above.
        pan = (*zoomFocusView - QPointF(viewSize.width() / 2.0, viewSize.height() / 2.0)) - *zoomFocusWorld * zoom;
        if (std::abs(zoom - targetZoom) < 0.001) {
            zoomFocusView.reset();
            zoomFocusWorld.reset();
        }
    }
    pan = clampedPan(pan, zoom, viewSize);
    return warm;
}

bool ForestMapCamera::needsSteps() const {
    if (!cameraHasSize(viewSize))
        return false;
    if (dragTargetPan)
        return cameraLength(*dragTargetPan - pan) >= 0.01;
    if (cameraLength(keyVec) > 0.001 || zoomFocusView || panTarget)
        return true;
    return cameraLength(panVelocity) != 0.0 || std::abs(zoom - targetZoom) > 0.0008;
}

void ForestMapCamera::recentre() {
    targetZoom = 1.0;
    // Holding world (0, 0) at the view's centre makes step() set the pan to 0 at once, before
    // clamping, while the zoom eases to 1.
    zoomFocusView = QPointF(viewSize.width() / 2.0, viewSize.height() / 2.0);
    zoomFocusWorld = QPointF(0.0, 0.0);
    panVelocity = {};
    panTarget.reset();
}

void ForestMapCamera::glide(ForestPoint world) {
    // The pan that centres the point: (100, 50) at zoom 2 gives (-200, -100) before clamping.
    panTarget = clampedPan(QPointF(-world.x * zoom, -world.y * zoom), zoom, viewSize);
    panVelocity = {};
    zoomFocusView.reset();
    zoomFocusWorld.reset();
}

void ForestMapCamera::scroll(double dy, bool precise, std::optional<QPointF> hoverPoint) {
    if (!(viewSize.width() > 0.0))
        return;
    const double delta = precise ? dy : dy * kLineScrollMultiplier;
    // The exponential makes equal scrolls multiply the zoom equally, and starting from targetZoom
    // lets quick events add up before the zoom catches up.
    const double next = std::min(std::max(targetZoom * std::exp(delta * kScrollFactor), kMinZoom), kMaxZoom);
    const QPointF focusView = hoverPoint.value_or(QPointF(viewSize.width() / 2.0, viewSize.height() / 2.0));
    zoomFocusWorld = viewToWorld(focusView, viewSize);
    zoomFocusView = focusView;
    targetZoom = next;
    panTarget.reset();
}

void ForestMapCamera::magnifyChanged(double magnification) {
    if (!pinchBase) {
        pinchBase = zoom;
        panTarget.reset();
        zoomFocusView = QPointF(viewSize.width() / 2.0, viewSize.height() / 2.0);
        zoomFocusWorld = -pan / zoom;
    }
    // Always multiplies the zoom at the pinch's start, so 1.5 sent twice gives 1.5 times that
    // base, not 2.25.
    targetZoom = std::min(std::max(pinchBase.value_or(zoom) * magnification, kMinZoom), kMaxZoom);
}

void ForestMapCamera::dragChanged(double time, QPointF translation) {
    if (!dragBasePan) {
        dragBasePan = pan;
        panTarget.reset();
        panVelocity = {};
        zoomFocusView.reset();
        zoomFocusWorld.reset();
        dragSamples.clear();
    }
    dragTargetPan = clampedPan(*dragBasePan + translation, zoom, viewSize);
    dragSamples.push_back({time, translation});
    // Old samples are dropped as new ones arrive, which bounds the list during a long drag.
    std::erase_if(dragSamples, [&](const DragSample& s) { return s.time < time - kDragSampleWindow; });
}

ForestMapCamera::DragEnd ForestMapCamera::dragEnded(double time, QPointF translation) {
    dragBasePan.reset();
    dragTargetPan.reset();
    if (cameraLength(translation) < kDragClickThreshold) {
        dragSamples.clear();
        return DragEnd::click;
    }
    std::vector<DragSample> samples;
    samples.swap(dragSamples);
    if (samples.empty()) {
        panVelocity = {};
        return DragEnd::throwOrRest;
    }
    // Only the last stretch of the drag decides the throw; if no sample is that recent, the first
    // one kept is used.
    auto oldest = std::find_if(samples.begin(), samples.end(), [&](const DragSample& s) { return s.time >= time - kThrowWindow; });
    if (oldest == samples.end())
        oldest = samples.begin();
    const double dt = time - oldest->time;
    if (!(dt > kSmallestThrowInterval)) {
        panVelocity = {};
        return DragEnd::throwOrRest;
    }
    // Per second, then per sixtieth of a second, since step() adds panVelocity whole: 60 units in
    // 0.1 s give 10 a step.
    const QPointF v = (translation - oldest->translation) / dt / 60.0;
    const double speed = cameraLength(v);
    panVelocity = speed > kThrowMinSpeed ? v * (std::min(kThrowCap, speed) / speed) : QPointF();
    return DragEnd::throwOrRest;
}

}  // namespace mirn
