#pragma once

#include "calendar/CalendarManager.h"
#include "model/MirnSchemaV7.h"
#include "model/TaskMeta.h"
#include "model/WeeklyAvailability.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/ModelContainer.h"
#include "platform/NotificationCenter.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "scheduling/SchedulingTestSupport.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <thread>

namespace mirn::test {

// Holds the composition steps of window plans until the test lets them go, so that a regeneration
// pass stays in flight while the test makes requests and edits. Not holding, a step runs at once, as
// in the program.
class HeldWindowPlanner {
public:
    void run(std::function<void()> composition)
    {
        ++requests;
        if (!holding) {
            composition();
            return;
        }
        held_.push_back(std::move(composition));
    }

    std::size_t heldCount() const { return held_.size(); }
    // Lets the oldest held composition run.
    void releaseOne()
    {
        ASSERT_FALSE(held_.empty()) << "no plan is waiting";
        auto next = std::move(held_.front());
        held_.pop_front();
        next();
    }

    bool holding = true;
    int requests = 0;

private:
    std::deque<std::function<void()>> held_;
};

// A state object over a manual clock in Berlin, in-memory defaults, a reminders store in a
// temporary folder, and window compositions the test releases by hand. Every day is open 09:00 to 17:00.
class ArchHarness {
public:
    explicit ArchHarness(platform::Date now) : clock(now)
    {
        WeeklyAvailability week;
        for (DayAvailability& day : week.days)
            day = DayAvailability{9 * 60, 17 * 60, std::nullopt, {}};
        week.save(defaults);

        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.testHost = true;
        environment.calendar = [] { return calendarIn(kZone); };
        environment.selectedCalendarIDs = [] { return QStringList(); };
        calendarManager = std::make_unique<CalendarManager>(*store, defaults, environment);

        planner = std::make_shared<HeldWindowPlanner>();
        planner->holding = false;

        MirnArch::Services services;
        services.clock = &clock;
        services.calendar = [] { return calendarIn(kZone); };
        services.defaults = &defaults;
        services.notifications = &notifications;
        services.calendarManager = calendarManager.get();
        services.fatigueTracker = &fatigue;
        services.energyProfile = &profile;
        services.vectorizer = std::make_shared<const VectorProjection>(QByteArray("{}"), nullptr);
        services.preferences = [this] { return preferences; };
        services.compositionRunner = [held = planner](std::function<void()> composition) { held->run(std::move(composition)); };
        services.recordBreadcrumb = [this](const QString& message, platform::Date) {
            breadcrumbs.push_back(message);
            if (onBreadcrumb)
                onBreadcrumb(message);
        };
        services.practiceLoad = [](const QString&) { return 0.5; };
        arch = std::make_unique<MirnArch>(std::move(services));
    }

    static platform::EventStore::Options storeOptions(platform::Clock& clock)
    {
        platform::EventStore::Options options;
        options.clock = &clock;
        options.timeZone = [] { return QTimeZone(QByteArray(kZone)); };
        return options;
    }

    // The state object's services with another calendar, for a state object as at a relaunch.
    MirnArch::Services servicesIn(std::function<platform::Calendar()> calendar) const
    {
        MirnArch::Services services = arch->services();
        services.calendar = std::move(calendar);
        return services;
    }

    // A new state object over the same services, as at the next launch.
    void rebuild()
    {
        MirnArch::Services services = arch->services();
        arch.reset();
        arch = std::make_unique<MirnArch>(std::move(services));
    }

    // The tasks with work in the published plan.
    std::set<QString> plannedWorkTaskIDs() const
    {
        std::set<QString> ids;
        for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
            if (isWorkBlock(*block))
                ids.insert(block->taskID());
        }
        return ids;
    }

    // A task list of that title saved in the reminders store (no events), as another program makes it.
    platform::StoreCalendar saveTaskList(const QString& title)
    {
        platform::StoreCalendar list;
        list.title = title;
        list.allowsEvents = false;
        list.allowsReminders = true;
        store->saveCalendar(list);
        return list;
    }

    // Gives the state object an in-memory object store and returns its main context.
    platform::ModelContext& openStore()
    {
        platform::ModelConfiguration configuration{QString()};
        configuration.isStoredInMemoryOnly = true;
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
        arch->setModelContext(&container->mainContext());
        return container->mainContext();
    }

    // A task of the list "work", in memory only.
    static UnifiedTask task(const QString& id, double estimate, std::optional<platform::Date> due = std::nullopt)
    {
        return UnifiedTask(reminder(id, due), meta(id, estimate));
    }

    static ScheduledBlockRef block(const QString& taskID, platform::Date start, double duration)
    {
        return ScheduledBlock::make(taskID, start, SchedulingState::suggested, duration, 0.0);
    }

    QTemporaryDir folder;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("arch-tests")};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store =
        std::make_unique<platform::EventStore>(folder.path() + QStringLiteral("/calendars"), storeOptions(clock));
    std::unique_ptr<CalendarManager> calendarManager;
    FatigueTracker fatigue{nullptr, clock, [] { return calendarIn(kZone); }};
    EnergyProfileManager profile{defaults};
    std::shared_ptr<HeldWindowPlanner> planner;
    UserPreferences preferences;
    std::vector<QString> breadcrumbs;
    std::function<void(const QString&)> onBreadcrumb;
    std::shared_ptr<platform::ModelContainer> container;
    std::unique_ptr<MirnArch> arch;
};

// A composition worker the test drives, as the program has one: each job waits until the test runs it
// on a thread of its own, and its answer comes back through the event loop.
struct HeldCompositionWorker {
    // Gives the harness a new state object over the same services whose jobs wait here.
    void install(ArchHarness& h)
    {
        MirnArch::Services services = h.arch->services();
        services.compositionWorker = [this](std::function<void()> job) { jobs.push_back(std::move(job)); };
        h.arch.reset();
        h.arch = std::make_unique<MirnArch>(std::move(services));
    }

    // Runs the oldest waiting job and lets its answer reach the main thread; false when none waits.
    bool runOne()
    {
        if (jobs.empty())
            return false;
        std::function<void()> job = std::move(jobs.front());
        jobs.pop_front();
        std::thread worker(std::move(job));
        worker.join();
        QCoreApplication::processEvents();
        return true;
    }

    std::deque<std::function<void()>> jobs;
};

}  // namespace mirn::test
