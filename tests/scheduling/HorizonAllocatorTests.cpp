/*
 * Checks HorizonAllocator from its small steps up to whole plans, against figures worked out by
 * hand. AllocatorFixture builds inputs around a fixed Monday in one time zone, so tests can name
 * days by index and still compare real dates. The earlier tests call single steps: urgency,
 * derivation, the fit test, quantizing, sorting and the sweep over days. The later ones run
 * capacityShortfalls, allocate, forecast and plan, where plan returns an allocation paired with
 * its forecast. Many of those results pass through expectConservation, directly or by way of
 * planChecked, which holds them to the hours the input offers. GoogleTest builds a new fixture for
 * each test, so no state carries over.
 */
#include "SchedulingTestSupport.h"

#include "scheduling/HorizonAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace mirn {
namespace {

using platform::Date;
using test::berlin;
using Derived = HorizonAllocator::DerivedProject;

// Monday 14 December 2026 in Berlin is day index 0.
struct AllocatorFixture : ::testing::Test {
    platform::Calendar cal = test::calendarIn(test::kZone);
    Date today = berlin(2026, 12, 14);

    // Steps through the calendar rather than adding a fixed number of seconds, then cuts to the
    // start of the day. Deadlines made here can therefore be compared for equality with the dates
    // in shortfalls.
    Date day(int i) const { return cal.startOfDay(cal.addingDays(i, today)); }

    AllocatorProject project(const QString& id, double hours, int dueInDays, double load = 0.6) const
    {
        return AllocatorProject{id, hours, day(dueInDays), load, 1.0, 1.25, 0};
    }

    // Gives every day the same hours and a budget of 6 cognitive units. A closed day (0 hours)
    // also gets 0 novel hours, so a test that later opens single days has to set novelHours as
    // well as projectHours.
    AllocatorInput input(std::vector<AllocatorProject> projects, int days, double hoursPerDay,
                         int placementDays = 7) const
    {
        AllocatorInput made;
        made.today = today;
        made.projects = std::move(projects);
        made.days.assign(static_cast<std::size_t>(days), AllocatorDay{hoursPerDay, 6.0, hoursPerDay > 0.0 ? 3.5 : 0.0});
        made.calendar = cal;
        // Placement cannot reach past the days given: 3 days with the default of 7 give a count of
        // 3.
        made.placementDayCount = std::min(days, placementDays);
        return made;
    }

    // Sums over all servings with this id, so two projects sharing an id would be counted
    // together. An id without servings gives 0.
    static double servedHours(const AllocationPlan& plan, const QString& id)
    {
        double sum = 0.0;
        for (const AllocatorServing& serving : plan.servings)
            if (serving.projectID == id)
                sum += serving.hours;
        return sum;
    }

    // Every project's placed and unplaced hours add up to what it had left; nothing is invented, the servings
    // are what the project figures say, no day holds more than it can, and the forecast never projects
    // more than a project has.
    static void expectConservation(const AllocatorInput& in, const AllocationPlan& plan,
                                   const std::optional<AllocatorForecast>& forecast = std::nullopt)
    {
        // The ASSERT macros return from the function they stand in, which is why this helper
        // returns void. A failure here ends the helper but not the calling test, which goes on
        // with the same plan.
        ASSERT_EQ(plan.projects.size(), in.projects.size());
        for (const AllocatorProject& project : in.projects) {
            SCOPED_TRACE(project.id.toStdString());
            // Takes the first plan entry with the id, while servedHours adds up all servings of
            // that id. The checks below therefore need inputs whose project ids are unique.
            const auto found = std::find_if(plan.projects.begin(), plan.projects.end(),
                                            [&](const AllocatorProjectPlan& p) { return p.projectID == project.id; });
            ASSERT_NE(found, plan.projects.end());
            EXPECT_NEAR(found->placedHours + found->remainingHoursAfter, project.remainingHours, 1e-9);
            EXPECT_NEAR(found->placedHours, servedHours(plan, project.id), 1e-9);
            EXPECT_LE(found->placedHours, project.remainingHours + 1e-9);
            // The forecast is optional because some tests call allocate, or keep only the first
            // half of what plan returns. Without one, the projected hours go unchecked.
            if (forecast) {
                double projected = 0.0;
                for (const AllocatorForecastWeek& week : forecast->weeks)
                    for (const AllocatorForecastEntry& entry : week.entries)
                        if (entry.projectID == project.id)
                            projected += entry.hours;
                EXPECT_LE(projected, project.remainingHours + 1e-9);
            }
        }
        std::map<int, double> perDay;
        for (const AllocatorServing& serving : plan.servings) {
            // An empty or near-empty serving counts as an error even though it would not disturb
            // the sums.
            EXPECT_GT(serving.hours, in.parameters.epsilon);
            perDay[serving.dayIndex] += serving.hours;
        }
        // The lookup by at() throws for a serving dated outside the input's days, so a bad day
        // index fails the test instead of reading past the vector.
        for (const auto& entry : perDay)
            EXPECT_LE(entry.second, in.days.at(static_cast<std::size_t>(entry.first)).projectHours + 1e-9);
    }

    // Returns the pair even when a check has failed, since the EXPECT macros only record. Callers
    // unpack it into plan and forecast, or drop it when conservation is all they test.
    std::pair<AllocationPlan, AllocatorForecast> planChecked(const AllocatorInput& in) const
    {
        auto result = HorizonAllocator::plan(in, 1.0);
        expectConservation(in, result.first, result.second);
        return result;
    }
};

TEST_F(AllocatorFixture, RecordsParametersAndRawValues)
{
    const HorizonAllocatorParameters defaults;
    HorizonAllocatorParameters changed;
    EXPECT_EQ(defaults, changed);
    changed.yieldSmoothing = 0.31;
    EXPECT_NE(defaults, changed);
    // Starts again from the defaults, so that the second inequality can come from dailyBudgetCU
    // alone and not from the smoothing value changed before.
    changed = defaults;
    changed.dailyBudgetCU = 5.0;
    EXPECT_NE(defaults, changed);
    EXPECT_DOUBLE_EQ(defaults.breakMin * defaults.breakRecovery, 0.8333333333333334);
    EXPECT_EQ(fromRaw<AllocatorNoticeKind>(u"unfundedFloor"), AllocatorNoticeKind::unfundedFloor);
    // A raw name has to match in full: the leading part of unfundedFloor gives no value.
    EXPECT_FALSE(fromRaw<AllocatorNoticeKind>(u"unfunded"));
    EXPECT_EQ(toRaw(AllocatorLimit::cognitiveUnits), QStringLiteral("cognitiveUnits"));
    EXPECT_EQ(fromRaw<AllocatorSeverity>(u"bufferWarning"), AllocatorSeverity::bufferWarning);
}

TEST_F(AllocatorFixture, UrgencyCurveAndDerivation)
{
    const HorizonAllocatorParameters p;
    // Pairs of weeks until the deadline and expected urgency. Urgency falls as the time grows, but
    // flattens out near 0.107 instead of reaching 0. The last row is three days overdue, -3/7 of a
    // week, and returns below for a derived project. The tolerance of 5e-5 matches the four
    // decimals written here.
    const std::vector<std::pair<double, double>> curve{{0.0, 0.8296}, {1.0, 0.5124}, {2.0, 0.3599}, {4.0, 0.2394},
                                                       {10.0, 0.1466}, {1000.0, 0.1071}, {-3.0 / 7.0, 0.9397}};
    for (const auto& [weeks, expected] : curve)
        EXPECT_NEAR(HorizonAllocator::urgency(weeks, p), expected, 5e-5) << weeks;

    // Deadline day -> plan day: a fraction kappa of the way, at least 1; today and overdue stay as they are.
    const std::vector<std::pair<int, int>> planDays{{1, 1}, {2, 1}, {4, 3}, {10, 7}, {0, 0}, {-3, -3}};
    const AllocatorInput in = input({}, 14, 2.0);
    for (const auto& [due, expected] : planDays) {
        const Derived derived = HorizonAllocator::derive(project("p", 4.0, due), in, 14.0);
        // The deadline index is not clamped: a project three days overdue keeps -3, and its plan
        // day is -3 too.
        EXPECT_EQ(derived.deadlineDayIndex, due);
        EXPECT_EQ(derived.planDayIndex, expected) << due;
        EXPECT_EQ(derived.planningDeadline, cal.addingDays(expected, today));
    }
    const Derived overdue = HorizonAllocator::derive(project("o", 4.0, -3), in, 14.0);
    EXPECT_EQ(overdue.reachableCapacity, 0.0);
    EXPECT_NEAR(overdue.urgency, 0.9397, 5e-5);
    const Derived dueToday = HorizonAllocator::derive(project("t", 4.0, 0), in, 14.0);
    // The deadline day itself counts as reachable. Due today on 2-hour days leaves day 0 alone,
    // hence 2 hours, while the overdue project above reaches nothing.
    EXPECT_EQ(dueToday.reachableCapacity, 2.0);

    // Overrun below 1 counts as 1; negative remaining work demands nothing; novelty rises with load.
    AllocatorProject odd = project("x", -1.0, 10, 0.525);
    odd.overrunFactor = 0.8;
    const Derived oddDerived = HorizonAllocator::derive(odd, in, 14.0);
    EXPECT_EQ(oddDerived.inflatedDemand, 0.0);
    EXPECT_EQ(oddDerived.demandRate, 0.0);
    // Load 0.525 gives one half, between 0 at load 0.3 and 1 at load 0.9, the two ends checked
    // next.
    EXPECT_NEAR(oddDerived.novelFraction, 0.5, 1e-12);
    EXPECT_EQ(HorizonAllocator::derive(project("l", 1, 10, 0.3), in, 14).novelFraction, 0.0);
    EXPECT_EQ(HorizonAllocator::derive(project("h", 1, 10, 0.9), in, 14).novelFraction, 1.0);

    // Weekly estimate: (14, 6) averages 10; three hours in all is raised to the minimum of 5.
    EXPECT_EQ(HorizonAllocator::weeklyCapacityEstimate(input({}, 10, 2.0)), 10.0);
    EXPECT_EQ(HorizonAllocator::weeklyCapacityEstimate(input({}, 3, 1.0)), 5.0);
    EXPECT_EQ(HorizonAllocator::weeklyCapacityEstimate(input({}, 0, 1.0)), 5.0);
}

TEST_F(AllocatorFixture, CognitiveUnitsAndFitTest)
{
    const HorizonAllocatorParameters p;
    using Blocks = std::vector<HorizonAllocator::Block>;
    // Each row lists a day's blocks (project, hours, load) in order, then their cost. Both split
    // and order matter: four hours of one project at load 1 cost 4.7 as one block or as 2 + 2, but
    // 4.55 as 1 then 3 and 4.8 as 3 then 1. Blocks of one project must therefore not be merged or
    // reordered before costing. Zero-hour blocks and empty days cost nothing.
    const std::vector<std::pair<Blocks, double>> table{
        {{{"a", 1.5, 1.0}}, 1.5},
        {{{"a", 3.0, 1.0}}, 3.45},
        {{{"a", 4.0, 1.0}}, 4.7},
        {{{"a", 2.0, 1.0}, {"a", 2.0, 1.0}}, 4.7},
        {{{"a", 4.5, 1.0}}, 5.575},
        {{{"b", 1.5, 0.5}, {"a", 2.0, 1.0}}, 3.075},
        {{{"a", 3.0, 1.0}, {"b", 1.5, 1.0}}, 5.6},
        {{{"a", 1.0, 1.0}, {"a", 3.0, 1.0}}, 4.55},
        {{{"a", 3.0, 1.0}, {"a", 1.0, 1.0}}, 4.8},
        {{}, 0.0},
        {{{"a", 0.0, 1.0}}, 0.0},
    };
    for (std::size_t i = 0; i < table.size(); ++i)
        EXPECT_NEAR(HorizonAllocator::cognitiveUnits(table[i].first, p), table[i].second, 1e-9) << "row " << i;

    const AllocatorInput in = input({project("A", 10, 30, 1.0), project("B", 10, 30, 0.7)}, 7, 8.0);
    const auto derived = HorizonAllocator::deriveAll(in);
    // deriveAll keeps the order of the input projects, so position 0 is A and position 1 is B. The
    // references stay valid because the vector is not changed afterwards.
    const Derived& a = derived[0];
    const Derived& b = derived[1];
    HorizonAllocator::SweepState state;
    state.dayStates[0] = {8.0, 6.0, 3.5, 0.0, 0.0, {}};
    // No day state, a short first serving, and the novel cap (A is wholly novel work) all refuse.
    EXPECT_FALSE(HorizonAllocator::fits(state, 5, a, false, 1.0, p));
    EXPECT_FALSE(HorizonAllocator::fits(state, 0, a, false, 0.75, p));
    EXPECT_FALSE(HorizonAllocator::fits(state, 0, a, false, 3.75, p));
    HorizonAllocator::commitServing(state, 0, a, false, 1.0, p);
    // The minimum length holds for a project's first serving on a day only. The 0.75 hours refused
    // above now fit, because A already has an hour there.
    EXPECT_TRUE(HorizonAllocator::fits(state, 0, a, false, 0.75, p));
    // One project a day unless one finishes there.
    EXPECT_FALSE(HorizonAllocator::fits(state, 0, b, false, 1.0, p));
    EXPECT_TRUE(HorizonAllocator::fits(state, 0, b, true, 1.0, p));
    state.finishMarks[0].insert("A");
    EXPECT_TRUE(HorizonAllocator::fits(state, 0, b, false, 1.0, p));
    // The day maximum per project.
    HorizonAllocator::SweepState roomy;
    // Hours, cognitive units and novel hours are all set high, so that the limit per project is
    // the one that binds. With 4 hours booked, another 0.5 fits and 0.75 does not, which puts that
    // limit at 4.5 hours.
    roomy.dayStates[0] = {20.0, 60.0, 20.0, 0.0, 0.0, {}};
    HorizonAllocator::commitServing(roomy, 0, b, false, 4.0, p);
    EXPECT_TRUE(HorizonAllocator::fits(roomy, 0, b, false, 0.5, p));
    EXPECT_FALSE(HorizonAllocator::fits(roomy, 0, b, false, 0.75, p));
    // A booking that completes the project's remaining hours marks the day.
    HorizonAllocator::SweepState finishing;
    finishing.dayStates[2] = {8.0, 6.0, 3.5, 0.0, 0.0, {}};
    // Works on a copy, so A keeps its 10 remaining hours. The flag passed below is false, so the
    // mark comes from comparing the 1.5 hours booked with the 1.5 remaining.
    Derived small = a;
    small.project.remainingHours = 1.5;
    HorizonAllocator::commitServing(finishing, 2, small, false, 1.5, p);
    EXPECT_EQ(finishing.finishMarks[2].count("A"), 1u);
}

TEST_F(AllocatorFixture, ServingCountsQuantizationAndOrders)
{
    const HorizonAllocatorParameters p;
    // The counts follow hours divided by 1.5, rounded to the nearest whole number with halves
    // going up, and at least 1 for positive work. So 2.2 / 1.5 = 1.47 gives 1, 2.25 / 1.5 = 1.5
    // gives 2, and 0.5 is lifted to 1.
    const std::vector<std::pair<double, int>> counts{{0.0, 0}, {0.5, 1}, {2.2, 1}, {2.25, 2}, {3.0, 2},
                                                     {4.5, 3}, {6.0, 4}, {10.0, 7}, {20.0, 13}};
    for (const auto& [hours, expected] : counts)
        EXPECT_EQ(HorizonAllocator::servingCount(hours, p), expected) << hours;

    AllocatorInput in = input({project("a", 20, 40), project("b", 20, 41), project("c", 20, 42)}, 14, 2.0);
    const auto derived = HorizonAllocator::deriveAll(in);
    // The results are quarter hours and the total survives the rounding: 1.3 + 1.3 + 1.9 and 1.25
    // + 1.25 + 2.0 are both 4.5.
    const auto quantized = HorizonAllocator::quantize(in, derived, {{"a", 1.3}, {"b", 1.3}, {"c", 1.9}}, 10.0);
    EXPECT_DOUBLE_EQ(quantized.at("a"), 1.25);
    EXPECT_DOUBLE_EQ(quantized.at("b"), 1.25);
    EXPECT_DOUBLE_EQ(quantized.at("c"), 2.0);
    // A small allocation is raised to one minimum serving when the week has room, dropped when not.
    const std::vector<Derived> one{derived[0]};
    // The last argument is the week's capacity. With 2.6 hours the 0.6 grows to a serving of 1.0,
    // while 0.9 hours cannot hold one, so the project gets 0 instead of a fragment.
    EXPECT_DOUBLE_EQ(HorizonAllocator::quantize(in, one, {{"a", 0.6}}, 2.6).at("a"), 1.0);
    EXPECT_DOUBLE_EQ(HorizonAllocator::quantize(in, one, {{"a", 0.6}}, 0.9).at("a"), 0.0);
    // An allocation equal to the work left is kept as it is.
    in.projects[0].remainingHours = 0.6;
    // A derived project carries its own copy of the project, so a change to the input shows only
    // after deriving again. The 0.6 hours now finish the project and are kept, in the same
    // 0.9-hour week that dropped them before.
    const auto exact = HorizonAllocator::deriveAll(in);
    EXPECT_DOUBLE_EQ(HorizonAllocator::quantize(in, {exact[0]}, {{"a", 0.6}}, 0.9).at("a"), 0.6);

    std::vector<AllocatorNotice> notices{{AllocatorNoticeKind::unplaced, QString("b"), 1, {}},
                                         {AllocatorNoticeKind::unfundedFloor, QString("a"), 1, {}},
                                         {AllocatorNoticeKind::unplaced, std::nullopt, 1, {}},
                                         {AllocatorNoticeKind::oversubscribed, std::nullopt, 1, {}},
                                         {AllocatorNoticeKind::lateRisk, QString("b"), 1, {}}};
    // The expected order is alphabetical by the raw name of the kind, then by project id. A notice
    // without a project comes ahead of those with one, as the two unplaced entries show.
    HorizonAllocator::sortNotices(notices);
    std::vector<std::pair<QString, QString>> got;
    for (const auto& notice : notices)
        got.emplace_back(toRaw(notice.kind), notice.projectID.value_or("-"));
    const std::vector<std::pair<QString, QString>> want{
        {"lateRisk", "b"}, {"oversubscribed", "-"}, {"unfundedFloor", "a"}, {"unplaced", "-"}, {"unplaced", "b"}};
    EXPECT_EQ(got, want);

    std::vector<Derived> ranked(3);
    ranked[0].project.id = "x";  // deadline 9, plan day 5: rank 2
    ranked[0].deadlineDayIndex = 9;
    ranked[0].planDayIndex = 5;
    ranked[1].project.id = "y";  // deadline 9, plan day 1: rank 1
    ranked[1].deadlineDayIndex = 9;
    ranked[1].planDayIndex = 1;
    ranked[2].project.id = "z";  // due today: rank 0
    ranked[2].deadlineDayIndex = 0;
    ranked[2].planDayIndex = 7;
    // The ranks depend on the day asked for, here day 3. z is first because its deadline has been
    // reached, although its plan day 7 is the latest of the three. x and y share a deadline, and y
    // goes ahead because its plan day 1 has passed while x's plan day 5 has not.
    HorizonAllocator::sortByDayOrder(ranked, 3);
    EXPECT_EQ(ranked[0].project.id, "z");
    EXPECT_EQ(ranked[1].project.id, "y");
    EXPECT_EQ(ranked[2].project.id, "x");
}

TEST_F(AllocatorFixture, SweepPlacesOneProjectOnTheEarliestDaysAndEmptyWindowsGiveNothing)
{
    AllocatorInput in = input({project("P", 20, 30, 1.0)}, 7, 3.0);
    in.projects[0].overrunFactor = 1.0;
    auto derived = HorizonAllocator::deriveAll(in);
    // Load 1.0 would derive as wholly novel work and bring the 3.5-hour cap into play. The derived
    // fields are overwritten so that the outcome depends on the day hours and the target alone,
    // with plan day and deadline both later than the seven days.
    derived[0].novelFraction = 0.0;
    derived[0].planDayIndex = 10;
    derived[0].deadlineDayIndex = 30;
    const auto swept = HorizonAllocator::sweep(in, 0, 7, derived, derived, {{"P", 4.5}});
    // The target of 4.5 hours makes three servings of 1.5, one a day from day 0. These values are
    // exact in binary, so the maps can be compared for equality.
    const std::map<int, double> expected{{0, 1.5}, {1, 1.5}, {2, 1.5}};
    EXPECT_EQ(swept.placed.at("P"), expected);
    EXPECT_TRUE(swept.notices.empty());
    EXPECT_DOUBLE_EQ(swept.usedHours, 4.5);
    EXPECT_DOUBLE_EQ(swept.levelSpread, 0.0);

    // A window beyond the days, or of closed days only.
    EXPECT_TRUE(HorizonAllocator::sweep(in, 0, 9, derived, derived, {{"P", 4.5}}).placed.empty());
    const AllocatorInput closed = input({project("P", 20, 30)}, 7, 0.0);
    const auto none = HorizonAllocator::sweep(closed, 0, 7, derived, derived, {{"P", 4.5}});
    EXPECT_TRUE(none.placed.empty());
    // With no open day the whole target comes back in a single notice, so the hours are reported
    // and not lost.
    ASSERT_EQ(none.notices.size(), 1u);
    EXPECT_EQ(none.notices[0].kind, AllocatorNoticeKind::unplaced);
    EXPECT_DOUBLE_EQ(none.notices[0].hours, 4.5);
}

TEST_F(AllocatorFixture, TwoProjectsCompetingForTheSameWeeks)
{
    // Two 12-hour projects due in 10 and 12 days on 3 project hours a day.
    const AllocatorInput in = input({project("alpha", 12, 10), project("beta", 12, 12)}, 14, 3.0, 14);
    const auto [plan, forecast] = planChecked(in);
    ASSERT_EQ(plan.projects.size(), 2u);
    EXPECT_EQ(plan.projects[0].projectID, "alpha");  // earlier plan day first
    EXPECT_EQ(plan.liveProjectIDs, (std::vector<QString>{"alpha", "beta"}));
    // Both get work, never both on one day unless one finishes there, and no day holds more than it can.
    std::map<int, std::set<QString>> perDay;
    for (const AllocatorServing& serving : plan.servings)
        perDay[serving.dayIndex].insert(serving.projectID);
    EXPECT_GT(servedHours(plan, "alpha"), 0.0);
    EXPECT_GT(servedHours(plan, "beta"), 0.0);
    for (const auto& entry : perDay) {
        if (entry.second.size() > 1) {
            EXPECT_TRUE(std::any_of(plan.servings.begin(), plan.servings.end(), [&](const AllocatorServing& s) {
                return s.dayIndex == entry.first && s.isCompletion;
            }));
        }
    }
    // Servings are in day, then project order.
    EXPECT_TRUE(std::is_sorted(plan.servings.begin(), plan.servings.end(), [](const auto& a, const auto& b) {
        return a.dayIndex != b.dayIndex ? a.dayIndex < b.dayIndex : a.projectID < b.projectID;
    }));
    // The second week placed work beyond day 6.
    EXPECT_TRUE(std::any_of(plan.servings.begin(), plan.servings.end(),
                            [](const AllocatorServing& s) { return s.dayIndex >= 7; }));
    // The first forecast week stands for the week already placed, so it is not marked as a
    // projection.
    EXPECT_EQ(forecast.weeks.front().weekIndex, 0);
    EXPECT_FALSE(forecast.weeks.front().isProjection);
}

TEST_F(AllocatorFixture, ProjectThatCannotFinishByItsDeadline)
{
    // 30 hours due in 4 days with 2 hours a day: a hard miss at the deadline and a forecast shortfall.
    const AllocatorInput in = input({project("late", 30, 4)}, 14, 2.0, 14);
    const auto [plan, forecast] = planChecked(in);
    ASSERT_FALSE(plan.shortfalls.empty());
    const auto hard = std::find_if(plan.shortfalls.begin(), plan.shortfalls.end(), [&](const AllocatorShortfall& s) {
        return s.severity == AllocatorSeverity::hardMiss;
    });
    ASSERT_NE(hard, plan.shortfalls.end());
    EXPECT_EQ(hard->date, day(4));
    EXPECT_EQ(hard->limit, AllocatorLimit::clockHours);
    // The deadline day counts, so days 0 to 4 offer 5 * 2 = 10 hours against 30, which leaves 20
    // missing.
    EXPECT_NEAR(hard->hours, 30.0 - 5 * 2.0, 1e-9);
    // At most one shortfall per date.
    std::set<Date> dates;
    for (const auto& s : plan.shortfalls)
        EXPECT_TRUE(dates.insert(s.date).second);
    ASSERT_EQ(forecast.shortfalls.size(), 1u);
    EXPECT_EQ(forecast.shortfalls[0].projectID, "late");
    EXPECT_EQ(forecast.shortfalls[0].date, day(4));
    // The outlook starts from what the first week leaves.
    EXPECT_NEAR(forecast.shortfalls[0].hours, HorizonAllocator::allocate(in).projects[0].remainingHoursAfter, 1e-9);
    EXPECT_GT(forecast.shortfalls[0].hours, 0.0);
}

TEST_F(AllocatorFixture, NovelAndCognitiveBudgetsBindBeforeClockHours)
{
    // Wholly novel work (load 0.9) on 8-hour days: the novel cap of 3.5 hours binds first.
    const AllocatorInput novel = input({project("novel", 30, 5, 0.9)}, 7, 8.0);
    // Returns a copy, which stays valid when shortfalls is assigned again for the second case
    // below. An empty optional means no hard miss was found.
    auto hardMiss = [](const std::vector<AllocatorShortfall>& all) {
        const auto it = std::find_if(all.begin(), all.end(),
                                     [](const AllocatorShortfall& s) { return s.severity == AllocatorSeverity::hardMiss; });
        return it == all.end() ? std::optional<AllocatorShortfall>() : std::optional<AllocatorShortfall>(*it);
    };
    auto shortfalls = HorizonAllocator::capacityShortfalls(novel, HorizonAllocator::deriveAll(novel));
    auto hard = hardMiss(shortfalls);
    ASSERT_TRUE(hard);
    EXPECT_EQ(hard->limit, AllocatorLimit::novelHours);
    // Six days to the deadline offer 48 clock hours for 30, and 36 cognitive units for 30 * 0.9 =
    // 27. Only the novel hours run short: 6 * 3.5 = 21, so 9 are missing.
    EXPECT_NEAR(hard->hours, 30.0 - 6 * 3.5, 1e-9);
    EXPECT_EQ(shortfalls.front().limit, AllocatorLimit::novelHours);
    const auto novelPlan = HorizonAllocator::plan(novel, 1.0).first;
    expectConservation(novel, novelPlan);
    std::map<int, double> perDay;
    for (const auto& s : novelPlan.servings)
        perDay[s.dayIndex] += s.hours;
    for (const auto& entry : perDay)
        EXPECT_LE(entry.second, 3.5 + 1e-9);

    // Familiar but heavy work (load 0.3 is not novel) on roomy days with small cognitive budgets.
    AllocatorInput heavy = input({project("heavy", 30, 5, 0.3)}, 7, 8.0);
    for (AllocatorDay& d : heavy.days)
        d.cuBudget = 1.0;
    shortfalls = HorizonAllocator::capacityShortfalls(heavy, HorizonAllocator::deriveAll(heavy));
    hard = hardMiss(shortfalls);
    ASSERT_TRUE(hard);
    EXPECT_EQ(hard->limit, AllocatorLimit::cognitiveUnits);
    // Six cognitive units by the deadline against 9 units of demand: 10 hours short at load 0.3.
    EXPECT_NEAR(hard->hours, (30 * 0.3 - 6 * 1.0) / 0.3, 1e-9);
    const auto heavyPlan = HorizonAllocator::plan(heavy, 1.0).first;
    expectConservation(heavy, heavyPlan);
    perDay.clear();
    for (const auto& s : heavyPlan.servings)
        perDay[s.dayIndex] += s.hours;
    for (const auto& entry : perDay)
        EXPECT_LE(entry.second * 0.3, 1.0 + 1e-9);
}

TEST_F(AllocatorFixture, DeadlineBeyondTheHorizonIsBoundedAndNeverReported)
{
    // 200 hours due in 400 days: the horizon stops at 52 weeks and the forecast reports nothing.
    AllocatorInput in = input({project("far", 200, 400)}, 364, 1.0, 14);
    const auto [plan, forecast] = planChecked(in);
    EXPECT_LE(forecast.weeks.size(), 52u);
    EXPECT_TRUE(forecast.shortfalls.empty());
    for (std::size_t i = 0; i < forecast.weeks.size(); ++i)
        EXPECT_EQ(forecast.weeks[i].weekIndex, static_cast<int>(i));

    // A short input gets its forecast days appended at a seventh of the weekly estimate.
    const AllocatorInput shortIn = input({project("p", 40, 20)}, 10, 2.0);
    const AllocatorForecast outlook = HorizonAllocator::forecast(shortIn, std::nullopt, 1.0);
    // The deadline on day 20 is the last day of week 2, hence three weeks. That week starts at day
    // 14, past the 10 days given, so its capacity comes wholly from the appended days.
    ASSERT_EQ(outlook.weeks.size(), 3u);
    EXPECT_NEAR(outlook.weeks[2].capacityHours, 10.0, 1e-9);  // estimate (14 + 6) / 2 spread over 7 days
    // Yield clamps: 0 projects nothing.
    const AllocatorForecast none = HorizonAllocator::forecast(shortIn, std::nullopt, -0.3);
    EXPECT_EQ(none.placementYield, 0.0);
    // Starts at week 1, since week 0 is the placed week and does not depend on the yield.
    for (std::size_t i = 1; i < none.weeks.size(); ++i)
        EXPECT_TRUE(none.weeks[i].entries.empty());
    EXPECT_EQ(HorizonAllocator::forecast(shortIn, std::nullopt, 1.5).placementYield, 1.0);
    AllocatorInput noWeeks = shortIn;
    // A horizon of zero weeks still gives the first week, so callers can read weeks.front().
    noWeeks.parameters.maxHorizonWeeks = 0;
    EXPECT_EQ(HorizonAllocator::forecast(noWeeks, std::nullopt, 1.0).weeks.size(), 1u);
}

TEST_F(AllocatorFixture, PlanEdgesOversubscriptionAndCarry)
{
    // Three open projects and 2.5 hours in the first week: oversubscribed by 0.5, dated today.
    AllocatorInput in = input({project("a", 5, 20), project("b", 5, 21), project("c", 5, 22)}, 7, 0.0);
    // Each of the three open projects needs a first serving of at least 1 hour, 3 hours in all,
    // against 2.5 available: 0.5 too few. The novel hours must be set here too, because a day
    // built with 0 hours has none.
    in.days[0].projectHours = 2.5;
    in.days[0].novelHours = 3.5;
    const AllocationPlan plan = HorizonAllocator::allocate(in);
    expectConservation(in, plan);
    const auto over = std::find_if(plan.notices.begin(), plan.notices.end(), [](const AllocatorNotice& n) {
        return n.kind == AllocatorNoticeKind::oversubscribed;
    });
    ASSERT_NE(over, plan.notices.end());
    EXPECT_NEAR(over->hours, 0.5, 1e-9);
    EXPECT_EQ(over->date, today);
    EXPECT_FALSE(over->projectID);
    in.days[1] = in.days[0];
    // The second day brings the week to exactly 3.0 hours. Meeting the need exactly is enough, so
    // the notice disappears.
    in.days[1].projectHours = 0.5;
    const AllocationPlan enough = HorizonAllocator::allocate(in);
    EXPECT_TRUE(std::none_of(enough.notices.begin(), enough.notices.end(), [](const AllocatorNotice& n) {
        return n.kind == AllocatorNoticeKind::oversubscribed;
    }));

    // A project finishing within the first week: its last serving completes it, no second week runs.
    const AllocatorInput small = input({project("s", 2.5, 3)}, 14, 3.0, 14);
    const auto [smallPlan, smallForecast] = planChecked(small);
    ASSERT_FALSE(smallPlan.servings.empty());
    EXPECT_TRUE(smallPlan.servings.back().isCompletion);
    EXPECT_EQ(std::count_if(smallPlan.servings.begin(), smallPlan.servings.end(),
                            [](const AllocatorServing& s) { return s.isCompletion; }),
              1);
    EXPECT_EQ(smallPlan.projects[0].remainingHoursAfter, 0.0);
    // Nothing is left after the first week, so the forecast has no further week to project.
    EXPECT_EQ(smallForecast.weeks.size(), 1u);

    AllocationPlan carry;
    carry.projects = {{"a", {}, 0, 0, 0, 0, 0, 0, 0, 1.5, false},
                      {"b", {}, 0, 0, 0, 0, 0, 0, 0, -0.2, false},
                      {"c", {}, 0, 0, 0, 0, 0, 0, 0, std::numeric_limits<double>::infinity(), false},
                      {"a", {}, 0, 0, 0, 0, 0, 0, 0, 0.5, false}};
    // Hours become seconds, and a repeated id keeps its last entry: 0.5 * 3600 = 1800, not the sum
    // with the earlier 1.5. Negative and infinite values become 0.
    const std::map<QString, double> expected{{"a", 1800.0}, {"b", 0.0}, {"c", 0.0}};
    EXPECT_EQ(carry.carrySeconds(), expected);
}

TEST_F(AllocatorFixture, ManyProjectsAlwaysConserveHours)
{
    // A spread of loads, sizes and deadlines (some overdue) over uneven days.
    std::vector<AllocatorProject> projects;
    // The twelve projects run from 1.0 to 15.8 hours and from six days overdue to 49 days ahead,
    // with loads from 0 to 0.9. Ids are padded to two digits, so that sorting them as text agrees
    // with their numbers.
    for (int i = 0; i < 12; ++i)
        projects.push_back(project(QStringLiteral("p%1").arg(i, 2, 10, QChar('0')), 1.0 + 3.7 * (i % 5), i * 5 - 6,
                                   0.1 * (i % 10)));
    std::stable_sort(projects.begin(), projects.end(),
                     [](const AllocatorProject& a, const AllocatorProject& b) { return a.deadline < b.deadline; });
    AllocatorInput in = input(projects, 30, 0.0, 14);
    for (std::size_t i = 0; i < in.days.size(); ++i) {
        // Day 0 is a Monday, so remainders 5 and 6 are the weekend and stay closed. Other days get
        // 2 to 5 hours in a cycle of four, which shifts against the week.
        in.days[i].projectHours = (i % 7 == 5 || i % 7 == 6) ? 0.0 : 2.0 + static_cast<double>(i % 4);
        in.days[i].novelHours = in.days[i].projectHours > 0.0 ? 3.5 : 0.0;
    }
    planChecked(in);
    // A placement of 10 days ends inside the second week, where only three of its days are open to
    // servings.
    for (int placement : {7, 10})
        planChecked(input(projects, 20, 4.0, placement));
}

}  // namespace
}  // namespace mirn
