// Reading the calendars folder: a generated vdir tree of 5,000 tasks and 5,000 events (ten lists and
// ten calendars, files as other programs write them).
// - FirstFullRead: a new store reads every reminder and a month of events (target: under 150 ms; each
//   folder of many new files is read by up to four threads).
//   The zone conversions the reading remembers (per thread) are warm after the first iteration.
// - FirstScan: the files alone: a new store lists, reads and parses the tree (no items converted).
// - Rescan: a second scan with nothing changed: the folder watch vouches for every file.
// - OneChangedFile: after one file was rewritten, the next read (only that file is looked at again:
//   the folder watch names it; the others are neither read, compared nor converted again).
// - ChangedFileNoticed/0 and /1: one file rewritten in place (/0) or replaced by rename (/1), the
//   change announced by the store's watch, and the file's new content read. The file is among the
//   last of the tree's 10,000.
// - SavesInALargeList/0 and /1: 1,000 tasks saved one after another into a list of 10,000 tasks, new
//   (/0) or changed (/1), as quick add, an import or the evening review save them: each save's read
//   of the tree before it and its answer included. The new tasks are removed between iterations.
// - BareFileRead: the system-call floor under the first read: every folder listed and every item file
//   opened, read whole into one buffer and closed, nothing parsed.
#include "platform/EventStore.h"
#include "platform/VdirStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>

#include <memory>
#include <vector>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace mirn::platform;

constexpr int kTasks = 5000;
constexpr int kEvents = 5000;
constexpr int kFolders = 10;

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_VdirReadBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

const QByteArray kZone = "BEGIN:VTIMEZONE\r\nTZID:Europe/Berlin\r\n"
                         "BEGIN:DAYLIGHT\r\nTZOFFSETFROM:+0100\r\nTZOFFSETTO:+0200\r\nTZNAME:CEST\r\n"
                         "DTSTART:19700329T020000\r\nRRULE:FREQ=YEARLY;BYMONTH=3;BYDAY=-1SU\r\nEND:DAYLIGHT\r\n"
                         "BEGIN:STANDARD\r\nTZOFFSETFROM:+0200\r\nTZOFFSETTO:+0100\r\nTZNAME:CET\r\n"
                         "DTSTART:19701025T030000\r\nRRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU\r\nEND:STANDARD\r\n"
                         "END:VTIMEZONE\r\n";

QByteArray taskText(int i)
{
    QByteArray body = "BEGIN:VTODO\r\nUID:task-" + QByteArray::number(i) + "@example.org\r\n"
                      "DTSTAMP:20250301T100000Z\r\nCREATED:20250301T100000Z\r\nLAST-MODIFIED:20250301T100000Z\r\n"
                      "SUMMARY:Task number " + QByteArray::number(i) + " with a longer title\r\n";
    if (i % 3 == 0)
        body += "DUE;TZID=Europe/Berlin:202504" + QByteArray::number(10 + i % 18) + "T170000\r\n";
    if (i % 4 == 0)
        body += "CATEGORIES:home,errands\r\n";
    if (i % 5 == 0)
        body += "STATUS:COMPLETED\r\nCOMPLETED:20250302T080000Z\r\nPERCENT-COMPLETE:100\r\n";
    else
        body += "STATUS:NEEDS-ACTION\r\n";
    if (i % 7 == 0)
        body += "PRIORITY:5\r\nDESCRIPTION:Some notes\\, written elsewhere\\nsecond line\r\n";
    if (i % 9 == 0)
        body += "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Reminder\r\nTRIGGER;RELATED=END:-PT15M\r\nEND:VALARM\r\n";
    body += "END:VTODO\r\n";
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Client//EN\r\n" + (i % 3 == 0 ? kZone : QByteArray()) + body
        + "END:VCALENDAR\r\n";
}

QByteArray eventText(int i)
{
    const QByteArray day = QByteArray::number(1 + i % 28).rightJustified(2, '0');
    const QByteArray hour = QByteArray::number(8 + i % 10).rightJustified(2, '0');
    QByteArray body = "BEGIN:VEVENT\r\nUID:event-" + QByteArray::number(i) + "@example.org\r\n"
                      "DTSTAMP:20250301T100000Z\r\nSUMMARY:Meeting " + QByteArray::number(i) + "\r\n";
    if (i % 10 == 0) {
        body += "DTSTART;VALUE=DATE:202504" + day + "\r\nDTEND;VALUE=DATE:202504" + day + "\r\n";
    } else {
        body += "DTSTART;TZID=Europe/Berlin:2025" + QByteArray(i % 2 ? "04" : "03") + day + "T" + hour + "0000\r\n"
                "DTEND;TZID=Europe/Berlin:2025" + QByteArray(i % 2 ? "04" : "03") + day + "T" + hour + "4500\r\n";
    }
    if (i % 8 == 0)
        body += "RRULE:FREQ=WEEKLY;UNTIL=20251231T230000Z\r\n";
    if (i % 6 == 0)
        body += "LOCATION:Room 4\r\nATTENDEE;CN=Someone;PARTSTAT=ACCEPTED:mailto:someone@example.org\r\n";
    body += "END:VEVENT\r\n";
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Client//EN\r\n" + kZone + body + "END:VCALENDAR\r\n";
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(data);
}

// The tree, made once for the process.
const QString& treeRoot()
{
    static QTemporaryDir folder;
    static const QString root = [] {
        const QString path = folder.path() + QStringLiteral("/calendars");
        for (int f = 0; f < kFolders; ++f) {
            const QString list = path + QStringLiteral("/list-%1").arg(f);
            const QString calendar = path + QStringLiteral("/calendar-%1").arg(f);
            QDir().mkpath(list);
            QDir().mkpath(calendar);
            writeFile(list + QStringLiteral("/displayname"), "List " + QByteArray::number(f));
            writeFile(calendar + QStringLiteral("/displayname"), "Calendar " + QByteArray::number(f));
            writeFile(calendar + QStringLiteral("/color"), "#3A87AD");
        }
        for (int i = 0; i < kTasks; ++i)
            writeFile(path + QStringLiteral("/list-%1/task-%2.ics").arg(i % kFolders).arg(i), taskText(i));
        for (int i = 0; i < kEvents; ++i)
            writeFile(path + QStringLiteral("/calendar-%1/event-%2.ics").arg(i % kFolders).arg(i), eventText(i));
        return path;
    }();
    return root;
}

std::unique_ptr<EventStore> openStore()
{
    EventStoreOptions options;
    options.timeZone = [] { return QTimeZone("Europe/Berlin"); };
    options.changeCoalescing = 0.0;
    return std::make_unique<EventStore>(treeRoot(), options);
}

EventPredicate april()
{
    const QTimeZone zone("Europe/Berlin");
    return {Date::fromQDateTime(QDateTime(QDate(2025, 4, 1), QTime(0, 0), zone)),
            Date::fromQDateTime(QDateTime(QDate(2025, 5, 1), QTime(0, 0), zone)), std::nullopt};
}

std::size_t readAll(EventStore& store)
{
    const std::optional<std::vector<Reminder>> reminders = store.fetchReminders(ReminderPredicate::remindersInCalendars());
    const std::vector<CalendarEvent> events = store.events(april());
    return (reminders ? reminders->size() : 0) + events.size();
}

void FirstFullRead(benchmark::State& state)
{
    application();
    treeRoot();
    std::size_t found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<EventStore> store = openStore();
        state.ResumeTiming();
        found = readAll(*store);
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    state.counters["items"] = static_cast<double>(found);
}
BENCHMARK(FirstFullRead)->Unit(benchmark::kMillisecond)->Iterations(5);

void FirstScan(benchmark::State& state)
{
    application();
    treeRoot();
    std::size_t folders = 0;
    for (auto _ : state) {
        auto files = std::make_unique<VdirStore>(treeRoot(), [] { return QTimeZone("Europe/Berlin"); });
        folders = files->scan().folders.size();
        benchmark::DoNotOptimize(folders);
        state.PauseTiming();  // not the freeing of what was read
        files.reset();
        state.ResumeTiming();
    }
    state.counters["folders"] = static_cast<double>(folders);
}
BENCHMARK(FirstScan)->Unit(benchmark::kMillisecond)->Iterations(5);

void Rescan(benchmark::State& state)
{
    application();
    VdirStore files(treeRoot(), [] { return QTimeZone("Europe/Berlin"); });
    files.scan();
    for (auto _ : state)
        benchmark::DoNotOptimize(files.scan().folders.size());
}
BENCHMARK(Rescan)->Unit(benchmark::kMillisecond);

void OneChangedFile(benchmark::State& state)
{
    application();
    const QString path = treeRoot() + QStringLiteral("/list-3/task-13.ics");
    std::unique_ptr<EventStore> store = openStore();
    readAll(*store);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeFile(path, taskText(13).replace("Task number", "Changed task " + QByteArray::number(++round)));
        state.ResumeTiming();
        benchmark::DoNotOptimize(readAll(*store));
    }
    writeFile(path, taskText(13));
}
BENCHMARK(OneChangedFile)->Unit(benchmark::kMillisecond);

void ChangedFileNoticed(benchmark::State& state)
{
    application();
    const bool byRename = state.range(0) == 1;
    const QString path = treeRoot() + QStringLiteral("/list-9/task-4999.ics");
    const QString beside = treeRoot() + QStringLiteral("/list-9/.task-4999.ics.new");
    std::unique_ptr<EventStore> store = openStore();
    readAll(*store);
    // The store's own listing of the tree is over before the first change.
    QEventLoop settling;
    QTimer::singleShot(500, &settling, &QEventLoop::quit);
    settling.exec();
    int round = 0;
    for (auto _ : state) {
        const QByteArray title = "Noticed " + QByteArray::number(++round);
        const QByteArray text = taskText(4999).replace("Task number", title);
        if (byRename) {
            writeFile(beside, text);
            if (::rename(QFile::encodeName(beside).constData(), QFile::encodeName(path).constData()) != 0)
                state.SkipWithError("cannot rename");
        } else {
            writeFile(path, text);
        }
        QEventLoop loop;
        const auto connection = QObject::connect(store.get(), &EventStore::changed, &loop, &QEventLoop::quit);
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        const std::optional<Reminder> read = store->reminder(QStringLiteral("task-4999@example.org"));
        if (!read || !read->title.startsWith(QString::fromLatin1(title)))
            state.SkipWithError("the change was not read");
    }
    writeFile(path, taskText(4999));
}
BENCHMARK(ChangedFileNoticed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One new event written into a calendar of the 10,000-item tree, as the own calendar's mirror writes
// its focus events: what a write costs beside the file itself (the read it starts from, the answer
// of where the item landed, the watch brought up to date). The written files are removed afterwards.
void OwnCalendarWrite(benchmark::State& state)
{
    application();
    std::unique_ptr<EventStore> store = openStore();
    readAll(*store);
    const std::optional<StoreCalendar> calendar = store->calendar(QStringLiteral("calendar-9"));
    if (!calendar) {
        state.SkipWithError("no calendar to write into");
        return;
    }
    const QTimeZone zone("Europe/Berlin");
    std::vector<CalendarEvent> written;
    int round = 0;
    for (auto _ : state) {
        CalendarEvent event;
        event.calendar = *calendar;
        event.title = QStringLiteral("Focus %1").arg(++round);
        event.startDate = Date::fromQDateTime(QDateTime(QDate(2025, 4, 2), QTime(9, 0), zone)) + round * 60.0;
        event.endDate = event.startDate + 1800.0;
        store->saveEvent(event);
        written.push_back(event);
        // What the write's own watch signals cost is part of it.
        QCoreApplication::processEvents();
    }
    for (const CalendarEvent& event : written)
        store->removeEvent(event);
}
BENCHMARK(OwnCalendarWrite)->Unit(benchmark::kMillisecond);

// One list of 10,000 tasks, made once for the process.
const QString& largeListRoot()
{
    static QTemporaryDir folder;
    static const QString root = [] {
        const QString path = folder.path() + QStringLiteral("/calendars");
        const QString list = path + QStringLiteral("/inbox");
        QDir().mkpath(list);
        writeFile(list + QStringLiteral("/displayname"), "Inbox");
        for (int i = 0; i < 10000; ++i)
            writeFile(list + QStringLiteral("/task-%1.ics").arg(i), taskText(i));
        return path;
    }();
    return root;
}

void SavesInALargeList(benchmark::State& state)
{
    application();
    constexpr int kSaves = 1000;
    EventStoreOptions options;
    options.timeZone = [] { return QTimeZone("Europe/Berlin"); };
    options.changeCoalescing = 0.0;
    EventStore store(largeListRoot(), options);
    const std::optional<StoreCalendar> inbox = store.calendar(QStringLiteral("inbox"));
    std::vector<Reminder> existing = store.fetchReminders(ReminderPredicate::remindersInCalendars()).value_or(std::vector<Reminder>{});
    if (!inbox || existing.size() < static_cast<std::size_t>(kSaves)) {
        state.SkipWithError("no list to save into");
        return;
    }
    const bool changed = state.range(0) == 1;
    int round = 0;
    for (auto _ : state) {
        ++round;
        std::vector<Reminder> added;
        for (int i = 0; i < kSaves; ++i) {
            if (changed) {
                Reminder& reminder = existing[static_cast<std::size_t>(i)];
                reminder.title = QStringLiteral("Changed %1 in round %2").arg(i).arg(round);
                store.saveReminder(reminder);
            } else {
                Reminder reminder;
                reminder.calendar = *inbox;
                reminder.title = QStringLiteral("Quick task %1").arg(i);
                store.saveReminder(reminder);
                added.push_back(std::move(reminder));
            }
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        for (const Reminder& reminder : added)
            store.removeReminder(reminder);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(SavesInALargeList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

// The first read of a tasks folder holding 20,000 empty item files.
void EmptyFilesFirstScan(benchmark::State& state)
{
    application();
    static QTemporaryDir folder;
    const QString root = folder.path() + QStringLiteral("/calendars");
    if (!QDir(root + QStringLiteral("/work")).exists()) {
        QDir().mkpath(root + QStringLiteral("/work"));
        writeFile(root + QStringLiteral("/work/displayname"), "Work");
        for (int i = 0; i < 20000; ++i)
            writeFile(root + QStringLiteral("/work/empty-%1.ics").arg(i), QByteArray());
    }
    for (auto _ : state) {
        auto files = std::make_unique<VdirStore>(root, [] { return QTimeZone("Europe/Berlin"); });
        benchmark::DoNotOptimize(files->scan().folders.size());
        state.PauseTiming();
        files.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(EmptyFilesFirstScan)->Unit(benchmark::kMillisecond)->Iterations(5);

void BareFileRead(benchmark::State& state)
{
    application();
    const QByteArray root = QFile::encodeName(treeRoot());
    std::vector<char> buffer(64 * 1024);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        DIR* top = ::opendir(root.constData());
        while (const dirent* folder = top ? ::readdir(top) : nullptr) {
            if (folder->d_name[0] == '.')
                continue;
            const int folderFd = ::openat(dirfd(top), folder->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            DIR* files = folderFd >= 0 ? ::fdopendir(folderFd) : nullptr;
            while (const dirent* file = files ? ::readdir(files) : nullptr) {
                if (file->d_name[0] == '.')
                    continue;
                const int fd = ::openat(folderFd, file->d_name, O_RDONLY | O_CLOEXEC);
                struct stat info {};
                if (fd >= 0 && ::fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) <= buffer.size()) {
                    const ssize_t n = ::read(fd, buffer.data(), static_cast<std::size_t>(info.st_size));
                    bytes += n > 0 ? static_cast<std::size_t>(n) : 0;
                }
                if (fd >= 0)
                    ::close(fd);
            }
            if (files)
                ::closedir(files);
        }
        if (top)
            ::closedir(top);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BareFileRead)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
