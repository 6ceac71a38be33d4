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

constexpr const char* kWholeDayZone = "Europe/Athens";

Date athensOn(int day, int hour, int minute = 0)
{
    return test::dateIn(kWholeDayZone, 2026, 12, day, hour, minute);
}

// Minutes of open work each task holds from `from` to `to`, a light task's piece laid as active
// recovery between sittings too.
std::map<QString, double> minutesBetween(const MainWindowHarness& h, Date from, Date to)
{
    std::map<QString, double> minutes;
    const platform::Calendar calendar = h.state->calendar();
    std::set<Date> days{calendar.startOfDay(from), calendar.startOfDay(to - 1.0)};
    for (const Date day : days) {
        for (const ScheduledBlockRef& block : h.state->blocks(day)) {
            if (isWorkBlock(*block) && !block->isHabitBlock && !block->intentBlockID && !block->isCompleted && block->scheduledTime() >= from && block->scheduledTime() < to)
                minutes[block->taskID()] += block->duration() / 60.0;
        }
    }
    return minutes;
}

// Saturday 19 December, 21:27 in Athens, a fresh person: a grant due Monday, a run and notes due
// tomorrow, a call fixed at Sunday 18:00, chores due Tuesday. Sunday's plan lays five minutes of the
// run as recovery between sittings and the rest in the evening. The run is kept on Sunday in the
// ritual and Sunday is locked in; then the notes are deleted from their card on Sunday. The run's
// whole half hour stands on Sunday, before the deletion and after it, and none of it is laid tonight.
TEST(LockedTaskKeepsItsWholeDay, TheRunLockedOnSundayStaysWholeThereAfterAnotherTaskIsDeleted)
{
    MainWindowHarness::Setup setup;
    setup.zone = kWholeDayZone;
    setup.now = athensOn(19, 21, 27);
    MainWindowHarness h(setup);
    h.state->setModelContext(&h.container->mainContext());
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString grant = h.addTask(work, QStringLiteral("submit grant application"), athensOn(21, 0), false);
    const QString run = h.addTask(work, QStringLiteral("morning run"), athensOn(20, 0), false);
    const QString notes = h.addTask(work, QStringLiteral("review notes"), athensOn(20, 0), false);
    const QString mum = h.addTask(work, QStringLiteral("call mum"), athensOn(20, 0), false);
    const QString chores = h.addTask(work, QStringLiteral("chores"), athensOn(22, 0), false);
    test::estimateAndPlan(h, {{grant, 180}, {run, 30}, {notes, 30}, {mum, 20}, {chores, 120}}, mum, athensOn(20, 18));

    ASSERT_NE(test::openRitualFromSchedule(h), nullptr);
    h.step(1.0);
    if (!h.state->lockedInForTomorrow().contains(run))
        h.state->toggleTomorrowByHand(run);
    h.step(1.0);
    ASSERT_TRUE(test::goToTheEveningAndKeepItOpen(h));
    ASSERT_TRUE(test::lockInTomorrow(h));

    const Date sunday = athensOn(20, 0);
    const Date monday = athensOn(21, 0);
    const std::map<QString, double> sealed = minutesBetween(h, sunday, monday);
    ASSERT_TRUE(sealed.contains(run) && sealed.contains(notes));
    EXPECT_DOUBLE_EQ(sealed.at(run), 30.0) << "the run's whole half hour is sealed on Sunday";
    EXPECT_FALSE(minutesBetween(h, h.state->clock().now(), sunday).contains(run)) << "and none of it tonight";

    ASSERT_TRUE(test::deleteFromItsCard(h, 1, notes));

    const std::map<QString, double> after = minutesBetween(h, sunday, monday);
    EXPECT_FALSE(after.contains(notes));
    EXPECT_FALSE(minutesBetween(h, h.state->clock().now(), sunday).contains(run)) << "no scrap of the run is laid tonight";
    ASSERT_TRUE(after.contains(run));
    EXPECT_DOUBLE_EQ(after.at(run), 30.0) << "the run's whole half hour stands on its locked day";
}


// Minutes of open work each task holds over the plan's fortnight.
std::map<QString, double> plannedMinutes(const MainWindowHarness& h)
{
    const platform::Calendar calendar = h.state->calendar();
    std::map<QString, double> minutes;
    for (int offset = 0; offset < 14; ++offset) {
        const Date day = calendar.startOfDay(calendar.addingDays(offset, h.state->clock().now()));
        for (const auto& [task, each] : minutesBetween(h, day, calendar.startOfDay(calendar.addingDays(1, day))))
            minutes[task] += each;
    }
    return minutes;
}

// Friday 18 December, 20:10 in Athens: the budget review with Tom due Saturday, kept on Saturday in the
// ritual and locked in, beside an undated five-hour grant budget and two smaller dated tasks. The
// review is deleted from its card on Saturday: every other task keeps the minutes it was planned.
TEST(LockedTaskKeepsItsWholeDay, DeletingALockedTaskTakesNoMinutesFromAnotherTask)
{
    MainWindowHarness::Setup setup;
    setup.zone = kWholeDayZone;
    setup.now = athensOn(18, 20, 10);
    MainWindowHarness h(setup);
    h.state->setModelContext(&h.container->mainContext());
    const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
    const QString review = h.addTask(work, QStringLiteral("review the budget with Tom"), athensOn(19, 0), false);
    const QString grant = h.addTask(work, QStringLiteral("write the grant budget"));
    const QString slides = h.addTask(work, QStringLiteral("draft the slides"), athensOn(21, 0), false);
    const QString call = h.addTask(work, QStringLiteral("call the printer"), athensOn(22, 0), false);
    test::estimateAndPlan(h, {{review, 60}, {grant, 300}, {slides, 90}, {call, 20}}, QString(), Date());

    ASSERT_NE(test::openRitualFromSchedule(h), nullptr);
    h.step(1.0);
    if (!h.state->lockedInForTomorrow().contains(review))
        h.state->toggleTomorrowByHand(review);
    h.step(1.0);
    ASSERT_TRUE(test::goToTheEveningAndKeepItOpen(h));
    ASSERT_TRUE(test::lockInTomorrow(h));
    ASSERT_EQ(h.state->lockedDay(review), std::optional<Date>(athensOn(19, 0)));

    std::map<QString, double> before = plannedMinutes(h);
    ASSERT_TRUE(before.contains(review));
    ASSERT_DOUBLE_EQ(before[grant], 300.0);
    ASSERT_TRUE(test::deleteFromItsCard(h, 1, review));

    std::map<QString, double> after = plannedMinutes(h);
    EXPECT_FALSE(after.contains(review));
    before.erase(review);
    for (const auto& [task, minutes] : before)
        EXPECT_GE(after[task], minutes) << h.state->firstListedTask(task)->title().toStdString() << " lost planned minutes";
    h.step(240.0);
    for (const auto& [task, minutes] : before)
        EXPECT_GE(plannedMinutes(h)[task], minutes) << h.state->firstListedTask(task)->title().toStdString() << " four minutes on";
}

}  // namespace
}  // namespace mirn
