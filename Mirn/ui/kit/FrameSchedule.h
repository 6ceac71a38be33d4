#pragma once

#include <QObject>

#include <functional>

namespace mirn {

// The cubic Bézier timing function of CSS easing with control points (x1, y1) and (x2, y2) and end
// points (0, 0) and (1, 1): the eased value at `input`. Inputs at or below 0 give 0, at or above 1
// give 1. The curve parameter is found by Newton's method and, failing that, by bisection.
double cubicBezierEase(double input, double x1, double y1, double x2, double y2);

// Progress 0…1 of a stretch of time that starts at `start` and lasts `duration`, at `time`.
double stretchProgress(double time, double start, double duration);

// A fixed schedule that runs on the frame clock: from `start` it ticks with the seconds elapsed since
// then, until `duration` has passed (one last tick lands exactly on it) or it is stopped. It keeps the
// clock running only while it runs, so a finished or stopped schedule costs nothing.
class FrameSchedule final : public QObject {
    Q_OBJECT
public:
    explicit FrameSchedule(QObject* parent = nullptr);
    ~FrameSchedule() override;

    void start(double duration);
    void stop();
    bool isRunning() const { return running_; }
    // Seconds since the last start (frozen at the duration once finished).
    double elapsed() const;

Q_SIGNALS:
    void ticked(double elapsed);
    void finished();

private:
    void onTick(double now);

    double startedAt_ = 0;
    double duration_ = 0;
    double lastElapsed_ = 0;
    bool running_ = false;
    bool started_ = false;
};

// Ticks on the frame clock at most once per `period` seconds, counted from an anchor: for things that
// change in steps (a row of dots that lights up every 50 ms) and need no redraw at the frame rate.
// While only pacers run, the clock itself wakes at their pace.
class FramePacer final : public QObject {
    Q_OBJECT
public:
    explicit FramePacer(double period, QObject* parent = nullptr);
    ~FramePacer() override;

    // Starts (or re-anchors) the pacing; a tick comes once each new period since `anchor` begins.
    void start(double anchor);
    void stop();
    bool isRunning() const { return running_; }
    double period() const { return period_; }

Q_SIGNALS:
    void paced(double now);

private:
    void onTick(double now);

    double period_;
    double anchor_ = 0;
    long long lastStep_ = 0;
    bool running_ = false;
};

// Runs `step` once the frame clock has moved `seconds` on, unless `context` has gone by then. Under a
// stepped clock the delay passes only as the test advances time.
void afterFrameDelay(QObject* context, double seconds, std::function<void()> step);

}  // namespace mirn
