#include "KitTestSupport.h"
#include "ui/kit/BlockModifiers.h"
#include "ui/kit/DeadlineRisk.h"
#include "ui/kit/DoneMark.h"
#include "ui/kit/LetterArrival.h"
#include "ui/kit/Motion.h"
#include "ui/kit/ThinkingDots.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/resource.h>

namespace mirn {
namespace {

// A window holding every element of the kit that animates on its own, each in a page of its own that
// can be hidden the way a screen hides a view it no longer shows.
struct AnimatedWindow {
    AnimatedWindow()
    {
        window.resize(400, 300);
        auto* column = new QVBoxLayout(&window);
        page = new QWidget(&window);
        column->addWidget(page);
        auto* inside = new QVBoxLayout(page);
        dots = new ThinkingDotsWave(4.5, 3, MirnPalette::gold, FrameClock::shared().now(), page);
        inside->addWidget(dots);
        auto* reading = new QWidget(page);
        reading->setMinimumSize(200, 24);
        inside->addWidget(reading);
        shimmer = new NLPShimmerOverlay(reading, true, FrameClock::shared().now());
        risk = new DeadlineRiskDots(DeadlineRiskLevel::deadlineRisk, 4.5, 3, QStringLiteral("9:00-60"), page);
        inside->addWidget(risk);
        done = new DoneMark(900, -1, 30, MirnPalette::rule, page);
        inside->addWidget(done);
        letter = new LetterArrivalMark(LetterArrivalStyle::posted, 0, false, page);
        inside->addWidget(letter);
    }

    QWidget window;
    QWidget* page = nullptr;
    ThinkingDotsWave* dots = nullptr;
    NLPShimmerOverlay* shimmer = nullptr;
    DeadlineRiskDots* risk = nullptr;
    DoneMark* done = nullptr;
    LetterArrivalMark* letter = nullptr;
};

TEST(KitIdleTest, HiddenAnimatedElementsLeaveNothingTicking)
{
    test::SteppedClock clock;
    AnimatedWindow animated;
    animated.window.show();
    animated.letter->setArrivals(1);
    EXPECT_TRUE(animated.dots->isTicking());
    EXPECT_TRUE(animated.shimmer->isTicking());
    EXPECT_GT(FrameClock::shared().subscriberCount(), 0);

    animated.page->hide();
    // One-shot steps already under way end by themselves; the periodic ones stop at once.
    EXPECT_FALSE(animated.dots->isTicking());
    EXPECT_FALSE(animated.shimmer->isTicking());
    EXPECT_FALSE(animated.letter->isPlaying());
    clock.advance(2.0);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
}

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void runEventLoop(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// The idle check run by idle_cpu_check.sh with MIRN_IDLE_CPU_SECONDS set: the window animates on the
// real clock for a second, its animated page is hidden, and the process's CPU time over the idle
// stretch is reported. Skipped in the ordinary test run: it measures, so it takes real time.
TEST(KitIdleTest, IdleWindowUsesNoMeasurableCpu)
{
    const int seconds = qEnvironmentVariableIntValue("MIRN_IDLE_CPU_SECONDS");
    if (seconds <= 0)
        GTEST_SKIP() << "set MIRN_IDLE_CPU_SECONDS (idle_cpu_check.sh does) to measure";
    FrameClock::shared().setManual(false);
    MirnMotion::setAnimationsEnabled(true);
    AnimatedWindow animated;
    animated.window.show();
    animated.letter->setArrivals(1);
    runEventLoop(1000);
    animated.page->hide();
    runEventLoop(1500);  // one-shot steps still under way finish
    const double before = processCpuSeconds();
    runEventLoop(seconds * 1000);
    const double used = processCpuSeconds() - before;
    std::printf("idle CPU over %d s: %.4f s (%.3f %%)\n", seconds, used, 100.0 * used / seconds);
    EXPECT_EQ(FrameClock::shared().subscriberCount(), 0);
    RecordProperty("idleCpuSeconds", QString::number(used, 'f', 4).toStdString());
    EXPECT_LT(used, 0.01 * seconds);
}

}  // namespace
}  // namespace mirn
