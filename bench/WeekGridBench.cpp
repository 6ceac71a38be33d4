// One frame of the week grid while scrolling across a week: 300 task blocks and 70 timed events over
// the seven days in view, the columns' layouts already cached (as they are after the first frame).
// Each iteration moves the strip 37 points (wrapping over the week) and paints the whole grid into an
// image, offscreen, on one core. Target: under 4 ms a frame.
#include "calendar/CalendarManager.h"
#include "model/MirnPreferencesManager.h"
#include "platform/Calendar.h"
#include "platform/Clock.h"
#include "platform/DefaultsStore.h"
#include "platform/EventStore.h"
#include "platform/NotificationCenter.h"
#include "reading/VectorProjection.h"
#include "rhythm/EnergyProfileManager.h"
#include "rhythm/FatigueTracker.h"
#include "state/MirnArch.h"
#include "ui/kit/Motion.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/schedule/WeekScroll.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdlib>
#include <memory>

namespace {

using namespace mirn;

const char* const kBenchZone = "Europe/Berlin";

platform::Calendar benchCalendar()
{
    return platform::Calendar(QTimeZone(QByteArray(kBenchZone)));
}

QApplication& application()
{
    static int argc = 1;
    static char name[] = "bench_WeekGridBench";
    static char* argv[] = {name, nullptr};
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance()))
        return *existing;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("MIRN_TEST_HOST", "1", 0);
    static QApplication* const app = new QApplication(argc, argv);
    return *app;
}

// The grid's surroundings, as the program composes them, over a throw-away calendars folder.
struct WeekScene {
    WeekScene()
        : clock(benchCalendar().dateBySettingTime(13, 45, 0, platform::Date::fromTimeIntervalSince1970(1741219200)).value())
    {
        platform::EventStore::Options options;
        options.clock = &clock;
        options.timeZone = [] { return QTimeZone(QByteArray(kBenchZone)); };
        store = std::make_unique<platform::EventStore>(folder.path() + QStringLiteral("/calendars"), options);
        CalendarManager::Environment environment;
        environment.clock = &clock;
        environment.notifications = &notifications;
        environment.testHost = true;
        environment.applicationIsActive = [] { return true; };
        environment.calendar = benchCalendar;
        environment.selectedCalendarIDs = [] { return QStringList(); };
        calendarManager = std::make_unique<CalendarManager>(*store, defaults, environment);
        calendarManager->refreshAuthorization();

        PreferenceServices services;
        services.energyProfile = &profile;
        services.setWeekendSchedulingEnabled = [](bool) {};
        services.updatePlanningReminder = [](const UserPreferences&) {};
        services.setFocusSignalAutomation = [](bool) {};
        preferences = std::make_unique<MirnPreferencesManager>(defaults, clock, benchCalendar, services, notifications);

        MirnArch::Services services2;
        services2.clock = &clock;
        services2.calendar = benchCalendar;
        services2.defaults = &defaults;
        services2.notifications = &notifications;
        services2.calendarManager = calendarManager.get();
        services2.fatigueTracker = &fatigue;
        services2.energyProfile = &profile;
        services2.vectorizer = std::make_shared<const VectorProjection>(QByteArray("{}"), nullptr);
        services2.preferences = [this] { return preferences->preferences(); };
        services2.practiceLoad = [](const QString&) { return 0.5; };
        state = std::make_unique<MirnArch>(std::move(services2));
        const platform::Calendar calendar = benchCalendar();
        state->setCalendarDayKey(calendar.startOfDay(clock.now()));

        // 300 blocks over the week shown (yesterday and the six days after), 10 events a day.
        std::vector<ScheduledBlockRef> blocks;
        for (int i = 0; i < 300; ++i) {
            const int day = i % 7 - 1;
            const platform::Date start = calendar.startOfDay(calendar.addingDays(day, clock.now())) + 7 * 3600.0
                                         + (i / 7) * 20 * 60.0;
            ScheduledBlockRef block = ScheduledBlock::make(QStringLiteral("task-%1").arg(i % 40), start,
                                                           SchedulingState::suggested, (15 + (i % 4) * 15) * 60.0, 1.0);
            block->taskTitle = QStringLiteral("Planned work item %1").arg(i);
            blocks.push_back(block);
        }
        state->lastPresentedSchedule = blocks;
        state->setGhostBlocks(blocks);

        platform::StoreCalendar work;
        work.title = QStringLiteral("Work");
        work.color = platform::CalendarColor{0.36, 0.55, 0.75, 1.0};
        store->saveCalendar(work);
        for (int i = 0; i < 70; ++i) {
            const int day = i % 7 - 1;
            platform::CalendarEvent event;
            event.calendar = work;
            event.title = QStringLiteral("Meeting %1").arg(i);
            event.startDate = calendar.startOfDay(calendar.addingDays(day, clock.now())) + 8 * 3600.0 + (i / 7) * 3600.0;
            event.endDate = event.startDate + 45 * 60.0;
            store->saveEvent(event);
        }

        grid = std::make_unique<WeekGridView>(*state, *calendarManager, clock, visibleDay, preferences.get());
        grid->resize(1280, 800);
        grid->show();
        QCoreApplication::processEvents();
        clock.advance(0.1);
    }

    QTemporaryDir folder;
    platform::ManualClock clock;
    platform::DefaultsStore defaults{QStringLiteral("week-grid-bench")};
    platform::NotificationCenter notifications;
    std::unique_ptr<platform::EventStore> store;
    std::unique_ptr<CalendarManager> calendarManager;
    FatigueTracker fatigue{nullptr, clock, benchCalendar};
    EnergyProfileManager profile{defaults};
    std::unique_ptr<MirnPreferencesManager> preferences;
    std::unique_ptr<MirnArch> state;
    WeekVisibleDayStore visibleDay;
    std::unique_ptr<WeekGridView> grid;
};

void BM_WeekGridScrollFrame(benchmark::State& state)
{
    application();
    MirnMotion::setReduceMotionPreference(true);
    WeekScene scene;
    WeekGridScroller& scroller = scene.grid->scroller();
    const double start = scroller.metrics().columnOffset(89);
    const double span = scroller.metrics().columnWidth(0) * 7;
    QImage frame(scene.grid->size(), QImage::Format_ARGB32_Premultiplied);
    scroller.setContentY(420);
    scene.grid->render(&frame);  // the first frame lays out and loads the week
    double offset = 0;
    for (auto _ : state) {
        offset = offset + 37 > span ? 0 : offset + 37;
        scroller.setContentX(start + offset);
        scene.grid->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WeekGridScrollFrame)->Unit(benchmark::kMillisecond);

}  // namespace
