// Writing the plan's own calendar beside a large tree: 10,000 tasks in one list, 3,000 events in one
// calendar and the own calendar with a fortnight of focus events, as the mirror of the plan finds it.
// - SaveNewEvent: one new event into the own calendar (its removal afterwards is not timed).
// - UpdateEvent: one own event read by its identifier, moved and saved.
// - MirroredDay: what mirroring one day asks of the store: the calendars, the day's own events, and
//   ten of them moved and saved (target: under 50 ms, the window's budget for one turn).
// - ReadAfterWrite: the events of one calendar right after a write into another.
// - OwnDays: the own calendar read a day at a time over the fortnight, as the mirror reads it after a
//   plan with nothing to write (per day).
#include "platform/EventStore.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include <memory>
#include <vector>

namespace {

using namespace mirn::platform;

// The task count sets only how many files sit in the tree. No benchmark here writes a task, so the
// tasks are weight that the event calls have to work beside.
constexpr int kTasks = 10000;
constexpr int kEvents = 3000;
// Fourteen days of ten events give 140 files, focus-0-0 to focus-13-9. UpdateEvent and
// ReadAfterWrite look up focus-2-3 and focus-5-5 by name and dereference the result, so this and
// kOwnPerDay must both stay at 6 or more.
constexpr int kOwnDays = 14;
constexpr int kOwnPerDay = 10;

// Uses the application that already exists, or makes one on the first call and keeps it until the
// process ends. Each benchmark calls this before it opens a store.
QCoreApplication& mirrorApplication()
{
    // QCoreApplication keeps references to argc and argv, so they are static and outlive this
    // call.
    static int argc = 1;
    static char name[] = "bench_MirrorWriteBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

const QTimeZone& mirrorZone()
{
    static const QTimeZone zone("Europe/Berlin");
    return zone;
}

// Midnight in Berlin, counted in calendar days from 1 April 2025: mirrorDay(3) is 4 April and
// mirrorDay(-31) is 1 March. Days are added to the date and not as seconds, so the result is still
// midnight across the clock change of 30 March.
Date mirrorDay(int day)
{
    return Date::fromQDateTime(QDateTime(QDate(2025, 4, 1).addDays(day), QTime(0, 0), mirrorZone()));
}

// The folder must exist already, since opening a QFile does not create it. A failed open ends the
// process, as figures over a partial tree would mean nothing.
void writeMirrorFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(data);
}

// The body has to end in a line break of its own, because END:VCALENDAR is joined straight onto
// it.
QByteArray wrapped(const QByteArray& body)
{
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Other Client//EN\r\n" + body + "END:VCALENDAR\r\n";
}

// A fresh tree for each benchmark, so that one's writes never feed another's figures.
struct MirrorTree {
    // Deletes the whole tree when it goes out of scope. The benchmarks declare the tree before the
    // store, so the store is destroyed first.
    QTemporaryDir folder;
    QString root;
    // Serves both as the folder's name and as the calendar's identifier in the store. The meetings
    // calendar is likewise asked for by its folder name, not by its display name.
    QString ownIdentifier = QStringLiteral("f0c05000-0000-4000-8000-000000000000");

    MirrorTree()
    {
        root = folder.path() + QStringLiteral("/calendars");
        const QString work = root + QStringLiteral("/work");
        const QString meetings = root + QStringLiteral("/meetings");
        const QString own = root + QLatin1Char('/') + ownIdentifier;
        for (const QString& path : {work, meetings, own})
            QDir().mkpath(path);
        writeMirrorFile(work + QStringLiteral("/displayname"), "Work");
        writeMirrorFile(meetings + QStringLiteral("/displayname"), "Meetings");
        writeMirrorFile(own + QStringLiteral("/displayname"), "Mirn");
        writeMirrorFile(own + QStringLiteral("/mirn-kind"), "events");
        // Due days run from 10 to 27, so the number has two digits and completes the date: task 17
        // is due 20250427 and task 18 is back at 20250410.
        for (int i = 0; i < kTasks; ++i) {
            const QByteArray uid = "task-" + QByteArray::number(i);
            writeMirrorFile(work + QLatin1Char('/') + QString::fromLatin1(uid) + QStringLiteral(".ics"),
                            wrapped("BEGIN:VTODO\r\nUID:" + uid + "\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Task number "
                                    + QByteArray::number(i) + " with a longer title\r\nDUE;VALUE=DATE:202504"
                                    + QByteArray::number(10 + i % 18) + "\r\nSTATUS:NEEDS-ACTION\r\nEND:VTODO\r\n"));
        }
        // Ten half-hour meetings a day, 72 minutes apart, from 08:00 to the last at 18:48. At ten
        // a day, 3,000 of them reach from 1 March to 25 December.
        for (int i = 0; i < kEvents; ++i) {
            const QByteArray uid = "event-" + QByteArray::number(i);
            const QDateTime start(QDate(2025, 3, 1).addDays(i / 10), QTime(8, 0).addSecs(72 * 60 * (i % 10)));
            writeMirrorFile(meetings + QLatin1Char('/') + QString::fromLatin1(uid) + QStringLiteral(".ics"),
                            wrapped("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Meeting\r\nDTSTART:"
                                    + start.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1() + "\r\nDTEND:"
                                    + start.addSecs(1800).toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1()
                                    + "\r\nEND:VEVENT\r\n"));
        }
        // Starts lie 45 minutes apart, from 09:00 to 15:45, and each event lasts 30 minutes. The
        // benchmarks move them by 15 minutes, which leaves each one inside its own day.
        for (int day = 0; day < kOwnDays; ++day) {
            for (int n = 0; n < kOwnPerDay; ++n) {
                const QByteArray uid = "focus-" + QByteArray::number(day) + "-" + QByteArray::number(n);
                const QDateTime start(QDate(2025, 4, 1).addDays(day), QTime(9, 0).addSecs(45 * 60 * n));
                writeMirrorFile(own + QLatin1Char('/') + QString::fromLatin1(uid) + QStringLiteral(".ics"),
                                wrapped("BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20250301T100000Z\r\nSUMMARY:Focus\r\n"
                                        "DESCRIPTION:Scheduled by Mirn\r\nURL:mirn://task/t" + QByteArray::number(n) + "\r\nDTSTART;TZID=Europe/Berlin:"
                                        + start.toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1() + "\r\nDTEND;TZID=Europe/Berlin:"
                                        + start.addSecs(1800).toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1()
                                        + "\r\nEND:VEVENT\r\n"));
            }
        }
    }

    std::unique_ptr<EventStore> open() const
    {
        EventStoreOptions options;
        options.timeZone = [] { return mirrorZone(); };
        options.changeCoalescing = 0.0;
        options.watchWork = EventStoreOptions::watchWorkOnCallingThread();
        auto store = std::make_unique<EventStore>(root, options);
        // The first read, as the app has made it long before it mirrors anything.
        store->fetchReminders(ReminderPredicate::remindersInCalendars());
        // This range, 1 March up to 2 May, contains the ranges the benchmarks read later.
        store->events({mirrorDay(-31), mirrorDay(31), std::nullopt});
        return store;
    }

    std::optional<StoreCalendar> own(EventStore& store) const { return store.calendar(ownIdentifier); }
};

void SaveNewEvent(benchmark::State& state)
{
    mirrorApplication();
    MirrorTree tree;
    const std::unique_ptr<EventStore> store = tree.open();
    const std::optional<StoreCalendar> own = tree.own(*store);
    int n = 0;
    for (auto _ : state) {
        CalendarEvent event;
        event.calendar = own;
        event.title = QStringLiteral("Focus");
        // Starts cycle through the hours from 00:00 to 07:00 on 4 April, ahead of that day's first
        // focus event at 09:00.
        event.startDate = mirrorDay(3) + 3600.0 * (n % 8);
        event.endDate = event.startDate + 1800.0;
        store->saveEvent(event);
        ++n;
        state.PauseTiming();
        // Taking the event out again keeps the calendar at the same size, so later rounds measure
        // the same work as the first.
        store->removeEvent(event);
        state.ResumeTiming();
    }
}
BENCHMARK(SaveNewEvent)->Unit(benchmark::kMillisecond);

void UpdateEvent(benchmark::State& state)
{
    mirrorApplication();
    MirrorTree tree;
    const std::unique_ptr<EventStore> store = tree.open();
    int n = 0;
    for (auto _ : state) {
        std::optional<CalendarEvent> event = store->event(QStringLiteral("focus-2-3"));
        // The direction alternates, so the event goes from 11:15 to 11:30 and back instead of
        // drifting, and each save carries a real change.
        const double shift = (n++ % 2 == 0) ? 900.0 : -900.0;
        event->startDate = event->startDate + shift;
        event->endDate = event->endDate + shift;
        store->saveEvent(*event);
    }
}
BENCHMARK(UpdateEvent)->Unit(benchmark::kMillisecond);

void MirroredDay(benchmark::State& state)
{
    mirrorApplication();
    MirrorTree tree;
    const std::unique_ptr<EventStore> store = tree.open();
    int n = 0;
    for (auto _ : state) {
        const int day = n % kOwnDays;
        // The direction flips after each full sweep of the fortnight, not each round: rounds 0 to
        // 13 move their days later, rounds 14 to 27 move them back. Round 16 is day 2 with a shift
        // of -900 seconds.
        const double shift = (n / kOwnDays) % 2 == 0 ? 900.0 : -900.0;
        ++n;
        benchmark::DoNotOptimize(store->calendars(EntityType::event).size());
        const std::vector<CalendarEvent> events = store->events({mirrorDay(day), mirrorDay(day + 1), QStringList{tree.ownIdentifier}});
        for (const CalendarEvent& found : events) {
            // Each event is read again by its identifier before it is changed, so the timing
            // covers ten single lookups on top of the day's query.
            std::optional<CalendarEvent> event = store->event(found.eventIdentifier);
            event->startDate = event->startDate + shift;
            event->endDate = event->endDate + shift;
            store->saveEvent(*event);
        }
    }
}
BENCHMARK(MirroredDay)->Unit(benchmark::kMillisecond);

void ReadAfterWrite(benchmark::State& state)
{
    mirrorApplication();
    MirrorTree tree;
    const std::unique_ptr<EventStore> store = tree.open();
    int n = 0;
    for (auto _ : state) {
        // The write into the own calendar happens off the clock. Only the read that follows it is
        // timed, so any cost the write leaves for the next read shows up there.
        state.PauseTiming();
        std::optional<CalendarEvent> event = store->event(QStringLiteral("focus-5-5"));
        const double shift = (n++ % 2 == 0) ? 900.0 : -900.0;
        event->startDate = event->startDate + shift;
        event->endDate = event->endDate + shift;
        store->saveEvent(*event);
        state.ResumeTiming();
        // Ten days, 22 March up to 1 April, from a calendar that the write did not touch.
        benchmark::DoNotOptimize(store->events({mirrorDay(-10), mirrorDay(0), QStringList{QStringLiteral("meetings")}}).size());
    }
}
BENCHMARK(ReadAfterWrite)->Unit(benchmark::kMillisecond);

void OwnDays(benchmark::State& state)
{
    mirrorApplication();
    MirrorTree tree;
    const std::unique_ptr<EventStore> store = tree.open();
    int n = 0;
    for (auto _ : state) {
        // Nothing is written here, so from the fifteenth round on the same days are read again
        // unchanged.
        const int day = n++ % kOwnDays;
        benchmark::DoNotOptimize(store->events({mirrorDay(day), mirrorDay(day + 1), QStringList{tree.ownIdentifier}}).size());
    }
}
BENCHMARK(OwnDays)->Unit(benchmark::kMicrosecond);

}  // namespace
