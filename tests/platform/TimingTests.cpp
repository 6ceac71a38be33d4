/*
 * Drives the timing helpers with a clock moved by hand, so that the moment of each run can be
 * compared exactly, and then checks the two ways of queuing a call on a real Qt event loop. In the
 * clock tests nothing happens between steps: a timer falls due only inside an advance, and a
 * callback reads the time it was due. The steps behind the exact comparisons are binary fractions
 * such as 0.125 and 0.0625, so adding them up brings no rounding. The queuing tests need a running
 * application object and real time.
 */
#include "platform/Timing.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace mirn::platform {
namespace {

// Moments are seconds since the reference date; the clocks below start at 0.
double at(const ManualClock& clock)
{
    return clock.now().timeIntervalSinceReferenceDate();
}

TEST(DebouncerTests, RunsOnceTheDelayAfterTheLastTrigger)
{
    ManualClock clock;
    std::vector<double> runs;
    // The triggers come at 0, 0.125 and 0.25, and each restarts the delay, so the run is due at
    // 0.25 + 0.25 = 0.5. At 0.4375 nothing has run yet.
    Debouncer debouncer(clock, 0.25, [&] { runs.push_back(at(clock)); });

    debouncer.trigger();
    clock.advance(0.125);
    debouncer.trigger();
    clock.advance(0.125);
    debouncer.trigger();
    EXPECT_TRUE(debouncer.isPending());
    clock.advance(0.1875);
    EXPECT_TRUE(runs.empty());
    clock.advance(0.0625);
    EXPECT_EQ(runs, (std::vector<double>{0.5}));
    EXPECT_FALSE(debouncer.isPending());

    // One burst gives one run: the timer does not repeat, but a later trigger arms it afresh.
    clock.advance(5.0);
    EXPECT_EQ(runs.size(), 1u);
    debouncer.trigger();
    clock.advance(0.25);
    EXPECT_EQ(runs.size(), 2u);

    debouncer.trigger();
    debouncer.cancel();
    clock.advance(1.0);
    EXPECT_EQ(runs.size(), 2u);
    // Cancelling must take the timer off the clock, not merely ignore it when it fires.
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(DebouncerTests, NothingRunsAfterTheDebouncerOrItsContextIsGone)
{
    ManualClock clock;
    int runs = 0;
    auto context = std::make_unique<QObject>();
    // Two ways to end: this debouncer outlives its context, while the other has no context and is
    // destroyed itself.
    Debouncer withContext(clock, 0.1, [&] { ++runs; }, context.get());
    auto owned = std::make_unique<Debouncer>(clock, 0.1, [&] { ++runs; });

    withContext.trigger();
    owned->trigger();
    context.reset();
    owned.reset();
    // A trigger after the context has gone must not bring the callback back, as its captures may
    // have gone with the context.
    withContext.trigger();
    clock.advance(1.0);
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

TEST(ThrottlerTests, FirstTriggerRunsAtOnceAndLaterOnesFoldIntoOneRunAtTheIntervalsEnd)
{
    ManualClock clock;
    std::vector<double> runs;
    Throttler throttler(clock, 2.0, [&] { runs.push_back(at(clock)); });

    throttler.trigger();
    EXPECT_EQ(runs, (std::vector<double>{0}));
    clock.advance(0.5);
    throttler.trigger();
    clock.advance(1.0);
    throttler.trigger();
    EXPECT_EQ(runs.size(), 1u);
    // The clock goes from 1.5 to 2.5, yet the trailing run notes 2: it happens at the interval's
    // end, not at the end of the advance.
    clock.advance(1.0);
    EXPECT_EQ(runs, (std::vector<double>{0, 2}));

    // A trigger right after the trailing run waits for the next interval's end.
    clock.advance(0.5);
    // Triggered at 3.0, one second after the run at 2, so it is held until 4.
    throttler.trigger();
    clock.advance(2.0);
    EXPECT_EQ(runs, (std::vector<double>{0, 2, 4}));

    // Quiet for longer than the interval: at once again.
    clock.advance(10.0);
    throttler.trigger();
    EXPECT_EQ(runs.back(), 15.0);

    // The clock set back before the last run does not hold a trigger back.
    clock.setNow(Date(3.0));
    // The last run was at 15, which makes the elapsed time negative. Waiting for 15 + 2 would hold
    // triggers back for fourteen seconds, so a negative gap counts as no wait.
    throttler.trigger();
    EXPECT_EQ(runs.back(), 3.0);
}

TEST(ThrottlerTests, CancelAndDestructionDropTheTrailingRun)
{
    ManualClock clock;
    int runs = 0;
    Throttler throttler(clock, 1.0, [&] { ++runs; });
    auto owned = std::make_unique<Throttler>(clock, 1.0, [&] { ++runs; });
    throttler.trigger();
    owned->trigger();
    // The first trigger of each throttler ran at once; this second round leaves a trailing run
    // pending in both, which cancelling and destroying must drop.
    throttler.trigger();
    owned->trigger();
    EXPECT_EQ(runs, 2);

    throttler.cancel();
    owned.reset();
    clock.advance(5.0);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
}

// A job that finishes only when the test says so, noting when each pass started.
struct ManualJob {
    ManualClock& clock;
    std::vector<double> starts;
    // Entries stay after being called, so a test can call a done again or call one from an earlier
    // pass.
    std::vector<std::function<void()>> dones;

    // The returned job holds a pointer to this object, which must therefore stay in place and
    // outlive the runner's use of it.
    CoalescingRunner::Job job()
    {
        return [this](std::function<void()> done) {
            starts.push_back(at(clock));
            dones.push_back(std::move(done));
        };
    }
    void finishLast() { dones.back()(); }
};

TEST(CoalescingRunnerTests, RequestsDuringAPassBecomeExactlyOneMorePass)
{
    ManualClock clock;
    ManualJob job{clock, {}, {}};
    CoalescingRunner runner(clock, 1.5, job.job());

    runner.request();
    EXPECT_EQ(job.starts, (std::vector<double>{0}));
    EXPECT_TRUE(runner.isRunning());

    clock.advance(1.0);
    runner.request();
    runner.request();
    runner.request();
    EXPECT_TRUE(runner.hasTrailingRun());
    EXPECT_EQ(job.starts.size(), 1u);

    clock.advance(1.0);
    // The pass ends at 2 and the follow-up starts in the same call: a request made during a pass
    // is not held back by the 1.5 spacing. Three requests give one follow-up.
    job.finishLast();
    EXPECT_EQ(job.starts, (std::vector<double>{0, 2}));
    EXPECT_TRUE(runner.isRunning());
    EXPECT_FALSE(runner.hasTrailingRun());

    job.finishLast();
    EXPECT_FALSE(runner.isRunning());

    // Late second calls of a done change nothing: the run still counts as ended at 2.
    clock.advance(1.5);
    job.finishLast();
    job.dones.front()();
    EXPECT_FALSE(runner.isRunning());
    // The spacing is counted from 2, so 2 + 1.5 = 3.5 is just reached. Had a late done counted as
    // an end, this request would have waited until 5.
    runner.request();
    EXPECT_EQ(job.starts, (std::vector<double>{0, 2, 3.5}));
}

TEST(CoalescingRunnerTests, ARequestSoonAfterACompletionIsDeferredToTheSpacingsEnd)
{
    ManualClock clock;
    ManualJob job{clock, {}, {}};
    CoalescingRunner runner(clock, 1.5, job.job());

    runner.request();
    clock.advance(1.0);
    job.finishLast();  // completes at 1.0

    clock.advance(0.25);
    // Made at 1.25, after the end at 1.0, so it waits until 1.0 + 1.5 = 2.5.
    runner.request();
    EXPECT_EQ(job.starts.size(), 1u);
    EXPECT_TRUE(runner.hasTrailingRun());
    EXPECT_FALSE(runner.isRunning());
    clock.advance(0.5);
    // More requests during the wait neither add runs nor push the due time back, unlike triggers
    // of the debouncer.
    runner.request();
    runner.request();
    clock.advance(0.6875);
    EXPECT_EQ(job.starts.size(), 1u);
    clock.advance(0.0625);
    EXPECT_EQ(job.starts, (std::vector<double>{0, 2.5}));
    job.finishLast();  // completes at 2.5
    EXPECT_FALSE(runner.hasTrailingRun());

    // Exactly the spacing later runs at once.
    clock.advance(1.5);
    runner.request();
    EXPECT_EQ(job.starts.back(), 4.0);
    job.finishLast();  // completes at 4.0

    // The clock set back before the last completion: at once too.
    clock.setNow(Date(1.0));
    runner.request();
    EXPECT_EQ(job.starts.back(), 1.0);
    EXPECT_EQ(job.starts.size(), 4u);
}

TEST(CoalescingRunnerTests, AJobMayFinishBeforeReturning)
{
    ManualClock clock;
    int passes = 0;
    // The job has to reach the runner that is being built around it, so it goes through a pointer
    // filled in before the first request.
    CoalescingRunner* self = nullptr;
    CoalescingRunner runner(clock, 1.0, [&](std::function<void()> done) {
        ++passes;
        if (passes == 1)
            self->request();  // asks for one more pass while running
        // Called inside the job itself. The runner must already count as running when it calls the
        // job, or the request above would start a nested pass instead of being kept for
        // afterwards.
        done();
    });
    self = &runner;

    runner.request();
    EXPECT_EQ(passes, 2);
    EXPECT_FALSE(runner.isRunning());
    // Both passes ended at 0, so this request waits for the spacing and runs at 1.0.
    runner.request();
    EXPECT_EQ(passes, 2);
    clock.advance(1.0);
    EXPECT_EQ(passes, 3);
}

TEST(CoalescingRunnerTests, DestroyingTheRunnerMidPassIsSafe)
{
    ManualClock clock;
    ManualJob job{clock, {}, {}};
    auto runner = std::make_unique<CoalescingRunner>(clock, 1.5, job.job());
    runner->request();
    // Leaves a follow-up due, which the late done must not start once the runner has gone.
    runner->request();
    runner.reset();
    job.finishLast();  // the runner is gone: nothing happens
    EXPECT_EQ(job.starts.size(), 1u);

    // A deferred trailing run dies with its runner as well.
    runner = std::make_unique<CoalescingRunner>(clock, 1.5, job.job());
    runner->request();
    job.finishLast();
    // The second runner's pass has just ended, so this request sits on a clock timer; destroying
    // the runner must remove that timer. The starts are shared by both runners, one pass each.
    runner->request();
    EXPECT_EQ(clock.pendingTimerCount(), 1u);
    runner.reset();
    EXPECT_EQ(clock.pendingTimerCount(), 0u);
    clock.advance(5.0);
    EXPECT_EQ(job.starts.size(), 2u);
}

TEST(CoalescingRunnerTests, NothingRunsOnceTheContextIsGone)
{
    ManualClock clock;
    ManualJob job{clock, {}, {}};
    auto context = std::make_unique<QObject>();
    CoalescingRunner runner(clock, 1.5, job.job(), context.get());
    runner.request();
    runner.request();  // a follow-up pass is due when the first finishes
    context.reset();
    // Neither the follow-up already due nor a new request may start a pass, and the runner must
    // not be left reporting that it runs.
    job.finishLast();
    runner.request();
    clock.advance(5.0);
    EXPECT_EQ(job.starts.size(), 1u);
    EXPECT_FALSE(runner.isRunning());
}

TEST(PostToTests, RunsLaterOnTheTargetsThreadAndNotAfterTheTargetIsGone)
{
    QObject target;
    auto doomed = std::make_unique<QObject>();
    std::vector<int> ran;
    postTo(&target, [&] { ran.push_back(1); });
    postTo(doomed.get(), [&] { ran.push_back(2); });
    // With no target the call is dropped, as it is for the target destroyed before the events are
    // processed; only 1 remains.
    postTo(nullptr, [&] { ran.push_back(3); });
    EXPECT_TRUE(ran.empty()) << "posting never runs at once";
    doomed.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<int>{1}));

    QThread worker;
    QObject remote;
    remote.moveToThread(&worker);
    std::atomic<QThread*> ranOn{nullptr};
    worker.start();
    postTo(&remote, [&] {
        ranOn = QThread::currentThread();
        // Ends the worker's event loop, which lets the wait below return; the time limit turns a
        // call that never arrives into a failure instead of a hang.
        QThread::currentThread()->quit();
    });
    ASSERT_TRUE(worker.wait(QDeadlineTimer(30000)));
    EXPECT_EQ(ranOn.load(), &worker);
}

// Three links of a chain, each queuing the next and each long enough for a 1 ms timer running beside
// them to fall due: how many times the timer ran between each two links.
template <typename Queue>
std::vector<int> beatsBetweenLinks(Queue queue)
{
    QObject target;
    QEventLoop loop;
    int beats = 0;
    std::vector<int> beatsAtLink;
    QTimer beat;
    beat.setInterval(1);
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
    beat.start();
    // The function queues copies of itself, and each copy refers to the locals here, so they must
    // last until the third link ends the loop.
    std::function<void()> link = [&] {
        beatsAtLink.push_back(beats);
        // Blocks the thread for longer than the timer's 1 ms, so the timer is overdue whenever a
        // link returns.
        QThread::msleep(3);
        if (beatsAtLink.size() == 3) {
            loop.quit();
            return;
        }
        queue(&target, link);
    };
    queue(&target, link);
    // A way out if the chain stalls; the size check then reports it.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(beatsAtLink.size(), 3u);
    std::vector<int> between;
    // Counts at the links of 0, 1 and 3 would give 1 and 2: three links have two gaps.
    for (std::size_t i = 1; i < beatsAtLink.size(); ++i)
        between.push_back(beatsAtLink[i] - beatsAtLink[i - 1]);
    return between;
}

TEST(Timing, AChainOfNextTurnsLetsDueTimersRunBetweenItsLinks)
{
    // Measured as a contrast: plain queued calls leave at least one gap without a beat, which
    // shows that the chain really can starve the timer.
    const std::vector<int> queued =
        beatsBetweenLinks([](QObject* target, std::function<void()> fn) { postTo(target, std::move(fn)); });
    EXPECT_TRUE(std::find(queued.begin(), queued.end(), 0) != queued.end()) << "queued calls keep a due timer out";
    for (const int beats :
         beatsBetweenLinks([](QObject* target, std::function<void()> fn) { nextTurn(target, std::move(fn)); }))
        EXPECT_GE(beats, 1) << "the timer runs between each two links";

    // Nothing runs for a target gone before its turn, and a target on another thread runs it there.
    auto doomed = std::make_unique<QObject>();
    bool ran = false;
    nextTurn(doomed.get(), [&] { ran = true; });
    doomed.reset();
    QCoreApplication::processEvents();
    // A second round, so that a call needing more than one turn of the loop would still show up.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    QThread worker;
    QObject remote;
    remote.moveToThread(&worker);
    std::atomic<QThread*> ranOn{nullptr};
    worker.start();
    nextTurn(&remote, [&] {
        ranOn = QThread::currentThread();
        QThread::currentThread()->quit();
    });
    ASSERT_TRUE(worker.wait(QDeadlineTimer(30000)));
    EXPECT_EQ(ranOn.load(), &worker);
}

}  // namespace
}  // namespace mirn::platform
