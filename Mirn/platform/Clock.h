#pragma once

#include "platform/Date.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <map>
#include <memory>

class QTimer;

namespace mirn::platform {

// The one source of "now" and of deferred calls. Engines and timing helpers take a Clock so that
// tests can pin the time and step timers by hand (ManualClock) instead of sleeping.
class Clock {
public:
    using TimerId = quint64;

    virtual ~Clock() = default;
    virtual Date now() const = 0;
    // Runs `callback` once after `delay` seconds on the thread that owns the clock's event loop,
    // unless cancelled first. `context` ends the timer when it is destroyed (may be null).
    virtual TimerId scheduleAfter(TimeInterval delay, QObject* context, std::function<void()> callback) = 0;
    virtual void cancel(TimerId id) = 0;

    // The wall clock with Qt timers; lives for the whole process.
    static Clock& system();
};

class SystemClock final : public Clock {
public:
    Date now() const override;
    TimerId scheduleAfter(TimeInterval delay, QObject* context, std::function<void()> callback) override;
    void cancel(TimerId id) override;

private:
    TimerId nextId_ = 1;
    std::map<TimerId, QPointer<QTimer>> timers_;
};

// A clock that moves only when told to. `advance` fires the timers that fall due, in order of their
// due time (ties in order of scheduling), each seeing now() equal to its due time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date(0.0)) : now_(start) {}

    Date now() const override { return now_; }
    void setNow(Date date) { now_ = date; }
    TimerId scheduleAfter(TimeInterval delay, QObject* context, std::function<void()> callback) override;
    void cancel(TimerId id) override;

    void advance(TimeInterval seconds);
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
