// One pass of the Tasks page over 2,000 open tasks in four lists: the page's model is built again from
// the central state (grouping, order, due texts, hidden lists), the rows take their fresh inputs, and
// one screen of rows (900 × 700) is painted into an image, offscreen, on one core. Target: under 16 ms
// together. The same over 30,000 tasks, and the page's first screen over 30,000 (made, built and
// painted from nothing, as the tab's first visit does): each under 100 ms. And the first screen over
// 2,000 tasks of which every seventh is titled with 100 KB (hostile content): under 100 ms too. A row
// of the 30,000 opened and closed again, and the 30,000 scrolled a third of a screen a frame.
#include "OffscreenApplication.h"
#include "../tests/support/CentralStateHarness.h"
#include "platform/Calendar.h"
#include "ui/kit/PanelPresenter.h"
#include "ui/tasks/TasksPageModel.h"
#include "ui/tasks/TasksView.h"

#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimeZone>

#include <cstdlib>
#include <memory>

namespace {

using namespace mirn;

const char* const kTasksBenchZone = "Europe/Berlin";

platform::Calendar tasksBenchCalendar()
{
    return platform::Calendar(QTimeZone(QByteArray(kTasksBenchZone)));
}

struct TasksScene {
    // With `hugeEvery` > 0 every such task is titled with about 100 KB of short words.
    explicit TasksScene(int count = 2000, int hugeEvery = 0)
        : central(kTasksBenchZone,
                  tasksBenchCalendar().dateBySettingTime(10, 0, 0, platform::Date::fromTimeIntervalSince1970(1741564800)).value(),
                  {})
    {
        const platform::Calendar calendar = tasksBenchCalendar();
        const platform::Date now = central.clock.now();
        central.state->setCalendarDayKey(calendar.startOfDay(now));
        std::vector<UnifiedTask> tasks;
        tasks.reserve(static_cast<size_t>(count));
        const QString lists[] = {QStringLiteral("work"), QStringLiteral("home"), QStringLiteral("study"), QStringLiteral("errands")};
        for (int i = 0; i < count; ++i) {
            auto reminder = std::make_shared<platform::Reminder>();
            reminder->calendarItemIdentifier = QStringLiteral("task-%1").arg(i);
            reminder->title = QStringLiteral("Task number %1 with a longer title").arg(i);
            if (hugeEvery > 0 && i % hugeEvery == 0) {
                while (reminder->title.size() < 100 * 1024)
                    reminder->title += QStringLiteral(" wwwwww");
            }
            platform::StoreCalendar list;
            list.calendarIdentifier = lists[i % 4];
            list.title = lists[i % 4];
            reminder->calendar = list;
            if (i % 5 != 0) {
                const platform::Date due = calendar.addingDays(i % 23 - 5, now) + (i % 7) * 3600.0;
                const platform::DateComponents all = calendar.components(due);
                platform::DueDateComponents components;
                components.components.year = all.year;
                components.components.month = all.month;
                components.components.day = all.day;
                if (i % 3 != 0) {
                    components.components.hour = all.hour;
                    components.components.minute = all.minute;
                }
                reminder->dueDateComponents = components;
            }
            tasks.emplace_back(reminder);
        }
        central.state->setUnifiedTasks(tasks);
        page = std::make_unique<TasksView>(TasksView::Services{*central.state, *central.calendarManager, *central.preferences,
                                                               panels, central.clock, central.notifications});
        page->resize(900, 800);
        page->show();
        QCoreApplication::processEvents();
        page->refreshNow();
    }

    test::CentralStateHarness central;
    PanelPresenter panels;
    std::unique_ptr<TasksView> page;
};

void BM_TasksPageModelAndScreen(benchmark::State& state)
{
    bench::offscreenApplication();
    TasksScene scene(static_cast<int>(state.range(0)));
    QWidget* viewport = scene.page->scrollArea()->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        scene.page->refreshNow();
        QPainter painter(&image);
        viewport->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TasksPageModelAndScreen)->Arg(2000)->Arg(30000)->Unit(benchmark::kMillisecond);

// The first visit: the page made over the central state, laid out, and its first screen painted.
void BM_TasksPageFirstScreen(benchmark::State& state)
{
    bench::offscreenApplication();
    TasksScene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        TasksView page(TasksView::Services{*scene.central.state, *scene.central.calendarManager, *scene.central.preferences,
                                           scene.panels, scene.central.clock, scene.central.notifications});
        page.resize(900, 800);
        QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        page.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TasksPageFirstScreen)->Arg(30000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The first visit over titles of 100 KB.
void BM_TasksPageFirstScreenHugeTitles(benchmark::State& state)
{
    bench::offscreenApplication();
    TasksScene scene(static_cast<int>(state.range(0)), 7);
    for (auto _ : state) {
        TasksView page(TasksView::Services{*scene.central.state, *scene.central.calendarManager, *scene.central.preferences,
                                           scene.panels, scene.central.clock, scene.central.notifications});
        page.resize(900, 800);
        QImage image(page.size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        page.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TasksPageFirstScreenHugeTitles)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(5);

// A row opened and closed again, as a click on a title and Escape do: each builds the page again.
void BM_TasksPageOpenAndCloseRow(benchmark::State& state)
{
    bench::offscreenApplication();
    TasksScene scene(static_cast<int>(state.range(0)));
    const QString id = QStringLiteral("task-%1").arg(state.range(0) / 2 + 1);
    for (auto _ : state) {
        scene.page->setExpanded(id, true);
        scene.page->setExpanded(id, false);
    }
}
BENCHMARK(BM_TasksPageOpenAndCloseRow)->Arg(30000)->Unit(benchmark::kMillisecond);

// Scrolling the long list: each frame moves it by a third of a screen and paints the screen, rows coming
// into sight made as they arrive. Target: a frame under 16 ms.
void BM_TasksPageScrollFrame(benchmark::State& state)
{
    bench::offscreenApplication();
    TasksScene scene(static_cast<int>(state.range(0)));
    QScrollBar* bar = scene.page->scrollArea()->verticalScrollBar();
    QWidget* viewport = scene.page->scrollArea()->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);
    int value = 0;
    for (auto _ : state) {
        value = value + viewport->height() / 3 > bar->maximum() ? 0 : value + viewport->height() / 3;
        bar->setValue(value);
        QPainter painter(&image);
        viewport->render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TasksPageScrollFrame)->Arg(30000)->Unit(benchmark::kMillisecond);

void BM_TasksPageModelOnly(benchmark::State& state)
{
    bench::offscreenApplication();
    TasksScene scene;
    for (auto _ : state) {
        TasksPageModel model(TasksPageModel::inputsFrom(*scene.central.state, {}));
        benchmark::DoNotOptimize(model.buckets().data());
    }
}
BENCHMARK(BM_TasksPageModelOnly)->Unit(benchmark::kMillisecond);

}  // namespace
