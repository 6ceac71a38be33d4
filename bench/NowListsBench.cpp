// The Now screen over many task lists: 100 and 1,000 calendar folders of one task each, today's plan
// holding work of six of them. A frame: the plan swapped (the up-next face and its cards take their
// blocks and list colours again), laid out and painted offscreen; and a list recoloured by another
// program, read in, and the next frame. The list colours are those the main window gives them.
#include "OffscreenApplication.h"
#include "../tests/support/CentralStateHarness.h"
#include "platform/BackgroundWork.h"
#include "model/MirnSchemaV7.h"
#include "platform/Calendar.h"
#include "platform/ModelContainer.h"
#include "state/MirnArch.h"
#include "ui/kit/Motion.h"
#include "ui/now/NowView.h"
#include "ui/shell/MainWindowComposition.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimeZone>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace mirn;

const char* const kNowListsZone = "Europe/Berlin";

// The central state over `lists` lists of one task each, the Now screen shown over a plan of six of them.
struct ManyListsNow {
    explicit ManyListsNow(int lists)
        : central(kNowListsZone,
                  platform::Calendar(QTimeZone(QByteArray(kNowListsZone)))
                      .dateBySettingTime(9, 0, 0, platform::Date::fromTimeIntervalSince1970(1741219200))
                      .value(),
                  options())
    {
        bench::offscreenApplication();
        platform::keepPaintingHelpersToOne();
        MirnMotion::setReduceMotionPreference(true);
        MainWindowComposition::colourLists();
        const platform::Date now = central.clock.now();
        central.state->setCalendarDayKey(central.calendar().startOfDay(now));
        for (int i = 0; i < lists; ++i) {
            platform::StoreCalendar list;
            list.title = QStringLiteral("Folder %1").arg(i);
            // Colours close together, as many folders synced from one account have: most need a swatch.
            list.color = platform::CalendarColor{0.2 + 0.6 * (i % 7) / 7.0, 0.4, 0.7, 1.0};
            list.allowsEvents = false;
            list.allowsReminders = true;
            central.store->saveCalendar(list);
            platform::Reminder reminder;
            reminder.calendar = list;
            reminder.title = QStringLiteral("Task of folder %1").arg(i);
            central.store->saveReminder(reminder);
            if (i < 6)
                shownLists.push_back(list);
        }
        central.calendarManager->refreshAuthorization();
        platform::ModelConfiguration configuration{QString()};
        configuration.isStoredInMemoryOnly = true;
        container = platform::ModelContainer::open(MirnSchemaV7::schema(), configuration);
        central.state->setModelContext(&container->mainContext());
        bool listed = false;
        central.state->fetchUnifiedTasks([&listed] { listed = true; });
        QElapsedTimer waited;
        waited.start();
        while (!listed && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        for (const UnifiedTask& task : central.state->unifiedTasks()) {
            const auto& list = task.reminder()->calendar;
            const bool shown = list && std::any_of(shownLists.begin(), shownLists.end(), [&](const platform::StoreCalendar& candidate) {
                return candidate.calendarIdentifier == list->calendarIdentifier;
            });
            if (shown)
                planned.push_back(task.id());
        }
        planA = planOf(now, false);
        planB = planOf(now, true);
        central.state->setGhostBlocks(planA);
        view = std::make_unique<NowView>(NowView::Services{*central.state, *central.preferences, *central.calendarManager});
        view->resize(1000, 700);
        view->show();
        QCoreApplication::processEvents();
        frame = QImage(view->size(), QImage::Format_ARGB32_Premultiplied);
        view->render(&frame);
    }
    ~ManyListsNow() { MainWindowComposition::release(*central.state); }

    static test::CentralStateHarness::Options options()
    {
        test::CentralStateHarness::Options made;
        made.defaultsSuite = QStringLiteral("now-lists-bench");
        return made;
    }

    // Six blocks of the planned tasks through the day; `swapped` reverses their order.
    std::vector<ScheduledBlockRef> planOf(platform::Date now, bool swapped) const
    {
        std::vector<ScheduledBlockRef> blocks;
        for (std::size_t i = 0; i < planned.size(); ++i) {
            const QString& id = planned[swapped ? planned.size() - 1 - i : i];
            ScheduledBlockRef block = ScheduledBlock::make(id, now + 1800.0 + 3600.0 * static_cast<double>(i),
                                                           SchedulingState::suggested, 1800.0, 0.0);
            block->dueDate = now + 86400.0;
            blocks.push_back(block);
        }
        return blocks;
    }

    void showFrame(bool flip)
    {
        central.state->setGhostBlocks(flip ? planB : planA);
        QCoreApplication::processEvents();
        view->render(&frame);
        benchmark::DoNotOptimize(frame.constBits());
    }

    test::CentralStateHarness central;
    std::shared_ptr<platform::ModelContainer> container;
    std::vector<platform::StoreCalendar> shownLists;
    std::vector<QString> planned;
    std::vector<ScheduledBlockRef> planA;
    std::vector<ScheduledBlockRef> planB;
    std::unique_ptr<NowView> view;
    QImage frame;
};

void BM_NowFrameOverManyLists(benchmark::State& state)
{
    ManyListsNow scene(static_cast<int>(state.range(0)));
    bool flip = false;
    for (auto _ : state)
        scene.showFrame(flip = !flip);
    state.counters["blocks"] = static_cast<double>(scene.planned.size());
}
BENCHMARK(BM_NowFrameOverManyLists)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// A shown list recoloured in its folder, the lists read again, and the next frame: the colours are
// worked out again once.
void BM_NowFrameAfterAListRecoloured(benchmark::State& state)
{
    ManyListsNow scene(static_cast<int>(state.range(0)));
    platform::StoreCalendar list = scene.shownLists.front();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        list.color = platform::CalendarColor{flip ? 0.9 : 0.1, 0.3, 0.3, 1.0};
        scene.central.store->saveCalendar(list);
        scene.central.calendarManager->refreshUserLists();
        scene.showFrame(flip);
    }
}
BENCHMARK(BM_NowFrameAfterAListRecoloured)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
