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

}  // namespace
}  // namespace mirn
