// The Schedule's evening view at scale, in the main window as the app composes it: 30,000 open tasks
// over 200 lists (two in three due within four weeks) and ten meetings a day, planned on a weekday
// afternoon and then taken a minute at a time to 20:30, past the day's edge, so that the evening ritual
// opens over the Schedule; the window's compositions and tomorrow's previews run on the app's worker
// threads. One iteration is either a Schedule click (from Now: the press and release, then every turn
// until the ritual has shaped tomorrow and the window is quiet), leaving it for Now (the click, then the
// second in which tomorrow is committed), or a minute on the clock (the minute's timers, then what they
// start). Each iteration's figures go to stderr; `longestTurnMs` is the longest
// single turn of the main thread seen, the stall a person would feel, and `longestTurnCpuMs` the most
// processor time the main thread spent in one turn (on a busy machine the wall clock's turn is mostly
// waiting for a core). Target under 50 ms in Release.
#include "OffscreenApplication.h"
#include "ThreadCpuTime.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"

#include "state/MirnArch.h"
#include "state/WindowCompositionJob.h"
#include "ui/evening/EveningRitual.h"
#include "ui/evening/EveningSelectionView.h"
#include "ui/kit/AppTab.h"
#include "ui/shell/ContentView.h"
#include "ui/shell/MirnTabBar.h"
#include "ui/shell/RailLayout.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using namespace mirn;

constexpr const char* kEveningZone = "Europe/Berlin";
constexpr int kEveningTasks = 30000;
constexpr int kEveningLists = 200;

void writeItem(const QString& path, const QStringList& lines)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write((lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8());
}

// The vdir tree of scripts/large-plan.sh: tasks dealt over the lists, meetings ten a day around today.
void writeTree(const QString& root, QDate today)
{
    const auto folder = [&root](const QString& name, const QString& title, const QString& colour) {
        const QString path = root + QLatin1Char('/') + name;
        QDir().mkpath(path);
        writeItem(path + QStringLiteral("/displayname"), {title});
        writeItem(path + QStringLiteral("/color"), {colour});
        return path;
    };
    QStringList lists;
    for (int f = 0; f < kEveningLists; ++f)
        lists << folder(QStringLiteral("work-%1").arg(f), QStringLiteral("Work %1").arg(f), QStringLiteral("#3A7BD5"));
    for (int i = 0; i < kEveningTasks; ++i) {
        const QString uid = QStringLiteral("TASK-%1").arg(i, 6, 10, QLatin1Char('0'));
        QStringList lines{QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("PRODID:-//bench//EN"),
                          QStringLiteral("BEGIN:VTODO"), QStringLiteral("UID:") + uid,
                          QStringLiteral("SUMMARY:Task number %1 with a longer title").arg(i), QStringLiteral("STATUS:NEEDS-ACTION")};
        if (i % 3 != 2)
            lines << QStringLiteral("DUE;VALUE=DATE:") + today.addDays(i % 28).toString(QStringLiteral("yyyyMMdd"));
        lines << QStringLiteral("END:VTODO") << QStringLiteral("END:VCALENDAR");
        writeItem(lists[i % kEveningLists] + QLatin1Char('/') + uid + QStringLiteral(".ics"), lines);
    }
    const QString meetings = folder(QStringLiteral("meetings"), QStringLiteral("Meetings"), QStringLiteral("#D5533A"));
    for (int d = -10; d < 20; ++d) {
        for (int m = 0; m < 10; ++m) {
            const QDateTime start(today.addDays(d), QTime(8, 0).addSecs(72 * 60 * m));
            const QString stamp = QStringLiteral("yyyyMMdd'T'HHmmss");
            writeItem(meetings + QStringLiteral("/event-%1-%2.ics").arg(d + 10).arg(m),
                      {QStringLiteral("BEGIN:VCALENDAR"), QStringLiteral("VERSION:2.0"), QStringLiteral("PRODID:-//bench//EN"),
                       QStringLiteral("BEGIN:VEVENT"), QStringLiteral("UID:event-%1-%2").arg(d + 10).arg(m),
                       QStringLiteral("SUMMARY:Meeting %1").arg(m), QStringLiteral("DTSTART:") + start.toString(stamp),
                       QStringLiteral("DTEND:") + start.addSecs(1800).toString(stamp), QStringLiteral("END:VEVENT"),
                       QStringLiteral("END:VCALENDAR")});
        }
    }
}

// The longest turns of the main thread: on the wall clock and in its own processor time.
struct Turns {
    double wallMs = 0;
    double cpuMs = 0;

    void add(double wall, double cpu)
    {
        wallMs = std::max(wallMs, wall);
        cpuMs = std::max(cpuMs, cpu);
    }
    void add(const Turns& other) { add(other.wallMs, other.cpuMs); }
};

// Runs the main thread's turns until `done` holds and nothing has come for `quietMs`, or `limitMs`
// passed.
Turns longestTurnUntil(const std::function<bool()>& done, int quietMs = 300, int limitMs = 60000)
{
    Turns longest;
    QElapsedTimer overall;
    overall.start();
    QElapsedTimer quiet;
    quiet.start();
    while (overall.elapsed() < limitMs) {
        QElapsedTimer turn;
        turn.start();
        const double cpuBefore = bench::threadCpuMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const double spent = static_cast<double>(turn.nsecsElapsed()) / 1e6;
        longest.add(spent, bench::threadCpuMs() - cpuBefore);
        if (spent > 1)
            quiet.restart();
        if (done() && quiet.elapsed() > quietMs)
            break;
        QThread::msleep(1);
    }
    return longest;
}

// A press and release on a rail item, as a person clicks it; the two turns they take, the longer.
Turns clickRail(test::MainWindowHarness& harness, AppTab tab)
{
    MirnTabBar* rail = harness.content().overlayRail() ? harness.content().overlayRail() : harness.content().rail();
    const QPoint point = RailLayout(rail->height()).item(tab).center().toPoint();
    Turns longest;
    for (const bool pressed : {true, false}) {
        QElapsedTimer turn;
        turn.start();
        const double cpuBefore = bench::threadCpuMs();
        QMouseEvent event(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, point, rail->mapToGlobal(point),
                          Qt::LeftButton, pressed ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(rail, &event);
        longest.add(static_cast<double>(turn.nsecsElapsed()) / 1e6, bench::threadCpuMs() - cpuBefore);
    }
    return longest;
}

struct EveningScene {
    EveningScene()
    {
        bench::offscreenApplication();
        // The plan is composed on a Wednesday afternoon, deferring most of the work by the day's edge as
        // an overfull day does; the clock then goes on to the evening, past the edge.
        const platform::Date now = test::dateIn(kEveningZone, 2025, 3, 5, 16, 0);
        writeTree(tree.path(), QDate(2025, 3, 5));
        test::MainWindowHarness::Setup setup;
        setup.zone = kEveningZone;
        setup.now = now;
        setup.calendarsFolder = tree.path();
        setup.compositionWorker = &WindowCompositionJob::startOnWorker;
        harness = std::make_unique<test::MainWindowHarness>(setup);
        harness->calendarManager->setIsRemindersAuthorized(true);
        harness->show();
        bool fetched = false;
        harness->state->fetchUnifiedTasks([&fetched] { fetched = true; });
        longestTurnUntil([&fetched] { return fetched; }, 0, 120000);
        bool planned = false;
        harness->state->forceRegenerateSchedule([&planned] { planned = true; });
        longestTurnUntil([&planned] { return planned; }, 500, 120000);
        // A minute at a time to 20:30; the own calendar's mirror of the plan (a day a turn in the app,
        // all at once on this clock) is written on the way.
        while (harness->clock.now() < test::dateIn(kEveningZone, 2025, 3, 5, 20, 30)) {
            harness->clock.advance(60.0);
            longestTurnUntil([] { return true; }, 20);
        }
        harness->clickTab(QStringLiteral("Schedule"));
        longestTurnUntil([this] { return ritualShaped(); }, 500, 120000);
    }

    bool ritualShaped() const
    {
        auto* view = harness->find<EveningSelectionView>();
        return view && !view->ritual().isLoading() && !view->ritual().isShaping();
    }

    QTemporaryDir tree;
    std::unique_ptr<test::MainWindowHarness> harness;
};

EveningScene& eveningScene()
{
    static EveningScene scene;
    return scene;
}

void BM_EveningScheduleClick(benchmark::State& state)
{
    EveningScene& scene = eveningScene();
    Turns longest;
    int shaped = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Away to Now, and the second in which the ritual's plan is committed (timed in BM_EveningLeave).
        scene.harness->clickTab(QStringLiteral("Now"));
        longestTurnUntil([] { return true; });
        scene.harness->clock.advance(1.0);
        longestTurnUntil([] { return true; });
        state.ResumeTiming();
        const Turns clicked = clickRail(*scene.harness, AppTab::calendar);
        const Turns after = longestTurnUntil([&scene] { return scene.ritualShaped(); });
        fprintf(stderr, "click: %.1f ms (%.1f ms CPU), then %.1f ms (%.1f ms CPU)\n", clicked.wallMs, clicked.cpuMs, after.wallMs,
                after.cpuMs);
        longest.add(clicked);
        longest.add(after);
        shaped += scene.ritualShaped() ? 1 : 0;
    }
    state.counters["longestTurnMs"] = longest.wallMs;
    state.counters["longestTurnCpuMs"] = longest.cpuMs;
    state.counters["shaped"] = shaped;
}
BENCHMARK(BM_EveningScheduleClick)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EveningMinuteTick(benchmark::State& state)
{
    EveningScene& scene = eveningScene();
    Turns longest;
    for (auto _ : state) {
        QElapsedTimer minute;
        minute.start();
        const double cpuBefore = bench::threadCpuMs();
        scene.harness->clock.advance(60.0);
        Turns timers;
        timers.add(static_cast<double>(minute.nsecsElapsed()) / 1e6, bench::threadCpuMs() - cpuBefore);
        const Turns after = longestTurnUntil([] { return true; });
        fprintf(stderr, "minute: timers %.1f ms (%.1f ms CPU), then %.1f ms (%.1f ms CPU)\n", timers.wallMs, timers.cpuMs, after.wallMs,
                after.cpuMs);
        longest.add(timers);
        longest.add(after);
    }
    state.counters["longestTurnMs"] = longest.wallMs;
    state.counters["longestTurnCpuMs"] = longest.cpuMs;
    state.counters["tasks"] = static_cast<double>(scene.harness->state->unifiedTasks().size());
    state.counters["blocks"] = static_cast<double>(scene.harness->state->ghostBlocks().size());
}
BENCHMARK(BM_EveningMinuteTick)->Unit(benchmark::kMillisecond)->Iterations(5);

// Leaving the evening view for Now: the click, then the second in which the ritual hands tomorrow's plan
// over to be committed (0.6 s after it went away) and what that starts.
void BM_EveningLeave(benchmark::State& state)
{
    EveningScene& scene = eveningScene();
    Turns longest;
    for (auto _ : state) {
        state.PauseTiming();
        scene.harness->clickTab(QStringLiteral("Schedule"));
        longestTurnUntil([&scene] { return scene.ritualShaped(); });
        state.ResumeTiming();
        const Turns clicked = clickRail(*scene.harness, AppTab::now);
        Turns after = longestTurnUntil([] { return true; }, 50);
        QElapsedTimer second;
        second.start();
        const double cpuBefore = bench::threadCpuMs();
        scene.harness->clock.advance(1.0);
        after.add(static_cast<double>(second.nsecsElapsed()) / 1e6, bench::threadCpuMs() - cpuBefore);
        after.add(longestTurnUntil([] { return true; }));
        fprintf(stderr, "leave: %.1f ms (%.1f ms CPU), then %.1f ms (%.1f ms CPU)\n", clicked.wallMs, clicked.cpuMs, after.wallMs,
                after.cpuMs);
        longest.add(clicked);
        longest.add(after);
    }
    state.counters["longestTurnMs"] = longest.wallMs;
    state.counters["longestTurnCpuMs"] = longest.cpuMs;
}
BENCHMARK(BM_EveningLeave)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
