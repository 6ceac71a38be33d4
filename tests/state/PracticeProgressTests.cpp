/*
 * Checks how much of a practice's goal is still open in the current week or month, and the
 * comparisons that put practices, goals and timed spans in order. Helpers build habits from a goal
 * and a log of sessions, and the code under test works the open fraction out again from that log.
 * The current time, time zone and calendar are passed in as fixed values, so week and month limits
 * do not depend on the machine running the tests.
 */
#include "state/PracticeProgress.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace mirn;
using mirn::test::calendarIn;
using mirn::test::dateIn;
using platform::Date;

namespace {

constexpr const char* kZone = "Europe/Berlin";

Habit practice(const char* name, HabitGoal goal, const std::vector<std::pair<Date, double>>& sessions = {})
{
    Habit habit;
    habit.id = QUuid::createUuid();
    habit.name = QString::fromUtf8(name);
    habit.goal = goal;
    // Every session carries the id of the habit it is logged under, and a fresh id of its own, so
    // sessions with the same start stay distinct.
    for (const auto& [start, seconds] : sessions)
        habit.practiceLog.push_back({QUuid::createUuid(), habit.id, start, seconds, std::nullopt});
    return habit;
}

// A weekly duration goal of 10,000 s with the given fraction still open this week.
Habit behind(const char* name, double fraction, Date inWeek)
{
    // One session fills the part already done: a fraction of 0.9 logs 1000 s of the 10,000 s, and
    // 0 logs the whole goal. The session must start in the week being judged, or the goal counts
    // as fully open.
    return practice(name, HabitGoal::duration(10000, HabitPeriod::weekly), {{inWeek, 10000 * (1 - fraction)}});
}

std::vector<QString> names(const std::vector<Habit>& habits)
{
    std::vector<QString> list;
    for (const Habit& habit : habits)
        list.push_back(habit.name);
    return list;
}

}  // namespace

TEST(PracticeProgress, RemainingFractionOfTheCurrentPeriod)
{
    const auto calendar = calendarIn(kZone, 2);
    const Date now = dateIn(kZone, 2025, 3, 12, 12);  // a Wednesday
    const Date monday = dateIn(kZone, 2025, 3, 10, 8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        Habit habit;
        double fraction;
    };
    // The result stays between 0 and 1: a fourth session against a goal of three gives 0, and -900
    // s gives 1 instead of 1.25. Zero or NaN goals and NaN sessions also give 0, so bad data never
    // makes a practice look behind. The month excludes its end, so of the two monthly sessions
    // only the one on 1 March counts, leaving 1 of 2 open.
    const std::vector<Case> cases{
        {"3 a week, 1 done", practice("a", HabitGoal::frequency(3, HabitPeriod::weekly), {{monday, 60}}), 2.0 / 3.0},
        {"3 a week, 4 done",
         practice("a", HabitGoal::frequency(3, HabitPeriod::weekly), {{monday, 1}, {monday, 1}, {monday, 1}, {monday, 1}}), 0},
        {"an hour, 30 min done", practice("a", HabitGoal::duration(3600, HabitPeriod::weekly), {{monday, 1200}, {monday, 600}}), 0.5},
        {"an hour, more done", practice("a", HabitGoal::duration(3600, HabitPeriod::weekly), {{monday, 5000}}), 0},
        {"nothing done", practice("a", HabitGoal::duration(3600, HabitPeriod::weekly), {{monday - 7 * 86400, 3600}}), 1},
        {"a goal of 0", practice("a", HabitGoal::frequency(0, HabitPeriod::weekly)), 0},
        {"a goal of 0 s", practice("a", HabitGoal::duration(0, HabitPeriod::weekly)), 0},
        {"a NaN goal", practice("a", HabitGoal::duration(nan, HabitPeriod::weekly)), 0},
        {"a NaN session", practice("a", HabitGoal::duration(3600, HabitPeriod::weekly), {{monday, nan}}), 0},
        {"a negative session", practice("a", HabitGoal::duration(3600, HabitPeriod::weekly), {{monday, -900}}), 1},
        {"monthly, up to the next month's first instant",
         practice("a", HabitGoal::frequency(2, HabitPeriod::monthly),
                  {{dateIn(kZone, 2025, 3, 1), 60}, {dateIn(kZone, 2025, 4, 1), 60}}),
         0.5},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(remainingGoalFraction(c.habit, now, calendar), c.fraction) << c.name;
}

TEST(PracticeProgress, BehindGoalByFractionThenByNameWithinTheTolerance)
{
    const auto calendar = calendarIn(kZone, 2);
    const Date now = dateIn(kZone, 2025, 3, 12, 12);
    const Date monday = dateIn(kZone, 2025, 3, 10, 8);
    const BehindGoalOrder order(now, calendar, QLocale(QLocale::English, QLocale::UnitedStates));

    // The fractions differ by 0.00005, so the names decide and Alto comes first although Bass has
    // more open. In the third check the gap is 0.0002 and the fraction decides.
    EXPECT_TRUE(order(behind("Alto", 0.5, monday), behind("Bass", 0.50005, monday))) << "within 0.0001: by name";
    EXPECT_FALSE(order(behind("Bass", 0.50005, monday), behind("Alto", 0.5, monday)));
    EXPECT_TRUE(order(behind("Bass", 0.5002, monday), behind("Alto", 0.5, monday))) << "beyond it: more open first";

    // Four different rules show in one list: 0.9 goes first, a met goal last, and the three at 0.5
    // fall back to their names. Compared character by character, "Piano 10" would precede "Piano
    // 9", because 1 is less than 9.
    std::vector<Habit> habits{behind("Piano 10", 0.5, monday), behind("piano 9", 0.5, monday), behind("Met", 0.0, monday),
                              behind("Piano 9", 0.5, monday), behind("Cello", 0.9, monday)};
    order.sort(habits);
    const auto forward = names(habits);
    EXPECT_EQ(forward.front(), QStringLiteral("Cello"));
    EXPECT_EQ(forward.back(), QStringLiteral("Met"));
    EXPECT_EQ(forward[3], QStringLiteral("Piano 10")) << "digit runs by value: 9 before 10";

    // Names alike but for case come out the same whatever the input order.
    std::vector<Habit> reversed{behind("Piano 9", 0.5, monday), behind("piano 9", 0.5, monday)};
    std::vector<Habit> straight{behind("piano 9", 0.5, monday), behind("Piano 9", 0.5, monday)};
    order.sort(reversed);
    order.sort(straight);
    EXPECT_EQ(names(reversed), names(straight));

    // The C locale carries no collation; digit runs still count by value there.
    const BehindGoalOrder plain(now, calendar, QLocale::c());
    EXPECT_TRUE(plain(behind("Piano 9", 0.5, monday), behind("Piano 10", 0.5, monday)));

    // A chain that is not transitive (0.5 ~ 0.50006 ~ 0.50012, yet 0.50012 > 0.5) still sorts.
    std::vector<Habit> chain{behind("C", 0.5, monday), behind("B", 0.50006, monday), behind("A", 0.50012, monday)};
    order.sort(chain);
    // Sorting the names again leaves only the content to compare: the check is that no habit is
    // lost or repeated, not which order the chain ends up in.
    auto sortedNames = names(chain);
    std::sort(sortedNames.begin(), sortedNames.end());
    EXPECT_EQ(sortedNames, (std::vector<QString>{"A", "B", "C"}));
}

TEST(PracticeProgress, SimplePracticeOrdersKeepTiesInInputOrder)
{
    const WeeklyGoalTitleOrder titleOrder(QLocale(QLocale::English, QLocale::UnitedStates));
    // Case is ignored, so "reading" and "Reading" tie and stay as they were entered, while "art"
    // moves ahead of both. This needs a stable sort, unlike the practice order above, which
    // separates such names itself.
    std::vector<QString> titles{"reading", "Writing", "Reading", "art"};
    stableSort(titles, titleOrder);
    EXPECT_EQ(titles, (std::vector<QString>{"art", "reading", "Reading", "Writing"}));

    const WeeklyGoal a(QStringLiteral("beta"), QStringLiteral("hours"), 5, Date(0), std::nullopt, std::nullopt, Date(0));
    const WeeklyGoal b(QStringLiteral("Alpha"), QStringLiteral("hours"), 5, Date(0), std::nullopt, std::nullopt, Date(0));
    EXPECT_TRUE(titleOrder(b, a));

    struct Span {
        Date startedAt;
        double seconds;
    };
    // The seconds serve as labels to tell the spans apart after sorting. The two starting at 20
    // keep their order, 1 before 4, and the NaN start goes last. A plain less-than is false for
    // NaN on either side, which would make it tie with every other start and leave the sort
    // without a valid order.
    std::vector<Span> spans{{Date(20), 1}, {Date(std::numeric_limits<double>::quiet_NaN()), 2}, {Date(10), 3}, {Date(20), 4}};
    stableSort(spans, [](const Span& x, const Span& y) { return startOrder(x, y); });
    EXPECT_EQ(spans[0].seconds, 3);
    EXPECT_EQ(spans[1].seconds, 1);
    EXPECT_EQ(spans[2].seconds, 4);
    EXPECT_EQ(spans[3].seconds, 2);

    auto older = std::make_shared<IntentBlock>();
    older->setCreatedAt(Date(10));
    auto newer = std::make_shared<IntentBlock>();
    newer->setCreatedAt(Date(20));
    EXPECT_TRUE(creationOrder(older, newer));
    EXPECT_FALSE(creationOrder(newer, older));
    // An item must not come before itself, as the standard sorts require a strict order.
    EXPECT_FALSE(creationOrder(older, older));
}
