// One frame of the week grid while scrolling across a week: 300 task blocks and 70 timed events over
// the seven days in view, the columns' layouts already cached (as they are after the first frame).
// Each iteration moves the strip 37 points (wrapping over the week) and paints the whole grid into an
// image, offscreen, on one core. Target: under 4 ms a frame.
// A second figure gives the cost of a frame after a change to every column in view.
#include "OffscreenApplication.h"
#include "../tests/support/CentralStateHarness.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "ui/kit/Motion.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekTaskDragCoordinator.h"
#include "ui/schedule/WeekScroll.h"
#include "state/MirnArch.h"
#include "platform/BackgroundWork.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <QMouseEvent>
#include <QTimeZone>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace mirn;

const char* const kBenchZone = "Europe/Berlin";

platform::Calendar benchCalendar()
{
    return platform::Calendar(QTimeZone(QByteArray(kBenchZone)));
}

// The grid's surroundings, as the widget tests compose them, over a throw-away calendars folder.
struct WeekScene {
    WeekScene()
        : central(kBenchZone,
                  benchCalendar().dateBySettingTime(13, 45, 0, platform::Date::fromTimeIntervalSince1970(1741219200)).value(),
                  options())
    {
        platform::ManualClock& clock = central.clock;
        const platform::Calendar calendar = benchCalendar();
        central.state->setCalendarDayKey(calendar.startOfDay(clock.now()));

        // 300 blocks over the week shown (yesterday and the six days after), 10 events a day.
        std::vector<ScheduledBlockRef> blocks;
        for (int i = 0; i < 300; ++i) {
            const int day = i % 7 - 1;
            const platform::Date start = calendar.startOfDay(calendar.addingDays(day, clock.now())) + 7 * 3600.0
                                         + (i / 7) * 20 * 60.0;
            ScheduledBlockRef block = ScheduledBlock::make(QStringLiteral("task-%1").arg(i % 40), start,
                                                           SchedulingState::suggested, (15 + (i % 4) * 15) * 60.0, 1.0);
            block->taskTitle = QStringLiteral("Planned work item %1").arg(i);
            blocks.push_back(block);
        }
        central.state->lastPresentedSchedule = blocks;
        central.state->setGhostBlocks(blocks);

        const platform::StoreCalendar work =
            central.addCalendar(QStringLiteral("Work"), platform::CalendarColor{0.36, 0.55, 0.75, 1.0});
        for (int i = 0; i < 70; ++i) {
            const int day = i % 7 - 1;
            const platform::Date start = calendar.startOfDay(calendar.addingDays(day, clock.now())) + 8 * 3600.0
                                         + (i / 7) * 3600.0;
            central.addEvent(work, QStringLiteral("Meeting %1").arg(i), start, start + 45 * 60.0);
        }

        grid = std::make_unique<WeekGridView>(*central.state, *central.calendarManager, clock, visibleDay,
                                              central.preferences.get());
        grid->resize(1280, 800);
        grid->show();
        QCoreApplication::processEvents();
        clock.advance(0.1);
    }

    // Scrolls the grid to this week and the evening hours and paints it once, so that the columns'
    // layouts are cached; the frame to paint into after.
    QImage restingFrame()
    {
        WeekGridScroller& scroller = grid->scroller();
        QImage frame(grid->size(), QImage::Format_ARGB32_Premultiplied);
        scroller.setContentX(scroller.metrics().columnOffset(89));
        scroller.setContentY(420);
        grid->render(&frame);
        return frame;
    }

    static test::CentralStateHarness::Options options()
    {
        test::CentralStateHarness::Options options;
        options.defaultsSuite = QStringLiteral("week-grid-bench");
        return options;
    }

    test::CentralStateHarness central;
    WeekVisibleDayStore visibleDay;
    std::unique_ptr<WeekGridView> grid;
};

void BM_WeekGridScrollFrame(benchmark::State& state)
{
    bench::offscreenApplication();
    MirnMotion::setReduceMotionPreference(true);
    WeekScene scene;
    WeekGridScroller& scroller = scene.grid->scroller();
    const double start = scroller.metrics().columnOffset(89);
    const double span = scroller.metrics().columnWidth(0) * 7;
    QImage frame(scene.grid->size(), QImage::Format_ARGB32_Premultiplied);
    scroller.setContentY(420);
    scene.grid->render(&frame);  // the first frame lays out and loads the week
    double offset = 0;
    for (auto _ : state) {
        offset = offset + 37 > span ? 0 : offset + 37;
        scroller.setContentX(start + offset);
        scene.grid->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    // What the frames drew, so that a scene the planner emptied cannot pass for a fast one.
    double cards = 0;
    double events = 0;
    for (int offset = -1; offset <= 5; ++offset) {
        cards += static_cast<double>(scene.grid->column(offset).cards().size());
        events += static_cast<double>(scene.grid->column(offset).events().size());
    }
    state.counters["cards"] = cards;
    state.counters["events"] = events;
}
BENCHMARK(BM_WeekGridScrollFrame)->Unit(benchmark::kMillisecond);

// A frame after a hover that touches every column in view (a task's slices lit, then another's),
// the grid at rest: only the cards whose lighting changed are drawn again.
void BM_WeekGridFrameAfterAChange(benchmark::State& state)
{
    bench::offscreenApplication();
    MirnMotion::setReduceMotionPreference(true);
    WeekScene scene;
    QImage frame = scene.restingFrame();
    int step = 0;
    for (auto _ : state) {
        // Task ids repeat every 40 blocks, so each lit task has slices on every day of the week.
        scene.grid->sliceHover().setHoveredTaskID(QStringLiteral("task-%1").arg(step++ % 7));
        scene.grid->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WeekGridFrameAfterAChange)->Unit(benchmark::kMillisecond);

// A frame after a plan change that moves one block of today's column back and forth by an hour: the
// shown columns take the new plan and only today's is drawn again.
void BM_WeekGridFrameAfterAPlanChange(benchmark::State& state)
{
    bench::offscreenApplication();
    MirnMotion::setReduceMotionPreference(true);
    WeekScene scene;
    QImage frame = scene.restingFrame();
    const std::vector<ScheduledBlockRef> plan = scene.central.state->lastPresentedSchedule;
    // Block 1 lies on today (blocks go round the week from yesterday).
    std::vector<ScheduledBlockRef> moved = plan;
    moved[1] = moved[1]->copy();
    moved[1]->setScheduledTime(moved[1]->scheduledTime() + 3600);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        scene.central.state->setGhostBlocks(flip ? moved : plan);
        scene.central.clock.advance(0.7);  // the change has played (quietly, under reduce motion)
        scene.grid->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WeekGridFrameAfterAPlanChange)->Unit(benchmark::kMillisecond);

// One frame of a schedule change written in ink: 40 of the 300 blocks move to another day, so the
// columns in view dry off and write in their cards; frames step the animation clock by 1/60 s and a
// fresh change starts the run again every 150 frames. Target: under 8 ms a frame.
void BM_WeekScheduleChangeAnimationFrame(benchmark::State& state)
{
    bench::offscreenApplication();
    MirnMotion::setReduceMotionPreference(false);
    FrameClock& frames = FrameClock::shared();
    frames.setManual(true);
    WeekScene scene;
    QImage frame = scene.restingFrame();
    const std::vector<ScheduledBlockRef> plan = scene.central.state->lastPresentedSchedule;
    std::vector<ScheduledBlockRef> moved;
    for (const ScheduledBlockRef& block : plan)
        moved.push_back(block->copy());
    for (size_t i = 0; i < moved.size(); i += 7)  // every seventh block: today's and the days' after
        moved[i]->setScheduledTime(moved[i]->scheduledTime() + 86400.0);
    bool flip = false;
    int step = 0;
    int running = 0;
    for (auto _ : state) {
        if (step++ % 150 == 0) {
            flip = !flip;
            scene.central.state->setGhostBlocks(flip ? moved : plan);
        }
        frames.advance(1.0 / 60);
        scene.grid->render(&frame);
        running += scene.grid->quillPlan() ? 1 : 0;
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["inkFrames"] = static_cast<double>(running) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
    frames.setManual(false);
    MirnMotion::setReduceMotionPreference(std::nullopt);
}
BENCHMARK(BM_WeekScheduleChangeAnimationFrame)->Unit(benchmark::kMillisecond);

// One frame of a drag across columns: a card of today is carried left and right over three columns,
// each move finding the day and the legal start under the pointer, then the grid is painted.
// Target: under 8 ms a frame.
void BM_WeekDragAcrossColumnsFrame(benchmark::State& state)
{
    bench::offscreenApplication();
    MirnMotion::setReduceMotionPreference(true);
    WeekScene scene;
    WeekGridView& grid = *scene.grid;
    QImage frame = scene.restingFrame();
    // A card of today well inside the part of the strip in view.
    QPointF from;
    for (const AccurateTaskLayout& card : grid.column(0).cards()) {
        from = grid.columnOrigin(0) + QRectF(card.x, card.y, card.width, card.height).center();
        if (from.y() > grid.stripRect().top() + 60 && from.y() < grid.stripRect().center().y())
            break;
    }
    const auto send = [&grid](QEvent::Type type, const QPointF& at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, grid.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&grid, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPointF(8, 0), Qt::LeftButton);
    const double width = grid.metrics().columnWidth(0);
    int step = 0;
    for (auto _ : state) {
        const double phase = (step++ % 60) / 60.0;  // there and back across three columns
        const double x = (phase < 0.5 ? phase : 1 - phase) * 6 * width;
        send(QEvent::MouseMove, from + QPointF(x, 20 * phase), Qt::LeftButton);
        grid.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["carrying"] = grid.dragCoordinator().carriedTaskID() ? 1 : 0;
}
BENCHMARK(BM_WeekDragAcrossColumnsFrame)->Unit(benchmark::kMillisecond);

// A frame-sized antialiased fill while the program's own background jobs (the first sight of a long
// list here) keep more threads busy than the machine has cores. Qt's raster painter shares such a fill
// out to Qt's global pool and waits for it, so jobs of ours queued there would hold the frame until
// they end (each job here gives up after 2 s).
void BM_FrameFillWhileBackgroundJobsRun(benchmark::State& state)
{
    std::atomic<bool> released{false};
    const int jobs = QThread::idealThreadCount() + 2;
    for (int i = 0; i < jobs; ++i) {
        MirnArch::startFirstSightShare([&released] {
            QElapsedTimer held;
            held.start();
            while (!released.load() && held.elapsed() < 2000)
                QThread::msleep(1);
        });
    }
    QThread::msleep(20);
    QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(120, 90, 40, 200));
        painter.drawRoundedRect(QRectF(20.5, 10.5, 1400.0, 880.0), 24.0, 24.0);
    }
    released.store(true);
    platform::backgroundPool().waitForDone();
    QThreadPool::globalInstance()->waitForDone();
}
BENCHMARK(BM_FrameFillWhileBackgroundJobsRun)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
