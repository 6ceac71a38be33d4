/*
 * These tests check how MirnArch turns a task list into blocks over a run of days, what it seals,
 * and what it reports when the work does not fit. The fixture owns a harness with stores and a
 * clock, and a second state object over them. Tests set tasks and sealed days first, then take one
 * of two paths: compose() returns a composition for inspection, while composeAndSeal() runs the
 * asynchronous route and leaves its results on the state object, where the checks read sealed
 * days, planning facts, shortfall surfaces and letters. Merging, coverage, anchors and forced
 * starts are checked as plain functions with tables of cases.
 */
#include "ArchHarness.h"

#include "calendar/CalendarManager.h"
#include "letters/LetterboxStore.h"
#include "model/IntentBlock.h"
#include "platform/Logger.h"
#include "scheduling/BlockPredicates.h"
#include "scheduling/WindowComposer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <set>

using namespace mirn;
using test::ArchHarness;
using test::berlin;

namespace {

// A state object wired as the program wires it (no composition runner: each window composition starts
// at once), over the harness's stores and manual clock.
class WindowPlanningTest : public ::testing::Test {
protected:
    // The default clock stands at 08:00 on Monday 10 March 2025, an hour before the nine o'clock
    // start the tests expect of work, so the whole working day is still ahead. The derived
    // fixtures pass a later time to reach the evening cases.
    explicit WindowPlanningTest(platform::Date now = berlin(2025, 3, 10, 8, 0)) : h(now)
    {
        // The store is opened before the services are taken from the harness and before its
        // container's main context is handed to the state object under test.
        h.openStore();
        MirnArch::Services services = h.arch->services();
        // The runner is cleared on the local services value, which is then moved into the test's
        // own state object.
        services.compositionRunner = nullptr;
        arch = std::make_unique<MirnArch>(std::move(services));
        arch->setModelContext(&h.container->mainContext());
    }

    // Makes the callback route usable as a plain call: it starts the composition, runs the event
    // loop until the callback has filled the result, and returns the blocks. After ten seconds
    // without a result it records a failure and returns an empty plan, so a caller's later checks
    // then run against no blocks.
    std::vector<ScheduledBlockRef> composeAndSeal(int days = 14)
    {
        std::optional<std::vector<ScheduledBlockRef>> result;
        arch->composeAndSealWindow(days, [&](std::vector<ScheduledBlockRef> blocks) { result = std::move(blocks); });
        QElapsedTimer waited;
        waited.start();
        // The result is tested before events are processed, so a callback that has already run
        // ends the wait at once. The 20 is the longest one pass may spend on events, in
        // milliseconds, which keeps the ten-second limit checked often.
        while (!result && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // A non-fatal check, because GoogleTest's fatal ones return without a value and cannot be
        // used in a function that returns one.
        EXPECT_TRUE(result.has_value()) << "the window was never composed";
        return result.value_or(std::vector<ScheduledBlockRef>{});
    }

    // A new state object over the same stores, as at the next launch of the program.
    void relaunch()
    {
        // The stores and defaults in the harness outlive the exchange, so whatever was written
        // there is what the new object finds. The task list was set on the old object, so a test
        // sets it again after calling this.
        MirnArch::Services services = h.arch->services();
        services.compositionRunner = nullptr;
        arch = std::make_unique<MirnArch>(std::move(services));
        arch->setModelContext(&h.container->mainContext());
    }

    // Composes directly, without sealing, and hands back the whole composition with its
    // conservation rows and shortfall sets. It works from the open tasks, so the task list has to
    // be set before the call.
    MirnArch::WindowComposition compose(platform::Date start, int days)
    {
        // One snapshot feeds both the capacities and the composition. The start and the number of
        // days must match between the two as well, or the composer would be given capacities for
        // other days than those it fills.
        const SchedulingPreferencesSnapshot preferences = arch->schedulingPreferences();
        const auto capacities = DeadlineFeasibility::dailyCapacities(*arch->schedulingEngine(), start, days, {}, preferences);
        return arch->composeWindow(arch->openWorkTasks(), start, days, {}, preferences, std::nullopt, 36000.0, capacities, {}, {});
    }

    // Sums the work blocks of one task, over the whole list or over one day. The day is judged by
    // where a block starts: one from 23:30 lasting 3600 seconds would count in full for the day it
    // began. A task without blocks gives 0.0, which is why the tests use "greater than zero" to
    // mean that it was placed.
    static double workSeconds(const std::vector<ScheduledBlockRef>& blocks, const QString& taskID,
                              std::optional<platform::Date> onDay = std::nullopt)
    {
        const platform::Calendar calendar = test::calendarIn(test::kZone);
        double seconds = 0.0;
        for (const ScheduledBlockRef& block : blocks) {
            // Breaks and other blocks that are not work are left out even when they carry the
            // task's id.
            if (block->taskID() == taskID && isWorkBlock(*block) && (!onDay || calendar.isSameDay(block->scheduledTime(), *onDay)))
                seconds += block->duration();
        }
        return seconds;
    }

    // Every row's missing or extra minutes are explained: nothing unaccounted.
    static void expectMinutesConserved(const MirnArch::WindowComposition& composition)
    {
        // With no rows this loop checks nothing, so the total below is checked separately. Both
        // comparisons with 0.0 are exact, so even a rounding remainder would fail.
        for (const ConservationCheck::Row& row : composition.conservation.rows) {
            SCOPED_TRACE(row.id.toStdString());
            EXPECT_EQ(row.unaccountedSeconds, 0.0) << (row.flag ? row.flag->toStdString() : std::string("no flag"));
        }
        EXPECT_EQ(composition.conservation.totalUnaccountedSeconds, 0.0);
    }

    // Declared before the state object so that it is destroyed after it: members go in reverse
    // order, and the state object works over the harness's stores and clock.
    ArchHarness h;
    std::unique_ptr<MirnArch> arch;
    // The start of the day rather than the clock's time, because it serves as the key into the
    // sealed schedules and as the first day of a window.
    const platform::Date today = berlin(2025, 3, 10);
};

// At 23:20 forty minutes of the day are left, too few for an hour of work to end before midnight.
class LateEveningWindowTest : public WindowPlanningTest {
protected:
    LateEveningWindowTest() : WindowPlanningTest(berlin(2025, 3, 10, 23, 20)) {}
};

}  // namespace

// Covers the plain case with two dated tasks and one without a due date. Placement is checked as
// more than zero seconds, and the conservation check at the end accounts for the minutes
// themselves.
TEST_F(WindowPlanningTest, AnOpenWindowPlacesEveryTaskInsideTheWorkHoursWithMinutesConserved)
{
    arch->setUnifiedTasks({ArchHarness::task("report", 3600, berlin(2025, 3, 12, 17)), ArchHarness::task("email", 1800),
                           ArchHarness::task("slides", 5400, berlin(2025, 3, 14, 12))});

    const MirnArch::WindowComposition composition = compose(today, 14);

    for (const char* id : {"report", "email", "slides"})
        EXPECT_GT(workSeconds(composition.blocks, QString::fromLatin1(id)), 0.0) << id;
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (!isWorkBlock(*block))
            continue;
        // Hours since local midnight equal the wall clock here, because the fourteen days end on
        // 23 March, before Berlin changes its clocks on the 30th. A block starting at 16:00 for
        // 3600 seconds gives 16.0 and ends at 17.0.
        const double startHour = (block->scheduledTime() - calendar.startOfDay(block->scheduledTime())) / 3600.0;
        EXPECT_GE(startHour, 9.0);
        // The small allowance absorbs rounding from the divisions by 3600 for a block that ends
        // exactly at 17:00.
        EXPECT_LE(startHour + block->duration() / 3600.0, 17.0 + 1e-9);
    }
    // Two blocks with the same start still pass, since the comparison is strict and order between
    // equals is not checked.
    EXPECT_TRUE(std::is_sorted(composition.blocks.begin(), composition.blocks.end(),
                               [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); }));
    expectMinutesConserved(composition);
}

// Monday to Wednesday offer at most three times eight hours between 09:00 and 17:00, 24 hours
// against the 40 that are due. The shortfall must show in both id sets, while the conservation
// rows still explain the missing minutes.
TEST_F(WindowPlanningTest, TooMuchWorkBeforeItsDueDayIsAShortfallWithMinutesStillConserved)
{
    // Forty hours due the day after tomorrow: the open days hold far less, even past their pacing.
    arch->setUnifiedTasks({ArchHarness::task("thesis", 144000, berlin(2025, 3, 12, 17))});

    const MirnArch::WindowComposition composition = compose(today, 14);

    EXPECT_TRUE(composition.windowShortfallIDs.contains(QStringLiteral("thesis")));
    EXPECT_TRUE(composition.unplacedIDs.contains(QStringLiteral("thesis")));
    EXPECT_LT(workSeconds(composition.blocks, QStringLiteral("thesis")), 144000.0);
    // The minutes that did not fit are flagged on the task's row.
    const auto thesis = std::find_if(composition.conservation.rows.begin(), composition.conservation.rows.end(),
                                     [](const ConservationCheck::Row& row) { return row.id == QStringLiteral("thesis"); });
    // Fatal, because the lines below dereference the iterator, which must not be done at the end
    // of the range.
    ASSERT_NE(thesis, composition.conservation.rows.end());
    EXPECT_LT(thesis->rendered, thesis->planned);
    EXPECT_TRUE(thesis->flag.has_value());
}

// A window of zero days must not fail and must not create an entry for the start day either, so
// both the flat list and the map by day are empty.
TEST_F(WindowPlanningTest, NoDaysPlacesNothingAndStillReports)
{
    arch->setUnifiedTasks({ArchHarness::task("report", 3600)});
    const MirnArch::WindowComposition composition = compose(today, 0);
    EXPECT_TRUE(composition.blocks.empty());
    EXPECT_TRUE(composition.blocksByDay.empty());
}

// The lock decides the day, yet the blocks must not come out marked as must-do: the two are
// separate facts about a task.
TEST_F(WindowPlanningTest, ATaskLockedToADayIsPlacedThereWithoutAMustDoMark)
{
    arch->setUnifiedTasks({ArchHarness::task("call", 1800), ArchHarness::task("other", 1800)});
    const platform::Date thursday = berlin(2025, 3, 13);
    arch->lockTasks({QStringLiteral("call")}, thursday);
    // Confirms that the lock was accepted before composing. Without this check, a refused lock
    // would show up later as a misleading placement failure.
    ASSERT_EQ(arch->lockedDayByTask().at(QStringLiteral("call")), thursday);

    const MirnArch::WindowComposition composition = compose(today, 14);

    EXPECT_GT(workSeconds(composition.blocks, QStringLiteral("call"), thursday), 0.0);
    for (const ScheduledBlockRef& block : composition.blocks) {
        if (block->taskID() == QStringLiteral("call")) {
            EXPECT_FALSE(block->isMustDo);
        }
    }
    expectMinutesConserved(composition);
}

// With no sealed schedule for today, the day is composed along with the rest, so work due today
// gets its time in the normal way and the rescue has nothing to do. The huge task needs 25 hours
// by tomorrow at 17:00, where two eight-hour days offer 16, so it must be listed as unplaced.
TEST_F(WindowPlanningTest, AnUnsealedTodayIsPlannedWithTheWholeWindowAndPublishesItsShortfall)
{
    arch->setUnifiedTasks({ArchHarness::task("report", 3600, berlin(2025, 3, 10, 17)),
                           ArchHarness::task("huge", 90000, berlin(2025, 3, 11, 17))});

    const std::vector<ScheduledBlockRef> blocks = composeAndSeal();

    EXPECT_GT(workSeconds(blocks, QStringLiteral("report"), today), 0.0);
    EXPECT_TRUE(arch->dueTodayCeilingSkippedIDs.empty()) << "no rescue runs on an unsealed today";
    const auto unplaced = arch->lastUnplacedTaskIDs();
    EXPECT_NE(std::find(unplaced.begin(), unplaced.end(), QStringLiteral("huge")), unplaced.end());
    ASSERT_TRUE(arch->lastWindowPlanningFacts);
    EXPECT_TRUE(arch->lastWindowPlanningFacts->consideredTaskIDs.contains(QStringLiteral("report")));
}

// A sealed today is not composed afresh: its block stays, and the late arrival is added to both
// the returned plan and the sealed day. The arrival must also count as considered in the planning
// facts.
TEST_F(WindowPlanningTest, ASealedTodayIsKeptAndADueTodayArrivalIsRescuedIntoIt)
{
    // Today was sealed at 08:00 with one task; a task due today turned up afterwards.
    const auto sealedWork = ArchHarness::block("planned", berlin(2025, 3, 10, 9), 3600);
    // Writing the entry directly stands for the morning's seal, so no earlier composition has to
    // run.
    arch->sealedSchedules[today] = {sealedWork};
    arch->setUnifiedTasks({ArchHarness::task("planned", 3600), ArchHarness::task("arrival", 1800, berlin(2025, 3, 10, 16))});

    const std::vector<ScheduledBlockRef> blocks = composeAndSeal();

    // Exactly one hour shows that the sealed work was neither dropped nor planned a second time; a
    // repeat would give 7200.
    EXPECT_DOUBLE_EQ(workSeconds(blocks, QStringLiteral("planned"), today), 3600.0);
    EXPECT_GT(workSeconds(blocks, QStringLiteral("arrival"), today), 0.0);
    const auto& sealedToday = arch->sealedSchedules.at(today);
    EXPECT_GT(workSeconds(sealedToday, QStringLiteral("arrival")), 0.0) << "the rescue is sealed into today";
    // The very ref that was sealed has to be found, not a block that merely resembles it.
    EXPECT_TRUE(std::any_of(sealedToday.begin(), sealedToday.end(), [&](const ScheduledBlockRef& b) { return b == sealedWork; }));
    for (const ScheduledBlockRef& block : sealedToday) {
        if (block->taskID() == QStringLiteral("arrival")) {
            EXPECT_EQ(block->explanationText, QStringLiteral("Added after the morning plan: due today."));
        }
    }
    ASSERT_TRUE(arch->lastWindowPlanningFacts);
    EXPECT_TRUE(arch->lastWindowPlanningFacts->consideredTaskIDs.contains(QStringLiteral("arrival")));
}

// Between the end of the meeting at 16:30 and the end of work at 17:00 only 30 minutes are open,
// so the hour cannot be placed within the working day. The forced start has to respect the meeting
// although the sealed day was made without it.
TEST_F(WindowPlanningTest, ARescuedArrivalIsNeverLaidOverAMeetingAddedAfterTodayWasSealed)
{
    // Today was sealed with 09:00-10:00 of work; then a meeting filled 10:00-16:30 and an hour due
    // today arrived. The placer finds no hour for it, so the rescue forces one: clear of the meeting.
    arch->sealedSchedules[today] = {ArchHarness::block("planned", berlin(2025, 3, 10, 9), 3600)};
    platform::StoreCalendar meetings;
    meetings.title = QStringLiteral("Meetings");
    // The calendar is saved before the event that refers to it, and both are in the store before
    // the authorization refresh and the composition.
    h.store->saveCalendar(meetings);
    platform::CalendarEvent meeting;
    meeting.calendar = meetings;
    meeting.title = QStringLiteral("Workshop");
    meeting.startDate = berlin(2025, 3, 10, 10);
    meeting.endDate = berlin(2025, 3, 10, 16, 30);
    h.store->saveEvent(meeting);
    h.calendarManager->refreshAuthorization();
    arch->setUnifiedTasks({ArchHarness::task("planned", 3600), ArchHarness::task("arrival", 3600, berlin(2025, 3, 10, 17))});

    composeAndSeal();

    const DateInterval taken{berlin(2025, 3, 10, 10), berlin(2025, 3, 10, 16, 30)};
    double rescued = 0.0;
    for (const ScheduledBlockRef& block : arch->sealedSchedules.at(today)) {
        if (block->taskID() != QStringLiteral("arrival"))
            continue;
        rescued += block->duration();
        // Two spans overlap when each starts before the other ends. A block that starts exactly at
        // 16:30 only touches the meeting and passes.
        EXPECT_FALSE(block->scheduledTime() < taken.end && taken.start < block->scheduledTime() + block->duration())
            << "laid over the meeting at " << block->scheduledTime().timeIntervalSince1970();
    }
    // Without this the loop above would pass for a sealed day that holds no block of the arrival.
    EXPECT_GT(rescued, 0.0);
}

// Coverage is weighed in seconds rather than by whether a task appears today. The big task has
// 1800 of its 14400 seconds sealed and still needs 12600, while the small one has all 1800 of its
// own and must not come back.
TEST_F(WindowPlanningTest, TodaysCoverageFollowsRemainingDemand)
{
    // Half an hour of a four-hour task is sealed today: the rest is planned on later days. A task whose
    // whole demand is sealed today is not planned again.
    arch->sealedSchedules[today] = {ArchHarness::block("big", berlin(2025, 3, 10, 9), 1800),
                                    ArchHarness::block("small", berlin(2025, 3, 10, 10), 1800)};
    arch->setUnifiedTasks({ArchHarness::task("big", 14400, berlin(2025, 3, 14, 17)), ArchHarness::task("small", 1800)});

    const std::vector<ScheduledBlockRef> blocks = composeAndSeal();

    // Taking today's share from the total leaves what lies on the other days of the window.
    const double later = workSeconds(blocks, QStringLiteral("big")) - workSeconds(blocks, QStringLiteral("big"), today);
    EXPECT_GT(later, 0.0) << "work left after today is planned on the days after it";
    // The sum runs over the whole window, so a second block on a later day would raise it above
    // 1800.
    EXPECT_DOUBLE_EQ(workSeconds(blocks, QStringLiteral("small")), 1800.0);
}

// An hour from 23:20 would end at 00:20. The task must then stay out of the sealed day and appear
// both in the skipped ids and among the unplaced tasks, so that it is reported rather than lost.
TEST_F(LateEveningWindowTest, ARescueThatWouldRunPastMidnightIsSurfacedNotSealed)
{
    // 23:20: an hour of work due today would end after midnight, in tomorrow.
    arch->sealedSchedules[today] = {ArchHarness::block("planned", berlin(2025, 3, 10, 9), 3600)};
    arch->setUnifiedTasks({ArchHarness::task("planned", 3600), ArchHarness::task("late", 3600, berlin(2025, 3, 10, 23, 59))});

    const std::vector<ScheduledBlockRef> blocks = composeAndSeal();

    EXPECT_EQ(workSeconds(arch->sealedSchedules.at(today), QStringLiteral("late")), 0.0);
    EXPECT_EQ(arch->dueTodayCeilingSkippedIDs, std::vector<QString>{QStringLiteral("late")});
    // A block may end exactly at midnight, which is the start of 11 March, but not after it.
    for (const ScheduledBlockRef& block : arch->sealedSchedules.at(today))
        EXPECT_LE(block->scheduledTime() + block->duration(), berlin(2025, 3, 11));
    EXPECT_NE(std::find(arch->lastUnplacedTaskIDs().begin(), arch->lastUnplacedTaskIDs().end(), QStringLiteral("late")),
              arch->lastUnplacedTaskIDs().end());
}

// At 18:30 the usual working hours are over but five and a half hours of the day remain, so a
// rescue still has room before midnight.
class EarlyEveningWindowTest : public WindowPlanningTest {
protected:
    EarlyEveningWindowTest() : WindowPlanningTest(berlin(2025, 3, 10, 18, 30)) {}
};

// Of the 10800 seconds the report needs, tomorrow's seal holds 4320, which leaves 6480 for
// tonight. Counting the sealed part is what keeps the task from being laid out in full a second
// time.
TEST_F(EarlyEveningWindowTest, WorkDueTodayThatASealedTomorrowHoldsStaysThereAndTodayTakesOnlyTheRest)
{
    // Both days are sealed; tomorrow holds 72 minutes of a three-hour task due today. Tonight's plan
    // keeps tomorrow as it was sealed and lays no more of the task than it owes.
    const platform::Date tomorrow = berlin(2025, 3, 11);
    arch->sealedSchedules[today] = {ArchHarness::block("planned", berlin(2025, 3, 10, 9), 3600)};
    arch->sealedSchedules[tomorrow] = {ArchHarness::block("report", berlin(2025, 3, 11, 13), 4320)};
    arch->setUnifiedTasks({ArchHarness::task("planned", 3600),
                           UnifiedTask(test::reminder(QStringLiteral("report"), today, false), test::meta(QStringLiteral("report"), 10800))});

    const std::vector<ScheduledBlockRef> blocks = composeAndSeal();

    // Tomorrow's share is checked in the returned plan and in the sealed schedule, since one could
    // change without the other.
    EXPECT_DOUBLE_EQ(workSeconds(blocks, QStringLiteral("report"), tomorrow), 4320.0);
    EXPECT_DOUBLE_EQ(workSeconds(arch->sealedSchedules.at(tomorrow), QStringLiteral("report")), 4320.0);
    // An upper bound rather than an equality: 4320 plus at most 6480 may be laid, and a smaller
    // share tonight is accepted here.
    EXPECT_LE(workSeconds(blocks, QStringLiteral("report")), 10800.0);
}

// The chosen task is due nine days after the planned day and is still placed on it, since the
// choice sets the day. Both tasks appear in the planning facts although just one was chosen.
TEST_F(WindowPlanningTest, AChosenDayIsPlannedAloneWithTheChosenTask)
{
    arch->setUnifiedTasks({ArchHarness::task("chosen", 1800, berlin(2025, 3, 20, 17)), ArchHarness::task("aside", 1800)});
    const platform::Date tomorrow = berlin(2025, 3, 11);

    const std::vector<ScheduledBlockRef> blocks = arch->planDay(tomorrow, {QStringLiteral("chosen")}, std::nullopt, std::nullopt, {});

    EXPECT_GT(workSeconds(blocks, QStringLiteral("chosen"), tomorrow), 0.0);
    for (const ScheduledBlockRef& block : blocks)
        EXPECT_TRUE(test::calendarIn(test::kZone).isSameDay(block->scheduledTime(), tomorrow));
    // The published blocks are the state object's own, so a caller has to use the returned list.
    EXPECT_TRUE(arch->ghostBlocks().empty()) << "planning one day publishes nothing";
    ASSERT_TRUE(arch->lastWindowPlanningFacts);
    EXPECT_EQ(arch->lastWindowPlanningFacts->tasks.size(), 2u);
}

// The harness's setting is changed after the state object was built, and the next snapshot must
// already reflect it. An override comes on top of the setting, so one that repeats it has to give
// an equal snapshot.
TEST_F(WindowPlanningTest, TheWeekendOverrideOpensTheWeekendForPlanning)
{
    h.preferences.weekendSchedulingEnabled = false;
    const SchedulingPreferencesSnapshot stored = arch->schedulingPreferences();
    EXPECT_FALSE(stored.weekendSchedulingEnabled);

    arch->setWeekendOverrideForCurrentWeek(false);
    EXPECT_EQ(arch->schedulingPreferences(), stored) << "an override equal to the setting changes nothing";

    arch->setWeekendOverrideForCurrentWeek(true);
    EXPECT_TRUE(arch->schedulingPreferences().weekendSchedulingEnabled);

    // Due Sunday with the weekend open: it can be planned on Saturday or Sunday.
    arch->setUnifiedTasks({ArchHarness::task("weekend", 1800, berlin(2025, 3, 16, 17))});
    const platform::Date saturday = berlin(2025, 3, 15);
    // The window holds Saturday and Sunday alone. The snapshot taken inside compose() carries the
    // override, and with the weekend closed there would be no day to place the task on.
    const MirnArch::WindowComposition composition = compose(saturday, 2);
    EXPECT_GT(workSeconds(composition.blocks, QStringLiteral("weekend")), 0.0);
}

// Each task tests one limit. Exactly 7200 seconds may be held and 7201 may not; a task due on 11
// March cannot be locked to the 12th; and 24 March, fourteen days after today, lies outside the
// horizon.
TEST_F(WindowPlanningTest, LocksHoldOnlyForOpenSmallTasksWithinTheHorizon)
{
    arch->setUnifiedTasks({ArchHarness::task("held", 7200), ArchHarness::task("big", 7201),
                           ArchHarness::task("dueBefore", 1800, berlin(2025, 3, 11, 12)), ArchHarness::task("far", 1800)});
    const platform::Date wednesday = berlin(2025, 3, 12);
    arch->lockTasks({QStringLiteral("held"), QStringLiteral("big"), QStringLiteral("dueBefore")}, wednesday);
    arch->lockTasks({QStringLiteral("far")}, berlin(2025, 3, 24));

    const auto held = arch->lockedDayByTask();
    EXPECT_EQ(held.size(), 1u);
    EXPECT_EQ(held.at(QStringLiteral("held")), wednesday);

    EXPECT_TRUE(arch->committedDaysAhead().empty()) << "locks without a sealed day commit nothing";
    // The sealed entry for Wednesday holds no blocks, yet together with the lock it makes the day
    // count as committed. Today is sealed with work and still stays out, because the result covers
    // later days.
    arch->sealedSchedules[wednesday] = {};
    arch->sealedSchedules[today] = {ArchHarness::block("held", berlin(2025, 3, 10, 9), 600)};
    EXPECT_EQ(arch->committedDaysAhead(), std::set<platform::Date>{wednesday}) << "today never counts";
}

// ---- Pure operations

TEST(WindowMergeTest, AddedBlocksCutBreathingRoomIntoPiecesOfAtLeastTheMinimum)
{
    // The room runs from 14:00 to 15:00 and the minimum piece is 300 seconds. A task from 13:00 to
    // 14:00 sits directly before it and must survive the merge untouched.
    const auto at = [](int hour, int minute) { return berlin(2025, 3, 10, hour, minute); };
    struct Case {
        const char* name;
        platform::Date addedStart;
        double addedSeconds;
        std::vector<std::pair<platform::Date, double>> roomPieces;
    };
    // Adding 14:20 to 14:40 leaves twenty minutes, 1200 seconds, on either side. Adding 14:03 to
    // 14:58 leaves three and two minutes, both below the minimum, so no room remains. An addition
    // at 15:00 merely touches the end and takes nothing away.
    const Case cases[] = {
        {"inside", at(14, 20), 1200, {{at(14, 0), 1200}, {at(14, 40), 1200}}},
        {"leaving pieces below five minutes", at(14, 3), 3300, {}},
        {"only touching", at(15, 0), 600, {{at(14, 0), 3600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto room = ArchHarness::block("", at(14, 0), 3600);
        room->isBreathingRoom = true;
        auto task = ArchHarness::block("work", at(13, 0), 3600);
        auto added = ArchHarness::block("new", c.addedStart, c.addedSeconds);
        const auto merged = MirnArch::mergeAddedBlocks({task, room}, {added}, 300);
        std::vector<std::pair<platform::Date, double>> pieces;
        for (const ScheduledBlockRef& block : merged) {
            if (block->isBreathingRoom == true) {
                // This holds even when the room keeps its full span: the merged day carries a new
                // block for it, so a caller must not look for the old ref.
                EXPECT_NE(block, room) << "the cut room is not kept itself";
                pieces.emplace_back(block->scheduledTime(), block->duration());
            }
        }
        EXPECT_EQ(pieces, c.roomPieces);
        EXPECT_TRUE(std::find(merged.begin(), merged.end(), task) != merged.end());
        EXPECT_TRUE(std::find(merged.begin(), merged.end(), added) != merged.end());
        EXPECT_TRUE(std::is_sorted(merged.begin(), merged.end(),
                                   [](const ScheduledBlockRef& a, const ScheduledBlockRef& b) { return a->scheduledTime() < b->scheduledTime(); }));
    }

    // The input is deliberately out of order. With nothing to add, the day comes back in the order
    // given, so sorting is not part of an empty merge.
    const std::vector<ScheduledBlockRef> unsorted{ArchHarness::block("b", at(15, 0), 60), ArchHarness::block("a", at(9, 0), 60)};
    EXPECT_EQ(MirnArch::mergeAddedBlocks(unsorted, {}, 300), unsorted) << "merging nothing keeps the day as it was";
}

// What counts is the demand left after today's planned seconds, compared with a tolerance that the
// floor of 60 seconds or the task's minimum portion allows.
TEST(WindowCoverageTest, ATaskIsCoveredWhenTodayLeavesAtMostItsToleranceOfItsDemand)
{
    struct Case {
        const char* name;
        double planned;
        std::optional<double> demand;
        std::optional<double> portion;
        bool covered;
    };
    // Of 3600 seconds, 3000 planned leave 600: above the floor of 60, but within a portion of 900.
    // Of 50, 10 planned leave 40, which the floor allows. Of 3000, 1500 planned leave 1500, equal
    // to the portion and so covered, while 1400 leave 1600 and are not.
    const Case cases[] = {
        {"short by more than the floor", 3000, 3600, std::nullopt, false},
        {"within its minimum portion", 3000, 3600, 900, true},
        {"demand at the tolerance", 10, 50, std::nullopt, true},
        {"no demand known", 10, std::nullopt, std::nullopt, true},
        {"load 0.5, 1500 of 3000 planned", 1500, 3000, 1500, true},
        {"load 0.5, 1400 of 3000 planned", 1400, 3000, 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<QString, double> demand;
        std::map<QString, double> portion;
        // An unknown demand or portion is left out of its map instead of being entered as zero,
        // because a task whose demand is missing counts as covered.
        if (c.demand)
            demand[QStringLiteral("t")] = *c.demand;
        if (c.portion)
            portion[QStringLiteral("t")] = *c.portion;
        const auto covered = MirnArch::coveredTaskIDs({{QStringLiteral("t"), c.planned}}, demand, portion, 60);
        EXPECT_EQ(covered.contains(QStringLiteral("t")), c.covered);
    }
    const std::map<QString, double> planned{{QStringLiteral("a"), 1.0}, {QStringLiteral("b"), 2.0}};
    // With false the named keys are dropped and the others stay; with true just the named keys
    // stay, so an empty set of names leaves nothing.
    EXPECT_EQ(filterKeys(planned, {QStringLiteral("a")}, false), (std::map<QString, double>{{QStringLiteral("b"), 2.0}}));
    EXPECT_TRUE(filterKeys(planned, {}, true).empty());
}

// The run started at epoch 5, so epochs up to and including 5 are settled and later ones are
// pending. The two results share no key and together give back the whole map, so a request made
// during the run is kept for the next one.
TEST_F(WindowPlanningTest, RepourEpochsSplitAtTheRunsStartEpoch)
{
    arch->regenStartEpoch = 5;
    const std::map<QString, int> epochs{{QStringLiteral("a"), 4}, {QStringLiteral("b"), 5}, {QStringLiteral("c"), 6}};
    EXPECT_EQ(arch->repourEpochsSettled(epochs), (std::map<QString, int>{{QStringLiteral("a"), 4}, {QStringLiteral("b"), 5}}));
    EXPECT_EQ(arch->repourEpochsPending(epochs), (std::map<QString, int>{{QStringLiteral("c"), 6}}));
    EXPECT_TRUE(arch->repourEpochsSettled({}).empty());
}

// Clock values are minutes from the midnight that opens the working day, and they may exceed 1440
// when work runs past the next midnight: 25 times 60 is 01:00 on the following day.
TEST(WindowAnchorTest, StartsAreCountedInTheirWorkingDay)
{
    const platform::Calendar calendar = test::calendarIn(test::kZone);
    SchedulingPreferencesSnapshot lateNights = test::openEveryDay(9 * 60, 25 * 60);  // work ends 01:00
    SchedulingPreferencesSnapshot days = test::openEveryDay(9 * 60, 17 * 60);
    struct Case {
        const char* name;
        platform::Date start;
        int clock;
        int early;
        bool hardFloor;
        bool doneBy;
        const SchedulingPreferencesSnapshot* preferences;
        bool admitted;
    };
    // Around 540 with 30 minutes early, 08:30 is minute 510 and passes, while 08:29 is 509 and
    // fails. After a late day 00:30 counts as minute 1470, not 30: that is past a done-by of 1380
    // and not too early for an around of 1380. Counted from its own midnight, both answers would
    // be reversed.
    const Case cases[] = {
        {"no hard floor", berlin(2025, 3, 10, 3), 540, 0, false, true, &days, true},
        {"done by 17:00 at 17:00", berlin(2025, 3, 10, 17), 1020, 0, true, true, &days, true},
        {"done by 17:00 at 17:01", berlin(2025, 3, 10, 17, 1), 1020, 0, true, true, &days, false},
        {"around 09:00 at 08:30", berlin(2025, 3, 10, 8, 30), 540, 30, true, false, &days, true},
        {"around 09:00 at 08:29", berlin(2025, 3, 10, 8, 29), 540, 30, true, false, &days, false},
        {"00:30 after a late day, done by 23:00", berlin(2025, 3, 11, 0, 30), 1380, 0, true, true, &lateNights, false},
        {"00:30 after a late day, around 23:00", berlin(2025, 3, 11, 0, 30), 1380, 0, true, false, &lateNights, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MirnArch::anchorAdmitsStart(c.start, c.clock, c.early, c.hardFloor, c.doneBy, *c.preferences, calendar), c.admitted);
    }
}

// The forced start first tries to finish by the end of work, without going before the floor or
// into busy time. If that fails it looks forward, where running past the end of work is accepted
// but running past the end of the day is not. In the third case 17:30 is therefore valid although
// the hour ends at 18:30.
TEST(WindowForceFitTest, TheForceFitStaysWithinTodaysSpan)
{
    const auto at = [](int hour, int minute = 0) { return berlin(2025, 3, 10, hour, minute); };
    const platform::Date dayEnd = berlin(2025, 3, 11);
    // Busy 10:00–11:00: a search from 10:30 for half an hour lands at 11:00.
    EXPECT_EQ(DueTodayFit::firstFreeStart(at(10, 30), 1800, {{at(10), at(11)}}), at(11));
    // Anchored at 17:30, work ends 18:00: the block moves back to 17:00.
    EXPECT_EQ(DueTodayFit::forceStart(at(17, 30), 3600, at(10), at(18), dayEnd, {}), at(17));
    // Busy 16:00–17:30 with the floor at 16:00: no room before the work end, so the forward fit.
    EXPECT_EQ(DueTodayFit::forceStart(at(16), 3600, at(16), at(18), dayEnd, {{at(16), at(17, 30)}}), at(17, 30));
    // At 23:20 an hour no longer fits today.
    EXPECT_EQ(DueTodayFit::forceStart(at(23, 20), 3600, at(23, 20), at(18), dayEnd, {}), std::nullopt);
}

// ---- Through the launch wiring

TEST_F(WindowPlanningTest, TasksAndEventsInAVdirTreeBecomeAPublishedPlanAroundTheEvents)
{
    const platform::StoreCalendar work = h.saveTaskList(QStringLiteral("Work"));
    platform::StoreCalendar meetings;
    meetings.title = QStringLiteral("Meetings");
    meetings.allowsEvents = true;
    meetings.allowsReminders = false;
    h.store->saveCalendar(meetings);
    // The meetings count for planning through this selection, so it names the calendar's
    // identifier and is set before the schedule is regenerated.
    h.preferences.selectedCalendarIDs = {meetings.calendarIdentifier};

    const auto addTask = [&](const QString& title, std::optional<platform::Date> due) {
        platform::Reminder reminder;
        reminder.calendar = work;
        reminder.title = title;
        if (due)
            reminder.dueDateComponents = test::reminder(QString(), due)->dueDateComponents;
        h.store->saveReminder(reminder);
    };
    addTask(QStringLiteral("Write the report"), berlin(2025, 3, 11, 17));
    addTask(QStringLiteral("Review the budget"), berlin(2025, 3, 12, 17));
    addTask(QStringLiteral("Tidy the inbox"), std::nullopt);
    std::vector<DateInterval> meetingTimes;
    // These meetings leave 12:00 to 13:00 and 15:00 to 17:00 free on Monday and 13:00 to 17:00 on
    // Tuesday, so there is room in between and a plan that ignored them would be likely to
    // collide.
    for (const auto& [start, end] : {std::pair{berlin(2025, 3, 10, 9), berlin(2025, 3, 10, 12)},
                                     std::pair{berlin(2025, 3, 10, 13), berlin(2025, 3, 10, 15)},
                                     std::pair{berlin(2025, 3, 11, 9), berlin(2025, 3, 11, 13)}}) {
        platform::CalendarEvent event;
        event.calendar = meetings;
        event.title = QStringLiteral("Meeting");
        event.startDate = start;
        event.endDate = end;
        h.store->saveEvent(event);
        meetingTimes.push_back({start, end});
    }
    // Access is switched on after the store has been filled and before the regeneration that reads
    // it.
    h.calendarManager->setIsRemindersAuthorized(true);
    h.calendarManager->setIsCalendarAuthorized(true);

    bool done = false;
    arch->forceRegenerateSchedule([&] { done = true; });
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Stops here on a timeout, since the published blocks checked below would not yet be those of
    // this run.
    ASSERT_TRUE(done);

    std::set<QString> planned;
    for (const ScheduledBlockRef& block : arch->ghostBlocks()) {
        if (!isWorkBlock(*block))
            continue;
        // A set, so a task split into several blocks counts once and a size of three means three
        // different tasks. The id stands in where a block carries no title.
        planned.insert(block->taskTitle.value_or(block->taskID()));
        const DateInterval span{block->scheduledTime(), block->scheduledTime() + block->duration()};
        for (const DateInterval& meeting : meetingTimes)
            EXPECT_FALSE(span.start < meeting.end && meeting.start < span.end) << block->taskID().toStdString();
    }
    EXPECT_EQ(arch->unifiedTasks().size(), 3u);
    EXPECT_EQ(planned.size(), 3u) << "every task has time in the published plan";
}

// Follows one shortfall through four compositions: it is first shown, then repeated in the same
// run, then repeated after a relaunch, and finally resolved. The full surface appears as long as
// the week is short, while the mark depends on what was last shown and stored.
TEST_F(WindowPlanningTest, AWeekItsDaysCannotHoldIsPublishedAndItsMarkSpeaksOnlyWhenSomethingChanged)
{
    // Forty hours due on Wednesday evening: the days before it hold far less, later days would.
    const platform::Date due = berlin(2025, 3, 12, 17);
    arch->setUnifiedTasks({ArchHarness::task("thesis", 144000, due)});
    // Capturing starts before the first composition so that the message about staying quiet is
    // among those collected.
    platform::LogCapture log;
    composeAndSeal();

    ASSERT_TRUE(arch->weekShortfallSurface());
    // Taken by value, so the later compositions that replace the surface do not affect it.
    const PlanOverflow::WeekShortfall reported = arch->weekShortfallSurface()->reported;
    EXPECT_EQ(test::calendarIn(test::kZone).startOfDay(reported.deadline), berlin(2025, 3, 12));
    EXPECT_GE(reported.shortfallSeconds, 3600.0);
    EXPECT_EQ(reported.taskIDs, std::vector<QString>{QStringLiteral("thesis")});
    EXPECT_EQ(reported.cause.kind, PlanOverflow::ShortfallCause::Case::singleTaskTooBig);
    EXPECT_TRUE(reported.headline.startsWith(QStringLiteral("Task thesis needs about "))) << reported.headline.toStdString();
    // A later deadline clears it, so the read-out shows the gap and offers that day.
    EXPECT_EQ(reported.form, PlanOverflow::Form::gap);
    // The offer must name this task and a day after the current due day; which later day it picks
    // is left open here.
    EXPECT_TRUE(std::any_of(reported.moves.begin(), reported.moves.end(), [&](const PlanOverflow::Move& move) {
        const auto* push = std::get_if<PlanOverflow::Move::PushDeadline>(&move.kind);
        return push && push->taskID == QStringLiteral("thesis") && push->to > berlin(2025, 3, 12);
    }));
    EXPECT_EQ(arch->weekShortfallMarkSurface(), arch->weekShortfallSurface());
    const QString markKey = QString::fromLatin1(MirnArch::kWeekShortfallMarkSignatureKey);
    ASSERT_TRUE(h.defaults.data(markKey));
    // The stored bytes are decoded rather than compared raw, so the check rests on the line the
    // signature keeps and not on its encoding.
    const auto stored = PlanOverflow::MarkSignature::decode(*h.defaults.data(markKey));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->line, arch->weekShortfallSurface()->markLine);

    // The same run keeps showing its mark; the next run stays quiet about a mark it already showed.
    composeAndSeal();
    EXPECT_TRUE(arch->weekShortfallMarkSurface());
    // The harness's defaults survive this, so the new object finds the stored signature. Because
    // the same shortfall gives an unchanged mark, the surface returns without it.
    relaunch();
    arch->setUnifiedTasks({ArchHarness::task("thesis", 144000, due)});
    composeAndSeal();
    EXPECT_TRUE(arch->weekShortfallSurface());
    EXPECT_FALSE(arch->weekShortfallMarkSurface());
    const auto messages = log.messages(QStringLiteral("Scheduling"));
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        QStringLiteral("week shortfall mark: unchanged since it was last shown, staying quiet")),
              messages.end());

    // Once the week holds its work, the surface goes and the mark is forgotten.
    arch->setUnifiedTasks({ArchHarness::task("thesis", 1800, due)});
    composeAndSeal();
    EXPECT_FALSE(arch->weekShortfallSurface());
    EXPECT_FALSE(arch->weekShortfallMarkSurface());
    // The stored signature has to go too, not just the mark on screen.
    EXPECT_FALSE(h.defaults.data(markKey));
}

// Intents are read from the model context and not from the task list. The same intent is then
// checked on both routes, the whole window and a single planned day.
TEST_F(WindowPlanningTest, TheDaysIntentBlocksFromTheStoreArePlannedInTheWindow)
{
    auto intent = std::make_shared<IntentBlock>();
    intent->setTitle(QStringLiteral("Piano"));
    intent->setDurationMinutes(45);
    intent->setDay(berlin(2025, 3, 11));
    intent->setCognitiveLoad(0.4);
    h.container->mainContext().insert(intent);
    arch->setUnifiedTasks({ArchHarness::task("report", 3600)});

    const std::vector<ScheduledBlockRef> blocks = composeAndSeal();

    std::vector<ScheduledBlockRef> chosen;
    std::copy_if(blocks.begin(), blocks.end(), std::back_inserter(chosen),
                 [&](const ScheduledBlockRef& block) { return block->intentBlockID == intent->id(); });
    // Fatal, because the next lines read the first element. A count of one also shows that the
    // intent was not placed twice.
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_TRUE(test::calendarIn(test::kZone).isSameDay(chosen[0]->scheduledTime(), berlin(2025, 3, 11)));
    // Forty-five minutes are 2700 seconds, so the intent keeps its length and is not split.
    EXPECT_EQ(chosen[0]->duration(), 2700.0);

    // Planned alone, the day holds the intent too, and a practice it already holds is not placed twice.
    const QUuid scales = QUuid::createUuid();
    const QUuid stretch = QUuid::createUuid();
    // Practice ids are matched as text, so the intent and the portions must write a UUID the same
    // way: upper case and without braces.
    const auto upper = [](const QUuid& id) { return id.toString(QUuid::WithoutBraces).toUpper(); };
    intent->setPracticeID(upper(scales));
    const std::vector<CultivationPacer::CultivationPortion> portions = {{upper(scales), QStringLiteral("Scales"), 20, 0.3, false},
                                                                         {upper(stretch), QStringLiteral("Stretch"), 15, 0.2, false}};
    // The intent now carries the id of the first practice, so that portion is already met by it
    // and gets no block of its own. The second practice has no such intent and must be placed. No
    // task is chosen, so the day is built from the intent and the portions.
    const std::vector<ScheduledBlockRef> day = arch->planDay(berlin(2025, 3, 11), {}, std::nullopt, portions, {});
    EXPECT_TRUE(std::any_of(day.begin(), day.end(), [&](const ScheduledBlockRef& b) { return b->intentBlockID == intent->id(); }));
    EXPECT_TRUE(std::any_of(day.begin(), day.end(), [&](const ScheduledBlockRef& b) { return b->habitId == stretch; }));
    EXPECT_TRUE(std::none_of(day.begin(), day.end(), [&](const ScheduledBlockRef& b) { return b->habitId == scales; }));
}

// The due date is 42 days away, far outside the fourteen-day window, so the letter must come from
// a look at the weeks beyond it. Even at eight hours on each of those days there would be 336
// hours against the 400 needed.
TEST_F(WindowPlanningTest, AProjectTheWeeksAheadCannotHoldGetsItsDeadlineLetter)
{
    LetterboxStore letterbox(std::nullopt, h.clock);
    // The state object borrows the letterbox by pointer, so it has to stay alive through the
    // compositions that follow.
    arch->letterbox = &letterbox;
    // Four hundred hours due in six weeks, far more than the weeks before it hold.
    arch->setUnifiedTasks({ArchHarness::task("opus", 1440000, berlin(2025, 4, 21, 17))});

    composeAndSeal();

    std::vector<Letter> shortfallLetters;
    for (const Letter& letter : letterbox.letters()) {
        if (letter.producerKey == QStringLiteral("deadline-shortfall:opus"))
            shortfallLetters.push_back(letter);
    }
    // A single letter, found by its producer key, which carries the task's id; that key is also
    // how the letter is found again when it is taken down.
    ASSERT_EQ(shortfallLetters.size(), 1u);
    EXPECT_TRUE(shortfallLetters[0].line.startsWith(QStringLiteral("Task opus needs about ")));
    EXPECT_TRUE(shortfallLetters[0].line.endsWith(QStringLiteral(" more than the plan has room for.")));

    // Done: the task is no longer open and its letter is taken down.
    arch->setUnifiedTasks({});
    composeAndSeal();
    EXPECT_TRUE(std::none_of(letterbox.letters().begin(), letterbox.letters().end(), [](const Letter& letter) {
        return letter.producerKey == QStringLiteral("deadline-shortfall:opus");
    }));
}

// Two different reasons remove a line: its task is no longer open work, or the task is still open
// and its project now fits. The short task is there so that the list holds open work without a
// line of its own.
TEST_F(WindowPlanningTest, ADeadlineLineGoesWhenItsTaskLeavesTheOpenWorkOrItsProjectFits)
{
    LetterboxStore letterbox(std::nullopt, h.clock);
    arch->letterbox = &letterbox;
    // Reads the letterbox anew on each call and keeps the deadline keys alone, so letters from
    // other producers cannot disturb the comparison. A letter may have no producer key, hence the
    // test before it is read.
    const auto keys = [&] {
        std::set<QString> found;
        for (const Letter& letter : letterbox.letters()) {
            if (letter.producerKey && letter.producerKey->startsWith(QStringLiteral("deadline-shortfall:")))
                found.insert(*letter.producerKey);
        }
        return found;
    };
    // A deadline line of a task the plan no longer knows stands beside the forecast's.
    Letter stray;
    stray.id = QUuid::createUuid();
    stray.date = h.clock.now();
    stray.line = QStringLiteral("Stray needs about 2 hours more than the plan has room for.");
    stray.producerKey = QStringLiteral("deadline-shortfall:stray");
    letterbox.append(stray);
    arch->setUnifiedTasks({ArchHarness::task("brief", 1800), ArchHarness::task("opus", 1440000, berlin(2025, 4, 21, 17))});

    composeAndSeal();
    // Equality of the whole set shows three things at once: the project has its line, the stray
    // one is gone, and the short task got none.
    EXPECT_EQ(keys(), std::set<QString>{QStringLiteral("deadline-shortfall:opus")}) << "the stray line is not open work";
    const auto opus = std::find_if(letterbox.letters().begin(), letterbox.letters().end(),
                                   [](const Letter& letter) { return letter.producerKey == QStringLiteral("deadline-shortfall:opus"); });
    ASSERT_NE(opus, letterbox.letters().end());
    EXPECT_TRUE(opus->line.startsWith(QStringLiteral("Task opus needs about "))) << opus->line.toStdString();

    // Cut down to forty hours the project fits the weeks: still open and weighed, its line goes.
    arch->setUnifiedTasks({ArchHarness::task("brief", 1800), ArchHarness::task("opus", 144000, berlin(2025, 4, 21, 17))});
    // The task is still in the list, so its line goes because forty hours, five days of eight, fit
    // before the due date and not because the task was closed.
    composeAndSeal();
    EXPECT_TRUE(keys().empty());
}

// Twenty hours are due at 17:00 today and the window ends with today. With no later day to offer,
// the surface changes form: it lists what fits, leaves out the line about the gap, and builds its
// mark from the seconds available rather than the seconds missing.
TEST_F(WindowPlanningTest, AOneDayWindowHasNoLaterDayToPushToAndListsWhatFits)
{
    arch->setUnifiedTasks({ArchHarness::task("exam", 72000, berlin(2025, 3, 10, 17))});

    const MirnArch::WindowComposition composition = compose(today, 1);

    ASSERT_TRUE(composition.weekShortfallSurface);
    const PlanOverflow::WeekShortfall& reported = composition.weekShortfallSurface->reported;
    EXPECT_EQ(reported.form, PlanOverflow::Form::whatFits);
    EXPECT_FALSE(reported.shortfallLine);
    EXPECT_TRUE(std::none_of(reported.moves.begin(), reported.moves.end(), [](const PlanOverflow::Move& move) {
        return std::holds_alternative<PlanOverflow::Move::PushDeadline>(move.kind);
    }));
    EXPECT_EQ(composition.weekShortfallSurface->markLine, PlanOverflow::fitMarkLine(reported.supplySeconds));
}

// A time typed for a task holds its own work: the week's warning neither asks room of the open hours
// for it nor speaks when the plan meets every due. A week the plan falls short in still warns, counting
// only the work the days must hold.
TEST_F(WindowPlanningTest, TheWeeksWarningCountsTypedTimesAsThePlanDoes)
{
    const platform::Date tomorrow = berlin(2025, 3, 11);
    const auto dated = [&](const char* id, double seconds) {
        return UnifiedTask(test::reminder(QString::fromLatin1(id), tomorrow, false), test::meta(QString::fromLatin1(id), seconds));
    };
    auto early = test::meta(QStringLiteral("early"), 2 * 3600.0);
    early->setTimeSemanticUserRaw(QStringLiteral("done_at"));
    const UnifiedTask typed(test::reminder(QStringLiteral("early"), berlin(2025, 3, 11, 7, 0)), early);
    struct Case {
        const char* name;
        std::vector<double> hours;  // of the three things due tomorrow
        bool warns;
    };
    // The first case asks for 11 hours and the second for 20, while today and tomorrow offer 16
    // between 09:00 and 17:00. Setting the tasks replaces the list of the previous case.
    for (const Case& c : {Case{"met", {4.0, 3.5, 3.5}, false}, Case{"short", {8.0, 7.0, 5.0}, true}}) {
        SCOPED_TRACE(c.name);
        arch->setUnifiedTasks({typed, dated("alpha", c.hours[0] * 3600.0), dated("beta", c.hours[1] * 3600.0),
                               dated("gamma", c.hours[2] * 3600.0)});
        const MirnArch::WindowComposition composition = compose(today, 14);
        EXPECT_EQ(workSeconds(composition.blocks, QStringLiteral("early")), 2 * 3600.0);
        double owed = 0.0;
        double inTime = 0.0;
        for (const char* id : {"alpha", "beta", "gamma"}) {
            for (const ScheduledBlockRef& block : composition.blocks) {
                // Counts just the part of a block that lies before the end of the due day, which
                // is midnight at the start of 12 March. A block from 23:00 to 00:30 would give one
                // hour, and one that starts on the 12th gives a negative difference, which becomes
                // zero.
                if (block->taskID() == QLatin1String(id) && isWorkBlock(*block))
                    inTime += std::max(0.0, std::min(block->endTime(), berlin(2025, 3, 12)) - block->scheduledTime());
            }
        }
        for (double hours : c.hours)
            owed += hours * 3600.0;
        // One second of slack covers rounding in the sums. This comes before the warning is
        // checked, so a case whose plan does not turn out as the table says fails here and not as
        // a wrong warning.
        ASSERT_EQ(inTime >= owed - 1.0, !c.warns) << "the plan's own count decides";
        ASSERT_EQ(composition.weekShortfallSurface.has_value(), c.warns)
            << (composition.weekShortfallSurface ? composition.weekShortfallSurface->reported.headline.toStdString() : "");
        if (c.warns) {
            const PlanOverflow::WeekShortfall& reported = composition.weekShortfallSurface->reported;
            // Eight, seven and five hours make 20; the typed task's two hours would make it 22. It
            // must be missing from the listed ids for the same reason.
            EXPECT_EQ(reported.demandSeconds, 20 * 3600.0);
            EXPECT_EQ(reported.taskIDs, (std::vector<QString>{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
        }
    }
}
