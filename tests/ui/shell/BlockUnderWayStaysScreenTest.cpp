#include "calendar/FocusEvents.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/TomorrowsPlanFloat.h"
#include "ui/schedule/DayColumn.h"
#include "ui/schedule/WeekGridView.h"
#include "ui/tasks/TaskRowView.h"
#include "ui/tasks/TasksView.h"
#include "../evening/RitualSteps.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kUnderWayZone = "Europe/Berlin";

Date wednesdayAt(int hour, int minute)
{
    return test::dateIn(kUnderWayZone, 2025, 3, 5, hour, minute);
}

// Where a block stands, in whole seconds since 1970: start and end.
using Span = std::pair<qint64, qint64>;

Span spanOf(Date start, Date end)
{
    return {static_cast<qint64>(start.timeIntervalSince1970()), static_cast<qint64>(end.timeIntervalSince1970())};
}

// A Wednesday afternoon: "text Meera" is next on the plan, and tomorrow, locked in, holds the rubric.
// The person starts Meera from the Now screen a few minutes before its planned time.
class BlockUnderWayScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        work = h.addList(QStringLiteral("Work"));
        meera = h.addTask(work, QStringLiteral("text Meera"), wednesdayAt(18, 0), true);
        rubric = h.addTask(work, QStringLiteral("grade the rubric"), test::dateIn(kUnderWayZone, 2025, 3, 7, 17, 0), true);
        h.addTask(work, QStringLiteral("expense report"), test::dateIn(kUnderWayZone, 2025, 3, 6, 17, 0), true);
        h.addTask(work, QStringLiteral("book flights"), wednesdayAt(20, 0), true);
        h.state->fetchUnifiedTasks();
        MainWindowHarness::settle();
        h.show();
        h.step(0.05);
        h.settleUntil([&] { return !h.state->ghostBlocks().empty() && !h.state->isSettling(); });
        h.step(60.0);

        ASSERT_NE(test::openRitualFromSchedule(h), nullptr);
        h.step(0.5);
        for (const QString& id : std::set<QString>(h.state->lockedInForTomorrow())) {
            if (id != rubric)
                h.state->toggleTomorrowByHand(id);
        }
        if (!h.state->lockedInForTomorrow().contains(rubric))
            h.state->toggleTomorrowByHand(rubric);
        h.step(0.5);
        ASSERT_TRUE(test::goToTheEveningAndKeepItOpen(h));
        ASSERT_TRUE(test::lockInTomorrow(h));
        ASSERT_EQ(h.state->lockedDay(rubric), std::optional<Date>(h.state->startOfTomorrow()));

        const std::optional<Span> planned = onSchedule();
        ASSERT_TRUE(planned) << "no block of Meera today";
        const Date start = Date::fromTimeIntervalSince1970(static_cast<double>(planned->first));
        ASSERT_GT(start, h.clock.now() + 120.0) << "Meera's block is not ahead";
        h.step(start - 360.0 - h.clock.now());  // six minutes early
        h.clickTab(QStringLiteral("Now"));
        auto* startButton = h.find<QAbstractButton>(QStringLiteral("nowStart"));
        ASSERT_NE(startButton, nullptr);
        MainWindowHarness::click(*startButton);
        h.step(1.0);
        ASSERT_TRUE(h.state->activeTimerBlock());
        ASSERT_EQ(h.state->activeTimerBlock()->taskID(), meera);
        h.step(60.0);
        underWay = spanOf(h.state->activeTimerBlock()->scheduledTime(), h.state->activeTimerBlock()->endTime());
        ASSERT_EQ(onSchedule(), std::optional<Span>(underWay));
        ASSERT_EQ(inTheFolder(), std::vector<Span>{underWay});
        tasksLine = inTasks();
        ASSERT_FALSE(tasksLine.isEmpty());
        h.clickTab(QStringLiteral("Schedule"));
        h.step(0.5);
    }

    // Meera's open block today in the week grid's column of today.
    std::optional<Span> onSchedule()
    {
        h.clickTab(QStringLiteral("Schedule"));
        h.step(0.5);
        auto* grid = h.find<WeekGridView>(QStringLiteral("weekGrid"));
        if (!grid)
            return std::nullopt;
        for (const AccurateTaskLayout& card : grid->column(0).cards()) {
            if (card.block->taskID() == meera && !card.block->isCompleted)
                return spanOf(card.block->scheduledTime(), card.block->endTime());
        }
        return std::nullopt;
    }

    // Meera's events in the own calendar today.
    std::vector<Span> inTheFolder() const
    {
        std::vector<Span> spans;
        const auto own = h.calendarManager->focusCalendarForSeal(h.store->calendars(platform::EntityType::event));
        if (!own)
            return spans;
        for (const MirnFocusEventSnapshot& event : h.calendarManager->focusEvents(*own, h.calendar().startOfDay(h.clock.now()))) {
            if (event.taskID == meera)
                spans.push_back(spanOf(event.startDate, event.endDate));
        }
        return spans;
    }

    // The time Meera's row shows on the Tasks page.
    QString inTasks()
    {
        h.clickTab(QStringLiteral("Tasks"));
        h.step(0.5);
        auto* page = h.find<TasksView>();
        const TaskRowView* row = page ? page->rowView(meera) : nullptr;
        return row ? row->inputs().scheduledTime.value_or(QString()) : QString();
    }

    // The timer runs on the block where it stood, and every view shows it there; the Tasks page too
    // while the task's due keeps its row in today.
    void expectUnderWayWhereItWas(const char* when, bool dueToday = true)
    {
        ASSERT_TRUE(h.state->activeTimerBlock()) << when << ": the timer ended";
        EXPECT_EQ(h.state->activeTimerBlock()->taskID(), meera) << when;
        EXPECT_FALSE(h.state->isTimerPaused()) << when;
        EXPECT_EQ(spanOf(h.state->activeTimerBlock()->scheduledTime(), h.state->activeTimerBlock()->endTime()), underWay) << when;
        EXPECT_EQ(onSchedule(), std::optional<Span>(underWay)) << when << ": on the Schedule";
        EXPECT_EQ(inTheFolder(), std::vector<Span>{underWay}) << when << ": in the calendar folder";
        if (dueToday) {
            EXPECT_EQ(inTasks().toStdString(), tasksLine.toStdString()) << when << ": in Tasks";
        }
    }

    MainWindowHarness h{[] {
        MainWindowHarness::Setup setup;
        setup.zone = kUnderWayZone;
        setup.now = wednesdayAt(16, 0);
        return setup;
    }()};
    platform::StoreCalendar work;
    QString meera;
    QString rubric;
    Span underWay;
    QString tasksLine;
};

TEST_F(BlockUnderWayScreenTest, DeletingTomorrowsLockedTaskLeavesTheBlockUnderWayWhereItIs)
{
    ASSERT_TRUE(test::deleteFromItsCard(h, 1, rubric));
    EXPECT_FALSE(h.store->reminder(rubric));
    expectUnderWayWhereItWas("after the delete");
    h.step(60.0);
    expectUnderWayWhereItWas("a minute later");
}

TEST_F(BlockUnderWayScreenTest, AnotherProgramMovingTheRunningTasksDueKeepsItsTimerAndItsBlock)
{
    h.calendarManager->registerStoreChangeObserver();
    const QString file = h.store->rootPath() + QLatin1Char('/') + work.calendarIdentifier + QLatin1Char('/') + meera + QStringLiteral(".ics");
    ASSERT_TRUE(test::rewriteDueLine(file, "DUE;TZID=Europe/Berlin:20250306T120000")) << file.toStdString();
    // The folder's watch tells on its own time; then the store settles and the change pass runs.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int i = 0; i < 10; ++i)
        h.step(0.5);
    const UnifiedTask* edited = findTask(h.state->unifiedTasks(), meera);
    ASSERT_NE(edited, nullptr);
    ASSERT_EQ(edited->dueDate(h.calendar()), std::optional<Date>(test::dateIn(kUnderWayZone, 2025, 3, 6, 12, 0))) << "the edit was not read";

    expectUnderWayWhereItWas("after the outside edit", false);
    h.step(60.0);
    expectUnderWayWhereItWas("a minute later", false);
}

}  // namespace
}  // namespace mirn
