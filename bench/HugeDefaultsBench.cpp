// A preference change over a preferences file far larger than any Mirn writes: a valid 50 MB file (an
// unknown key holding a long text), as another program or a damaged disk may leave one. The figures
// are the main thread's: "openMs" the launch's open of the suite, and the time per preference change
// (the counter "longestChangeMs" the longest of the round; target: never near the 100 ms a stall of
// the window may last). A second case holds a large suite Mirn could still have written (12 MB), so
// that the cost of a change is seen apart from the file's size.
#include "platform/DefaultsStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using mirn::platform::DefaultsStore;

QCoreApplication& hugeDefaultsApplication()
{
    static int argc = 1;
    static char name[] = "bench_HugeDefaultsBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

QVariantMap suiteWithText(qsizetype bytes)
{
    QVariantMap values;
    values.insert(QStringLiteral("mirn.hasCompletedOnboarding"), true);
    values.insert(QStringLiteral("mirn.wakeHour"), qlonglong(7));
    values.insert(QStringLiteral("someone.else.notes"), QString(bytes, QLatin1Char('n')));
    return values;
}

// Ten changes of a preference, each timed on the main thread, and the writes let finish outside the time.
void changePreferences(benchmark::State& state, DefaultsStore& store, double& longest)
{
    qlonglong hour = 5;
    for (int change = 0; change < 10; ++change) {
        QElapsedTimer timer;
        timer.start();
        store.setInteger(QStringLiteral("mirn.wakeHour"), ++hour);
        longest = std::max(longest, static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    state.PauseTiming();
    store.saveUnsavedChanges();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void BM_PreferenceChangeOverA50MBFile(benchmark::State& state)
{
    hugeDefaultsApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("co.quorix.Mirn.json"));
    const QByteArray huge = DefaultsStore::encodeSuite(suiteWithText(50 * 1024 * 1024));
    double openMs = 0.0;
    double longest = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const QString& name : QDir(folder.path()).entryList(QDir::Files))
            QFile::remove(folder.filePath(name));
        {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(huge);
        }
        state.ResumeTiming();
        QElapsedTimer opening;
        opening.start();
        DefaultsStore store(QStringLiteral("co.quorix.Mirn"), path);
        openMs = std::max(openMs, static_cast<double>(opening.nsecsElapsed()) / 1e6);
        changePreferences(state, store, longest);
    }
    state.counters["openMs"] = openMs;
    state.counters["longestChangeMs"] = longest;
}
BENCHMARK(BM_PreferenceChangeOverA50MBFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PreferenceChangeOverA12MBSuite(benchmark::State& state)
{
    hugeDefaultsApplication();
    QTemporaryDir folder;
    DefaultsStore store(QStringLiteral("co.quorix.Mirn"), folder.filePath(QStringLiteral("co.quorix.Mirn.json")));
    const QVariantMap values = suiteWithText(12 * 1024 * 1024);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        store.set(it.key(), it.value());
    store.saveUnsavedChanges();
    double longest = 0.0;
    for (auto _ : state)
        changePreferences(state, store, longest);
    state.counters["longestChangeMs"] = longest;
    state.counters["perChange"] = benchmark::Counter(10.0 * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreferenceChangeOverA12MBSuite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
