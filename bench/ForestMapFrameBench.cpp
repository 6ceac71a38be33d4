// A frame of the full forest map at 1440 × 900 while it pans across a mature forest (8 practices,
// 2,000 hours), at zoom 1 and at zoom 4: paper, the plate's tiles (made as new cells come into view),
// the labels kept clear of the features, grain. Every cell the pan crosses is composed beforehand, as
// the warmer does ahead of the camera; the tiles of cells coming into view are made in the frames that
// first show them. Target: under 12 ms a frame.
#include "forest/ForestFixtures.h"
#include "forest/ForestMap.h"
#include "forest/ForestMapFrame.h"
#include "forest/ForestMiniatures.h"
#include "forest/ForestRenderer.h"
#include "forest/FrontierField.h"
#include "forest/InkPlate.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

QGuiApplication& forestMapBenchApp() {
    static int argc = 1;
    static char name[] = "mirn_bench";
    static char* argv[] = {name, nullptr};
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static QGuiApplication* const app = new QGuiApplication(argc, argv);
    return *app;
}

void BM_ForestMapPanFrame1440x900(benchmark::State& state) {
    forestMapBenchApp();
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
        for (const auto& c : mirn::ForestRenderer::cells({x, y, x + size.width() / zoom, y + size.height() / zoom}, 1))
            plate.cell(c);
    }
    const std::set<std::uint64_t> fresh;
    mirn::ForestMapFrame frame;
    QImage image(size.toSize(), QImage::Format_ARGB32_Premultiplied);
    int n = 0;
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
    };
    // The map's first frame makes the tiles of the whole view; the pan then makes only those coming in.
    paintFrame();
    double worst = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        paintFrame();
        worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["tiles"] = static_cast<double>(frame.tileCount());
    // The frames that make a new column of tiles stand out from the mean.
    state.counters["worstFrameMs"] = worst;
}
BENCHMARK(BM_ForestMapPanFrame1440x900)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
