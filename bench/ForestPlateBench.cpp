// The forest's ink plate: composing one 220-point cell of a mature forest (8 practices, 2,000 hours),
// and painting a 1440 × 900 view of it from warm cells. Target: under 8 ms a frame.
#include "OffscreenGuiApplication.h"
#include "forest/ForestFixtures.h"
#include "forest/ForestMap.h"
#include "forest/ForestMiniatures.h"
#include "forest/ForestRenderer.h"
#include "forest/ForestTileCache.h"
#include "forest/FrontierField.h"
#include "forest/InkPlate.h"
#include "forest/PlateFixtures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

std::unique_ptr<mirn::InkPlate> forestBenchPlate(const mirn::ForestMap& map) {
    return std::make_unique<mirn::InkPlate>(map, mirn::FrontierField(map.branches, map.seed, {0, 0}, 40, 90, 170, 0), map.seed, 4096,
                                            mirn::ForestMaturity::Pace::fixed, 172, 0.0, mirn::test::sketchBuilders());
}

// The mature forest's plate seen in a 1440 × 900 view centred on the clearing at scale 1, with the
// view's cells composed ahead, as the forest views hold it between frames.
struct WarmPlateView {
    WarmPlateView() : map(mirn::ForestMap::build(mirn::test::matureForest(), 0xC0FFEE, {})), plate(forestBenchPlate(map)) {
        toView.translate(size.width() / 2.0, size.height() / 2.0);
        const QRectF visible = toView.inverted().mapRect(QRectF(QPointF(0, 0), size));
        rect = {visible.left(), visible.top(), visible.right(), visible.bottom()};
        cells = mirn::ForestRenderer::cells(rect, 1);
        for (const auto& c : cells)
            plate->cell(c);
    }

    QGuiApplication& app = mirn::bench::offscreenGuiApplication();
    const mirn::ForestMap map;
    std::unique_ptr<mirn::InkPlate> plate;
    const QSize size{1440, 900};
    QTransform toView;
    mirn::ForestRect rect{};
    std::vector<mirn::CellCoord> cells;
    QImage image{size, QImage::Format_ARGB32_Premultiplied};
};

void BM_ComposeOneCell(benchmark::State& state) {
    const mirn::ForestMap map = mirn::ForestMap::build(mirn::test::matureForest(), 0xC0FFEE, {});
    auto plate = forestBenchPlate(map);
    // A cell the trails cross near the clearing: trails, marks, ground and beds all take part.
    const mirn::CellCoord cell{0, -1};
    std::size_t ops = 0;
    for (auto _ : state) {
        mirn::PlateCell composed = plate->compose(cell);
        ops = composed.inkOps.size() + composed.washOps.size();
        benchmark::DoNotOptimize(composed);
    }
    state.counters["ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_ComposeOneCell)->Unit(benchmark::kMillisecond);

// Every wash and stroke of the view replayed each frame, for comparison with the tiles below.
void BM_ReplayOpsOfView1440x900(benchmark::State& state) {
    WarmPlateView view;
    const double scale = 1.0;
    std::size_t drawn = 0;
    for (auto _ : state) {
        QPainter p(&view.image);
        p.setRenderHint(QPainter::Antialiasing);
        mirn::ForestRenderer::drawPaper(p, false, view.size);
        const auto ops = mirn::ForestRenderer::visibleOps(view.cells, mirn::ForestRenderer::detailLevel(scale), false, *view.plate,
                                                          view.rect, scale);
        p.save();
        p.setTransform(view.toView);
        mirn::ForestRenderer::drawOps(ops, p, false, {}, view.plate->season());
        p.restore();
        mirn::ForestRenderer::drawGrain(p, false, view.size);
        drawn = ops.washes.size() + ops.inks.size();
    }
    state.counters["ops"] = static_cast<double>(drawn);
}
BENCHMARK(BM_ReplayOpsOfView1440x900)->Unit(benchmark::kMillisecond);

// The two halves of the replay on their own: the washes, then the strokes (whole strokes come
// from their pictures once the first frame has made them).
void replayOnly(benchmark::State& state, bool washes) {
    WarmPlateView view;
    auto ops = mirn::ForestRenderer::visibleOps(view.cells, 1, false, *view.plate, view.rect, 1.0);
    if (washes)
        ops.inks.clear();
    else
        ops.washes.clear();
    for (auto _ : state) {
        QPainter p(&view.image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setTransform(view.toView);
        mirn::ForestRenderer::drawOps(ops, p, false, {}, view.plate->season());
    }
    state.counters["ops"] = static_cast<double>(ops.washes.size() + ops.inks.size());
}
void BM_ReplayWashesOfView1440x900(benchmark::State& state) { replayOnly(state, true); }
void BM_ReplayStrokesOfView1440x900(benchmark::State& state) { replayOnly(state, false); }
BENCHMARK(BM_ReplayWashesOfView1440x900)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplayStrokesOfView1440x900)->Unit(benchmark::kMillisecond);

// A frame as the forest views paint it: paper, the view's cell tiles, grain. The tiles are made on
// the first frame and reused after.
void BM_PaintWarmView1440x900(benchmark::State& state) {
    WarmPlateView view;
    mirn::ForestTileCache tiles;
    auto frame = [&] {
        QPainter p(&view.image);
        mirn::ForestRenderer::drawPaper(p, false, view.size);
        p.save();
        p.setTransform(view.toView);
        tiles.paint(p, *view.plate, view.rect, 1.0, false, {});
        p.restore();
        mirn::ForestRenderer::drawGrain(p, false, view.size);
    };
    frame();
    for (auto _ : state)
        frame();
    state.counters["tiles"] = static_cast<double>(tiles.size());
}
BENCHMARK(BM_PaintWarmView1440x900)->Unit(benchmark::kMillisecond);

void BM_FirstFrameMakesTiles1440x900(benchmark::State& state) {
    WarmPlateView view;
    for (auto _ : state) {
        mirn::ForestTileCache tiles;
        QPainter p(&view.image);
        p.setTransform(view.toView);
        tiles.paint(p, *view.plate, view.rect, 1.0, false, {});
    }
}
BENCHMARK(BM_FirstFrameMakesTiles1440x900)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The same cell drawn with the forest's own miniatures instead of the stand-in sketches.
void BM_ComposeOneCellWithMiniatures(benchmark::State& state) {
    const mirn::ForestMap map = mirn::ForestMap::build(mirn::test::matureForest(), 0xC0FFEE, {});
    mirn::InkPlate plate(map, mirn::FrontierField(map.branches, map.seed, {0, 0}, 40, 90, 170, 0), map.seed, 4096,
                         mirn::ForestMaturity::Pace::fixed, 172, 0.0, mirn::ForestMiniatures::builders());
    const mirn::CellCoord cell{0, -1};
    std::size_t ops = 0;
    for (auto _ : state) {
        mirn::PlateCell composed = plate.compose(cell);
        ops = composed.inkOps.size() + composed.washOps.size();
        benchmark::DoNotOptimize(composed);
    }
    state.counters["ops"] = static_cast<double>(ops);
}
BENCHMARK(BM_ComposeOneCellWithMiniatures)->Unit(benchmark::kMillisecond);

}  // namespace
