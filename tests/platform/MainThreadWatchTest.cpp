#include "platform/MainThreadWatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <ctime>

#include <functional>
#include <memory>
#include <vector>

using mirn::platform::MainThreadWatch;

namespace {

// Work that takes its time on the watch's clock (a manual one): no test here waits on the wall clock.
struct WatchedLoop {
    qint64 now = 0;
    std::vector<qint64> stalls;
    MainThreadWatch watch{[this] { return now; }, 50, [this](const MainThreadWatch::Stall& stall) { stalls.push_back(stall.lasted); }};

    WatchedLoop()
    {
        // The loop comes round once before anything is measured, as it does after the launch.
        QCoreApplication::processEvents();
        stalls.clear();
    }

    // Turns the loop until `done` slices have run.
    void runUntil(const int& ran, int done)
    {
        for (int turn = 0; ran < done && turn < 1000; ++turn)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        ASSERT_EQ(ran, done);
        // One more turn ends the last stretch.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
};

// Takes `spend` ms of the loop's clock when it gets an event; with `then`, sends it one from inside.
class Worker : public QObject {
public:
    Worker(WatchedLoop& loop, qint64 spend, QObject* then = nullptr) : loop_(loop), spend_(spend), then_(then) {}

    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        loop_.now += spend_;
        if (then_) {
            QEvent inner(QEvent::User);
            QCoreApplication::sendEvent(then_, &inner);
        }
        return true;
    }

private:
    WatchedLoop& loop_;
    qint64 spend_;
    QObject* then_;
};

}  // namespace

// Input waits for everything the loop runs in one turn, so work due together is one stretch; work that
// posts its next slice from the last one gives the loop a turn between them and is told slice by slice.
TEST(MainThreadWatch, WorkDueTogetherIsOneStretchAndWorkThatPostsItsNextSliceIsNot)
{
    enum class Kind { ZeroTimers, QueuedCalls, OneOfEach, Chained };
    struct Case {
        const char* name;
        Kind kind;
        std::vector<qint64> slices;
        std::vector<qint64> told;
    };
    const std::vector<Case> cases = {
        {"two zero timers of 30 ms", Kind::ZeroTimers, {30, 30}, {60}},
        {"three queued calls of 40 ms", Kind::QueuedCalls, {40, 40, 40}, {120}},
        {"a queued call and a zero timer", Kind::OneOfEach, {45, 45}, {90}},
        {"three slices of 40 ms, each posting the next", Kind::Chained, {40, 40, 40}, {}},
        {"a long slice among chained short ones", Kind::Chained, {20, 80, 20}, {80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedLoop loop;
        int ran = 0;
        std::vector<std::unique_ptr<QTimer>> timers;
        QObject context;
        std::function<void()> next = [&] {
            loop.now += c.slices[static_cast<std::size_t>(ran)];
            if (++ran < static_cast<int>(c.slices.size()))
                QMetaObject::invokeMethod(&context, next, Qt::QueuedConnection);
        };
        if (c.kind == Kind::Chained)
            QMetaObject::invokeMethod(&context, next, Qt::QueuedConnection);
        for (std::size_t i = 0; c.kind != Kind::Chained && i < c.slices.size(); ++i) {
            auto slice = [&loop, &ran, spend = c.slices[i]] {
                loop.now += spend;
                ++ran;
            };
            const bool timed = c.kind == Kind::ZeroTimers || (c.kind == Kind::OneOfEach && i % 2 == 1);
            if (timed) {
                auto timer = std::make_unique<QTimer>();
                timer->setSingleShot(true);
                timer->setInterval(0);
                QObject::connect(timer.get(), &QTimer::timeout, &context, slice);
                timer->start();
                timers.push_back(std::move(timer));
            } else {
                QMetaObject::invokeMethod(&context, slice, Qt::QueuedConnection);
            }
        }
        loop.runUntil(ran, static_cast<int>(c.slices.size()));
        EXPECT_EQ(loop.stalls, c.told);
    }
}

TEST(MainThreadWatch, WorkSentFromInsideASliceStaysInItsStretch)
{
    WatchedLoop loop;
    Worker inner(loop, 30);
    Worker outer(loop, 30, &inner);
    int ran = 0;
    QObject context;
    QMetaObject::invokeMethod(
        &context,
        [&] {
            QEvent event(QEvent::User);
            QCoreApplication::sendEvent(&outer, &event);
            ++ran;
        },
        Qt::QueuedConnection);
    loop.runUntil(ran, 1);
    EXPECT_EQ(loop.stalls, std::vector<qint64>{60});
}

// A stretch the thread spent working is told from one it spent waiting (for a core, a lock, a file) by
// the thread's own processor time over it.
TEST(MainThreadWatch, AStallCarriesTheProcessorTimeTheThreadSpentInIt)
{
    qint64 now = 0;
    std::vector<MainThreadWatch::Stall> stalls;
    MainThreadWatch watch{[&now] { return now; }, 50, [&stalls](const MainThreadWatch::Stall& stall) { stalls.push_back(stall); }};
    QCoreApplication::processEvents();
    const auto cpuMs = [] {
        timespec spent{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
        return static_cast<qint64>(spent.tv_sec) * 1000 + static_cast<qint64>(spent.tv_nsec) / 1000000;
    };
    for (const bool working : {true, false}) {
        SCOPED_TRACE(working ? "working" : "waiting");
        stalls.clear();
        bool ran = false;
        QObject context;
        QMetaObject::invokeMethod(
            &context,
            [&] {
                if (working) {
                    for (const qint64 from = cpuMs(); cpuMs() - from < 80;) {
                    }
                } else {
                    QThread::msleep(80);
                }
                now += 80;
                ran = true;
            },
            Qt::QueuedConnection);
        for (int turn = 0; !ran && turn < 100; ++turn)
            QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        ASSERT_EQ(stalls.size(), 1u);
        if (working)
            EXPECT_GE(stalls[0].cpuSpent, 75);
        else
            EXPECT_LT(stalls[0].cpuSpent, 40);
    }
}
