// Frames of the full forest map at 1440 × 900 while it pans across a mature forest (8 practices,
// 2,000 hours), at zoom 1 and at zoom 4: paper, the plate's tiles, the labels kept clear of the
// features, grain. Every cell the pan crosses is composed beforehand, as the warmer does ahead of the
// camera. Frames come every 1/60 s, as on screen, so tiles made between frames are ready when the pan
// reaches them. Target: a mean under 12 ms and no frame over 33 ms (two frames at 60 Hz).
//
// Time is the wall time of one frame's paint; the counters give its spread (p95, max), the main
// thread's CPU time, the first frame of a fresh view (and of the program, cold) and how long the view
// took to show every tile (settledMs).
#include "forest/ForestFixtures.h"
#include "forest/ForestMap.h"
#include "forest/ForestMapFrame.h"
#include "forest/ForestMiniatures.h"
#include "forest/ForestPlateWarmer.h"
#include "forest/ForestRenderer.h"
#include "forest/FrontierField.h"
#include "forest/InkPlate.h"
#include "OffscreenGuiApplication.h"
#include "ThreadCpuTime.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <vector>

namespace {

using mirn::bench::threadCpuMs;

using BenchClock = std::chrono::steady_clock;
double msSince(BenchClock::time_point start) { return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count(); }

void BM_ForestMapPanFrame1440x900(benchmark::State& state) {
    mirn::bench::offscreenGuiApplication();
    const double zoom = static_cast<double>(state.range(0));
    const mirn::ForestMap map = mirn::ForestMap::build(mirn::test::matureForest(), 0xC0FFEE, {});
    mirn::InkPlate plate(map, mirn::FrontierField(map.branches, map.seed, {0, 0}, 40, 90, 170, 0), map.seed, 4096,
                         mirn::ForestMaturity::Pace::fixed, 172, 0.0, mirn::ForestMiniatures::builders());
    std::map<QUuid, QString> labels;
    for (const auto& practice : mirn::test::matureForest())
        labels.emplace(practice.id, practice.name);
    const QSizeF size(1440, 900);
    // Eight points a frame to the left and back, across about 1,400 view points.
    const double speed = 8.0;
    const int framesEachWay = 176;
    auto panAt = [&](int frame) {
        const int k = frame % (2 * framesEachWay);
        return QPointF(-speed * (k < framesEachWay ? k : 2 * framesEachWay - k), 0.0);
    };
    for (int f = 0; f < 2 * framesEachWay; f += 8) {
        const QPointF pan = panAt(f);
        const double x = -(size.width() / 2.0 + pan.x()) / zoom;
        const double y = -(size.height() / 2.0 + pan.y()) / zoom;
        for (const auto& c : mirn::ForestRenderer::cells({x, y, x + size.width() / zoom, y + size.height() / zoom},
                                                         mirn::ForestPlateWarmer::marginFor(mirn::ForestMaturity::Pace::fixed)))
            plate.cell(c);
    }
    const std::set<std::uint64_t> fresh;
    mirn::ForestMapFrame frame;
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    int n = 0;
    int placeholders = 0;
    auto paintFrame = [&] {
        QPainter painter(&image);
        mirn::ForestMapFrame::Input input;
        input.size = size;
        input.pan = panAt(n++);
        input.zoom = zoom;
        input.plate = &plate;
        input.fresh = &fresh;
        input.map = &map;
        input.labels = &labels;
        frame.paint(painter, input);
        placeholders += frame.lastPlaceholders();
    };
    constexpr auto framePeriod = std::chrono::microseconds(16'667);
    // The first frame the program paints at this zoom loads and tints the wash stamps and loads the
    // grain and the label fonts; a map opened later finds them ready (the Study screen's forest has
    // drawn by then). Both are reported.
    double coldFirstMs = 0.0;
    {
        mirn::ForestMapFrame cold;
        QPainter painter(&image);
        mirn::ForestMapFrame::Input input;
        input.size = size;
        input.pan = panAt(0);
        input.zoom = zoom;
        input.plate = &plate;
        input.fresh = &fresh;
        input.map = &map;
        input.labels = &labels;
        const auto start = BenchClock::now();
        cold.paint(painter, input);
        coldFirstMs = msSince(start);
        cold.waitForTiles();
    }
    // A fresh view: its first frame, then frames on the spot until every tile of it shows.
    const auto opened = BenchClock::now();
    double cpu = threadCpuMs();
    paintFrame();
    const double firstMs = msSince(opened);
    const double firstCpuMs = threadCpuMs() - cpu;
    n = 0;
    for (int i = 0; i < 600 && frame.lastPlaceholders() > 0; ++i) {
        std::this_thread::sleep_until(opened + (i + 1) * framePeriod);
        paintFrame();
        n = 0;
    }
    const double settledMs = msSince(opened);
    placeholders = 0;

    std::vector<double> wall;
    std::vector<double> cpuMs;
    auto next = BenchClock::now();
    for (auto _ : state) {
        next += framePeriod;
        const auto start = BenchClock::now();
        cpu = threadCpuMs();
        paintFrame();
        const double ms = msSince(start);
        cpuMs.push_back(threadCpuMs() - cpu);
        wall.push_back(ms);
        state.SetIterationTime(ms / 1e3);
        // The rest of the frame's 1/60 s belongs to the event loop (and the tile makers).
        std::this_thread::sleep_until(std::max(next, BenchClock::now()));
    }
    auto quantile = [](std::vector<double> v, double q) {
        if (v.empty())
            return 0.0;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, static_cast<std::size_t>(q * static_cast<double>(v.size())))];
    };
    state.counters["p95Ms"] = quantile(wall, 0.95);
    state.counters["maxMs"] = quantile(wall, 1.0);
    state.counters["cpuMeanMs"] = wall.empty() ? 0.0 : [&] {
        double s = 0.0;
        for (double v : cpuMs)
            s += v;
        return s / static_cast<double>(cpuMs.size());
    }();
    state.counters["cpuP95Ms"] = quantile(cpuMs, 0.95);
    state.counters["cpuMaxMs"] = quantile(cpuMs, 1.0);
    state.counters["firstMs"] = firstMs;
    state.counters["firstCpuMs"] = firstCpuMs;
    state.counters["coldFirstMs"] = coldFirstMs;
    state.counters["settledMs"] = settledMs;
    // Tiles drawn from their low-resolution stand-in (or left paper) per frame while panning.
    state.counters["placeholders"] = static_cast<double>(placeholders) / std::max<double>(1.0, static_cast<double>(wall.size()));
}
// Two sweeps of the pan, left and back twice.
BENCHMARK(BM_ForestMapPanFrame1440x900)->Arg(1)->Arg(4)->Iterations(704)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
