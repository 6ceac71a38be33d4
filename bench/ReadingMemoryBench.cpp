// What a large tasks folder keeps in memory, holder by holder: heap bytes held per task (glibc's count
// of bytes in use, all arenas) after each step the launch takes with a tree shaped like
// scripts/large-plan.sh (N open tasks, two in three due within four weeks, and 3,000 events).
// - VdirScan: one store's parsed files after a scan (the app keeps two: the main thread's store and
//   the off-main reader).
// - ReaderReminders: the off-main reader's first reminder read, its cache and the reminders it gives.
// - BothStores: the two together, as the app holds them.
// - TaskRecords: a record per task inserted into an in-memory store and saved.
// - DetachedRecords: a composition's copies of every record (taken while the originals live).
// - DetachedTasks: a composition's copies of every task (reminder and record).
// - ReadAndHandOver: the calendar manager's reminder read as the app makes it (its off-main reader,
//   the published list of every reminder) with the open reminders handed over to the task list.
// - ConservationRows: a composition's minute conservation over N tasks that all run past the window
//   (each row flagged as paced), as the composition keeps it.
// The figure to read is the counter bytes/task; the time is the step's own cost.
#include "calendar/CalendarManager.h"
#include "calendar/StoreReadQueue.h"
#include "model/MirnSchemaV7.h"
#include "model/TaskMeta.h"
#include "practices/ConservationCheck.h"
#include "platform/ModelContainer.h"
#include "platform/ModelContext.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "platform/VdirStore.h"
#include "scheduling/UnifiedTask.h"
#include "state/WindowCompositionJob.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <malloc.h>
#include <map>
#include <memory>
#include <vector>

namespace {

using namespace mirn;
using namespace mirn::platform;

constexpr int kEvents = 3000;

// Blocks on the heap and blocks mapped apart (glibc maps blocks above its threshold on their own).
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void writeItem(const QString& path, const QByteArray& text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(text);
}

// The tree of `tasks` tasks, made once per size.
const QString& treeRoot(int tasks)
{
    static std::map<int, std::unique_ptr<QTemporaryDir>> folders;
    static std::map<int, QString> roots;
    if (auto found = roots.find(tasks); found != roots.end())
        return found->second;
    auto& folder = folders[tasks];
    folder = std::make_unique<QTemporaryDir>();
    const QString root = folder->path() + QStringLiteral("/calendars");
    const QString work = root + QStringLiteral("/work");
    const QString meetings = root + QStringLiteral("/meetings");
    QDir().mkpath(work);
    QDir().mkpath(meetings);
    writeItem(work + QStringLiteral("/displayname"), "Work");
    writeItem(meetings + QStringLiteral("/displayname"), "Meetings");
    for (int i = 0; i < tasks; ++i) {
        const QByteArray uid = QByteArray::number(i + 1).rightJustified(12, '0').prepend("00000000-0000-0000-0000-");
        QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//large-plan//EN\r\nBEGIN:VTODO\r\nUID:" + uid
            + "\r\nDTSTAMP:20261201T080000Z\r\nSUMMARY:Task number " + QByteArray::number(i)
            + " with a longer title\r\nSTATUS:NEEDS-ACTION\r\n";
        if (i % 3 != 2)
            text += "DUE;VALUE=DATE:202612" + QByteArray::number(1 + i % 28).rightJustified(2, '0') + "\r\n";
        text += "END:VTODO\r\nEND:VCALENDAR\r\n";
        writeItem(work + QLatin1Char('/') + QString::fromLatin1(uid) + QStringLiteral(".ics"), text);
    }
    for (int i = 0; i < kEvents; ++i) {
        const QByteArray start = "202612" + QByteArray::number(1 + (i / 10) % 28).rightJustified(2, '0') + "T"
            + QByteArray::number(8 + i % 10).rightJustified(2, '0');
        const QByteArray text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//large-plan//EN\r\nBEGIN:VEVENT\r\nUID:event-"
            + QByteArray::number(i) + "\r\nDTSTAMP:20261201T080000Z\r\nSUMMARY:Meeting " + QByteArray::number(i % 10)
            + "\r\nDTSTART:" + start + "0000\r\nDTEND:" + start + "3000\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
        writeItem(meetings + QStringLiteral("/event-%1.ics").arg(i), text);
    }
    return roots[tasks] = root;
}

void reportHeld(benchmark::State& state, double held)
{
    state.counters["bytes/task"] = held / static_cast<double>(state.range(0));
    state.counters["MB"] = held / (1024.0 * 1024.0);
}

// Heap held by what `read` builds over the tree of state.range(0) tasks; `read` gives back what it
// built so that it is still held when the heap is measured.
template <class Read>
void reportHeldOverTree(benchmark::State& state, Read read)
{
    const QString& root = treeRoot(static_cast<int>(state.range(0)));
    double held = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        auto built = read(root);
        benchmark::DoNotOptimize(built);
        held = heapInUse() - before;
    }
    reportHeld(state, held);
}

// The main thread's store over the tree, with what its scan lists.
std::pair<std::unique_ptr<VdirStore>, VdirStore::Snapshot> scannedStore(const QString& root)
{
    auto store = std::make_unique<VdirStore>(root, [] { return QTimeZone("Europe/Berlin"); });
    VdirStore::Snapshot snapshot = store->scan();
    return {std::move(store), std::move(snapshot)};
}

// The off-main reader over the tree, with the reminders it read.
auto readReminders(const QString& root)
{
    auto reader = std::make_unique<StoreFileReader>(root);
    auto reminders = reader->reminders(ReminderPredicate::remindersInCalendars(), QTimeZone("Europe/Berlin"));
    return std::make_pair(std::move(reader), std::move(reminders));
}

void BM_VdirScan(benchmark::State& state)
{
    reportHeldOverTree(state, scannedStore);
}
BENCHMARK(BM_VdirScan)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReaderReminders(benchmark::State& state)
{
    reportHeldOverTree(state, [](const QString& root) { return readReminders(root); });
}
BENCHMARK(BM_ReaderReminders)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Both stores the app keeps over one tree: the main thread's scans it, the off-main reader reads the
// reminders. What the quick reader made of a file is held once between them.
void BM_BothStores(benchmark::State& state)
{
    reportHeldOverTree(state, [](const QString& root) { return std::make_pair(scannedStore(root), readReminders(root)); });
}
BENCHMARK(BM_BothStores)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

struct RecordStore {
    std::shared_ptr<ModelContainer> container;
    std::vector<std::shared_ptr<TaskMeta>> records;
};

RecordStore savedRecords(int count)
{
    RecordStore made;
    ModelConfiguration configuration;
    configuration.isStoredInMemoryOnly = true;
    made.container = ModelContainer::open(MirnSchemaV7::schema(), configuration);
    ModelContext& context = made.container->mainContext();
    for (int i = 0; i < count; ++i) {
        auto meta = std::make_shared<TaskMeta>(QStringLiteral("00000000-0000-0000-0000-%1").arg(i + 1, 12, 10, QLatin1Char('0')),
                                               1800.0, false, QString());
        meta->setCachedTitle(QStringLiteral("Task number %1 with a longer title").arg(i));
        meta->setSourceListID(QStringLiteral("work"));
        context.insert(meta);
        made.records.push_back(std::move(meta));
    }
    context.save();
    return made;
}

void BM_TaskRecords(benchmark::State& state)
{
    double held = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        RecordStore store = savedRecords(static_cast<int>(state.range(0)));
        held = heapInUse() - before;
        benchmark::DoNotOptimize(store);
    }
    reportHeld(state, held);
}
BENCHMARK(BM_TaskRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DetachedRecords(benchmark::State& state)
{
    RecordStore store = savedRecords(static_cast<int>(state.range(0)));
    double held = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        std::vector<std::shared_ptr<TaskMeta>> copies;
        copies.reserve(store.records.size());
        for (const auto& record : store.records)
            copies.push_back(PersistentModel::detachedCopy(*record));
        held = heapInUse() - before;
        benchmark::DoNotOptimize(copies);
    }
    reportHeld(state, held);
}
BENCHMARK(BM_DetachedRecords)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_DetachedTasks(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    RecordStore store = savedRecords(count);
    auto reader = std::make_unique<StoreFileReader>(treeRoot(count));
    auto reminders = reader->reminders(ReminderPredicate::remindersInCalendars(), QTimeZone("Europe/Berlin")).value();
    std::vector<UnifiedTask> tasks;
    for (std::size_t i = 0; i < reminders.size() && i < store.records.size(); ++i)
        tasks.emplace_back(std::make_shared<Reminder>(reminders[i]), store.records[i]);
    double held = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        std::vector<UnifiedTask> copies = WindowCompositionJob::detachedTasks(tasks);
        held = heapInUse() - before;
        benchmark::DoNotOptimize(copies);
    }
    reportHeld(state, held);
}
BENCHMARK(BM_DetachedTasks)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the app holds once the first reminder read is published and handed over: the manager with
// its reader and list, and the open reminders the task list takes. The main thread's store is made
// before the heap is measured: its own scan is BM_VdirScan.
void BM_ReadAndHandOver(benchmark::State& state)
{
    static int argc = 1;
    static char name[] = "bench_ReadingMemoryBench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);  // lives until the process ends
    const QString& root = treeRoot(static_cast<int>(state.range(0)));
    QTemporaryDir home;
    double held = 0;
    for (auto _ : state) {
        EventStoreOptions options;
        options.watchWork = EventStoreOptions::watchWorkOnCallingThread();
        EventStore store(root, options);
        DefaultsStore defaults(QStringLiteral("reading-memory"), home.path() + QStringLiteral("/defaults.json"));
        NotificationCenter notifications;
        CalendarManager::Environment environment;
        environment.testHost = true;
        environment.calendar = [] { return Calendar(QTimeZone("Europe/Berlin")); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        environment.reads = StoreReadExecutor::callingThread();
        const double before = heapInUse();
        auto manager = std::make_unique<CalendarManager>(store, defaults, environment);
        manager->refreshAuthorization();
        manager->fetchReminders();
        std::vector<std::shared_ptr<Reminder>> open = manager->takeIncompleteReminders();
        held = heapInUse() - before;
        benchmark::DoNotOptimize(open);
        if (open.size() != static_cast<std::size_t>(state.range(0)))
            state.SkipWithError("the read did not hand over every open reminder");
    }
    reportHeld(state, held);
}
BENCHMARK(BM_ReadAndHandOver)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ConservationRows(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    ConservationCheck::Input input;
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("00000000-0000-0000-0000-%1").arg(i + 1, 12, 10, QLatin1Char('0'));
        input.taskIDs.insert(id);
        input.titles[id] = QStringLiteral("Task number %1 with a longer title").arg(i);
        input.declaredSeconds[id] = 7200.0;
        input.laterWeekSeconds[id] = 7200.0;
    }
    double held = 0;
    for (auto _ : state) {
        const double before = heapInUse();
        ConservationCheck::Result result = ConservationCheck::check(input);
        held = heapInUse() - before;
        benchmark::DoNotOptimize(result);
        if (result.rows.size() != static_cast<std::size_t>(count) || !result.rows.front().flag)
            state.SkipWithError("every task should have a flagged row");
    }
    reportHeld(state, held);
}
BENCHMARK(BM_ConservationRows)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
