#include "app/TerminationSignals.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <csignal>
#include <sys/time.h>
#include <vector>

namespace mirn {
namespace {

sighandler_t currentHandler(int signal)
{
    struct sigaction action = {};
    ::sigaction(signal, nullptr, &action);
    return action.sa_handler;
}

TEST(TerminationSignalWatcherTest, TheFirstTerminationSignalsReachTheEventLoopAndThenTheOldHandlersAreBack)
{
    const sighandler_t before = currentHandler(SIGTERM);
    const sighandler_t beforeInterrupt = currentHandler(SIGINT);
    std::vector<int> received;
    {
        TerminationSignalWatcher watcher([&received](int signal) { received.push_back(signal); });
        ASSERT_TRUE(watcher.isActive());
        // Only one watcher holds the signals.
        TerminationSignalWatcher second([](int) { ADD_FAILURE() << "the second watcher got a signal"; });
        EXPECT_FALSE(second.isActive());

        ::raise(SIGTERM);
        ::raise(SIGHUP);
        EXPECT_TRUE(received.empty());  // nothing runs inside the signal handler
        QCoreApplication::processEvents();
        EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP}));
        // One request was passed on; a further signal takes the old way again.
        EXPECT_EQ(currentHandler(SIGTERM), before);
        EXPECT_EQ(currentHandler(SIGINT), beforeInterrupt);
    }
    EXPECT_EQ(currentHandler(SIGTERM), before);

    // Free again for the next watcher.
    TerminationSignalWatcher next([&received](int signal) { received.push_back(signal); });
    EXPECT_TRUE(next.isActive());
    ::raise(SIGINT);
    QCoreApplication::processEvents();
    EXPECT_EQ(received.back(), SIGINT);
}

TEST(TerminationSignalWatcherTest, WithAnExitDeadlineTheFirstSignalArmsTheAlarmThatEndsABusyProcess)
{
    struct sigaction alarmBefore = {};
    ::sigaction(SIGALRM, nullptr, &alarmBefore);
    itimerval armed = {};
    {
        TerminationSignalWatcher watcher([](int) {});
        ASSERT_TRUE(watcher.isActive());
        watcher.setExitDeadline(900);
        ::raise(SIGTERM);
        // Read and disarm at once, before the alarm could end this test process.
        const itimerval off = {};
        ::setitimer(ITIMER_REAL, &off, &armed);
        EXPECT_EQ(currentHandler(SIGALRM), SIG_DFL);
        QCoreApplication::processEvents();
    }
    ::sigaction(SIGALRM, &alarmBefore, nullptr);
    EXPECT_GT(armed.it_value.tv_sec * 1000000L + armed.it_value.tv_usec, 0L);
    EXPECT_LE(armed.it_value.tv_sec * 1000000L + armed.it_value.tv_usec, 900000L);

    // Without a deadline a signal arms nothing.
    TerminationSignalWatcher plain([](int) {});
    ::raise(SIGTERM);
    itimerval none = {};
    ::getitimer(ITIMER_REAL, &none);
    EXPECT_EQ(none.it_value.tv_sec * 1000000L + none.it_value.tv_usec, 0L);
    QCoreApplication::processEvents();
}

// The deadline is for a main thread too busy to take the signal up. A close asked for by a forwarded
// signal is a person's close and has none; once the loop has taken a termination signal, the ordinary
// quit runs under its own, longer allowance rather than being cut off by the deadline.
TEST(TerminationSignalWatcherTest, TheDeadlineEndsOnlyABusyThreadAndTheQuitItStartsGetsItsAllowance)
{
    struct sigaction alarmBefore = {};
    ::sigaction(SIGALRM, nullptr, &alarmBefore);
    auto armedMicroseconds = [] {
        itimerval now = {};
        ::getitimer(ITIMER_REAL, &now);
        return now.it_value.tv_sec * 1000000L + now.it_value.tv_usec;
    };
    const itimerval off = {};
    {
        std::vector<int> received;
        TerminationSignalWatcher watcher([&received](int signal) { received.push_back(signal); });
        ASSERT_TRUE(watcher.isActive());
        ASSERT_TRUE(watcher.alsoForward(SIGUSR1));
        // The alarm is ignored meanwhile, so that a slow test run is not ended by it.
        ::signal(SIGALRM, SIG_IGN);
        watcher.setExitDeadline(900, 20000);
        ::raise(SIGUSR1);
        EXPECT_EQ(armedMicroseconds(), 0L) << "the window's close armed the deadline";

        ::raise(SIGTERM);
        const long deadline = armedMicroseconds();
        ::signal(SIGALRM, SIG_IGN);  // the handler made the alarm's action the default again
        EXPECT_GT(deadline, 0L);
        EXPECT_LE(deadline, 900000L);
        QCoreApplication::processEvents();
        EXPECT_EQ(received, (std::vector<int>{SIGUSR1, SIGTERM}));
        const long allowance = armedMicroseconds();
        ::setitimer(ITIMER_REAL, &off, nullptr);
        EXPECT_GT(allowance, 900000L);
        EXPECT_LE(allowance, 20000000L);
    }
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &alarmBefore, nullptr);
}

}  // namespace
}  // namespace mirn
