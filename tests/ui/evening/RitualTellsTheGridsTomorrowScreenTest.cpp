/*
 * Checks that the evening ritual and the plan tell the same tomorrow: what the ritual lists, what
 * is sealed after the lock-in, and what the evening beat says of work left tonight. The fixture
 * builds a planned Saturday evening in its constructor, and each test then opens the ritual and
 * walks its steps in the window. The ritual's kept rows and the plan's open blocks are both read
 * as sets of task ids and compared as titles. The ritual must have finished loading and shaping
 * before its rows are read.
 */
#include "RitualSteps.h"
#include "model/TaskMeta.h"
#include "scheduling/BlockPredicates.h"
#include "state/MirnArch.h"
#include "support/MainWindowHarness.h"
#include "support/TestSupport.h"
#include "ui/evening/EveningRitual.h"
#include "ui/evening/EveningRitualPanel.h"
#include "ui/evening/EveningSelectionView.h"
#include "ui/evening/TomorrowsPlanFloat.h"

#include <QAbstractButton>
#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>

namespace mirn {
namespace {

using platform::Date;
using test::MainWindowHarness;

constexpr const char* kAthens = "Europe/Athens";

Date athensAt(int day, int hour, int minute = 0)
{
    return test::dateIn(kAthens, 2025, 3, day, hour, minute);
}

// Saturday 8 March 2025, 20:50 in Athens, a fresh person with a short list: work due Monday and Tuesday,
// a run due tomorrow, a call fixed at Sunday 18:00.
class RitualTellsTheGridsTomorrow : public ::testing::Test {
protected:
    // Static because the constructor calls it to build `h`, before any member exists.
    static MainWindowHarness::Setup saturdayEvening()
    {
        MainWindowHarness::Setup setup;
        setup.zone = kAthens;
        setup.now = athensAt(8, 20, 50);
        return setup;
    }

    RitualTellsTheGridsTomorrow() : h(saturdayEvening())
    {
        h.state->setModelContext(&h.container->mainContext());
        const platform::StoreCalendar work = h.addList(QStringLiteral("Work"));
        grant = h.addTask(work, QStringLiteral("submit grant application"), athensAt(10, 0), false);
        run = h.addTask(work, QStringLiteral("morning run"), athensAt(9, 0), false);
        notes = h.addTask(work, QStringLiteral("review notes"), athensAt(10, 0), false);
        mum = h.addTask(work, QStringLiteral("call mum"), athensAt(9, 0), false);
        chores = h.addTask(work, QStringLiteral("chores"), athensAt(11, 0), false);
        test::estimateAndPlan(h, {{grant, 180}, {run, 30}, {notes, 30}, {mum, 20}, {chores, 120}}, mum, athensAt(9, 18));
    }

    // Opens the ritual and looks the view up again after a second, so that the pointer comes from
    // the view then on screen. Null when there is none. The ritual is reached through the view, so
    // the pointer is of use only while that view stands.
    EveningRitual* openRitual()
    {
        test::openRitualFromSchedule(h);
        h.step(1.0);
        EveningSelectionView* view = h.find<EveningSelectionView>();
        return view ? &view->ritual() : nullptr;
    }

    // The open work the plan holds from `from` to `to`, by task.
    std::set<QString> workBetween(Date from, Date to) const
    {
        std::set<QString> ids;
        // A block counts by its start, with `from` included and `to` left out. Taking a second off
        // `to` keeps a midnight end on the day before: Sunday 0:00 to Monday 0:00 visits Sunday
        // twice, which the set absorbs. Only the first and last day are visited, so a range should
        // touch no more than two days.
        const platform::Calendar calendar = h.state->calendar();
        for (const Date day : {calendar.startOfDay(from), calendar.startOfDay(to - 1.0)}) {
            for (const ScheduledBlockRef& block : h.state->blocks(day)) {
                if (isPlainWorkBlock(*block) && !block->isCompleted && block->scheduledTime() >= from && block->scheduledTime() < to)
                    ids.insert(block->taskID());
            }
        }
        return ids;
    }

    static std::set<QString> listed(const EveningRitual& ritual)
    {
        std::set<QString> ids;
        for (const EveningRitual::WorkRow& row : ritual.keptRows())
            ids.insert(row.id);
        return ids;
    }

    // The titles of the tasks, for a readable failure.
    std::string titles(const std::set<QString>& ids) const
    {
        // Names follow the order of the ids, not the alphabet, so equal sets give equal text. An
        // id without a task in the list stands for itself.
        QStringList names;
        for (const QString& id : ids) {
            const UnifiedTask* task = findTask(h.state->unifiedTasks(), id);
            names << (task ? task->title() : id);
        }
        return names.join(QStringLiteral(", ")).toStdString();
    }

    MainWindowHarness h;
    QString grant, run, notes, mum, chores;
};

// The ritual lists tomorrow as the grid lays it, the run added by hand for tomorrow joins tomorrow's
// list and is sealed there, and the evening beat does not call an evening free while work stands in it.
TEST_F(RitualTellsTheGridsTomorrow, WhatTheRitualListsIsWhatTheGridLaysOnTomorrow)
{
    const Date sunday = athensAt(9, 0);
    const Date monday = athensAt(10, 0);
    const std::set<QString> gridSunday = workBetween(sunday, monday);
    // An empty Sunday would let an empty ritual list pass as a match.
    ASSERT_FALSE(gridSunday.empty());

    EveningRitual* ritual = openRitual();
    ASSERT_NE(ritual, nullptr);
    h.settleUntil([&] { return !ritual->isLoading() && !ritual->isShaping(); });
    h.step(1.0);
    EXPECT_EQ(titles(listed(*ritual)), titles(gridSunday)) << "the ritual's tomorrow is the grid's";

    // The run may already be kept for tomorrow. It is taken out first, so that it can be offered
    // among the candidates and added by hand below.
    if (h.state->lockedInForTomorrow().contains(run))
        h.state->toggleTomorrowByHand(run);
    h.step(1.0);
    auto* add = h.find<QAbstractButton>(QStringLiteral("ritualAddTask"));
    ASSERT_NE(add, nullptr);
    MainWindowHarness::click(*add);
    h.step(0.5);
    // The candidate's button carries the task's id in its object name, so the run is picked
    // without relying on its place in the list.
    auto* addRun = h.find<QAbstractButton>(QStringLiteral("ritualAddCandidate:") + run);
    ASSERT_NE(addRun, nullptr);
    MainWindowHarness::click(*addRun);
    h.step(1.5);
    h.settleUntil([&] { return !ritual->isShaping(); });
    EXPECT_TRUE(listed(*ritual).contains(run)) << "the run added for tomorrow is listed on tomorrow";

    ASSERT_TRUE(test::goToTheEveningAndKeepItOpen(h));
    auto* note = h.find<QLabel>(QStringLiteral("ritualOpenEveningNote"));
    ASSERT_NE(note, nullptr);
    // The note's text and the chosen rows are copied before the lock-in, as the ritual's last word
    // to hold the sealed plan against.
    const QString eveningNote = note->text();

    const std::set<QString> chosen = listed(*ritual);
    ASSERT_TRUE(test::lockInTomorrow(h));

    const std::set<QString> sealedSunday = workBetween(sunday, monday);
    EXPECT_TRUE(sealedSunday.contains(run)) << "the run is laid on the day the person gave it";
    // The clock has moved on with each step since 20:50, so tonight is measured from the present
    // moment up to Sunday's midnight.
    EXPECT_FALSE(workBetween(h.state->clock().now(), sunday).contains(run)) << "and not tonight";
    EXPECT_EQ(titles(sealedSunday), titles(chosen)) << "what stands on Sunday is what the ritual listed";
    // The note is held to account only when the plan does leave work tonight. With a free evening
    // either wording passes here.
    if (!workBetween(h.state->clock().now(), sunday).empty()) {
        EXPECT_NE(eveningNote, QStringLiteral("Nothing is asked of it.")) << "work stands tonight";
    }
}

// The run the plan lays tonight, left there by the person: the evening beat names it rather than
// calling the evening free.
TEST_F(RitualTellsTheGridsTomorrow, WorkLeftTonightIsNamedInTheEveningBeat)
{
    // The case rests on the plan laying the run tonight, so this is required before the ritual
    // opens.
    ASSERT_TRUE(workBetween(h.state->clock().now(), athensAt(9, 0)).contains(run));
    EveningRitual* ritual = openRitual();
    ASSERT_NE(ritual, nullptr);
    h.settleUntil([&] { return !ritual->isLoading() && !ritual->isShaping(); });
    // Nothing is toggled here: the ritual itself must have left the run out of tomorrow.
    ASSERT_FALSE(h.state->lockedInForTomorrow().contains(run));
    ASSERT_TRUE(test::goToTheEveningAndKeepItOpen(h));
    auto* note = h.find<QLabel>(QStringLiteral("ritualOpenEveningNote"));
    ASSERT_NE(note, nullptr);
    // The whole sentence is compared, with the title as typed. Tonight's work starts between 20:50
    // and midnight, so the 9 is 21:00.
    EXPECT_EQ(note->text().toStdString(), "Tonight still holds morning run at 9.");
}

}  // namespace
}  // namespace mirn
