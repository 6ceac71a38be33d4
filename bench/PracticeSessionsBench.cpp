// A practices store whose log has grown to 50,000 sessions over four practices: read back whole, as
// a launch reads it, and one more session logged into it. Target: well under 50 ms each.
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

// Four practices over a log of 50,000 sessions, written straight into the file.
std::vector<Habit> fillFiftyThousandSessions(test::PracticeStoreFixture& fixture, HabitStore& store)
{
    std::vector<Habit> practices;
    for (int i = 0; i < 4; ++i) {
        practices.push_back(test::makePractice(QStringLiteral("Practice %1").arg(i), fixture.clock.now() - 400 * 86400.0));
        store.save(practices.back());
    }
    store.dbQueue()->write([&](platform::SqliteConnection& db) {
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
    return practices;
}

void BM_PracticesLoadWithFiftyThousandSessions(benchmark::State& state)
{
    practiceSessionsApplication();
    test::PracticeStoreFixture fixture;
    std::unique_ptr<HabitStore> store = fixture.open();
    fillFiftyThousandSessions(fixture, *store);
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

// What the main thread spends when a person logs one more session into that log (the sheet, the
// practice timer): the write and the publish of the lists the screens read.
void BM_PracticeSessionLoggedIntoFiftyThousand(benchmark::State& state)
{
    practiceSessionsApplication();
    test::PracticeStoreFixture fixture;
    std::unique_ptr<HabitStore> store = fixture.open();
    const std::vector<Habit> practices = fillFiftyThousandSessions(fixture, *store);
    store->reload();
    int logged = 0;
    for (auto _ : state) {
        const HabitSession session{QUuid::createUuid(), practices[static_cast<size_t>(logged % 4)].id,
                                   fixture.clock.now() - logged * 77.0, 1200.0, std::nullopt};
        benchmark::DoNotOptimize(store->logSession(session, true));
        ++logged;
    }
    state.counters["sessions"] = static_cast<double>(50000 + logged);
}
BENCHMARK(BM_PracticeSessionLoggedIntoFiftyThousand)->Unit(benchmark::kMillisecond);

}  // namespace
