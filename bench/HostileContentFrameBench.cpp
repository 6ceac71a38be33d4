// Calendar content built to stall the screens: 3,000 timed events on one day, and titles of 100 KB on
// events and on planned work. Frames of the week grid (a scroll step over the week, and a frame after
// today's plan changed, which lays today's column out again) and of the Now screen (today's plan swapped
// between two blocks with such titles, laid out and painted), offscreen on one core.
// Target: under 8 ms a frame. And the Schedule tab's switch over that content, with the store read on a
// worker as the app reads it: the screen built, the first frame of its fade (the screen drawn once,
// offscreen), the read's hand-over, a frame of the fade and the frame it lands on, each timed on its own;
// and a frame through Qt's painter pool as Qt leaves it and as the app does.
#include "OffscreenApplication.h"
#include "ThreadCpuTime.h"
#include "../tests/support/CentralStateHarness.h"
#include "calendar/StoreReadQueue.h"
#include "platform/BackgroundWork.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "state/LetterRisk.h"
#include "state/MirnArch.h"
#include "ui/kit/FadeSnapshotEffect.h"
#include "ui/kit/Motion.h"
#include "ui/kit/SurfaceStyles.h"
#include "ui/kit/Tokens.h"
#include "ui/now/NowView.h"
#include "ui/schedule/ScheduleTab.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekScroll.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPixmapCache>
#include <QThreadPool>
#include <QTimeZone>

#include <algorithm>
#include <ctime>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace mirn;

const char* const kHostileZone = "Europe/Berlin";

platform::Calendar hostileCalendar()
{
    return platform::Calendar(QTimeZone(QByteArray(kHostileZone)));
}

// A title of about 100 KB of short words.
QString hugeTitle(QChar letter)
{
    QString title;
    title.reserve(100 * 1024 + 8);
    while (title.size() < 100 * 1024)
        title += QString(6, letter) + QLatin1Char(' ');
    return title;
}

struct HostileWeek {
    // `backgroundReads`: the calendar manager reads the store on a worker thread, as the app's does.
    explicit HostileWeek(bool backgroundReads = false)
        : central(kHostileZone,
                  hostileCalendar().dateBySettingTime(13, 45, 0, platform::Date::fromTimeIntervalSince1970(1741219200)).value(),
                  options(backgroundReads))
    {
        // Frames are painted as the app paints them, with one helper in Qt's painter pool.
        platform::keepPaintingHelpersToOne();
        platform::ManualClock& clock = central.clock;
        const platform::Calendar calendar = hostileCalendar();
        central.state->setCalendarDayKey(calendar.startOfDay(clock.now()));
        const platform::Date today = calendar.startOfDay(clock.now());

        // Planned work round the week, every fifth block titled with 100 KB.
        for (int i = 0; i < 120; ++i) {
            const int day = i % 7 - 1;
            const platform::Date start = calendar.startOfDay(calendar.addingDays(day, clock.now())) + 7 * 3600.0 + (i / 7) * 40 * 60.0;
            ScheduledBlockRef block = ScheduledBlock::make(QStringLiteral("task-%1").arg(i % 30), start,
                                                           SchedulingState::suggested, 30 * 60.0, 1.0);
            block->taskTitle = i % 5 == 0 ? hugeTitle(QLatin1Char('t')) : QStringLiteral("Planned work %1").arg(i);
            plan.push_back(block);
        }
        central.state->lastPresentedSchedule = plan;
        central.state->setGhostBlocks(plan);
        moved = plan;
        moved[1] = moved[1]->copy();
        moved[1]->setScheduledTime(moved[1]->scheduledTime() + 3600);

        const platform::StoreCalendar work =
            central.addCalendar(QStringLiteral("Work"), platform::CalendarColor{0.36, 0.55, 0.75, 1.0});
        // 3,000 events on today, a few seconds apart, half an hour to two hours long.
        for (int i = 0; i < 3000; ++i) {
            const platform::Date start = today + i * 28.0;
            central.addEvent(work, i % 100 == 0 ? hugeTitle(QLatin1Char('e')) : QStringLiteral("Event %1").arg(i), start,
                             start + (30 + (i % 4) * 30) * 60.0);
        }
        // And one event of 100 KB on each other day in view.
        for (int day = -1; day <= 5; ++day) {
            if (day == 0)
                continue;
            const platform::Date start = calendar.startOfDay(calendar.addingDays(day, clock.now())) + 12 * 3600.0;
            central.addEvent(work, hugeTitle(QLatin1Char('m')), start, start + 3600.0);
        }

        grid = std::make_unique<WeekGridView>(*central.state, *central.calendarManager, clock, visibleDay,
                                              central.preferences.get());
        grid->resize(1280, 800);
        grid->show();
        QCoreApplication::processEvents();
        clock.advance(0.1);
    }

    static test::CentralStateHarness::Options options(bool backgroundReads = false)
    {
        test::CentralStateHarness::Options options;
        options.defaultsSuite = QStringLiteral("hostile-content-bench");
        if (backgroundReads)
            options.reads = StoreReadExecutor::background();
        return options;
    }

    void countDrawn(benchmark::State& state) const
    {
        double events = 0;
        double drawn = 0;
        for (int offset = -1; offset <= 5; ++offset) {
            events += static_cast<double>(grid->column(offset).events().size());
            for (const char shown : grid->column(offset).eventsDrawn())
                drawn += shown ? 1 : 0;
        }
        state.counters["events"] = events;
        state.counters["eventsDrawn"] = drawn;
    }

    test::CentralStateHarness central;
    WeekVisibleDayStore visibleDay;
    std::unique_ptr<WeekGridView> grid;
    std::vector<ScheduledBlockRef> plan;
    std::vector<ScheduledBlockRef> moved;
};

void BM_HostileWeekScrollFrame(benchmark::State& state)
{
    bench::offscreenApplication();
    MirnMotion::setReduceMotionPreference(true);
    HostileWeek scene;
    WeekGridScroller& scroller = scene.grid->scroller();
    const double start = scroller.metrics().columnOffset(89);
    const double span = scroller.metrics().columnWidth(0) * 7;
    QImage frame(scene.grid->size(), QImage::Format_ARGB32_Premultiplied);
    scroller.setContentX(start);
    scroller.setContentY(420);
    scene.grid->render(&frame);  // the first frame lays out and loads the week
    double offset = 0;
    for (auto _ : state) {
        offset = offset + 37 > span ? 0 : offset + 37;
        scroller.setContentX(start + offset);
        scroller.setContentY(offset);  // down the day as well: the crowded hours come into view
        scene.grid->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    scene.countDrawn(state);
}
BENCHMARK(BM_HostileWeekScrollFrame)->Unit(benchmark::kMillisecond);

// Today's plan changes every frame: today's column, with its 3,000 events, is laid out again.
void BM_HostileWeekFrameAfterAPlanChange(benchmark::State& state)
{
    bench::offscreenApplication();
    MirnMotion::setReduceMotionPreference(true);
    HostileWeek scene;
    WeekGridScroller& scroller = scene.grid->scroller();
    QImage frame(scene.grid->size(), QImage::Format_ARGB32_Premultiplied);
    scroller.setContentX(scroller.metrics().columnOffset(89));
    scroller.setContentY(0);
    scene.grid->render(&frame);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        scene.central.state->setGhostBlocks(flip ? scene.moved : scene.plan);
        scene.central.clock.advance(0.7);
        scene.grid->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    scene.countDrawn(state);
}
BENCHMARK(BM_HostileWeekFrameAfterAPlanChange)->Unit(benchmark::kMillisecond);

// The frame after a plan change again, with Qt's painter pool as Qt leaves it (arg 0: a thread per
// core of the machine, each large fill split over them while the frame waits) and as the app leaves it
// (arg 1). Run on one core, the eight threads stand for a machine whose other cores are busy.
void BM_HostileWeekFrameThroughPainterPool(benchmark::State& state)
{
    bench::offscreenApplication();
    MirnMotion::setReduceMotionPreference(true);
    HostileWeek scene;
    QThreadPool* painting = QThreadPool::globalInstance();
    if (state.range(0) == 0) {
        painting->setMaxThreadCount(static_cast<int>(std::max(2U, std::thread::hardware_concurrency())));
        painting->setExpiryTimeout(30'000);
    }
    WeekGridScroller& scroller = scene.grid->scroller();
    QImage frame(scene.grid->size(), QImage::Format_ARGB32_Premultiplied);
    scroller.setContentX(scroller.metrics().columnOffset(89));
    scroller.setContentY(0);
    scene.grid->render(&frame);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        scene.central.state->setGhostBlocks(flip ? scene.moved : scene.plan);
        scene.central.clock.advance(0.7);
        scene.grid->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["helpers"] = painting->maxThreadCount();
    platform::keepPaintingHelpersToOne();
}
BENCHMARK(BM_HostileWeekFrameThroughPainterPool)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The window's content under a tab's screen: its paper, shown through while the screen fades in.
class PaperUnder final : public QWidget {
public:
    PaperUnder() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), MirnPalette::paper.in(this)); }
};


// A switch to the Schedule tab over the hostile week, as the rail does it, with the store read on the
// calendar manager's worker thread as in the app: the screen built and shown fading in; its first frame
// (the screen drawn once into the fade's picture, before the day's events have been read); the read's
// delivery on the main thread (its processor time only: the read itself runs on the worker, and the
// wait for it is not counted); a frame of the fade further on; and the frame once the fade has landed
// and the screen draws itself, the day's 3,000 events now in. Each is timed on its own: the longest is
// what a person waits for. Arg 0 takes the fade's picture in new memory every switch, arg 1 draws it
// into the memory an earlier fade left, as the app does.
void BM_HostileScheduleTabSwitch(benchmark::State& state)
{
    bench::offscreenApplication();
    MirnMotion::setReduceMotionPreference(true);
    platform::keepPaintingHelpersToOne();
    const bool recycled = state.range(0) == 1;
    HostileWeek scene(true);
    scene.grid->hide();
    PaperUnder window;
    window.resize(1400, 900);
    window.show();
    QImage frame(window.size(), QImage::Format_ARGB32_Premultiplied);
    const platform::Date today = hostileCalendar().startOfDay(scene.central.clock.now());
    double built = 0, first = 0, delivered = 0, later = 0, landed = 0;
    double eventsAtFirstFrame = 0;
    QElapsedTimer timer;
    const auto lap = [&timer] {
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        timer.restart();
        return ms;
    };
    for (auto _ : state) {
        timer.start();
        auto* page = new ScheduleTab(*scene.central.state, *scene.central.calendarManager, *scene.central.preferences,
                                     scene.central.clock, &window);
        page->setGeometry(72, 0, 1328, 900);
        auto* effect = recycled ? new FadeSnapshotEffect(page) : new FadeSnapshotEffect();
        effect->setOpacity(0.0);
        page->setGraphicsEffect(effect);
        page->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        built += lap();
        effect->setOpacity(0.08);
        window.render(&frame);
        first += lap();
        WeekGridView& grid = *page->grid();
        eventsAtFirstFrame += static_cast<double>(grid.hasColumn(0) ? grid.column(0).events().size() : 0);
        // Until today's events are in: the worker's read, then the hand-over and what it posts.
        const double cpu = mirn::bench::threadCpuMs();
        const auto& read = grid.eventCache().order();
        while (std::find(read.begin(), read.end(), today) == read.end())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents();
        delivered += mirn::bench::threadCpuMs() - cpu;
        timer.restart();
        effect->setOpacity(0.6);
        window.render(&frame);
        later += lap();
        page->setGraphicsEffect(nullptr);
        window.render(&frame);
        landed += lap();
        benchmark::DoNotOptimize(frame.constBits());
        state.PauseTiming();
        delete page;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["builtMs"] = built / n;
    state.counters["firstFrameMs"] = first / n;
    state.counters["deliveredCpuMs"] = delivered / n;
    state.counters["fadeFrameMs"] = later / n;
    state.counters["landedFrameMs"] = landed / n;
    state.counters["todayEventsAtFirstFrame"] = eventsAtFirstFrame / n;
}
BENCHMARK(BM_HostileScheduleTabSwitch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The Now screen's risk card weighs the next eight days' room for work; with 3,000 events on one of
// them, what the main thread spends on the days' capacities each time the card is asked.
void BM_HostileRiskCapacities(benchmark::State& state)
{
    bench::offscreenApplication();
    HostileWeek scene;
    MirnArch& arch = *scene.central.state;
    const platform::Date now = scene.central.clock.now();
    std::size_t days = 0;
    for (auto _ : state) {
        std::map<platform::Date, double> capacities = LetterRisk::capacities(arch, arch.weeklyEngine(), now);
        days = capacities.size();
        benchmark::DoNotOptimize(days);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["days"] = static_cast<double>(days);
    const platform::Calendar calendar = hostileCalendar();
    state.counters["events"] = static_cast<double>(
        arch.fetchEvents({calendar.startOfDay(now), calendar.addingDays(LetterRisk::kDays, calendar.startOfDay(now))}).size());
}
BENCHMARK(BM_HostileRiskCapacities)->Unit(benchmark::kMillisecond);

// A task dragged onto the day of 3,000 events: the preview placed on that day, as each drop asks.
void BM_HostileDragPreview(benchmark::State& state)
{
    bench::offscreenApplication();
    HostileWeek scene;
    MirnArch& arch = *scene.central.state;
    auto reminder = std::make_shared<platform::Reminder>();
    reminder->calendarItemIdentifier = QStringLiteral("dragged");
    reminder->title = hugeTitle(QLatin1Char('d'));
    arch.setUnifiedTasks({UnifiedTask(reminder)});
    const platform::Date today = hostileCalendar().startOfDay(scene.central.clock.now());
    bool landed = false;
    for (auto _ : state) {
        const std::optional<DragSchedulePreview> preview = arch.previewWeekDrag(QStringLiteral("dragged"), today);
        landed = preview.has_value();
        benchmark::DoNotOptimize(landed);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["landed"] = landed ? 1 : 0;
    state.counters["tasks"] = static_cast<double>(arch.unifiedTasks().size());
}
BENCHMARK(BM_HostileDragPreview)->Unit(benchmark::kMillisecond);

// The Now screen while today's plan swaps between two blocks: every frame takes the new block's
// title, lays the face out and paints it. Hostile: titles of 100 KB each; ordinary: short titles, the
// frame the hostile one is held to.
void nowFrames(benchmark::State& state, const std::function<QString(QChar)>& title)
{
    bench::offscreenApplication();
    platform::keepPaintingHelpersToOne();
    MirnMotion::setReduceMotionPreference(true);
    test::CentralStateHarness central(kHostileZone,
                                      hostileCalendar().dateBySettingTime(10, 0, 0, platform::Date::fromTimeIntervalSince1970(1741219200)).value(),
                                      HostileWeek::options());
    const platform::Date now = central.clock.now();
    central.state->setCalendarDayKey(hostileCalendar().startOfDay(now));
    const auto block = [&title](const QString& taskID, platform::Date start, QChar letter) {
        ScheduledBlockRef made = ScheduledBlock::make(taskID, start, SchedulingState::suggested, 3600.0, 0.0);
        made->dueDate = start;
        made->taskTitle = title(letter);
        return made;
    };
    const std::vector<ScheduledBlockRef> planA{block(QStringLiteral("first"), now + 1800.0, QLatin1Char('a')),
                                               block(QStringLiteral("second"), now + 7200.0, QLatin1Char('b'))};
    const std::vector<ScheduledBlockRef> planB{block(QStringLiteral("second"), now + 1800.0, QLatin1Char('c')),
                                               block(QStringLiteral("first"), now + 7200.0, QLatin1Char('d'))};
    central.state->setGhostBlocks(planA);
    NowView view(NowView::Services{*central.state, *central.preferences, *central.calendarManager});
    view.resize(1000, 700);
    view.show();
    QCoreApplication::processEvents();
    QImage frame(view.size(), QImage::Format_ARGB32_Premultiplied);
    view.render(&frame);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        central.state->setGhostBlocks(flip ? planB : planA);
        QCoreApplication::processEvents();
        view.render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["blocks"] = static_cast<double>(view.blocks().size());
}

void BM_HostileNowFrame(benchmark::State& state)
{
    nowFrames(state, hugeTitle);
}
BENCHMARK(BM_HostileNowFrame)->Unit(benchmark::kMillisecond);

void BM_OrdinaryNowFrame(benchmark::State& state)
{
    nowFrames(state, [](QChar letter) { return QStringLiteral("Write the quarterly report, part ") + letter; });
}
BENCHMARK(BM_OrdinaryNowFrame)->Unit(benchmark::kMillisecond);

// The Study screen's forest band as it is first painted (or painted after its shadows left the pixmap
// cache): its inner shade and the shadow it drops, for a band 1,400 wide. Arg 0 blurs the whole
// shapes; arg 1 stretches the shadows of a small rectangle, as the band does.
void BM_StudyBandShadowsUncached(benchmark::State& state)
{
    bench::offscreenApplication();
    const bool stretched = state.range(0) == 1;
    const QRectF band(0, 0, 1400, 288);
    QPainterPath shape;
    shape.addRoundedRect(band, 16, 16);
    QPainterPathStroker stroker;
    stroker.setWidth(6);
    const QPainterPath shade = stroker.createStroke(shape);
    const QColor ink(0, 0, 0, 40);
    QImage frame(QSize(1440, 330), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        QPixmapCache::clear();
        frame.fill(Qt::white);
        QPainter painter(&frame);
        painter.translate(20, 10);
        if (stretched) {
            paintRoundedRectShadow(painter, band, 16, 6, ink, 4, QPointF(0, 0));
            paintRoundedRectShadow(painter, band, 16, 0, ink, 10, QPointF(0, 3));
        } else {
            paintSoftShadow(painter, shade, ink, 4, QPointF(0, 0));
            paintSoftShadow(painter, shape, ink, 10, QPointF(0, 3));
        }
        painter.end();
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StudyBandShadowsUncached)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
