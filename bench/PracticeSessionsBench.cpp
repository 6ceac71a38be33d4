// A practices store whose log has grown to 50,000 sessions over four practices, read back whole as a
// launch and every logged session reads it. Target: well under 50 ms a load.
#include "../tests/practices/PracticeStoreFixture.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

using namespace mirn;

QCoreApplication& practiceSessionsApplication()
{
    static int argc = 1;
    static char name[] = "bench_PracticeSessionsBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

void BM_PracticesLoadWithFiftyThousandSessions(benchmark::State& state)
{
    practiceSessionsApplication();
    test::PracticeStoreFixture fixture;
    std::unique_ptr<HabitStore> store = fixture.open();
    std::vector<Habit> practices;
    for (int i = 0; i < 4; ++i) {
        practices.push_back(test::makePractice(QStringLiteral("Practice %1").arg(i), fixture.clock.now() - 400 * 86400.0));
        store->save(practices.back());
    }
    store->dbQueue()->write([&](platform::SqliteConnection& db) {
        for (int i = 0; i < 50000; ++i) {
            HabitSession session{QUuid::createUuid(), practices[static_cast<size_t>(i % 4)].id,
                                 fixture.clock.now() - i * 600.123, 1500.0, std::nullopt};
            const HabitSessionRow row = HabitSessionRow::from(session);
            platform::SqliteStatement insert = db.prepare(
                QStringLiteral("INSERT INTO habit_sessions (id, habitId, startedAt, duration, note) VALUES (?, ?, ?, ?, NULL)"));
            insert.bind(1, row.id);
            insert.bind(2, row.habitId);
            insert.bind(3, platform::databaseDateText(row.startedAt));
            insert.bind(4, row.duration);
            insert.run();
        }
    });
    std::size_t sessions = 0;
    for (auto _ : state) {
        const std::optional<std::vector<Habit>> loaded = store->loadAll();
        sessions = 0;
        for (const Habit& practice : loaded.value_or(std::vector<Habit>{}))
            sessions += practice.practiceLog.size();
        benchmark::DoNotOptimize(sessions);
    }
    state.counters["sessions"] = static_cast<double>(sessions);
}
BENCHMARK(BM_PracticesLoadWithFiftyThousandSessions)->Unit(benchmark::kMillisecond);

}  // namespace
