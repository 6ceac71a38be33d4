// The Study screen's forest band: one frame of a mature forest (8 practices, 2,000 hours) painted
// from composed cells as the band paints it: paper, the plate's washes and strokes and grain (kept
// as one picture while nothing changes), and the dark veil.
// Target: under 8 ms a frame (Release, one core).
#include "OffscreenGuiApplication.h"
#include "forest/ForestFixtures.h"
#include "forest/ForestPlateWarmer.h"
#include "forest/InkFlowGrowth.h"
#include "forest/InkPlate.h"
#include "platform/DatabaseQueue.h"
#include "platform/Json.h"
#include "platform/SqliteConnection.h"
#include "practices/HabitStore.h"
#include "practices/PracticeStoreFixture.h"
#include "ui/study/ForestVignetteModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

// The mature forest in a practices store of its own, written in one go.
struct MatureStudy {
    mirn::test::PracticeStoreFixture files;
    std::unique_ptr<mirn::HabitStore> store = files.open();

    MatureStudy() {
        const std::vector<mirn::Habit> practices = mirn::test::matureForest();
        for (const mirn::Habit& practice : practices)
            store->save(practice);
        store->dbQueue()->write([&](mirn::platform::SqliteConnection& db) {
            for (const mirn::Habit& practice : practices)
                for (const mirn::HabitSession& s : practice.practiceLog) {
                    mirn::platform::SqliteStatement insert = db.prepare(
                        QStringLiteral("INSERT INTO habit_sessions (id, habitId, startedAt, duration, note) VALUES (?, ?, ?, ?, NULL)"));
                    insert.bind(1, mirn::platform::json::uuidText(s.id));
                    insert.bind(2, mirn::platform::json::uuidText(s.habitId));
                    insert.bind(3, mirn::platform::databaseDateText(s.startedAt));
                    insert.bind(4, s.duration);
                    insert.run();
                }
        });
        store->reload();
    }
};

// A band of the mature forest, `width` wide, with every cell it shows composed.
struct WarmBand {
    explicit WarmBand(int width) : model(*study.store), size(width, 288), image(size, QImage::Format_ARGB32_Premultiplied) {
        model.setBandSize(QSizeF(size));
        model.rebuild();
        while (model.warmer().pumpStep()) {
        }
    }
    MatureStudy study;
    mirn::ForestVignetteModel model;
    QSize size;
    QImage image;
};

void paintBand(benchmark::State& state, bool dark) {
    mirn::bench::offscreenGuiApplication();
    // Every cell the band shows is composed before the frames are timed.
    WarmBand band(static_cast<int>(state.range(0)));
    auto& [study, model, size, image] = band;
    // The first frame paints the picture the later frames blit.
    QElapsedTimer first;
    first.start();
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        model.drawBand(painter, QSizeF(size), dark, {});
    }
    state.counters["firstFrameMs"] = static_cast<double>(first.nsecsElapsed()) / 1e6;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        model.drawBand(painter, QSizeF(size), dark, {});
    }
    state.counters["zoom"] = model.viewTransform(nullptr, QSizeF(size)).zoom;
}

void BM_PaintVignetteLight(benchmark::State& state) { paintBand(state, false); }
void BM_PaintVignetteDark(benchmark::State& state) { paintBand(state, true); }
BENCHMARK(BM_PaintVignetteLight)->Arg(900)->Arg(1532)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintVignetteDark)->Arg(900)->Unit(benchmark::kMillisecond);

// A frame right after the warmer composed more cells: the whole picture is painted again.
void BM_RepaintVignettePicture(benchmark::State& state) {
    mirn::bench::offscreenGuiApplication();
    WarmBand band(static_cast<int>(state.range(0)));
    auto& [study, model, size, image] = band;
    for (auto _ : state) {
        model.releasePicture();
        QPainter painter(&image);
        model.drawBand(painter, QSizeF(size), false, {});
    }
}
BENCHMARK(BM_RepaintVignettePicture)->Arg(900)->Arg(1532)->Unit(benchmark::kMillisecond);

// A frame in the middle of a growth run of each practice's newest session: painted afresh with the
// reveals every frame, as the band does while a run plays.
void BM_PaintVignetteGrowthFrame(benchmark::State& state) {
    mirn::bench::offscreenGuiApplication();
    WarmBand band(static_cast<int>(state.range(0)));
    auto& [study, model, size, image] = band;
    std::vector<mirn::HabitSession> fresh;
    for (const mirn::Habit& practice : model.allPractices())
        fresh.push_back(practice.practiceLog.back());
    const mirn::ForestLifecycleClock clock = mirn::InkFlowGrowth::build(fresh, *model.warmer().plate(), false);
    const mirn::ForestClockReading midRun{clock, clock.runLength() / 2.0};
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        model.drawBand(painter, QSizeF(size), false, {}, midRun);
    }
    state.counters["runSeconds"] = clock.runLength();
}
BENCHMARK(BM_PaintVignetteGrowthFrame)->Arg(900)->Arg(1532)->Unit(benchmark::kMillisecond);

}  // namespace
