/*
 * Spaces out repeated work on an injected clock and hands calls to an object's event loop.
 * Debouncer restarts its wait on each trigger, Throttler runs at once and then at most once per
 * interval, and CoalescingRunner keeps asynchronous jobs from overlapping. A timer_ of 0 means
 * nothing is scheduled. hasContext_ remembers that a context was given, so a null context_ later
 * means it was destroyed and new triggers are ignored.
 */
#include "platform/Timing.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace mirn::platform {

Debouncer::Debouncer(Clock& clock, TimeInterval delay, std::function<void()> action, QObject* context)
    : clock_(clock), delay_(delay), action_(std::move(action)), context_(context), hasContext_(context != nullptr)
{
}

Debouncer::~Debouncer()
{
    cancel();
}

void Debouncer::trigger()
{
    cancel();
    if (hasContext_ && !context_)
        return;
    timer_ = clock_.scheduleAfter(delay_, context_.data(), [this] {
        // Cleared before the action, which may call trigger again and set a new timer.
        timer_ = 0;
        action_();
    });
}

void Debouncer::cancel()
{
    if (timer_ != 0)
        clock_.cancel(timer_);
    timer_ = 0;
}

Throttler::Throttler(Clock& clock, TimeInterval interval, std::function<void()> action, QObject* context)
    : clock_(clock), interval_(interval), action_(std::move(action)), context_(context), hasContext_(context != nullptr)
{
}

Throttler::~Throttler()
{
    cancel();
}

void Throttler::trigger()
{
    if (timer_ != 0 || (hasContext_ && !context_))
        return;
    const Date now = clock_.now();
    // With an interval of 10 and a last run 4 ago, the timer below waits 6. A first trigger counts
    // as a full interval and fires at once.
    const TimeInterval elapsed = lastRun_ ? now - *lastRun_ : interval_;
    // A negative value means the clock was set back; firing now avoids a wait longer than the
    // interval.
    if (elapsed < 0 || elapsed >= interval_) {
        fire();
        return;
    }
    timer_ = clock_.scheduleAfter(interval_ - elapsed, context_.data(), [this] {
        timer_ = 0;
        fire();
    });
}

void Throttler::cancel()
{
    if (timer_ != 0)
        clock_.cancel(timer_);
    timer_ = 0;
}

void Throttler::fire()
{
    lastRun_ = clock_.now();
    action_();
}

CoalescingRunner::CoalescingRunner(Clock& clock, TimeInterval minimumSpacing, Job job, QObject* context)
    : clock_(clock), minimumSpacing_(minimumSpacing), job_(std::move(job)), context_(context),
      hasContext_(context != nullptr)
{
}

CoalescingRunner::~CoalescingRunner()
{
    *alive_ = false;
    if (timer_ != 0)
        clock_.cancel(timer_);
}

void CoalescingRunner::request()
{
    if (hasContext_ && !context_)
        return;
    if (running_) {
        pendingAfterRun_ = true;
        return;
    }
    if (timer_ != 0)
        return;
    if (lastCompletion_) {
        const TimeInterval elapsed = clock_.now() - *lastCompletion_;
        if (elapsed >= 0 && elapsed < minimumSpacing_) {
            timer_ = clock_.scheduleAfter(minimumSpacing_ - elapsed, context_.data(), [this] {
                timer_ = 0;
                start();
            });
            return;
        }
    }
    start();
}

void CoalescingRunner::start()
{
    running_ = true;
    pendingAfterRun_ = false;
    const quint64 generation = ++generation_;
    // The completion may come after the runner is gone, so it holds the shared flag and checks it
    // before touching this.
    job_([this, alive = alive_, generation] {
        if (*alive)
            finished(generation);
    });
}

void CoalescingRunner::finished(quint64 generation)
{
    // Drops a completion called twice or belonging to an earlier run.
    if (!running_ || generation != generation_)
        return;
    // Requests made during a run, however many, lead to one more run, started without the minimum
    // spacing.
    if (pendingAfterRun_ && !(hasContext_ && !context_)) {
        start();
        return;
    }
    running_ = false;
    pendingAfterRun_ = false;
    lastCompletion_ = clock_.now();
}

void postTo(QObject* target, std::function<void()> fn)
{
    if (!target || !fn)
        return;
    // Qt drops calls queued for an object that is destroyed before they are delivered.
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

void nextTurn(QObject* target, std::function<void()> fn)
{
    if (!target || !fn)
        return;
    // The timer belongs to the target's thread: from another thread it is made there.
    if (target->thread() != QThread::currentThread()) {
        postTo(target, [target, fn = std::move(fn)]() mutable { nextTurn(target, std::move(fn)); });
        return;
    }
    // As a child of target the timer dies with it, and fn is then not called.
    auto* timer = new QTimer(target);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)] {
        timer->deleteLater();
        fn();
    });
    timer->start(0);
}

}  // namespace mirn::platform
