#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

// The timing patterns used throughout: debounce, throttle, a coalescing runner with a trailing run,
// and a weakly held post to the main thread. All take their time from a Clock, which must outlive them,
// and are used from one thread. When a `context` is given, nothing runs any more once it is destroyed.
namespace mirn::platform {

// Runs the action once, `delay` seconds after the last trigger.
class Debouncer {
public:
    Debouncer(Clock& clock, TimeInterval delay, std::function<void()> action, QObject* context = nullptr);
    ~Debouncer();
    Debouncer(const Debouncer&) = delete;
    Debouncer& operator=(const Debouncer&) = delete;

    void trigger();
    void cancel();
    bool isPending() const { return timer_ != 0; }

private:
    Clock& clock_;
    TimeInterval delay_;
    std::function<void()> action_;
    QPointer<QObject> context_;
    bool hasContext_ = false;
    Clock::TimerId timer_ = 0;
};

// Runs the action at most once per interval: the first trigger runs at once, triggers inside the
// interval fold into one run at the interval's end. A clock set back before the last run does not hold
// the next trigger back.
class Throttler {
public:
    Throttler(Clock& clock, TimeInterval interval, std::function<void()> action, QObject* context = nullptr);
    ~Throttler();
    Throttler(const Throttler&) = delete;
    Throttler& operator=(const Throttler&) = delete;

    void trigger();
    void cancel();

private:
    void fire();

    Clock& clock_;
    TimeInterval interval_;
    std::function<void()> action_;
    QPointer<QObject> context_;
    bool hasContext_ = false;
    std::optional<Date> lastRun_;
    Clock::TimerId timer_ = 0;
};

// Serialises an asynchronous job: a request while a run is in flight marks one more pass to follow it
// at once; a request that comes less than `minimumSpacing` after the last completion is deferred into
// one trailing run at the end of that spacing, and requests meanwhile fold into it. The first request,
// one after the spacing, or one after the clock was set back before the last completion runs at once.
// The job calls `done` exactly once per pass, on the runner's thread (later calls are ignored); it may
// do so before returning. Destroying the runner while a pass is out is safe: its `done` does nothing.
class CoalescingRunner {
public:
    using Job = std::function<void(std::function<void()> done)>;

    CoalescingRunner(Clock& clock, TimeInterval minimumSpacing, Job job, QObject* context = nullptr);
    ~CoalescingRunner();
    CoalescingRunner(const CoalescingRunner&) = delete;
    CoalescingRunner& operator=(const CoalescingRunner&) = delete;

    void request();
    bool isRunning() const { return running_; }
    bool hasTrailingRun() const { return pendingAfterRun_ || timer_ != 0; }

private:
    void start();
    void finished(quint64 generation);

    Clock& clock_;
    TimeInterval minimumSpacing_;
    Job job_;
    QPointer<QObject> context_;
    bool hasContext_ = false;
    bool running_ = false;
    bool pendingAfterRun_ = false;
    quint64 generation_ = 0;
    std::optional<Date> lastCompletion_;
    Clock::TimerId timer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Queues `fn` onto `target`'s thread (also when called there); it does not run when `target` is gone
// by then. A null target runs nothing.
void postTo(QObject* target, std::function<void()> fn);

// Runs `fn` on `target`'s thread in a later turn, behind a zero-delay timer rather than a queued call.
// The event loop runs timers only once the queued calls are drained, so a chain of queued calls keeps
// due timers (animations, the window's beat) waiting to its end; a chain of `nextTurn` lets them run
// between its links. Nothing runs when `target` is gone by then.
void nextTurn(QObject* target, std::function<void()> fn);

}  // namespace mirn::platform
