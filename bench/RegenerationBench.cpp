// One regeneration pass of the heavy fortnight (support/HeavyFortnight.h, the placement benchmark's
// fixture): its open tasks (300, and the same mix scaled to 1,000, 3,000 and 10,000) with their records
// in a file store and its events (ten a day and one all-day event) in a vdir tree, planned over 14 days
// from a Monday morning. Targets in Release on one thread: the whole pass (RegenerationPass) at most
// 100 ms median for 3,000 tasks and 400 ms for 10,000; the in-memory passes also run 30,000 tasks (the
// files of so many take too long to write), at most 1.2 s. The phases are reported apart:
// - Gather: the task fetch, the window's events read off the main thread, the day capacities;
// - Pace: the weekly pacing over the window;
// - ComposeWindow: pacing, one day placement per day and the accounting (place = this less Pace);
// - Commit: publishing the composed blocks as the plan;
// - RegenerationPassAfterTrim: the pass after the heap's free pages went back, as the app trims them
//   once compositions go quiet;
// - WorkerPassInMemory: the composition job the app runs off the main thread, with its snapshot and the
//   measuring of the day capacities it does on the worker (ComposeWindowInMemory is given them);
// - WorkerPassLargePlan: the same job over the tasks of scripts/large-plan.sh (every task's record as the
//   app makes it on first sight, titles read with the app's keyword database), the mix the running app
//   composes in that script: all the tasks are due within four weeks or undated, 30 minutes each;
// - SnapshotLargePlan: the main thread's copy of those tasks for the job;
// - ReadTitles: the keyword reading of those tasks' titles alone;
// - ShortfallAudit: the no-room letters at the end of a pass, from one pass to the next and afresh.
// The passes give their minor page faults per pass as the counter "faults": the app hands its free pages
// back between compositions, so what a pass faults in it pays for again and again.
// Letters keep by the fixture's clock, as the app's keep by its own.
// With MIRN_BENCH_PLAN_DIGEST naming a file, the compositions add their plan to it (each block's task,
// start and end, then the unplaced tasks), so that a change meant only to be faster can be checked to
// leave the plan as it was.
// Intent blocks and practice time come from the state's own stores, empty here.
#include "calendar/CalendarManager.h"
#include "letters/LetterboxStore.h"
#include "model/MirnSchemaV7.h"
#include "model/ScheduledBlock.h"
#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/HeapSettings.h"
#include "platform/ICalendarItem.h"
#include "platform/ModelContainer.h"
#include "platform/NotificationCenter.h"
#include "reading/TaskAnchor.h"
#include "reading/VectorProjection.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "state/MirnArch.h"
#include "state/WindowCompositionJob.h"
#include "support/HeavyFortnight.h"

#include "BenchTasks.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimeZone>

#include <atomic>
#include <map>
#include <memory>

#include <sys/resource.h>

namespace {

using namespace mirn;
using platform::Date;

using fixtures::HeavyFortnight;

constexpr int kDays = HeavyFortnight::kDays;

// The passes run on the heap the app runs on: the same allocator settings, set before anything is made.
[[maybe_unused]] const bool heapSettings = (platform::applyHeapSettings(), true);

QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_RegenerationBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* const app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

const HeavyFortnight& heavyFortnight()
{
    static const HeavyFortnight instance = HeavyFortnight::make();
    return instance;
}

// The same fortnight with `tasks` open tasks.
const HeavyFortnight& heavyFortnight(int tasks)
{
    static std::map<int, HeavyFortnight> instances;
    auto entry = instances.find(tasks);
    if (entry == instances.end())
        entry = instances.emplace(tasks, HeavyFortnight::make("Europe/Berlin", QDate(2025, 3, 10), tasks)).first;
    return entry->second;
}

// The app asks for the person's calendar through Calendar::current(), which keeps its zone: hand out
// copies of one calendar the same way rather than building a zone on every call.
platform::Calendar benchCalendar()
{
    return heavyFortnight().calendar;
}

Date monday(int hour)
{
    return heavyFortnight().windowStart + hour * 3600.0;
}

// The process's minor page faults so far: a pass that faults its working memory in pays for each.
long minorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Adds a composition's plan to the digest file, once per benchmark run (`written`), when one is asked
// for; the time it takes is left out of the figure.
void writePlanDigest(benchmark::State& state, const QString& run, const WindowComposition& composition, bool& written)
{
    if (written)
        return;
    written = true;
    const QString path = qEnvironmentVariable("MIRN_BENCH_PLAN_DIGEST");
    if (path.isEmpty())
        return;
    state.PauseTiming();
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        qFatal("could not open the plan digest");
    QTextStream out(&file);
    out << "# " << run << '\n';
    for (const ScheduledBlockRef& block : composition.blocks)
        out << block->taskID() << ' ' << QString::number(block->scheduledTime().timeIntervalSinceReferenceDate(), 'f', 3) << ' '
            << QString::number(block->endTime().timeIntervalSinceReferenceDate(), 'f', 3) << '\n';
    out << "unplaced " << composition.unplacedIDs.join(QLatin1Char(',')) << '\n';
    state.ResumeTiming();
}

void waitFor(const bool& flag)
{
    while (!flag)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The stores, services and state object of one heavy fortnight, built once.
struct Fortnight {
    // With `appKeywords` the engine reads titles with the app's keyword database, as the app does; else
    // with none.
    explicit Fortnight(int taskCount, bool appKeywords = false)
    {
        application();
        WeeklyAvailability week;
        for (DayAvailability& day : week.days)
            day = DayAvailability{8 * 60, 20 * 60, std::nullopt, {}};
        week.save(defaults);

        platform::EventStore::Options options;
        options.clock = &clock;
        options.timeZone = [] { return heavyFortnight().calendar.timeZone(); };
        store = std::make_unique<platform::EventStore>(folder.path() + QStringLiteral("/calendars"), options);
        platform::StoreCalendar work;
        work.title = QStringLiteral("Work");
        work.allowsEvents = false;
        work.allowsReminders = true;
        store->saveCalendar(work);
        platform::StoreCalendar meetings;
        meetings.title = QStringLiteral("Meetings");
        meetings.allowsEvents = true;
        meetings.allowsReminders = false;
        store->saveCalendar(meetings);
        preferences.selectedCalendarIDs = {meetings.calendarIdentifier};

        container = platform::ModelContainer::open(MirnSchemaV7::schema(),
                                                   platform::ModelConfiguration{folder.path() + QStringLiteral("/default.store")});
        platform::ModelContext& context = container->mainContext();
        const HeavyFortnight& plan = heavyFortnight(taskCount);
        // The task and event files are written as another program would, each named by its own id,
        // and found by the store made afresh over them: the ids, and so every tie the planner breaks
        // by id, are the same from run to run (the store names what it saves at random).
        store.reset();
        const QTimeZone zone = heavyFortnight().calendar.timeZone();
        auto writeItem = [&](const platform::StoreCalendar& list, const QString& id, icalcomponent_kind kind,
                             const std::function<void(icalcomponent*, icalcomponent*)>& fill) {
            platform::ical::ComponentPtr file = platform::ical::newCalendar();
            icalcomponent* item = platform::ical::newItemComponent(kind, id, clock.now());
            icalcomponent_add_component(file.get(), item);
            fill(item, file.get());
            QFile out(folder.path() + QStringLiteral("/calendars/") + list.calendarIdentifier + QLatin1Char('/') + id
                      + QStringLiteral(".ics"));
            if (!out.open(QIODevice::WriteOnly) || out.write(platform::ical::serialize(file.get())) < 0)
                qFatal("could not write an item file");
        };
        for (const HeavyFortnight::TaskSpec& task : plan.tasks) {
            platform::Reminder reminder;
            reminder.calendar = work;
            reminder.title = task.title;
            if (task.dueDay)
                reminder.dueDateComponents = plan.dueComponents(task);
            writeItem(work, task.id, ICAL_VTODO_COMPONENT, [&](icalcomponent* todo, icalcomponent* file) {
                platform::ical::writeReminder(todo, file, platform::ReminderFields{}, reminder, clock.now(), zone,
                                              platform::ical::RepeatingCompletion::completes, true);
            });
            context.insert(HeavyFortnight::metaFor(task, task.id));
        }
        context.save();
        for (const HeavyFortnight::EventSpec& spec : plan.events) {
            platform::CalendarEvent event;
            event.calendar = meetings;
            event.title = spec.title;
            event.startDate = spec.start;
            event.endDate = spec.end;
            event.isAllDay = spec.allDay;
            writeItem(meetings, spec.id, ICAL_VEVENT_COMPONENT, [&](icalcomponent* item, icalcomponent*) {
                platform::ical::writeEvent(item, nullptr, event, clock.now(), zone);
            });
        }
        store = std::make_unique<platform::EventStore>(folder.path() + QStringLiteral("/calendars"), options);

        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.testHost = true;
        environment.calendar = [] { return benchCalendar(); };
        environment.selectedCalendarIDs = [this] { return preferences.selectedCalendarIDs; };
        calendarManager = std::make_unique<CalendarManager>(*store, defaults, environment);
        calendarManager->setIsRemindersAuthorized(true);
        calendarManager->setIsCalendarAuthorized(true);

        MirnArch::Services services;
        services.clock = &clock;
        services.calendar = [] { return benchCalendar(); };
        services.defaults = &defaults;
        services.notifications = &notifications;
        services.calendarManager = calendarManager.get();
        services.fatigueTracker = &fatigue;
        services.energyProfile = &profile;
        services.vectorizer =
            appKeywords ? VectorProjection::sharedPointer() : std::make_shared<const VectorProjection>(QByteArray("{}"), nullptr);
        services.preferences = [this] { return preferences; };
        services.practiceLoad = [](const QString&) { return 0.5; };
        arch = std::make_unique<MirnArch>(std::move(services));
        arch->setModelContext(&context);
        arch->letterbox = &letters;
    }

    void gather()
    {
        bool fetched = false;
        arch->fetchUnifiedTasks([&] { fetched = true; });
        waitFor(fetched);
        const SchedulingPreferencesSnapshot snapshot = arch->schedulingPreferences();
        const platform::Calendar calendar = benchCalendar();
        const Date start = calendar.startOfDay(clock.now());
        const DateInterval window{start, snapshot.daySpan(calendar.addingDays(kDays - 1, start), calendar).end};
        bool read = false;
        arch->fetchEventSnapshotsInBackground(window, [&](std::vector<CalendarEventSnapshot> snapshots) {
            events = std::move(snapshots);
            read = true;
        });
        waitFor(read);
        capacities = DeadlineFeasibility::dailyCapacities(*arch->schedulingEngine(), start, kDays, events, snapshot);
    }

    QTemporaryDir folder;
    platform::ManualClock clock{monday(8)};
    // The letters keep by the pass's own clock, as in the app; on the system clock every pass would find
    // the last one's letters long expired and write them all again.
    LetterboxStore letters{std::nullopt, clock};
    platform::DefaultsStore defaults{QStringLiteral("regeneration-bench"), folder.path() + QStringLiteral("/defaults.json")};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store;
    std::shared_ptr<platform::ModelContainer> container;
    std::unique_ptr<CalendarManager> calendarManager;
    FatigueTracker fatigue{nullptr, clock, [] { return benchCalendar(); }};
    EnergyProfileManager profile{defaults};
    UserPreferences preferences;
    std::unique_ptr<MirnArch> arch;
    std::vector<CalendarEventSnapshot> events;
    WeeklyPacingEngine::DayCapacities capacities;
};

// One set of stores per size (and keyword database), built on first use and kept (each holds its own folder).
Fortnight& fortnight(int tasks, bool appKeywords = false)
{
    static std::map<std::pair<int, bool>, Fortnight*> instances;
    Fortnight*& instance = instances[{tasks, appKeywords}];
    if (!instance)
        instance = new Fortnight(tasks, appKeywords);
    return *instance;
}

void taskSizes(benchmark::internal::Benchmark* bench)
{
    for (const int tasks : {HeavyFortnight::kTasks, 1000, 3000, 10000})
        bench->Arg(tasks);
}

// Lets any pass still running or due finish, then moves past the spacing of regeneration runs: a
// request made while one runs or is due only joins it, and its figure would be of nothing.
void settleRegeneration(Fortnight& f)
{
    f.clock.advance(10.0);
    while (f.arch->regenInFlight || f.arch->regenTrailingPending) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!f.arch->regenInFlight)
            f.clock.advance(10.0);
    }
    f.clock.advance(10.0);
}

// Times the passes after a first one (which also fetches the tasks: Gather measures that), with the
// page faults each pass took; `trimFirst` gives the free pages back before each, as the running app
// does once its compositions go quiet.
void timeRegenerationPasses(benchmark::State& state, bool trimFirst)
{
    Fortnight& f = fortnight(static_cast<int>(state.range(0)));
    settleRegeneration(f);
    bool warmed = false;
    f.arch->forceRegenerateSchedule([&] { warmed = true; });
    waitFor(warmed);
    long faults = 0;
    for (auto _ : state) {
        // The tick itself is not the pass: what the clock's observers do on it (sealing and mirroring
        // days) is left out of the figure.
        state.PauseTiming();
        settleRegeneration(f);
        if (trimFirst)
            platform::releaseFreeHeap();
        const long before = minorFaults();
        state.ResumeTiming();
        bool done = false;
        f.arch->forceRegenerateSchedule([&] { done = true; });
        waitFor(done);
        benchmark::DoNotOptimize(f.arch->ghostBlocks().size());
        faults += minorFaults() - before;
    }
    state.counters["blocks"] = static_cast<double>(f.arch->ghostBlocks().size());
    state.counters["faults"] = benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
}

void BM_RegenerationPass(benchmark::State& state)
{
    timeRegenerationPasses(state, false);
}
BENCHMARK(BM_RegenerationPass)->Apply(taskSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The pass as the running app meets it: its free pages given back after the last composition went
// quiet, so that the pass faults its working memory in again.
void BM_RegenerationPassAfterTrim(benchmark::State& state)
{
    timeRegenerationPasses(state, true);
}
BENCHMARK(BM_RegenerationPassAfterTrim)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Gather(benchmark::State& state)
{
    Fortnight& f = fortnight(static_cast<int>(state.range(0)));
    // The first gather also gives every record its title (the fixture makes them without one) and saves
    // them, as the app does once per new task; the figure is of the gathers after it.
    f.gather();
    const long before = minorFaults();
    for (auto _ : state)
        f.gather();
    state.counters["events"] = static_cast<double>(f.events.size());
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(minorFaults() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Gather)->Apply(taskSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pace(benchmark::State& state)
{
    Fortnight& f = fortnight(static_cast<int>(state.range(0)));
    f.gather();
    const std::vector<UnifiedTask> tasks = f.arch->openWorkTasks();
    const SchedulingPreferencesSnapshot snapshot = f.arch->schedulingPreferences();
    const Date start = benchCalendar().startOfDay(f.clock.now());
    for (auto _ : state) {
        WeeklyPacingEngine pacing = f.arch->weeklyEngine();
        auto result = pacing.assignTasks(tasks, start, kDays, f.capacities.pacedSeconds, snapshot, std::nullopt,
                                         f.capacities.wholeDayPacedSeconds, {}, true, true, f.capacities.longestFreeSeconds,
                                         f.capacities.freeSeconds);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_Pace)->Apply(taskSizes)->Unit(benchmark::kMillisecond);

void BM_ComposeWindow(benchmark::State& state)
{
    Fortnight& f = fortnight(static_cast<int>(state.range(0)));
    f.gather();
    const std::vector<UnifiedTask> tasks = f.arch->openWorkTasks();
    const SchedulingPreferencesSnapshot snapshot = f.arch->schedulingPreferences();
    const Date start = benchCalendar().startOfDay(f.clock.now());
    bool digested = false;
    for (auto _ : state) {
        auto composition = f.arch->composeWindow(tasks, start, kDays, {}, snapshot, std::nullopt, 36000.0, f.capacities,
                                                 f.events, {});
        benchmark::DoNotOptimize(composition.blocks.size());
        writePlanDigest(state, QStringLiteral("ComposeWindow/%1").arg(state.range(0)), composition, digested);
    }
}
BENCHMARK(BM_ComposeWindow)->Apply(taskSizes)->Unit(benchmark::kMillisecond);

// The larger fortnights without their files: the same tasks and events in memory, composed through
// the 300-task fortnight's state object (writing 10,000 task files through the store takes minutes).
struct InMemoryFortnight {
    InMemoryFortnight(int tasks, bool appKeywords = false)
        : f(fortnight(HeavyFortnight::kTasks, appKeywords)), plan(heavyFortnight(tasks)), tasks(plan.unifiedTasks()),
          events(plan.eventSnapshots()), snapshot(f.arch->schedulingPreferences()),
          start(benchCalendar().startOfDay(f.clock.now()))
    {
    }

    WeeklyPacingEngine::DayCapacities capacities() const
    {
        return DeadlineFeasibility::dailyCapacities(*f.arch->schedulingEngine(), start, kDays, events, snapshot);
    }
    auto compose(const WeeklyPacingEngine::DayCapacities& capacities) const
    {
        return f.arch->composeWindow(tasks, start, kDays, {}, snapshot, std::nullopt, 36000.0, capacities, events, {});
    }

    Fortnight& f;
    const HeavyFortnight& plan;
    const std::vector<UnifiedTask> tasks;
    const std::vector<CalendarEventSnapshot> events;
    const SchedulingPreferencesSnapshot snapshot;
    const Date start;
};

void BM_ComposeWindowInMemory(benchmark::State& state)
{
    const InMemoryFortnight m(static_cast<int>(state.range(0)));
    const WeeklyPacingEngine::DayCapacities capacities = m.capacities();
    for (auto _ : state) {
        auto composition = m.compose(capacities);
        benchmark::DoNotOptimize(composition.blocks.size());
    }
}
BENCHMARK(BM_ComposeWindowInMemory)->Apply(taskSizes)->Arg(30000)->Unit(benchmark::kMillisecond);

// The composition job as the app's regeneration runs it off the main thread: the snapshot taken on the
// main thread (tasks and records copied, intent blocks and practice portions read), then on the worker
// the day capacities measured from the events, the week's shortfall, pacing, the day placements and
// the accounting, and the result adopted back. The figure is of the whole; the main thread's share
// (snapshot and adoption) is given as the counter "mainMs". The second argument 1 reads titles with
// the app's keyword database (the other benchmarks read them with none).
void BM_WorkerPassInMemory(benchmark::State& state)
{
    const InMemoryFortnight m(static_cast<int>(state.range(0)), state.range(1) != 0);
    double mainSeconds = 0.0;
    const long faultsBefore = minorFaults();
    bool digested = false;
    for (auto _ : state) {
        QElapsedTimer main;
        main.start();
        const std::shared_ptr<WindowCompositionJob> job =
            m.f.arch->windowCompositionJob(MirnArch::DetachedTasks{WindowCompositionJob::detachedTasks(m.tasks)}, m.start,
                                           kDays, {}, m.snapshot, std::nullopt, 36000.0, {}, m.events, {});
        job->measuresCapacities = true;
        job->abandon = std::make_shared<std::atomic<bool>>(false);
        double taken = double(main.nsecsElapsed()) / 1e9;
        WindowCompositionResult result = job->run();
        main.restart();
        const auto composition = m.f.arch->adoptCompositionResult(result);
        taken += double(main.nsecsElapsed()) / 1e9;
        mainSeconds += taken;
        benchmark::DoNotOptimize(composition.blocks.size());
        writePlanDigest(state, QStringLiteral("WorkerPassInMemory/%1/%2").arg(state.range(0)).arg(state.range(1)), composition,
                        digested);
    }
    state.counters["mainMs"] = benchmark::Counter(mainSeconds * 1000.0, benchmark::Counter::kAvgIterations);
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(minorFaults() - faultsBefore), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WorkerPassInMemory)
    ->ArgsProduct({{HeavyFortnight::kTasks, 1000, 3000, 10000, 30000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_WorkerPassLargePlan(benchmark::State& state)
{
    Fortnight& f = fortnight(HeavyFortnight::kTasks, true);
    const platform::Calendar calendar = benchCalendar();
    const Date start = calendar.startOfDay(f.clock.now());
    const std::vector<UnifiedTask> tasks = bench::largePlanTasks(static_cast<int>(state.range(0)), calendar, start, f.clock);
    const std::vector<CalendarEventSnapshot> events = bench::largePlanEvents(calendar, start, kDays);
    const SchedulingPreferencesSnapshot snapshot = f.arch->schedulingPreferences();
    // The app always passes the person's learned durations; with nothing finished yet they are empty.
    LearnedDurationModel learned;
    learned.floor = LearnedDurationModel::FloorSnapshot{};
    for (auto _ : state) {
        const std::shared_ptr<WindowCompositionJob> job =
            f.arch->windowCompositionJob(MirnArch::DetachedTasks{WindowCompositionJob::detachedTasks(tasks)}, start, kDays,
                                         {}, snapshot, learned, 36000.0, {}, events, {});
        job->measuresCapacities = true;
        job->abandon = std::make_shared<std::atomic<bool>>(false);
        WindowCompositionResult result = job->run();
        const auto composition = f.arch->adoptCompositionResult(result);
        benchmark::DoNotOptimize(composition.blocks.size());
    }
}
BENCHMARK(BM_WorkerPassLargePlan)->Arg(1000)->Arg(3000)->Arg(10000)->Arg(30000)->Unit(benchmark::kMillisecond);

// The main thread's copy of the large plan's tasks that a composition job takes (its reminders and
// records), as each pass makes it; the copies go away outside the figure, as the app lets them go off the
// main thread.
void BM_SnapshotLargePlan(benchmark::State& state)
{
    const platform::Calendar calendar = benchCalendar();
    const platform::ManualClock clock{monday(8)};
    const std::vector<UnifiedTask> tasks =
        bench::largePlanTasks(static_cast<int>(state.range(0)), calendar, calendar.startOfDay(clock.now()), clock);
    for (auto _ : state) {
        std::vector<UnifiedTask> copies = WindowCompositionJob::detachedTasks(tasks);
        benchmark::DoNotOptimize(copies.data());
        state.PauseTiming();
        copies = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_SnapshotLargePlan)->Arg(30000)->Unit(benchmark::kMillisecond);

// Reading the large plan's titles with the app's keyword database, each once, as a first pass over a new
// task list does: the keyword matches and the time-of-day band of every title.
void BM_ReadTitles(benchmark::State& state)
{
    const platform::Calendar calendar = benchCalendar();
    const platform::ManualClock clock{monday(8)};
    const std::vector<UnifiedTask> tasks =
        bench::largePlanTasks(static_cast<int>(state.range(0)), calendar, calendar.startOfDay(clock.now()), clock);
    const VectorProjection& projection = VectorProjection::shared();
    for (auto _ : state) {
        for (const UnifiedTask& task : tasks) {
            benchmark::DoNotOptimize(projection.keywordMatches(task.title()));
            benchmark::DoNotOptimize(TaskAnchor::bandForTitleWords(task.title().toLower()));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tasks.size()));
}
BENCHMARK(BM_ReadTitles)->Arg(10000)->Unit(benchmark::kMillisecond);

// The shortfall audit that ends a pass, after the plan is published: the no-room facts of the unplaced
// tasks and the letters they call for, over the heavy fortnight composed in memory. With the second
// argument 0 the letters of the last pass are kept, as from one pass to the next; with 1 the letterbox
// starts empty, as on the first pass over a new list, and every letter is written.
void BM_ShortfallAudit(benchmark::State& state)
{
    const InMemoryFortnight m(static_cast<int>(state.range(0)));
    Fortnight& f = m.f;
    const std::vector<UnifiedTask>& tasks = m.tasks;
    const bool fresh = state.range(1) != 0;
    const auto composition = m.compose(m.capacities());
    const std::vector<QString> unplaced(composition.unplacedIDs.begin(), composition.unplacedIDs.end());
    std::set<QString> considered;
    for (const UnifiedTask& task : tasks)
        considered.insert(task.id());
    const auto prime = [&] {
        f.arch->lastWindowPlanningFacts = WindowPlanningFacts{tasks, considered};
        f.arch->setLastUnplacedTaskIDs(unplaced);
    };
    const auto audit = [&] {
        bool done = false;
        f.arch->auditDeadlineShortfall(composition.blocks, {}, [&] { done = true; });
        waitFor(done);
    };
    prime();
    audit();  // the letters a later pass finds
    for (auto _ : state) {
        state.PauseTiming();
        if (fresh) {
            QSet<QString> all;
            for (const Letter& letter : f.letters.letters())
                all.insert(letter.producerKey.value_or(QString()));
            f.letters.merge({}, all);
        }
        prime();
        state.ResumeTiming();
        audit();
    }
    state.counters["letters"] = static_cast<double>(f.letters.letters().size());
}
BENCHMARK(BM_ShortfallAudit)->ArgsProduct({{HeavyFortnight::kTasks, 3000, 10000}, {0, 1}})->Unit(benchmark::kMillisecond);

void BM_Commit(benchmark::State& state)
{
    Fortnight& f = fortnight(static_cast<int>(state.range(0)));
    f.gather();
    const Date start = benchCalendar().startOfDay(f.clock.now());
    const auto composition = f.arch->composeWindow(f.arch->openWorkTasks(), start, kDays, {}, f.arch->schedulingPreferences(),
                                                   std::nullopt, 36000.0, f.capacities, f.events, {});
    for (auto _ : state) {
        f.arch->publishPlannedBlocks(SchedulingEngine::copies(composition.blocks));
        benchmark::DoNotOptimize(f.arch->ghostBlocks().size());
    }
}
BENCHMARK(BM_Commit)->Apply(taskSizes)->Unit(benchmark::kMillisecond);

}  // namespace
