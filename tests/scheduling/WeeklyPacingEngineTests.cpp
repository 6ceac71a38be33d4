/*
 * Checks how work is dealt over the days of a window, from whole pacing runs down to the single
 * rules beneath them. The fixture builds tasks and per-day capacity maps, run hands them to
 * assignTasks, and the tests read back the seconds reserved for each task and day. Large dated
 * projects go through the horizon allocator inside that run, and its sittings come back as
 * portions of the same reservations. Locks, set-aside days, confirmed days and held events are
 * fields of the pacing engine: set them before the call they should affect, and expect them to
 * stay for later calls in that test. The conservation check ties the results together by
 * accounting for each task's remaining seconds.
 */
#include "SchedulingTestSupport.h"

#include "calendar/CalendarEventSnapshot.h"
#include "scheduling/HorizonAllocator.h"
#include "scheduling/WeeklyPacingEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;
using DayMap = WeeklyPacingEngine::DayMap;

// Monday 14 December 2026, 08:00 in Berlin; working hours 09:00-17:00 every day.
struct PacingFixture : ::testing::Test {
    // An hour before the working day opens, so today still offers its full hours.
    test::EngineHarness harness{berlin(2026, 12, 14, 8)};
    WeeklyPacingEngine pacing;
    SchedulingPreferencesSnapshot preferences = test::openEveryDay(540, 1020);
    Date start = berlin(2026, 12, 14);

    // Members are built in declaration order, so the harness and its engine exist by the time they
    // are handed on here.
    PacingFixture() { pacing.schedulingEngine = harness.engine; }

    platform::Calendar cal() const { return harness.calendar(); }
    // Capacity and reservation maps are keyed by exact dates, so days must be written as starts of
    // day, as here. Day 0 is Monday 14 December, days 5 and 6 are the first weekend and day 10 is
    // 24 December.
    Date day(int i) const { return cal().startOfDay(cal().addingDays(i, start)); }

    // Zero days gives an empty map, which is how the empty-window test gets its capacities.
    DayMap uniform(double seconds, int days = 14) const
    {
        DayMap map;
        for (int i = 0; i < days; ++i)
            map[day(i)] = seconds;
        return map;
    }

    UnifiedTask task(const QString& id, double estimate, std::optional<Date> due = std::nullopt,
                     std::optional<double> load = std::nullopt)
    {
        auto record = test::meta(id, estimate);
        record->setCognitiveLoad(load);
        return UnifiedTask(test::reminder(id, due), record);
    }

    // Paced time is 0.6 of free time, so the free map is the paced one divided by 0.6: 14400 s
    // paced stands for 24000 s free. The engine's fields are left as the test set them, and the
    // moment of planning comes from the harness clock.
    WeeklyPacingEngine::AssignmentResult run(const std::vector<UnifiedTask>& tasks, double pacedPerDay = 14400.0,
                                             int days = 14, std::optional<bool> weekendOverride = std::nullopt,
                                             bool withWholeDay = true)
    {
        const DayMap paced = uniform(pacedPerDay, days);
        const DayMap free = uniform(pacedPerDay / 0.6, days);
        // Without whole-day capacities (as the practice plan) the healthy fill stays out.
        return pacing.assignTasks(tasks, harness.clock.now(), days, paced, preferences, weekendOverride,
                                  withWholeDay ? paced : DayMap{}, {}, true, true, free, free);
    }

    // A task with no entry counts as zero, so callers can ask about work that was never booked.
    static double reservedTotal(const WeeklyPacingEngine::AssignmentResult& result, const QString& id)
    {
        double sum = 0.0;
        if (const auto it = result.reservedSeconds.find(id); it != result.reservedSeconds.end())
            for (const auto& entry : it->second)
                sum += entry.second;
        return sum;
    }

    // Every task's booked, held and sat-out seconds account for its remaining work: nothing is invented,
    // and with `exact` nothing is lost either.
    void expectConservation(const WeeklyPacingEngine::AssignmentResult& result, const std::vector<UnifiedTask>& tasks,
                            bool exact = true)
    {
        for (const UnifiedTask& t : tasks) {
            SCOPED_TRACE(t.id().toStdString());
            const double remaining = pacing.remainingDemandSeconds(*t.reminder(), t.meta().get());
            // A task that sits out must have nothing booked, and the comparison ends there: its
            // work is neither held nor carried, so the sum below would not balance.
            if (result.demandPacedSitOutIDs.count(t.id())) {
                EXPECT_EQ(reservedTotal(result, t.id()), 0.0);
                continue;
            }
            const auto held = result.demandPacedHeldSeconds.find(t.id());
            double accounted = reservedTotal(result, t.id())
                + (held == result.demandPacedHeldSeconds.end() ? 0.0 : held->second);
            // A project's hours beyond the window are the horizon's to carry.
            if (result.horizonAllocatorAnswer) {
                // Kept in a local because the iterator taken from it must not outlive the map.
                const auto carry = result.horizonAllocatorAnswer->plan.carrySeconds();
                if (const auto it = carry.find(t.id()); it != carry.end())
                    accounted += it->second;
            }
            if (exact)
                EXPECT_NEAR(accounted, remaining, 1.0);
            else
                EXPECT_LE(accounted, remaining + 1.0);
        }
    }
};

TEST_F(PacingFixture, DeadlineProjectIsPacedToItsDueDay)
{
    // 5 hours due on Friday is a project: the horizon gives it several sittings, none after Friday, and
    // all of it is booked.
    const std::vector<UnifiedTask> tasks{task("due-fri", 18000, berlin(2026, 12, 18, 17))};
    const auto result = run(tasks);
    const auto& days = result.reservedSeconds.at("due-fri");
    EXPECT_GE(days.size(), 2u);
    // Keys are starts of day, so comparing with Friday's start still allows a sitting on the due
    // day itself.
    for (const auto& entry : days)
        EXPECT_LE(entry.first, day(4));
    EXPECT_NEAR(reservedTotal(result, "due-fri"), 18000.0, 1.0);
    // For a task the horizon manages, the reservations are exactly its portions; pacing adds
    // nothing of its own on top.
    EXPECT_EQ(result.horizonPortions.at("due-fri"), days);
    expectConservation(result, tasks);
    EXPECT_TRUE(result.zeroCandidateIDs.empty());
    EXPECT_TRUE(result.horizonLateRiskIDs.empty());
}

TEST_F(PacingFixture, LongUndatedTaskIsPacedOverFreeDaysAndConserved)
{
    const std::vector<UnifiedTask> tasks{task("long", 30000, std::nullopt, 0.1), task("short", 1800)};
    const auto result = run(tasks);
    // A light task of 30000 s gets ceil(30000 / 12600) = 3 sittings on three different days.
    EXPECT_EQ(result.reservedSeconds.at("long").size(), 3u);
    // The runway counts sittings, and the single-day list below holds just the work that was dealt
    // whole to one day.
    EXPECT_EQ(result.pacingRunways.at("long").days, 3);
    EXPECT_EQ(result.singleDayAssignedTaskIDs.count("short"), 1u);
    EXPECT_EQ(result.singleDayAssignedTaskIDs.count("long"), 0u);
    expectConservation(result, tasks);
}

TEST_F(PacingFixture, SetAsideAndLockedDaysAreHonoured)
{
    const std::vector<UnifiedTask> tasks{task("aside", 1800), task("locked", 3600, berlin(2026, 12, 24, 12))};
    // Set-aside days are closed to this task alone. The lock works the other way: it names
    // Saturday, day 5, and wins although the task is not due until day 10.
    pacing.setAsideDaysByTask["aside"] = {day(0), day(1), day(2)};
    pacing.lockedDayByTask["locked"] = day(5);
    const auto result = run(tasks);
    for (const auto& entry : result.reservedSeconds.at("aside"))
        EXPECT_GE(entry.first, day(3));
    // Asserted rather than expected, since the next line reads the first entry.
    ASSERT_EQ(result.reservedSeconds.at("locked").size(), 1u);
    EXPECT_EQ(result.reservedSeconds.at("locked").begin()->first, day(5));
    expectConservation(result, tasks);
}

TEST_F(PacingFixture, LockedDayWithConfirmedDaysKeepsOnlyTheLockAmongConfirmed)
{
    // The lock's day is too small for the work, so other days join; confirmed days other than the lock
    // are dropped from the candidates.
    const std::vector<UnifiedTask> tasks{task("big", 20000, std::nullopt)};
    pacing.lockedDayByTask["big"] = day(1);
    // The lock, day 1, is deliberately not among the confirmed days, so the test shows that a lock
    // stays a candidate without being confirmed.
    pacing.confirmedDays = {day(0), day(2), day(3)};
    const auto result = run(tasks, 3600.0);
    for (const auto& entry : result.reservedSeconds.at("big")) {
        EXPECT_TRUE(entry.first == day(1) || !pacing.confirmedDays.count(entry.first))
            << cal().dayKey(entry.first).toStdString();
    }
}

TEST_F(PacingFixture, WeekendClosedByOverrideTakesNoUndatedWork)
{
    std::vector<UnifiedTask> tasks;
    for (int i = 0; i < 6; ++i)
        tasks.push_back(task(QStringLiteral("t%1").arg(i), 5400));
    // The preferences open all seven days; the override of false closes Saturday and Sunday over
    // them. The six tasks have no due date, so nothing forces them onto a weekend.
    const auto result = run(tasks, 14400.0, 14, false);
    for (const auto& [id, days] : result.reservedSeconds)
        for (const auto& entry : days)
            EXPECT_FALSE(cal().isDateInWeekend(entry.first)) << id.toStdString();
    expectConservation(result, tasks);
}

TEST_F(PacingFixture, FarOffWorkIsDemandPaced)
{
    // 7000 s due 20 days after the window start: share 14 x 7000 / 20 x 1.25 = 6125 s, 875 s held.
    const std::vector<UnifiedTask> tasks{task("far", 7000, berlin(2027, 1, 3))};
    // Whole-day capacities are withheld here, because with them the healthy fill could place the
    // 875 held seconds again and hide the split being checked.
    const auto result = run(tasks, 14400.0, 14, std::nullopt, false);
    EXPECT_FALSE(result.filledHealthyWeek);
    EXPECT_NEAR(reservedTotal(result, "far"), 6125.0, 0.5);
    EXPECT_NEAR(result.demandPacedHeldSeconds.at("far"), 875.0, 0.5);
    EXPECT_NEAR(*result.pacingRunways.at("far").windowSeconds, 6125.0, 0.5);
    expectConservation(result, tasks);
}

TEST_F(PacingFixture, HealthyWeekFillGivesHeldWorkBackWhenTheWeekIsLight)
{
    // A light week: the far-off task's held seconds and the sat-out task are placed again toward the
    // healthy day of work (five hours less what events take: 18000 - 2880 / 0.6 = 13200 s).
    const std::vector<UnifiedTask> tasks{task("far", 7000, berlin(2027, 1, 3)), task("later", 6000, berlin(2027, 5, 1)),
                                         task("undated", 1800)};
    const auto result = run(tasks);
    ASSERT_TRUE(result.filledHealthyWeek);
    // The 2880 s is the gap between 0.6 of an open eight-hour day, 17280 s, and the 14400 s that
    // run passes in. Dividing by 0.6 turns it back into 4800 s of clock time, and 18000 - 4800 =
    // 13200.
    EXPECT_DOUBLE_EQ(result.healthyWorkTargets.at(day(1)), 13200.0);
    // Once the fill has placed the held work, its traces must go too: a leftover held entry would
    // make the same seconds count twice in the conservation check.
    EXPECT_TRUE(result.demandPacedHeldSeconds.empty());
    EXPECT_TRUE(result.demandPacedPooledInto.empty());
    EXPECT_NEAR(reservedTotal(result, "far"), 7000.0, 1.0);
    EXPECT_NEAR(reservedTotal(result, "later"), 6000.0, 1.0);
    // Work is not put on today while other days fit.
    for (const auto& [id, days] : result.reservedSeconds) {
        // The undated task is exempt because it may be dealt to today in the ordinary way.
        if (id != "undated") {
            EXPECT_FALSE(days.count(day(0))) << id.toStdString();
        }
    }
    expectConservation(result, tasks);

    // A full week already holds its healthy work: the preliminary answer stands.
    const auto full = run(tasks, 1000.0);
    EXPECT_FALSE(full.filledHealthyWeek);
}

TEST_F(PacingFixture, SmallFarOffSharesArePooledOrSitOut)
{
    // Three far-off tasks whose shares fall below 5400 s pool into one sitting on the fastest-paced one.
    const std::vector<UnifiedTask> tasks{task("a", 6000, berlin(2027, 3, 1)), task("b", 6000, berlin(2027, 4, 1)),
                                         task("c", 6000, berlin(2027, 5, 1))};
    const auto result = run(tasks, 14400.0, 14, std::nullopt, false);
    EXPECT_TRUE(result.demandPacedSitOutIDs.count("b"));
    EXPECT_TRUE(result.demandPacedSitOutIDs.count("c"));
    EXPECT_EQ(result.demandPacedPooledInto.at("b"), "a");
    EXPECT_EQ(result.pacingRunways.at("a").days, 1);
    EXPECT_GT(reservedTotal(result, "a"), 0.0);
    // The inexact form still has a bite: the pooled sitting on a may not book more than a's own
    // 6000 s.
    expectConservation(result, tasks, false);
}

TEST_F(PacingFixture, WorkDueTomorrowBeyondItsDaysIsReportedAsShortfallWithoutInventingTime)
{
    // Four hours due tomorrow while each day offers one paced hour: the project gets what today and
    // tomorrow hold, and work placed after its due day marks it at risk of lateness.
    const std::vector<UnifiedTask> tasks{task("tight", 14400, berlin(2026, 12, 15, 17))};
    const auto result = run(tasks, 3600.0, 14, std::nullopt, false);
    bool late = false;
    // Day 1 is the due day, so a booking counts as late from day 2 on. The flag and the risk list
    // must agree in both directions.
    for (const auto& entry : result.reservedSeconds.at("tight"))
        late = late || entry.first > day(1);
    EXPECT_TRUE(result.reservedSeconds.at("tight").count(day(0)));
    EXPECT_TRUE(result.reservedSeconds.at("tight").count(day(1)));
    EXPECT_EQ(late, !result.horizonLateRiskIDs.empty());
    expectConservation(result, tasks);

    // The feasibility check works on deadlines and capacity alone: two days of 3600 s supply 7200
    // s against 14400 s due, so 7200 s are short. Its demand is the task's full need, not what the
    // run managed to book.
    const auto shortfalls = DeadlineFeasibility::shortfalls(tasks, start, 14, uniform(3600.0), {}, cal());
    ASSERT_EQ(shortfalls.size(), 1u);
    EXPECT_EQ(shortfalls[0].deadline, day(1));
    EXPECT_DOUBLE_EQ(shortfalls[0].demandSeconds, 14400.0);
    EXPECT_DOUBLE_EQ(shortfalls[0].supplySeconds, 7200.0);
    EXPECT_DOUBLE_EQ(shortfalls[0].shortfallSeconds, 7200.0);
}

TEST_F(PacingFixture, PastDueAndZeroCapacityWindowsStillAccountForEverySecond)
{
    const std::vector<UnifiedTask> tasks{task("overdue", 3600, berlin(2026, 12, 1, 12)), task("plain", 1800)};
    const auto zero = run(tasks, 0.0);
    // With no capacity some work may have nowhere to go, so the test asks just that no more is
    // booked than remains.
    expectConservation(zero, tasks, false);
    const auto normal = run(tasks);
    // An overdue task is spread over the open days of the window (the strand list).
    EXPECT_NEAR(reservedTotal(normal, "overdue"), 3600.0, 1.0);
    expectConservation(normal, tasks);
}

TEST_F(PacingFixture, EmptyWindowListsEveryTaskWithoutACandidateInInputOrder)
{
    const std::vector<UnifiedTask> tasks{task("z", 1800), task("a", 1800), task("m", 1800)};
    const auto result = run(tasks, 3600.0, 0);
    EXPECT_TRUE(result.assignments.empty());
    // The order z, a, m is the input's own; sorting these identifiers anywhere on the way would
    // break it.
    EXPECT_EQ(result.zeroCandidateIDs, (std::vector<QString>{"z", "a", "m"}));
}

TEST_F(PacingFixture, ShuffledInputGivesTheSameAnswer)
{
    std::vector<UnifiedTask> tasks;
    for (int i = 0; i < 24; ++i) {
        // A third of the tasks are undated and the rest are due inside the window, with estimates
        // from 1800 to 7200 s and loads from 0 to 0.9, so many of the ordering rules meet in one
        // run.
        const std::optional<Date> due = i % 3 == 0 ? std::optional<Date>() : std::optional<Date>(day(i % 13 + 1));
        // Numbers are padded to two digits, so identifier order is also numeric order.
        tasks.push_back(task(QStringLiteral("task-%1").arg(i, 2, 10, QLatin1Char('0')), 1800.0 + 900.0 * (i % 7), due,
                             0.1 * (i % 10)));
    }
    const auto reference = run(tasks, 7200.0);
    // A fixed seed makes a failing order repeatable with the same standard library. Each round
    // shuffles the list left by the one before.
    std::mt19937 random(7);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(tasks.begin(), tasks.end(), random);
        const auto shuffled = run(tasks, 7200.0);
        EXPECT_EQ(shuffled.reservedSeconds, reference.reservedSeconds);
        EXPECT_EQ(shuffled.pacingRunways, reference.pacingRunways);
        EXPECT_EQ(shuffled.demandPacedHeldSeconds, reference.demandPacedHeldSeconds);
        // Compares the order within a day as well as its members, because the list is an ordered
        // vector. A day missing from the shuffled result makes at() throw, which fails the test.
        for (const auto& [dayStart, list] : reference.assignments) {
            std::vector<QString> a, b;
            for (const UnifiedTask& t : list)
                a.push_back(t.id());
            for (const UnifiedTask& t : shuffled.assignments.at(dayStart))
                b.push_back(t.id());
            EXPECT_EQ(a, b);
        }
    }
    expectConservation(reference, tasks, false);
}

TEST_F(PacingFixture, EffortCapLimitsTheCappedDay)
{
    auto capped = task("capped", 3000);
    capped.meta()->setTodayEffortCapDay(berlin(2026, 12, 14, 10));
    capped.meta()->setTodayEffortCapSeconds(1800.0);
    const std::vector<UnifiedTask> tasks{capped};
    const auto result = run(tasks);
    const auto& days = result.reservedSeconds.at("capped");
    // Today may get nothing at all; if it gets a share, the cap of 1800 s bounds it. The
    // conservation check then requires the remaining seconds to turn up on other days.
    if (const auto it = days.find(day(0)); it != days.end()) {
        EXPECT_LE(it->second, 1800.0);
    }
    expectConservation(result, tasks);

    // A cap of 1800 s still leaves today usable. A cap of zero closes it however much capacity the
    // day has, so the search moves on to tomorrow.
    EXPECT_EQ(pacing.firstDayWithRoom({day(0), day(1)}, uniform(3600.0), capped.meta().get()), day(0));
    capped.meta()->setTodayEffortCapSeconds(0.0);
    EXPECT_EQ(pacing.firstDayWithRoom({day(0), day(1)}, uniform(3600.0), capped.meta().get()), day(1));
}

TEST_F(PacingFixture, SittingCountsFollowLoadDueDateAndRemainingWork)
{
    struct Case {
        const char* name;
        double estimate;
        std::optional<double> load;
        std::optional<Date> due;
        int candidates;
        int sittings;
    };
    // The count is the estimate over the sitting length, rounded up, then cut to the number of
    // candidate days. Heavy work at 7201 s is one second past a 7200 s sitting and needs two.
    // Light work at 40000 / 12600 = 3.17 needs four, or two when just two days are offered. The
    // same 18000 s takes one sitting more once it has a due date.
    const Case cases[] = {
        {"two hours is one sitting", 7200, std::nullopt, std::nullopt, 8, 1},
        {"18000 s undated", 18000, std::nullopt, std::nullopt, 8, 2},
        {"18000 s due in 10 days", 18000, std::nullopt, berlin(2026, 12, 24, 12), 8, 3},
        {"light 40000 s uses 12600 s", 40000, 0.1, std::nullopt, 8, 4},
        {"heavy 7201 s", 7201, 0.8, std::nullopt, 8, 2},
        {"cut to candidate count", 40000, 0.1, std::nullopt, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto t = task("t", c.estimate, c.due, c.load);
        EXPECT_EQ(pacing.sittingPlan(t, c.candidates, start, uniform(3600.0), start).sittings, c.sittings);
    }
    auto light = test::meta("l", 30000);
    light->setCognitiveLoad(0.1);
    EXPECT_EQ(WeeklyPacingEngine::minimumSittings(light.get()), 3);
    // No record means no estimate to divide, and the answer is one sitting rather than zero.
    EXPECT_EQ(WeeklyPacingEngine::minimumSittings(nullptr), 1);
    // The length is capped by load but never stretched: 9000 s of heavy work is cut to 7200 s,
    // while a 600 s task sits for its own 600 s.
    EXPECT_EQ(pacing.sittingLength(task("h", 9000, std::nullopt, 0.8)), 7200.0);
    EXPECT_EQ(pacing.sittingLength(task("s", 600, std::nullopt, 0.1)), 600.0);
}

TEST_F(PacingFixture, CandidateDaysKeepDueBufferForLongTasksOnly)
{
    // 8 h due ten days out: the two days before the due day and the due day are kept free.
    const Date due = berlin(2026, 12, 24, 12);
    const DayMap capacity = uniform(14400.0);
    std::vector<Date> window;
    for (int i = 0; i < 14; ++i)
        window.push_back(day(i));
    const auto longTask = task("long", 28800, due);
    const auto days = pacing.candidateDays(longTask, window, preferences, std::nullopt, &capacity, capacity, true, false,
                                           true, true);
    // 24 December is day 10; taking out days 8 and 9 and the due day leaves day 7 as the last
    // candidate.
    EXPECT_EQ(days.back(), day(7));
    const auto shortTask = task("short", 7200, due);
    EXPECT_EQ(pacing.candidateDays(shortTask, window, preferences, std::nullopt, &capacity, capacity, true, false, true,
                                   true)
                  .back(),
              day(10));
    // Set aside on its due day: treated as due the next day.
    pacing.setAsideDaysByTask["short"] = {day(10)};
    EXPECT_EQ(pacing.candidateDays(shortTask, window, preferences, std::nullopt, &capacity, capacity, true, false, true,
                                   true)
                  .back(),
              day(11));
}

TEST_F(PacingFixture, ChoosersPickTheDaysTheRulesName)
{
    const DayMap paced = uniform(12000.0, 6);
    DayMap remaining = paced;
    const DayMap whole = paced;
    // The chooser maps hold pointers, so changes to remaining are seen by later calls and the
    // local maps must outlive this object. The two null entries are maps this test does without.
    WeeklyPacingEngine::ChooserMaps maps{&remaining, &paced, &whole, nullptr, nullptr};
    std::vector<Date> candidates;
    for (int i = 0; i < 6; ++i)
        candidates.push_back(day(i));
    // Six capacity days up to the due day: aim at the third-last.
    EXPECT_EQ(WeeklyPacingEngine::dayBeforeDue(candidates, day(5), maps, 3600, 1500, 0.5, 12600, 3, std::nullopt, false),
              day(3));
    // With three days up to the due day, the aim shifts to day 1 instead of the third-last day,
    // which would be today.
    EXPECT_EQ(WeeklyPacingEngine::dayBeforeDue(candidates, day(2), maps, 3600, 1500, 0.5, 12600, 3, std::nullopt, false),
              day(1));
    // Holding the fourth day, the next sitting goes next to it.
    remaining[day(0)] = 12000;
    remaining[day(5)] = 12000;
    // Days 2 and 4 are equally near the held day 3, and the earlier one is expected.
    EXPECT_EQ(WeeklyPacingEngine::spreadDay(candidates, {day(3)}, {day(3)}, maps, 3600, 1500, 0.5, 12600, 7, false),
              day(2));
    // Fallback score example: e (3000 of 4000 left, index 1) beats d (6000 of 12000, index 2).
    DayMap scorePaced{{day(1), 4000}, {day(2), 12000}};
    DayMap scoreLeft{{day(1), 3000}, {day(2), 6000}};
    const auto undated = task("x", 5400, std::nullopt, 0.5);
    // The score weighs the share of a day still open: 3000 / 4000 is 75 per cent against 50 for
    // day 2. It wins although day 2 alone could hold the whole 5400 s, and the candidates are
    // listed in reverse so that list order cannot give the answer.
    EXPECT_EQ(pacing.bestScoredDay(undated, {day(2), day(1)}, scoreLeft, scorePaced, start, {}, {}, {}, {}), day(1));
}

TEST_F(PacingFixture, PlacementTierAndOnOrBeforeDay)
{
    const Date today = day(0);
    // The comparison is by calendar day, so 23:59 still belongs to today and the following
    // midnight does not.
    EXPECT_TRUE(WeeklyPacingEngine::isOnOrBeforeDay(berlin(2026, 12, 14, 23, 59), today, cal()));
    EXPECT_FALSE(WeeklyPacingEngine::isOnOrBeforeDay(berlin(2026, 12, 15), today, cal()));
    struct Case {
        const char* name;
        UnifiedTask t;
        Date against;
        int tier;
    };
    // Lower tiers are placed first in urgency: 0 for work due on or before the day asked about, 1
    // for small work due later, 2 for a project due later and 3 for undated work. The tier depends
    // on that day, which is why the same due date gives 1 against today and 0 against tomorrow.
    const Case cases[] = {
        {"undated large", task("a", 30000), today, 3},
        {"due tomorrow vs today", task("b", 1800, berlin(2026, 12, 15, 12)), today, 1},
        {"due tomorrow vs tomorrow", task("c", 1800, berlin(2026, 12, 15, 12)), day(1), 0},
        {"project due tomorrow", task("d", 9000, berlin(2026, 12, 15, 12)), today, 2},
        {"overdue", task("e", 1800, berlin(2026, 12, 1, 12)), today, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pacing.placementTier(c.t, {}, std::nullopt, c.against, cal()), c.tier);
    }
    // Being named in the identifier set outranks everything else: the undated task that would be
    // tier 3 becomes tier 0.
    EXPECT_EQ(pacing.placementTier(task("x", 30000), {"x"}, std::nullopt, today, cal()), 0);
    auto pinned = task("p", 1800);
    pinned.meta()->setPinnedDay(berlin(2026, 11, 10));
    EXPECT_EQ(pacing.placementTier(pinned, {}, std::nullopt, today, cal()), 0);
    // The pin lies in November. With no date as the third argument it still gives tier 0; with
    // today given there, it no longer counts and the task is ordinary undated work.
    EXPECT_EQ(pacing.placementTier(pinned, {}, today, today, cal()), 3);
}

TEST_F(PacingFixture, ProjectTestUsesDeclaredTotal)
{
    auto record = test::meta("p", 3600);
    record->setPortionTotalDuration(10800.0);
    const auto due = test::reminder("p", berlin(2026, 12, 20, 12));
    EXPECT_TRUE(HorizonAllocator::isProjectTask(*due, record.get(), cal()));
    record->setPortionTotalDuration(3600.0);
    // The declared total wins over the estimate: at 3600 s declared, an estimate of 18000 s does
    // not make a project. The line is drawn above 7200 s, so 7200.5 s is enough. A record and a
    // due date are both required, as the last two checks show.
    record->setEstimatedDuration(18000.0);
    EXPECT_FALSE(HorizonAllocator::isProjectTask(*due, record.get(), cal()));
    record->setPortionTotalDuration(7200.5);
    EXPECT_TRUE(HorizonAllocator::isProjectTask(*due, record.get(), cal()));
    EXPECT_FALSE(HorizonAllocator::isProjectTask(*due, nullptr, cal()));
    EXPECT_FALSE(HorizonAllocator::isProjectTask(*test::reminder("u"), record.get(), cal()));
}

TEST_F(PacingFixture, DemandMeasures)
{
    auto record = test::meta("r", 600);
    record->setPortionTotalDuration(7200.0);
    record->setPortionCompletedSeconds(7170.0);
    const auto reminder = test::reminder("r");
    // With 30 s left of a declared 7200 s, pacing asks for 900 s while the feasibility check keeps
    // the plain 30 s, so the two figures must not be swapped. At 100 s left no such raise applies.
    EXPECT_EQ(pacing.remainingDemandSeconds(*reminder, record.get()), 900.0);
    EXPECT_EQ(DeadlineFeasibility::remainingSeconds(*reminder, record.get()), 30.0);
    record->setPortionCompletedSeconds(7100.0);
    EXPECT_EQ(pacing.remainingDemandSeconds(*reminder, record.get()), 100.0);
    auto plain = test::meta("s", 600);
    // Time already planned elsewhere is taken off the estimate, 600 - 400 = 200 s, and the result
    // stops at zero when more is planned than needed.
    pacing.alreadyPlannedOutsideWindow["s"] = 400.0;
    EXPECT_EQ(pacing.remainingDemandSeconds(*test::reminder("s"), plain.get()), 200.0);
    pacing.alreadyPlannedOutsideWindow["s"] = 700.0;
    EXPECT_EQ(pacing.remainingDemandSeconds(*test::reminder("s"), plain.get()), 0.0);
    // Without a record the demand falls back to 1800 s.
    EXPECT_EQ(pacing.totalDemandSeconds(*test::reminder("n"), nullptr), 1800.0);
}

TEST(PacingPool, PoolAndSpreadExamples)
{
    using Entry = WeeklyPacingEngine::FarOffPoolEntry;
    const std::vector<Entry> entries{{"b", 1500, 6000, 86, Date(2000), 0.5},
                                     {"a", 2000, 6000, 114, Date(1000), 0.5},
                                     {"c", 1200, 6000, 69, Date(3000), 0.5}};
    // The shares add up to 4700 s, which is cut down to a whole multiple of the 300 s step: 4500
    // s. The host is a, which has the largest share and the earliest due date; the other two keep
    // their input order.
    const auto pooled = WeeklyPacingEngine::poolFarOffShares(entries, 300);
    ASSERT_TRUE(pooled);
    EXPECT_EQ(pooled->hostID, "a");
    EXPECT_EQ(pooled->seconds, 4500.0);
    EXPECT_EQ(pooled->memberIDs, (std::vector<QString>{"b", "c"}));
    const std::vector<Entry> heavy{{"a", 1400, 6000, 114, Date(1000), 0.8}, {"b", 1200, 6000, 86, Date(2000), 0.5}};
    // Pooling can decline: these two shares, one of them heavy, add up to 2600 s and give no pool,
    // and a single entry has nothing to pool with.
    EXPECT_FALSE(WeeklyPacingEngine::poolFarOffShares(heavy, 300));
    EXPECT_FALSE(WeeklyPacingEngine::poolFarOffShares({entries[0]}, 300));

    EXPECT_EQ(WeeklyPacingEngine::demandSpread(6125.0, 14, 7200, 10800), std::make_pair(1, 6125.0));
    // A zero share and a missing one differ: zero gives no sittings, while no share at all gives
    // no answer, meaning the work is not demand-paced.
    EXPECT_EQ(WeeklyPacingEngine::demandSpread(0.0, 14, 7200, 10800), std::make_pair(0, 0.0));
    EXPECT_FALSE(WeeklyPacingEngine::demandSpread(std::nullopt, 14, 7200, 10800));
    EXPECT_EQ(WeeklyPacingEngine::farOffShare(Date(20 * 86400.0), Date(0), 14, false, 7000), 6125.0);
    // At 200 days the formula gives 14 x 7000 / 200 x 1.25 = 612.5 s, too little to serve, so the
    // share becomes zero. At 10 days the due date falls inside the 14-day window and there is no
    // far-off share at all.
    EXPECT_EQ(WeeklyPacingEngine::farOffShare(Date(200 * 86400.0), Date(0), 14, false, 7000), 0.0);
    EXPECT_FALSE(WeeklyPacingEngine::farOffShare(Date(10 * 86400.0), Date(0), 14, false, 7000));
}

TEST_F(PacingFixture, ShortfallsAreIncrementalAndSorted)
{
    const std::vector<UnifiedTask> tasks{task("B", 3600, berlin(2026, 12, 16, 12)),
                                         task("A", 7200, berlin(2026, 12, 14, 12)),
                                         task("C", 10800, berlin(2026, 12, 15, 12)),
                                         task("late", 99999, berlin(2027, 2, 1, 12))};
    const auto result = DeadlineFeasibility::shortfalls(tasks, start, 8, uniform(3600.0, 8), {}, cal());
    // Two entries although four tasks are passed: nothing new is short on day 2, and the task due
    // in February lies past the eight-day window.
    ASSERT_EQ(result.size(), 2u);
    EXPECT_EQ(result[0], (DeadlineFeasibility::Shortfall{day(0), 3600, 7200, 3600, {"A"}, {"A"}}));
    // By day 1 the demand is 7200 + 10800 = 18000 s against 7200 s supplied, a gap of 10800 s. Of
    // that, 3600 s was reported on day 0, so 7200 s is new. On day 2 the gap is 21600 - 10800,
    // again 10800 s, which adds nothing and gives no entry.
    EXPECT_EQ(result[1], (DeadlineFeasibility::Shortfall{day(1), 7200, 18000, 7200, {"A", "C"}, {"C"}}));
    EXPECT_TRUE(DeadlineFeasibility::shortfalls(tasks, start, 0, uniform(3600.0), {}, cal()).empty());
    // An override moves a deadline; an empty capacity map supplies nothing.
    const std::vector<UnifiedTask> undated{task("u", 1800)};
    const auto moved = DeadlineFeasibility::shortfalls(undated, start, 8, {}, {{"u", day(2)}}, cal());
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].shortfallSeconds, 1800.0);
}

TEST_F(PacingFixture, DayCapacitiesFromWorkingHoursAndEvents)
{
    // Tomorrow 09:00-17:00 with a two-hour event: 6 free hours, paced 0.6 of them.
    CalendarEventSnapshot meeting;
    meeting.startDateValue = berlin(2026, 12, 15, 10);
    meeting.endDateValue = berlin(2026, 12, 15, 12);
    const auto maps = DeadlineFeasibility::dailyCapacities(*harness.engine, start, 2, {meeting}, preferences);
    // The meeting from 10:00 to 12:00 leaves 09:00 to 10:00 and 12:00 to 17:00: six hours in all,
    // five in one stretch.
    EXPECT_DOUBLE_EQ(maps.freeSeconds.at(day(1)), 6 * 3600.0);
    EXPECT_DOUBLE_EQ(maps.longestFreeSeconds.at(day(1)), 5 * 3600.0);
    EXPECT_DOUBLE_EQ(maps.pacedSeconds.at(day(1)), 0.6 * 6 * 3600.0);
    EXPECT_DOUBLE_EQ(maps.wholeDayPacedSeconds.at(day(0)), 0.6 * 8 * 3600.0);
    EXPECT_TRUE(DeadlineFeasibility::dailyCapacities(*harness.engine, start, 0, {}, preferences).pacedSeconds.empty());
}

TEST_F(PacingFixture, DayCapacitiesInsideTheHeldSpanAreMeasuredFromTheHeldEvents)
{
    // No calendar bridge is set: whatever the capacities see of the meeting comes from the held events.
    CalendarEventSnapshot meeting;
    meeting.startDateValue = berlin(2026, 12, 15, 10);
    meeting.endDateValue = berlin(2026, 12, 15, 12);
    pacing.heldEvents = std::make_shared<const std::vector<CalendarEventSnapshot>>(std::vector<CalendarEventSnapshot>{meeting});
    pacing.heldEventsSpan = DateInterval{day(0), day(7)};
    const WeeklyPacingEngine::DayCapacities held = pacing.dayCapacities(start, 2, preferences);
    // The whole set of maps must match the one computed straight from the same event, not just the
    // free seconds.
    EXPECT_EQ(held, DeadlineFeasibility::dailyCapacities(*harness.engine, start, 2, {meeting}, preferences));
    EXPECT_DOUBLE_EQ(held.freeSeconds.at(day(1)), 6 * 3600.0);
    // A window reaching past the span is read from the calendar as before (here: none).
    pacing.heldEventsSpan = DateInterval{day(0), day(1)};
    EXPECT_DOUBLE_EQ(pacing.dayCapacities(start, 2, preferences).freeSeconds.at(day(1)), 8 * 3600.0);
}

// ---- The horizon allocation inside the pacing run

TEST_F(PacingFixture, ProjectsAreBookedFromTheHorizonSittingsWithTheirNumbering)
{
    // A 12-hour project due in three weeks and a small task; no healthy fill.
    const std::vector<UnifiedTask> tasks{task("project", 43200, berlin(2027, 1, 4, 17)), task("small", 1800)};
    const auto result = run(tasks, 14400.0, 14, std::nullopt, false);
    ASSERT_TRUE(result.horizonAllocatorAnswer);
    const auto& answer = *result.horizonAllocatorAnswer;
    EXPECT_EQ(answer.input.projects.size(), 1u);
    EXPECT_EQ(answer.input.placementDayCount, 14);
    EXPECT_EQ(answer.input.days.size(), 22u);  // the window and every day up to the deadline
    const auto& portions = result.horizonPortions.at("project");
    EXPECT_EQ(portions, result.reservedSeconds.at("project"));
    EXPECT_EQ(portions, answer.sittings.at("project"));
    int k = 0;
    // The map runs in date order, so k numbers the sittings by date. EXPECT_EQ evaluates its
    // arguments once, so the increment steps once per sitting.
    for (const auto& entry : portions)
        EXPECT_EQ(result.horizonPortionLabels.at("project").at(entry.first),
                  QStringLiteral("Session %1 of %2").arg(++k).arg(portions.size()));
    // A managed project is neither spread nor demand-paced.
    EXPECT_FALSE(result.pacingRunways.count("project"));
    EXPECT_FALSE(result.demandPacedHeldSeconds.count("project"));
    EXPECT_TRUE(result.pacingRunways.count("small"));
    expectConservation(result, tasks);

    // A project locked to a day stays out of the horizon and is spread by pacing itself.
    pacing.lockedDayByTask["project"] = day(3);
    const auto locked = run(tasks, 14400.0, 14, std::nullopt, false);
    EXPECT_FALSE(locked.horizonAllocatorAnswer);
    EXPECT_TRUE(locked.horizonPortions.empty());
    EXPECT_TRUE(locked.reservedSeconds.count("project"));
}

TEST_F(PacingFixture, HorizonSittingsMoveOffSetAsideDays)
{
    // Tuesday (set aside) moves to Wednesday; Thursday keeps its own seconds.
    const DayMap plan{{day(1), 3600.0}, {day(3), 5400.0}};
    std::set<Date> closed;
    // Captures closed by reference, so each later change to the set alters what the same test
    // allows. The seconds to be placed are passed too, but this test ignores them.
    const WeeklyPacingEngine::DayTest canTake = [&](Date d, double) { return !closed.count(d); };
    std::vector<Date> window;
    for (int i = 0; i < 7; ++i)
        window.push_back(day(i));
    auto [moved, from] = WeeklyPacingEngine::moveOffSetAsideDays(plan, {day(1)}, window, canTake);
    EXPECT_EQ(moved, (DayMap{{day(2), 3600.0}, {day(3), 5400.0}}));
    // The second map leads from the new day back to the day the sitting came from; that is how a
    // moved sitting can keep its number.
    EXPECT_EQ(from, (std::map<Date, Date>{{day(2), day(1)}}));
    // No later day qualifies: the latest earlier one; none at all: the seconds are dropped.
    closed = {day(2), day(4), day(5), day(6)};
    // Day 3 is not closed, but it already holds a sitting and is passed over, so nothing later is
    // left and today, day 0, takes the 3600 s.
    std::tie(moved, from) = WeeklyPacingEngine::moveOffSetAsideDays(plan, {day(1)}, window, canTake);
    EXPECT_EQ(moved, (DayMap{{day(0), 3600.0}, {day(3), 5400.0}}));
    closed.insert(day(0));
    std::tie(moved, from) = WeeklyPacingEngine::moveOffSetAsideDays(plan, {day(1)}, window, canTake);
    EXPECT_EQ(moved, (DayMap{{day(3), 5400.0}}));
    // Two set-aside days in a row move to two different days.
    closed.clear();
    std::tie(moved, from) =
        WeeklyPacingEngine::moveOffSetAsideDays({{day(1), 1.0}, {day(2), 2.0}}, {day(1), day(2)}, window, canTake);
    // Day 1 skips day 2, which is set aside itself, and takes day 3; day 2 then finds day 3 taken
    // and goes to day 4.
    EXPECT_EQ(moved, (DayMap{{day(3), 1.0}, {day(4), 2.0}}));
    // Untouched without set-aside days.
    std::tie(moved, from) = WeeklyPacingEngine::moveOffSetAsideDays(plan, {day(5)}, window, canTake);
    EXPECT_EQ(moved, plan);
    EXPECT_TRUE(from.empty());

    // In a run: the project's sittings avoid its set-aside days and keep the numbering of their source day.
    const std::vector<UnifiedTask> tasks{task("project", 43200, berlin(2027, 1, 4, 17))};
    // A run without set-aside days serves as the yardstick; the day it picks first is then closed
    // for the second run.
    const auto free = run(tasks, 14400.0, 14, std::nullopt, false);
    const auto firstDay = free.horizonPortions.at("project").begin()->first;
    pacing.setAsideDaysByTask["project"] = {firstDay};
    const auto aside = run(tasks, 14400.0, 14, std::nullopt, false);
    const auto& portions = aside.horizonPortions.at("project");
    EXPECT_FALSE(portions.count(firstDay));
    EXPECT_EQ(portions.size(), free.horizonPortions.at("project").size());
    for (const auto& entry : portions) {
        // A day the first run did not use must be the new home of the closed day's sitting, so
        // both its seconds and its label are compared with that day's.
        if (!free.horizonPortions.at("project").count(entry.first)) {
            EXPECT_EQ(entry.second, free.horizonPortions.at("project").at(firstDay));
            EXPECT_EQ(aside.horizonPortionLabels.at("project").at(entry.first),
                      free.horizonPortionLabels.at("project").at(firstDay));
        }
    }
    // The weekend closed by the override takes no sitting.
    const auto weekdays = run(tasks, 14400.0, 14, false, false);
    for (const auto& entry : weekdays.horizonPortions.at("project"))
        EXPECT_FALSE(cal().isDateInWeekend(entry.first));
}

TEST_F(PacingFixture, HealthyFillRebuildsTheHorizonAnswerFromWhatWasPlaced)
{
    const std::vector<UnifiedTask> tasks{task("project", 43200, berlin(2027, 1, 4, 17)),
                                         task("far", 7000, berlin(2027, 1, 3))};
    const auto result = run(tasks);
    ASSERT_TRUE(result.filledHealthyWeek);
    ASSERT_TRUE(result.horizonAllocatorAnswer);
    const auto& answer = *result.horizonAllocatorAnswer;
    // The fill may change what is booked after the allocator has answered. The answer is rebuilt
    // to match, so the portions and its sittings must be equal again.
    EXPECT_EQ(result.horizonPortions, answer.sittings);
    EXPECT_TRUE(result.horizonLateRiskIDs.empty());
    EXPECT_FALSE(result.demandPacedHeldSeconds.count("project"));
    const AllocatorProjectPlan& plan = answer.plan.projects.at(0);
    EXPECT_NEAR(plan.placedHours * 3600.0, reservedTotal(result, "project"), 1e-6);
    EXPECT_EQ(plan.allocatedHours, plan.placedHours);
    EXPECT_EQ(answer.forecast.weeks.front().weekIndex, 0);
    if (answer.forecast.weeks.size() > 1) {
        // Week 0 stands for the 14-day window, and the projected weeks start after its two
        // calendar weeks, at index 2.
        EXPECT_EQ(answer.forecast.weeks[1].weekIndex, 2);
        EXPECT_TRUE(answer.forecast.weeks[1].isProjection);
    }
    expectConservation(result, tasks);
}

TEST_F(PacingFixture, HorizonInputFromTasks)
{
    HorizonAllocatorParameters parameters;
    const std::vector<UnifiedTask> none{task("short", 7200, berlin(2026, 12, 20)), task("undated", 20000)};
    // Neither task is a project: one stands at exactly 7200 s and the other has no due date. With
    // no projects there is no input, which is a different answer from an empty one.
    EXPECT_FALSE(HorizonAllocator::makeInput(none, harness.clock.now(), 14, uniform(14400.0), preferences,
                                             std::nullopt, {}, parameters, pacing));
    const std::vector<UnifiedTask> tasks{task("b", 10000, day(40)), task("a", 10000, day(40)),
                                         task("c", 10000, day(5), 0.2)};
    EXPECT_FALSE(HorizonAllocator::makeInput(tasks, harness.clock.now(), 0, uniform(14400.0), preferences,
                                             std::nullopt, {}, parameters, pacing));
    DayMap capacity = uniform(14400.0);
    // A NaN or negative capacity must come through as zero project hours, since either would spoil
    // the sums over days.
    capacity[day(1)] = std::numeric_limits<double>::quiet_NaN();
    capacity[day(2)] = -5.0;
    const auto input = HorizonAllocator::makeInput(tasks, harness.clock.now(), 14, capacity, preferences, false,
                                                   {"excluded"}, parameters, pacing);
    ASSERT_TRUE(input);
    EXPECT_EQ(input->today, start);
    ASSERT_EQ(input->projects.size(), 3u);
    EXPECT_EQ(input->projects[0].id, "c");
    EXPECT_EQ(input->projects[1].id, "a");  // equal deadlines in identifier order
    EXPECT_EQ(input->projects[2].id, "b");
    EXPECT_DOUBLE_EQ(input->projects[0].cognitiveLoad, 0.2);
    // A task with no load of its own is given 0.6.
    EXPECT_DOUBLE_EQ(input->projects[1].cognitiveLoad, 0.6);
    EXPECT_NEAR(input->projects[1].remainingHours, 10000.0 / 3600.0, 1e-12);
    EXPECT_EQ(input->projects[1].overrunFactor, parameters.gammaSeed);
    // Days 0 to 40, counting the latest deadline's own day.
    ASSERT_EQ(input->days.size(), 41u);
    EXPECT_EQ(input->placementDayCount, 14);
    EXPECT_EQ(input->days[0].projectHours, 4.0);
    EXPECT_EQ(input->days[0].novelHours, parameters.novelHoursCap);
    EXPECT_EQ(input->days[1].projectHours, 0.0);
    EXPECT_EQ(input->days[2].projectHours, 0.0);
    // Saturday 19 and Sunday 20 December are closed by the override.
    EXPECT_EQ(input->days[5].projectHours, 0.0);
    EXPECT_EQ(input->days[5].novelHours, 0.0);
    EXPECT_EQ(input->days[6].projectHours, 0.0);
    // Days past the window carry a seventh of the weekly estimate: weeks of 12 and 20 hours give 16.
    EXPECT_NEAR(input->days[20].projectHours, 16.0 / 7.0, 1e-12);
    EXPECT_EQ(input->days[20], input->days[40]);

    // A project locked in time or excluded stays out; a deadline years ahead is bounded by the horizon.
    auto pinned = task("pinned", 10000, day(30));
    // A cap day alone is enough to keep the task out of the horizon, even one a week in the past;
    // its size and due date would otherwise qualify.
    pinned.meta()->setTodayEffortCapDay(day(-7));
    const std::vector<UnifiedTask> far{task("far", 10000, day(400)), pinned, task("excluded", 10000, day(30))};
    const auto bounded = HorizonAllocator::makeInput(far, harness.clock.now(), 14, uniform(14400.0), preferences,
                                                     std::nullopt, {"excluded"}, parameters, pacing);
    ASSERT_TRUE(bounded);
    ASSERT_EQ(bounded->projects.size(), 1u);
    // 364 days are 52 whole weeks, which also bounds the forecast below, although the deadline is
    // 400 days off.
    EXPECT_EQ(bounded->days.size(), 364u);
    const auto [plan, forecast] = HorizonAllocator::plan(*bounded, 1.0);
    EXPECT_LE(forecast.weeks.size(), 52u);
    EXPECT_TRUE(forecast.shortfalls.empty());
    EXPECT_NEAR(plan.projects[0].placedHours + plan.projects[0].remainingHoursAfter, 10000.0 / 3600.0, 1e-9);
}

TEST_F(PacingFixture, HorizonAnswerSittingsAndRebuild)
{
    AllocatorInput input;
    input.today = start;
    input.calendar = cal();
    input.projects = {AllocatorProject{"p", 10.0, day(30), 0.6, 1.0, 1.25, 0}};
    input.days.assign(20, AllocatorDay{4.0, 6.0, 3.5});
    input.placementDayCount = 14;
    AllocationPlan plan;
    // Each serving names a project, a day index and hours. Day 9 appears twice and must merge into
    // one sitting of 3 hours, while the sliver of 1e-10 hours on day 11 must not become a sitting.
    plan.servings = {{"p", 2, 1.0, false}, {"p", 5, 0.5, false}, {"p", 9, 2.0, false}, {"p", 9, 1.0, false},
                     {"p", 11, 1e-10, false}};
    plan.projects = {AllocatorProjectPlan{"p", day(22), 1, 0.5, 1, 0, 4, 4, 0, 6, true}};
    // One notice of each kind names the project and a third names none, so the lookups by project
    // have to cope with a notice that belongs to nobody.
    plan.notices = {{AllocatorNoticeKind::unplaced, QString("p"), 1.0, {}},
                    {AllocatorNoticeKind::lateRisk, QString("p"), 1.0, day(22)},
                    {AllocatorNoticeKind::unplaced, std::nullopt, 1.0, {}}};
    const auto [sittings, index] = WeeklyPacingEngine::horizonSittings(plan, input);
    EXPECT_EQ(sittings.at("p"), (DayMap{{day(2), 3600.0}, {day(5), 1800.0}, {day(9), 10800.0}}));
    // Numbering follows the merged sittings in date order, so the dropped sliver leaves three in
    // all, not four.
    EXPECT_EQ(index.at("p").at(day(5)), (WeeklyPacingEngine::SittingNumber{2, 3}));
    EXPECT_EQ(index.at("p").at(day(9)), (WeeklyPacingEngine::SittingNumber{3, 3}));
    const WeeklyPacingEngine::HorizonAllocatorAnswer answer{input, plan, {}, sittings, index};
    EXPECT_EQ(answer.lateRiskProjectIDs(), std::vector<QString>{"p"});
    EXPECT_EQ(answer.unplacedProjectIDs(), std::vector<QString>{"p"});

    struct Case {
        const char* name;
        DayMap portions;
        double after;
        bool completes;
        bool unplacedKept;
    };
    // The project has 10 hours, or 36000 s, to place. The rows book all of it, 34200 s and
    // nothing, which leaves 0, 0.5 and 10 hours.
    const Case cases[] = {
        {"all of it", {{day(1), 18000.0}, {day(3), 18000.0}}, 0.0, true, false},
        {"nine and a half hours", {{day(1), 18000.0}, {day(3), 16200.0}}, 0.5, false, false},
        {"nothing", {}, 10.0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The portions for other match no project in the input and must not count: even their 60 s
        // would throw off the free-hours figure checked below.
        const auto rebuilt = WeeklyPacingEngine::makeHorizonAllocatorAnswer(answer, {{"p", c.portions}, {"other", {{day(1), 60.0}}}}, 14);
        EXPECT_EQ(rebuilt.input, input);
        const AllocatorProjectPlan& figures = rebuilt.plan.projects.at(0);
        EXPECT_NEAR(figures.remainingHoursAfter, c.after, 1e-12);
        EXPECT_NEAR(figures.placedHours + figures.remainingHoursAfter, 10.0, 1e-12);
        EXPECT_EQ(figures.isLive, !c.portions.empty());
        EXPECT_EQ(!rebuilt.plan.servings.empty() && rebuilt.plan.servings.back().isCompletion, c.completes);
        const auto unplaced = rebuilt.unplacedProjectIDs();
        // The project's unplaced notice survives only where nothing was booked, while the
        // late-risk notice and the one without a project stay in all three rows.
        EXPECT_EQ(!unplaced.empty(), c.unplacedKept);
        EXPECT_EQ(rebuilt.lateRiskProjectIDs(), std::vector<QString>{"p"});
        EXPECT_EQ(rebuilt.plan.notices.back().projectID, std::nullopt);
        // 56 project hours in the window less what was placed.
        EXPECT_NEAR(rebuilt.plan.freeHours, 56.0 - (10.0 - c.after), 1e-9);
        EXPECT_EQ(rebuilt.sittings.count("p"), c.portions.empty() ? 0u : 1u);
        EXPECT_EQ(rebuilt.forecast.weeks.front().weekIndex, 0);
        EXPECT_FALSE(rebuilt.forecast.weeks.front().isProjection);
        EXPECT_DOUBLE_EQ(rebuilt.forecast.weeks.front().capacityHours, 28.0);
        for (std::size_t i = 1; i < rebuilt.forecast.weeks.size(); ++i) {
            // Index 1 is skipped because the first entry covers the two weeks of the window, so
            // the entry at position 1 is week 2.
            EXPECT_EQ(rebuilt.forecast.weeks[i].weekIndex, static_cast<int>(i) + 1);
            EXPECT_TRUE(rebuilt.forecast.weeks[i].isProjection);
        }
        if (c.after == 0.0) {
            EXPECT_EQ(rebuilt.forecast.weeks.size(), 1u);
            EXPECT_TRUE(rebuilt.forecast.shortfalls.empty());
        }
    }
    // Equality ignores the numbering.
    auto renumbered = answer;
    renumbered.sittingIndex.clear();
    EXPECT_EQ(renumbered, answer);
}

}  // namespace
}  // namespace mirn

namespace mirn {
namespace {

// A time written in the task ("gym thursday 7pm") names its day as a locked start does: pacing deals the
// task to that day alone, also when the day has little room left or the time lies after the hours.
TEST_F(PacingFixture, ATimeWrittenInTheTaskNamesTheDayItIsDealtTo)
{
    struct Case {
        const char* name;
        Date at;
        double roomThatDay;
    };
    const Case cases[] = {{"after the hours, a roomy day", berlin(2026, 12, 17, 19), 14400.0},
                          {"after the hours, a crowded day", berlin(2026, 12, 17, 19), 1800.0},
                          {"within the hours, a crowded day", berlin(2026, 12, 17, 10), 1800.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnifiedTask gym = task("gym", 3600, c.at, 0.0);
        gym.meta()->setTimeSemanticUserRaw(QStringLiteral("done_at"));
        // Guards the premise: if the time were not accepted as a done-at start, the rest would be
        // testing an ordinary due date.
        ASSERT_TRUE(gym.doneAtStart(harness.clock.now(), cal()));
        DayMap paced = uniform(14400.0, 7);
        // Day 3 is Thursday 17 December. In the crowded rows it offers 1800 s to a task that needs
        // 3600 s, and the task must still not be moved or split.
        paced[day(3)] = c.roomThatDay;
        const DayMap free = uniform(14400.0 / 0.6, 7);
        // The report is due the same Thursday and is long enough to be a project, so it competes
        // for the little room that day has.
        const WeeklyPacingEngine::AssignmentResult result =
            pacing.assignTasks({gym, task("report", 4 * 3600, berlin(2026, 12, 17, 17))}, harness.clock.now(), 7, paced, preferences,
                               std::nullopt, paced, {}, true, true, free, free);
        std::vector<Date> dealt;
        // The loop's day hides the fixture's day() for the length of the loop body; the check
        // after the loop uses the method again.
        for (const auto& [day, tasks] : result.assignments) {
            if (std::any_of(tasks.begin(), tasks.end(), [](const UnifiedTask& t) { return t.id() == QLatin1String("gym"); }))
                dealt.push_back(day);
        }
        EXPECT_EQ(dealt, std::vector<Date>{day(3)});
    }
}

}  // namespace
}  // namespace mirn
