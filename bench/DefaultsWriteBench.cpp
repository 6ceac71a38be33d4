// Preference changes as the main thread makes them, each returning only once the change would outlive a
// killed process.
// - BM_DraftEveryKeyWritten / BM_DraftKeysHeld: a line typed into the quick-add line, key by key, as its
//   draft reaches the defaults file: a suite the size of a person's (the program's preferences, about
//   1.4 KB) in a file of its own, thirty keys. The figure is the main thread's time per key for the draft,
//   the longest of the round in the counter "longestKeyMs" (target: a key never near the 50 ms a stall of
//   the window may last, whatever the disk). EveryKeyWritten asks for a write of the whole file at each
//   key; KeysHeld changes the suite and writes the file once, when the typing pauses.
// - BM_PreferenceSet/<bytes>: a hundred changes of a preference over a suite file of 2.7 KB, 1 MB and
//   16 MB, with the event loop turning between them as the window's does, so that the writer rewrites
//   the file behind them. The figures are the main thread's time in a set, "meanSetUs" and the longest
//   "longestSetMs", and how many of "sets" took over a millisecond in "setsOver1ms" (target: well under
//   a millisecond, whatever the file's size).
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QFile>

#include <algorithm>

namespace {

using mirn::platform::DefaultsStore;

QCoreApplication& defaultsWriteApplication()
{
    static int argc = 1;
    static char name[] = "bench_DefaultsWriteBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// A suite like the program's: some forty keys of every kind.
void fillLikeAPersonsSuite(DefaultsStore& store)
{
    for (int i = 0; i < 14; ++i) {
        store.setBool(QStringLiteral("mirn.flag.%1").arg(i), i % 2 == 0);
        store.setInteger(QStringLiteral("mirn.count.%1").arg(i), i * 37);
        store.setString(QStringLiteral("mirn.choice.%1").arg(i), QStringLiteral("list-%1-4F2A-9C1E").arg(i));
    }
}

void typeLine(benchmark::State& state, bool held)
{
    defaultsWriteApplication();
    QTemporaryDir folder;
    mirn::platform::ManualClock clock;
    DefaultsStore store(QStringLiteral("co.quorix.Mirn"), folder.filePath(QStringLiteral("co.quorix.Mirn.json")));
    store.setRetryClock(clock);
    fillLikeAPersonsSuite(store);
    const QString line = QStringLiteral("renew passport before friday 3pm");
    const QString key = QStringLiteral("mirn.tasksQuickAddDraft.v1");
    double longest = 0.0;
    for (auto _ : state) {
        for (qsizetype typed = 1; typed <= 30; ++typed) {
            QElapsedTimer keyTime;
            keyTime.start();
            if (held)
                store.setHeld(key, line.left(typed));
            else
                store.setString(key, line.left(typed));
            longest = std::max(longest, static_cast<double>(keyTime.nsecsElapsed()) / 1e6);
        }
        // The pause after the line: the held draft is written, outside the keys' time.
        state.PauseTiming();
        clock.advance(DefaultsStore::kHeldWriteDelay);
        store.remove(key);
        state.ResumeTiming();
    }
    state.counters["longestKeyMs"] = longest;
    state.counters["perKey"] = benchmark::Counter(30.0 * static_cast<double>(state.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_DraftEveryKeyWritten(benchmark::State& state)
{
    typeLine(state, false);
}
BENCHMARK(BM_DraftEveryKeyWritten)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DraftKeysHeld(benchmark::State& state)
{
    typeLine(state, true);
}
BENCHMARK(BM_DraftKeysHeld)->Unit(benchmark::kMillisecond)->UseRealTime();

// The suite's file in `folder`, holding another program's notes of `bytes` characters.
QString suiteWithNotes(const QTemporaryDir& folder, qsizetype bytes)
{
    const QString path = folder.filePath(QStringLiteral("co.quorix.Mirn.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(DefaultsStore::encodeSuite({{QStringLiteral("someone.else.notes"), QString(bytes, QLatin1Char('n'))}}));
    return path;
}

void BM_PreferenceSet(benchmark::State& state)
{
    defaultsWriteApplication();
    QTemporaryDir folder;
    DefaultsStore store(QStringLiteral("co.quorix.Mirn"), suiteWithNotes(folder, state.range(0)));
    fillLikeAPersonsSuite(store);
    store.saveUnsavedChanges();
    double longest = 0.0;
    double total = 0.0;
    qint64 sets = 0;
    qint64 overAMillisecond = 0;
    qlonglong hour = 0;
    for (auto _ : state) {
        for (int change = 0; change < 100; ++change) {
            QElapsedTimer setTime;
            setTime.start();
            store.setInteger(QStringLiteral("mirn.awakeStartHour"), ++hour % 24);
            const double ms = static_cast<double>(setTime.nsecsElapsed()) / 1e6;
            longest = std::max(longest, ms);
            total += ms;
            ++sets;
            overAMillisecond += ms > 1.0 ? 1 : 0;
            // The window's turn between two changes, in which the writer's outcome comes back.
            QCoreApplication::processEvents();
        }
    }
    store.saveUnsavedChanges();
    state.counters["longestSetMs"] = longest;
    state.counters["meanSetUs"] = sets > 0 ? total * 1000.0 / static_cast<double>(sets) : 0.0;
    state.counters["setsOver1ms"] = static_cast<double>(overAMillisecond);
    state.counters["sets"] = static_cast<double>(sets);
}
BENCHMARK(BM_PreferenceSet)->Arg(2700)->Arg(1024 * 1024)->Arg(16 * 1000 * 1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The quit's last preferences write over a suite near the largest there may be, a moment after a few
// sets (the writer's write of the whole file under way): the time is the main thread's wait in the
// quit's call, "longestQuitMs" the longest of the round. Arg 1 times the whole file written at the quit instead, as the quit once did.
void BM_QuitsLastPreferencesWrite(benchmark::State& state)
{
    defaultsWriteApplication();
    QTemporaryDir folder;
    DefaultsStore store(QStringLiteral("co.quorix.Mirn"), suiteWithNotes(folder, 16 * 1000 * 1000));
    fillLikeAPersonsSuite(store);
    store.saveUnsavedChanges();
    const bool wholeFile = state.range(0) == 1;
    double longest = 0.0;
    qlonglong hour = 0;
    for (auto _ : state) {
        for (int change = 0; change < 10; ++change) {
            store.setInteger(QStringLiteral("mirn.awakeStartHour"), ++hour % 24);
            QCoreApplication::processEvents();
        }
        QElapsedTimer quit;
        quit.start();
        const bool kept = wholeFile ? store.saveUnsavedChanges() : store.keepForExit();
        const double ms = static_cast<double>(quit.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        longest = std::max(longest, ms);
        if (!kept)
            state.SkipWithError("a change was lost");
        state.PauseTiming();
        store.saveUnsavedChanges();
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["longestQuitMs"] = longest;
}
BENCHMARK(BM_QuitsLastPreferencesWrite)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
