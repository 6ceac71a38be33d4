// The growth clock on a mature forest (8 practices, 2,000 hours) with each practice's newest session
// as new growth: building the run's growth, and a 1440 × 900 frame at zoom 1 in the middle of the run,
// where the cells near the new growth are painted live with their reveals and the rest from tiles.
#include "OffscreenGuiApplication.h"
#include "ThreadCpuTime.h"
#include "forest/ForestFixtures.h"
#include "forest/ForestLifecycleClock.h"
#include "forest/ForestMap.h"
#include "forest/ForestMapFrame.h"
#include "forest/ForestRenderer.h"
#include "forest/ForestTileCache.h"
#include "forest/FrontierField.h"
#include "forest/InkFlowGrowth.h"
#include "forest/ForestMiniatures.h"
#include "forest/InkPlate.h"
#include "forest/PlateFixtures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>

namespace {

// The program's one-time costs (the grain, the stamps) paid before a run, by the map at rest.
void paintAtRest(QImage& image, mirn::InkPlate& plate)
{
    mirn::ForestMapFrame rest;
    QPainter p(&image);
    mirn::ForestMapFrame::Input input;
    input.size = QSizeF(image.size());
    input.plate = &plate;
    rest.paint(p, input);
    rest.waitForTiles();
}

struct GrowthBenchForest {
    std::vector<mirn::Habit> practices = mirn::test::matureForest();
    mirn::ForestMap map = mirn::ForestMap::build(practices, 0xC0FFEE, {});
    std::vector<mirn::HabitSession> fresh;
    GrowthBenchForest() {
        for (const mirn::Habit& h : practices)
            fresh.push_back(h.practiceLog.back());
    }
};

void BM_BuildGrowthOfNewestSessions(benchmark::State& state) {
    const GrowthBenchForest forest;
    for (auto _ : state) {
        mirn::ForestLifecycleClock clock = mirn::InkFlowGrowth::build(forest.fresh, forest.map, false);
        benchmark::DoNotOptimize(clock);
    }
}
BENCHMARK(BM_BuildGrowthOfNewestSessions)->Unit(benchmark::kMillisecond);

void BM_GrowthFrame1440x900MidRun(benchmark::State& state) {
    mirn::bench::offscreenGuiApplication();
    const GrowthBenchForest forest;
    mirn::InkPlate plate(forest.map, mirn::FrontierField(forest.map.branches, forest.map.seed, {0, 0}, 40, 90, 170, 0), forest.map.seed, 4096,
                         mirn::ForestMaturity::Pace::fixed, 172, 0.0, mirn::test::sketchBuilders());
    const mirn::ForestLifecycleClock clock = mirn::InkFlowGrowth::build(forest.fresh, plate, false);
    // Centred on the first practice's newest point, where its new trail grows.
    const mirn::ForestPoint centre = forest.map.branches.front().points.back().position;
    const QSize size(1440, 900);
    QTransform toView;
    toView.translate(size.width() / 2.0, size.height() / 2.0);
    toView.translate(-centre.x, -centre.y);
    const QRectF visible = toView.inverted().mapRect(QRectF(QPointF(0, 0), size));
    const mirn::ForestRect rect{visible.left(), visible.top(), visible.right(), visible.bottom()};
    for (const auto& c : mirn::ForestRenderer::cells(rect, 2))
        plate.cell(c);
    mirn::ForestTileCache tiles;
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    const double half = clock.runLength() / 2.0;
    for (auto _ : state) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        mirn::ForestRenderer::drawPaper(p, false, size);
        p.save();
        p.setTransform(toView);
        tiles.paint(p, plate, rect, 1.0, false, {}, mirn::ForestClockReading{clock, half});
        p.restore();
        mirn::ForestRenderer::drawGrain(p, false, size);
    }
}
BENCHMARK(BM_GrowthFrame1440x900MidRun)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The first opening of the map over a whole forest (every session new), framed as the map view frames
// it: frames at 60 Hz through the run, each timed, with the longest reported. Target: none over
// 33 ms, the mean under 12 ms.
void BM_WholeForestGrowthFrames1440x900(benchmark::State& state) {
    mirn::bench::offscreenGuiApplication();
    GrowthBenchForest forest;
    forest.fresh.clear();
    for (const mirn::Habit& h : forest.practices)
        forest.fresh.insert(forest.fresh.end(), h.practiceLog.begin(), h.practiceLog.end());
    mirn::InkPlate plate(forest.map, mirn::FrontierField(forest.map.branches, forest.map.seed, {0, 0}, 40, 90, 170, 0), forest.map.seed, 4096,
                         mirn::ForestMaturity::Pace::fixed, 172, 0.0, mirn::test::sketchBuilders());
    const mirn::ForestLifecycleClock clock = mirn::InkFlowGrowth::build(forest.fresh, plate, false);
    const QSize size(1440, 900);
    for (const auto& c : mirn::ForestRenderer::cells({-size.width() / 2.0, -size.height() / 2.0, size.width() / 2.0, size.height() / 2.0}, 2))
        plate.cell(c);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    paintAtRest(image, plate);
    std::unique_ptr<mirn::ForestMapFrame> view;
    int frame = 0;
    double longest = 0.0;
    double first = 0.0;
    for (auto _ : state) {
        // Each pass of the run starts from a fresh view, as an opening of the map does.
        const double elapsed = frame / 60.0;
        if (frame == 0)
            view = std::make_unique<mirn::ForestMapFrame>();
        const auto start = std::chrono::steady_clock::now();
        {
            QPainter p(&image);
            mirn::ForestMapFrame::Input input;
            input.size = QSizeF(size);
            input.plate = &plate;
            input.growth = mirn::ForestClockReading{clock, elapsed};
            view->paint(p, input);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, seconds * 1e3);
        if (frame == 0)
            first = std::max(first, seconds * 1e3);
        state.SetIterationTime(seconds);
        frame = (frame + 1.0) / 60.0 > clock.runLength() ? 0 : frame + 1;
    }
    state.counters["runSeconds"] = clock.runLength();
    state.counters["longestMs"] = longest;
    state.counters["firstMs"] = first;
}
BENCHMARK(BM_WholeForestGrowthFrames1440x900)->Iterations(480)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The map opened for the first time over a log of 50,000 sessions (four practices, one session every
// ten minutes): every session is new growth. Frames at 60 Hz through the whole run from a fresh view, each
// timed on the main thread's CPU clock; the longest is what a person sees as a stall.
void BM_LongLogGrowthFrames1440x900(benchmark::State& state) {
    mirn::bench::offscreenGuiApplication();
    const std::vector<mirn::Habit> practices = mirn::test::fiftyThousandSessionPractices();
    const mirn::ForestMap map = mirn::ForestMap::build(practices, 0xC0FFEE, {});
    std::vector<mirn::HabitSession> fresh;
    for (const mirn::Habit& h : practices)
        fresh.insert(fresh.end(), h.practiceLog.begin(), h.practiceLog.end());
    mirn::InkPlate plate(map, mirn::FrontierField(map.branches, map.seed, {0, 0}, 40, 90, 170, 0), map.seed, 4096,
                         mirn::ForestMaturity::Pace::fixed, 172, 0.0, mirn::ForestMiniatures::builders());
    const mirn::ForestLifecycleClock clock = mirn::InkFlowGrowth::build(fresh, plate, false);
    const QSize size(1440, 900);
    for (const auto& c : mirn::ForestRenderer::cells({-size.width() / 2.0, -size.height() / 2.0, size.width() / 2.0, size.height() / 2.0}, 2))
        plate.cell(c);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    paintAtRest(image, plate);
    std::unique_ptr<mirn::ForestMapFrame> view;
    // Each pass of the run starts from a fresh view, as an opening of the map does.
    mirn::bench::timeGrowthRunFrames(
        state, clock.runLength(), [&view] { view = std::make_unique<mirn::ForestMapFrame>(); },
        [&](double elapsed) {
            QPainter p(&image);
            mirn::ForestMapFrame::Input input;
            input.size = QSizeF(size);
            input.plate = &plate;
            input.growth = mirn::ForestClockReading{clock, elapsed};
            view->paint(p, input);
        });
}
BENCHMARK(BM_LongLogGrowthFrames1440x900)->Iterations(480)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
