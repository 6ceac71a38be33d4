#pragma once

#include "platform/Clock.h"

#include <QObject>
#include <QPointer>
#include <functional>

// The timing patterns used throughout: debounce, throttle, a coalescing runner with a trailing run,
// and a weakly held post to the main thread. All take their time from a Clock.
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
    Clock::TimerId timer_ = 0;
};

// Runs the action at most once per interval: the first trigger runs at once, triggers inside the
// interval fold into one run at the interval's end.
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
    std::optional<Date> lastRun_;
    Clock::TimerId timer_ = 0;
};

// Serialises an asynchronous job: a request while a run is in flight marks one more run to follow it;
// a request that comes less than `minimumSpacing` after the last completion is deferred into one
// trailing run at the end of that spacing. The job calls `done` when it finishes.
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
    bool running_ = false;
    bool pendingAfterRun_ = false;
    quint64 generation_ = 0;
    std::optional<Date> lastCompletion_;
    Clock::TimerId timer_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Queues `fn` onto `target`'s thread; it does not run when `target` is gone by then.
void postTo(QObject* target, std::function<void()> fn);

}  // namespace mirn::platform
