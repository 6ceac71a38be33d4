// Another program's write landing while Mirn saves the same task file, measured as a timed race: what
// is left of it once the save checks the file it replaced. Each round Mirn moves the task's due date
// while the other program, which read the file before, renames its own copy (a changed X-PEER line)
// over the file at a random moment within `spread` microseconds of the start of Mirn's save (a save
// takes about 2 ms here, most of it the temporary file's flush to disk).
// - Race/exchange:0: a file system without the atomic exchange (compare, link, rename, check);
//   Race/exchange:1: with it.
// Counters per run: rounds; `lost`, rounds where Mirn reported success and the other program's line
// is gone from the file (its write was overwritten); `kept`, rounds where its write is in the file;
// `told`, rounds where Mirn's save reported a conflict. Only `lost` is a fault.
// MIRN_RACE_FOLDER names the folder the tree is made in (a FUSE pass-through mount, say, where the
// system itself refuses the exchange); a temporary folder when unset.
#include "platform/EventStore.h"
#include "platform/EventStoreItems.h"
#include "platform/VdirStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimeZone>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace mirn::platform;

QCoreApplication& raceApplication()
{
    static int argc = 1;
    static char name[] = "bench_OutsideWriteRaceBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

QByteArray raceFile(int round)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Client//EN\r\nBEGIN:VTODO\r\nUID:t\r\nSUMMARY:Gym\r\n"
           "X-PEER:" + QByteArray::number(round) + "\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
}

QByteArray readRaceFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The other program: armed with the text it will write, it waits for the start signal, then for its
// delay (spinning, so that it lands at that moment), and renames its copy over the file.
class OtherProgram {
public:
    explicit OtherProgram(QString file) : file_(QFile::encodeName(file)), copy_(file_ + ".peer")
    {
        thread_ = std::thread([this] { run(); });
    }
    ~OtherProgram()
    {
        stop_.store(true);
        thread_.join();
    }
    void arm(QByteArray text, std::chrono::nanoseconds delay)
    {
        text_ = std::move(text);
        delay_ = delay;
        int fd = ::open(copy_.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0 || ::write(fd, text_.constData(), static_cast<size_t>(text_.size())) != text_.size())
            qFatal("cannot prepare the other program's copy");
        ::close(fd);
        done_.store(false);
        armed_.store(true);
    }
    void start() { started_.store(true); }
    // Waits for its write, when it was started.
    void finish()
    {
        if (started_.load()) {
            while (!done_.load())
                std::this_thread::yield();
        }
        armed_.store(false);
        started_.store(false);
    }

private:
    void run()
    {
        while (!stop_.load()) {
            if (!armed_.load() || !started_.load() || done_.load()) {
                std::this_thread::yield();
                continue;
            }
            const auto until = std::chrono::steady_clock::now() + delay_;
            while (std::chrono::steady_clock::now() < until) {
            }
            ::rename(copy_.constData(), file_.constData());
            done_.store(true);
        }
    }

    QByteArray file_;
    QByteArray copy_;
    QByteArray text_;
    std::chrono::nanoseconds delay_{0};
    std::atomic<bool> armed_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

void Race(benchmark::State& state)
{
    raceApplication();
    const bool exchange = state.range(0) != 0;
    const auto spread = std::chrono::microseconds(state.range(1));
    const QString place = qEnvironmentVariable("MIRN_RACE_FOLDER");
    QTemporaryDir folder(place.isEmpty() ? QDir::tempPath() + QStringLiteral("/race-XXXXXX") : place + QStringLiteral("/race-XXXXXX"));
    if (!folder.isValid())
        qFatal("cannot make the race's folder");
    const QString root = folder.path() + QStringLiteral("/calendars");
    QDir().mkpath(root + QStringLiteral("/list"));
    const QString path = root + QStringLiteral("/list/t.ics");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write the task file");
        file.write(raceFile(0));
    }
    EventStoreOptions options;
    options.timeZone = [] { return QTimeZone("Europe/Berlin"); };
    options.changeCoalescing = 0.0;
    options.watchWork = EventStoreOptions::watchWorkOnCallingThread();
    EventStore store(root, options);
    OtherProgram other(path);
    {
        const auto held = store.sharedFiles()->hold();
        store.sharedFiles()->files().setAtomicExchange(exchange);
    }

    int round = 0;
    qint64 lost = 0;
    qint64 kept = 0;
    qint64 told = 0;
    for (auto _ : state) {
        ++round;
        store.sharedFiles()->compareEverythingNext();
        std::optional<Reminder> reminder = store.reminder(QStringLiteral("t"));
        if (!reminder)
            qFatal("the task is gone");
        // The other program read the file as it is now and changes its own line.
        QByteArray theirs = readRaceFile(path);
        const qsizetype at = theirs.indexOf("X-PEER:");
        theirs.replace(at, theirs.indexOf("\r\n", at) - at, "X-PEER:" + QByteArray::number(round));
        other.arm(theirs, std::chrono::nanoseconds(QRandomGenerator::global()->bounded(static_cast<int>(spread.count() * 1000) + 1)));
        reminder->dueDateComponents = DueDateComponents{};
        reminder->dueDateComponents->components = {2026, 1 + round % 12, 1 + round % 28, 9, 0, {}, {}, {}, {}};
        reminder->dueDateComponents->timeZone = QTimeZone("Europe/Berlin");
        bool conflict = false;
        other.start();
        try {
            store.saveReminder(*reminder);
        } catch (const EventStoreError&) {
            conflict = true;
        }
        other.finish();
        const bool theirsThere = readRaceFile(path).contains("X-PEER:" + QByteArray::number(round) + "\r\n");
        told += conflict ? 1 : 0;
        kept += theirsThere ? 1 : 0;
        lost += !conflict && !theirsThere ? 1 : 0;
        QCoreApplication::processEvents();
    }
    state.counters["rounds"] = round;
    state.counters["lost"] = static_cast<double>(lost);
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["told"] = static_cast<double>(told);
}
BENCHMARK(Race)->ArgNames({"exchange", "spread_us"})->Args({0, 2000})->Args({0, 4000})->Args({1, 2000})
    ->Iterations(1800)->Unit(benchmark::kMicrosecond);

}  // namespace
