/*
 * Solves easing curves and runs timed work on the shared frame clock. FrameSchedule and FramePacer
 * both connect to the clock's tick and then subscribe to it; stop, which their destructors call,
 * undoes both. Each tick is worked out from the clock's time against a stored start or anchor, so
 * late frames do not add up to drift.
 */
#include "ui/kit/FrameSchedule.h"

#include "ui/kit/Motion.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace mirn {

namespace {

double bezierCoordinate(double s, double p1, double p2)
{
    // B(s) with end points 0 and 1: 3(1-s)^2 s p1 + 3(1-s) s^2 p2 + s^3.
    const double u = 1 - s;
    return 3 * u * u * s * p1 + 3 * u * s * s * p2 + s * s * s;
}

double bezierSlope(double s, double p1, double p2)
{
    const double u = 1 - s;
    return 3 * u * u * p1 + 6 * u * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

}  // namespace

double cubicBezierEase(double input, double x1, double y1, double x2, double y2)
{
    // Written as a negation so that a NaN input also gives 0.
    if (!(input > 0))
        return 0;
    if (input >= 1)
        return 1;
    constexpr double kEpsilon = 1e-6;
    double s = input;
    for (int i = 0; i < 8; ++i) {
        const double error = bezierCoordinate(s, x1, x2) - input;
        if (std::abs(error) < kEpsilon)
            return bezierCoordinate(s, y1, y2);
        const double slope = bezierSlope(s, x1, x2);
        // Dividing by a nearly flat slope would throw s far off, so bisection takes over.
        if (std::abs(slope) < kEpsilon)
            break;
        s -= error / slope;
    }
    // Halving needs x to grow with s, as it does while x1 and x2 lie within 0…1.
    double low = 0;
    double high = 1;
    s = input;
    for (int i = 0; i < 200; ++i) {
        const double x = bezierCoordinate(s, x1, x2);
        if (std::abs(x - input) < kEpsilon)
            break;
        if (x < input)
            low = s;
        else
            high = s;
        const double next = (low + high) / 2;
        if (std::abs(next - s) < 1e-9)
            break;
        s = next;
    }
    return bezierCoordinate(s, y1, y2);
}

double stretchProgress(double time, double start, double duration)
{
    if (duration <= 0)
        return time >= start ? 1.0 : 0.0;
    return std::clamp((time - start) / duration, 0.0, 1.0);
}

FrameSchedule::FrameSchedule(QObject* parent) : QObject(parent) {}

FrameSchedule::~FrameSchedule()
{
    stop();
}

void FrameSchedule::start(double duration)
{
    FrameClock& clock = FrameClock::shared();
    startedAt_ = clock.now();
    duration_ = std::max(0.0, duration);
    lastElapsed_ = 0;
    started_ = true;
    if (!running_) {
        running_ = true;
        connect(&clock, &FrameClock::tick, this, &FrameSchedule::onTick);
        clock.subscribe(this);
    }
    // Even a duration of 0 finishes on a tick of the clock, since only onTick emits finished.
    Q_EMIT ticked(0);
}

void FrameSchedule::stop()
{
    if (!running_)
        return;
    running_ = false;
    FrameClock& clock = FrameClock::shared();
    disconnect(&clock, &FrameClock::tick, this, &FrameSchedule::onTick);
    clock.unsubscribe(this);
}

double FrameSchedule::elapsed() const
{
    if (!started_)
        return 0;
    // After an early stop this is the last tick's value, not the moment of the stop.
    if (!running_)
        return lastElapsed_;
    return std::min(duration_, FrameClock::shared().now() - startedAt_);
}

void FrameSchedule::onTick(double now)
{
    const double elapsedNow = std::min(duration_, now - startedAt_);
    lastElapsed_ = elapsedNow;
    const bool done = elapsedNow >= duration_;
    // Stopped first, so the last ticked goes out with isRunning() already false. With a duration
    // of 0.3, a tick at 0.31 reports 0.3.
    if (done)
        stop();
    Q_EMIT ticked(elapsedNow);
    if (done)
        Q_EMIT finished();
}

FramePacer::FramePacer(double period, QObject* parent) : QObject(parent), period_(std::max(period, 1e-3)) {}

FramePacer::~FramePacer()
{
    stop();
}

void FramePacer::start(double anchor)
{
    FrameClock& clock = FrameClock::shared();
    anchor_ = anchor;
    // With a period of 0.05 and an anchor 0.12 ago this is step 2, so the first signal comes at
    // 0.15.
    lastStep_ = static_cast<long long>(std::floor((clock.now() - anchor_) / period_));
    if (running_)
        return;
    running_ = true;
    connect(&clock, &FrameClock::tick, this, &FramePacer::onTick);
    clock.subscribePaced(this);
}

void FramePacer::stop()
{
    if (!running_)
        return;
    running_ = false;
    FrameClock& clock = FrameClock::shared();
    disconnect(&clock, &FrameClock::tick, this, &FramePacer::onTick);
    clock.unsubscribePaced(this);
}

void FramePacer::onTick(double now)
{
    const auto step = static_cast<long long>(std::floor((now - anchor_) / period_));
    // A late tick that crosses several periods gives one signal.
    if (step == lastStep_)
        return;
    lastStep_ = step;
    Q_EMIT paced(now);
}

void afterFrameDelay(QObject* context, double seconds, std::function<void()> step)
{
    auto* schedule = new FrameSchedule(context);
    QPointer<QObject> guard(context);
    QObject::connect(schedule, &FrameSchedule::finished, schedule, [schedule, guard, step = std::move(step)] {
        // Deferred because the schedule is still emitting, and asked for first because step may
        // destroy the context and the schedule with it.
        schedule->deleteLater();
        if (guard)
            step();
    });
    schedule->start(seconds);
}

}  // namespace mirn
