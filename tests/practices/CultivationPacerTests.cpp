/*
 * Tests how practice goals become sessions and how those are dealt out over days with free time.
 * The helpers build practices, a pacer with one load for any id, and maps of free seconds by date.
 * portionsByDay takes the practices, the CU already committed, the free seconds, the minutes
 * already planned and the calendar, in that order, and gives portions by date, which portionDays
 * flattens to days of the month. The dates lie in March 2025, where the 10th is a Monday.
 */
#include "practices/CultivationPacer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QUuid>

using namespace mirn;

namespace {

const char* const kZone = "Europe/Berlin";
const platform::Calendar kCalendar = test::calendarIn(kZone, 2);  // weeks from Monday

platform::Date day(int d)
{
    return test::dateIn(kZone, 2025, 3, d);
}

Habit practice(const char* name, HabitGoal goal, PursuitCadence cadence)
{
    Habit habit;
    habit.id = QUuid::createUuid();
    habit.name = QString::fromUtf8(name);
    habit.goal = goal;
    habit.cadence = cadence;
    habit.isPaced = true;
    return habit;
}

// Cost grows with both time and load: 35 minutes at 0.9 come to 0.525 CU. The load is captured by
// value, so the returned pacer does not depend on this call's argument.
CultivationPacer pacer(double load)
{
    CultivationPacer p;
    p.loadFor = [load](const QString&) { return load; };
    p.cuCost = [](double l, int minutes) { return minutes / 60.0 * l; };
    return p;
}

// Monday 10 to Sunday 16 March, each with `freeHours` free and nothing planned.
std::map<platform::Date, double> freeWeek(double freeHours)
{
    std::map<platform::Date, double> free;
    for (int d = 10; d <= 16; ++d)
        free[day(d) + 3600.0 * 9] = freeHours * 3600.0;  // any instant of the day will do
    return free;
}

// Goes through the dates in map order, so the days come out ascending, with one entry per portion.
// The size therefore counts sessions, and two on one day would show as a repeated number.
std::vector<int> portionDays(const std::map<platform::Date, std::vector<CultivationPacer::CultivationPortion>>& byDay,
                             const QString& title)
{
    std::vector<int> days;
    for (const auto& [date, portions] : byDay) {
        for (const auto& portion : portions) {
            if (portion.title == title)
                days.push_back(kCalendar.components(date).day.value_or(0));
        }
    }
    return days;
}

}  // namespace

TEST(CultivationPacer, SessionPlansFromWhatIsLeftOfTheGoal)
{
    const platform::Date monday = day(10) + 3600.0 * 12;
    struct Case {
        const char* name;
        HabitGoal goal;
        PursuitCadence cadence;
        std::optional<CultivationPacer::SessionPlan> expected;
    };
    // The first row divides the goal: 150 minutes over 3 sessions give 50. The others show the
    // bounds: 10 minutes become one session of 20, 600 minutes one of 90, and 4 sessions are held
    // to 3 of 35 minutes. A goal of zero gives no plan at all, rather than a plan of no sessions.
    const Case cases[] = {
        {"150 minutes, a few times a week", HabitGoal::duration(150 * 60, HabitPeriod::weekly), PursuitCadence::fewTimesAWeek,
         CultivationPacer::SessionPlan{3, 50}},
        {"10 minutes, most days", HabitGoal::duration(10 * 60, HabitPeriod::weekly), PursuitCadence::mostDays,
         CultivationPacer::SessionPlan{1, 20}},
        {"600 minutes, weekly", HabitGoal::duration(600 * 60, HabitPeriod::weekly), PursuitCadence::weekly,
         CultivationPacer::SessionPlan{1, 90}},
        {"4 sessions, a few times a week", HabitGoal::frequency(4, HabitPeriod::weekly), PursuitCadence::fewTimesAWeek,
         CultivationPacer::SessionPlan{3, 35}},
        {"nothing left", HabitGoal::frequency(0, HabitPeriod::monthly), PursuitCadence::mostDays, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CultivationPacer::weeklySessionPlan(practice("p", c.goal, c.cadence), monday, kCalendar), c.expected);
    }
}

TEST(CultivationPacer, SpreadsByCadenceWithinTheRoomOfEachDay)
{
    const auto fewTimes = practice("Piano", HabitGoal::frequency(3, HabitPeriod::weekly), PursuitCadence::fewTimesAWeek);
    const auto mostDays = practice("Stretch", HabitGoal::frequency(6, HabitPeriod::weekly), PursuitCadence::mostDays);
    auto unpaced = practice("Idle", HabitGoal::frequency(3, HabitPeriod::weekly), PursuitCadence::weekly);
    unpaced.isPaced = false;
    const auto byDay = pacer(0.2).portionsByDay({fewTimes, mostDays, unpaced}, {}, freeWeek(3), {}, kCalendar);

    const std::vector<int> piano = portionDays(byDay, "Piano");
    ASSERT_EQ(piano.size(), 3u);
    for (std::size_t i = 1; i < piano.size(); ++i)
        EXPECT_GE(piano[i] - piano[i - 1], 2);  // never on neighbouring days
    EXPECT_EQ(portionDays(byDay, "Stretch").size(), 6u);
    EXPECT_TRUE(portionDays(byDay, "Idle").empty());

    // 100 free minutes with 40 planned leave 36 minutes for practice: one 35-minute portion fits.
    std::map<platform::Date, double> free{{day(10), 100 * 60.0}};
    // Keyed a minute later than the free time, so the two maps have to be matched by calendar day
    // and not by exact instant.
    std::map<platform::Date, int> planned{{day(10) + 60.0, 40}};
    const auto two = pacer(0.2).portionsByDay(
        {practice("A", HabitGoal::frequency(1, HabitPeriod::weekly), PursuitCadence::weekly),
         practice("B", HabitGoal::frequency(1, HabitPeriod::weekly), PursuitCadence::weekly)},
        {}, free, planned, kCalendar);
    // Two 35-minute portions would need 70 minutes, so the second practice is left out rather than
    // shortened to fit.
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two.begin()->second.size(), 1u);
    EXPECT_TRUE(pacer(0.2).portionsByDay({fewTimes}, {}, {{day(10), 0.0}}, {}, kCalendar).empty());
}

TEST(CultivationPacer, DemandingPracticesKeepToTheDailyBudgetAndLimit)
{
    // One free day: a third demanding practice finds no room after two.
    std::map<platform::Date, double> oneDay{{day(10), 10 * 3600.0}};
    std::vector<Habit> three;
    for (const char* name : {"One", "Two", "Three"})
        three.push_back(practice(name, HabitGoal::frequency(1, HabitPeriod::weekly), PursuitCadence::weekly));
    // Three portions of 0.525 CU make 1.575, far under the budget, and ten hours are free, so it
    // is the number of demanding practices in a day that stops the third.
    const auto limited = pacer(0.9).portionsByDay(three, {}, oneDay, {}, kCalendar);
    ASSERT_EQ(limited.size(), 1u);
    EXPECT_EQ(limited.begin()->second.size(), 2u);
    EXPECT_TRUE(limited.begin()->second.front().drawsBudget);

    // Committed work already near the budget refuses a demanding portion: 5.6 + 35/60 × 0.9 > 6.
    const auto overBudget = pacer(0.9).portionsByDay({three[0]}, {{day(10), 5.6}}, oneDay, {}, kCalendar);
    // 35/60 × 0.9 is 0.525, which would bring the day to 6.125. The light practice below would
    // reach about 6.13 from 5.9 and is still placed, since its load does not draw on the budget.
    EXPECT_TRUE(overBudget.empty());
    // A light practice ignores the budget.
    EXPECT_EQ(pacer(0.4).portionsByDay({three[0]}, {{day(10), 5.9}}, oneDay, {}, kCalendar).size(), 1u);

    // "When there is room" comes after every other practice.
    const auto late = practice("Late", HabitGoal::frequency(5, HabitPeriod::weekly), PursuitCadence::whenThereIsRoom);
    const auto early = practice("Early", HabitGoal::frequency(1, HabitPeriod::weekly), PursuitCadence::weekly);
    // Late is passed first and wants more sessions than Early, so neither the input order nor the
    // size of the goal can explain why it comes second.
    const auto ordered = pacer(0.2).portionsByDay({late, early}, {}, oneDay, {}, kCalendar);
    ASSERT_EQ(ordered.begin()->second.size(), 2u);
    EXPECT_EQ(ordered.begin()->second[0].title, QStringLiteral("Early"));
    EXPECT_EQ(ordered.begin()->second[1].title, QStringLiteral("Late"));
}

TEST(CultivationPacer, AGoalThatIsNoNumberKeepsThePracticeOrderDefined)
{
    std::vector<Habit> practices;
    for (const char* name : {"A", "B", "C", "D"})
        practices.push_back(practice(name, HabitGoal::frequency(1, HabitPeriod::weekly), PursuitCadence::weekly));
    // Less-than comparisons with NaN are false either way round, which would break the strict weak
    // ordering std::sort needs if such a value became a sort key. This practice gets no portion,
    // and the others still get one each.
    practices.push_back(practice("Broken", HabitGoal::duration(std::nan(""), HabitPeriod::weekly), PursuitCadence::weekly));
    const auto byDay = pacer(0.2).portionsByDay(practices, {}, freeWeek(8), {}, kCalendar);
    EXPECT_TRUE(portionDays(byDay, "Broken").empty());
    for (const char* name : {"A", "B", "C", "D"})
        EXPECT_EQ(portionDays(byDay, name).size(), 1u) << name;
}

TEST(CultivationPacer, DayPositionsCountOnlyPlannedDaysAndWeeksFollowTheFirstWeekday)
{
    const auto piano = practice("Piano", HabitGoal::frequency(2, HabitPeriod::weekly), PursuitCadence::fewTimesAWeek);
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> freeHours;  // day of March 2025 (10th a Monday), free hours
        int firstWeekday;
        std::vector<int> days;
    };
    // Piano wants two sessions with a day between them, counted in days that have free time:
    // Monday and Wednesday are one apart in the first row and two apart in the second.
    const Case cases[] = {
        // Tuesday has no free time, so Monday and Wednesday are neighbours: one session only.
        {"gap day", {{10, 3}, {11, 0}, {12, 3}}, 2, {10}},
        {"spaced", {{10, 3}, {11, 3}, {12, 3}}, 2, {10, 12}},
        // Saturday 15 and Sunday 16 in one week from Monday, in two weeks from Sunday.
        {"weekend from Monday", {{15, 3}, {16, 3}}, 2, {15}},
        {"weekend from Sunday", {{15, 3}, {16, 3}}, 1, {15, 16}},
    };
    for (const Case& c : cases) {
        std::map<platform::Date, double> free;
        for (const auto& [d, hours] : c.freeHours)
            free[day(d)] = hours * 3600.0;
        const platform::Calendar calendar = test::calendarIn(kZone, c.firstWeekday);
        std::vector<int> days;
        for (const auto& [date, portions] : pacer(0.2).portionsByDay({piano}, {}, free, {}, calendar)) {
            for (std::size_t i = 0; i < portions.size(); ++i)
                days.push_back(calendar.components(date).day.value_or(0));
        }
        EXPECT_EQ(days, c.days) << c.name;
    }
}
