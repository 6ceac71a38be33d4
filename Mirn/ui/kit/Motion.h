#pragma once

#include <QColor>
#include <QObject>

#include <functional>
#include <optional>
#include <variant>

class QWidget;

namespace mirn {

// A spring given the way the design gives it: response (seconds per undamped oscillation) and damping
// fraction (1 = critically damped). ω = 2π / response, ζ = damping fraction.
struct SpringCurve {
    double response = 0.35;
    double dampingFraction = 0.85;
    bool operator==(const SpringCurve&) const = default;
};

// A timed curve: one of the standard cubic Béziers over `duration` seconds.
struct TimedCurve {
    enum class Ease { linear, easeIn, easeOut, easeInOut };
    Ease ease = Ease::easeInOut;
    double duration = 0.25;
    bool operator==(const TimedCurve&) const = default;
};

// One animation token: a spring or a timed curve, started after `delay` seconds.
struct Animation {
    std::variant<SpringCurve, TimedCurve> curve;
    double delay = 0;

    static Animation spring(double response, double dampingFraction) { return {SpringCurve{response, dampingFraction}, 0}; }
    static Animation timed(TimedCurve::Ease ease, double duration) { return {TimedCurve{ease, duration}, 0}; }
    Animation delayed(double seconds) const { return {curve, delay + seconds}; }
    bool operator==(const Animation&) const = default;
};

// Eased progress 0…1 of a timed curve at a fraction 0…1 of its duration.
double easedProgress(TimedCurve::Ease ease, double fraction);

// Position and velocity of a spring moving from `from` towards `to`, `seconds` after it started with
// `velocity`. Exact (closed form), so a test can step it by any amount.
struct SpringState {
    double position;
    double velocity;
};
SpringState stepSpring(const SpringCurve& spring, double from, double to, double velocity, double seconds);
// A spring counts as settled once it is this close to its target and this slow.
bool springSettled(double position, double velocity, double target);

// The clock all animations run on. In real time it ticks about 60 times a second while something is
// animating and sleeps otherwise; a test switches it to manual and moves time with `advance`.
class FrameClock final : public QObject {
    Q_OBJECT
public:
    static FrameClock& shared();

    // Seconds since the clock was made (or, manual, the time advanced so far).
    double now() const;
    bool isManual() const { return manual_; }
    void setManual(bool manual);
    // Manual only: moves time forward in frames of at most 1/60 s, ticking after each.
    void advance(double seconds);

    // Subscribers tick while they are registered; the clock runs only while there are any.
    void subscribe(QObject* subscriber);
    void unsubscribe(QObject* subscriber);
    // A paced subscriber needs a tick only every `kPacedInterval`: while only such subscribers are
    // registered the clock wakes at that pace rather than at the frame rate.
    void subscribePaced(QObject* subscriber);
    void unsubscribePaced(QObject* subscriber);
    static constexpr int kPacedIntervalMs = 50;
    // How many subscribers keep the clock running (none: an idle window spends nothing on animation).
    int subscriberCount() const { return subscribers_ + pacedSubscribers_; }
    // The interval the clock's timer runs at now, in milliseconds (0: not running).
    int timerInterval() const { return timerId_ ? timerInterval_ : 0; }

Q_SIGNALS:
    void tick(double now);

private:
    FrameClock();
    void timerEvent(QTimerEvent* event) override;
    void updateTimer();

    bool manual_ = false;
    double manualNow_ = 0;
    qint64 startedNs_ = 0;
    int timerId_ = 0;
    int timerInterval_ = 0;
    int subscribers_ = 0;
    int pacedSubscribers_ = 0;
};

// A number that moves to its targets with an animation on the frame clock. With animations switched
// off it lands on each target at once.
class MotionValue final : public QObject {
    Q_OBJECT
public:
    explicit MotionValue(double value = 0, QObject* parent = nullptr);
    ~MotionValue() override;

    double value() const { return value_; }
    double target() const { return target_; }
    bool isAnimating() const { return animating_; }

    // Moves to `target` with `animation`; a spring keeps its current velocity, a curve starts afresh.
    void animateTo(double target, const Animation& animation);
    // Jumps to `value` and stops.
    void setValue(double value);

Q_SIGNALS:
    void valueChanged(double value);
    void finished();

private:
    void onTick(double now);
    void stop();

    double value_;
    double target_;
    double from_ = 0;
    double velocity_ = 0;
    double startedAt_ = 0;
    double lastTick_ = 0;
    Animation animation_;
    bool animating_ = false;
};

// A colour that eases to its targets on the frame clock: each new target starts from the colour shown
// at that moment. With animations off it lands at once.
class MotionColour final : public QObject {
    Q_OBJECT
public:
    explicit MotionColour(QObject* parent = nullptr);

    QColor value() const;
    const QColor& target() const { return to_; }
    bool isAnimating() const { return mix_->isAnimating(); }
    // Eases to `target` with `animation`; the same target again changes nothing.
    void animateTo(const QColor& target, const Animation& animation);
    // Shows `value` at once.
    void setValue(const QColor& value);
    // Lands on the target at once.
    void land() { setValue(to_); }

Q_SIGNALS:
    void valueChanged();

private:
    QColor from_;
    QColor to_;
    MotionValue* mix_;
};

// The motion tokens of the design, and the one place reduce motion is decided.
struct MirnMotion {
    // Layout and position changes: response 0.35, damping 0.85.
    static Animation spring() { return Animation::spring(0.35, 0.85); }
    // Short state changes: ease-out 0.12 s.
    static Animation quick() { return Animation::timed(TimedCurve::Ease::easeOut, 0.12); }
    // State changes of whole screens: ease-in-out 0.25 s; `standard` is the same animation.
    static Animation gentle() { return Animation::timed(TimedCurve::Ease::easeInOut, 0.25); }
    static Animation standard() { return gentle(); }
    // Task rows: a little quicker and less damped than `spring`.
    static Animation rowSpring() { return Animation::spring(0.28, 0.82); }

    // Durations of the shell's own transitions, in milliseconds.
    static constexpr int gentleMs = 250;       // ease-in-out: overlays coming and going
    static constexpr int tabSwitchMs = 220;    // ease-out: the screen of a new tab
    static constexpr int launchFadeMs = 450;   // ease-in-out: the launch splash leaving
    static constexpr int settleMs = 600;       // ease-out: the splash column rising into place
    static constexpr int breatheMs = 2400;     // ease-in-out, each way: the splash's slow pulse

    // Reduce motion: our own preference when one is set, else the desktop's animation setting
    // (GNOME's "enable-animations"; no reduction where it cannot be read). Views that change how
    // they move under it ask here and nowhere else.
    static bool reduceMotion();
    // Starts asking the desktop for its setting on another thread, so that the first reduceMotion()
    // (at the first show) finds the answer rather than waiting for the desktop's tool.
    static void askDesktopEarly();
    static void setReduceMotionPreference(std::optional<bool> reduce);

    // With animations off every transition lands on its end state at once (tests and screenshots
    // use this to see final frames without stepping the clock).
    static bool animationsEnabled();
    static void setAnimationsEnabled(bool enabled);
};

// Shows the widget and fades it in over `ms`.
void fadeIn(QWidget* widget, int ms);
// Fades the widget out over `ms`, then hides it and runs `done` (when given). A later fadeIn of the
// same widget cancels a fade-out still running.
void fadeOut(QWidget* widget, int ms, std::function<void()> done = {});

}  // namespace mirn
