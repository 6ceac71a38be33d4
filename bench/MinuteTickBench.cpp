// The lapsed-block check the app runs on the main thread once a minute, over the task list of
// scripts/large-plan.sh (10,000 and 30,000 tasks) after a pass that deferred two in three of them by
// today's edge, as an overfull day does: the day's rollover check, the deferral bookkeeping of today's
// unfinished work and the search for lapsed blocks. Nothing has lapsed. The second argument 1 puts the
// moment past the day's edge, where the unfinished work is counted (the first round raises the counts,
// the later ones find them raised); with 0 it is before the edge. Target in Release: under 50 ms at
// 30,000 tasks, so that the tick never shows as a stall of the window.
#include "calendar/CalendarManager.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "reading/VectorProjection.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "state/MirnArch.h"

#include "BenchTasks.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include <map>
#include <memory>
#include <utility>

namespace {

using namespace mirn;

platform::Calendar minuteTickCalendar()
{
    return platform::Calendar(QTimeZone("Europe/Berlin"));
}

// A state object over an empty calendars folder, given the long task list and the edge deferrals.
struct MinuteTickScene {
    MinuteTickScene(int count, bool pastEdge)
    {
        static int argc = 1;
        static char name[] = "bench_MinuteTickBench";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);

        platform::EventStore::Options options;
        options.clock = &clock;
        options.timeZone = [] { return minuteTickCalendar().timeZone(); };
        store = std::make_unique<platform::EventStore>(folder.path(), options);
        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.testHost = true;
        environment.calendar = [] { return minuteTickCalendar(); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        calendarManager = std::make_unique<CalendarManager>(*store, defaults, environment);

        MirnArch::Services services;
        services.clock = &clock;
        services.calendar = [] { return minuteTickCalendar(); };
        services.defaults = &defaults;
        services.notifications = &notifications;
        services.calendarManager = calendarManager.get();
        services.fatigueTracker = &fatigue;
        services.energyProfile = &profile;
        services.vectorizer = VectorProjection::sharedPointer();
        services.preferences = [] { return UserPreferences(); };
        services.practiceLoad = [](const QString&) { return 0.5; };
        arch = std::make_unique<MirnArch>(std::move(services));

        const platform::Calendar calendar = minuteTickCalendar();
        const std::vector<UnifiedTask> tasks = bench::largePlanTasks(count, calendar, calendar.startOfDay(clock.now()), clock);
        arch->setUnifiedTasks(tasks);
        std::vector<QString> deferred;
        for (std::size_t i = 0; i < tasks.size(); ++i) {
            if (i % 3 != 0)
                deferred.push_back(tasks[i].id());
        }
        arch->todayEdgeDeferredSnapshot = std::move(deferred);
        // The edge an hour before the moment, or none.
        arch->edgeInForce = [pastEdge](platform::Date now) {
            return pastEdge ? std::optional<platform::Date>(now - 3600.0) : std::nullopt;
        };
    }

    QTemporaryDir folder;
    platform::ManualClock clock{platform::Date::fromTimeIntervalSince1970(1'767'261'600.0)};  // a Thursday, 10:00 in Berlin
    platform::DefaultsStore defaults{QStringLiteral("minute-tick-bench"), folder.path() + QStringLiteral("/defaults.json")};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store;
    std::unique_ptr<CalendarManager> calendarManager;
    FatigueTracker fatigue{nullptr, clock, [] { return minuteTickCalendar(); }};
    EnergyProfileManager profile{defaults};
    std::unique_ptr<MirnArch> arch;
};

void BM_LapsedBlockTick(benchmark::State& state)
{
    static std::map<std::pair<int, bool>, std::unique_ptr<MinuteTickScene>> scenes;
    const int count = static_cast<int>(state.range(0));
    const bool pastEdge = state.range(1) != 0;
    std::unique_ptr<MinuteTickScene>& scene = scenes[{count, pastEdge}];
    if (!scene)
        scene = std::make_unique<MinuteTickScene>(count, pastEdge);
    for (auto _ : state)
        scene->arch->rescheduleLapsedBlocks();
    state.counters["deferred"] = static_cast<double>(scene->arch->todayEdgeDeferredSnapshot->size());
}
BENCHMARK(BM_LapsedBlockTick)->ArgsProduct({{10000, 30000}, {0, 1}})->Unit(benchmark::kMillisecond);

}  // namespace
