#pragma once

#include "model/TaskMeta.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "ui/evening/EveningRitualPanel.h"
#include "ui/evening/EveningSelectionView.h"
#include "ui/evening/TomorrowsPlanFloat.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekGridView.h"

#include <QAbstractButton>

#include <algorithm>
#include <map>

namespace mirn::test {

// The evening ritual's steps as a person takes them in the composed main window.

// Opens the ritual from the Schedule tab: the tomorrow float where it shows, else the dusk tick that
// presents it. Null when no ritual opened.
inline EveningSelectionView* openRitualFromSchedule(MainWindowHarness& h)
{
    h.clickTab(QStringLiteral("Schedule"));
    auto* host = h.find<EveningRitualPanel>();
    if (!host)
        return nullptr;
    if (!host->ritualPresented() && host->tomorrowFloat()->isVisible())
        MainWindowHarness::click(*host->tomorrowFloat());
    else if (!h.settleUntil([&] { return h.find<EveningSelectionView>() != nullptr; }))
        h.step(EveningRitualPanel::duskTickSeconds);
    return h.find<EveningSelectionView>();
}

// "the evening →", then "keep the evening open" where the beat offers it. False without the button.
inline bool goToTheEveningAndKeepItOpen(MainWindowHarness& h)
{
    auto* toEvening = h.find<QAbstractButton>(QStringLiteral("ritualToEvening"));
    if (!toEvening)
        return false;
    MainWindowHarness::click(*toEvening);
    h.step(0.5);
    if (auto* keepOpen = h.find<QAbstractButton>(QStringLiteral("ritualKeepOpen")))
        MainWindowHarness::click(*keepOpen);
    h.step(0.5);
    return true;
}

// "Lock in", and the commit and the plan after it let settle. False without the button.
inline bool lockInTomorrow(MainWindowHarness& h)
{
    auto* lockIn = h.find<QAbstractButton>(QStringLiteral("ritualLockIn"));
    if (!lockIn)
        return false;
    MainWindowHarness::click(*lockIn);
    h.step(2.0);
    h.settleUntil([&] { return !h.state->isSettling(); });
    h.step(2.0);
    return true;
}

// Gives each task its estimate (minutes by task) and `fixedTask` its typed time, then shows the window
// and waits for the full plan over them.
inline void estimateAndPlan(MainWindowHarness& h, const std::map<QString, double>& minutes, const QString& fixedTask,
                            platform::Date fixedAt)
{
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    for (const UnifiedTask& task : h.state->unifiedTasks()) {
        const std::shared_ptr<TaskMeta> meta = h.state->ensureTaskMeta(*task.reminder());
        meta->setEstimatedDuration(minutes.at(task.id()) * 60.0);
        if (task.id() == fixedTask)
            meta->setLockedStartTime(fixedAt);
    }
    h.container->mainContext().save();
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    h.show();
    h.step(0.05);
    h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
    bool done = false;
    h.state->forceRegenerateSchedule([&] { done = true; });
    MainWindowHarness::settleUntil([&] { return done; });
}

// "Delete" from the menu of the task's card in the week grid's `column`, past the undo's window and the
// replan after it. False without such a card or item.
inline bool deleteFromItsCard(MainWindowHarness& h, int column, const QString& taskID)
{
    auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
    if (!grid)
        return false;
    const std::vector<AccurateTaskLayout>& cards = grid->column(column).cards();
    const auto card = std::find_if(cards.begin(), cards.end(), [&](const AccurateTaskLayout& each) { return each.block->taskID() == taskID; });
    if (card == cards.end())
        return false;
    const std::vector<WeekGridView::MenuItem> items = grid->cardMenuItems(*card->block);
    const auto remove = std::find_if(items.begin(), items.end(), [](const auto& item) { return item.title == QStringLiteral("Delete"); });
    if (remove == items.end())
        return false;
    remove->action();
    h.step(MirnArch::kUndoDeleteWindowSeconds + 1.0);
    h.settleUntil([&] { return !h.state->isSettling(); });
    h.step(3.0);
    return true;
}

}  // namespace mirn::test
