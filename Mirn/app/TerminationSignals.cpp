#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace mirn {

namespace {

constexpr std::array<int, 3> kSignals{SIGTERM, SIGINT, SIGHUP};
constexpr std::size_t kMostSignals = kSignals.size() + 4;

// The handler may only do async-signal-safe work: it writes the signal number into a pipe that the
// event loop watches.
int writeEnd = -1;
int readEnd = -1;
std::atomic<bool> installed{false};
// The signals hooked and what they did before.
int hookedSignals[kMostSignals];
struct sigaction previous[kMostSignals];
std::size_t hookedCount = 0;
// Milliseconds from the first signal to the end of the process; 0: no limit.
std::atomic<int> exitDeadline{0};
// Milliseconds the ordinary quit is given once the main thread has taken up the signal; 0: no limit.
std::atomic<int> quitAllowance{0};
// The deadline's alarm runs.
std::atomic<bool> alarmArmed{false};
// When the latest signal came, in nanoseconds of the monotonic clock (QElapsedTimer's), 0 before any.
std::atomic<long long> signalledAt{0};

long long monotonicNanoseconds()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

void armAlarm(int milliseconds)
{
    itimerval timer = {};
    timer.it_value.tv_sec = milliseconds / 1000;
    timer.it_value.tv_usec = (milliseconds % 1000) * 1000;
    ::setitimer(ITIMER_REAL, &timer, nullptr);
}

bool isTerminationSignal(int signal)
{
    return std::find(kSignals.begin(), kSignals.end(), signal) != kSignals.end();
}

extern "C" void forwardSignal(int signal)
{
    const int savedErrno = errno;
    signalledAt.store(monotonicNanoseconds());
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
    // A main thread that is busy reads the pipe late: the alarm's default action ends the process then.
    // A window closed on request is a person's close, which no deadline applies to.
    if (isTerminationSignal(signal)) {
        if (const int deadline = exitDeadline.exchange(0); deadline > 0) {
            struct sigaction ending = {};
            ending.sa_handler = SIG_DFL;
            sigemptyset(&ending.sa_mask);
            ::sigaction(SIGALRM, &ending, nullptr);
            alarmArmed.store(true);
            armAlarm(deadline);
        }
    }
    errno = savedErrno;
}

}  // namespace

TerminationSignalWatcher::TerminationSignalWatcher(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal))
{
    if (installed.exchange(true))
        return;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        installed = false;
        return;
    }
    readEnd = fds[0];
    writeEnd = fds[1];
    notifier_ = new QSocketNotifier(readEnd, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignalWatcher::drain);

    hookedCount = 0;
    for (const int signal : kSignals)
        hook(signal);
    hooked_ = true;
}

bool TerminationSignalWatcher::alsoForward(int signal)
{
    if (!notifier_ || !hooked_ || hookedCount >= kMostSignals)
        return false;
    hook(signal);
    return true;
}

void TerminationSignalWatcher::hook(int signal)
{
    struct sigaction action = {};
    action.sa_handler = &forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    hookedSignals[hookedCount] = signal;
    ::sigaction(signal, &action, &previous[hookedCount]);
    ++hookedCount;
}

void TerminationSignalWatcher::setExitDeadline(int milliseconds, int quitMilliseconds)
{
    if (!notifier_)
        return;
    exitDeadline.store(std::max(0, milliseconds));
    quitAllowance.store(std::max(0, quitMilliseconds));
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    exitDeadline.store(0);
    quitAllowance.store(0);
    if (!notifier_)
        return;
    restoreHandlers();
    delete notifier_;
    notifier_ = nullptr;
    ::close(readEnd);
    ::close(writeEnd);
    readEnd = writeEnd = -1;
    installed = false;
}

void TerminationSignalWatcher::restoreHandlers()
{
    if (!hooked_)
        return;
    for (std::size_t i = 0; i < hookedCount; ++i)
        ::sigaction(hookedSignals[i], &previous[i], nullptr);
    hookedCount = 0;
    hooked_ = false;
}

qint64 TerminationSignalWatcher::millisecondsSinceSignal()
{
    const long long at = signalledAt.load();
    return at > 0 ? (monotonicNanoseconds() - at) / 1'000'000 : 0;
}

void TerminationSignalWatcher::drain()
{
    std::vector<int> received;
    unsigned char numbers[16];
    ssize_t count = 0;
    while ((count = ::read(readEnd, numbers, sizeof numbers)) > 0)
        received.insert(received.end(), numbers, numbers + count);
    if (received.empty())
        return;
    // One request to quit is enough; should quitting hang, the next signal ends the process.
    restoreHandlers();
    // The main thread is at its loop again and starts the ordinary quit: what it keeps (pending edits,
    // letters) is written in the time the quit is given, not cut off by the deadline of a busy thread.
    if (alarmArmed.exchange(false)) {
        if (const int allowance = quitAllowance.load(); allowance > 0)
            armAlarm(allowance);
    }
    for (const int signal : received) {
        if (onSignal_)
            onSignal_(signal);
    }
}

}  // namespace mirn
