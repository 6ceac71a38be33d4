// A typed task, from Return to the plan: over a vdir tree of 3,000 or 30,000 open tasks (the mix of
// scripts/large-plan.sh: two in three due within four weeks) and 3,000 or 5,000 events (ten a day
// around today), with the app's composition worker, its reading thread and the wall clock. Each round
// reads one line with the quick-add parser and captures it as the quick-add line does, then runs the
// event loop until:
// - TypedTaskInPlan: the plan on screen holds a block of the new task (target: under 1 s);
// - the counter "followUpMs": the task's own follow-up (after the refinement's pause: the replan of
//   today, the line being due today) is over and the plan still holds it.
// Both include what the wall clock adds: the refinement's pause and the spacing of regeneration runs.
// The window is overfull (most of the tasks find no room), so the line is done at a time of today
// (21:00, after the day's meetings): undated work waits behind the dated work and would find no room at
// all, and work merely due today competes with the dozens of tasks due today already.
// Between rounds the timing stops while the round's task is ticked off and until the passes are over
// and the spacing has run out, as when a person types the next line after the plan settled. Working
// hours are 06:00–23:30 every day. The bench's zone is a fixed offset from UTC chosen at start so that
// its local time is just past noon: the line's time is then ahead and today has the same room whatever
// hour the bench runs at.
#include "calendar/CalendarManager.h"
#include "calendar/StoreReadQueue.h"
#include "letters/LetterboxStore.h"
#include "model/MirnSchemaV7.h"
#include "model/WeeklyAvailability.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/MainThreadWatch.h"
#include "platform/ModelContainer.h"
#include "platform/NotificationCenter.h"
#include "reading/FastParser.h"
#include "reading/TaskParseResult.h"
#include "reading/VectorProjection.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/OverflowNoRoom.h"
#include "state/MirnArch.h"
#include "state/WindowCompositionJob.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace {

using namespace mirn;

QCoreApplication& typedTaskApplication()
{
    static int argc = 1;
    static char name[] = "bench_TypedTaskBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

// Local noon to 12:59 at the first call, whatever the hour in UTC (offsets run from -11 to +12 hours).
const QTimeZone& typedTaskZone()
{
    static const QTimeZone zone(3600 * (12 - QDateTime::currentDateTimeUtc().time().hour()));
    return zone;
}

platform::Calendar typedTaskCalendar()
{
    return platform::Calendar(typedTaskZone());
}

void writeTypedTaskFile(const QString& path, const QString& text)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(text.toUtf8());
}

// Lets the event loop run until `done` holds or `seconds` have passed; whether it holds.
bool typedTaskRunUntil(const std::function<bool()>& done, double seconds = 120.0)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > seconds * 1000.0)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

bool planHoldsWorkOf(const MirnArch& arch, const QString& taskID)
{
    const std::vector<ScheduledBlockRef>& blocks = arch.ghostBlocks();
    return std::any_of(blocks.begin(), blocks.end(),
                       [&taskID](const ScheduledBlockRef& block) { return block->taskID() == taskID && isWorkBlock(*block); });
}

// The tree, the stores and the central state of one size, built once and kept.
struct TypedTaskScene {
    TypedTaskScene(int tasks, int events)
    {
        typedTaskApplication();
        const QString root = folder.path() + QStringLiteral("/calendars");
        writeTree(root, tasks, events);

        WeeklyAvailability week;
        for (DayAvailability& day : week.days)
            day = DayAvailability{6 * 60, 23 * 60 + 30, std::nullopt, {}};
        week.save(defaults);

        platform::EventStore::Options options;
        options.clock = &clock;
        options.timeZone = [] { return typedTaskCalendar().timeZone(); };
        store = std::make_unique<platform::EventStore>(root, options);

        platform::ModelConfiguration configuration{folder.path() + QStringLiteral("/default.store")};
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);

        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.testHost = true;
        environment.reads = StoreReadExecutor::background();
        environment.calendar = [] { return typedTaskCalendar(); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        calendarManager = std::make_unique<CalendarManager>(*store, defaults, environment);
        calendarManager->setIsRemindersAuthorized(true);
        calendarManager->setIsCalendarAuthorized(true);

        MirnArch::Services services;
        services.clock = &clock;
        services.calendar = [] { return typedTaskCalendar(); };
        services.defaults = &defaults;
        services.notifications = &notifications;
        services.calendarManager = calendarManager.get();
        services.fatigueTracker = &fatigue;
        services.energyProfile = &profile;
        services.vectorizer = VectorProjection::sharedPointer();
        services.preferences = [this] { return preferences; };
        services.practiceLoad = [](const QString&) { return 0.5; };
        services.compositionWorker = &WindowCompositionJob::startOnWorker;
        services.firstSightWorker = &MirnArch::startFirstSightShare;
        arch = std::make_unique<MirnArch>(std::move(services));
        arch->setModelContext(&container->mainContext());
        arch->letterbox = &letters;

        // The launch: the list read, the first plan published, and what the first sight asked for over.
        bool listed = false;
        arch->fetchUnifiedTasks([&listed] { listed = true; });
        typedTaskRunUntil([&listed] { return listed; });
        bool planned = false;
        arch->forceRegenerateSchedule([&planned] { planned = true; });
        typedTaskRunUntil([&planned] { return planned; });
        settle();
        for (const platform::StoreCalendar& list : calendarManager->userLists()) {
            if (list.title == QStringLiteral("Work"))
                work = list.calendarIdentifier;
        }
    }

    static void writeTree(const QString& root, int tasks, int events)
    {
        const QDate today = QDateTime::currentDateTimeUtc().toTimeZone(typedTaskZone()).date();
        const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
        const auto list = [&root](const QString& name, const QString& title, const QString& colour) {
            const QString path = root + QLatin1Char('/') + name;
            QDir().mkpath(path);
            writeTypedTaskFile(path + QStringLiteral("/displayname"), title);
            writeTypedTaskFile(path + QStringLiteral("/color"), colour);
            return path;
        };
        const QString work = list(QStringLiteral("work"), QStringLiteral("Work"), QStringLiteral("#3A7BD5"));
        for (int i = 0; i < tasks; ++i) {
            const QString uid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            QString text = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//typed-task//EN\r\nBEGIN:VTODO\r\nUID:%1\r\n"
                                          "DTSTAMP:%2\r\nSUMMARY:Task number %3 with a longer title\r\nSTATUS:NEEDS-ACTION\r\n")
                               .arg(uid, stamp)
                               .arg(i);
            if (i % 3 != 2)
                text += QStringLiteral("DUE;VALUE=DATE:%1\r\n").arg(today.addDays(i % 28).toString(QStringLiteral("yyyyMMdd")));
            text += QStringLiteral("END:VTODO\r\nEND:VCALENDAR\r\n");
            writeTypedTaskFile(work + QLatin1Char('/') + uid + QStringLiteral(".ics"), text);
        }
        const QString meetings = list(QStringLiteral("meetings"), QStringLiteral("Meetings"), QStringLiteral("#D5533A"));
        const int days = std::max(1, events / 10);
        const QDate first = today.addDays(-days / 2);
        for (int i = 0; i < events; ++i) {
            const QDateTime start = QDateTime(first.addDays(i / 10), QTime(8, 0), typedTaskZone()).addSecs(72 * 60 * (i % 10)).toUTC();
            const QDateTime end = start.addSecs(30 * 60);
            writeTypedTaskFile(meetings + QStringLiteral("/event-%1.ics").arg(i),
                               QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//typed-task//EN\r\nBEGIN:VEVENT\r\n"
                                              "UID:event-%1\r\nDTSTAMP:%2\r\nSUMMARY:Meeting %3\r\nDTSTART:%4\r\nDTEND:%5\r\n"
                                              "END:VEVENT\r\nEND:VCALENDAR\r\n")
                                   .arg(i)
                                   .arg(stamp)
                                   .arg(i % 10)
                                   .arg(start.toString(QStringLiteral("yyyyMMddTHHmmssZ")), end.toString(QStringLiteral("yyyyMMddTHHmmssZ"))));
        }
    }

    bool quiet() const { return !arch->regenInFlight && !arch->regenTrailingPending && !arch->fetchTasksInFlight; }

    // Until no pass runs or waits, no list is read and the spacing after the last pass has run out.
    void settle()
    {
        for (int round = 0; round < 2; ++round) {
            if (!typedTaskRunUntil([this] { return quiet(); }))
                qWarning("typed task bench: not quiet: pass %d, trailing %d, list read %d", arch->regenInFlight,
                         arch->regenTrailingPending, arch->fetchTasksInFlight);
            QElapsedTimer idle;
            idle.start();
            while (idle.elapsed() < static_cast<qint64>(MirnArch::kRegenerationSpacing * 1000.0) + 200)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    QTemporaryDir folder;
    platform::SystemClock clock;
    LetterboxStore letters{std::nullopt, clock};
    platform::DefaultsStore defaults{QStringLiteral("typed-task-bench"), folder.path() + QStringLiteral("/defaults.json")};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store;
    std::shared_ptr<platform::ModelContainer> container;
    std::unique_ptr<CalendarManager> calendarManager;
    FatigueTracker fatigue{nullptr, clock, [] { return typedTaskCalendar(); }};
    EnergyProfileManager profile{defaults};
    UserPreferences preferences;
    std::unique_ptr<MirnArch> arch;
    QString work;
    int typed = 0;
};

TypedTaskScene& typedTaskScene(int tasks, int events)
{
    static std::map<int, TypedTaskScene*> scenes;
    TypedTaskScene*& scene = scenes[tasks];
    if (!scene)
        scene = new TypedTaskScene(tasks, events);
    return *scene;
}

// Types the line into the quick-add road as the app takes it: parsed, then captured into the work list.
// The new task's id; none when the capture failed.
std::optional<QString> typeLine(TypedTaskScene& scene, const QString& line)
{
    const FastParser parser(nullptr, nullptr, nullptr, scene.clock, typedTaskCalendar());
    TaskParseResult parse = parser.parse(line, std::nullopt, std::nullopt, scene.work);
    parse.destinationCalendarIdentifier = scene.work;
    if (!scene.arch->captureTask(parse) || !scene.arch->lastCreatedTaskID)
        return std::nullopt;
    return *scene.arch->lastCreatedTaskID;
}

// Ticks the round's task off as a person would and lets the plan settle: the next round meets the plan
// this one met, not one more task done at the same hour (after a few rounds the hour would hold no more).
void tickOff(TypedTaskScene& scene, const QString& taskID)
{
    if (const UnifiedTask* task = findTask(scene.arch->unifiedTasks(), taskID))
        scene.arch->completeTask(*task);
    scene.settle();
}

// Waits (up to `seconds`) until the task's refinement is over and no pass runs, then ticks it off.
void tickOffOnceRefined(TypedTaskScene& scene, const QString& taskID, double seconds)
{
    typedTaskRunUntil([&] { return !scene.arch->refiningTaskIDs().contains(taskID) && scene.quiet(); }, seconds);
    tickOff(scene, taskID);
}

void BM_TypedTaskInPlan(benchmark::State& state)
{
    TypedTaskScene& scene = typedTaskScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MirnArch& arch = *scene.arch;
    double followUpMs = 0.0;
    int followUps = 0;
    int missed = 0;
    for (auto _ : state) {
        // At 21:00 local, after the day's meetings: a time of today still ahead.
        const QString line = QStringLiteral("Typed task %1 today at 21:00").arg(++scene.typed);
        QElapsedTimer sinceReturn;
        sinceReturn.start();
        const std::optional<QString> typed = typeLine(scene, line);
        if (!typed) {
            state.SkipWithError("the capture failed");
            return;
        }
        const QString taskID = *typed;
        if (!typedTaskRunUntil([&] { return planHoldsWorkOf(arch, taskID); }, 60.0)) {
            ++missed;
            qWarning("typed task bench: no block within 60 s: pass %d, trailing %d, list read %d, listed %d", arch.regenInFlight,
                     arch.regenTrailingPending, arch.fetchTasksInFlight, findTask(arch.unifiedTasks(), taskID) != nullptr);
        }
        state.PauseTiming();
        if (typedTaskRunUntil([&] { return !arch.refiningTaskIDs().contains(taskID) && scene.quiet() && planHoldsWorkOf(arch, taskID); },
                              60.0)) {
            followUpMs += static_cast<double>(sinceReturn.elapsed());
            ++followUps;
        }
        tickOff(scene, taskID);
        state.ResumeTiming();
    }
    state.counters["followUpMs"] = followUps > 0 ? followUpMs / followUps : 0.0;
    state.counters["missed"] = missed;
}
BENCHMARK(BM_TypedTaskInPlan)->Args({3000, 3000})->Args({30000, 5000})->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same road when the quick placement finds no slot, as a person's full week meets a typed line:
// the line is done at 21:00 tomorrow, where tomorrow's plan is full of work already (the tree puts
// hundreds of tasks due on every day), and work done at its own time over the plan's blocks waits for
// the pass. Nothing is laid at once; the pass after the add must lay the task or name its shortfall
// (target: under 1 s at 30,000 tasks). The round ends when the plan holds a block of the task or the
// letterbox holds a no-room or shortfall letter naming it (counter "named"). The counter "quickFound"
// counts rounds in which the quick placement did lay the task (the case this benchmark is not about).
// Whether a letter names the task; the letters (tens of thousands) are read again only when they changed,
// so that the watching loop takes no time from the road it measures.
bool letterNames(const LetterboxStore& letters, const QString& taskID)
{
    static quint64 seenRevision = 0;
    static QString seenTask;
    static bool named = false;
    if (letters.revision() == seenRevision && taskID == seenTask)
        return named;
    seenRevision = letters.revision();
    seenTask = taskID;
    const std::vector<Letter>& all = letters.letters();
    named = std::any_of(all.begin(), all.end(), [&taskID](const Letter& letter) {
        return letter.producerKey && letter.producerKey->endsWith(taskID);
    });
    return named;
}

void BM_TypedTaskNoQuickSlot(benchmark::State& state)
{
    TypedTaskScene& scene = typedTaskScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MirnArch& arch = *scene.arch;
    int quickFound = 0;
    int missed = 0;
    int named = 0;
    for (auto _ : state) {
        const QString line = QStringLiteral("Typed task %1 tomorrow at 21:00").arg(++scene.typed);
        const std::optional<QString> typed = typeLine(scene, line);
        if (!typed) {
            state.SkipWithError("the capture failed");
            return;
        }
        const QString taskID = *typed;
        if (planHoldsWorkOf(arch, taskID))
            ++quickFound;
        if (!typedTaskRunUntil([&] { return planHoldsWorkOf(arch, taskID) || letterNames(scene.letters, taskID); }, 90.0)) {
            ++missed;
            qWarning("typed task bench: neither a block nor a letter within 90 s: pass %d, trailing %d, list read %d",
                     arch.regenInFlight, arch.regenTrailingPending, arch.fetchTasksInFlight);
        } else if (!planHoldsWorkOf(arch, taskID)) {
            ++named;
        }
        state.PauseTiming();
        tickOffOnceRefined(scene, taskID, 90.0);
        state.ResumeTiming();
    }
    state.counters["quickFound"] = quickFound;
    state.counters["named"] = named;
    state.counters["missed"] = missed;
}
BENCHMARK(BM_TypedTaskNoQuickSlot)->Args({3000, 3000})->Args({30000, 5000})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// Lands a task due tomorrow in the work folder as another program does: written beside the list and
// renamed into place, as a syncing tool does. Its file's path.
QString landOutsideTask(const TypedTaskScene& scene, const QString& uid)
{
    const QString work = scene.folder.path() + QStringLiteral("/calendars/work");
    const QString path = work + QLatin1Char('/') + uid + QStringLiteral(".ics");
    const QString tomorrow =
        QDateTime::currentDateTimeUtc().toTimeZone(typedTaskZone()).date().addDays(1).toString(QStringLiteral("yyyyMMdd"));
    writeTypedTaskFile(work + QStringLiteral("/.") + uid + QStringLiteral(".tmp"),
                       QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//outside//EN\r\nBEGIN:VTODO\r\nUID:%1\r\n"
                                      "SUMMARY:Added by another program\r\nSTATUS:NEEDS-ACTION\r\nDUE;VALUE=DATE:%2\r\n"
                                      "END:VTODO\r\nEND:VCALENDAR\r\n")
                           .arg(uid, tomorrow));
    QFile::rename(work + QStringLiteral("/.") + uid + QStringLiteral(".tmp"), path);
    return path;
}

// A task another program writes into the work folder (due tomorrow, by rename as such programs write),
// from the moment its file appears until a plan composed with it is published (target: under 2 s at
// 30,000 tasks on a quiet machine; the counter "planned" counts rounds whose plan gave it work): the store's settling, the change pass's read of the list,
// the replan of today and the pass over the window.
void BM_OutsideTaskInPlan(benchmark::State& state)
{
    TypedTaskScene& scene = typedTaskScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MirnArch& arch = *scene.arch;
    scene.calendarManager->registerStoreChangeObserver();
    arch.observeStoreChanges();
    scene.settle();
    int missed = 0;
    int planned = 0;
    for (auto _ : state) {
        const QString uid = QStringLiteral("outside-%1").arg(++scene.typed);
        landOutsideTask(scene, uid);
        // Until a pass composed from a list holding the task is published: a letter may name it sooner,
        // from the replan of today, before the window was composed with it.
        std::optional<quint64> listed;
        const bool published = typedTaskRunUntil(
            [&] {
                if (!listed && findTask(arch.unifiedTasks(), uid))
                    listed = arch.unifiedTasksRevision;
                return listed && arch.committedTasksRevision >= *listed;
            },
            30.0);
        if (!published)
            ++missed;
        else if (planHoldsWorkOf(arch, uid))
            ++planned;
        state.PauseTiming();
        tickOffOnceRefined(scene, uid, 30.0);
        state.ResumeTiming();
    }
    state.counters["planned"] = planned;
    state.counters["missed"] = missed;
}
BENCHMARK(BM_OutsideTaskInPlan)->Args({3000, 3000})->Args({30000, 5000})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A task of the plan rewritten in place by another program (its file truncated and written again, its
// due moved to today), as a program that keeps the file's name and inode writes it: from the write
// until the central state is told of it ("com.mirn.calendarDidChange"), given as the round's time
// (the store's settling and the look at what changed), and, counter "replanMs", until a replan of
// today follows (the change pass: the list read again and compared, the edit replanned); counter
// "replanned": the rounds where one followed within 30 s. Each round follows one of the program's own
// writes (a task ticked off) at once, as another program's edit may.
void BM_OutsideRewriteNoticed(benchmark::State& state)
{
    TypedTaskScene& scene = typedTaskScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MirnArch& arch = *scene.arch;
    scene.calendarManager->registerStoreChangeObserver();
    arch.observeStoreChanges();
    scene.settle();
    const QString today = QDateTime::currentDateTimeUtc().toTimeZone(typedTaskZone()).date().toString(QStringLiteral("yyyyMMdd"));
    const QString work = scene.folder.path() + QStringLiteral("/calendars/work/");
    int round = 0;
    int replanned = 0;
    double replanMs = 0.0;
    for (auto _ : state) {
        // A task due later than today, of the plan's list, not touched by an earlier round.
        const std::vector<UnifiedTask>& tasks = arch.unifiedTasks();
        const UnifiedTask* target = nullptr;
        for (std::size_t i = static_cast<std::size_t>(100 * ++round); i < tasks.size() && !target; ++i) {
            const auto& due = tasks[i].dueDateComponents();
            if (due && QFile::exists(work + tasks[i].id() + QStringLiteral(".ics")) && tasks[i].reminder()->title.startsWith(QStringLiteral("Task")))
                target = &tasks[i];
        }
        if (!target) {
            state.SkipWithError("no task to rewrite");
            return;
        }
        const QString path = work + target->id() + QStringLiteral(".ics");
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        static const QRegularExpression dueLine(QStringLiteral("DUE[^\r\n]*"));
        text.replace(dueLine, QStringLiteral("DUE;VALUE=DATE:") + today);
        // The program's own write just before: another task of the list ticked off.
        const UnifiedTask own = tasks[static_cast<std::size_t>(round)];
        arch.completeTask(own);
        bool noticed = false;
        const auto watch = QObject::connect(scene.calendarManager.get(), &CalendarManager::calendarDidChange, [&noticed] { noticed = true; });
        const int replansBefore = arch.replanCount();
        QElapsedTimer since;
        since.start();
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text.toUtf8());
        file.close();
        const bool told = typedTaskRunUntil([&] { return noticed; }, 30.0);
        const double noticeSeconds = static_cast<double>(since.nsecsElapsed()) / 1e9;
        if (typedTaskRunUntil([&] { return arch.replanCount() > replansBefore && !arch.fetchTasksInFlight; }, 30.0)) {
            ++replanned;
            replanMs += static_cast<double>(since.nsecsElapsed()) / 1e6;
        }
        QObject::disconnect(watch);
        state.SetIterationTime(told ? noticeSeconds : 30.0);
        state.PauseTiming();
        scene.settle();
        state.ResumeTiming();
    }
    state.counters["replanned"] = replanned;
    state.counters["replanMs"] = replanned > 0 ? replanMs / replanned : 0.0;
}
BENCHMARK(BM_OutsideRewriteNoticed)->Args({10000, 3000})->Args({30000, 5000})->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// Runs the event loop as the app does (waiting for events between turns, which is where the stall watch
// ends a stretch) until `done` holds or `seconds` have passed; whether it holds.
bool outsideAddLoopUntil(const std::function<bool()>& done, double seconds)
{
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer look;
    look.setInterval(5);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done() || waited.elapsed() > seconds * 1000.0)
            loop.quit();
    });
    look.start();
    if (!done())
        loop.exec();
    return done();
}

// The longest stretch of the main thread without a turn of its event loop in each round, as the app's
// stall watch measures it, given as the round's time; counter "turnsOver50": the stretches of a round
// over 50 ms; counter "archTimerMs": the longest event a timer of the central state's own held (the
// turns it takes after a pass: the publication, the audits, the letters, the list read). Stretches
// between rounds are not counted.
class LongestTurns {
public:
    LongestTurns()
        : watch_([this] { return clock_.elapsed(); }, 0, [this](const platform::MainThreadWatch::Stall& stall) { note(stall); })
    {
        clock_.start();
    }

    void beginRound()
    {
        longest_ = 0;
        over_ = 0;
        watching_ = true;
    }

    void endRound(benchmark::State& state)
    {
        watching_ = false;
        state.SetIterationTime(static_cast<double>(longest_) / 1000.0);
        overTotal_ += over_;
    }

    void report(benchmark::State& state) const
    {
        state.counters["turnsOver50"] = benchmark::Counter(overTotal_, benchmark::Counter::kAvgIterations);
        state.counters["archTimerMs"] = static_cast<double>(longestArchTimer_);
    }

private:
    void note(const platform::MainThreadWatch::Stall& stall)
    {
        if (!watching_)
            return;
        longest_ = std::max(longest_, stall.lasted);
        over_ += stall.lasted > 50 ? 1 : 0;
        if (stall.longestType == QEvent::Timer && stall.longestOwner == &MirnArch::staticMetaObject)
            longestArchTimer_ = std::max(longestArchTimer_, stall.longestSpent);
    }

    QElapsedTimer clock_;
    platform::MainThreadWatch watch_;
    bool watching_ = false;
    qint64 longest_ = 0;
    int over_ = 0;
    int overTotal_ = 0;
    qint64 longestArchTimer_ = 0;
};

// Runs the event loop through the spacing after the last pass, as a person's next action comes after it.
void outsideAddWaitOutTheSpacing()
{
    QElapsedTimer idle;
    idle.start();
    outsideAddLoopUntil([&] { return idle.elapsed() > static_cast<qint64>(MirnArch::kRegenerationSpacing * 1000.0) + 200; }, 10.0);
}

// A task another program adds to the work list, from its file landing to the plan settled after it: the
// folder watch, the change pass (the list read again and compared), the replan and the pass that follow.
// The round's longest main-thread stretch (target in Release: under 50 ms at 10,000 tasks, under 100 ms
// at 30,000). Between rounds the file is taken away again and the plan settles, untimed.
void BM_OutsideAddLongestTurn(benchmark::State& state)
{
    TypedTaskScene& scene = typedTaskScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // The folder watch passed on as the launch sets it up.
    scene.calendarManager->registerStoreChangeObserver();
    scene.arch->observeStoreChanges();
    LongestTurns turns;
    int round = 0;
    for (auto _ : state) {
        const QString uid = QStringLiteral("outside-added-%1").arg(++round);
        turns.beginRound();
        const QString path = landOutsideTask(scene, uid);
        if (!outsideAddLoopUntil([&] { return findTask(scene.arch->unifiedTasks(), uid) != nullptr; }, 60.0))
            qWarning("outside add bench: the added task was not listed within 60 s");
        // The replan and the pass that follow, and the spacing after them.
        for (int quietRound = 0; quietRound < 2; ++quietRound) {
            outsideAddLoopUntil([&] { return scene.quiet(); }, 60.0);
            outsideAddWaitOutTheSpacing();
        }
        turns.endRound(state);
        QFile::remove(path);
        outsideAddLoopUntil([&] { return findTask(scene.arch->unifiedTasks(), uid) == nullptr; }, 60.0);
        scene.settle();
    }
    turns.report(state);
}
BENCHMARK(BM_OutsideAddLongestTurn)
    ->Args({10000, 3000})
    ->Args({30000, 5000})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// A typed line due today at a time still ahead, from Return until the plan settles after it: the
// capture's writes, the first placement by the replan of today, the list read, the refinement's pause and
// the passes that follow. The round's longest main-thread stretch (target in Release: under 50 ms at
// 10,000 tasks, under 100 ms at 30,000).
void BM_TypedTaskLongestTurn(benchmark::State& state)
{
    TypedTaskScene& scene = typedTaskScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MirnArch& arch = *scene.arch;
    LongestTurns turns;
    for (auto _ : state) {
        // The Return arrives as an event of its own, as the line's key press does in the app.
        std::optional<QString> typed;
        const QString line = QStringLiteral("Typed task %1 today at 21:00").arg(++scene.typed);
        QTimer::singleShot(0, [&] { typed = typeLine(scene, line); });
        turns.beginRound();
        outsideAddLoopUntil([&] { return typed.has_value(); }, 10.0);
        if (!typed) {
            state.SkipWithError("the capture failed");
            return;
        }
        const QString taskID = *typed;
        outsideAddLoopUntil([&] { return !arch.refiningTaskIDs().contains(taskID) && scene.quiet() && planHoldsWorkOf(arch, taskID); },
                            60.0);
        outsideAddWaitOutTheSpacing();
        turns.endRound(state);
        tickOff(scene, taskID);
    }
    turns.report(state);
}
BENCHMARK(BM_TypedTaskLongestTurn)->Args({10000, 3000})->Args({30000, 5000})->Iterations(3)->Unit(benchmark::kMillisecond)->UseManualTime();

// The replan of today on the main thread, as the follow-up of a task due today runs it (a typed line
// due today, the minute's check when work lapsed): one pass over the rest of today with the plan
// written, for a task of today's plan. Counter "blocksGained": how many blocks each pass left the plan
// with beyond those it had (0 when a pass keeps the plan's size; a pass that kept the day's meetings it
// laid again grew it by the meetings already begun).
void BM_ReplanOfToday(benchmark::State& state)
{
    TypedTaskScene& scene = typedTaskScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    MirnArch& arch = *scene.arch;
    const platform::Calendar calendar = typedTaskCalendar();
    const auto today = std::find_if(arch.ghostBlocks().begin(), arch.ghostBlocks().end(), [&](const ScheduledBlockRef& block) {
        return isWorkBlock(*block) && calendar.isSameDay(block->scheduledTime(), scene.clock.now());
    });
    if (today == arch.ghostBlocks().end()) {
        state.SkipWithError("no work today");
        return;
    }
    const ReplanTrigger trigger = ReplanTrigger::newTaskAdded((*today)->taskID());
    arch.replan(trigger, false, true);
    const std::size_t blocksBefore = arch.ghostBlocks().size();
    for (auto _ : state)
        arch.replan(trigger, false, true);
    state.counters["blocksGained"] = benchmark::Counter(static_cast<double>(arch.ghostBlocks().size()) - static_cast<double>(blocksBefore),
                                                        benchmark::Counter::kAvgIterations);
    scene.settle();
}
BENCHMARK(BM_ReplanOfToday)->Args({10000, 3000})->Args({30000, 5000})->Unit(benchmark::kMillisecond);

// The over-allocation audit that follows each publication, over the 30,000-task scene's plan.
void BM_OverAllocationAudit(benchmark::State& state)
{
    TypedTaskScene& scene = typedTaskScene(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state)
        scene.arch->auditOverAllocation();
}
BENCHMARK(BM_OverAllocationAudit)->Args({30000, 5000})->Unit(benchmark::kMillisecond);

// The letter work of one capture's replan over a long list, as the capture turn does it: the no-room
// letters planned for the one flagged task against a letterbox holding 20,000 no-room letters (one per
// task the plan had no room for) with 30,000 open tasks, then the one new letter merged into the box.
struct CaptureLetterScene {
    CaptureLetterScene()
    {
        const platform::Date now = clock.now();
        std::vector<Letter> kept;
        for (int i = 0; i < 30000; ++i) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
            open.insert(id);
            if (i < 20000) {
                Letter letter;
                letter.id = QUuid::createUuid();
                letter.date = now - 60.0 * (i % 500);
                letter.line = QStringLiteral("Task number %1 with a longer title: 45 minutes found no room.").arg(i);
                letter.producerKey = QString::fromLatin1(NoRoomFact::kKeyPrefix) + id;
                letter.isReadOnly = true;
                kept.push_back(std::move(letter));
            }
            if (i % 100 == 0)
                considered.insert(id);
        }
        letters.merge(kept, {});
        fact = NoRoomFact{QStringLiteral("TYPED-TASK"), QStringLiteral("Typed task"), 1800.0, false, 0.0};
        open.insert(fact.taskID);
    }
    platform::SystemClock clock;
    LetterboxStore letters{std::nullopt, clock};
    QSet<QString> open;
    std::set<QString> considered;
    NoRoomFact fact;
};

void BM_CaptureNoRoomLetterPlan(benchmark::State& state)
{
    static CaptureLetterScene scene;
    const platform::Calendar calendar = typedTaskCalendar();
    for (auto _ : state) {
        const NoRoomFact::LetterChanges plan = NoRoomFact::letterPlan({scene.fact}, scene.letters.letters(), false, scene.clock.now(),
                                                                      scene.considered, scene.open, calendar);
        benchmark::DoNotOptimize(plan.added.size());
    }
}
BENCHMARK(BM_CaptureNoRoomLetterPlan)->Unit(benchmark::kMillisecond);

void BM_CaptureLetterMerge(benchmark::State& state)
{
    static CaptureLetterScene scene;
    int round = 0;
    for (auto _ : state) {
        Letter letter;
        letter.id = QUuid::createUuid();
        letter.date = scene.clock.now();
        letter.line = QStringLiteral("Typed task: 30 minutes found no room.");
        // The same key each round: every merge replaces the letter of the round before.
        letter.producerKey = QStringLiteral("no-room:TYPED-TASK");
        letter.isReadOnly = (++round % 2) == 0;
        scene.letters.merge({letter}, {});
    }
}
BENCHMARK(BM_CaptureLetterMerge)->Unit(benchmark::kMillisecond);

}  // namespace
