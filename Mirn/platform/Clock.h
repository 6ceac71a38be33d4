#pragma once

#include "platform/Date.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

namespace mirn::platform {

// The one source of "now" and of deferred calls. Engines and timing helpers take a Clock so that
// tests can pin the time and step timers by hand (ManualClock) instead of sleeping.
class Clock {
public:
    using TimerId = quint64;

    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // Runs `callback` once after `delay` seconds (a negative delay counts as 0), unless cancelled first.
    // `context` ends the timer when it is destroyed (may be null). The system clock runs the callback on
    // the calling thread, which needs an event loop; the manual clock runs it inside `advance`.
    virtual TimerId scheduleAfter(TimeInterval delay, QObject* context, std::function<void()> callback) = 0;
    virtual void cancel(TimerId id) = 0;

    // The wall clock with Qt timers; lives for the whole process.
    static Clock& system();
};

// Single-shot precise QTimers. Safe to use from several threads; each timer lives on the thread that
// scheduled it. Destroying the clock cancels what is still pending.
class SystemClock final : public Clock {
public:
    SystemClock();
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    Date now() const override;
    TimerId scheduleAfter(TimeInterval delay, QObject* context, std::function<void()> callback) override;
    void cancel(TimerId id) override;

private:
    struct Timers;
    // Shared with the timers' own slots, which may run after a cancel from another thread.
    std::shared_ptr<Timers> timers_;
};

// A clock that moves only when told to. `advance` fires the timers that fall due, in order of their
// due time (ties in order of scheduling), each seeing now() equal to its due time; timers that the
// callbacks schedule fire too when they fall due within the span. Timers whose context is gone are
// dropped. For one thread, as tests use it.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date(0.0)) : now_(start) {}

    Date now() const override { return now_; }
    void setNow(Date date) { now_ = date; }
    TimerId scheduleAfter(TimeInterval delay, QObject* context, std::function<void()> callback) override;
    void cancel(TimerId id) override;

    // Ends with now() = the time before the call + seconds.
    void advance(TimeInterval seconds);
    // Timers that can still fire (those whose context is gone do not count).
    std::size_t pendingTimerCount() const;

private:
    struct Pending {
        Date due;
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> callback;
    };
    Date now_;
    TimerId nextId_ = 1;
    std::map<TimerId, Pending> pending_;
};

}  // namespace mirn::platform
