// A line typed into the quick-add line, key by key, as its draft reaches the defaults file: a suite the
// size of a person's (the program's preferences, about 1.4 KB) in a file of its own, thirty keys. The
// figure is the main thread's time per key for the draft, the longest of the round in the counter
// "longestKeyMs" (target: a key never near the 50 ms a stall of the window may last, whatever the disk).
// - EveryKeyWritten: each key rewrites the whole file and waits for it to reach the disk;
// - KeysHeld: each key changes the suite in memory; the file is written once, when the typing pauses.
// On a quiet disk a write takes a millisecond or so; on a disk busy with other programs' writes the wait
// for it grows to tens of milliseconds, which is what the person feels at every key.
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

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

}  // namespace
