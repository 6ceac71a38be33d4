// The Study screen's forest band: one frame of a mature forest (8 practices, 2,000 hours) painted
// from composed cells as the band paints it: paper, the plate's washes and strokes and grain (kept
// as one picture while nothing changes), and the dark veil.
// Target: under 8 ms a frame (Release, one core).
#include "OffscreenGuiApplication.h"
#include "ThreadCpuTime.h"
#include "forest/ForestFixtures.h"
#include "forest/ForestPlateWarmer.h"
#include "forest/ForestStrokeSpriteCache.h"
#include "forest/ForestWashSpriteCache.h"
#include "forest/InkFlowGrowth.h"
#include "forest/InkPlate.h"
#include "platform/DatabaseQueue.h"
#include "platform/Json.h"
#include "platform/SqliteConnection.h"
#include "practices/HabitStore.h"
#include "practices/PracticeStoreFixture.h"
#include "ui/study/ForestVignetteModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <memory>
#include <thread>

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
    // As the band is first shown: no sprite made yet.
    mirn::ForestWashSpriteCache::shared().clear();
    mirn::ForestStrokeSpriteCache::shared().clear();
    auto frame = [&] {
        const double start = mirn::bench::threadCpuMs();
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        model.drawBand(painter, QSizeF(size), dark, {});
        return mirn::bench::threadCpuMs() - start;
    };
    // The first frame hands the picture to the workers and shows paper; the frame after it lands lays
    // it, as the later frames do. Both on the main thread's processor time.
    state.counters["firstFrameCpuMs"] = frame();
    while (model.isPreparingPicture()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
    }
    state.counters["pictureFrameCpuMs"] = frame();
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

// A frame right after the warmer composed more cells: the main thread's share of painting the whole
// picture again (its operations gathered and handed to a worker), with the last picture laid meanwhile.
void BM_RepaintVignettePicture(benchmark::State& state) {
    mirn::bench::offscreenGuiApplication();
    WarmBand band(static_cast<int>(state.range(0)));
    auto& [study, model, size, image] = band;
    for (auto _ : state) {
        model.releasePicture();
        {
            QPainter painter(&image);
            model.drawBand(painter, QSizeF(size), false, {});
        }
        state.PauseTiming();
        while (model.isPreparingPicture()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            QCoreApplication::processEvents();
        }
        state.ResumeTiming();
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

// Four practices over a log of 50,000 sessions, in a store of its own.
struct LongLogStudy {
    mirn::test::PracticeStoreFixture files;
    std::unique_ptr<mirn::HabitStore> store = files.open();

    LongLogStudy() {
        std::vector<mirn::Habit> practices;
        for (int i = 0; i < 4; ++i) {
            practices.push_back(mirn::test::makePractice(QStringLiteral("Practice %1").arg(i), files.clock.now() - 400 * 86400.0));
            // Fixed identities: the world, and so what the band frames, is the same on every run.
            practices.back().id = mirn::test::forestUuid(200 + static_cast<std::uint32_t>(i));
            store->save(practices.back());
        }
        store->dbQueue()->write([&](mirn::platform::SqliteConnection& db) {
            for (int i = 0; i < 50000; ++i) {
                mirn::platform::SqliteStatement insert = db.prepare(
                    QStringLiteral("INSERT INTO habit_sessions (id, habitId, startedAt, duration, note) VALUES (?, ?, ?, ?, NULL)"));
                insert.bind(1, mirn::platform::json::uuidText(mirn::test::forestUuid(1'000'000 + static_cast<std::uint32_t>(i))));
                insert.bind(2, mirn::platform::json::uuidText(practices[static_cast<std::size_t>(i % 4)].id));
                insert.bind(3, mirn::platform::databaseDateText(files.clock.now() - i * 600.123));
                insert.bind(4, 1500.0);
                insert.run();
            }
        });
        store->reload();
    }
};

// What the main thread spends when the Study screen's band is shown again over a log of 50,000
// sessions: the refresh asked (its share before the worker) and each turn until the new map has
// landed. The longest turn is what a person waits for; target: well under the 50 ms stall mark.
void BM_VignetteRefreshOverFiftyThousandSessions(benchmark::State& state) {
    mirn::bench::offscreenGuiApplication();
    LongLogStudy study;
    mirn::ForestVignetteModel model(*study.store);
    model.setBandSize(QSizeF(1400, 288));
    double asked = 0;
    double longest = 0;
    QElapsedTimer timer;
    for (auto _ : state) {
        bool landed = false;
        timer.start();
        model.rebuild([&landed](std::vector<mirn::HabitSession>, mirn::ForestLifecycleClock) { landed = true; });
        double turn = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        asked += turn;
        longest = std::max(longest, turn);
        while (!landed) {
            state.PauseTiming();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            state.ResumeTiming();
            timer.start();
            QCoreApplication::processEvents();
            turn = static_cast<double>(timer.nsecsElapsed()) / 1e6;
            longest = std::max(longest, turn);
        }
    }
    state.counters["askedMs"] = asked / static_cast<double>(state.iterations());
    state.counters["longestTurnMs"] = longest;
}
BENCHMARK(BM_VignetteRefreshOverFiftyThousandSessions)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

namespace {

// The band shown for the first time over a log of 50,000 sessions: every session is new growth.
// Frames at 60 Hz through the run, each timed on the main thread's CPU clock; the longest is what a
// person sees as a stall.
void BM_VignetteGrowthFramesOverFiftyThousandSessions(benchmark::State& state) {
    mirn::bench::offscreenGuiApplication();
    LongLogStudy study;
    mirn::ForestVignetteModel model(*study.store);
    const QSize size(static_cast<int>(state.range(0)), 288);
    model.setBandSize(QSizeF(size));
    std::optional<mirn::ForestLifecycleClock> clock;
    model.rebuild([&clock](std::vector<mirn::HabitSession>, mirn::ForestLifecycleClock growth) { clock = std::move(growth); });
    while (!clock) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        QCoreApplication::processEvents();
    }
    while (model.warmer().pumpStep()) {
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    {
        // The band at rest before the run, as the screen shows it while the map lands: the stamps and
        // the grain are made by then.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        model.drawBand(painter, QSizeF(size), false, {});
    }
    mirn::bench::timeGrowthRunFrames(state, clock->runLength(), [] {}, [&](double elapsed) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        model.drawBand(painter, QSizeF(size), false, {}, mirn::ForestClockReading{*clock, elapsed});
    });
}
BENCHMARK(BM_VignetteGrowthFramesOverFiftyThousandSessions)->Arg(1532)->Iterations(480)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
