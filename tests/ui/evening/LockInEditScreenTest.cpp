#include "RitualSteps.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/EveningRitualPanel.h"
#include "ui/evening/EveningSelectionView.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekGridView.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kLockZone = "Europe/Berlin";

MainWindowHarness::Setup saturdayEvening()
{
    MainWindowHarness::Setup setup;
    setup.zone = kLockZone;
    setup.now = test::dateIn(kLockZone, 2025, 3, 8, 20, 30);
    return setup;
}

// Where each task's open work lies on a day: task → (start, seconds) in order.
using DayWork = std::map<QString, std::vector<std::pair<double, double>>>;

DayWork workOn(const MainWindowHarness& h, Date day)
{
    DayWork work;
    for (const ScheduledBlockRef& block : h.state->blocks(day)) {
        if (isPlainWorkBlock(*block) && !block->isCompleted)
            work[block->taskID()].push_back({block->scheduledTime().timeIntervalSince1970(), block->duration()});
    }
    return work;
}

// Saturday evening: the person settles Sunday in the ritual with a three-hour grant application, a
// morning run and the work the plan held there, locks it in, then deletes the run from its card's
// menu on the week grid. Every other task locked to Sunday keeps its Sunday work, the grant's three
// hours too, though a lock holds a task with more than two hours left to no day.
TEST(LockInEditScreenTest, DeletingOneLockedTaskLeavesTheOthersLockedWorkOnItsDay)
{
    MainWindowHarness h(saturdayEvening());
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString grant = h.addTask(work, QStringLiteral("submit grant application"));
    const QString run = h.addTask(work, QStringLiteral("morning run"));
    const QString notes = h.addTask(work, QStringLiteral("Review notes"));
    h.addTask(work, QStringLiteral("Tidy the inbox"));
    for (int i = 0; i < 10; ++i)
        h.addTask(work, QStringLiteral("Chore %1").arg(i), test::dateIn(kLockZone, 2025, 3, 11 + i % 3, 17), true);
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();

    h.show();
    h.step(0.05);
    h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
    for (const UnifiedTask& task : h.state->unifiedTasks()) {
        std::shared_ptr<TaskMeta> meta = task.meta() ? task.meta() : h.state->ensureTaskMeta(*task.reminder());
        ASSERT_TRUE(meta);
        meta->setEstimatedDuration(task.id() == grant ? 3 * 3600.0 : task.title().startsWith(QStringLiteral("Chore")) ? 7200.0 : 1800.0);
    }
    h.container->mainContext().save();
    h.state->fetchUnifiedTasks();
    MainWindowHarness::settle();
    {
        bool done = false;
        h.state->forceRegenerateSchedule([&] { done = true; });
        MainWindowHarness::settleUntil([&] { return done; });
    }
    ASSERT_NE(test::openRitualFromSchedule(h), nullptr);
    h.step(0.5);

    const std::set<QString> wanted{grant, run, notes};
    for (const QString& id : std::set<QString>(h.state->lockedInForTomorrow())) {
        if (!wanted.contains(id))
            h.state->toggleTomorrowByHand(id);
    }
    for (const QString& id : wanted) {
        if (!h.state->lockedInForTomorrow().contains(id))
            h.state->toggleTomorrowByHand(id);
    }
    h.step(0.5);
    auto* toEvening = h.find<QAbstractButton>(QStringLiteral("ritualToEvening"));
    ASSERT_NE(toEvening, nullptr);
    MainWindowHarness::click(*toEvening);
    ASSERT_TRUE(test::lockInTomorrow(h));

    const Date sunday = h.state->startOfTomorrow();
    const DayWork locked = workOn(h, sunday);
    ASSERT_TRUE(locked.contains(grant) && locked.contains(run) && locked.contains(notes));
    ASSERT_EQ(h.state->lockedDay(grant), std::optional<Date>(sunday));

    // The morning run's card on Sunday, and its menu's "Delete".
    ASSERT_TRUE(test::deleteFromItsCard(h, 1, run));

    // The others' work stands where it was sealed.
    DayWork after = workOn(h, sunday);
    EXPECT_FALSE(after.contains(run));
    for (const auto& [id, pieces] : locked) {
        if (id == run)
            continue;
        EXPECT_EQ(after[id], pieces) << id.toStdString();
        EXPECT_EQ(h.state->lockedDay(id), std::optional<Date>(sunday)) << id.toStdString();
    }
}

}  // namespace
}  // namespace mirn
