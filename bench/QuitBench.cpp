// How long the mirn executable takes to end once asked to, with a plan composed over a tree of 3,000
// tasks and 300 events (target: under 500 ms) or 10,000 tasks and 3,000 events (target: under 300 ms),
// by SIGTERM and by the window's close. The time runs from the request to the end of the process (its
// wait status). Offscreen; each run on a fresh home.
// The binary is $MIRN_BINARY, else ../Mirn/mirn beside this program's folder.
#include "app/MirnProcess.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <map>
#include <sys/wait.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

QString quitBenchBinary()
{
    const QString given = qEnvironmentVariable("MIRN_BINARY");
    if (!given.isEmpty())
        return given;
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(self).dir().filePath(QStringLiteral("../Mirn/mirn"));
}

// One tree of each size, written once and kept.
const QString& quitBenchTree(int tasks, int events)
{
    static QTemporaryDir folder;
    static std::map<int, QString> roots;
    QString& root = roots[tasks];
    if (root.isEmpty()) {
        root = folder.filePath(QStringLiteral("calendars-%1").arg(tasks));
        mirn::test::writeLargeTree(root, tasks, 1, events);
    }
    return root;
}

void quitAfterPlan(benchmark::State& state, int signal)
{
    for (auto _ : state) {
        mirn::test::MirnProcess app(quitBenchBinary(), quitBenchTree(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))),
                                    {{"MIRN_CLOSE_ON_SIGUSR1", "1"}});
        if (!app.started() || !app.waitForLog("first plan:", 120s)) {
            state.SkipWithError("no first plan");
            return;
        }
        // The plan's publication settles (the mirror of the sealed day) before the quit.
        std::this_thread::sleep_for(1s);
        const auto asked = mirn::test::MirnProcess::Clock::now();
        app.signal(signal);
        const std::optional<int> status = app.waitForExit(30s);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
            state.SkipWithError("the quit did not end the process cleanly");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(app.endedAt() - asked).count());
    }
}

void BM_QuitBySigterm(benchmark::State& state) { quitAfterPlan(state, SIGTERM); }
void BM_QuitByWindowClose(benchmark::State& state) { quitAfterPlan(state, SIGUSR1); }

}  // namespace

BENCHMARK(BM_QuitBySigterm)->Args({3000, 300})->Args({10000, 3000})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_QuitByWindowClose)->Args({3000, 300})->Args({10000, 3000})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
