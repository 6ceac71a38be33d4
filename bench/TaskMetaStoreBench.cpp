// Object store figures with 10,000 task records in a file store: a fetch by reminder identifier
// (target: under 20 µs) and a save of 100 changed records (target: under 5 ms). The task list reads
// its records a page of 1,000 a turn (readOnePageFirstTime, the longest such turn) rather than the
// whole table in one (fetchWholeTableFirstTime); a turn of the main thread has 100 ms at most.
#include "model/MirnSchemaV7.h"
#include "model/TaskMeta.h"
#include "platform/ModelContainer.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

using mirn::TaskMeta;
using mirn::platform::ModelConfiguration;
using mirn::platform::ModelContainer;

constexpr int kRecords = 10000;

QString reminderId(int i)
{
    return QStringLiteral("x-apple-reminder://%1-4F2A-9C1E-%2").arg(i, 8, 10, QLatin1Char('0')).arg(i * 7919 % 100000);
}

std::shared_ptr<ModelContainer> openStore(const QString& path)
{
    return ModelContainer::open(mirn::MirnSchemaV7::schema(), ModelConfiguration{path});
}

std::shared_ptr<TaskMeta> newMeta(int i)
{
    auto meta = std::make_shared<TaskMeta>(reminderId(i), 1800.0, false, QString());
    meta->setCachedTitle(QStringLiteral("Task number %1").arg(i));
    meta->setSourceListID(QStringLiteral("list-%1").arg(i % 12));
    meta->setCognitiveLoad(0.1 * (i % 10));
    meta->setCompletionHistory({1500.0, 1900.0});
    return meta;
}

// One file store with the records, made once for the process.
const QString& filledStorePath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("default.store"));
        auto container = openStore(file);
        auto& context = container->mainContext();
        for (int i = 0; i < kRecords; ++i)
            context.insert(newMeta(i));
        context.save();
        container->checkpoint();
        return file;
    }();
    return path;
}

void insertTenThousand(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir folder;
        auto container = openStore(folder.filePath(QStringLiteral("default.store")));
        auto& context = container->mainContext();
        state.ResumeTiming();
        for (int i = 0; i < kRecords; ++i)
            context.insert(newMeta(i));
        context.save();
        state.PauseTiming();
        container->close();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(insertTenThousand)->Unit(benchmark::kMillisecond)->Iterations(3);

// Each record fetched for the first time in a freshly opened store: read and materialised.
void fetchByReminderIdFirstTime(benchmark::State& state)
{
    const QString path = filledStorePath();
    std::shared_ptr<ModelContainer> container;
    int next = kRecords;
    for (auto _ : state) {
        if (next == kRecords) {
            state.PauseTiming();
            container = openStore(path);
            next = 0;
            state.ResumeTiming();
        }
        auto found = container->mainContext().fetch<TaskMeta>({TaskMeta::Keys::reminderID == reminderId(next++)});
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(fetchByReminderIdFirstTime)->Unit(benchmark::kMicrosecond);

// Records already in memory: the lookup still goes to the file, the instance is reused.
void fetchByReminderIdAgain(benchmark::State& state)
{
    auto container = openStore(filledStorePath());
    auto& context = container->mainContext();
    for (int i = 0; i < kRecords; ++i)
        context.fetch<TaskMeta>({TaskMeta::Keys::reminderID == reminderId(i)});
    int next = 0;
    for (auto _ : state) {
        auto found = context.fetch<TaskMeta>({TaskMeta::Keys::reminderID == reminderId(next)});
        benchmark::DoNotOptimize(found);
        next = (next + 1) % kRecords;
    }
}
BENCHMARK(fetchByReminderIdAgain)->Unit(benchmark::kMicrosecond);

// The whole table read into a freshly opened store's context in one call, as the task list did.
void fetchWholeTableFirstTime(benchmark::State& state)
{
    const QString path = filledStorePath();
    for (auto _ : state) {
        state.PauseTiming();
        auto container = openStore(path);
        state.ResumeTiming();
        auto all = container->mainContext().fetch<TaskMeta>();
        benchmark::DoNotOptimize(all);
        state.PauseTiming();
        all.clear();
        container.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(fetchWholeTableFirstTime)->Unit(benchmark::kMillisecond);

// One page of 1,000 records read into a freshly opened store's context, from the middle of the table.
void readOnePageFirstTime(benchmark::State& state)
{
    const QString path = filledStorePath();
    for (auto _ : state) {
        state.PauseTiming();
        auto container = openStore(path);
        auto& context = container->mainContext();
        const std::optional<qint64> middle = context.fetchPage<TaskMeta>(std::nullopt, kRecords / 2).next;
        state.ResumeTiming();
        auto page = context.fetchPage<TaskMeta>(middle, 1000);
        benchmark::DoNotOptimize(page);
        state.PauseTiming();
        page.records.clear();
        container.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(readOnePageFirstTime)->Unit(benchmark::kMillisecond);

// Changes two fields on each of 100 records and saves them in one transaction.
void saveHundredChanged(benchmark::State& state)
{
    auto container = openStore(filledStorePath());
    auto& context = container->mainContext();
    const auto all = context.fetch<TaskMeta>();
    std::size_t offset = 0;
    double logged = 0;
    for (auto _ : state) {
        logged += 1;
        for (std::size_t i = 0; i < 100; ++i) {
            const auto& meta = all[(offset + i) % all.size()];
            meta->setLoggedSeconds(logged);
            meta->setCachedTitle(QStringLiteral("Renamed %1").arg(logged));
        }
        context.save();
        offset += 100;
    }
}
BENCHMARK(saveHundredChanged)->Unit(benchmark::kMillisecond);

}  // namespace
