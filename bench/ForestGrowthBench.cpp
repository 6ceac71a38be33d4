// The growth clock on a mature forest (8 practices, 2,000 hours) with each practice's newest session
// as new growth: building the run's growth, and a 1440 × 900 frame at zoom 1 in the middle of the run,
// where the cells near the new growth are painted live with their reveals and the rest from tiles.
#include "OffscreenGuiApplication.h"
#include "forest/ForestFixtures.h"
#include "forest/ForestLifecycleClock.h"
#include "forest/ForestMap.h"
#include "forest/ForestRenderer.h"
#include "forest/ForestTileCache.h"
#include "forest/FrontierField.h"
#include "forest/InkFlowGrowth.h"
#include "forest/InkPlate.h"
#include "forest/PlateFixtures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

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
