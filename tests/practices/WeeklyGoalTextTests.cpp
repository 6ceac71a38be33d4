/*
 * Pins down the wording shown for weekly goals and the decision whether a practice is behind its
 * goal. The text tests run tables of inputs through the formatting functions and compare whole
 * strings, so a change in rounding or spacing fails a row. The last test builds a habit with
 * logged sessions and judges it at a fixed moment, with days and calendar in the same zone.
 */
#include "model/WeeklyGoal.h"
#include "practices/WeeklyGoals.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QUuid>
#include <cmath>

using namespace mirn;

namespace {

const platform::Calendar kGoalCalendar = test::calendarIn("Europe/Berlin");  // weeks from Sunday

// Noon by default keeps a session well clear of midnight, where the zone could decide which day or
// week it counts for.
platform::Date goalDay(int d, int hour = 12)
{
    return test::dateIn("Europe/Berlin", 2025, 3, d, hour);
}

// Each session is a pair of a day in March 2025 and a length in seconds.
Habit goalPractice(HabitGoal goal, std::vector<std::pair<int, double>> sessions)
{
    Habit habit;
    habit.id = QUuid::createUuid();
    habit.name = QStringLiteral("Reading");
    habit.goal = goal;
    for (const auto& session : sessions)
        habit.practiceLog.push_back(HabitSession{QUuid::createUuid(), habit.id, goalDay(session.first), session.second, std::nullopt});
    return habit;
}

}  // namespace

TEST(WeeklyGoalText, CategoriesReadAsWords)
{
    // Runs of separators count as one and those at the ends vanish. Only the first letter of a
    // word is raised and the rest is kept, so "bC" becomes "BC".
    const std::pair<const char*, const char*> cases[] = {
        {"deep_focus", "Deep Focus"}, {"deep-focus", "Deep Focus"}, {"quick_admin", "Quick Admin"},
        {"__a--bC_", "A BC"},         {"", ""},                     {"éclair", "Éclair"},
    };
    for (const auto& [raw, shown] : cases)
        EXPECT_EQ(categoryDisplayName(QString::fromUtf8(raw)), QString::fromUtf8(shown)) << raw;
}

TEST(WeeklyGoalText, AmountsAndFocusTime)
{
    // Hours are rounded to the nearest minute before they are split: 59.5 minutes becomes 60 and
    // so "1h", not "60m".
    const std::pair<double, const char*> hours[] = {
        {0.25, "15m"}, {1.5, "1h 30m"}, {2.0, "2h"}, {59.5 / 60.0, "1h"}, {0.1 / 60.0, "0m"}, {std::nan(""), "0m"},
    };
    for (const auto& [value, text] : hours)
        EXPECT_EQ(goalAmountText(value), QString::fromLatin1(text)) << value;

    // Seconds are cut, not rounded: 3599 is still "59m". Unlike goal amounts, a full hour keeps
    // its "0m".
    const std::pair<double, const char*> seconds[] = {
        {0, "0m"}, {3599, "59m"}, {3600, "1h 0m"}, {3900.9, "1h 5m"}, {7200, "2h 0m"}, {INFINITY, "0m"}, {-50, "0m"},
    };
    for (const auto& [value, text] : seconds)
        EXPECT_EQ(focusTimeText(value), QString::fromLatin1(text)) << value;
}

TEST(WeeklyGoalText, TodaySummary)
{
    EXPECT_EQ(todaySummaryText(3, 3), QStringLiteral("All 3 tasks done, well done."));
    EXPECT_EQ(todaySummaryText(2, 5), QStringLiteral("Completed 2 of 5 tasks today."));
    // The empty day is decided before done and total are compared, even with 4 done.
    EXPECT_EQ(todaySummaryText(4, 0), QStringLiteral("No tasks scheduled today."));
    EXPECT_EQ(todaySummaryText(0, 2), QStringLiteral("Completed 0 of 2 tasks today."));
}

TEST(WeeklyGoalText, RhythmSentences)
{
    struct Case {
        const char* type;
        double target;
        double value;
        const char* sentence;
    };
    // A gap of 0.1 hours is 6 minutes but reads as 15m. For a count goal the sentence names no
    // number, although three sessions are still to go here.
    const Case cases[] = {
        {"hours", 5.0, 5.0 - 0.1, "15m of Focused time would complete your weekly rhythm."},
        {"hours", 5.0, 3.5, "1h 30m of Focused time would complete your weekly rhythm."},
        {"hours", 5.0, 3.0, "2h of Focused time would complete your weekly rhythm."},
        {"count", 4.0, 1.0, "One light Focused time session would complete your week."},
    };
    for (const Case& c : cases) {
        const WeeklyGoal goal(QStringLiteral("g"), QString::fromLatin1(c.type), c.target, goalDay(9, 0), std::nullopt, std::nullopt);
        EXPECT_EQ(weeklyRhythmSentence(goal, c.value, QStringLiteral("Focused time")), QString::fromLatin1(c.sentence));
    }
    // The first label present wins: the name, then the category, then a fallback chosen by the
    // flag.
    EXPECT_EQ(weeklyGoalLabel(QStringLiteral("Inbox"), QStringLiteral("deep_focus"), true), QStringLiteral("Inbox"));
    EXPECT_EQ(weeklyGoalLabel(std::nullopt, QStringLiteral("quick_admin"), false), QStringLiteral("Quick Admin"));
    EXPECT_EQ(weeklyGoalLabel(std::nullopt, std::nullopt, true), QStringLiteral("Focused time"));
    EXPECT_EQ(weeklyGoalLabel(std::nullopt, std::nullopt, false), QStringLiteral("Practice"));
}

TEST(WeeklyGoalText, BehindTheWeeklyGoal)
{
    // Now is Thursday 13 March; the week began on Sunday 9 March.
    const platform::Date now = goalDay(13);
    struct Case {
        HabitGoal goal;
        std::vector<std::pair<int, double>> sessions;
        bool behind;
    };
    // Reaching the target exactly is enough: 1200 + 2400 = 3600 is not behind, 3599 is. A target
    // of zero or a monthly period is not behind even with an empty log.
    const Case cases[] = {
        {HabitGoal::frequency(3, HabitPeriod::weekly), {{10, 60}, {11, 60}}, true},
        {HabitGoal::frequency(3, HabitPeriod::weekly), {{10, 60}, {11, 60}, {12, 60}}, false},
        {HabitGoal::frequency(2, HabitPeriod::weekly), {{7, 60}, {8, 60}}, true},  // last week's sessions
        {HabitGoal::duration(3600, HabitPeriod::weekly), {{10, 1200}, {11, 2400}}, false},
        {HabitGoal::duration(3600, HabitPeriod::weekly), {{10, 1200}, {11, 2399}}, true},
        {HabitGoal::frequency(0, HabitPeriod::weekly), {}, false},
        {HabitGoal::duration(0, HabitPeriod::weekly), {}, false},
        {HabitGoal::frequency(9, HabitPeriod::monthly), {}, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(isBehindWeeklyGoal(goalPractice(cases[i].goal, cases[i].sessions), now, kGoalCalendar), cases[i].behind) << i;
}
