// Settings › Lists over many task lists, in the main window as the app composes it: 1,000 and 2,000
// folders of one task each (their colours close together, as folders synced from one account are).
// One iteration opens the pane (its first screenful of rows; the rest follow a batch a turn), or picks
// a colour for one list and lets the window settle. `longestTurnMs` is the longest single event-loop
// turn seen while the rows are made, the stall a person would feel.
#include "OffscreenApplication.h"
#include "ui/settings/SettingsHarness.h"

#include "ui/kit/ListColourCard.h"
#include "ui/kit/Motion.h"
#include "ui/tasks/ReminderListsPage.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

using namespace mirn;

struct ManyListsSettings {
    explicit ManyListsSettings(int count)
    {
        bench::offscreenApplication();
        harness = std::make_unique<test::SettingsHarness>();
        for (int i = 0; i < count; ++i) {
            lists.push_back(harness->addList(QStringLiteral("Folder %1").arg(i), {0.2 + 0.6 * (i % 7) / 7.0, 0.4, 0.7, 1.0}));
            harness->addTask(lists.back(), QStringLiteral("Task of folder %1").arg(i));
        }
        harness->openSettings();
        harness->regenerate();
    }

    // Opens the pane and makes every row, one turn at a time; the longest turn in milliseconds.
    double openPane()
    {
        QWidget* pane = harness->openPane(SettingsPane::lists);
        page = pane ? pane->findChild<ReminderListsPage*>() : nullptr;
        double longest = 0;
        if (!page)
            return longest;
        const QString lastRow = page->rows().back().id;
        QElapsedTimer turn;
        for (int turns = 0; !page->colorDot(lastRow) && turns < 1000; ++turns) {
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, static_cast<double>(turn.nsecsElapsed()) / 1e6);
        }
        return longest;
    }

    void closePane()
    {
        harness->openPane(SettingsPane::lists);
        page = nullptr;
    }

    std::unique_ptr<test::SettingsHarness> harness;
    std::vector<platform::StoreCalendar> lists;
    ReminderListsPage* page = nullptr;
};

void BM_SettingsListsOpen(benchmark::State& state)
{
    ManyListsSettings scene(static_cast<int>(state.range(0)));
    double longest = 0;
    for (auto _ : state) {
        longest = std::max(longest, scene.openPane());
        state.PauseTiming();
        scene.closePane();
        test::MainWindowHarness::settle();
        state.ResumeTiming();
    }
    state.counters["longestTurnMs"] = longest;
}
BENCHMARK(BM_SettingsListsOpen)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SettingsListRecoloured(benchmark::State& state)
{
    ManyListsSettings scene(static_cast<int>(state.range(0)));
    scene.openPane();
    const QString id = scene.lists.front().calendarIdentifier;
    scene.page->openColorCard(id);
    test::MainWindowHarness::settle();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (!scene.page->colorCard()) {
            state.SkipWithError("the colour card did not open");
            break;
        }
        emit scene.page->colorCard()->picked(flip ? MirnListSwatch::sage : MirnListSwatch::rose);
        test::MainWindowHarness::settle();
    }
}
BENCHMARK(BM_SettingsListRecoloured)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
