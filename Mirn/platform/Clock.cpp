/*
 * Runs callbacks after a delay, either in real time through one QTimer per request or in simulated
 * time that moves only when advanced. In both, a request gets an id and stays in a pending map
 * until it fires, is cancelled or is dropped with its context. Leaving the map is what settles a
 * request, so a callback runs at most once.
 */
#include "platform/Clock.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

namespace mirn::platform {

namespace {

TimeInterval nonNegative(TimeInterval delay)
{
    // NaN is caught first because std::max would let it through; it counts as no delay.
    return std::isnan(delay) ? 0.0 : std::max(delay, 0.0);
}

void startStep(QTimer& timer, qint64& remainingMs)
{
    // Thirty days is 2,592,000,000 ms: the first step takes 2,147,483,647 and leaves 444,516,353
    // for the second.
    const qint64 step = std::min<qint64>(remainingMs, INT_MAX);
    remainingMs -= step;
    timer.start(static_cast<int>(step));
}

}  // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

// Held by shared_ptr so that timer handlers, which keep only a weak_ptr, can outlive the clock and
// find it gone.
struct SystemClock::Timers {
    std::mutex mutex;
    TimerId nextId = 1;
    std::map<TimerId, QPointer<QTimer>> pending;

    // Whether the timer was still pending; after this it can no longer fire.
    bool take(TimerId id)
    {
        // Erasing under the lock lets exactly one of firing, cancelling and destruction claim an
        // id.
        std::lock_guard lock(mutex);
        return pending.erase(id) > 0;
    }
};

SystemClock::SystemClock() : timers_(std::make_shared<Timers>()) {}

SystemClock::~SystemClock()
{
    std::lock_guard lock(timers_->mutex);
    for (auto& [id, timer] : timers_->pending) {
        if (timer)
            timer->deleteLater();
    }
    timers_->pending.clear();
}

Date SystemClock::now() const
{
    return Date::now();
}

Clock::TimerId SystemClock::scheduleAfter(TimeInterval delay, QObject* context, std::function<void()> callback)
{
    auto* timer = new QTimer;
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);

    TimerId id = 0;
    {
        std::lock_guard lock(timers_->mutex);
        id = timers_->nextId++;
        timers_->pending.emplace(id, timer);
    }

    if (context && context->thread() == QThread::currentThread())
        timer->setParent(context);  // goes with the context
    else if (context)
        QObject::connect(context, &QObject::destroyed, timer, &QObject::deleteLater);

    std::weak_ptr<Timers> weakTimers = timers_;
    // Covers a timer deleted along with its context, whose entry would otherwise stay pending.
    // After a normal firing or a cancel the id is already gone and this does nothing.
    QObject::connect(timer, &QObject::destroyed, [weakTimers, id] {
        if (auto timers = weakTimers.lock())
            timers->take(id);
    });

    // A QTimer interval is an int of milliseconds (about 24.8 days); longer delays run in steps.
    auto remaining = static_cast<qint64>(std::ceil(std::min(nonNegative(delay) * 1000.0, 1.0e15)));
    // Must come before the connect below, whose handler copies what remains after this first step.
    startStep(*timer, remaining);
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(timer, &QTimer::timeout, timer,
                     [timer, weakTimers, id, guard, hasContext, remaining, callback = std::move(callback)]() mutable {
                         if (remaining > 0) {
                             startStep(*timer, remaining);
                             return;
                         }
                         const auto timers = weakTimers.lock();
                         if (!timers || !timers->take(id))
                             return;
                         // Deferred because this handler is running inside the timer's own signal
                         // and is owned by that connection.
                         timer->deleteLater();
                         // A null guard alone could also mean that no context was given, hence the
                         // separate flag.
                         if (hasContext && !guard)
                             return;
                         callback();
                     });
    return id;
}

void SystemClock::cancel(TimerId id)
{
    QPointer<QTimer> timer;
    {
        std::lock_guard lock(timers_->mutex);
        const auto found = timers_->pending.find(id);
        if (found == timers_->pending.end())
            return;
        timer = found->second;
        timers_->pending.erase(found);
    }
    if (timer)
        timer->deleteLater();
}

Clock::TimerId ManualClock::scheduleAfter(TimeInterval delay, QObject* context, std::function<void()> callback)
{
    const TimerId id = nextId_++;
    pending_.emplace(id, Pending{now_ + nonNegative(delay), context, context != nullptr, std::move(callback)});
    return id;
}

void ManualClock::cancel(TimerId id)
{
    pending_.erase(id);
}

void ManualClock::advance(TimeInterval seconds)
{
    const Date end = now_ + seconds;
    // Timers that keep scheduling more at the same moment never let the clock move: fail at once with
    // where it stands rather than spin until the test's time runs out.
    constexpr int kFiringsAtOneMoment = 5000;
    int firedAtThisMoment = 0;
    // The map is searched afresh each round, so timers added by callbacks also run if due by the
    // end. Advancing by 10 with a timer at 3 that schedules another 4 later fires at 3 and at 7.
    for (;;) {
        // Earliest due first; among equal due times the lowest id, which is the order of scheduling.
        auto next = pending_.end();
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (it->second.due <= end && (next == pending_.end() || it->second.due < next->second.due))
                next = it;
        }
        if (next == pending_.end())
            break;
        // Taken out before the call, since the callback may itself schedule or cancel and so
        // change the map.
        Pending timer = std::move(next->second);
        pending_.erase(next);
        if (timer.hasContext && !timer.context)
            continue;
        const Date before = now_;
        now_ = std::max(now_, timer.due);
        // The first firing at a new moment counts as 1, so the 5001st at the same moment is fatal.
        firedAtThisMoment = now_ == before ? firedAtThisMoment + 1 : 1;
        if (firedAtThisMoment > kFiringsAtOneMoment)
            qFatal("manual clock: timers keep scheduling more at %s; the clock cannot move on", qPrintable(now_.isoText()));
        timer.callback();
    }
    now_ = end;
}

std::size_t ManualClock::pendingTimerCount() const
{
    // Entries whose context has died stay in the map until advance reaches them or they are
    // cancelled, so they are left out here.
    return static_cast<std::size_t>(std::count_if(pending_.begin(), pending_.end(), [](const auto& entry) {
        return !entry.second.hasContext || entry.second.context;
    }));
}

}  // namespace mirn::platform
