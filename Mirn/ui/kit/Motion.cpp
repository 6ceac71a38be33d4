/*
 * Animates numbers, colours and widget opacity from one shared clock. A MotionValue stores its
 * start, target and start time, subscribes to the clock, and on each tick works out its value from
 * the elapsed time by a closed-form spring or an eased curve, until it is done and unsubscribes.
 * MotionColour uses such a value as a mixing fraction, and the widget fades tie one to an opacity
 * effect. The clock's timer runs only while something is subscribed, so each subscription needs
 * its matching end. MotionValue obeys the animations switch itself but leaves reduce motion to its
 * callers.
 */
#include "ui/kit/Motion.h"

#include "platform/TestHost.h"
#include "ui/kit/FadeSnapshotEffect.h"

#include <QElapsedTimer>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimerEvent>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <numbers>

namespace mirn {

namespace {

std::atomic<bool> animationsOn{true};

constexpr double kFrame = 1.0 / 60.0;

// The curve starts at (0, 0) implicitly; the segment has to end at (1, 1) so that full time means
// full progress.
QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

QElapsedTimer& processTimer()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer;
}

std::optional<bool>& reducePreference()
{
    static std::optional<bool> preference;
    return preference;
}

// GNOME (and desktops that follow its settings) keep "enable-animations"; elsewhere nothing is read.
bool desktopReducesMotion()
{
    if (platform::isTestHost())
        return false;
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return false;
    QProcess process;
    process.start(gsettings, {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"),
                              QStringLiteral("enable-animations")});
    // The wait is bounded at half a second; a timeout, a failed start or an error exit all count
    // as no reduction.
    if (!process.waitForFinished(500) || process.exitCode() != 0)
        return false;
    // The setting says whether animations are enabled, so the answer is inverted: a printed
    // "false" means motion is reduced.
    return process.readAllStandardOutput().trimmed() == "false";
}

std::shared_future<bool>& desktopAnswer()
{
    // The future stays invalid until askDesktopEarly fills it, which is how reduceMotion tells
    // whether the question has been asked.
    static std::shared_future<bool> answer;
    return answer;
}

}  // namespace

double easedProgress(TimedCurve::Ease ease, double fraction)
{
    static const QEasingCurve easeIn = bezier(0.42, 0, 1, 1);
    static const QEasingCurve easeOut = bezier(0, 0, 0.58, 1);
    static const QEasingCurve easeInOut = bezier(0.42, 0, 0.58, 1);
    const double t = std::clamp(fraction, 0.0, 1.0);
    switch (ease) {
    case TimedCurve::Ease::linear: return t;
    case TimedCurve::Ease::easeIn: return easeIn.valueForProgress(t);
    case TimedCurve::Ease::easeOut: return easeOut.valueForProgress(t);
    case TimedCurve::Ease::easeInOut: return easeInOut.valueForProgress(t);
    }
    return t;
}

SpringState stepSpring(const SpringCurve& spring, double from, double to, double velocity, double seconds)
{
    // The floor keeps omega finite when the response is zero.
    const double omega = 2 * std::numbers::pi / std::max(spring.response, 1e-6);
    const double zeta = std::max(spring.dampingFraction, 0.0);
    // The equations work on the displacement from the target, so they decay towards zero; `to` is
    // added back at the end.
    const double x0 = from - to;
    const double v0 = velocity;
    const double t = std::max(seconds, 0.0);
    double x = 0;
    double v = 0;
    // Critical damping needs its own branch, since the other two divide by wd or r2 - r1, which
    // both vanish at zeta 1. From 0 to 1 at rest with response 0.15, omega is about 41.9; after
    // 0.05 s x is about -0.38, so the position is 0.62.
    if (std::abs(zeta - 1) < 1e-9) {
        const double a = x0;
        const double b = v0 + omega * x0;
        const double decay = std::exp(-omega * t);
        x = (a + b * t) * decay;
        v = (b - omega * (a + b * t)) * decay;
    } else if (zeta < 1) {
        const double a = zeta * omega;
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        // This choice of c makes the velocity at time zero equal v0.
        const double c = (v0 + a * x0) / wd;
        const double decay = std::exp(-a * t);
        const double cosine = std::cos(wd * t);
        const double sine = std::sin(wd * t);
        x = decay * (x0 * cosine + c * sine);
        v = decay * (-a * (x0 * cosine + c * sine) + wd * (c * cosine - x0 * sine));
    } else {
        const double root = std::sqrt(zeta * zeta - 1);
        // Both roots are negative, so both terms die away without swinging; c1 and c2 are solved
        // from the starting displacement and velocity.
        const double r1 = -omega * (zeta - root);
        const double r2 = -omega * (zeta + root);
        const double c2 = (v0 - r1 * x0) / (r2 - r1);
        const double c1 = x0 - c2;
        x = c1 * std::exp(r1 * t) + c2 * std::exp(r2 * t);
        v = r1 * c1 * std::exp(r1 * t) + r2 * c2 * std::exp(r2 * t);
    }
    return {to + x, v};
}

bool springSettled(double position, double velocity, double target)
{
    // Both tests are needed: an underdamped spring crosses its target at speed and stands still
    // for a moment at the far end of a swing.
    return std::abs(position - target) < 1e-3 && std::abs(velocity) < 1e-2;
}

FrameClock::FrameClock()
{
    startedNs_ = processTimer().nsecsElapsed();
}

FrameClock& FrameClock::shared()
{
    // The clock is never deleted, so a MotionValue destroyed late during program exit can still
    // unsubscribe.
    static FrameClock* instance = new FrameClock;
    return *instance;
}

double FrameClock::now() const
{
    if (manual_)
        return manualNow_;
    return static_cast<double>(processTimer().nsecsElapsed() - startedNs_) / 1e9;
}

void FrameClock::setManual(bool manual)
{
    if (manual == manual_)
        return;
    // Time carries on from where it was, so running animations neither jump nor stall.
    if (manual)
        manualNow_ = now();
    else
        startedNs_ = processTimer().nsecsElapsed() - static_cast<qint64>(manualNow_ * 1e9);
    // This changes last because now() above must still read the old time source. Leaving manual
    // mode at 5 s puts the start 5 s back, so now() goes on from 5.
    manual_ = manual;
    updateTimer();
}

void FrameClock::advance(double seconds)
{
    if (!manual_)
        return;
    double left = seconds;
    // For 0.04 s this ticks three times: two full frames and a last one of about 0.0067 s. The
    // small threshold keeps a rounding remainder from causing an extra tick.
    while (left > 1e-12) {
        const double step = std::min(left, kFrame);
        manualNow_ += step;
        left -= step;
        Q_EMIT tick(manualNow_);
    }
}

void FrameClock::subscribe(QObject*)
{
    // Only a count is kept, not the object, so subscribing twice needs two unsubscribes.
    ++subscribers_;
    updateTimer();
}

void FrameClock::unsubscribe(QObject*)
{
    subscribers_ = std::max(0, subscribers_ - 1);
    updateTimer();
}

void FrameClock::subscribePaced(QObject*)
{
    ++pacedSubscribers_;
    updateTimer();
}

void FrameClock::unsubscribePaced(QObject*)
{
    pacedSubscribers_ = std::max(0, pacedSubscribers_ - 1);
    updateTimer();
}

void FrameClock::updateTimer()
{
    // Frame subscribers win over paced ones: one paced subscriber gives 50 ms, a frame subscriber
    // joining it gives 16, and its leaving gives 50 again. A timer already at the right interval
    // is left alone, so newcomers do not restart it.
    const int interval = manual_ ? 0 : subscribers_ > 0 ? 16 : pacedSubscribers_ > 0 ? kPacedIntervalMs : 0;
    if (timerId_ && interval != timerInterval_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
    if (interval > 0 && !timerId_) {
        timerId_ = startTimer(interval, interval < kPacedIntervalMs ? Qt::PreciseTimer : Qt::CoarseTimer);
        timerInterval_ = interval;
    }
}

void FrameClock::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == timerId_)
        Q_EMIT tick(now());
}

MotionValue::MotionValue(double value, QObject* parent) : QObject(parent), value_(value), target_(value) {}

MotionValue::~MotionValue()
{
    // A value destroyed in mid-flight still holds its subscription, which would otherwise keep the
    // clock's timer running.
    if (animating_)
        FrameClock::shared().unsubscribe(this);
}

void MotionValue::setValue(double value)
{
    // Stopping first keeps a later tick from moving the value again. The interrupted animation
    // does not emit finished.
    stop();
    target_ = value;
    if (value_ != value) {
        value_ = value;
        Q_EMIT valueChanged(value_);
    }
}

void MotionValue::animateTo(double target, const Animation& animation)
{
    if (!MirnMotion::animationsEnabled()) {
        setValue(target);
        // The signal is sent here too, so code waiting for the end of an animation goes on when
        // animations are off.
        Q_EMIT finished();
        return;
    }
    FrameClock& clock = FrameClock::shared();
    const double now = clock.now();
    // A spring picks up the velocity it has now; retargeting mid-flight stays smooth.
    if (animating_ && std::holds_alternative<SpringCurve>(animation_.curve) && now > startedAt_ + animation_.delay)
        velocity_ = stepSpring(std::get<SpringCurve>(animation_.curve), from_, target_, velocity_,
                               now - startedAt_ - animation_.delay)
                        .velocity;
    else if (!animating_)
        velocity_ = 0;
    // The old start, target and start time are overwritten only now, because the velocity above is
    // computed from them.
    from_ = value_;
    target_ = target;
    animation_ = animation;
    startedAt_ = now;
    lastTick_ = now;
    // A value already running stays connected and subscribed, so retargeting cannot add a second
    // subscription that stop() would not release.
    if (!animating_) {
        animating_ = true;
        connect(&clock, &FrameClock::tick, this, &MotionValue::onTick);
        clock.subscribe(this);
    }
}

void MotionValue::stop()
{
    if (!animating_)
        return;
    animating_ = false;
    disconnect(&FrameClock::shared(), &FrameClock::tick, this, &MotionValue::onTick);
    FrameClock::shared().unsubscribe(this);
}

void MotionValue::onTick(double now)
{
    lastTick_ = now;
    const double elapsed = now - startedAt_ - animation_.delay;
    // During the delay the value stays where it was.
    if (elapsed < 0)
        return;
    // Starting from the target makes the final frame land on it exactly, not on the spring's last
    // near miss.
    double next = target_;
    bool done = true;
    if (const auto* spring = std::get_if<SpringCurve>(&animation_.curve)) {
        const SpringState state = stepSpring(*spring, from_, target_, velocity_, elapsed);
        done = springSettled(state.position, state.velocity, target_);
        if (!done)
            next = state.position;
    } else {
        const auto& curve = std::get<TimedCurve>(animation_.curve);
        const double fraction = curve.duration > 0 ? elapsed / curve.duration : 1.0;
        done = fraction >= 1.0 - 1e-9;  // frames add up with rounding
        if (!done)
            next = from_ + (target_ - from_) * easedProgress(curve.ease, fraction);
    }
    if (done) {
        // Stopping precedes the signals, so a slot on finished sees an idle value and may start a
        // new animation that nothing here cancels.
        stop();
        velocity_ = 0;
    }
    if (next != value_) {
        value_ = next;
        Q_EMIT valueChanged(value_);
    }
    if (done)
        Q_EMIT finished();
}

MotionColour::MotionColour(QObject* parent) : QObject(parent), mix_(new MotionValue(1, this))
{
    connect(mix_, &MotionValue::valueChanged, this, &MotionColour::valueChanged);
}

QColor MotionColour::value() const
{
    if (!from_.isValid() || !to_.isValid())
        return to_;
    // An underdamped spring can run past 1, which would push colour channels beyond their valid
    // range.
    const double t = std::clamp(mix_->value(), 0.0, 1.0);
    const auto mix = [t](float a, float b) { return static_cast<float>(a + (b - a) * t); };
    return QColor::fromRgbF(mix(from_.redF(), to_.redF()), mix(from_.greenF(), to_.greenF()), mix(from_.blueF(), to_.blueF()),
                            mix(from_.alphaF(), to_.alphaF()));
}

void MotionColour::animateTo(const QColor& target, const Animation& animation)
{
    if (target == to_)
        return;
    // The first colour has nothing to ease from, so it lands at once.
    if (!to_.isValid()) {
        setValue(target);
        return;
    }
    // The colour on show depends on from_, to_ and mix_, so it must be read before any of them
    // changes.
    from_ = value();
    to_ = target;
    mix_->setValue(0);
    mix_->animateTo(1, animation);
}

void MotionColour::setValue(const QColor& value)
{
    // This is decided before the assignments below alter what value() returns.
    const bool changes = value != this->value() || mix_->isAnimating();
    from_ = value;
    to_ = value;
    mix_->setValue(1);
    if (changes)
        Q_EMIT valueChanged();
}

bool MirnMotion::reduceMotion()
{
    if (reducePreference())
        return *reducePreference();
    // The desktop is asked at most once per process, so a later change of its setting goes
    // unnoticed, while our own preference is read on each call. If the early query is still
    // running, get() waits for it.
    static const bool desktop = [] {
        std::shared_future<bool>& asked = desktopAnswer();
        return asked.valid() ? asked.get() : desktopReducesMotion();
    }();
    return desktop;
}

void MirnMotion::askDesktopEarly()
{
    std::shared_future<bool>& asked = desktopAnswer();
    // The async policy forces a separate thread; a deferred task would run only inside get() and
    // save no waiting.
    if (!asked.valid())
        asked = std::async(std::launch::async, desktopReducesMotion).share();
}

void MirnMotion::setReduceMotionPreference(std::optional<bool> reduce)
{
    reducePreference() = reduce;
}

bool MirnMotion::animationsEnabled()
{
    return animationsOn.load();
}

void MirnMotion::setAnimationsEnabled(bool enabled)
{
    animationsOn.store(enabled);
}

namespace {

const char* const kFadeName = "mirnFade";

// The running fade of a widget, if any, is dropped before a new one starts, so that a fade-out that
// finishes late cannot hide a widget that has been faded in again meanwhile.
void stopFade(QWidget* widget)
{
    if (auto* running = widget->findChild<MotionValue*>(QLatin1String(kFadeName), Qt::FindDirectChildrenOnly)) {
        // Disconnecting also drops the old fade's end callback, so an interrupted fadeOut never
        // runs its `done`. The name is cleared because deleteLater leaves the object in place for
        // a while, where the next search would find it.
        running->disconnect();
        running->setObjectName(QString());
        running->deleteLater();
    }
}

QGraphicsOpacityEffect* opacityEffect(QWidget* widget)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new FadeSnapshotEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    return effect;
}

void animateOpacity(QWidget* widget, int ms, double to, std::function<void()> finished)
{
    QGraphicsOpacityEffect* effect = opacityEffect(widget);
    // The fade starts from the opacity on show, so one interrupted at 0.4 goes on from 0.4. As a
    // child of the widget it is destroyed along with it.
    auto* fade = new MotionValue(effect->opacity(), widget);
    fade->setObjectName(QLatin1String(kFadeName));
    QPointer<QGraphicsOpacityEffect> effectGuard(effect);
    QObject::connect(fade, &MotionValue::valueChanged, fade, [effectGuard](double opacity) {
        if (effectGuard)
            effectGuard->setOpacity(opacity);
    });
    QObject::connect(fade, &MotionValue::finished, fade, [fade, finished = std::move(finished)] {
        // The name goes before the callback runs, so a fade started from there does not find this
        // one. Deletion is deferred because this runs inside the object's own signal.
        fade->setObjectName(QString());
        fade->deleteLater();
        if (finished)
            finished();
    });
    fade->animateTo(to, Animation::timed(TimedCurve::Ease::easeInOut, ms / 1000.0));
}

}  // namespace

void fadeIn(QWidget* widget, int ms)
{
    if (!widget)
        return;
    stopFade(widget);
    if (!MirnMotion::animationsEnabled() || ms <= 0) {
        widget->setGraphicsEffect(nullptr);
        widget->show();
        return;
    }
    QGraphicsOpacityEffect* effect = opacityEffect(widget);
    // Only a hidden widget starts from zero, and it does so before show() to avoid a flash at a
    // higher opacity.
    if (widget->isHidden())
        effect->setOpacity(0.0);
    widget->show();
    QPointer<QWidget> guard(widget);
    // The effect goes once opaque, so what changed in the widget meanwhile shows and later paints
    // go straight to the screen.
    animateOpacity(widget, ms, 1.0, [guard] {
        if (guard)
            guard->setGraphicsEffect(nullptr);
    });
}

void fadeOut(QWidget* widget, int ms, std::function<void()> done)
{
    if (!widget)
        return;
    stopFade(widget);
    QPointer<QWidget> guard(widget);
    auto finish = [guard, done = std::move(done)] {
        if (guard) {
            // Hiding comes before removing the effect, since a visible widget without it would be
            // drawn fully opaque again.
            guard->hide();
            guard->setGraphicsEffect(nullptr);
        }
        if (done)
            done();
    };
    // On this path `done` runs before fadeOut returns, so callers must be ready for it at once.
    if (!MirnMotion::animationsEnabled() || ms <= 0 || widget->isHidden()) {
        finish();
        return;
    }
    animateOpacity(widget, ms, 0.0, std::move(finish));
}

}  // namespace mirn
