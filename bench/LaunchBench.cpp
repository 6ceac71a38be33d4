// Launch figures of the mirn executable under the offscreen platform, each run on a fresh data
// folder: the time from starting the process to its first painted window (target: under 400 ms),
// with no store and with a store of 10,000 task records, and the resident memory once idle
// (target: under 120 MB). The binary is $MIRN_BINARY, else ../Mirn/mirn beside this program's folder.
// Also the cost of SQLite's quick check that the launch runs on that store before it opens it (and
// on the newest backup set when the pruning would remove a set), in process.
#include "app/StoreBackup.h"
#include "model/MirnSchemaV7.h"
#include "model/TaskMeta.h"
#include "platform/ModelContainer.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Figures about the launched program are taken from outside it: a child process is started in its
// own folders, its stderr tells when it has painted and /proc tells what memory it holds. Each
// launch follows one path: a RunFolder is filled, turned into an environment block and given to
// spawn, then the child is watched and reaped before the folder is deleted. The seeded store is
// shared by the whole process, and launches work on copies of it. A failed run comes back as an
// empty optional with a message, which the benchmark loop reports as an error.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRecords = 10000;
constexpr auto kFirstPaintTimeout = std::chrono::seconds(30);
constexpr auto kIdleSample = std::chrono::milliseconds(100);
constexpr int kIdleSamples = 10;  // unchanged for a second counts as idle
// Bounds the wait for steady memory; when it runs out, the reading at that moment is reported.
constexpr auto kIdleTimeout = std::chrono::seconds(15);

QString mirnBinary()
{
    const QString given = qEnvironmentVariable("MIRN_BINARY");
    if (!given.isEmpty())
        return given;
    // Resolving this link gives the running program's own path, so the fallback does not depend on
    // the working directory.
    const QString self = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QFileInfo(self).dir().filePath(QStringLiteral("../Mirn/mirn"));
}

// A store with the task records, written once per process and copied into each run's folder.
const QString& seededStore()
{
    // Static, so the folder lasts until the process exits and the returned path stays valid for
    // later cases.
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("default.store"));
        auto container = mirn::platform::ModelContainer::open(mirn::MirnSchemaV7::schema(),
                                                              mirn::platform::ModelConfiguration{file});
        auto& context = container->mainContext();
        for (int i = 0; i < kRecords; ++i) {
            auto meta = std::make_shared<mirn::TaskMeta>(
                QStringLiteral("x-apple-reminder://%1-4F2A-9C1E").arg(i, 8, 10, QLatin1Char('0')), 1800.0, false,
                QString());
            meta->setCachedTitle(QStringLiteral("Task number %1").arg(i));
            // Records spread over 12 lists and ten loads: record 27 goes to list-3 with load 0.7.
            meta->setSourceListID(QStringLiteral("list-%1").arg(i % 12));
            meta->setCognitiveLoad(0.1 * (i % 10));
            meta->setCompletionHistory({1500.0, 1900.0});
            context.insert(meta);
        }
        context.save();
        // Must come before the copying: RunFolder takes default.store alone, so records still held
        // in a log beside it would not reach the child.
        container->checkpoint();
        container->close();
        return file;
    }();
    return path;
}

// One run's private folders; the environment of the child points every XDG folder into it.
class RunFolder {
public:
    explicit RunFolder(bool withStore)
    {
        QDir().mkpath(root_.filePath(QStringLiteral("data/Mirn")));
        QDir().mkpath(root_.filePath(QStringLiteral("run")));
        // A runtime directory has to be accessible to its owner alone, as the XDG rules ask and Qt
        // checks.
        QFile::setPermissions(root_.filePath(QStringLiteral("run")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        if (withStore)
            QFile::copy(seededStore(), root_.filePath(QStringLiteral("data/Mirn/default.store")));
    }

    std::vector<std::string> environment(bool exitAfterFirstPaint) const
    {
        // A map lets the settings below replace inherited ones instead of adding a second entry
        // with the same name.
        std::map<std::string, std::string> values;
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            // Splits at the first equals sign, so a value may hold more of them: A=b=c gives the
            // key A and the value b=c.
            const auto equals = text.find('=');
            if (equals != std::string::npos)
                values[text.substr(0, equals)] = text.substr(equals + 1);
        }
        // Dropped so that a setting in the caller's shell cannot change a run; the second is put
        // back below when asked for.
        values.erase("MIRN_TEST_HOST");
        values.erase("MIRN_EXIT_AFTER_FIRST_PAINT");
        values["QT_QPA_PLATFORM"] = "offscreen";
        values["XDG_DATA_HOME"] = path("data");
        values["XDG_CONFIG_HOME"] = path("config");
        values["XDG_STATE_HOME"] = path("state");
        values["XDG_CACHE_HOME"] = path("cache");
        values["XDG_RUNTIME_DIR"] = path("run");
        if (exitAfterFirstPaint)
            values["MIRN_EXIT_AFTER_FIRST_PAINT"] = "1";
        std::vector<std::string> list;
        for (const auto& [key, value] : values)
            list.push_back(key + '=' + value);
        return list;
    }

private:
    std::string path(const char* name) const { return root_.filePath(QString::fromLatin1(name)).toStdString(); }

    // Deletes the folders when destroyed, so a RunFolder has to outlive the child that uses them.
    QTemporaryDir root_;
};

// Starts the binary with stderr to `stderrFd` (or /dev/null when -1); gives the pid or -1.
pid_t spawn(const QString& binary, const std::vector<std::string>& environment, int stderrFd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The duplicate made here does not carry close-on-exec, so the pipe's write end survives in
    // the child as its stderr.
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string path = binary.toStdString();
    std::vector<char*> argv{const_cast<char*>(path.c_str()), nullptr};
    // Holds pointers into the caller's strings, not copies; they need to stay alive until
    // posix_spawn returns.
    std::vector<char*> envp;
    for (const std::string& entry : environment)
        envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    // Returns an error number instead of setting errno, and takes the path as given, without a
    // search through PATH.
    const int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// Seconds from the spawn to the "first paint:" line, or none when it never came.
std::optional<double> timeToFirstPaint(const QString& binary, bool withStore, std::string* failure)
{
    const RunFolder folder(withStore);
    int fds[2];
    // With close-on-exec the child does not inherit the two original descriptors, so the pipe
    // closes once its stderr does.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *failure = std::strerror(errno);
        return std::nullopt;
    }
    // Built before the clock starts, so that preparing folders and variables is not counted as
    // launch time.
    const auto environment = folder.environment(true);
    const auto start = Clock::now();
    // The parent's write end is closed right after this; while it stayed open, the read below
    // could never report end of file.
    const pid_t pid = spawn(binary, environment, fds[1]);
    ::close(fds[1]);
    if (pid < 0) {
        ::close(fds[0]);
        *failure = "cannot start " + binary.toStdString();
        return std::nullopt;
    }

    std::optional<double> seconds;
    std::string output;
    char buffer[4096];
    while (true) {
        // The limit covers the whole launch, not each read: 12 seconds in, poll may wait 18,000 ms
        // more. The result is clamped at zero because poll takes a negative timeout as endless.
        const auto left = kFirstPaintTimeout - (Clock::now() - start);
        pollfd watched{fds[0], POLLIN, 0};
        const int timeoutMs =
            static_cast<int>(std::max<long long>(0, std::chrono::duration_cast<std::chrono::milliseconds>(left).count()));
        if (::poll(&watched, 1, timeoutMs) <= 0)
            break;
        const ssize_t count = ::read(fds[0], buffer, sizeof buffer);
        if (count <= 0)
            break;
        output.append(buffer, static_cast<size_t>(count));
        // Searches the text gathered so far, since the line may arrive split over two reads. The
        // first match fixes the time, and reading goes on to end of file so the child can keep
        // writing.
        if (!seconds && output.find("first paint:") != std::string::npos)
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    ::close(fds[0]);
    // A child that never reported a paint may not exit by itself, and waitpid would then block.
    if (!seconds)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!seconds)
        *failure = "no first paint; the program said: " + output.substr(0, 2000);
    return seconds;
}

// Takes the number out of a line such as "VmRSS: 84480 kB". A child that has ended but is not yet
// reaped has no such line, which gives none.
std::optional<long> residentKilobytes(pid_t pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return std::nullopt;
}

// Resident memory once it has stopped changing for a second after the launch.
std::optional<double> idleResidentMegabytes(const QString& binary, bool withStore, std::string* failure)
{
    const RunFolder folder(withStore);
    const pid_t pid = spawn(binary, folder.environment(false), -1);
    if (pid < 0) {
        *failure = "cannot start " + binary.toStdString();
        return std::nullopt;
    }
    const auto start = Clock::now();
    std::optional<long> last;
    int steady = 0;
    while (Clock::now() - start < kIdleTimeout && steady < kIdleSamples) {
        std::this_thread::sleep_for(kIdleSample);
        const std::optional<long> now = residentKilobytes(pid);
        if (!now)
            break;
        // Counts samples in a row within 64 kB of the one before. Readings of 80000, 80040 and
        // 80200 give 0, 1 and 0 again, as the last step is 160.
        steady = last && std::labs(*now - *last) <= 64 ? steady + 1 : 0;
        last = now;
    }
    // Read before the signal is sent, while the process still has its memory.
    const std::optional<long> idle = residentKilobytes(pid);
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!idle) {
        *failure = "the program ended before it was idle";
        return std::nullopt;
    }
    return static_cast<double>(*idle) / 1024.0;
}

void firstPaint(benchmark::State& state, bool withStore)
{
    const QString binary = mirnBinary();
    // Seeds ahead of the loop, so that writing 10,000 records does not fall into the first run.
    if (withStore)
        seededStore();
    for (auto _ : state) {
        std::string failure;
        const std::optional<double> seconds = timeToFirstPaint(binary, withStore, &failure);
        if (!seconds) {
            state.SkipWithError(failure.c_str());
            return;
        }
        // Reports the child's own figure in place of the loop's time; this needs UseManualTime
        // where the case is registered.
        state.SetIterationTime(*seconds);
    }
}

void idleMemory(benchmark::State& state, bool withStore)
{
    const QString binary = mirnBinary();
    if (withStore)
        seededStore();
    for (auto _ : state) {
        std::string failure;
        const std::optional<double> megabytes = idleResidentMegabytes(binary, withStore, &failure);
        if (!megabytes) {
            state.SkipWithError(failure.c_str());
            return;
        }
        // The counter is the result here; the time shown beside it is mostly the wait for memory
        // to settle.
        state.counters["RSS_MB"] = *megabytes;
    }
}

void quickCheck(benchmark::State& state, mirn::StoreBackup::QuickCheckReads reads)
{
    const QString& store = seededStore();
    for (auto _ : state) {
        const mirn::StoreBackup::QuickCheckReport report = mirn::StoreBackup::quickCheck(store, reads);
        // A check that stops early on a bad store would give a misleading time, so any other
        // verdict ends the case.
        if (report.verdict != mirn::StoreBackup::QuickCheck::clean) {
            state.SkipWithError(("the seeded store did not pass: " + report.detail.toStdString()).c_str());
            return;
        }
    }
    state.counters["store_MB"] = static_cast<double>(QFileInfo(store).size()) / (1024.0 * 1024.0);
}

BENCHMARK_CAPTURE(quickCheck, primaryWithLog, mirn::StoreBackup::QuickCheckReads::withLog)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(quickCheck, backupSetAlone, mirn::StoreBackup::QuickCheckReads::fileAlone)
    ->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
// One launch per repetition, so the aggregates show the spread between seven separate launches.
BENCHMARK_CAPTURE(firstPaint, freshFolder, false)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(firstPaint, tenThousandTasks, true)
    ->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(idleMemory, freshFolder, false)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(idleMemory, tenThousandTasks, true)
    ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
