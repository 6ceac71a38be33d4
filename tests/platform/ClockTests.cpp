/*
 * Exercises two clocks behind the same scheduling calls. In the manual clock's tests time moves
 * only when advance is called, so callbacks record the clock's own reading and the results are
 * compared as exact lists. The system clock's tests depend on a running event loop, which they
 * pump in bounded rounds or start on a worker thread. Callbacks capture test locals by reference,
 * so those locals have to outlive the timers that use them.
 */
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace mirn::platform {
namespace {

// Defaulted equality lets whole vectors of firings be compared, which checks order, names and
// times in one expectation.
struct Fired {
    std::string name;
    double at;  // seconds since the reference date
    bool operator==(const Fired&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when it prints a failed comparison, so it has
// to stay in the namespace of Fired.
void PrintTo(const Fired& fired, std::ostream* out)
{
    *out << fired.name << "@" << fired.at;
}

TEST(ManualClockTests, AdvanceFiresDueTimersInOrderAtTheirDueTimes)
{
    ManualClock clock(Date(100.0));
    std::vector<Fired> fired;
    const auto record = [&](const char* name) {
        // The name is captured by value because the parameter is gone by the time the timer fires;
        // the list and the clock are captured by reference.
        return [&fired, &clock, name] { fired.push_back({name, clock.now().timeIntervalSinceReferenceDate()}); };
    };
    clock.scheduleAfter(5.0, nullptr, record("a"));
    clock.scheduleAfter(2.0, nullptr, record("b"));
    clock.scheduleAfter(5.0, nullptr, record("c"));  // same due time as a: after a
    clock.scheduleAfter(20.0, nullptr, record("d"));
    clock.scheduleAfter(-3.0, nullptr, record("e"));  // a negative delay is due at once

    // The span runs from 100 to 110: e is due at 100, b at 102, a and c at 105, while d at 120
    // stays pending.
    clock.advance(10.0);
    EXPECT_EQ(fired, (std::vector<Fired>{{"e", 100}, {"b", 102}, {"a", 105}, {"c", 105}}));
    // The clock ends at the end of the span, not at the last firing at 105.
    EXPECT_EQ(clock.now(), Date(110.0));
    EXPECT_EQ(clock.pendingTimerCount(), 1u);

    // Going from 110 to 120 lands exactly on d's due time, so the end of the span is included.
    clock.advance(10.0);
    EXPECT_EQ(fired.back(), (Fired{"d", 120}));
    EXPECT_EQ(clock.now(), Date(120.0));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(ManualClockTests, TimersScheduledByCallbacksFireWhenDueWithinTheSpan)
{
    ManualClock clock;
    std::vector<Fired> fired;
    const auto record = [&](const char* name) {
        return [&fired, &clock, name] { fired.push_back({name, clock.now().timeIntervalSinceReferenceDate()}); };
    };
    // Delays given inside a callback count from its due time, here 1: "now" is due at 1, "inside"
    // at 3 and "beyond" at 11, which lies past the span and stays pending.
    clock.scheduleAfter(1.0, nullptr, [&] {
        record("first")();
        clock.scheduleAfter(2.0, nullptr, record("inside"));
        clock.scheduleAfter(0.0, nullptr, record("now"));
        clock.scheduleAfter(10.0, nullptr, record("beyond"));
    });
    // Due before "inside" but scheduled earlier: still fires in due order.
    clock.scheduleAfter(2.5, nullptr, record("early"));

    clock.advance(5.0);
    EXPECT_EQ(fired, (std::vector<Fired>{{"first", 1}, {"now", 1}, {"early", 2.5}, {"inside", 3}}));
    EXPECT_EQ(clock.now(), Date(5.0));
    EXPECT_EQ(clock.pendingTimerCount(), 1u);
}

// A timer that keeps scheduling another at the same moment would hold the clock forever: it fails at
// once, naming the moment, instead of spinning until the test's time runs out.
TEST(ManualClockDeathTest, TimersThatNeverLetTheClockMoveFailAtOnce)
{
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // from a bare fork, which is unreliable once other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ManualClock clock;
            std::function<void()> again;
            again = [&] { clock.scheduleAfter(0.0, nullptr, again); };
            clock.scheduleAfter(1.0, nullptr, again);
            clock.advance(5.0);
        },
        "the clock cannot move on");
}

TEST(ManualClockTests, CancelledTimersAndTimersOfDestroyedContextsDoNotFire)
{
    ManualClock clock;
    std::vector<std::string> fired;
    auto context = std::make_unique<QObject>();
    QObject keptContext;

    const auto cancelled = clock.scheduleAfter(1.0, nullptr, [&] { fired.push_back("cancelled"); });
    const auto cancelledByCallback = clock.scheduleAfter(3.0, nullptr, [&] { fired.push_back("cancelledByCallback"); });
    clock.scheduleAfter(2.0, nullptr, [&] {
        fired.push_back("canceller");
        clock.cancel(cancelledByCallback);
    });
    clock.scheduleAfter(1.0, context.get(), [&] { fired.push_back("orphan"); });
    clock.scheduleAfter(1.0, &keptContext, [&] { fired.push_back("kept"); });
    clock.cancel(cancelled);
    clock.cancel(9999);  // unknown: nothing happens

    // Five timers were scheduled, one was cancelled and the unknown id removed none.
    EXPECT_EQ(clock.pendingTimerCount(), 4u);
    // Destroying the context drops its timer at once, before the clock moves.
    context.reset();
    EXPECT_EQ(clock.pendingTimerCount(), 3u);

    clock.advance(5.0);
    EXPECT_EQ(fired, (std::vector<std::string>{"kept", "canceller"}));
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

// Runs the event loop until `done` holds, a bounded number of rounds.
template <typename Predicate>
bool processEventsUntil(Predicate done)
{
    // The limit makes a timer that never fires end in a failed expectation instead of a hang.
    for (int round = 0; round < 10000 && !done(); ++round)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    return done();
}

TEST(SystemClockTests, TimersFireFromTheEventLoopUnlessCancelledOrTheirContextIsGone)
{
    SystemClock clock;
    std::vector<std::string> fired;
    auto context = std::make_unique<QObject>();

    clock.scheduleAfter(0.0, nullptr, [&] { fired.push_back("plain"); });
    const auto cancelled = clock.scheduleAfter(0.0, nullptr, [&] { fired.push_back("cancelled"); });
    clock.scheduleAfter(0.0, context.get(), [&] { fired.push_back("orphan"); });
    clock.scheduleAfter(-1.0, nullptr, [&] { fired.push_back("negative"); });
    // Forty days are 3,456,000,000 milliseconds, more than a signed 32-bit integer holds, so a
    // wrapped delay could fire early and show up in the list.
    clock.scheduleAfter(40.0 * 86400.0, nullptr, [&] { fired.push_back("in forty days"); });
    clock.scheduleAfter(0.0, nullptr, [&] { fired.push_back("last"); });
    clock.cancel(cancelled);
    context.reset();
    EXPECT_TRUE(fired.empty()) << "nothing runs before the event loop does";

    ASSERT_TRUE(processEventsUntil([&] { return fired.size() >= 3; }));
    // One more round gives a cancelled or orphaned callback a chance to appear before the list is
    // compared.
    QCoreApplication::processEvents();
    // Sorting leaves the order of these firings out of the check.
    std::sort(fired.begin(), fired.end());
    EXPECT_EQ(fired, (std::vector<std::string>{"last", "negative", "plain"}));
}

TEST(SystemClockTests, NowIsTheWallClockAndSystemIsOneClock)
{
    const Date before = Date::now();
    const Date now = Clock::system().now();
    const Date after = Date::now();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
    EXPECT_EQ(&Clock::system(), &Clock::system());
}

TEST(SystemClockTests, DestroyingTheClockCancelsItsTimers)
{
    bool ran = false;
    bool control = false;
    {
        SystemClock clock;
        clock.scheduleAfter(0.0, nullptr, [&] { ran = true; });
    }
    // A later timer on another clock proves that the loop did deliver timers, so the flag staying
    // false means something.
    Clock::system().scheduleAfter(0.0, nullptr, [&] { control = true; });
    ASSERT_TRUE(processEventsUntil([&] { return control; }));
    EXPECT_FALSE(ran);
}

TEST(SystemClockTests, ATimerRunsOnTheThreadThatScheduledIt)
{
    SystemClock clock;
    QThread worker;
    QObject anchor;
    // The functor passed to invokeMethod runs on the anchor's thread, so this move is what makes
    // the worker do the scheduling.
    anchor.moveToThread(&worker);
    std::atomic<QThread*> ranOn{nullptr};
    worker.start();
    QMetaObject::invokeMethod(&anchor, [&] {
        clock.scheduleAfter(0.0, nullptr, [&] {
            ranOn = QThread::currentThread();
            QThread::currentThread()->quit();
        });
    });
    // This thread blocks here without running its own event loop, so a timer tied to it could not
    // fire and the wait would time out.
    ASSERT_TRUE(worker.wait(QDeadlineTimer(30000)));
    EXPECT_EQ(ranOn.load(), &worker);
}

}  // namespace
}  // namespace mirn::platform
